// The online-mall orders of the branch: the back office's requests and their replies, the rows
// turned into orders with lines and tabs, the reading of one order, the state report, the order
// keys "wrd" and "jhwm", the mall's address, and the role that puts the operations together.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/online_orders_internal.h"
#include "zavropos/app/sale/online_orders_ops.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Queries travel to the back office as POSTs with their arguments in the URL, and a reply that is
// a JSON array becomes flat rows, one per order line. OrdersOfRows folds those rows into orders by
// trimmed sheet number and takes the tab and buttons from stateOf; GetWOrderByWhere then sorts the
// orders and deals them into tabs. The order keys share one chain of checks before a page is
// opened. The mall helpers build on MallShopId, whose source depends on the product type. Shared
// state is the bill, read under BillLock, and the test refund key, which has a mutex of its own.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

struct StateRow {
  std::string select, selectName, status, statusName;
  std::vector<std::string> buttons;
};

// The tab, the state shown and the actions of an order by its first row.
StateRow stateOf(const TOrderBillWeixin& row) {
  const std::string d = trim(row.IsDownload);
  // For a new order the deal type changes nothing but the middle button: 0 offers 核销订单, any other
  // value 已拣货.
  if (d == "0") {
    if (row.DealType != 0) return {"1", "已接单", "1", "已接单", {"打印", "已拣货", "退单"}};
    return {"1", "已接单", "1", "已接单", {"打印", "核销订单", "退单"}};
  }
  // The tab number and the state number are separate codes. State "1" with deal type 1 and
  // delivery type 0 gives tab "2" but state "6"; with delivery type 2 it gives tab "3" and state
  // "2". Deal type 2 stays in progress whatever the delivery type.
  if (d == "1") {
    if (row.DealType == 0 || row.DealType == 4 || (row.DealType == 1 && row.DeliveryType != 0))
      return {"3", "已完成", "2", "已完成", {"打印", "退单"}};
    return {"2", "进行中", "6", "待配送", {"打印", "配送", "退单"}};
  }
  if (d == "2") return {"3", "已完成", "3", "已取消", {"打印"}};
  if (d == "3") return {"3", "已完成", "4", "已退款", {"打印"}};
  if (d == "4") return {"3", "已完成", "2", "已完成", {"打印", "退单"}};
  // Any other state leaves the tab empty, and GetWOrderByWhere then puts the order in none of its
  // lists.
  return {};
}

// Types 3, 4 and 5 have a posting code in PayWayOfPayType but no name here, so the order shows an
// empty name for them.
std::string payTypeName(int t) {
  switch (t) {
    case 0:
      return "线下支付";
    case 1:
      return "储值卡支付";
    case 2:
      return "线上微信支付";
    case 7:
      return "商城支付宝支付";
    default:
      return "";
  }
}

// Guards the replacement key below, which a test sets while a request may be reading it. An empty
// replacement means that the configured key applies.
std::mutex refundKeyMu;
std::string refundKeyForTest;

// Reads a reply as a list of order rows; false when it is not one.
bool decodeRows(const std::string& body, std::vector<TOrderBillWeixin>& rows) {
  // The array test comes before the decoding, so an object or a bare text counts as unreadable and
  // not as an empty list.
  Json list = base::ParseJson<Json>(ReplyText(body));
  return !list.is_discarded() && list.is_array() && model::FromJson(list, rows).ok();
}

}  // namespace

Result<std::string> PostOrderRequest(const std::string& path, const QueryArgs& args) {
  // The body is the JSON text of an empty string; a stalled back office fails the request within
  // the back-office queries' total bound.
  return http::PostJsonString(BackOfficeQueryUrl(path, args), http::HttpProxy(), "\"\"",
                              BackOfficeQueryLimits().totalSeconds);
}

std::string OrderTime(const std::string& text) {
  std::string t = text;
  std::replace(t.begin(), t.end(), 'T', ' ');
  // A text shorter than 19 characters keeps no clock of its own: "2024-05-01 10:20" has 16, is cut
  // to the date and becomes 23:59:59 of that day.
  if (t.size() >= 19)
    t = t.substr(0, 19);
  else
    t = t.substr(0, std::min<size_t>(10, t.size())) + " 23:59:59";
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Takes a character left over after the seconds. The count must be exactly 6, so a seventh
  // conversion means trailing text and the reading fails.
  char tail = 0;
  // sscanf alone would accept fields of fewer digits and blanks before numbers; the length and the
  // separator positions pin the fixed layout. The fixed width matters later, because
  // GetWOrderByWhere compares these times as text.
  const bool read =
      std::sscanf(t.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) == 6 &&
      t.size() == 19 && t[4] == '-' && t[7] == '-' && t[10] == ' ';
  if (!read || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60 || y < 1)
    return "0001-01-01T00:00:00";
  char out[80];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d", y, mo, d, h, mi, s);
  return out;
}

std::vector<WxOrderMaster> OrdersOfRows(const std::vector<TOrderBillWeixin>& rows) {
  std::vector<WxOrderMaster> orders;
  std::map<std::string, size_t> index;
  for (const TOrderBillWeixin& row : rows) {
    const std::string no = trim(row.SheetNO);
    // The map holds positions, not pointers, because orders may move in memory as it grows.
    // orders.size() is the place the new order will take, so a fresh entry must be followed by the
    // push_back below.
    auto [it, fresh] = index.try_emplace(no, orders.size());
    // Everything in this block comes from the first row of the order; later rows with the same
    // number add a line and its amount, and their own state or date is ignored.
    if (fresh) {
      WxOrderMaster o;
      o.SN = row.AutoNo;
      o.SheetId = no;
      o.Source = "7";
      o.Cust = row.OrderMan;
      o.CardId = row.CardId;
      o.CardNo = row.CardNo;
      o.Mobile = row.OrderTel;
      o.OperDate = OrderTime(row.OperDate);
      const StateRow st = stateOf(row);
      o.SelectStatus = st.select;
      o.SelectStatusName = st.selectName;
      o.OrderStatus = st.status;
      o.OrderStatusName = st.statusName;
      o.ButtonList = st.buttons;
      o.PayStatus = row.Paystatus;
      o.PayStatusName = trim(row.Paystatus) == "1" ? "已支付" : "未支付";
      o.PayType = row.PayType;
      o.PayTypeName = payTypeName(row.PayType);
      o.Receiving = row.OrderMan;
      o.Address = row.SendAddress;
      o.Memo = row.Memo;
      o.ReceivType = row.DealType;
      o.ReceivTypeName = row.DealType == 0 ? "自提" : "配送";
      o.DeliverSendDate = OrderTime(row.Dealtime);
      orders.push_back(std::move(o));
    }
    // Taken after the push_back, which could have invalidated an earlier reference.
    WxOrderMaster& o = orders[it->second];
    WxOrderDetail l;
    l.SheetId = no;
    l.ItemNo = row.ItemNo;
    l.ItemSubNo = row.ItemSubno;
    l.ItemSubName = row.ItemSubname;
    l.ItemBrand = row.ItemBrand;
    l.ItemClsNo = row.ItemClsno;
    l.CombineSta = row.ItemFlag;
    l.ItemName = row.ItemName;
    l.ItemPrice = row.Price;
    l.ItemQty = row.RealQty;
    l.ItemAmt = row.Amt;
    l.InPrice = row.InPrice;
    // The three sums start alike, as the total of the line amounts: lines of 3, 4.5 and 2 give 9.5
    // in each.
    o.SheetAmt += l.ItemAmt;
    o.OriginPrice += l.ItemAmt;
    o.EstimatedRevenue += l.ItemAmt;
    o.OrderDetail.push_back(std::move(l));
  }
  return orders;
}

// The default covers types 0, 1 and 6 as well as unknown ones, so a prepaid order of type 6 is
// posted as SAV.
std::string PayWayOfPayType(int payType) {
  switch (payType) {
    case 2:
      return "WZF";
    case 3:
      return "VIP";
    case 4:
      return "QWX";
    case 5:
      return "SHP";
    case 7:
      return "ZZF";
    default:
      return "SAV";
  }
}

// Product type "3" keeps the shop id in a setting; other types read it from the sale parameters
// loaded at the time of the call. MallBaseUrl makes the same choice for the address, so the two
// belong to one source.
std::string MallShopId() {
  if (gvar::CurProductType.Get() == "3") return gvar::MallShopId.Get();
  return gfunc::CurSaleParams.Load()->wx_shopid;
}

std::string MallBaseUrl() {
  const std::string shop = MallShopId();
  // Shop id "51" has two characters and gives no address, even where one is configured.
  if (shop.size() <= 2) return "";
  std::string base = gvar::CurProductType.Get() == "3"
                         ? gvar::MallApiUrl.Get()
                         : gfunc::CurSaleParams.Load()->MallServiceUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Trailing slashes are gone by now, as MallOperationUrl adds a path that begins with its own.
  return base;
}

std::string MallAddressMissing() {
  const std::string shop = MallShopId();
  // A cloud till's mall host is a setting of its own; a short shop id is no shop at all.
  if (gvar::CurProductType.Get() == "3" && shop.size() > 2)
    return gfunc::MallAddressMissingText(shop);
  return "商城地址为空！";
}

// With base B, shop "8812" gives B/mall/OperAtion/C and shop "5123" gives B/OperAtion/C. Check
// MallBaseUrl for empty first: without a base the result is a path with no host.
std::string MallOperationUrl() {
  return MallBaseUrl() + (MallShopId().starts_with("88") ? "/mall" : "") + "/OperAtion/C";
}

std::string WddRefundKey() {
  {
    // The lock covers the copy of the replacement and is released before the configuration is
    // read.
    std::lock_guard lock(refundKeyMu);
    if (!refundKeyForTest.empty()) return refundKeyForTest;
  }
  return config::LocalConfig()->GetString("WddRefundKey");
}

void SetWddRefundKeyForTest(std::string key) {
  std::lock_guard lock(refundKeyMu);
  refundKeyForTest = std::move(key);
}

// ---- The order list, one order, the state report, the count and the keys ----

std::pair<std::vector<WxOrderMaster>, std::string> WxOrderOps::GetWXOrder(const WddPagerReq& req) {
  // The second member of the result is empty on success and carries the message on failure;
  // callers decide by it, since an empty list is a valid answer.
  auto reply = PostOrderRequest("api/ZavroPos/GetWOrderNewByWhere",
                                {{"currentBranchNo", gvar::CurBranchNo.Get()},
                                 {"branchNo", req.BranchNo == "ALL" ? "%" : req.BranchNo},
                                 {"keys", req.Keys},
                                 {"beginDate", req.BeginDate},
                                 {"endDate", req.EndDate}});
  if (!reply.ok()) {
    logger::Error("GetWXOrder err %s", reply.status().message());
    return {{}, "获取微订单失败：" + reply.status().message()};
  }
  std::vector<TOrderBillWeixin> rows;
  if (!decodeRows(*reply, rows)) {
    logger::Error("查询微订单反序列化错误 %s", *reply);
    return {{}, "查询微订单反序列化错误"};
  }
  return {OrdersOfRows(rows), ""};
}

ResultData WxOrderOps::GetWOrderByWhere(const WddPagerReq& req) {
  auto [orders, failure] = GetWXOrder(req);
  // An unreachable server or a reply that cannot be read is said, not shown as no orders.
  if (!failure.empty()) return ResultData{400, failure, nullptr};
  // The times are fixed-width text, so comparing strings compares times, and unreadable ones (year
  // 0001) end up last. Sorting must precede the dealing below, because each tab keeps the order in
  // which it is filled. Equal times keep the order of the rows.
  std::stable_sort(
      orders.begin(), orders.end(),
      [](const WxOrderMaster& a, const WxOrderMaster& b) { return a.OperDate > b.OperDate; });
  WxOrderMasterClass tabs;
  for (auto& o : orders) {
    if (o.SelectStatus == "1")
      tabs.ReceivingOrders.push_back(std::move(o));
    else if (o.SelectStatus == "2")
      tabs.InProgressOrders.push_back(std::move(o));
    else if (o.SelectStatus == "3")
      tabs.CompletedOrders.push_back(std::move(o));
    else if (o.SelectStatus == "4")
      tabs.RefundRequestOrders.push_back(std::move(o));
    else if (o.SelectStatus == "5")
      tabs.AbnormalOrders.push_back(std::move(o));
  }
  return ResultData{200, "", model::ToJson(tabs)};
}

// A failed request, an unreadable reply and an empty list all return a default row, so the caller
// recognises a missing order by its blank fields. When several rows come back, the first stands
// for the order.
TOrderBillWeixin WxOrderOps::GetWxOrderTOP1(const std::string& sheetNo) {
  auto reply = PostOrderRequest("api/ZavroPos/GetWOrderConditon", {{"sheetNo", sheetNo}});
  if (!reply.ok()) {
    logger::Error("GetWxOrderTOP1 err %s", reply.status().message());
    return {};
  }
  std::vector<TOrderBillWeixin> rows;
  if (!decodeRows(*reply, rows)) {
    logger::Error("查询微订单反序列化错误 %s", *reply);
    return {};
  }
  return rows.empty() ? TOrderBillWeixin{} : rows.front();
}

void WxOrderOps::UpdateWOrderNewState(const std::string& type, const std::string& sheetNo,
                                      const std::string& flowNo, const std::string& operId,
                                      const std::string& branchNo) {
  auto reply =
      PostOrderRequest("api/ZavroPos/UpdateWOrderNewState", {{"strType", type},
                                                             {"sheet_no", sheetNo},
                                                             {"curFlowID", flowNo},
                                                             {"modify_oper", operId},
                                                             {"writeoff_branch", branchNo}});
  // The method returns nothing: a failed report is logged and the caller goes on.
  if (!reply.ok()) logger::Error("UpdateWOrderNewState err %s", reply.status().message());
}

// The checks run as right, connection, return mode, then lines on the bill, and the first that
// fails gives the message. A return bill that has lines is therefore answered with returnMsg.
ResultData WxOrderOps::orderKey(const char* funcId, const char* name, bool checkRight,
                                const char* returnMsg) {
  SharedFuncs->WatchFunc(name);
  if (checkRight) {
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 48);
    if (!g.granted) return ResultData{400, g.msg, nullptr};
  }
  if (!gvar::IsOnline) return ResultData{400, "断网状态，操作取消!", nullptr};
  bool returning = false, hasLines = false;
  {
    // The two facts are copied out under the lock so that it is not held while the page is called.
    // With no current bill both stay false and the key is allowed.
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData) {
      returning = gvar::CurSaleData->CurSaleWay == "B";
      hasLines = !gvar::CurSaleData->SaleList.empty();
    }
  }
  if (returning) return ResultData{400, returnMsg, nullptr};
  if (hasLines) return ResultData{400, "销售列表中存在数据，不能使用此功能!", nullptr};
  PageAnswer a = Pages->CallUIFunc(funcId, "CallFunc", Json(""), false);
  if (a.Code != 200) {
    logger::Error("发送提示信息出错:%+v", a.Msg);
    return ResultData{a.Code, a.Msg, nullptr};
  }
  return ResultData{200, "", nullptr};
}

ResultData WxOrderOps::FunKeyWRD() {
  return orderKey("wrd", "微订单", true, "退货状态下不允许使用微订单功能!");
}

ResultData WxOrderOps::FunKeyJHWM() {
  return orderKey("jhwm", "聚合外卖", false, "退货状态下不允许使用聚合外卖功能!");
}

void WxOrderOps::OrderWx() {
  SharedFuncs->CatchPanic(0, [&] {
    WddPagerReq req{"2023-01-22", "2023-12-01", "", "ALL"};
    ResultData r = GetWOrderByWhere(req);
    WxOrderMasterClass tabs;
    if (r.Code != 200 || !r.Data.is_object() || !model::FromJson(r.Data, tabs).ok()) return;
    // The list is sorted newest first, so the order settled and then returned below is the latest
    // one waiting.
    if (tabs.ReceivingOrders.empty()) return;
    BatchAccount({tabs.ReceivingOrders.front()});
    ReturnWddOrder(tabs.ReceivingOrders.front());
  });
}

std::unique_ptr<ISaleWxOrder> NewWxOrders() { return std::make_unique<WxOrderOps>(); }

}  // namespace zavropos::sale
