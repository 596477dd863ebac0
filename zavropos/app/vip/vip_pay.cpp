// Stored-value payment of the back office's member payment: the checks of a tender against the
// till's rules, the back office and the member's two accounts, the deduction at the member
// service and its cancellation or refund, each movement journalled before it is sent and after
// its answer; a lost answer is asked again by the order's number before anything is sent twice,
// and the reconciler gives back deductions whose payment row was never written.
#include "zavropos/app/vip/vip_pay.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/pay/pay_state.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/finance_orders.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/money_journal.h"

namespace zavropos::vip {

namespace {

using logger::Format;
using model::ResultData;

std::atomic<bool> tenderRunning{false};
std::mutex backoffLock;
SavQueryBackoff backoff;

void box(const std::string& text) {
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
}
ResultData refuse(const std::string& text) { return {400, text, nullptr}; }

std::string param(const char* id) { return gfunc::FindSysParam(id).value_or(""); }
bool paramIs(const char* id, const char* value) { return param(id) == value; }
float paramNumber(const char* id) { return gfunc::ToFloat32(param(id)); }

std::string num(double v) { return gfunc::DoubleText(gfunc::Round64(v, 2)); }

// The back office's address and a path under it.
std::string backOffice(const std::string& path) { return gvar::CurServiceUrl.Get() + path; }

// A back-office answer {success, message, Result}; nullopt when it does not decode.
struct BackAnswer {
  bool success = false;
  std::string message;
  Json result;
};
std::optional<BackAnswer> decodeBack(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (!j.is_object()) return std::nullopt;
  BackAnswer a;
  if (j.contains("success") && !j["success"].is_boolean()) return std::nullopt;
  a.success = j.value("success", false);
  if (j.contains("message") && j["message"].is_string()) a.message = j["message"];
  if (j.contains("Result")) a.result = j["Result"];
  return a;
}

// What the tender reads of the bill in payment, copied under the bill lock.
struct BillView {
  bool exists = false;
  double totalAmt = 0;
  int64_t savPaidFen = 0;  // the bill's "SAV" rows so far
  bool hasRows = false;
  std::vector<model::SaleFlow> lines;
  std::string flowNo;
};
BillView billInPayment(bool takeFlowNo) {
  BillView v;
  std::string fresh;
  bool need = false;
  {
    std::lock_guard lock(gvar::BillLock);
    need = takeFlowNo && gvar::PayPayData && gvar::PayPayData->FlowNo.empty() &&
           gvar::PayPayData->Caller != 1;
  }
  // The payment's own number, taken now when no tender took it yet: the tender that writes this
  // deduction's row uses the same one.
  if (need) fresh = gfunc::GetFlowNo("");
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PaySaleData) {
    v.exists = true;
    v.totalAmt = gvar::PaySaleData->TotalAmt;
    v.lines = gvar::PaySaleData->SaleList;
  }
  if (gvar::PayPayData) {
    if (need && gvar::PayPayData->FlowNo.empty()) gvar::PayPayData->FlowNo = fresh;
    v.flowNo = gvar::PayPayData->FlowNo;
    v.hasRows = !gvar::PayPayData->PayList.empty();
    for (const auto& r : gvar::PayPayData->PayList)
      if (r.PayWay == "SAV") v.savPaidFen += gfunc::Cents(r.PayAmount);
  }
  return v;
}

void setBillBalance(double residual) {
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PaySaleData) gvar::PaySaleData->CurVipData.ResidualAmt = gfunc::Round64(residual, 2);
}

struct UseSetRow {
  std::string typeNo, memo, typeFlag;
};
std::vector<UseSetRow> useSet(const char* sql) {
  std::vector<UseSetRow> out;
  auto item = db::ItemDb();
  if (!item) return out;
  auto rows = item->Query(sql);
  if (!rows.ok()) {
    logger::Error("%s%+v", "获取会员等级的储值比例设置错误", rows.status().message());
    return out;
  }
  auto text = [](const db::Row& r, const char* k) -> std::string {
    auto it = r.find(k);
    if (it == r.end()) return "";
    if (auto* s = std::get_if<std::string>(&it->second)) return *s;
    if (auto* i = std::get_if<int64_t>(&it->second)) return std::to_string(*i);
    return "";
  };
  for (const auto& r : *rows)
    out.push_back({text(r, "type_no"), text(r, "memo"), text(r, "type_flag")});
  return out;
}

std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  if (auto e = s.find_last_not_of(' '); e != std::string::npos) s.erase(e + 1);
  return s;
}

// Member of the listed class or of the second list (matched against the line's brand: exactly
// when brand_one_level_6bit is "1", else by prefix).
bool excludedFromRebate(const model::SaleFlow& l, const std::vector<UseSetRow>& cls,
                        const std::vector<UseSetRow>& brand, bool exactBrand, bool noPromo) {
  for (const auto& r : cls) {
    const std::string t = trimmed(r.typeNo);
    if (!t.empty() && l.ItemClsNo.rfind(t, 0) == 0) return true;
  }
  for (const auto& r : brand) {
    const std::string t = trimmed(r.typeNo);
    if (t.empty()) continue;
    if (exactBrand ? l.ItemBrand == t : l.ItemBrand.rfind(t, 0) == 0) return true;
  }
  return noPromo && !l.CurPlan.PlanModel.PlanNo.empty();
}

// The largest part of a tender the rebate account may pay.
float maxPayRebateAmount(float x, const model::TRmVipInfo& m, const BillView& bill) {
  const bool cls = paramIs("send_notpay_cls", "1"), brand = paramIs("send_notpay_brand", "1"),
             promo = paramIs("send_notpay_promotion", "1"),
             dayLimit = paramIs("send_day_limit", "1") && !m.CardNo.empty();
  if (bill.lines.empty() && !cls && !brand && !promo && !dayLimit) return x;
  std::vector<UseSetRow> rows =
      useSet("select type_no,memo,type_flag from t_sys_vipsendamt_useset ");
  std::vector<UseSetRow> clsList, brandList;
  for (const auto& r : rows) {
    if (cls && r.typeFlag == "0") clsList.push_back(r);
    if (brand && r.typeFlag == "1") brandList.push_back(r);
  }
  const bool exact = paramIs("brand_one_level_6bit", "1");
  int64_t a = 0;
  for (const auto& l : bill.lines)
    if (!excludedFromRebate(l, clsList, brandList, exact, promo))
      a += gfunc::Cents(static_cast<double>(l.SaleMoney));
  if (bill.hasRows) a = std::max<int64_t>(0, a - bill.savPaidFen);
  if (a > 0 && dayLimit) {
    for (const auto& r : rows) {
      if (r.typeFlag != "2" || r.typeNo != m.CardType) continue;
      auto posted = http::PostJson(
          backOffice(Format("api/ZavroPos/GetUsedSendAmt?cardType=%s&cardId=%s",
                            EscapeQueryValue(m.CardType), EscapeQueryValue(m.CardNo))),
          http::HttpProxy(), Json(""));
      if (!posted.ok()) {
        logger::Error("%s%+v", "赠送金额限制每日消费http出错", posted.status().message());
        break;
      }
      auto ans = decodeBack(*posted);
      if (!ans) {
        logger::Error("%s%+v", "json系列化出错", *posted);
      } else if (!ans->success) {
        logger::Error("%s%+s", "json系列化出错", ans->message);
      } else {
        const int64_t used = gfunc::Cents(gfunc::ToFloat32(
            ans->result.is_string() ? ans->result.get<std::string>() : ans->result.dump()));
        const int64_t limit = gfunc::Cents(gfunc::ToFloat32(r.memo));
        a = used >= limit ? 0 : std::min(a, limit - used);
      }
      break;
    }
  }
  return static_cast<float>(gfunc::FromCents(a));
}

// Splits a tender into its rebate part and its recharge part, in fen.
std::pair<int64_t, int64_t> split(int64_t x, int64_t lmax, const model::TRmVipInfo& m) {
  const std::string s = param("sav_send_percent");
  double y = 100;
  if (auto p = s.find('/'); p != std::string::npos) y = gfunc::ToFloat32(s.substr(p + 1));
  const double share = gfunc::Round64(y / 100, 4);
  const int64_t rebate = gfunc::Cents(m.RebateBalance);
  int64_t i = 0;
  if (rebate <= 100) {
    i = rebate;
  } else {
    const double part = share * gfunc::FromCents(x);
    i = rebate >= gfunc::Cents(part) ? gfunc::Cents(gfunc::Round64(part, 1)) : rebate;
  }
  i = std::min(i, x);
  int64_t n = x - i;
  if (i > lmax) {
    n += i - lmax;
    i = lmax;
  }
  return {i, n};
}

// The level rates of the member type: the highest amount the card may pay on the bill, or a
// refusal.
std::optional<ResultData> levelRates(int64_t x, int64_t s, const model::TRmVipInfo& m,
                                     const BillView& bill) {
  auto item = db::ItemDb();
  if (!item) return std::nullopt;
  auto rows = item->Query("select * from t_rm_vip_save_pay_set where vip_type = ? ", {m.CardType});
  if (!rows.ok()) {
    const std::string t = "获取会员等级的储值比例设置错误：" + rows.status().message();
    box(t);
    logger::Error("%s", t);
    return refuse(t);
  }
  auto text = [](const db::Row& r, const char* k) -> std::string {
    auto it = r.find(k);
    if (it == r.end()) return "";
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return "";
  };
  auto number = [](const db::Row& r, const char* k) -> double {
    auto it = r.find(k);
    if (it == r.end()) return 0;
    if (auto* v = std::get_if<double>(&it->second)) return *v;
    if (auto* v = std::get_if<int64_t>(&it->second)) return static_cast<double>(*v);
    if (auto* v = std::get_if<std::string>(&it->second)) return gfunc::ToFloat64(*v);
    return 0;
  };
  if (rows->empty() || text(rows->front(), "vip_type").empty() ||
      text(rows->front(), "type_no").empty())
    return std::nullopt;
  std::vector<bool> covered(bill.lines.size(), false);
  double part = 0, base = 100;
  for (const auto& r : *rows) {
    const std::string type = text(r, "type_no"), set = text(r, "set_type");
    if (type == "ALL") base = number(r, "pay_rate");
    double sum = 0;
    for (size_t i = 0; i < bill.lines.size(); ++i) {
      const auto& l = bill.lines[i];
      const std::string& key = set == "C" ? l.ItemClsNo : l.ItemBrand;
      if (key.rfind(type, 0) == 0) {
        covered[i] = true;
        sum += static_cast<double>(l.SaleMoney);
      }
    }
    if (sum != 0) part += number(r, "pay_rate") * sum / 100;
  }
  double rest = 0;
  for (size_t i = 0; i < bill.lines.size(); ++i)
    if (!covered[i]) rest += static_cast<double>(gfunc::SaleMoneyHandel(bill.lines[i].SaleMoney));
  double highest = part + rest * base / 100;
  if (pay::PayCommon) highest = pay::PayCommon->SaleAmountPosDctMax(highest, false);
  if (s + x > gfunc::Cents(highest))
    return refuse(Format("储值卡付款不能大于【%s】本单最高付款金额【%s】。", m.CardTypeName,
                         gfunc::DoubleText(highest)));
  return std::nullopt;
}

// Asks an order by its number with back-off: Applied (an order `isIt` takes for the one asked),
// Refused (the service answers that it has no order of the number) or Unknown (no answer). Any
// other answer, another order among them, tells nothing and is asked again.
SendResult askWith(const std::function<YunVipDTOBase()>& query,
                   const std::function<bool(const Json&)>& isIt) {
  SavQueryBackoff b;
  {
    std::lock_guard lock(backoffLock);
    b = backoff;
  }
  auto pause = b.first;
  for (int i = 0; i < b.attempts; ++i) {
    if (i > 0) {
      std::this_thread::sleep_for(pause);
      pause *= 2;
    }
    YunVipDTOBase q = query();
    if (q.Unknown) continue;
    if (q.Code == 1000 && q.Data.is_object() && isIt(q.Data)) return {Sent::Applied, q};
    if (q.Code == kNoSuchOrder) return {Sent::Refused, q};
    logger::Error("会员资金单查询无结果:%d %s", q.Code, q.Msg);
  }
  return {Sent::Unknown, {}};
}

// A text or a number of an order found, as text.
std::string orderText(const Json& o, const char* k) {
  if (!o.contains(k)) return "";
  if (o[k].is_string()) return o[k].get<std::string>();
  if (o[k].is_number_integer()) return o[k].dump();
  return "";
}

// The order found is the finance order `id`: its card and amount (whole fen, as a number or a
// text) are the ones asked for, and so is its number where the answer names one (the service's
// order record need not carry it: it was asked by that number).
bool isOrder(const Json& o, const FinanceOrderId& id) {
  if (o.contains("operateOrderNo") && orderText(o, "operateOrderNo") != id.orderNo) return false;
  if (orderText(o, "cardNo") != id.cardNo) return false;
  const std::string amount = orderText(o, "amount");
  auto [fen, st] = gfunc::ToInt64(amount);
  return !amount.empty() && st.ok() && std::llabs(fen) == std::llabs(id.fen);
}

// The finance order `id`, asked as above.
SendResult askOrder(const FinanceOrderId& id) {
  return askWith([&] { return RefundFinanceQueryOrder(id.orderNo); },
                 [&](const Json& o) { return isOrder(o, id); });
}
SendResult askOrder(const MoneyMove& mv) { return askOrder({mv.OrderNo, mv.CardNo, mv.Fen}); }

// Sends a finance order once: an unknown outcome is asked by its number; an order the service
// does not have is sent once more under the same number (the service takes a number once). A
// refusal the service does not prove (a busy service, an error of its own) may come after the
// order was taken: it is asked too, and stands only when the service has no such order.
SendResult sendOnce(const FinanceOrderId& id, const std::function<YunVipDTOBase()>& send) {
  for (int round = 0; round < 2; ++round) {
    YunVipDTOBase a = send();
    if (!a.Unknown) {
      if (a.Code == 1000) return {Sent::Applied, a};
      // 1001 here is the client's own: nothing was sent.
      if (a.Code == 1001 || DefiniteRefusal(a.Code)) return {Sent::Refused, a};
      logger::Error("会员资金单[%s]被拒未经证实:%d %s", id.orderNo, a.Code, a.Msg);
      SendResult asked = askOrder(id);
      if (asked.how == Sent::Refused) return {Sent::Refused, a};
      return asked;
    }
    logger::Error("会员资金单[%s]结果未知:%s", id.orderNo, a.Msg);
    SendResult asked = askOrder(id);
    if (asked.how != Sent::Refused) return asked;
  }
  return {Sent::Unknown, {}};
}

// Draws an order number and opens its journal row; a number already in the journal is drawn
// again.
std::optional<std::string> openRow(MoneyMove& move) {
  for (int i = 0; i < 20; ++i) {
    move.OrderNo = GetCloudOperOrderNo();
    if (move.MainOrderNo.empty() || i > 0) move.MainOrderNo = move.OrderNo;
    Status st = OpenMove(move);
    if (st.ok()) return move.OrderNo;
    if (st.message() != "exists") {
      logger::Error("会员资金流水写入失败:%+v", st.message());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void settle(const std::string& orderNo, const char* state,
            std::optional<int64_t> rebate = std::nullopt) {
  if (Status st = SetMoveState(orderNo, state, rebate); !st.ok())
    logger::Error("会员资金流水[%s]更新失败:%+v", orderNo, st.message());
}

// Where the "SAV" row with the order number is (see FindPayRow).
RowAt findRow(const std::string& orderNo) {
  return FindPayRow(
      [&](const model::TRmPayflow& r) { return r.PayWay == "SAV" && r.OperOrderno == orderNo; },
      "select 1 from t_rm_payflow where pay_way = 'SAV' and oper_orderno = ? limit 1", {orderNo});
}

struct RunningGuard {
  bool took;
  RunningGuard() : took(!tenderRunning.exchange(true)) {}
  ~RunningGuard() {
    if (took) tenderRunning = false;
  }
};

// What follows a deduction the service took (`x` fen, `i` of it from the rebate account, under
// `o`): the daily rebate report, the tender record and the back office's copy of it; `residual` is
// the card's balance before the deduction. Failures after the deduction are only logged.
ResultData recordTender(const model::TRmVipInfo& m, int64_t x, int64_t i, const std::string& o,
                        const BillView& bill, int64_t residual) {
  // 20. The daily rebate use.
  if (paramIs("send_day_limit", "1") && i > 0) {
    for (const auto& row : useSet("select type_no,memo,type_flag from t_sys_vipsendamt_useset ")) {
      if (row.typeFlag != "2" || row.typeNo != m.CardType) continue;
      auto posted = http::PostJson(
          backOffice(Format("api/ZavroPos/UploadSendAmtConsume?cardType=%s&cardId=%s&sendAmt=%s",
                            EscapeQueryValue(m.CardType), EscapeQueryValue(m.CardNo),
                            num(gfunc::FromCents(i)))),
          http::HttpProxy(), Json(""));
      if (!posted.ok()) logger::Error("赠送金额消费上传失败:%+v", posted.status().message());
      break;
    }
  }
  // 21. The tender record, and the back office's copy of it.
  model::SavTempDTO t;
  t.BranchNo = gvar::CurBranchNo.Get();
  t.IsManageByArea = true;
  t.CardId = m.CardId;
  t.CardNo = m.CardNo;
  t.CardType = m.CardType;
  t.PayAmt = gfunc::FromCents(x);
  t.FlowNo = bill.flowNo;
  t.CashierNo = gvar::CurOperId.Get();
  t.PayCardNum = std::to_string(sale::CardTxnSeq.load());
  t.SaleId = gvar::CashierBindSaleMan.Get();
  t.Memo = "前台储值付款";
  t.OperOrderNo = o;
  t.RemainAmt = m.ResidualAmt;
  t.Balance = gfunc::FromCents(residual - x);
  t.SurplusScore = m.NowAccNum;
  if (bill.exists) setBillBalance(gfunc::FromCents(residual - x));
  auto posted =
      http::PostJson(backOffice("api/ZavroPos/SavCardPlusAmtBySpecial?mess=&isSuccess=false"),
                     http::HttpProxy(), model::ToJson(t));
  if (!posted.ok()) {
    logger::Error("储值付款保存流水失败：%+v", posted.status().message());
  } else if (auto ans = decodeBack(*posted); !ans) {
    logger::Error("储值付款保存流水失败json系列化出错");
  } else if (!ans->success) {
    logger::Error("储值付款保存流水失败1:%s", ans->message);
  }
  return {200, "储值卡付款成功！", model::ToJson(t)};
}

// The rebate share a finance order's answer names (its rebateAmount), in fen.
int64_t rebateShareOf(const YunVipDTOBase& a) {
  if (!a.Data.is_object() || !a.Data.contains("rebateAmount")) return 0;
  const Json& v = a.Data["rebateAmount"];
  const int64_t fen = v.is_number()   ? v.get<int64_t>()
                      : v.is_string() ? gfunc::ToInt64(v.get<std::string>()).first
                                      : 0;
  return std::llabs(fen);
}

// Asks the open deductions of bill `flowNo` by their numbers, in order: one the service never had
// is void, one it took is applied and handed to `took`, whose answer ends the asking. The refusal
// while one is still unknown.
std::optional<ResultData> askOpenDeductions(
    const std::string& flowNo,
    const std::function<std::optional<ResultData>(const MoneyMove&)>& took) {
  for (const auto& mv : MovesIn(kMoveDeduct, {kMoveOpen})) {
    if (mv.FlowNo != flowNo) continue;
    SendResult asked = askOrder(mv);
    if (asked.how == Sent::Unknown) return refuse("储值卡扣款结果未知,请稍后重试!");
    if (asked.how == Sent::Refused) {
      settle(mv.OrderNo, kMoveVoid);
      continue;
    }
    settle(mv.OrderNo, kMoveApplied);
    if (auto r = took(mv)) return r;
  }
  return std::nullopt;
}

// The tender record of deduction `mv` the service took for the bill in payment, made now that it
// is known (`m` is the card as it is after it).
ResultData tenderOfFound(const model::TRmVipInfo& m, const MoneyMove& mv, const BillView& bill) {
  logger::Info("会员卡%s储值扣款[%s]已扣,记为本次付款", mv.CardNo, mv.OrderNo);
  return recordTender(m, mv.Fen, mv.RebateFen, mv.OrderNo, bill,
                      gfunc::Cents(m.ResidualAmt) + mv.Fen);
}

// A deduction of the bill in payment whose answer was lost may already be on the card: it is asked
// by its number before anything is charged again, and one the service took for the same card that
// still fits the amount due becomes this tender. The refusal when one is still unknown; nullopt
// when a new deduction may go.
std::optional<ResultData> earlierDeduction(const model::TRmVipInfo& m, int64_t due) {
  const BillView bill = billInPayment(false);
  if (bill.flowNo.empty()) return std::nullopt;
  return askOpenDeductions(bill.flowNo, [&](const MoneyMove& mv) -> std::optional<ResultData> {
    // Another card's, or more than is due now: the reconciler gives it back when the payment
    // ends without its row.
    if (mv.CardNo != m.CardNo || mv.Fen > due || findRow(mv.OrderNo) != RowAt::None)
      return std::nullopt;
    return tenderOfFound(m, mv, bill);
  });
}

// Asks each reversal of `g` whose answer was lost: one the service took counts as given back, one
// it never had is void. False while one is still unknown.
bool askOpenReversals(const std::string& g) {
  for (const auto& r : OpenReversalsOf(g)) {
    SendResult asked = askOrder(r);
    if (asked.how == Sent::Unknown) return false;
    if (asked.how == Sent::Applied)
      settle(r.OrderNo, kMoveFound, rebateShareOf(asked.answer));
    else
      settle(r.OrderNo, kMoveVoid);
  }
  return true;
}

// The return in payment `flowNo` has a pending record (written now as it stands when it has none
// yet); false when it could not be written.
bool journalReturn(const std::string& flowNo) {
  if (flowNo.empty() || pay::ReadPending(flowNo)) return true;
  pay::PendingBill record;
  record.FlowNo = flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData || gvar::PayPayData->FlowNo != flowNo) return true;
    record.Bill = *gvar::PaySaleData;
    record.Pay = *gvar::PayPayData;
  }
  if (Status st = pay::WritePending(record); !st.ok()) {
    logger::Error("单号[%s]写入待保存记录出错:%+v", flowNo, st.message());
    return false;
  }
  return true;
}

// Whether a reversal the service took is already accounted for: a refund by the return's row that
// carries its number, a cancellation by its deduction's row having left the bill in payment.
bool reversalRecorded(const MoneyMove& r) {
  if (r.Kind == kMoveRefund) return findRow(r.OrderNo) != RowAt::None;
  return findRow(r.Reverses) != RowAt::Open;
}

// What follows a reversal the service took: the bill's copy of the balance (`balance` as it is
// now), the daily rebate report and the back office's record of it; failures are only logged.
void recordReversal(const std::string& card, double amount, const std::string& g,
                    const std::string& o, const std::string& kind, const std::string& memo,
                    const std::string& flowNo, const model::TRmVipInfo& m, double balance,
                    int64_t rebateShare) {
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PaySaleData) gvar::PaySaleData->CurVipData.ResidualAmt = gfunc::Round64(balance, 2);
  }
  const double r0 = gfunc::FromCents(rebateShare);
  if (paramIs("send_day_limit", "1") && r0 > 0 &&
      !useSet("select type_no,memo,type_flag from t_sys_vipsendamt_useset where type_flag ='2'")
           .empty()) {
    auto posted = http::PostJson(
        backOffice(Format("api/ZavroPos/RefundSendAmtConsume?cardId=%s&operOrderNo=%s&sendAmt=%s",
                          EscapeQueryValue(card), EscapeQueryValue(g), num(r0))),
        http::HttpProxy(), Json(""));
    if (!posted.ok()) logger::Error("赠送金额退回上传失败:%+v", posted.status().message());
  }
  Json rec;
  rec["branchNo"] = gvar::CurBranchNo.Get();
  rec["isManageByArea"] = paramIs("vip_manage_by_area", "1");
  rec["cardId"] = card;
  rec["cardNo"] = card;
  rec["password"] = "";
  rec["payAmt"] = 0;
  rec["bPayNeedPass"] = false;
  rec["addAmt"] = gfunc::Round64(amount, 2);
  rec["flowNO"] = flowNo;
  rec["cashierNo"] = gvar::CurOperId.Get();
  rec["bIsStudy"] = gfunc::CurSaleParams.Load()->studydisplay;
  rec["PayCardNum"] = std::to_string(++sale::CardTxnSeq);
  int ori = 0;
  if (auto p = memo.find('#'); p != std::string::npos) ori = gfunc::ToInt(memo.substr(p + 1));
  rec["oriPayNum"] = ori;
  rec["saleId"] = gvar::CashierBindSaleMan.Get();
  rec["memo"] = memo;
  rec["operOrderNo"] = o;
  rec["orgOperOrderNo"] = g;
  rec["isOffline"] = false;
  rec["remainAmt"] = m.ResidualAmt;
  rec["card_type"] = m.CardType;
  rec["balance"] = 0;
  rec["salt"] = 0;
  const bool back = kind == "BackAmt";
  auto posted = http::PostJson(backOffice(back ? "api/ZavroPos/SavCardRerutnAddAmtBySpecial"
                                               : "api/ZavroPos/SavCardAddAmtBySpecial"),
                               http::HttpProxy(), rec);
  if (!posted.ok())
    logger::Error("%s%+v", back ? "储值退款保存流水失败：" : "储值取消保存流水失败：",
                  posted.status().message());
  else if (!decodeBack(*posted))
    logger::Error("%s", back ? "储值退款json系列化出错" : "储值取消json系列化出错");
}

}  // namespace

std::string EscapeQueryValue(const std::string& v) { return gfunc::PercentEncode(v); }

SendResult AskFinanceOrder(const FinanceOrderId& id) { return askOrder(id); }
SendResult SendFinanceOnce(const FinanceOrderId& id, const std::function<YunVipDTOBase()>& send) {
  return sendOnce(id, send);
}

YunVipDTOBase PostConsumeOrder(const std::string& mainOrderNo, const std::string& orderNo,
                               const std::string& cardNo, double amount, double points,
                               bool askFirst) {
  const YunVipDTOBase unknown{1001, "积分结果未知,请核对会员积分", nullptr, true};
  // The consume order names no number of its own: any order the service finds under it is it.
  auto ask = [&] {
    return askWith([&] { return RefundQueryOrder(orderNo); }, [](const Json&) { return true; });
  };
  if (askFirst) {
    SendResult asked = ask();
    if (asked.how == Sent::Applied) return asked.answer;
    if (asked.how == Sent::Unknown) return unknown;
  }
  // The service takes a number once: an order it never had is sent once more under it.
  for (int round = askFirst ? 1 : 0; round < 2; ++round) {
    YunVipDTOBase a = SaveConsumeOrder(mainOrderNo, orderNo, cardNo, amount, points);
    if (!a.Unknown) return a;
    logger::Error("积分单[%s]结果未知:%s", orderNo, a.Msg);
    SendResult asked = ask();
    if (asked.how == Sent::Applied) return asked.answer;
    if (asked.how == Sent::Unknown) return unknown;
  }
  return unknown;
}

void SetSavQueryBackoff(SavQueryBackoff b) {
  std::lock_guard lock(backoffLock);
  backoff = b;
}

bool SavTenderRunning() { return tenderRunning.load(); }

bool CardRefundUnrecorded(const std::string& flowNo) {
  if (flowNo.empty()) return false;
  for (const auto& mv : MovesIn(kMoveRefund, {kMoveOpen, kMoveFound}))
    if (mv.FlowNo == flowNo && (mv.State == kMoveOpen || !reversalRecorded(mv))) return true;
  return false;
}

ResultData PayCard(const std::string& key, float typed, float due, const std::string& password,
                   const std::string& kind, bool full) {
  // 1. The typed amount in the card's money, cut to the fen.
  float rate = 1;
  for (const auto& w : gfunc::PayWayList.Get())
    if (w.PayWay == "SAV") {
      rate = w.Rate;
      break;
    }
  int64_t x = gfunc::Cents(gfunc::CutToDecimals(typed * rate, 2));
  const int64_t d = gfunc::Cents(due);
  // 2.–4. The member, its card and its branch.
  auto [q, m] = QueryMemberCompleteInfo(key);
  if (q.Code != 1000) return refuse(q.Msg);
  if (ResultData st = VipInfoHandle(m); st.Code != 200) return st;
  if (m.SavFlag != 1) return refuse("此会员卡没有储值功能！");
  if (m.BranchNo != gvar::CurBranchNo.Get() && m.BranchNo != "0000") {
    const std::string p = param("prompt_save");
    if (p == "1") box("注意：此卡非本门店会员");
    if (p == "2") return refuse("此卡非本门店会员,不允许付款");
  }
  if (auto earlier = earlierDeduction(m, d)) return *earlier;
  // 5.–7.
  bool coupons = false;
  {
    std::lock_guard lock(gvar::BillLock);
    coupons = !pay::SelectedCoupons.empty();
  }
  if (x <= 0) {
    if (coupons && d == 0 && x == 0)
      return {200, "付款金额必须大于0。", model::ToJson(model::SavTempDTO{})};
    return refuse("付款金额必须大于0。");
  }
  if (x > d) return refuse("付款金额不能大于应付金额。");
  const int64_t residual = gfunc::Cents(m.ResidualAmt);
  if (x > residual) return refuse("余额不足，请先进行储值卡充值");
  BillView bill = billInPayment(true);
  // 8.–11. The bill's limits, unless the whole amount must be and is paid.
  bool limits = true;
  if (paramIs("set_sav_all", "1")) {
    if (x != d) return refuse("开启储值卡付款必须付全款,当前付款金额不等于应付金额");
    limits = false;
  }
  if (limits) {
    const int64_t lowest = gfunc::Cents(paramNumber("vip_lower_amtlimit"));
    if (lowest > 0 && lowest > bill.savPaidFen + x)
      return refuse(Format("储值卡付款必须大于最低金额限制【%s元】",
                           gfunc::FloatText(paramNumber("vip_lower_amtlimit"))));
    const float v = paramNumber("vip_ratamt_toplimit");
    if (v > 0 && v <= 100 && bill.totalAmt != 0) {
      const std::string scale = param("vip_ratamt_scale");
      const int d1 = scale == "1"   ? 3
                     : scale == "2" ? 4
                                    : 2,
                d2 = scale == "1"   ? 1
                     : scale == "2" ? 2
                                    : 0;
      const float t =
          gfunc::RoundToDecimalPlace(static_cast<float>(gfunc::FromCents(bill.savPaidFen + x)), 2);
      const float ratio = gfunc::RoundToDecimalPlace(static_cast<float>(t / bill.totalAmt), d1);
      const float percent = gfunc::RoundToDecimalPlace(ratio * 100, d2);
      if (percent > v)
        return refuse(Format("储值卡付款不能大于最高比例【%s%%】(%s/%s=%s%%)", gfunc::FloatText(v),
                             gfunc::FloatText(t), gfunc::DoubleText(bill.totalAmt),
                             gfunc::FloatText(percent)));
    }
    if (paramIs("enable_save_pay", "1") && x > 0 && !bill.lines.empty() && kind != "J")
      if (auto r = levelRates(x, bill.savPaidFen, m, bill)) return *r;
  }
  if (full && x != d) return refuse("当前业务付款必须付全款,当前付款金额不等于应付金额");
  // 13. The back office's limit; a transport failure is said, not swallowed.
  {
    auto posted = http::PostJson(
        backOffice(Format("api/ZavroPos/IsLimit?cardNo=%s&branchNo=%s&payAmt=%s",
                          EscapeQueryValue(m.CardNo), EscapeQueryValue(gvar::CurBranchNo.Get()),
                          num(gfunc::FromCents(x)))),
        http::HttpProxy(), Json(""));
    if (!posted.ok()) return refuse("储值卡限额查询失败：" + posted.status().message());
    auto ans = decodeBack(*posted);
    if (!ans) {
      box("json列化出错");
      logger::Error("%s%+v", "json系列化出错", *posted);
      return refuse("json列化出错");
    }
    if (!ans->success) return refuse(ans->message);
  }
  // 14. The retained balance.
  {
    const float keep = paramNumber("pos_sav_min");
    const int64_t u = gfunc::Cents(gfunc::Round64(m.ResidualAmt - keep, 2));
    if (x > u) {
      if (u <= 0 || full)
        return refuse(Format("当前储值卡余额为%s,不足消费！注: 储值卡留底金额为%s。",
                             num(m.ResidualAmt), gfunc::FloatText(keep)));
      const std::string a =
          sale::Pages
              ? sale::Pages->MsgBox(Format("当前储值卡余额为%s,不足消费！\r\n注: "
                                           "储值卡留底金额为%s，是否使用储值卡剩下余额付款？",
                                           num(m.ResidualAmt), gfunc::FloatText(keep)),
                                    "OK|Cancel", "Cancel")
              : "Cancel";
      if (a == "Cancel") return refuse("当前储值卡余额为不足消费，取消支付！");
      x = u;
    }
  }
  // 15.–16. The rebate ceiling and the split between the accounts.
  const int64_t lmax =
      gfunc::Cents(maxPayRebateAmount(static_cast<float>(gfunc::FromCents(x)), m, bill));
  if (x == d) {
    auto [i0, n0] = split(x, lmax, m);
    const int64_t recharge = gfunc::Cents(m.RechargeBalance);
    const int64_t c = recharge < n0 ? recharge + i0 : x;
    if (c > 0 && x > c) x = c;
  }
  auto [i, n] = split(x, lmax, m);
  if (gfunc::Cents(m.RechargeBalance) < n)
    return refuse(
        Format("云会员账户余额不足，请修改支付金额后再试。充值账户余额：%s元，返利账户余额：%"
               "s。\r\n本次使用充值账户支付%s元，使用返利账户支付%s元。",
               num(m.RechargeBalance), num(m.RebateBalance), num(gfunc::FromCents(n)),
               num(gfunc::FromCents(i))));
  // 17. The password.
  if (paramIs("pos_vip_pay_password", "1") && !m.Pass.empty()) {
    if (password.empty()) return refuse("请输入密码！");
    YunVipDTOBase c = CheckCardPwd(m.CardNo, password);
    if (c.Code != 1000) return refuse("密码验证失败：" + c.Msg);
  }
  // 18.–19. The deduction: its journal row first, then the order, then the row again.
  MoneyMove move;
  move.Kind = kMoveDeduct;
  move.FlowNo = bill.flowNo;
  move.CardNo = m.CardNo;
  move.Fen = x;
  move.RebateFen = i;
  move.Memo = "前台储值付款";
  auto order = openRow(move);
  if (!order) return refuse("储值卡付款失败：会员资金流水写入失败");
  const std::string o = *order;
  pay::Fault("vip.deduct.journalled");
  SendResult r = sendOnce({o, m.CardNo, x}, [&] {
    return SavCardSubAmtUpdate(o, o, m.CardNo, gfunc::FromCents(n), gfunc::FromCents(i), 1, 2);
  });
  if (r.how == Sent::Unknown) return refuse("储值卡扣款结果未知,请稍后重试!");
  if (r.how == Sent::Refused) {
    settle(o, kMoveRefused);
    return refuse("储值卡付款失败：" + r.answer.Msg);
  }
  settle(o, kMoveApplied);
  pay::Fault("vip.deduct.answered");
  return recordTender(m, x, i, o, bill, residual);
}

std::pair<YunVipDTOBase, std::string> PayCancel(const std::string& card, double amount,
                                                const std::string& g, const std::string& kind,
                                                const std::string& memo) {
  auto [q, m] = QueryMemberCompleteInfo(card);
  if (q.Code != 1000) return {q, ""};
  const int64_t y = gfunc::Cents(amount);
  const char* moveKind = kind == "BackAmt" ? kMoveRefund : kMoveCancel;
  std::string flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) flowNo = gvar::PayPayData->FlowNo;
  }
  // A reversal of the same payment whose answer was lost may have given the money back already.
  if (!askOpenReversals(g)) return {{1001, "储值卡退款结果未知,请稍后重试!", nullptr, true}, ""};
  auto deduction = FindMove(g);
  int64_t given = 0, rebateGiven = 0;
  const std::vector<MoneyMove> done = ReversalsOf(g);
  for (const auto& r : done) {
    given += r.Fen;
    rebateGiven += r.RebateFen;
  }
  if (deduction && deduction->State != kMoveReversed && given >= deduction->Fen)
    settle(g, kMoveReversed);
  // One this bill sent for the same money, that no row accounts for yet, is the one asked for.
  if (!flowNo.empty())
    for (const auto& r : done)
      if (r.State == kMoveFound && r.Kind == moveKind && r.FlowNo == flowNo && r.Fen == y &&
          !reversalRecorded(r)) {
        logger::Info("会员卡%s储值退回[%s]已退,记为本次退回", card, r.OrderNo);
        settle(r.OrderNo, kMoveApplied);
        recordReversal(card, amount, g, r.OrderNo, kind, memo, flowNo, m, m.ResidualAmt,
                       r.RebateFen);
        return {{1000, "", nullptr}, r.OrderNo};
      }
  // What earlier reversals of the same payment gave back is no longer on it.
  if (deduction) {
    if (deduction->State == kMoveReversed || given + y > deduction->Fen)
      return {{1001,
               Format("退款金额%s大于储值卡付款剩余金额%s", num(amount),
                      num(gfunc::FromCents(std::max<int64_t>(0, deduction->Fen - given)))),
               nullptr},
              ""};
  }
  // A return is journalled before its refund is sent, so that a kill while the refund is on its
  // way brings the return back to settle it under its number and take its row.
  if (moveKind == kMoveRefund && !journalReturn(flowNo))
    return {{1001, Format("单号[%s]写入待保存记录失败!", flowNo), nullptr}, ""};
  MoneyMove move;
  move.Kind = moveKind;
  move.CardNo = card;
  move.Fen = y;
  move.Reverses = g;
  move.Memo = memo;
  move.FlowNo = flowNo;
  auto order = openRow(move);
  if (!order) return {{1001, "会员资金流水写入失败", nullptr}, ""};
  const std::string o = *order;
  pay::Fault("vip.reversal.journalled");
  SendResult r = sendOnce({o, card, y}, [&] {
    return SavCardAddAmtUpdateRefund(o, o, card, amount, g, given, rebateGiven).first;
  });
  pay::Fault("vip.reversal.answered");
  if (r.how == Sent::Unknown) return {{1001, "储值卡退款结果未知,请稍后重试!", nullptr, true}, ""};
  if (r.how == Sent::Refused) {
    settle(o, kMoveRefused);
    return {r.answer, ""};
  }
  const int64_t rebateShare = rebateShareOf(r.answer);
  settle(o, kMoveApplied, rebateShare);
  if (deduction && given + y >= deduction->Fen) settle(g, kMoveReversed);
  recordReversal(card, amount, g, o, kind, memo, flowNo, m, m.ResidualAmt + amount, rebateShare);
  return {r.answer, o};
}

ResultData VipPayImpl::PaySavCard(const std::string& key, float typed, float due,
                                  const std::string& password, const std::string& kind, bool full) {
  RunningGuard guard;
  if (!guard.took) return {400, "功能正在执行中!", nullptr};
  ResultData r = PayCard(key, typed, due, password, kind, full);
  if (r.Code == 200) return {200, "储值卡付款成功！", r.Data};
  box(r.Msg);
  return {400, "", nullptr};
}

std::pair<VipAnswer, std::string> VipPayImpl::PaySavCancel(const std::string& card, double amount,
                                                           const std::string& operOrderNo,
                                                           const std::string& kind,
                                                           const std::string& memo) {
  auto [a, o] = PayCancel(card, amount, operOrderNo, kind, memo);
  if (a.Code == 1000) return {{200, ""}, o};
  return {{400, a.Msg}, ""};
}

ResultData VipPayImpl::SavRefundOpen(const std::string& flowNo) {
  if (flowNo.empty()) return {0, "", nullptr};
  RunningGuard guard;
  if (!guard.took) return {400, "功能正在执行中!", nullptr};
  const ResultData unknown{400, "储值卡退款结果未知,请按储值卡键重新退款!", nullptr};
  bool unrecorded = false;
  for (const auto& mv : MovesIn(kMoveRefund, {kMoveOpen, kMoveFound})) {
    if (mv.FlowNo != flowNo) continue;
    if (mv.State == kMoveFound) {
      unrecorded = unrecorded || !reversalRecorded(mv);
      continue;
    }
    SendResult asked = askOrder(mv);
    if (asked.how == Sent::Unknown) return unknown;
    if (asked.how == Sent::Refused) {
      if (!SettleMove(mv.OrderNo, kMoveVoid)) return unknown;
      logger::Info("会员卡%s储值退款[%s]未到会员服务,作废", mv.CardNo, mv.OrderNo);
      continue;
    }
    if (!SettleMove(mv.OrderNo, kMoveFound, rebateShareOf(asked.answer))) return unknown;
    unrecorded = true;
  }
  if (unrecorded) return {200, "储值卡退款已成功,请记入付款记录!", nullptr};
  return {0, "", nullptr};
}

ResultData VipPayImpl::SavDeductionOpen(const std::string& flowNo) {
  if (flowNo.empty()) return {0, "", nullptr};
  RunningGuard guard;
  if (!guard.took) return {400, "功能正在执行中!", nullptr};
  const BillView bill = billInPayment(false);
  if (bill.flowNo != flowNo) return {0, "", nullptr};
  auto r = askOpenDeductions(flowNo, [&](const MoneyMove& mv) -> std::optional<ResultData> {
    if (findRow(mv.OrderNo) != RowAt::None) return std::nullopt;
    auto [q, m] = QueryMemberCompleteInfo(mv.CardNo);
    if (q.Code != 1000) return refuse("储值卡已扣款,查询会员失败:" + q.Msg);
    return tenderOfFound(m, mv, bill);
  });
  return r ? *r : ResultData{0, "", nullptr};
}

// ---- the reconciler -----------------------------------------------------------------------

namespace {

std::mutex reconcileLock;

// The payment of `flowNo` is still on the screen (its tender may be writing the row now).
bool paymentRunning(const std::string& flowNo) {
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PayPayData || gvar::PayPayData->FlowNo != flowNo || gvar::PayPayData->PayFinished)
    return false;
  // The screen shown (quick pay too) or the bill still in payment.
  return gvar::PayPayData->PayUIStatus == 1 ||
         (gvar::PaySaleData && gvar::PaySaleData->PosState == "PAY");
}

// The bill `flowNo` is still being paid, parked, or has a pending record: it may yet take up
// what is found for it.
bool billOpen(const std::string& flowNo) {
  if (flowNo.empty()) return false;
  if (paymentRunning(flowNo)) return true;
  {
    std::lock_guard lock(gvar::BillLock);
    for (const auto* p :
         {gvar::PayPayData.get(), gvar::CurPayData.get(), gvar::ParkedPayData.get()})
      if (p && p->FlowNo == flowNo && !p->PayFinished) return true;
  }
  for (const auto& p : pay::ListPending())
    if (p.FlowNo == flowNo && !p.Finished) return true;
  return false;
}

// Tells the cashier what the reconciler found, and keeps it in the log.
void tell(const std::string& text) {
  logger::Info("%s", text);
  if (pay::NotifyCashier) pay::NotifyCashier(text);
}

}  // namespace

ReconcileReport ReconcileStoredValue() {
  ReconcileReport rep;
  std::lock_guard lock(reconcileLock);
  if (tenderRunning.load()) return rep;
  // Open rows first: what the service did with them decides what follows.
  for (const auto& kind : {kMoveDeduct, kMoveCancel, kMoveRefund}) {
    for (const auto& mv : MovesIn(kind, {kMoveOpen})) {
      if (mv.Kind == kMoveDeduct && mv.Run == CurrentRun() && paymentRunning(mv.FlowNo)) continue;
      SendResult asked = askOrder(mv);
      if (asked.how == Sent::Applied) {
        if (mv.Kind == kMoveDeduct)
          settle(mv.OrderNo, kMoveApplied);
        else
          settle(mv.OrderNo, kMoveFound, rebateShareOf(asked.answer));
      } else if (asked.how == Sent::Refused) {
        settle(mv.OrderNo, kMoveVoid);
      } else {
        ++rep.stillOpen;
      }
    }
  }
  // Reversals learnt applied that their bill did not take up: once the bill has ended, what the
  // card got back is told when a saved bill still counts that money.
  for (const auto& kind : {kMoveCancel, kMoveRefund}) {
    for (const auto& mv : MovesIn(kind, {kMoveFound})) {
      if (billOpen(mv.FlowNo)) continue;
      if (mv.Kind == kMoveRefund && !reversalRecorded(mv))
        tell(Format("会员卡%s储值卡退款%s元已退回会员卡,单号[%s]未记入该退款,请核对!", mv.CardNo,
                    num(gfunc::FromCents(mv.Fen)), mv.FlowNo));
      if (mv.Kind == kMoveCancel) {
        // A row still on a bill (parked, pending) may yet be deleted with it.
        const RowAt at = findRow(mv.Reverses);
        if (at == RowAt::Open || at == RowAt::Unknown) continue;
        if (at == RowAt::Saved)
          tell(Format("会员卡%s储值扣款%s元已退回会员卡,但账单已按储值卡付款保存,请核对!",
                      mv.CardNo, num(gfunc::FromCents(mv.Fen))));
      }
      settle(mv.OrderNo, kMoveApplied);
    }
  }
  for (const auto& mv : MovesIn(kMoveDeduct, {kMoveApplied})) {
    RowAt at = findRow(mv.OrderNo);
    if (at == RowAt::Saved) {
      settle(mv.OrderNo, kMoveSettled);
      continue;
    }
    if (at != RowAt::None) continue;
    if (paymentRunning(mv.FlowNo)) continue;
    int64_t given = 0;
    for (const auto& r : ReversalsOf(mv.OrderNo)) given += r.Fen;
    if (given >= mv.Fen) {
      settle(mv.OrderNo, kMoveReversed);
      continue;
    }
    auto [a, o] = PayCancel(mv.CardNo, gfunc::FromCents(mv.Fen - given), mv.OrderNo, "", "取消");
    if (a.Code == 1000) {
      ++rep.reversed;
      const std::string t = Format("会员卡%s储值扣款%s元未记入账单,已退回会员卡!", mv.CardNo,
                                   num(gfunc::FromCents(mv.Fen - given)));
      logger::Info("%s", t);
      if (pay::NotifyCashier) pay::NotifyCashier(t);
    } else {
      ++rep.stillOpen;
      logger::Error("会员卡%s储值扣款[%s]退回失败:%s", mv.CardNo, mv.OrderNo, a.Msg);
    }
  }
  return rep;
}

bool StoredValueRowsOpen() {
  return !MovesIn(kMoveDeduct, {kMoveOpen, kMoveApplied}).empty() ||
         !MovesIn(kMoveCancel, {kMoveOpen, kMoveFound}).empty() ||
         !MovesIn(kMoveRefund, {kMoveOpen, kMoveFound}).empty();
}

}  // namespace zavropos::vip
