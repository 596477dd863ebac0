// Points payment of the back office's member payment: whether a member may pay with points and
// at which rate, and the points order of a tender (or of points given back), journalled before
// it is sent; an order whose answer is lost is not sent again, since the member service has no
// look-up of points orders by number.
#include <cmath>
#include <optional>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/money_journal.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::vip {

namespace {

using logger::Format;
using model::ResultData;

void box(const std::string& text) {
  // Without bound pages the text is dropped, so callers also need the answer code to learn of a
  // refusal.
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
}

}  // namespace

// Runs its checks in order and returns at the first that fails, with the reason in answer. rate
// and points are filled only together with code 200, so callers test answer.Code before using
// them; member is already set once the look-up succeeds.
PointsInit PayScoreInit(const std::string& key) {
  PointsInit out;
  auto [q, m] = QueryMemberCompleteInfo(key);
  if (q.Code != 1000) {
    // The service's own code is passed on here, while success is turned from 1000 into 200 at the
    // end.
    out.answer = {q.Code, q.Msg, nullptr};
    return out;
  }
  out.member = m;
  // A NaN would make the quota comparison further down false and so let the member through.
  if (!std::isfinite(m.NowAccNum) || !std::isfinite(m.AccNum) || !std::isfinite(m.DecNum)) {
    out.answer = {400, "会员积分数据异常，请稍后重试！", nullptr};
    return out;
  }
  if (m.AccFlag != 1) {
    box("此会员卡没有积分功能！");
    out.answer = {400, "此会员卡没有积分功能！", nullptr};
    return out;
  }
  auto item = db::ItemDb();
  if (!item) {
    out.answer = {400, "获取卡类型异常：item.db未打开", nullptr};
    return out;
  }
  auto rows = item->Select<model::TRmVipType>("select * FROM t_rm_vip_type where type_id = ? ",
                                              {m.CardType});
  if (!rows.ok()) {
    logger::Error("%s%+v", "获取卡类型异常：", rows.status().message());
    out.answer = {400, "获取卡类型异常：" + rows.status().message(), nullptr};
    return out;
  }
  if (rows->empty()) {
    out.answer = {400, "没有该会员卡类型", nullptr};
    return out;
  }
  const model::TRmVipType& t = rows->front();
  // Written as a negation so that NaN is refused too. The value becomes the rate that PayScoreLoad
  // and PayScore divide by.
  if (!(t.AccAmt > 0)) {
    out.answer = {400,
                  "积分额度必须大于0，否则无法使用积分付款！\r\n请到后台[会员]--[基础设置]--[会员等"
                  "级]中设置积分额度！",
                  nullptr};
    return out;
  }
  // "LJ" measures the quota against AccNum, every other type against AccNum less DecNum. With
  // SaleAmt 500, AccNum 800 and DecNum 400, "LJ" passes, while the other types have 400 and are
  // refused. Equality passes.
  if (t.QuotaType == "LJ" ? t.SaleAmt > m.AccNum : t.SaleAmt > m.AccNum - m.DecNum) {
    out.answer = {400,
                  std::string(t.QuotaType == "LJ" ? "累计" : "剩余") +
                      "积分不够，无法使用积分付款！\r\n请到后台[会员]--[基础设置]--[会员等级]中设置"
                      "消费额度！",
                  nullptr};
    return out;
  }
  out.answer = {200, q.Msg, q.Data};
  out.rate = t.AccAmt;
  out.points = static_cast<float>(m.NowAccNum);
  return out;
}

// Shows a refusal in the message box itself, so the page receives a bare 400 with no text.
ResultData VipPayImpl::PayScoreLoad(const std::string& key) {
  PointsInit init = PayScoreInit(key);
  if (init.answer.Code != 200) {
    box(init.answer.Msg);
    return {400, "", nullptr};
  }
  const float worth = gfunc::RoundToDecimalPlace(init.points / init.rate, 2);
  Json s;
  // In this answer AccNum carries the rate in points per yuan, and NowAccNum the money the points
  // are worth: 1250 points at rate 100 give 12.5.
  s["AccNum"] = init.rate;
  s["NowAccNum"] = worth;
  s["MaxPayAmt"] = 0;
  s["Desc1"] = Format("兑换规则：%s 积分兑换人民币1元", gfunc::FloatText(init.rate));
  s["Desc2"] =
      Format("当前会员积分：%s,可兑换%s元", gfunc::FloatText(init.points), gfunc::FloatText(worth));
  return {200, "", s};
}

// Returns the answer with the order number, which is empty unless the code is 200. All checks come
// before the journal row is opened, and the row before the order is sent.
std::pair<ResultData, std::string> PayScore(const std::string& key, float amount, float rate,
                                            const std::string& text, const std::string& memo) {
  // The rate is the member type's, read again: a page cannot choose its own.
  PointsInit init = PayScoreInit(key);
  if (init.answer.Code != 200) return {init.answer, ""};
  // Compared exactly, so the caller must hand back the rate PayScoreLoad gave it, unrounded.
  if (!(rate > 0) || rate != init.rate)
    return {{400, "积分兑换比例已变更,请重新读取!", nullptr}, ""};
  const model::TRmVipInfo& m = init.member;
  double remain = 0;
  int64_t pointsPaidFen = 0;
  bool sale = true;
  std::string flowNo;
  {
    // Held only while the bill's figures are copied; the checks and the network calls below work
    // on that copy.
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) {
      remain = gvar::PayPayData->RemainAmt;
      flowNo = gvar::PayPayData->FlowNo;
      for (const auto& r : gvar::PayPayData->PayList)
        if (r.PayWay == "VIP") pointsPaidFen += gfunc::Cents(r.PayAmount);
    }
    if (gvar::PaySaleData) sale = gvar::PaySaleData->CurSaleWay != "B";
  }
  // The amount is positive in both directions; the sign of the points is set further down.
  if (!(amount > 0)) return {{400, "付款金额不能小于等于0!", nullptr}, ""};
  const bool giveBack = text == "Cancel";
  if (giveBack) {
    // Points given back are at most what the bill's points lines paid.
    if (gfunc::Cents(amount) > pointsPaidFen)
      return {{400, "退还积分金额不能大于积分付款金额!", nullptr}, ""};
  } else if (gfunc::Cents(amount) > gfunc::Cents(remain)) {
    return {{400, "付款金额不能大于应付金额!", nullptr}, ""};
  }
  // Both limits concern spending points, so giving back and "B" bills skip them.
  if (sale && !giveBack) {
    const float worth = static_cast<float>(m.NowAccNum) / rate;
    if (amount > worth) {
      if (!(worth > 0)) return {{400, "剩余积分不能小于等于0!", nullptr}, ""};
      // A tender above the member's points is lowered, not refused: 1250 points at rate 100 turn
      // 20 into 12.5.
      amount = worth;
    }
    const float l = gfunc::ToFloat32(gfunc::FindSysParam("vip_pay_acc").value_or(""));
    const float mm = gfunc::ToFloat32(gfunc::FindSysParam("vip_pay_rmb").value_or(""));
    if (l > 0 && mm > 0) {
      // With remain 200, l 30 and mm 100 the top is 60: after 50 already paid in points, 10 more
      // passes and 11 is refused.
      const float top = gfunc::RoundToDecimalPlace(static_cast<float>(remain) * l / mm, 2);
      if (gfunc::Cents(top) < pointsPaidFen + gfunc::Cents(amount))
        return {{400,
                 Format("按照付款比例您已不能再使用积分付款！\r\n请到后台【会员】->【业务设置】->"
                        "【积分付款按金额比例：%s：%s】中进行设置。",
                        gfunc::FloatText(mm), gfunc::FloatText(l)),
                 nullptr},
                ""};
    }
  }
  float q = amount * rate;
  // Positive points are taken from the member, negative ones are returned.
  if (!sale || giveBack) q = -q;
  if (flowNo.empty()) flowNo = gfunc::GetFlowNo("");
  MoneyMove move;
  move.Kind = kMovePoints;
  move.FlowNo = flowNo;
  move.CardNo = m.CardNo;
  move.Fen = gfunc::Cents(gfunc::Round(q, 2));  // points, in hundredths
  move.Memo = memo;
  std::optional<std::string> order;
  // Only a number already in the journal leads to another try, at most 20 in all. Any other
  // failure ends the loop with order empty, and then nothing is sent.
  for (int i = 0; i < 20 && !order; ++i) {
    move.OrderNo = move.MainOrderNo = GetCloudOperOrderNo();
    Status st = OpenMove(move);
    if (st.ok())
      order = move.OrderNo;
    else if (st.message() != "exists")
      break;
  }
  if (!order) return {{400, "积分支付失败，异常原因：会员资金流水写入失败", nullptr}, ""};
  const std::string o = *order;
  // The points pass through text because casting a float straight to double exposes its binary
  // error: 0.1f becomes 0.10000000149.
  YunVipDTOBase a = AddScoredOrder(o, o, m.CardNo, q < 0 ? 302 : 201,
                                   gfunc::ToFloat64(gfunc::FloatText(gfunc::Round(q, 2))), "", "");
  // Must precede the Code check: the row stays unsettled, since neither refused nor applied is
  // known.
  if (a.Unknown) return {{400, "积分付款结果未知,请核对会员积分后再试!", nullptr}, ""};
  if (a.Code != 1000) {
    SettleMove(o, kMoveRefused);
    return {{400, Format("积分支付失败，异常原因：%s", a.Msg), nullptr}, ""};
  }
  // The points are paid whatever the journal keeps; a row left open is asked again.
  SettleMove(o, kMoveApplied);
  auto posted = http::PostJson(
      gvar::CurServiceUrl.Get() +
          Format("api/ZavroPos/UpdateVipAcc?cardId=%s&cardNo=%s&cardType=%s&decNum=%s&branchNo="
                 "%s&operId=%s&memo=%s&flowNo=%s",
                 EscapeQueryValue(m.CardNo), EscapeQueryValue(m.CardNo),
                 EscapeQueryValue(m.CardType), gfunc::FloatText(gfunc::Round(q, 2)),
                 EscapeQueryValue(gvar::CurBranchNo.Get()), EscapeQueryValue(gvar::CurOperId.Get()),
                 EscapeQueryValue(memo), EscapeQueryValue(flowNo)),
      http::HttpProxy(), Json(""));
  // The points have already moved, so a failed post is only logged; an error answer would report a
  // completed payment as failed.
  if (!posted.ok()) logger::Error("%s%+v", "积分付款流水保存失败：", posted.status().message());
  return {{200, init.answer.Msg, init.answer.Data}, o};
}

ResultData VipPayImpl::PayVipScore(const std::string& key, float amount, float rate,
                                   const std::string& text, const std::string& memo) {
  auto [r, o] = PayScore(key, amount, rate, text, memo);
  if (r.Code == 200) return {200, "积分付款成功！", Json(o)};
  box(r.Msg);
  return {400, "", nullptr};
}

}  // namespace zavropos::vip
