// The batch key, the batch rules and list, and the serial number of a new line.
#include "zavropos/app/sale/batches.h"

#include <mutex>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/stock.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Serves as both the failure message of existItemSnForReturn and the question checkItemSnNo then
// puts to the cashier.
constexpr const char* kOfflineSn = "断网状态不能判断序列号是否有效!是否确认继续使用该序列号?";

// The date part of a date text (a time of day after it does not count).
std::string datePart(const std::string& text) { return text.substr(0, 10); }

// Today plus `days` as "yyyy-mm-dd" in local time.
std::string localDate(int days) {
  std::tm now = os::LocalTime(os::Now());
  // Noon is used so that a clock change of an hour cannot move the result to a neighbouring day.
  // The day number may run past the end of the month, for example 31 + 5, and the conversion is
  // relied on to carry it over.
  std::tm then = os::LocalTime(
      os::FromLocal(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday + days, 12, 0, 0));
  // Ten characters and the terminator fit. The zero-padded year-first form lets the callers
  // compare dates as plain strings.
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &then);
  return buf;
}

// The selected line and the bill fields the batch key reads, copied at one moment.
struct Selection {
  // When false, index and line hold only their defaults, while way, bySheet and bill are still
  // filled. The bill is kept so that applyBatch can tell whether it has been replaced since.
  bool hasLine = false;
  int index = 0;
  SaleFlow line;
  std::string way;
  bool bySheet = false;
  BillPtr bill;
};
Selection selection() {
  // The lock covers the copying only. Callers work on the copy while pages and back-office
  // requests run, so it can be out of date by the time they write back.
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  const auto& b = *gvar::CurSaleData;
  Selection s;
  s.way = b.CurSaleWay;
  s.bySheet = b.IsReturnBySheet;
  s.bill = gvar::CurSaleData;
  // The sign is tested first because a negative index cast to size_t would become a huge number.
  if (b.RowIndex >= 0 && static_cast<size_t>(b.RowIndex) < b.SaleList.size()) {
    s.hasLine = true;
    s.index = b.RowIndex;
    s.line = b.SaleList[b.RowIndex];
  }
  return s;
}

// Writes the batch into the line that was selected, when the bill and the line are still there.
bool applyBatch(const Selection& at, const std::string& batchNo, const std::string& produce,
                const std::string& valid) {
  std::lock_guard lock(gvar::BillLock);
  auto& b = *gvar::CurSaleData;
  // The lock was released since the selection was taken, so the bill, the row and its item number
  // are checked again. If rows moved and another item now stands at that index, nothing is written
  // and the result is false.
  if (gvar::CurSaleData != at.bill || static_cast<size_t>(at.index) >= b.SaleList.size() ||
      b.SaleList[at.index].ItemNo != at.line.ItemNo)
    return false;
  // Only the three batch fields are written to the live line, so other changes made to it in the
  // meantime survive. Storing the copied line back would undo them.
  auto& l = b.SaleList[at.index];
  l.ItemBarcode = batchNo;
  l.ProduceDate = produce;
  l.ValidDate = valid;
  return true;
}

}  // namespace

std::pair<Outcome, std::vector<ItemBarcode>> getItemBarCodeInfo(const std::string& itemNo,
                                                                const std::string& batchNo,
                                                                const std::string& branchNo,
                                                                bool blEmpty, bool blValid) {
  if (!gvar::IsOnline) return {Outcome::Ok(), {}};
  auto reply =
      BackOfficeQuery("api/ZavroPos/GetItemBarCodeInfo", {{"itemNo", itemNo},
                                                          {"itemBarCode", batchNo},
                                                          {"branchNo", branchNo},
                                                          {"blEmpty", blEmpty ? "true" : "false"},
                                                          {"blValid", blValid ? "true" : "false"}});
  if (!reply.ok()) {
    logger::Error("获取商品的批次信息失败:%+v", WithStack(reply.status()));
    return {Outcome::Fail("获取商品的批次信息失败!"), {}};
  }
  const std::string text = Trim(ReplyText(*reply));
  // An empty answer counts as no batches, not as an error, and must be caught before parsing.
  if (text.empty()) return {Outcome::Ok(), {}};
  std::string why;
  Json list = base::ParseJson<Json>(text, &why);
  std::vector<ItemBarcode> batches;
  Status bad;
  if (list.is_array()) {
    for (const auto& j : list) {
      ItemBarcode b;
      if (!j.is_object()) {
        // One bad element fails the whole answer: the loop stops and the batches read so far are
        // not returned.
        bad = Status::Error("批次不是对象: " + base::JsonExcerpt(j));
        break;
      }
      if (Status st = model::FromJson(j, b); !st.ok()) {
        bad = st;
        break;
      }
      batches.push_back(std::move(b));
    }
  } else {
    // A filled why means the text did not parse. An empty one means valid JSON of another kind,
    // such as an object, and the log then quotes the text.
    bad = Status::Error(why.empty() ? "批次信息不是列表: " + base::Excerpt(text) : why);
  }
  if (!bad.ok()) {
    logger::Error("json反序列化失败:%+v", WithStack(bad));
    return {Outcome::Fail("json反序列化失败!"), {}};
  }
  return {Outcome::Ok(), std::move(batches)};
}

// The unnamed float is the listed stock quantity, which plays no part here; the stock decision is
// left to checkItemStockQty.
Outcome oneBatchVerification(model::SaleFlow& line, const std::string& batchNo,
                             const std::string& produceDate, const std::string& validDate, float,
                             int notSaleDays) {
  // A time of day is cut off, so "2024-05-01 08:30:00" compares as "2024-05-01". String order
  // equals date order only for zero-padded year-first texts.
  const std::string produce = datePart(produceDate), valid = datePart(validDate);
  const std::string today = localDate(0);
  std::string refusal;
  if (produce > valid) {
    refusal = "生产日期不能大于有效期!";
  } else if (produce > today) {
    refusal = "生产日期不能大于当前日期!";
  } else if (notSaleDays != 0 && !batchNo.empty() && !(localDate(notSaleDays) < valid)) {
    // With today 2024-05-01 and 10 days the limit is 2024-05-11: a batch valid until that day is
    // refused, one valid until 2024-05-12 passes. A count of 0 or an empty batch number skips this
    // rule.
    refusal = Format("批次[%s]已经到了设置的剩余天数,不允许销售!", batchNo);
  }
  if (!refusal.empty()) {
    Pages->MsgBox(refusal, "OK", "OK");
    return Outcome::Fail(refusal);
  }
  // A batch that expires today is not asked about. With a positive day count and a batch number,
  // an expired batch was already refused above, so the question is for the remaining cases.
  if (valid < today && Pages->MsgBox(Format("批次[%s]有效期已小于当前日期,是否继续?", batchNo),
                                     "Yes|No", "No") != "Yes") {
    return Outcome::Fail(Format("批次[%s]有效期已小于当前日期!", batchNo));
  }
  std::string way;
  double onBill = 0;
  {
    // Held only while the bill is read; the block ends before the stock check is called.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    way = gvar::CurSaleData->CurSaleWay;
    // Adds up what the bill already holds of this item in this batch, so the stock check sees the
    // batch's total. Lines whose SellWay is neither A nor C do not count.
    for (const auto& l : gvar::CurSaleData->SaleList) {
      if (l.ItemNo == line.ItemNo && l.ItemBarcode == batchNo &&
          (l.SellWay == "A" || l.SellWay == "C"))
        onBill += model::FloatAsDecimal(l.SaleQnty);
    }
  }
  if (StockCheckActive() && way != "B")
    return checkItemStockQty(static_cast<float>(onBill), line, batchNo);
  return Outcome::Ok();
}

bool SaleItemBarCodeModImpl::CheckItemBarCodeMod() {
  auto refuse = [](const std::string& msg) {
    Pages->ShowMessage(msg);
    return false;
  };
  Selection at = selection();
  if (at.way != "A") return refuse("当前状态，此功能键无效!");
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 54);
  if (!g.granted) return refuse(g.msg);
  // Read again after the grant call, because the bill may have changed while no lock was held. The
  // line checks below use this newer state.
  at = selection();
  if (!at.hasLine) return refuse("当前无商品销售，操作取消");
  if (at.line.StockType == "B") return refuse("当前商品为标准商品类型，操作无效！");
  if (at.bySheet && at.way == "A" && at.line.SellWay == "B")
    return refuse("当前商品为换货状态，操作无效！");
  Pages->ShowMessage("");
  return true;
}

std::pair<int, std::vector<ItemBarcode>> SaleItemBarCodeModImpl::GetBatchCount() {
  if (!gvar::IsOnline) return {-1, {}};
  Selection at = selection();
  if (!at.hasLine) return {-1, {}};
  // On a return bill both query flags are sent as true, otherwise both as false.
  const bool returns = at.way == "B";
  auto [ok, list] =
      getItemBarCodeInfo(at.line.ItemNo, "", SharedFuncs->StockBranchNo(), returns, returns);
  if (ok.ok && list.size() == 1) {
    // The verification may change the line it is given, so it works on a copy that is then
    // dropped. The bill's own line is written later by applyBatch.
    SaleFlow copy = at.line;
    const ItemBarcode& b = list.front();
    if (oneBatchVerification(copy, b.ItemBarcode, b.ProduceDate, b.ValidDate, b.StockQty,
                             b.NotSaleDays)
            .ok)
      return {1, list};
  }
  // The count is 1 or -1, never the list's size: two batches, none, a failed request or a single
  // batch that was refused all give -1. ItemBarCodeModify then opens the page.
  return {-1, list};
}

ResultData SaleItemBarCodeModImpl::ItemBarCodeModQuery(const ItemBarCodeModQueryReq& req) {
  Selection at = selection();
  if (!at.hasLine) return gfunc::ApiFormat("当前无商品销售，操作取消");
  auto [ok, list] = getItemBarCodeInfo(at.line.ItemNo, req.ItemBarCode,
                                       SharedFuncs->StockBranchNo(), req.ChkEmpty, req.ChkValid);
  // Shown only when the request succeeded and found nothing. A failed request also has an empty
  // list, but its own message goes into the answer instead.
  if (ok.ok && list.empty()) Pages->ShowMessage("输入的批次号不存在！");
  Json rows = Json::array();
  for (const auto& b : list) rows.push_back(model::ToJson(b));
  return gfunc::ApiFormat(std::move(rows), ok.ok ? "" : ok.msg);
}

ResultData SaleCommonImpl::ItemBarCodeModify() {
  if (!iSaleItemBarCodeMod->CheckItemBarCodeMod()) return ResultData{0, "", nullptr};
  // Taken before the query and the page, so that the batch goes to the line selected now, even if
  // the selection moves while the page is open.
  const Selection at = selection();
  auto [count, list] = iSaleItemBarCodeMod->GetBatchCount();
  if (count == 1) {
    const ItemBarcode& b = list.front();
    applyBatch(at, b.ItemBarcode, b.ProduceDate, b.ValidDate);
    return ResultData{0, "", nullptr};
  }
  PageAnswer a = Pages->CallUIFunc("pcxg", "CallFunc", Json(""), true);
  if (a.Code != 200) {
    logger::Error("调用批次修改界面出错!%+v", a.Msg);
    return ResultData{0, "", nullptr};
  }
  auto answer = DecodeAnswer<model::ItemBarCodeModResult>(a.Data);
  if (answer.DialogResult != "OK") {
    Pages->ShowMessage("取消批次修改!");
    return ResultData{0, "", nullptr};
  }
  applyBatch(at, answer.ItemBarcode, answer.ProduceDate, answer.ValidDate);
  // The totals are recomputed before the display is refreshed; if that fails, the refresh is
  // skipped.
  if (!iSaleCommon->setTotalAmt().ok) return ResultData{0, "", nullptr};
  Outcome r = iSaleCommon->refreshSaleData();
  if (!r.ok) return ResultData{0, r.msg, nullptr};
  return ResultData{200, "", nullptr};
}

Outcome existItemSnForReturn(const std::string& itemNo, const std::string& itemSn,
                             const std::string& flowNo) {
  auto reply =
      BackOfficeQuery("api/Pos/IsExistItemSnForReturn",
                      {{"itemNo", itemNo}, {"itemSn", itemSn}, {"returnSrcFlowNo", flowNo}});
  if (!reply.ok()) {
    logger::Error("退货时检测序列号有效性出错:%+v", WithStack(reply.status()));
    return Outcome::Fail(kOfflineSn);
  }
  // The wrapping quotes are already off, so true and "true" both match, but "True" does not. The
  // empty message below tells checkItemSnNo that the number is unknown, as opposed to a failed
  // request.
  if (ReplyText(*reply) == "true") return Outcome::Ok();
  return Outcome::Fail("");
}

Outcome SaleGoodImpl::checkItemSnNo(SaleFlow& line) {
  if (Trim(line.ItemSnFlag) != "1" || line.IsJC) return Outcome::Ok();
  model::SetItemSnParam ask{line.ItemNo, line.ItemName};
  // A duplicate, an unknown number or a declined question opens the input page again. Cancelling,
  // a page error or an accepted number ends the loop.
  for (;;) {
    PageAnswer a = Pages->CallUIFunc("SetItemSn", "CallFunc", model::ToJson(ask), true);
    if (a.Code != 200) {
      logger::Error("调用序列号输入界面出错!%+v", a.Msg);
      return Outcome::Fail("调用序列号输入界面出错!");
    }
    auto answer = DecodeAnswer<model::SetItemSnResult>(a.Data);
    // Confirming with an empty number is treated like cancelling.
    if (answer.DialogResult != "OK" || answer.ItemSn.empty()) return Outcome::Fail("取消输入!");
    const std::string sn = answer.ItemSn;
    bool duplicate = false, bySheetReturn = false;
    std::string srcFlow;
    {
      // The facts are copied out under the lock, which is released before the message box and the
      // back-office request, so neither holds up the bill.
      std::lock_guard lock(gvar::BillLock);
      EnsureBillLocked();
      const auto& b = *gvar::CurSaleData;
      // Both item and number must match; the same serial number on a different item is no
      // duplicate.
      for (const auto& l : b.SaleList)
        if (l.ItemNo == line.ItemNo && l.ItemSn == sn) duplicate = true;
      bySheetReturn = b.CurSaleWay == "B" && b.IsReturnBySheet;
      srcFlow = b.ReturnSrcFlowNo;
    }
    if (duplicate) {
      Pages->MsgBox(Format("序列号[%s]在单据中已存在，请重新输入!", sn), "OK", "OK");
      continue;
    }
    std::string note;
    if (bySheetReturn) {
      Outcome known = existItemSnForReturn(line.ItemNo, sn, srcFlow);
      if (!known.ok && known.msg.empty()) {
        Pages->MsgBox("该序列号不存在,请重新输入!", "OK", "OK");
        continue;
      }
      if (!known.ok) {
        if (Pages->MsgBox(known.msg, "Yes|No", "Yes") != "Yes") continue;
        // The sale goes on, and the question's text is handed back as the message of a successful
        // outcome.
        note = known.msg;
      }
    }
    // The line is touched only once the number is accepted, so every failing exit leaves its
    // ItemSn as it was.
    line.ItemSn = sn;
    return Outcome::Ok(note);
  }
}

}  // namespace zavropos::sale
