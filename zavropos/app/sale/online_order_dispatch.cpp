// Delivery dispatch of online orders through the mall's open API (Dada, an express company or
// the shop's staff, Candao), each recorded in the back office afterwards. A dispatch the mall
// accepted but the back office failed to record is kept in a file of the working folder, so that
// a second attempt resends only the record instead of dispatching twice.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "platform/base/json.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/online_orders_internal.h"
#include "zavropos/app/sale/online_orders_ops.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

constexpr const char* kAlreadySent = "订单已发起配送，无需再次配送!";

std::string code() {
  static std::mutex mu;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  return std::to_string(10000 + std::uniform_int_distribution<int>(0, 89998)(gen));
}

std::optional<ResultData> preChecks(bool dispatch = false) {
  // A dispatch needs the operator right of the online orders.
  if (dispatch) {
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 48);
    if (!g.granted) return ResultData{400, g.msg, nullptr};
  }
  if (MallShopId().empty()) return ResultData{400, "未注册商城！", nullptr};
  if (MallBaseUrl().empty()) return ResultData{400, MallAddressMissing(), nullptr};
  return std::nullopt;
}

// A mall form operation; the reply's text with the wrapping taken off ("" stays "").
Result<std::string> mallForm(const std::string& operation, http::Form fields) {
  fields["operation"] = operation;
  fields["shopid"] = MallShopId();
  fields["code"] = code();
  // A request without a limit of its own gets the back-office query bounds.
  const QueryLimits bounds = BackOfficeQueryLimits();
  auto reply =
      http::PostFormWithin(MallOperationUrl(), fields, bounds.connectSeconds, bounds.totalSeconds);
  if (!reply.ok()) return reply.status();
  return reply->empty() ? std::string() : ReplyText(*reply);
}

ReturnDataDD readMall(const std::string& text, const char* decodeLog, bool* decoded = nullptr) {
  ReturnDataDD r;
  Json j = base::ParseJson<Json>(text);
  const bool ok = !j.is_discarded() && j.is_object() && model::FromJson(j, r).ok();
  if (!ok) {
    logger::Error("%s:%s", decodeLog, text);
    r = ReturnDataDD{};
  }
  if (decoded) *decoded = ok;
  return r;
}

// The back-office record of a dispatch: 200, or the failure's text with its logs.
ResultData record(const std::string& url, const std::string& body, const char* sendFail,
                  const char* errLog, const char* decodeFail, const char* decodeLog,
                  const char* refusedLog) {
  auto reply = http::PostJsonString(url, http::HttpProxy(), body, 15);
  if (!reply.ok()) {
    logger::Error(errLog, reply.status().message());
    return ResultData{400, sendFail + reply.status().message(), nullptr};
  }
  Json j = base::ParseJson<Json>(*reply);
  if (j.is_discarded() || !j.is_object()) {
    logger::Error("%s:%s", decodeLog, *reply);
    return ResultData{400, decodeFail, nullptr};
  }
  auto field = [&](const char* a, const char* b) {
    if (j.contains(a)) return j[a];
    if (j.contains(b)) return j[b];
    return Json();
  };
  const Json success = field("Success", "success");
  const Json message = field("Message", "message");
  if (!(success.is_boolean() && success.get<bool>())) {
    const std::string m = message.is_string() ? message.get<std::string>() : "";
    logger::Error("%s:%s", refusedLog, m);
    return ResultData{400, m, nullptr};
  }
  return ResultData{200, "", nullptr};
}

// Dispatches the mall accepted whose record failed: order number -> (record url, record body).
std::mutex pendingMu;
std::string pendingFile() { return gvar::AppDir() + "wdd_pending_dispatch.json"; }

Json readPending() {
  std::ifstream in(pendingFile());
  if (!in) return Json::object();
  std::string text((std::istreambuf_iterator<char>(in)), {});
  Json j = base::ParseJson<Json>(text);
  return j.is_object() ? j : Json::object();
}

void writePending(const Json& j) {
  const std::string path = pendingFile(), tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << j.dump();
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) logger::Error("保存配送记录出错:%s", ec.message());
}

struct Record {
  std::string url, body;
  const char *sendFail, *errLog, *decodeFail, *decodeLog, *refusedLog;
};

// Sends the record; keeps it for another attempt when the back office did not take it.
ResultData recordKept(const std::string& orderNo, const Record& r) {
  ResultData out =
      record(r.url, r.body, r.sendFail, r.errLog, r.decodeFail, r.decodeLog, r.refusedLog);
  std::lock_guard lock(pendingMu);
  Json pending = readPending();
  if (out.Code == 200) {
    if (pending.erase(orderNo)) writePending(pending);
  } else {
    pending[orderNo] = Json{{"url", r.url},
                            {"body", r.body},
                            {"sendFail", r.sendFail},
                            {"errLog", r.errLog},
                            {"decodeFail", r.decodeFail},
                            {"decodeLog", r.decodeLog},
                            {"refusedLog", r.refusedLog}};
    writePending(pending);
  }
  return out;
}

// A kept record of this order: resent, and the dispatch answered as already made.
std::optional<ResultData> resendKept(const std::string& orderNo) {
  Json entry;
  {
    std::lock_guard lock(pendingMu);
    Json pending = readPending();
    if (!pending.contains(orderNo)) return std::nullopt;
    entry = pending[orderNo];
  }
  auto s = [&](const char* k) { return entry.value(k, std::string()); };
  const std::string sendFail = s("sendFail"), errLog = s("errLog"), decodeFail = s("decodeFail"),
                    decodeLog = s("decodeLog"), refusedLog = s("refusedLog");
  ResultData r = recordKept(orderNo, {s("url"), s("body"), sendFail.c_str(), errLog.c_str(),
                                      decodeFail.c_str(), decodeLog.c_str(), refusedLog.c_str()});
  if (r.Code != 200) return r;
  return ResultData{400, kAlreadySent, nullptr};
}

}  // namespace

std::string WxOrderOps::dispatchRefusal(const std::string& orderNo) {
  const TOrderBillWeixin row = GetWxOrderTOP1(orderNo);
  if (row.SheetNO.empty()) return "订单信息为空！";
  if (row.IsDownload == "3") return "当前订单顾客已在线上申请退款!";
  if (row.DealType == 0) return "当前订单为到店自提，不能配送!";
  if (row.DeliveryType == 1 || row.DeliveryType == 2)
    return "当前订单已经由快递或配送员配送，不能多次配送！";
  if (row.DeliveryType == 3) return "当前订单已经由达达配送，不能多次配送！";
  if (row.DealType == 4) return "当前订单已推送至聚合配送，不能多次配送！";
  return "";
}

ResultData WxOrderOps::GetDadaQueryPrice(const std::string& orderNo, float weight) {
  if (auto r = preChecks()) return *r;
  auto reply = mallForm("DadaQueryPrice", {{"orderno", orderNo}, {"weight", weight}});
  if (!reply.ok()) {
    logger::Error("获取达达配送价格异常：%s", reply.status().message());
    return ResultData{400, "获取达达配送价格异常：" + reply.status().message(), nullptr};
  }
  ReturnDataDD r = readMall(*reply, "获取达达配送价格信息反序列化出错");
  if (r.ErrorCode == "0000") return ResultData{200, "", r.Data};
  return ResultData{400, r.ErrorMessage, nullptr};
}

ResultData WxOrderOps::DadaOrderSend(const std::string& orderNo, float weight,
                                     const DeliverFeeResult& price) {
  if (auto r = preChecks(true)) return *r;
  if (auto kept = resendKept(orderNo)) return *kept;
  if (std::string refused = dispatchRefusal(orderNo); !refused.empty())
    return ResultData{400, refused, nullptr};
  auto reply = mallForm("DadaOrderSend", {{"orderno", orderNo}, {"deliveryNo", price.DeliveryNo}});
  if (!reply.ok()) {
    logger::Error("达达配送异常：%s", reply.status().message());
    return ResultData{400, "达达配送异常：" + reply.status().message(), nullptr};
  }
  ReturnDataDD r = readMall(*reply, "获取达达配送发货信息反序列化出错");
  if (r.ErrorCode != "0000") return ResultData{400, r.ErrorMessage, nullptr};
  UpdateDadaOrder rec{orderNo, price.DeliveryNo, weight, price.Fee};
  return recordKept(orderNo, {BackOfficeQueryUrl("api/ZavroPos/DadaOrderSend", {}),
                              Json(model::ToJson(rec).dump()).dump(), "推送达达快递失败",
                              "DadaOrderSend err %s", "json列化出错,推送达达快递失败",
                              "DadaOrderSendjson系列化出错", "DadaOrderSend 出错"});
}

namespace {

template <class T>
ResultData mallList(const char* operation, const char* sendFail, const char* errLog,
                    const char* serviceError, const char* decodeLog, const char* empty) {
  if (auto r = preChecks()) return *r;
  auto reply = mallForm(operation, {});
  if (!reply.ok()) {
    logger::Error("%s%s", sendFail, reply.status().message());
    return ResultData{400, sendFail + reply.status().message(), nullptr};
  }
  if (reply->find("error") != std::string::npos) {
    logger::Error(errLog, *reply);
    return ResultData{400, serviceError, nullptr};
  }
  std::vector<T> list;
  Json j = base::ParseJson<Json>(*reply);
  if (j.is_discarded() || !j.is_array() || !model::FromJson(j, list).ok()) {
    logger::Error("%s:%s", decodeLog, *reply);
    list.clear();
  }
  if (list.empty()) {
    logger::Error(errLog, *reply);
    return ResultData{400, empty, nullptr};
  }
  return ResultData{200, "", model::ToJson(list)};
}

}  // namespace

ResultData WxOrderOps::GetExpressCompany() {
  return mallList<ExpressCompany>("GetExpressCompany", "获取快递公司异常：",
                                  "GetExpressCompany err %s", "服务错误，获取快递公司出错!",
                                  "获取快递信息反序列化出错",
                                  "快递公司信息为空,请在微商城增加快递公司信息。");
}

ResultData WxOrderOps::GetDeliveryStaff() {
  return mallList<DeliveryStaff>("GetDeliveryStaff", "获取配送员异常：", "GetDeliveryStaff err %s",
                                 "服务错误，获取配送员出错!", "获取配送员信息反序列化出错",
                                 "配送员信息为空,请在微商城增加配送员信息。");
}

ResultData WxOrderOps::UpdateOrderDeliver(const UpdateOrderDeliverParam& p) {
  if (auto r = preChecks(true)) return *r;
  if (auto kept = resendKept(p.OrderNo)) return *kept;
  if (std::string refused = dispatchRefusal(p.OrderNo); !refused.empty())
    return ResultData{400, refused, nullptr};
  auto reply =
      mallForm("UpdateOrderDeliver", {{"orderno", p.OrderNo},
                                      {"deliver_type", p.DeliveryType},
                                      {"isotherexpress", p.Isotherexpress},
                                      {"other_express_company_name", p.OtherExpressCompanyName},
                                      {"other_express_no", p.OtherExpressNo},
                                      {"express_company", p.ExpressCompany},
                                      {"delivery_man", p.DeliveryMan}});
  if (!reply.ok()) {
    logger::Error("推送快递异常：%s", reply.status().message());
    return ResultData{400, "推送快递配送异常：" + reply.status().message(), nullptr};
  }
  ReturnDataDD r = readMall(*reply, "获取快递配送发货信息反序列化出错");
  if (r.ErrorCode != "0000") return ResultData{400, r.ErrorMessage, nullptr};
  return recordKept(p.OrderNo, {BackOfficeQueryUrl("api/ZavroPos/UpdateOrderDeliver", {}),
                                Json(model::ToJson(p).dump()).dump(), "推送快递失败",
                                "UpdateOrderDeliver err %s", "json列化出错,推送快递失败",
                                "UpdateOrderDeliverjson系列化出错", "UpdateOrderDeliver 出错"});
}

ResultData WxOrderOps::PushCandaoOrder(const std::string& orderNo) {
  if (auto r = preChecks(true)) return *r;
  if (auto kept = resendKept(orderNo)) return *kept;
  if (std::string refused = dispatchRefusal(orderNo); !refused.empty())
    return ResultData{400, refused, nullptr};
  const bool is88 = MallShopId().starts_with("88");
  const std::string url =
      MallBaseUrl() + (is88 ? "/mall" : "") +
      "/OperAtion/C?Operation=PushCandaoOrder&shopid=" + UrlEscape(MallShopId()) +
      "&orderno=" + UrlEscape(orderNo) + (is88 ? "&code=1" : "");
  auto reply = http::PostJsonString(url, http::HttpProxy(), Json{{"code", orderNo}}.dump(), 15);
  if (!reply.ok()) {
    logger::Error("推送聚合配送异常%s", reply.status().message());
    return ResultData{400, "推送聚合配送异常" + reply.status().message(), nullptr};
  }
  bool decoded = false;
  ReturnDataDD r = readMall(*reply, "推送聚合配送json系列化出错", &decoded);
  if (!decoded) return ResultData{400, "推送聚合配送json系列化出错", nullptr};
  if (r.ErrorCode == "0007") return ResultData{400, kAlreadySent, nullptr};
  if (r.ErrorCode != "0000")
    return ResultData{400, r.ErrorMessage.empty() ? "推送聚合配送失败！" : r.ErrorMessage, nullptr};
  return recordKept(
      orderNo,
      {BackOfficeQueryUrl("api/ZavroPos/UpdateWddDealbyCandao", {{"sheet_no", orderNo}}),
       Json("").dump(), "推送聚合配送失败", "PushCandaoOrder err %s",
       "json列化出错,推送聚合配送失败", "PushCandaoOrderjson系列化出错", "PushCandaoOrder 出错"});
}

}  // namespace zavropos::sale
