// The transaction query of the cloud flavour: the platform's bill search and bill by number, the
// conversion of a platform bill, and the operations that differ from the back-office flavour.
#include "zavropos/app/sale/cloud_bill_query.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/salesperson.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

using model::BillPayFlowItem;
using model::BillSaleFlowItem;
using model::TRmPayflow;

constexpr int kTimeoutSeconds = 15;
constexpr auto kUnknownBillWait = std::chrono::seconds(2);

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

int printQtyDecimals() { return gfunc::CurPrintParams.Load()->print_qty_dec_digit; }

// Quantity decimals of a line: 3 for a weighed item, else 0 when quantities are whole, else the
// printed quantity decimals.
int qtyDecimalsOf(const std::string& measureFlag) {
  if (measureFlag == "1") return 3;
  if (gfunc::CurSaleParams.Load()->pos_no_input_dec) return 0;
  return printQtyDecimals();
}

int itemQtyDecimals(const std::string& itemNo) {
  return qtyDecimalsOf(iSaleCommon ? iSaleCommon->GetItemInfo(itemNo).MeasureFlag : "");
}

float round2(double v) { return gfunc::RoundToDecimalPlace(static_cast<float>(v), 2); }

// Waits the 2 seconds the platform is given to take a bill that just reached it. Measured on the
// program's clock, so a test's clock ends it early; a clock that stands still ends after 2 real
// seconds.
void waitForPlatform() {
  const os::TimePoint start = os::Now();
  const auto realStart = std::chrono::steady_clock::now();
  while (os::Now() - start < kUnknownBillWait &&
         std::chrono::steady_clock::now() - realStart < kUnknownBillWait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The sell way of the bill's first payment line in sale.db ("" when the till holds none).
std::string sellWayInSaleDb(const std::string& flowNo) {
  auto h = SaleDbHandle();
  if (!h.ok()) return "";
  auto v =
      (*h)->QueryValue("select sell_way from t_rm_payflow where flow_no = ? limit 1", {flowNo});
  return v.ok() ? db::ValueText(*v) : "";
}

// One platform request with its renewal and single resend after code 103, read as the look-ups
// answer: the bills, or the error text of step 1.
CloudBillAnswer ask(const std::string& action, const std::function<void(Json&)>& fields) {
  CloudReply r = PostCloudAction(
      action,
      [&](const CloudSession& session) -> Result<Json> {
        Json record = CloudRecord(session);
        fields(record);
        return record;
      },
      kTimeoutSeconds, true);
  CloudBillAnswer out;
  auto unreadable = [&](const Status& st) {
    logger::Error("%s%+v", "json反序列化出错!", WithStack(st));
    out.bills.clear();
    out.error = "json反序列化出错!";
    return out;
  };
  switch (r.kind) {
    case CloudReply::Kind::Transport:
      logger::Error("%s%+v", "交易查询出错!",
                    WithStack(r.error.ok() ? Status::Error(r.message) : r.error));
      out.error = "交易查询出错!";
      return out;
    case CloudReply::Kind::Empty:
    case CloudReply::Kind::Undecodable:
      return unreadable(r.error.ok() ? Status::Error(r.message) : r.error);
    case CloudReply::Kind::Refused:
      if (action == "bill/returnquery" &&
          (contains(r.message, "退货单号") || contains(r.message, "不存在"))) {
        out.error = r.message;
        return out;
      }
      if (!r.message.empty()) {
        logger::Error("%s", r.message);
      } else {
        logger::Error("%s", "交易查询失败!");
      }
      return out;
    case CloudReply::Kind::Accepted:
      break;
  }
  if (action == "bill/returnquery") {
    if (r.data.is_null()) return out;
    model::CyBillInfo one;
    if (!r.data.is_object()) return unreadable(Status::Error("Data不是对象"));
    if (Status st = model::FromJson(r.data, one); !st.ok()) return unreadable(st);
    out.bills.push_back(std::move(one));
    return out;
  }
  if (r.data.is_null()) return out;
  if (!r.data.is_array()) return unreadable(Status::Error("Data不是列表"));
  for (const auto& j : r.data) {
    model::CyBillInfo one;
    if (Status st = model::FromJson(j, one); !st.ok()) return unreadable(st);
    out.bills.push_back(std::move(one));
  }
  return out;
}

// The payment line's pay way, name, currency and memo by the platform's code and PayWayList.
void payWayOf(const model::CyPayFlow& p, const std::string& billDate, TRmPayflow& out) {
  const std::string code = upper(p.PaymentCode);
  const auto ways = gfunc::PayWayList.Get();
  const model::TBdPaymentInfo* entry = nullptr;
  for (const auto& w : ways) {
    if (upper(w.PayCode) == code) {
      entry = &w;
      break;
    }
  }
  if (!entry) {
    out.PayWay = out.PayName = p.PaymentCode;
    out.CoinNo = "";
    out.Memo = p.Memo;
    return;
  }
  out.PayName = entry->PayName;
  out.CoinNo = entry->CurrName;
  // A card number "channel_reference" splits at every "_": the channel is the first part.
  std::vector<std::string> parts;
  {
    std::string cur;
    for (char c : p.PayCardNo) {
      if (c == '_') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    parts.push_back(cur);
  }
  const bool split = parts.size() > 1;
  const std::string channel = parts[0];
  const std::string reference = split ? parts[1] : "";
  if (code == "ZVP") {
    out.PayWay = entry->PayWay;
    if (split) {
      if (channel == "WX") out.PayWay = "QWX";
      if (channel == "ALI") out.PayWay = "QZF";
      if (channel == "UNIONPAY") out.PayWay = "QUP";
    }
    out.Memo = split ? reference + "/" + billDate : p.PayCardNo;
  } else if (code == "CRD") {
    out.PayWay = "CRD";
    if (!split) {
      out.Memo = p.PayCardNo;
    } else {
      out.Memo = reference + "/" + billDate;
      if (channel == "WX") out.Memo += "/W";
      if (channel == "ALI") out.Memo += "/A";
      if (channel == "UNIONPAY") out.Memo += "/U";
    }
  } else if (code == "ZFB") {
    out.PayWay = p.PaymentCode;
    out.Memo = p.PayCardNo;
  } else if (code == "WX") {
    out.PayWay = "WXF";
    out.Memo = p.PayCardNo;
  } else if (code == "QJVYHQ") {
    out.PayWay = "SHP";
    out.Memo = "线上优惠券";
  } else {
    out.PayWay = entry->PayWay;
    out.Memo = entry->PayMemo;
  }
}

// The record answered after a conversion: the member data masked, the date copied.
void maskBill(BillPayFlowItem& b) {
  if (!b.VipName.empty()) b.VipName = gfunc::HideVipName(b.VipName);
  if (b.CardNo.size() > 10) b.CardNo = gfunc::HideMobileNum(b.CardNo);
  if (b.Mobile.size() >= 10) b.Mobile = gfunc::HideMobileNum(b.Mobile);
  b.OperDateString = b.OperDate;
}

}  // namespace

CloudBillDays CloudBillRange(const std::string& range, os::TimePoint now) {
  const BillDays days = BillDateRange(range, now);
  int y = 0, m = 0, d = 0;
  std::sscanf(days.last.c_str(), "%d-%d-%d", &y, &m, &d);
  const std::tm next = os::LocalTime(os::FromLocal(y, m, d + 1, 12));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", next.tm_year + 1900, next.tm_mon + 1,
                next.tm_mday);
  return {days.first, buf};
}

Result<int64_t> ReadHexId(const std::string& text) {
  if (text.empty()) return Status::Error("strconv.ParseInt: parsing \"\": invalid syntax");
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return Status::Error("parsing \"" + text + "\": invalid syntax");
  uint64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return Status::Error("parsing \"" + text + "\": invalid syntax");
    if (v > (UINT64_MAX >> 4)) return Status::Error("parsing \"" + text + "\": value out of range");
    v = (v << 4) | static_cast<uint64_t>(digit);
  }
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (v > limit) return Status::Error("parsing \"" + text + "\": value out of range");
  if (negative) return v == (uint64_t{1} << 63) ? INT64_MIN : -static_cast<int64_t>(v);
  return static_cast<int64_t>(v);
}

CloudBill ConvertCloudBill(const model::CyBillInfo& info) {
  const model::CyBillData& src = info.Bill;
  CloudBill out;
  BillPayFlowItem& b = out.bill;
  b.FlowNo = b.RdmNo = src.BillNo;
  b.SellWay = src.SaleWay == 0 ? "A" : "B";
  b.FlowLabel = b.SellWay == "A" ? "sale" : "return";
  b.SaleAmount = src.SaleMoney;
  if (auto id = ReadHexId(src.HexMemberId); id.ok()) {
    b.CardID = std::to_string(*id);
  } else {
    logger::Error("HexMemberId解析出错!%+v", WithStack(id.status()));
  }
  b.CardNo = src.MemberCode;
  b.VipName = src.MemberName;
  b.OperDate = b.OperDateString = src.OperDate;
  b.OperId = src.OperatorCode;
  b.OperName = GetCashierName(b.OperId);
  b.Mobile = src.Phone;
  b.RemainAmt = src.SavingRemainAmt;
  b.AccNum = 0;
  b.ReaminAcc = src.RemainScore;

  const bool isSale = b.SellWay == "A";
  const int printQd = printQtyDecimals();
  const std::string branchNo = gvar::CurBranchNo.Get();
  for (const auto& l : src.SaleFlows) {
    const int qd = itemQtyDecimals(l.ItemCode);
    BillSaleFlowItem it;
    it.CardID = b.CardID;
    it.FlowNo = src.BillNo;
    it.ItemNo = l.ItemCode;
    it.ItemName = l.ItemName;
    it.Memo = l.Memo;
    it.SaleMan = src.SalemanCode;
    it.SaleMoney = l.Amount;
    it.SalePrice = l.Price;
    it.SaleQnty = l.Qty;
    it.ReturnableQty = isSale ? gfunc::Round(l.Qty - l.ReturnQty, qd) : 0;
    it.SellWay = b.SellWay;
    it.SourcePrice = l.OriginalPrice;
    const float before = l.OriginalPrice * l.Qty;
    if (l.Amount != before) {
      it.DiscountAmount = round2(before - l.Amount);
      it.DiscountRate = before == 0
                            ? 0
                            : gfunc::RoundToDecimalPlace(
                                  gfunc::RoundToDecimalPlace(l.Amount / before, qd) * 10, printQd);
      if (it.DiscountRate >= 10) it.DiscountRate = 0;
    }
    int64_t lineId = 0;
    if (auto id = ReadHexId(l.HexId); id.ok()) {
      lineId = *id;
    } else {
      logger::Error("HexId解析出错!%+v", WithStack(id.status()));
    }
    it.FlowId = static_cast<float>(lineId);
    it.PosSaleNumPoint = qd;
    it.PosSaleAmtPoint = 0;

    model::SaleFlow r;
    r.FlowNo = src.BillNo;
    r.FlowId = r.OldFlowId = it.FlowId;
    r.CyLineId = lineId;
    r.BranchNo = branchNo;
    r.ItemNo = l.ItemCode;
    r.SaleQnty = it.ReturnableQty;
    r.SourcePrice = it.SourcePrice;
    r.SalePrice = it.SalePrice;
    r.SaleMoney = it.SaleMoney;
    r.Discount = it.DiscountRate;
    r.PrefAmt = it.DiscountAmount;
    r.SellWay = b.SellWay;
    r.OperId = src.OperatorCode;
    r.SaleMan = src.SalemanCode;
    r.OperDate = src.OperDate;
    r.CardId = b.CardID;
    r.CardNo = b.CardNo;
    if (auto id = ReadHexId(l.HexItemId); id.ok()) {
      r.ItemPkId = *id;
    } else {
      logger::Error("HexItemId解析出错!%+v", WithStack(id.status()));
    }
    r.IsCyReturn = !info.RefReturnBills.empty();
    b.BillSaleFlow.push_back(std::move(it));
    out.returnLines.push_back(std::move(r));
  }

  for (const auto& p : src.PayFlows) {
    TRmPayflow t;
    t.FlowNo = src.BillNo;
    t.VoucherHexId = src.HexId;
    t.BranchNo = branchNo;
    t.SellWay = b.SellWay;
    t.SaleAmount = src.SaleMoney;
    payWayOf(p, src.OperDate, t);
    t.CoinRate = p.CurrencyRate;
    t.PayWayPkId = p.PaymentId;
    t.PayCard = t.OperOrderno = p.PayCardNo;
    t.PayAmount = p.PayAmt;
    t.CardId = std::to_string(p.PayMemberId);
    t.OperDate = src.OperDate;
    t.OperId = src.OperatorCode;
    t.SaleMan = src.SalemanCode;
    b.PayInfo.push_back(std::move(t));
  }
  return out;
}

// ---- the platform's look-ups ----

CloudBillAnswer SaleBillQueryCyImpl::getOrder(const model::BillPagerReq& req) {
  const CloudBillDays days = CloudBillRange(req.DateRange, os::Now());
  return ask("bill/query", [&](Json& rec) {
    rec["Query"] = req.KeyQuery;
    rec["WechatmallOrderNo"] = "";
    rec["OperDateBegin"] = days.begin;
    rec["OperDateEnd"] = days.end;
    rec["QueryLimit"] = 1;
  });
}

CloudBillAnswer SaleBillQueryCyImpl::getReturnOrder(const std::string& billNo) {
  return ask("bill/returnquery", [&](Json& rec) {
    rec["BillNo"] = billNo;
    rec["WechatmallOrderNo"] = "";
    rec["QueryLimit"] = 1;
  });
}

std::vector<CloudBill> SaleBillQueryCyImpl::getReturnOrderHandl(const std::string& billNo,
                                                                const std::string& label) {
  CloudBillAnswer found;
  auto byMonth = [&] {
    model::BillPagerReq month;
    month.KeyQuery = billNo;
    month.DateRange = "month";
    return getOrder(month);
  };
  if (label == "sale") {
    found = getReturnOrder(billNo);
    if (contains(found.error, "退货单号")) {
      found = byMonth();
    } else if (contains(found.error, "不存在")) {
      waitForPlatform();
      found = getReturnOrder(billNo);
      if (contains(found.error, "退货单号")) found = byMonth();
    }
  } else if (label == "return") {
    found = byMonth();
  } else {
    return {};
  }
  if (found.bills.empty()) return {};

  std::vector<CloudBill> converted;
  for (const auto& info : found.bills) converted.push_back(ConvertCloudBill(info));
  CloudBill first = std::move(converted.front());
  const bool isSale = first.bill.FlowLabel == "sale";
  std::string sellWay;
  if (isSale && !first.returnLines.empty()) {
    sellWay = sellWayInSaleDb(first.bill.FlowNo);
    PutItemData(first.returnLines);
  }
  {
    std::lock_guard lock(gvar::BillLock);
    auto fresh = std::make_shared<model::BillPrint>();
    if (gvar::CurSaleData) gvar::CurSaleData->ReturnSrcSaleList = first.returnLines;
    if (isSale) {
      fresh->PayList = first.bill.PayInfo;
      if (!first.returnLines.empty()) fresh->SellWay = sellWay;
      fresh->SaleList = first.returnLines;
      if (gvar::CurPayData) gvar::CurPayData->ReturnSrcPayList = first.bill.PayInfo;
    }
    SetReprintBillLocked(std::move(fresh));
  }
  maskBill(first.bill);
  return {std::move(first)};
}

// ---- the operations ----

std::string SaleBillQueryCyImpl::flowNoPattern(const std::string& key) const {
  return "%" + LikeLiteral(key);
}

std::string SaleBillQueryCyImpl::shownCardNo(const std::string& cardNo) const {
  return cardNo.size() > 10 ? gfunc::HideMobileNum(cardNo) : cardNo;
}

ResultData SaleBillQueryCyImpl::GetBillPager(const model::BillPagerReq& typed) {
  logger::Info("%s", "交易查询开始");
  if (!BillQueryCanMatch(typed.KeyQuery)) return {200, "", Json::array()};
  const model::BillPagerReq& req = typed;
  ResultData r = SaleBillQueryImpl::GetBillPager(req);
  if (!req.KeyQuery.empty() && (!r.Data.is_array() || r.Data.empty())) {
    std::vector<CloudBill> found;
    for (const auto& info : getOrder(req).bills) {
      const std::string label = info.Bill.SaleWay != 0 ? "return" : "sale";
      auto one = getReturnOrderHandl(info.Bill.BillNo, label);
      if (!one.empty()) found.push_back(std::move(one.front()));
    }
    if (!found.empty()) {
      const CloudBill& first = found.front();
      std::lock_guard lock(gvar::BillLock);
      auto rec = ReprintBillLocked();
      rec->PayList = first.bill.PayInfo;
      if (first.bill.FlowLabel == "sale") {
        if (gvar::CurSaleData) gvar::CurSaleData->ReturnSrcSaleList = first.returnLines;
        if (gvar::CurPayData) gvar::CurPayData->ReturnSrcPayList = first.bill.PayInfo;
      }
    }
    Json list = Json::array();
    for (const auto& c : found) list.push_back(model::ToJson(c.bill));
    r = {200, "", std::move(list)};
  }
  logger::Info("%s", "交易查询结束");
  return r;
}

ResultData SaleBillQueryCyImpl::GetBillDetails(const model::BillDetailReq& req) {
  if (!gvar::IsOnline || req.FlowNo.rfind("SV", 0) == 0) return localBillDetails(req);
  {
    std::lock_guard lock(gvar::BillLock);
    SetReprintBillLocked(std::make_shared<model::BillPrint>());
  }
  auto found = getReturnOrderHandl(req.FlowNo, "sale");
  // A bill the platform does not hold (yet) is the till's own, header and all: a bill without
  // its number and amount cannot be shown or chosen.
  if (found.empty()) return localBillDetails(req);
  CloudBill& c = found.front();
  const std::string label = c.bill.FlowLabel;
  if (label == "return") {
    // The reprint carries the return bill's own quantities.
    for (size_t i = 0; i < c.returnLines.size() && i < c.bill.BillSaleFlow.size(); ++i)
      c.returnLines[i].SaleQnty = gfunc::Round(c.bill.BillSaleFlow[i].SaleQnty,
                                               qtyDecimalsOf(c.returnLines[i].MeasureType));
  }
  std::string sellWay;
  if (!c.returnLines.empty()) {
    sellWay = sellWayInSaleDb(req.FlowNo);
    PutItemData(c.returnLines);
  }
  {
    std::lock_guard lock(gvar::BillLock);
    auto rec = ReprintBillLocked();
    rec->FlowLabel = label;
    rec->PayList = c.bill.PayInfo;
    if (!c.returnLines.empty()) rec->SellWay = sellWay;
    rec->SaleList = c.returnLines;
    // The return source is the same list the conversion left there.
    if (gvar::CurSaleData) gvar::CurSaleData->ReturnSrcSaleList = c.returnLines;
  }
  return {200, "", model::ToJson(c.bill)};
}

std::vector<BillSaleFlowItem> SaleBillQueryCyImpl::GetSaleFlowDetails(const std::string& flowNo,
                                                                      const std::string& label) {
  auto found = getReturnOrderHandl(flowNo, label);
  if (found.empty()) return {};
  CloudBill& c = found.front();
  std::vector<BillSaleFlowItem> lines = c.bill.BillSaleFlow;
  for (auto& it : lines) {
    model::TBdItemInfo item =
        iSaleCommon ? iSaleCommon->GetItemInfo(it.ItemNo) : model::TBdItemInfo{};
    it.ItemName = item.ItemName;
    const int qd = qtyDecimalsOf(item.MeasureFlag);
    it.PosSaleNumPoint = qd;
    if (it.SellWay == "B" || it.SellWay == "D") {
      it.SaleQnty = gfunc::RoundToDecimalPlace(-it.SaleQnty, qd);
      it.SaleMoney = round2(-it.SaleMoney);
    }
    if (!it.SaleMan.empty()) {
      auto [known, name] = GetSalerName(it.SaleMan);
      it.SaleMan = known.ok ? name : "";
    }
  }
  std::string sellWay;
  if (!c.returnLines.empty()) {
    sellWay = sellWayInSaleDb(flowNo);
    PutItemData(c.returnLines);
  }
  {
    std::lock_guard lock(gvar::BillLock);
    if (label == "sale" && gvar::CurSaleData) gvar::CurSaleData->ReturnSrcSaleList = c.returnLines;
    auto rec = ReprintBillLocked();
    rec->FlowLabel = label;
    if (!c.returnLines.empty()) rec->SellWay = sellWay;
    rec->SaleList = c.returnLines;
  }
  return lines;
}

std::vector<TRmPayflow> SaleBillQueryCyImpl::GetPayInfo(const std::string& flowNo,
                                                        const std::string& label) {
  auto found = getReturnOrderHandl(flowNo, label);
  if (found.empty()) return {};
  const std::vector<TRmPayflow>& lines = found.front().bill.PayInfo;
  {
    std::lock_guard lock(gvar::BillLock);
    ReprintBillLocked()->PayList = lines;
    if (label == "sale" && gvar::CurPayData) gvar::CurPayData->ReturnSrcPayList = lines;
  }
  std::vector<TRmPayflow> merged = MergedByPayWay(lines);
  for (auto& m : merged) {
    m.PayAmount = round2(m.PayAmount);
    std::string name = GetPaymentInfo(m.PayWay).PayName;
    m.PayName = name.empty() ? m.PayWay : name;
  }
  return merged;
}

model::TBdPaymentInfo SaleBillQueryCyImpl::GetPaymentInfo(const std::string& payWay) {
  const auto ways = gfunc::PayWayList.Get();
  if (ways.empty()) return SaleBillQueryImpl::GetPaymentInfo(payWay);
  const std::string code = upper(payWay);
  model::TBdPaymentInfo found;
  for (const auto& w : ways)
    if (upper(w.PayWay) == code) found = w;
  return found;
}

std::vector<model::RechargeFlowResp> SaleBillQueryCyImpl::GetRechargeFlow(
    const model::RechargeFlowReq& req) {
  auto h = SaleDbHandle();
  if (!h.ok()) return {};
  auto acc = (*h)->Select<model::TRmVipAcclist>("select * from t_rm_vip_acclist where flow_no = ?",
                                                {req.FlowNo});
  if (!acc.ok() || acc->empty()) return {};
  const auto& line = acc->front();
  model::RechargeFlowResp r;
  r.CardNo = line.CardId;
  r.AccNum = line.CurNum;
  r.ConsumAmt = gfunc::Round(std::fabs(line.DecNum), 2);
  r.RemainAcc = line.RemainAcc;
  r.RemainAmt = line.ResidualAmt;
  return {r};
}

ResultData SaleBillQueryCyImpl::BillPrint() {
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 24);
  if (!g.granted) return {400, g.msg, nullptr};
  std::shared_ptr<model::BillPrint> rec = CurrentReprintBill();
  if (!rec) return {400, "销售数据异常，打印出错", nullptr};
  return printReprint(*rec);
}

}  // namespace zavropos::sale
