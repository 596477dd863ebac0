// The back office's member recharge: the offers of a member type, the checks of a recharge
// against the till's limits and the branch's grant, the recharge bill handed to the payment core,
// and the credit of a paid recharge on the member service with its back-office record, bonus
// points and account line, each of them once whatever answer is lost or however often the
// completion repeats its stage; and the reprint of the last recharge's slip.
#include "zavropos/app/vip/recharge.h"

#include <chrono>
#include <ctime>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/finance_orders.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/money_journal.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::vip {

namespace {

using logger::Format;
using model::ResultData;

// Without a page interface the text is dropped silently, so the callers can run without a screen.
void box(const std::string& text) {
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
}
// Shows the text and returns it with code 400, so a check can refuse in one statement. Its callers
// must not show the message a second time.
ResultData refuse(const std::string& text) {
  box(text);
  return {400, text, nullptr};
}
// A parameter that is not set reads as "", so a test for "1" fails and a test for anything but "0"
// holds.
std::string param(const char* id) { return gfunc::FindSysParam(id).value_or(""); }

int64_t millisNow() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(os::Now().time_since_epoch())
      .count();
}

// The month counts from 1, so callers add 1 to tm_mon first.
std::string dateText(int y, int m, int d) { return Format("%04d-%02d-%02d", y, m, d); }

// The back office's {success, message, Result}; nullopt when the body is no such record.
struct BackAnswer {
  bool success = false;
  Json result;
};
// A missing success counts as false, but one that is not a boolean makes the whole answer
// unreadable. A missing Result stays null.
std::optional<BackAnswer> decodeBack(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (!j.is_object()) return std::nullopt;
  if (j.contains("success") && !j["success"].is_boolean()) return std::nullopt;
  BackAnswer a;
  a.success = j.value("success", false);
  if (j.contains("Result")) a.result = j["Result"];
  return a;
}

}  // namespace

// nullopt lets the recharge go on; a value is the finished answer the caller returns.
std::optional<ResultData> CheckRechargeAmounts(double amount, double paid, double residual) {
  // The comparisons run on whole cents, so rounding in the doubles cannot make equal amounts look
  // different.
  const int64_t r = gfunc::Cents(amount), pd = gfunc::Cents(paid);
  // Negative amounts: a reverse recharge only where allowed, and never past the balance.
  if (param("pos_sav_plus") == "1") {
    // With a balance of 50.00 a recharge of -50.00 passes (5000 is not above 5000) and -50.01 is
    // refused.
    if (r < 0 && -r > std::llabs(gfunc::Cents(residual))) return refuse("反充金额不能大于会员余额！");
  } else if (r < 0 || pd < 0) {
    return refuse("充值金额不能为负数！");
  }
  // The amount paid against the amount recharged.
  if (pd != r) {
    // Only an explicit "0" permits different amounts; an unset parameter keeps the strict rule.
    if (param("vip_sav_amt_equal") != "0") return refuse("充值金额与实付金额必须相等！");
    // With no page to ask, the answer is "No" and the recharge stops.
    const std::string a =
        sale::Pages ? sale::Pages->MsgBox("充值金额不等于实付金额，是否继续？", "Yes|No", "No")
                    : "No";
    // Built directly and not through refuse, as the cashier has just answered a question and needs
    // no second box.
    if (a != "Yes") return ResultData{400, "用户取消充值！", nullptr};
  }
  // The bound is in cents: 9999999.00 is refused and 9999998.99 is the largest amount that passes.
  if (pd >= 999999900) return refuse("实付金额数值过大，须小于9999999。");
  return std::nullopt;
}

// Takes the full credit with the bonus, since SaveCardAmt passes the sum of both. As in
// CheckRechargeAmounts, nullopt means go on.
std::optional<ResultData> CheckRechargeGrant(double credit) {
  auto item = db::ItemDb();
  if (!item) return refuse("加盟店充值权限获取错误：item.db未打开");
  const std::string branch = gvar::CurBranchNo.Get();
  auto trade =
      item->QueryValue("select trade_type from t_bd_branch_info where branch_no=?", {branch});
  std::string tradeType;
  if (trade.ok())
    if (auto* s = std::get_if<std::string>(&*trade)) tradeType = *s;
  // Types 1 and 8 are held to a grant outright, type 3 only with is_selfsup_grant on. Other
  // branches leave here before the grant is read or the back office is asked.
  const bool held = tradeType == "1" || tradeType == "8" ||
                    (tradeType == "3" && param("is_selfsup_grant") == "1");
  if (!held) return std::nullopt;
  auto rows = item->Select<model::TSysSavingGrant>(
      "select branch_no,grant_type,grant_amt,begin_date,end_date  from t_sys_saving_grant where "
      "branch_no = ? ",
      {branch});
  if (!rows.ok()) {
    const std::string t = "加盟店充值权限获取错误：" + rows.status().message();
    logger::Error("%s", t);
    return refuse(t);
  }
  // A held branch without a grant row may not recharge at all.
  if (rows->empty())
    return refuse(
        "没有设置储值卡充值权限，请在总部[会员管理——会员查询——加盟店储值授权]进行设置！。");
  // Only the first row counts if the branch has several.
  const model::TSysSavingGrant& g = rows->front();
  const std::tm now = os::LocalTime(os::Now());
  const int y = now.tm_year + 1900, m = now.tm_mon + 1;
  // The calendar year is the default period; the grant types below narrow or replace it.
  std::string begin = dateText(y, 1, 1), end = dateText(y, 12, 31);
  if (g.GrantType == "m") {
    // Day 0 of the following month is normalised by mktime to the last day of this one, leap years
    // included. In December tm_mon becomes 12, which mktime carries into the next year and back to
    // 31 December. The year and month in the text come from y and m, taken before the change.
    std::tm last = now;
    last.tm_mon += 1;
    last.tm_mday = 0;  // the day before the first of the next month
    last.tm_isdst = -1;
    std::mktime(&last);
    begin = dateText(y, m, 1);
    end = dateText(y, m, last.tm_mday);
  } else if (g.GrantType == "s") {
    // Last days of March, June, September and December. May gives q = 1, hence a period from 1
    // April to 30 June.
    static const int lastDay[] = {31, 30, 30, 31};
    const int q = (m - 1) / 3;
    begin = dateText(y, q * 3 + 1, 1);
    end = dateText(y, q * 3 + 3, lastDay[q]);
  } else if (g.GrantType == "y" && param("saving_grant_type") == "1") {
    begin = gfunc::FormatLayout(g.BeginDate, "%Y-%m-%d");
    end = gfunc::FormatLayout(g.EndDate, "%Y-%m-%d");
  }
  // The branch and the period travel in the query string, so each is escaped; the body is only an
  // empty JSON string.
  auto posted = http::PostJson(
      gvar::CurServiceUrl.Get() +
          Format("api/ZavroPos/GetSavAmt?BranchNo=%s&beginDateStr=%s&endDateStr=%s",
                 EscapeQueryValue(branch), EscapeQueryValue(begin), EscapeQueryValue(end)),
      http::HttpProxy(), Json(""));
  // A failed request stops the recharge, because the amount already used is unknown. It is logged
  // but not shown, and the answer carries no text.
  if (!posted.ok()) {
    logger::Error("%s%+v", "充值授权金额查询失败：", posted.status().message());
    return ResultData{400, "", nullptr};
  }
  auto ans = decodeBack(*posted);
  if (!ans) {
    box("json列化出错");
    logger::Error("%s%+v", "json系列化出错", *posted);
    return ResultData{400, "json列化出错", nullptr};
  }
  // Result may be a string or a number: "1200.5" and 1200.5 both become the text 1200.5 before
  // conversion.
  const double used =
      gfunc::ToFloat64(ans->result.is_string() ? ans->result.get<std::string>()
                                               : (ans->result.is_null() ? "" : ans->result.dump()));
  // With 1000.00 granted and 900.00 used, a credit of 100.00 leaves 0 and passes, while 100.01
  // leaves less than 0 and is refused.
  if (gfunc::Cents(g.GrantAmt) - gfunc::Cents(used) - gfunc::Cents(credit) < 0)
    return refuse("充值金额已经超过授权金额，请在总部增加余额。");
  return std::nullopt;
}

namespace {

// The date of a shift: the business date-time, or the shift stamp's day at that time of day when
// the business date-time is one to two days after it (a shift that went past midnight).
std::string shiftDate() {
  const os::TimePoint chosen = gfunc::GetDefDateTime();
  std::string out = gfunc::FormatLayout(chosen, "%Y-%m-%d %H:%M:%S");
  const std::string stamp = gvar::CurShiftNo.Get();
  // Without shift control, or with a stamp too short to hold a date, the business date-time
  // stands.
  if (!gvar::IsShiftCtrl.load() || stamp.size() < 8) return out;
  const auto [ymd, st] = gfunc::ToInt64(stamp.substr(0, 8));
  if (!st.ok()) return out;
  const std::tm t = os::LocalTime(chosen);
  // The eight digits are year, month and day: dividing by 10000 leaves the year, and the
  // remainders give the month and the day.
  const os::TimePoint candidate =
      os::FromLocal(static_cast<int>(ymd / 10000), static_cast<int>(ymd / 100 % 100),
                    static_cast<int>(ymd % 100), t.tm_hour, t.tm_min, t.tm_sec);
  // The candidate has the same time of day, so barring a clock change the difference is whole
  // days: 0 for a shift of the same day, which keeps the business date, and 24 hours for one begun
  // the day before, which takes the shift's day.
  const auto after = chosen - candidate;
  if (after >= std::chrono::hours(24) && after < std::chrono::hours(48))
    out = gfunc::FormatLayout(candidate, "%Y-%m-%d %H:%M:%S");
  return out;
}

// Gift goods dates of the offer: its own, or from today to a month and `days` days later.
std::pair<std::string, std::string> giftDates(const RechargeGift& g) {
  // The offer's own dates are passed on as they stand, without adding a time of day.
  if (g.SendGoodTimeType == "0") return {g.SendGoodStartDate, g.SendGoodEndDate};
  std::tm t = os::LocalTime(os::Now());
  const std::string start = dateText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) + " 00:00:00";
  // mktime carries the overflow: from 20 March with 15 days it gets 35 April, which becomes 5 May.
  // Noon keeps a clock change from moving the result to a neighbouring day.
  t.tm_mon += 1;
  t.tm_mday += g.SendGoodDayNum;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  std::mktime(&t);
  return {start, dateText(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) + " 23:59:59"};
}

// The recharge number: "PR", branch, till and the last ten digits of the milliseconds; one the
// journal already holds is drawn again a millisecond later.
std::string rechargeNumber() {
  // Ten digits of milliseconds repeat after about 116 days, so a number can come up again and the
  // journal has to be asked.
  int64_t ms = millisNow();
  for (int i = 0; i < 1000; ++i, ++ms) {
    std::string digits = std::to_string(ms);
    if (digits.size() > 10) digits = digits.substr(digits.size() - 10);
    std::string n = "PR" + gvar::CurBranchNo.Get() + gvar::CurPosNo.Get() + digits;
    if (!FindMove(n)) return n;
  }
  // After 1000 taken numbers the full milliseconds are used, which makes the number longer than
  // usual; this one is not checked against the journal.
  return "PR" + gvar::CurBranchNo.Get() + gvar::CurPosNo.Get() + std::to_string(ms);
}

// A state that cannot be stored is only logged and the caller goes on. The row then keeps its
// former state, which the next repeat will see.
void settle(const std::string& orderNo, const char* state) {
  if (Status st = SetMoveState(orderNo, state); !st.ok())
    logger::Error("会员资金流水[%s]更新失败:%+v", orderNo, st.message());
}

// Open and refused rows are not done, nor is a missing one.
bool done(const std::optional<MoneyMove>& m) {
  return m && (m->State == kMoveApplied || m->State == kMoveSettled);
}

// The pay way of the recharge's largest payment line ("RMB" without lines).
std::string largestPayWay(const model::SavCardAddAmtDTO& r) {
  std::string way = "RMB";
  double top = 0;
  // The test for top == 0 admits the first line even when the amounts are negative: of -5 and -3
  // it takes -5 first and then -3, the larger. Of equal amounts the first line wins.
  for (const auto& p : r.PayInfo)
    if (!p.PayWay.empty() && (top == 0 || p.PayAmount > top)) {
      top = p.PayAmount;
      way = p.PayWay;
    }
  return way;
}

// 1. The credit: asked first by the recharge number, sent only when the service does not have
// it. Credited, or the answer that ends the completion's stage.
std::optional<std::pair<bool, std::string>> credit(const model::SavCardAddAmtDTO& r) {
  const std::string& n = r.FlowNO;
  // A row that is open or refused does not end the step: the service is asked below and decides
  // whether the credit is sent again.
  std::optional<MoneyMove> row = FindMove(n);
  if (done(row)) return std::nullopt;
  if (!row) {
    // The row is written before anything is sent, so an interrupted credit leaves a trace under
    // its number. If it cannot be written, nothing is sent.
    MoneyMove mv;
    mv.Kind = kMoveCredit;
    mv.OrderNo = mv.MainOrderNo = mv.FlowNo = n;
    mv.CardNo = r.CardNo;
    mv.Fen = gfunc::Cents(r.AddAmt);
    mv.Memo = "储值卡充值";
    if (Status st = OpenMove(mv); !st.ok()) {
      logger::Error("会员资金流水写入失败:%+v", st.message());
      return std::pair<bool, std::string>{false, "充值失败：会员资金流水写入失败"};
    }
  }
  // The question and the sending share this identity of number, card and cents, so both speak of
  // the same order.
  const FinanceOrderId id{n, r.CardNo, gfunc::Cents(gfunc::Round64(r.AddAmt, 2))};
  SendResult asked = AskFinanceOrder(id);
  // The row stays open here, so a repeat of the stage asks again and does not credit blindly.
  if (asked.how == Sent::Unknown) return std::pair<bool, std::string>{false, kCreditUnknown};
  // An earlier sending got through although its answer was lost; the journal is brought up to date
  // and nothing is sent.
  if (asked.how == Sent::Applied) {
    settle(n, kMoveApplied);
    return std::nullopt;
  }
  pay::Fault("vip.credit.journalled");
  const std::string way = largestPayWay(r);
  SendResult sent = SendFinanceOnce(id, [&] {
    return SavCardAddAmtUpdate(n, r.CardNo, r.AddAmt, r.PayAmt, way, 0, "储值卡充值", 2);
  });
  if (sent.how == Sent::Unknown) return std::pair<bool, std::string>{false, kCreditUnknown};
  // The service's message is shown here, and the text returned is empty.
  if (sent.how == Sent::Refused) {
    settle(n, kMoveRefused);
    box(sent.answer.Msg);
    return std::pair<bool, std::string>{false, ""};
  }
  settle(n, kMoveApplied);
  return std::nullopt;
}

// 2. The back office's record, posted at most once: the message of the step.
std::string backOfficeRecord(const model::SavCardAddAmtDTO& r) {
  MoneyMove mv;
  mv.Kind = kMoveCreditRecord;
  // The suffix gives this step a journal row of its own, apart from the credit's row, which uses
  // the plain recharge number.
  mv.OrderNo = mv.MainOrderNo = r.FlowNO + "-BO";
  mv.FlowNo = r.FlowNO;
  mv.CardNo = r.CardNo;
  mv.Fen = gfunc::Cents(r.PayAmt);
  // A row in any state ends the step, a refused one included. That is what limits the posting to
  // one attempt.
  if (FindMove(mv.OrderNo)) return "";
  // Without a journal row a repeat could not tell that the record was posted, so it is not posted
  // now.
  if (Status st = OpenMove(mv); !st.ok()) {
    logger::Error("充值流水保存失败：%+v", st.message());
    return "";
  }
  auto posted = http::PostJson(
      gvar::CurServiceUrl.Get() +
          "api/ZavroPos/SavCardAddAmtByParamNewPos?card_type=" + EscapeQueryValue(r.CardType),
      http::HttpProxy(), model::ToJson(r));
  // The credit stands already, so a failure here only yields a message and marks the row refused.
  if (!posted.ok()) {
    logger::Error("%s%+v", "充值流水保存失败：", posted.status().message());
    settle(mv.OrderNo, kMoveRefused);
    return "json列化出错";
  }
  auto ans = decodeBack(*posted);
  if (!ans) logger::Error("%s%+v", "json系列化出错", *posted);
  // An unreadable answer counts as a failure, just like a success of false.
  const bool ok = ans && ans->success;
  settle(mv.OrderNo, ok ? kMoveApplied : kMoveRefused);
  return ok ? "" : "json列化出错";
}

// 3. The credited member on the bill the cashier goes back to.
model::TRmVipInfo refreshMember(const model::SavCardAddAmtDTO& r, bool* found) {
  auto [q, m] = QueryMemberCompleteInfo(r.CardNo);
  *found = q.Code == 1000 && !m.CardNo.empty();
  // Without a member the parked bill is left alone; bonus then falls back on the card number of
  // the recharge.
  if (!*found) return m;
  // The bill shows the points with the bonus already added, but the caller needs the figure
  // without it for the account line, so it is kept and put back before the return.
  const double pointsBefore = m.NowAccNum;
  if (r.AddAcc > 0) m.NowAccNum += r.AddAcc;
  bool fresh = false, recharge = false;
  {
    // The lock is held only to read the flags and is released for the coupon request, so a slow
    // service does not block the bill. Caller 1 is the mark StartRechargeBill sets.
    std::lock_guard lock(gvar::BillLock);
    recharge = gvar::PayPayData && gvar::PayPayData->Caller == 1;
    fresh = gvar::PaySaleData && recharge && (r.SendCertBagPerQty > 0 || r.SendGiftQty > 0);
  }
  // The member's coupons; those an offer gave are on the service now, so then the list is
  // fetched afresh rather than from the kept certificate answer.
  std::vector<model::DVResult> coupons;
  // A failed request leaves the list empty, and an empty list does not replace the coupons on the
  // bill.
  if (iCoupon) {
    auto [listed, list] = iCoupon->GetVipCouponList(m.CardNo, fresh);
    if (listed.Code == 200) coupons = model::CouponsFromJson(list);
  }
  if (recharge) {
    std::lock_guard lock(gvar::BillLock);
    // Read afresh under the second lock, since the bills may have changed during the request. A
    // parked bill in payment with lines goes before the parked sale.
    std::shared_ptr<model::SaleData> back =
        sale::ParkedPaySaleData && !sale::ParkedPaySaleData->SaleList.empty()
            ? sale::ParkedPaySaleData
            : gvar::ParkedSaleData;
    // Only the same card's member is refreshed, or an empty bill without one takes it: another
    // member's bill keeps its member (and its prices).
    if (back &&
        ((back->VipSaleState && back->CurVipData.CardNo == m.CardNo) ||
         (!back->VipSaleState && back->CurVipData.CardNo.empty() && back->SaleList.empty()))) {
      back->CurVipData = WithoutPassword(m);
      back->VipSaleState = true;
      if (!coupons.empty()) {
        // The member was replaced as a whole above, so the gift information is carried over from
        // the recharge bill.
        if (gvar::PaySaleData) back->CurVipData.GiftInfo = gvar::PaySaleData->CurVipData.GiftInfo;
        back->CurVipData.VipCouponList = coupons;
        if (gvar::PaySaleData) gvar::PaySaleData->CurVipData.VipCouponList = coupons;
      }
    }
  }
  m.NowAccNum = pointsBefore;
  return m;
}

// 4. The bonus points: one order under a number kept in the journal; a lost answer is not sent
// again (the service cannot be asked about points orders). The message of the step.
std::string bonus(const model::SavCardAddAmtDTO& r, const model::TRmVipInfo& m, bool found) {
  std::optional<MoneyMove> row;
  // The bonus order has a number of its own, so its row is found through the recharge number in
  // FlowNo.
  for (const auto& mv : MovesIn(kMoveBonus, {kMoveOpen, kMoveApplied, kMoveRefused, kMoveSettled}))
    if (mv.FlowNo == r.FlowNO) row = mv;
  const std::string unknown =
      Format("会员%s 充值赠送积分结果未知，请核对会员积分后在积分奖励功能处理!", r.CardNo);
  // An open row means the order may have been sent and its answer lost. Refused and settled rows
  // need nothing more. An applied row skips the sending and goes on to the account line.
  if (row && row->State == kMoveOpen) return unknown;
  if (row && (row->State == kMoveRefused || row->State == kMoveSettled)) return "";
  if (!row) {
    MoneyMove mv;
    mv.Kind = kMoveBonus;
    mv.FlowNo = mv.MainOrderNo = r.FlowNO;
    mv.CardNo = r.CardNo;
    mv.Fen = gfunc::Cents(r.AddAcc);
    mv.Memo = "充值赠送积分";
    int64_t o = millisNow();
    Status st;
    // A number already taken is raised by one millisecond, up to 100 times; any other error ends
    // the loop at once and no points are sent.
    for (int i = 0; i < 100; ++i, ++o) {
      mv.OrderNo = std::to_string(o);
      st = OpenMove(mv);
      if (st.ok() || st.message() != "exists") break;
    }
    if (!st.ok()) {
      logger::Error("会员资金流水写入失败:%+v", st.message());
      return Format("会员%s 充值赠送积分失败，请在积分奖励功能进行充值! 异常原因：%s", r.CardNo,
                    "会员资金流水写入失败");
    }
    pay::Fault("vip.bonus.journalled");
    YunVipDTOBase a = AddScoredOrder(mv.OrderNo, mv.OrderNo, r.CardNo, 101, r.AddAcc, "", "");
    // The row stays open, so the next repeat returns this same message and does not give the
    // points twice.
    if (a.Unknown) return unknown;
    if (a.Code != 1000) {
      settle(mv.OrderNo, kMoveRefused);
      return Format("会员%s 充值赠送积分失败，请在积分奖励功能进行充值! 异常原因：%s", r.CardNo,
                    a.Msg);
    }
    settle(mv.OrderNo, kMoveApplied);
    row = mv;
  }
  // The account line, once: the row becomes settled when it is stored.
  model::TRmVipAcclist line;
  // With 120 points before and a bonus of 30 the line holds 120, 30 and 150, which is why the
  // member must come without the bonus added.
  line.FlowNo = r.FlowNO;
  line.CardId = found ? m.CardNo : r.CardNo;
  line.AccNum = static_cast<float>(m.NowAccNum);
  line.CurNum = static_cast<float>(gfunc::Round64(r.AddAcc, 2));
  line.RemainAcc = static_cast<float>(m.NowAccNum + gfunc::Round64(r.AddAcc, 2));
  line.UseNum = static_cast<float>(m.UseNum - 1);
  auto [stored, why] = iVipBase ? iVipBase->SaveScroeToSqlite(line)
                                : std::pair<bool, std::string>{false, "no member base"};
  // "exists" means an earlier run stored the line but did not get to settle the row. After any
  // other failure the row stays applied, and a repeat tries only the line again.
  if (stored || why == "exists")
    settle(row->OrderNo, kMoveSettled);
  else
    logger::Error("充值赠送积分流水保存失败:%s", why);
  return "";
}

}  // namespace

// The member type is taken from the bill and not from the argument: from the bill in payment while
// its state is "PAY", otherwise from the current sale. Failures also answer 200 with an empty
// list, so a missing offer does not block a recharge.
ResultData GetSaveDiscountList(const std::string&) {
  std::string type;
  {
    std::lock_guard lock(gvar::BillLock);
    std::shared_ptr<model::SaleData> bill = gvar::CurSaleData;
    if (gvar::PaySaleData && gvar::PaySaleData->PosState == "PAY") bill = gvar::PaySaleData;
    if (bill) type = bill->CurVipData.CardType;
  }
  Json list = Json::array();
  auto item = db::ItemDb();
  if (!item) return {200, "", list};
  // The list and the type are both wrapped in bars so that only whole entries match: type 1 is not
  // found in "11|2", because "|1|" does not occur in "|11|2|". The first placeholder is the
  // branch, the second the type.
  auto rows = item->Select<RechargeGift>(
      "select flow_id,round(start_amt,2) as start_amt,Send_Cert_code,cert_type,"
      "round(b.cert_amt,2) as cert_amt,Send_cert_perqty,Send_cert_cnt,send_type,"
      "round(send_amt,2) as send_amt,send_cnt,c.certbags_name,send_certbag_id,"
      "send_certbag_perqty,send_certbag_cnt,acc_type,round(send_acc,2) as send_acc,sendg_list,"
      "sends_list,sendg_timetype,sendg_startdate,sendg_enddate,sendg_daynum,a.begin_date,"
      "a.end_date,branch_no from [t_rm_vip_saveset] a "
      "left join t_rm_giftcert_baseinfo b on Send_Cert_code = b.cert_code "
      "left join t_vip_certbags_set c on c.certbags_id = send_certbag_id "
      "where datetime(a.begin_date) <= datetime('now','localtime') "
      "and datetime(a.end_date) >= datetime('now','localtime') "
      "and (branch_no = 'ALL' or instr(branch_no, ?) > 0) "
      "and (viptype_list = 'ALL' or instr('|' || viptype_list || '|', '|' || ? || '|') > 0)",
      {gvar::CurBranchNo.Get(), type});
  if (!rows.ok()) {
    const std::string t = "查询充值优惠活动出错：";
    box(t + rows.status().message());
    logger::Error("%s%+v", t, rows.status().message());
    return {200, "", list};
  }
  for (const auto& g : *rows) list.push_back(model::ToJson(g));
  return {200, "", list};
}

// Swaps the recharge in as the bill in payment and keeps the interrupted bills parked, where
// refreshMember finds them after the credit. The swap happens under one lock, so no other holder
// sees half of it; the payment is started after the lock is released.
void StartRechargeBill(const model::SavCardAddAmtDTO& rec, const model::TRmVipInfo& member,
                       double due, const std::string& sellWay) {
  {
    std::lock_guard lock(gvar::BillLock);
    // Cleared first, so that a bill parked by an earlier recharge is not taken for the present
    // one.
    sale::ParkedPaySaleData.reset();
    gvar::ParkedPayData.reset();
    // A sale already in payment has a payment bill and state of its own, which would be
    // overwritten below.
    if (gvar::CurSaleData && gvar::CurSaleData->PosState == "PAY") {
      sale::ParkedPaySaleData = gvar::PaySaleData;
      gvar::ParkedPayData = gvar::PayPayData;
    }
    gvar::ParkedSaleData = gvar::CurSaleData;
    auto p = sale::NewPayState();
    p->Caller = 1;
    p->SavCardAddAmtInfo = rec;
    p->PayModel = 0;
    // All four amounts start at the sum to be paid, which does not include the bonus.
    p->BalancePayAmt = p->RealBalancePayAmt = p->TotalRemainAmt = p->RemainAmt =
        static_cast<float>(due);
    // Both pointers share one state, so a change through either is seen through the other.
    gvar::CurPayData = gvar::PayPayData = p;
    auto b = sale::NewBill();
    b->CurSaleWay = sellWay;
    b->CurVipData = WithoutPassword(member);
    b->VipSaleState = true;
    b->SaleMan = rec.SaleId;
    gvar::PaySaleData = b;
  }
  // The payment core takes it from here.
  if (sale::PaymentCore) sale::PaymentCore->SetPreparing();
  (void)StartRechargePayment();
}

// Takes the lock itself and gives an empty text when there is no current sale.
std::string CurrentSalesperson() {
  std::lock_guard lock(gvar::BillLock);
  return gvar::CurSaleData ? gvar::CurSaleData->SaleMan : "";
}

// Runs the checks from the operator's right to the till's limits, and the first that fails ends it
// before anything is parked. Code 200 means that the payment was started, not that the card is
// credited; SetSavCardAddAmtFlow does the crediting.
ResultData SaveCardAmt(const std::string& key, double amount, double paid, const std::string& memo,
                       const RechargeGift& offer) {
  // The right to recharge comes first, as in the cloud flavour.
  gfunc::GrantOutcome grant = gfunc::PosCheckGrantALL(gvar::CurOperId.Get(), 25);
  if (!grant.Granted) return {0, "", nullptr};
  // 1.–2. The member and its card.
  auto [q, m] = QueryMemberCompleteInfo(key);
  if (q.Code != 1000) return refuse(q.Msg);
  if (ResultData st = VipInfoHandle(m); st.Code != 200) {
    box(st.Msg);
    return st;
  }
  if (m.SavFlag != 1) return refuse("此会员卡没有储值功能！");
  // 3. Another branch's member.
  if (m.BranchNo != gvar::CurBranchNo.Get() && m.BranchNo != "0000" &&
      param("prompt_save_pos") == "1")
    return refuse("此卡非本门店会员,不允许充值");
  // 4.–6. The amounts.
  if (auto stop = CheckRechargeAmounts(amount, paid, m.ResidualAmt)) return *stop;
  // 7.
  const int64_t r = gfunc::Cents(amount), pd = gfunc::Cents(paid);
  // The credit is the recharge plus the bonus: 100.00 and 20.00 give 120.00. A reverse recharge of
  // -20.00 with a bonus of 20.00 comes to 0 and is refused.
  const double f = gfunc::FromCents(r + gfunc::Cents(offer.SendAmt));
  if (gfunc::Cents(f) == 0) return refuse("充值金额不能等于0");
  // 8. The branch's grant.
  if (param("saving_grant_set") == "1")
    if (auto ended = CheckRechargeGrant(f)) return *ended;
  // 9.–10. The till's limits, on the amount recharged without the bonus.
  const double lo = gfunc::ToFloat64(param("vip_save_toplimit"));
  if (lo > 0 && gfunc::Cents(lo) < r)
    return refuse(Format("会员%s 充值金额不能大于储值卡单次充值上限%.2f !", key, lo));
  // This one bounds the balance afterwards: 900.00 on the card plus 100.00 passes a limit of
  // 1000.00, even if a bonus would lift it above.
  const double lb = gfunc::ToFloat64(param("vip_savamt_toplimit"));
  if (lb > 0 && gfunc::Cents(lb) < gfunc::Cents(m.ResidualAmt) + r)
    return refuse(Format("会员%s 充值后余额大于储值卡余额上限%.2f,不能进行充值 !", key, lb));
  // 11.–12.
  const std::string n = rechargeNumber();
  logger::Info("充值单号%s,储值卡[%s]准备充值，总充值金额%.2f 赠送金额%.2f 充值活动ID%s", n, key, f,
               offer.SendAmt, offer.FlowId);
  // 13.–16. The recharge record.
  model::SavCardAddAmtDTO rec;
  rec.BranchNo = gvar::CurBranchNo.Get();
  rec.CashierNO = gvar::CurOperId.Get();
  rec.ShiftNumber = gvar::CurShiftNo.Get();
  rec.FlowNO = n;
  rec.CardId = rec.CardNo = key;
  // AddAmt includes the bonus and PayAmt below does not; the first is credited to the card, the
  // second is what the customer pays.
  rec.AddAmt = f;
  // A positive bonus in points is dropped for a member whose AccFlag is not 1; zero or less is
  // passed on unchanged.
  rec.AddAcc = m.AccFlag == 1 || offer.SendAcc <= 0 ? offer.SendAcc : 0;
  rec.RemainAmt = gfunc::Round64(m.ResidualAmt + f, 2);
  rec.PayAmt = gfunc::FromCents(pd);
  // Provisional: SetSavCardAddAmtFlow puts in the way of the largest payment line once the
  // payments are known.
  rec.PayType = "RMB";
  rec.SendCnt = offer.SendCnt;
  rec.SendAmt = offer.SendAmt;
  rec.SenddCode = offer.SendCertCode;
  rec.SendGiftQty = offer.SendCertPerqty;
  rec.SendGiftCnt = offer.SendCertCnt;
  rec.StrMemoNew = memo;
  rec.SendCertBagId = offer.SendCertBagId;
  rec.SendCertBagCnt = offer.SendCertBagCnt;
  rec.SendCertBagPerQty = offer.SendCertBagPerqty;
  rec.SendJcList = offer.SendJcList;
  rec.SendGoodList = offer.SendGoodList;
  std::tie(rec.SendStartDate, rec.SendEndDate) = giftDates(offer);
  rec.CardName = m.VipName;
  rec.Mobile = m.Mobile;
  rec.CardType = m.CardType;
  rec.PayCardNum = std::to_string(++sale::CardTxnSeq);
  rec.ShiftDate = shiftDate();
  // 17.–19. Park the bill; the recharge bill carries the recharged member.
  rec.SaleId = CurrentSalesperson();
  StartRechargeBill(rec, m, rec.PayAmt, "A");
  return {200, "", nullptr};
}

// Only the credit can end the stage with its own result. Once it stands the answer is true, and
// trouble in the later steps is reported in the message alone. Each step checks the journal, so
// the whole may be repeated.
std::pair<bool, std::string> SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& given) {
  model::SavCardAddAmtDTO r = given;
  r.PayType = largestPayWay(r);
  if (auto ended = credit(r)) return *ended;
  pay::Fault("vip.credit.answered");
  std::string msg = backOfficeRecord(r);
  bool found = false;
  model::TRmVipInfo m = refreshMember(r, &found);
  // A message of the bonus step replaces that of the back-office record.
  if (r.AddAcc > 0)
    if (std::string b = bonus(r, m, found); !b.empty()) msg = b;
  if (sale::Pages) sale::Pages->CallUIFunc("Recharge", "CallRechargeFunc", Json(r.FlowNO), false);
  return {true, msg};
}

// A member is passed on only for code 1000, so a failed look-up prints nothing.
ResultData PrintRechargeOrder(const std::string& flowNo, int copies) {
  return PrintRechargeSlip(flowNo, copies, [](const std::string& cardNo) {
    auto [q, m] = QueryMemberCompleteInfo(cardNo);
    return q.Code == 1000 ? std::optional<model::TRmVipInfo>(m) : std::nullopt;
  });
}

// The look-up comes in as a function and runs only after both checks of the number. The record is
// copied under its lock, which is released before the look-up and the printing.
ResultData PrintRechargeSlip(
    const std::string& flowNo, int copies,
    const std::function<std::optional<model::TRmVipInfo>(const std::string&)>& member) {
  model::SavCardAddAmtDTO r;
  {
    std::lock_guard lock(pay::LastRechargeLock);
    r = pay::LastRecharge;
  }
  if (r.FlowNO.empty()) return refuse("充值的单号不存在！");
  // Only the last recharge is kept, so an older number cannot be reprinted.
  if (r.FlowNO != flowNo) return refuse("未找到需打印的充值的单！");
  std::optional<model::TRmVipInfo> found = member(r.CardNo);
  if (!found) return refuse("找不到储值会员信息！");
  const model::TRmVipInfo& m = *found;
  model::BillPayFlowItem it;
  // The suffix marks the slip as a reprint, while RdmNo keeps the plain number.
  it.FlowNo = r.FlowNO + " 补打";
  it.RdmNo = r.FlowNO;
  it.BranchNo = r.BranchNo;
  it.SellWay = "A";
  it.SaleAmount = it.PayAmount = it.RealAmt = static_cast<float>(r.PayAmt);
  it.PayCard = it.CardID = it.CardNo = r.CardNo;
  it.OperDate = it.OperDateString = gfunc::CurrentTime();
  it.PayName = "人民币现金";
  it.PayWay = "RMB";
  it.PayInfo = r.PayInfo;
  it.FlowLabel = "recharge";
  it.OperId = gvar::CurOperId.Get();
  it.OperName = gvar::CurOperName.Get();
  it.PosId = gvar::CurPosNo.Get();
  it.VipName = r.CardName;
  it.Mobile = r.Mobile;
  it.GiveAmt = static_cast<float>(r.SendAmt);
  // The balance and points are the member's present ones, while the amounts paid and given come
  // from the recharge record.
  it.RemainAmt = static_cast<float>(m.ResidualAmt);
  it.ReaminAcc = static_cast<float>(m.NowAccNum);
  it.AccNum = static_cast<float>(r.AddAcc);
  it.SaleMan = r.SaleId;
  if (pay::IReceiptPrinter* printer = pay::ReceiptPrinter.Get()) {
    // Copies of 0 print one slip, a negative count prints none, and 3 prints three. Without a
    // printer the answer is still 200.
    const int times = copies == 0 ? 1 : std::max(0, copies);
    for (int i = 0; i < times; ++i) printer->PrintCommon("2", nullptr, nullptr, &it);
  }
  return {200, "", nullptr};
}

// Stands in front of SaveCardAmt and refuses while money may be moving, since a recharge would
// replace the bill in payment.
ResultData BoundSaveCardAmt(const std::string& key, double amount, double paid,
                            const std::string& memo, const RechargeGift& offer) {
  if (sale::SharedFuncs) sale::SharedFuncs->WatchFunc("会员充值");
  // A tender of the bill in payment may be deducting now, whatever the pay model.
  bool tender = SavTenderRunning();
  // A busy payment core counts as a running tender unless its payment is marked finished; with no
  // payment state at all it counts as running.
  if (!tender && sale::PaymentCore && sale::PaymentCore->IsBusy()) {
    std::lock_guard lock(gvar::BillLock);
    tender = !(gvar::PayPayData && gvar::PayPayData->PayFinished);
  }
  if (tender) {
    if (sale::Pages) sale::Pages->ShowMessage("正在扣款中，此操作无效!");
    return {400, "", nullptr};
  }
  if (!iVipPay) return NotBuiltAnswer();
  return iVipPay->SaveCardAmt(key, amount, paid, memo, offer);
}

// These methods forward to the free functions; vip:: is needed because the plain name would call
// the method itself without end.
ResultData VipPayImpl::GetSaveDiscountList(const std::string& cardNo) {
  return vip::GetSaveDiscountList(cardNo);
}
ResultData VipPayImpl::SaveCardAmt(const std::string& key, double amount, double paid,
                                   const std::string& memo, const RechargeGift& offer) {
  return vip::SaveCardAmt(key, amount, paid, memo, offer);
}
std::pair<bool, std::string> VipPayImpl::SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) {
  return vip::SetSavCardAddAmtFlow(r);
}
ResultData VipPayImpl::PrintRechargeOrder(const std::string& flowNo, int copies) {
  return vip::PrintRechargeOrder(flowNo, copies);
}

}  // namespace zavropos::vip
