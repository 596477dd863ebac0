// Settling online orders into bills of this till (prepaid ones by their mall payments, the others
// through the payment screen) and returning them: the mall's encrypted refund, the state report,
// and the return bill handed to the payment core.
#include <chrono>
#include <cstdio>
#include <set>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/combinations.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/online_orders_internal.h"
#include "zavropos/app/sale/online_orders_ops.h"
#include "zavropos/app/sale/stock.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Every blank goes, inside the text as well as at its ends: " A1 2 " becomes "A12". The argument
// is a copy, so the caller's string keeps its blanks.
std::string noBlanks(std::string s) {
  std::erase(s, ' ');
  return s;
}

void show(const std::string& text) { (void)Pages->MsgBox(text, "OK", "OK"); }

// The first payment line of this till whose voucher is the order; nullopt when none.
std::optional<model::TRmPayflow> localPayLine(const std::string& orderNo) {
  // A database that cannot be opened and a select that fails both give nullopt, the same as no
  // line found. Both callers then put the question to the back office.
  auto db = SaleDbHandle();
  if (!db.ok()) return std::nullopt;
  auto rows = (*db)->Select<model::TRmPayflow>(
      "select * from t_rm_payflow where voucher_no = ? limit 1", {orderNo});
  if (!rows.ok() || rows->empty()) return std::nullopt;
  return rows->front();
}

// The back office's payment lines of an order's bill; the failure kind on error.
enum class Fetch { Ok, Transport, Undecodable };
// Ok with an empty vector means the back office answered and knows no payment line. The failure
// text is written only on the two error kinds, and a caller that needs no text passes nullptr.
std::pair<Fetch, std::vector<model::TRmPayflow>> remotePayLines(const std::string& orderNo,
                                                                std::string* failure) {
  auto reply = PostOrderRequest("api/ZavroPos/GetPayFlowByVoucherNo", {{"voucherNo", orderNo}});
  if (!reply.ok()) {
    logger::Error("GetPayFlowByVoucherNo err %s", reply.status().message());
    if (failure) *failure = reply.status().message();
    return {Fetch::Transport, {}};
  }
  std::vector<model::TRmPayflow> rows;
  Json j = base::ParseJson<Json>(ReplyText(*reply));
  if (j.is_discarded() || !j.is_array() || !model::FromJson(j, rows).ok()) {
    logger::Error("1查询微订单反序列化错误 %s", *reply);
    if (failure) *failure = "无法解析的回复";
    return {Fetch::Undecodable, {}};
  }
  return {Fetch::Ok, rows};
}

std::string lineTime() { return gfunc::FormatLayout(gfunc::GetDefDateTime(), "%Y-%m-%d %H:%M:%S"); }

// The bill starts as a sale, way "A". The return path has to switch it to "B" itself before the
// totals are taken.
std::shared_ptr<SaleData> newBill() {
  auto bill = std::make_shared<SaleData>();
  bill->PosState = "PLU";
  bill->CurSaleWay = "A";
  bill->GuideSaleDiscount = 1;
  bill->CounterNo = "9999";
  bill->PayDataFlag = 0;
  return bill;
}

std::shared_ptr<model::PayData> newPay() {
  auto pay = std::make_shared<model::PayData>();
  pay->ReturnALLPayIndex = -1;
  return pay;
}

// A missing card or a failed lookup leaves the bill without a member and does not stop the
// settlement. The bill is touched only once the member is certain, so it never holds half of one.
void putMember(SaleData& bill, const WxOrderMaster& order) {
  if (order.CardId.empty() || order.CardNo.empty()) return;
  VipLookup found = Membership->GetVipInfo(order.CardNo);
  if (found.Code != 200 || found.Member.CardNo.empty()) return;
  Membership->GetVipReferParm(found.Member.CardType, true);
  bill.VipSaleState = true;
  bill.CurVipData = found.Member;
}

// Signed totals of a bill: "B" lines count against the bill's own way.
void setLastTotalAmt(SaleData& bill) {
  double amt = 0, pre = 0, qty = 0;
  for (const SaleFlow& l : bill.SaleList) {
    const bool back = l.SellWay == "B";
    // The sign is plus when line and bill go the same way. On a sale bill an "A" line of 10.00 and
    // a "B" line of 3.00 give 7.00; on a "B" bill a "B" line of 3.00 gives plus 3.00. CurSaleWay
    // must therefore be final before this runs.
    const int sign = (bill.CurSaleWay == "B") == back ? 1 : -1;
    amt += sign * gfunc::Round(l.SaleMoney, 2);
    pre += sign * gfunc::Round(l.PrefAmt, 2);
    qty += sign * l.SaleQnty;
  }
  bill.TotalAmt = amt;
  bill.TotalPreAmt = pre;
  bill.TotalQty = qty;
}

}  // namespace

// The result steers the batch and does not tell whether the order was settled. True lets the next
// order follow, even after a refusal; false ends the batch, which happens when the back office
// cannot be reached for the payment data or its list of mall payments cannot be read.
bool WxOrderOps::settleOne(const WxOrderMaster& order, std::vector<std::string>& taken) {
  const std::string no = order.SheetId;
  logger::Info("微订单%s,开始结算", no);
  const std::string key = noBlanks(no);
  // Numbers are compared without blanks, so "A1 2" and "A12" count as one order. The key is
  // entered before the checks below, so a repeat within the batch is skipped whatever became of
  // the first.
  if (std::find(taken.begin(), taken.end(), key) != taken.end()) {
    logger::Error("订单%s已结算！", no);
    return true;
  }
  taken.push_back(key);
  // Never settled twice: only an order the back office still lists as taken ("0").
  const TOrderBillWeixin row = GetWxOrderTOP1(no);
  // The state is asked afresh here, because the order passed in may have been loaded some time
  // ago. An empty SheetNO means no such row came back and is refused in the same way.
  if (row.SheetNO.empty() || row.IsDownload != "0") {
    show("订单" + no + " 已结算过,不允许再次结算！请重新查询微订单.");
    return true;
  }
  const std::string branch = gvar::CurBranchNo.Get();
  // The configured salesman comes first. Without one, product type "3" leaves the field empty and
  // the other types use "9999".
  const std::string saleMan = !gvar::DefaultSaleMan.Get().empty() ? gvar::DefaultSaleMan.Get()
                              : gvar::CurProductType.Get() == "3" ? ""
                                                                  : "9999";
  std::vector<SaleFlow> lines;
  // One refused line refuses the whole order: the flag is only collected in the loop and acted on
  // after it, before anything is reported or paid.
  bool refused = false;
  double total = 0;
  int number = 0;
  for (const WxOrderDetail& d : order.OrderDetail) {
    auto [found, line] = iSaleCommon->getSaleflowByItemNo(branch, d.ItemNo);
    if (!found.ok) {
      show("核销订单" + no + "查询商品信息出错!");
      refused = true;
      break;
    }
    // The lookup itself worked, but it gave no item for this number. That is told apart from a
    // failed lookup above, so that the cashier gets the fitting message.
    if (line.ItemNo.empty()) {
      const std::string m = "订单" + no + " 商品[" + d.ItemNo +
                            "]不存在或您没有该商品的销售权限,该笔微订单不允许结算";
      logger::Error("%s", m);
      show(m);
      refused = true;
      break;
    }
    // Unlike the lookup failures this does not leave the loop, so the remaining lines are still
    // checked and their problems shown in the same pass.
    if (!iSaleGood->checkItemSaleFlag(line)) {
      refused = true;
      continue;
    }
    // The settled bill's lines are numbered 1, 2, 3 ... as every bill's are.
    line.FlowId = static_cast<float>(++number);
    // Name, quantity, price and amount come from the order and replace what the item lookup filled
    // in. The customer is billed what the order says, not the till's present price.
    line.SaleQnty = d.ItemQty;
    line.ItemName = d.ItemName;
    line.SaleMoney = d.ItemAmt;
    line.SalePrice = d.ItemPrice;
    line.SellWay = "A";
    line.InPrice = d.InPrice;
    line.CostPrice = d.InPrice;
    line.SaleMan = saleMan;
    line.OperId = CurrentOperId();
    line.OperDate = lineTime();
    line.PosId = gvar::CurPosNo.Get();
    // A failed stock check lets the loop run on as well. The line may still be added below, which
    // does no harm because a refused order drops all its lines.
    if (!checkItemStockQtyKeyNum(0, line, static_cast<float>(d.ItemQty))) {
      const std::string m =
          "订单" + no + " 商品[" + d.ItemNo + "]库存检查不通过,该笔微订单不允许结算!";
      logger::Error("%s", m);
      show(m);
      refused = true;
    }
    // A combined item needs at least one component with a quantity above zero. A failed component
    // lookup counts as having none, and product type "3" skips this check.
    if (gvar::CurProductType.Get() != "3" && d.CombineSta == "A") {
      auto [ok, parts] = getItemElements(branch, d.ItemNo);
      const bool any = ok.ok && std::any_of(parts.begin(), parts.end(),
                                            [](const auto& p) { return p.ItemQty > 0; });
      if (!any) {
        const std::string m = "订单" + no + "商品[" + d.ItemNo +
                              "]为未设置成分商品或成分比例的混售商品,不能销售!\r\n注:"
                              "请到后台的混售商品成分设置中设置对应的成分商品或成分比例!";
        logger::Error("%s", m);
        show(m);
        refused = true;
        break;
      }
    }
    total += line.SaleMoney;
    lines.push_back(std::move(line));
  }
  if (refused) return true;

  // The back office still listed the order as "0", yet this till holds a payment line for it. The
  // state is reported again as "2" with the flow number of that existing bill, and no second bill
  // is made.
  if (auto local = localPayLine(no)) {
    const std::string m = "订单" + no + " 已结算过,不允许再次结算！请重新查询微订单.";
    UpdateWOrderNewState("2", no, local->FlowNo, CurrentOperId(), branch);
    logger::Error("%s", m);
    show(m);
    return true;
  }
  auto [fetched, remote] = remotePayLines(no, nullptr);
  // Without an answer an earlier settlement elsewhere cannot be ruled out, so nothing is charged
  // and the batch ends.
  if (fetched == Fetch::Transport) return false;
  if (!remote.empty()) {
    const std::string m = "订单" + no + " 已结算过,不允许再次结算！请重新查询微订单.";
    UpdateWOrderNewState("2", no, remote.front().FlowNo, CurrentOperId(), branch);
    logger::Error("%s", m);
    show(m);
    return true;
  }
  logger::Info("微订单%s,准备结算", no);
  const std::string flowNo = gfunc::GetFlowNo("");

  auto bill = newBill();
  auto pay = newPay();
  // The lines are moved out, so the vector is empty from here on. The total needed below was
  // already summed in the loop.
  bill->SaleList = std::move(lines);
  putMember(*bill, order);
  bill->IsWRD = true;

  if (noBlanks(order.PayStatus) == "1") {
    auto reply = PostOrderRequest("api/ZavroPos/GetWOrderPayList", {{"orderno", no}});
    if (!reply.ok()) {
      logger::Error("GetWOrderPayList err %s", reply.status().message());
      return false;
    }
    std::vector<model::TWxsfPayList> rows;
    Json j = base::ParseJson<Json>(ReplyText(*reply));
    if (j.is_discarded() || !j.is_array() || !model::FromJson(j, rows).ok()) {
      logger::Error("查询微订单反序列化错误 %s", *reply);
      return false;
    }
    if (rows.empty()) return true;
    // others sums the payments that are not "SHP", and all sums every row. cover notes that a
    // single "SHP" row is enough for the whole total, which must not be zero.
    double others = 0, all = 0;
    bool cover = false;
    for (const auto& r : rows) {
      all += r.Amount;
      if (r.PayMode != "SHP") others += r.Amount;
      if (r.PayMode == "SHP" && r.Amount >= total && total != 0) cover = true;
    }
    // What the "SHP" payment has to carry once the other ways are counted. With a total of 50, a
    // "SAV" row of 20 and an "SHP" row of 45, share is 30; the "SHP" posting is cut to 30 and the
    // two postings add up to 50.
    const double share = total - others;
    pay->PayModel = 1;
    pay->IsWPayed = true;
    setLastTotalAmt(*bill);
    std::vector<model::TWxsfPayList> postings;
    // The mall's rows are used when one of them covers the total among several, when they add up
    // to it to the cent, or when something is left for "SHP". Otherwise one posting for the total
    // replaces them: a single "SAV" row of 60 against a total of 50 gives share -10 and ends in
    // one posting of 50.
    if ((rows.size() > 1 && cover) || gfunc::Round(total, 2) == gfunc::Round(all, 2) || share > 0) {
      // Each row is taken by value, so the changes to amount and remark reach only the posting and
      // leave the fetched rows as they were.
      for (auto r : rows) {
        if (r.PayMode == "SHP" && r.Amount == 0 && r.Remark == "1") continue;
        if (r.PayMode == "SHP") {
          if (share > 0) r.Amount = static_cast<float>(share);
          // The last byte of the remark is cut off. The emptiness test is needed because pop_back
          // on an empty string is undefined.
          if (!r.Remark.empty()) r.Remark.pop_back();
        }
        postings.push_back(r);
      }
    } else {
      model::TWxsfPayList one;
      one.OrderNo = no;
      // The way is derived from the order's own pay type here, since the mall's rows did not fit
      // the total.
      one.PayMode = PayWayOfPayType(order.PayType);
      one.Amount = static_cast<float>(total);
      one.PaymodeName = one.PayMode == "SAV" ? "储值卡" : "商城微支付";
      postings.push_back(one);
    }
    {
      // Bill and payment are swapped under one lock, so a reader holding it never sees the new
      // bill with the old payment. The local pointers share the same objects, which is how
      // PayFinished can be read back through pay later.
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData = bill;
      gvar::PayPayData = pay;
    }
    // Each posting is awaited and its answer read before the next one changes WxPayInfo.
    for (auto& p : postings) {
      if (p.OrderNo.empty()) p.OrderNo = no;
      {
        // The payment is already published at this point, so changing it needs the lock. The lock
        // is released before PayKeyCall, because the payment core may want it too.
        std::lock_guard lock(gvar::BillLock);
        pay->WxPayInfo = p;
      }
      PaymentCore->RenewRoles();
      CallFuncParam k;
      k.FuncId = "wdd";
      ResultData r = PaymentCore->PayKeyCall(k);
      // The first refused posting ends this order: the later ones are not sent and the order is
      // not reported as settled.
      if (r.Code != 200) {
        show(r.Msg.empty() ? "微订单" + no + "结算失败" : r.Msg);
        logger::Error("微订单%s,结算失败:%s", no, r.Msg);
        return true;
      }
    }
    // Accepted postings alone do not prove that the bill is closed. Only PayFinished leads to the
    // "2" report, and it is read under the lock because the payment object is shared.
    bool finished = false;
    {
      std::lock_guard lock(gvar::BillLock);
      finished = pay->PayFinished;
    }
    if (!finished) {
      logger::Error("微订单%s,支付未完成", no);
      show("微订单" + no + "支付未完成,未结算");
      return true;
    }
    UpdateWOrderNewState("2", no, flowNo, CurrentOperId(), branch);
    logger::Info("微订单%s,结算完成", no);
    return true;
  }

  // From here on the order is not prepaid, and the cashier takes the money on the payment screen.
  // All fields are set before the bill is published below.
  bill->PosState = "PAY";
  setLastTotalAmt(*bill);
  bill->IsWRDSheet = true;
  pay->IsWPayed = false;
  pay->WxPayInfo.OrderNo = no;
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = bill;
    gvar::PayPayData = pay;
  }
  // The preparing state is set before the task is spawned, so it is in place whenever StartPay
  // gets to run. StartPay has its own task because this thread goes on to call the page and needs
  // its answer.
  PaymentCore->SetPreparing();
  Spawn([] { PaymentCore->StartPay(); });
  PageAnswer a = Pages->CallUIFunc("WXOrderPay", "CallPayFunc", Json(""), true);
  // An answer other than 200 leaves the order's state at the back office as it was, and the batch
  // goes on with the next order.
  if (a.Code != 200) return true;
  bool finished = false;
  {
    std::lock_guard lock(gvar::BillLock);
    finished = pay->PayFinished;
  }
  if (finished) {
    UpdateWOrderNewState("2", no, flowNo, CurrentOperId(), branch);
    logger::Info("微订单%s,结算完成", no);
  } else {
    logger::Info("微订单%s,取消结算", no);
  }
  return true;
}

// The right is checked once for the whole batch. The answer is 200 in every case, a refused right
// included, because the outcomes reach the cashier through message boxes and not through this
// result.
ResultData WxOrderOps::BatchAccount(const std::vector<WxOrderMaster>& orders) {
  SharedFuncs->CatchPanic(0, [&] {
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 48);
    if (!g.granted) {
      show(g.msg);
      return;
    }
    std::vector<std::string> taken;
    for (const auto& o : orders)
      if (!settleOne(o, taken)) break;
  });
  return ResultData{200, "", nullptr};
}

// ---- Returns and refunds ----

Result<std::string> EncryptRefund(const RefundData& data, const std::string& key) {
  // DES takes a key of exactly 8 bytes, so any other length is refused before the cipher is
  // called.
  if (key.size() != 8) return Status::Error("退款密钥不是8字节");
  auto cipher = crypto::SCEncrypt(model::ToJson(data).dump(), key, "des");
  if (!cipher.ok()) return cipher.status();
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(cipher->size() * 2);
  // The byte must be unsigned: a negative char shifted right would index before the digit table.
  // Each byte gives two lowercase digits, so 0x3f becomes "3f".
  for (unsigned char c : *cipher) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The tuple holds success, message, pay type, paid amount and remark, in that order. The message
// is filled on failure only, the last three on success only.
std::tuple<bool, std::string, bool, std::string, std::string> WxOrderOps::ReturnWddOrderAPI(
    const std::string& orderNo, float amount, bool whole) {
  const std::string shop = MallShopId();
  if (shop.empty()) return {false, "未注册商城！", false, "", ""};
  if (MallBaseUrl().empty()) return {false, MallAddressMissing(), false, "", ""};
  RefundData data;
  data.ShopId = shop;
  data.Orderno = orderNo;
  // The amount travels as text rounded to two decimals, which keeps the inexact tail of a float
  // out of the request.
  data.Amt = gfunc::FloatText(gfunc::Round(amount, 2));
  data.Type = whole ? "all" : "part";
  data.Timestamp = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count());
  auto text = EncryptRefund(data, WddRefundKey());
  if (!text.ok()) {
    // The key itself is never written anywhere.
    logger::Error("微订单退货异常:%s", text.status().message());
    return {false, "微订单退货加密数据异常", false, "", ""};
  }
  const std::string url = MallOperationUrl() +
                          "?Operation=refund_money&dev_language=.net&shopid=" + UrlEscape(shop) +
                          "&refund_data=" + UrlEscape(*text);
  auto reply =
      http::PostJsonString(url, http::HttpProxy(), Json{{"refund_data", *text}}.dump(), 15);
  if (!reply.ok()) {
    logger::Error("微订单退货异常:%s", reply.status().message());
    return {false, "微订单退货异常，请重试。", false, "", ""};
  }
  WddResult r;
  Json j = base::ParseJson<Json>(*reply);
  if (j.is_discarded() || !j.is_object() || !model::FromJson(j, r).ok()) {
    logger::Error("微订单退货异常:%s", *reply);
    return {false, "微订单退货异常:无法解析的回复", false, "", ""};
  }
  // The mall understood the request but declined it. Its own message is passed on, unlike the
  // failures above, which get a fixed text.
  if (!r.Success) return {false, r.Message, false, "", ""};
  return {true, "", r.Data.Pay_type, r.Data.Pay_amt, r.Data.Remark};
}

std::pair<bool, std::string> WxOrderOps::WDDReturn(const std::string& orderNo, float amount,
                                                   bool whole, const std::string&) {
  // The result starts as failed and turns true only at the very end, so leaving the lambda early
  // cannot pass for a refund. The state "3" is reported only after the mall has confirmed.
  std::pair<bool, std::string> out{false, ""};
  SharedFuncs->CatchPanic(0, [&] {
    auto [ok, msg, payType, payAmt, remark] = ReturnWddOrderAPI(orderNo, amount, whole);
    if (!ok) {
      out = {false, msg};
      return;
    }
    UpdateWOrderNewState("3", orderNo, gfunc::GetFlowNo(""), CurrentOperId(),
                         gvar::CurBranchNo.Get());
    out = {true, ""};
  });
  return out;
}

// An order in state "0" is only refunded, states "2" and "3" are refused, and an order in another
// state also needs a return bill built from its sold lines. The result starts at 400, so success
// has to be set explicitly.
ResultData WxOrderOps::ReturnWddOrder(const WxOrderMaster& order) {
  ResultData out{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 48);
    if (!g.granted) {
      out = {400, g.msg, nullptr};
      return;
    }
    const std::string no = order.SheetId;
    // The order's rows: its state from the first, and the amount refunded from all of them (the
    // back office's, never the page's). Rows that cannot be had refuse the return.
    std::vector<TOrderBillWeixin> rows;
    {
      auto reply = PostOrderRequest("api/ZavroPos/GetWOrderConditon", {{"sheetNo", no}});
      if (!reply.ok()) logger::Error("GetWxOrderTOP1 err %s", reply.status().message());
      Json j = reply.ok() ? base::ParseJson<Json>(ReplyText(*reply)) : Json();
      if (reply.ok() && (!j.is_array() || !model::FromJson(j, rows).ok())) {
        logger::Error("查询微订单反序列化错误 %s", *reply);
        // Decoding may fail after some rows were filled. Clearing them makes the emptiness test
        // below refuse the return instead of refunding a partial amount.
        rows.clear();
      }
    }
    if (rows.empty() || rows.front().SheetNO.empty()) {
      out = {400, "订单信息为空！", nullptr};
      return;
    }
    const TOrderBillWeixin& row = rows.front();
    float listed = 0;
    // Two rows of 12.50 and 7.50 give 20.00. This sum is what the mall is asked to refund, and for
    // a settled order the sold lines must match it.
    for (const auto& r : rows) listed += r.Amt;
    if (row.IsDownload.size() == 1) {
      if (row.IsDownload == "3") {
        out = {400, "当前订单顾客已在线上申请退款!", nullptr};
        return;
      }
      if (row.IsDownload == "2") {
        out = {400, "当前订单顾客退款!", nullptr};
        return;
      }
      if (row.IsDownload == "0") {
        // No bill was settled for this order, so the refund and its state report are enough and no
        // return bill follows.
        auto [ok, msg] = WDDReturn(no, listed, true, "Pos0000001");
        out = ok ? ResultData{200, "", nullptr} : ResultData{400, msg, nullptr};
        return;
      }
    }
    std::vector<model::TRmPayflow> payLines;
    // This till's own line is preferred and the back office is asked only when there is none. Only
    // the flow number of the first line is used further down.
    if (auto local = localPayLine(no)) {
      payLines.push_back(*local);
    } else {
      std::string failure;
      auto [fetched, remote] = remotePayLines(no, &failure);
      if (fetched == Fetch::Transport) {
        out = {400, "获取订单信息异常：" + failure, nullptr};
        return;
      }
      if (fetched == Fetch::Undecodable) {
        out = {400, "查询微订单反序列化错误：" + failure, nullptr};
        return;
      }
      payLines = remote;
    }
    const std::string noSale = "订单" + no + " 未查询到结算数据, 请重新查询微订单.";
    if (payLines.empty()) {
      logger::Error("%s", noSale);
      out = {400, noSale, nullptr};
      return;
    }
    // The return bill is built and checked before any money moves.
    std::vector<model::BillSaleFlowItem> sold =
        iSaleBillQuery->GetSaleFlowDetails(payLines.front().FlowNo, "sale");
    const std::string branch = gvar::CurBranchNo.Get();
    auto bill = newBill();
    auto pay = newPay();
    double sum = 0;
    for (const auto& s : sold) {
      auto [found, line] = iSaleCommon->getSaleflowByItemNo(branch, s.ItemNo);
      if (!found.ok) {
        out = {400, found.msg, nullptr};
        return;
      }
      if (Outcome sn = iSaleGood->checkItemSnNo(line); !sn.ok) {
        out = {400, sn.msg, nullptr};
        return;
      }
      // Price, quantity and amount are those of the original sale and replace the looked-up ones,
      // so a price changed since then cannot alter what is given back.
      line.SalePrice = s.SalePrice;
      line.SaleQnty = s.SaleQnty;
      line.SaleMoney = s.SaleMoney;
      // Ties the return line to the sold line it reverses.
      line.OldFlowId = s.FlowId;
      line.SellWay = "B";
      line.FlowId = static_cast<float>(bill->SaleList.size());
      bill->SaleList.push_back(std::move(line));
      bill->RowIndex = static_cast<int32_t>(bill->SaleList.size()) - 1;
      sum += s.SaleMoney;
    }
    // Both sums are rounded to cents because one was added up in float and the other in double,
    // and they could differ in the last digits. Sold lines of 20.00 against 18.00 listed are
    // refused while no money has moved.
    if (bill->SaleList.empty() || gfunc::Round(sum, 2) != gfunc::Round(listed, 2)) {
      logger::Error("%s", noSale);
      out = {400, noSale, nullptr};
      return;
    }
    // This call moves the money. Every check that can refuse stands above it, and once it succeeds
    // no path below sets a refusal.
    auto [ok, msg] = WDDReturn(no, listed, true, gfunc::GetFlowNo(""));
    if (!ok) {
      out = {400, msg, nullptr};
      return;
    }
    bill->ReturnALL = true;
    // Must come before setLastTotalAmt: only on a "B" bill do the "B" lines count as plus.
    bill->CurSaleWay = "B";
    bill->IsWRD = true;
    bill->IsWRDSheet = true;
    setLastTotalAmt(*bill);
    pay->PayModel = 1;
    // Here OrderNo carries the flow number of the original bill, whereas the settling paths put
    // the order number into it.
    pay->WxPayInfo.OrderNo = payLines.front().FlowNo;
    pay->WxPayInfo.PayMode = "WZF";
    pay->WxPayInfo.PaymodeName = "微支付";
    pay->WxPayInfo.Amount = static_cast<float>(sum);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData = bill;
      gvar::PayPayData = pay;
    }
    PaymentCore->RenewRoles();
    // The task captures nothing and works on the bill published just above, so publishing has to
    // come first. Its answer is not awaited: the 200 below says that the refund went through and
    // the bill was handed over.
    Spawn([] {
      CallFuncParam k;
      k.FuncId = "wdd";
      (void)PaymentCore->PayKeyCall(k);
    });
    out = {200, "", nullptr};
  });
  return out;
}

}  // namespace zavropos::sale
