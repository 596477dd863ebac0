// The platform's bill look-ups of the fake.
#include "tests/fakes/cloud/fake_cloud_bills.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace zavropos::fakes {
namespace {

using Json = FakeCloudBills::Json;

std::string text(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key) || !body[key].is_string()) return "";
  return body[key].get<std::string>();
}

const Json& billOf(const Json& info) {
  static const Json none = Json::object();
  return info.is_object() && info.contains("Bill") && info["Bill"].is_object() ? info["Bill"]
                                                                               : none;
}

}  // namespace

std::string CloudReplyBody(int code, const std::string& message, Json data) {
  return Json{{"ErrorCode", ""},
              {"ModifyTime", ""},
              {"Code", code},
              {"Message", message},
              {"Data", std::move(data)}}
      .dump();
}

void FakeCloudBills::Add(Json info) {
  std::lock_guard lock(mutex_);
  bills_.push_back(std::move(info));
}

void FakeCloudBills::ArriveAfter(const std::string& billNo, int asks) {
  std::lock_guard lock(mutex_);
  arriveAfter_[billNo] = asks;
}

void FakeCloudBills::Fail(const std::string& action, int attempt, std::string body) {
  std::lock_guard lock(mutex_);
  faults_[action][attempt] = std::move(body);
}

int FakeCloudBills::Asked(const std::string& action) const {
  std::lock_guard lock(mutex_);
  auto it = attempts_.find(action);
  return it == attempts_.end() ? 0 : it->second;
}

void FakeCloudBills::Uploaded(const Json& bill) {
  if (!bill.is_object()) return;
  const std::string no = text(bill, "BillNo");
  std::lock_guard lock(mutex_);
  for (const auto& info : bills_)
    if (text(billOf(info), "BillNo") == no) return;
  auto hex = [](int64_t id) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(id));
    return std::string(buf);
  };
  Json taken = bill;
  taken["HexId"] = hex(nextId_++);
  if (taken.contains("SaleFlows") && taken["SaleFlows"].is_array())
    for (auto& line : taken["SaleFlows"]) {
      line["HexId"] = hex(nextId_++);
      line["ReturnQty"] = 0;
      if (nameOf_ && text(line, "ItemName").empty())
        line["ItemName"] = nameOf_(text(line, "ItemCode"));
    }
  bills_.push_back(Json{{"Bill", std::move(taken)}, {"RefReturnBills", Json::array()}});
}

void FakeCloudBills::NameItems(std::function<std::string(const std::string&)> nameOf) {
  std::lock_guard lock(mutex_);
  nameOf_ = std::move(nameOf);
}

void FakeCloudBills::Returned(const std::string& sourceNo, const std::string& returnNo,
                              const Json& lines) {
  std::lock_guard lock(mutex_);
  for (auto& info : bills_) {
    if (text(billOf(info), "BillNo") != sourceNo) continue;
    Json& bill = info["Bill"];
    if (!bill.contains("SaleFlows") || !bill["SaleFlows"].is_array() || !lines.is_array()) return;
    for (const auto& given : lines) {
      if (!given.is_object() || !given.contains("Id") || !given["Id"].is_number()) continue;
      const int64_t id = given["Id"].get<int64_t>();
      const double qty = given.contains("Qty") && given["Qty"].is_number()
                             ? std::abs(given["Qty"].get<double>())
                             : 0;
      for (auto& line : bill["SaleFlows"]) {
        if (std::strtoll(text(line, "HexId").c_str(), nullptr, 16) != id) continue;
        const double before = line.contains("ReturnQty") && line["ReturnQty"].is_number()
                                  ? line["ReturnQty"].get<double>()
                                  : 0;
        line["ReturnQty"] = before + qty;
      }
    }
    info["RefReturnBills"].push_back(
        Json{{"BillNo", returnNo}, {"SaleWay", 1}, {"OperDate", text(bill, "OperDate")}});
    return;
  }
}

std::string FakeCloudBills::fault(const std::string& action) {
  const int attempt = ++attempts_[action];
  if (auto f = faults_.find(action); f != faults_.end())
    if (auto a = f->second.find(attempt); a != f->second.end()) return a->second;
  return "";
}

std::string FakeCloudBills::Query(const Json& body) {
  std::lock_guard lock(mutex_);
  if (std::string f = fault("bill/query"); !f.empty()) return f;
  const std::string query = text(body, "Query");
  const std::string begin = text(body, "OperDateBegin"), end = text(body, "OperDateEnd");
  Json found = Json::array();
  for (const auto& info : bills_) {
    const Json& bill = billOf(info);
    const std::string no = text(bill, "BillNo");
    const std::string day = text(bill, "OperDate").substr(0, 10);
    if (!query.empty() && no.find(query) == std::string::npos) continue;
    if (day < begin || day >= end) continue;
    found.push_back(info);
  }
  return CloudReplyBody(0, "", std::move(found));
}

std::string FakeCloudBills::ReturnQuery(const Json& body) {
  std::lock_guard lock(mutex_);
  if (std::string f = fault("bill/returnquery"); !f.empty()) return f;
  const std::string no = text(body, "BillNo");
  const int asks = ++asksOf_[no];
  for (const auto& info : bills_) {
    const Json& bill = billOf(info);
    if (text(bill, "BillNo") != no) continue;
    if (auto a = arriveAfter_.find(no); a != arriveAfter_.end() && asks <= a->second) break;
    if (bill.contains("SaleWay") && bill["SaleWay"].is_number() && bill["SaleWay"] != 0)
      return CloudReplyBody(1, kReturnBillNumber, nullptr);
    return CloudReplyBody(0, "", info);
  }
  return CloudReplyBody(1, kUnknownBill, nullptr);
}

std::shared_ptr<FakeCloudBills> ServeCloudBills(FakeCloudPlatform& platform) {
  auto book = std::make_shared<FakeCloudBills>();
  platform.Serve("bill/query", [book](const CloudRequest& r) {
    return Reply{200, book->Query(r.body), "application/json"};
  });
  platform.Serve("bill/returnquery", [book](const CloudRequest& r) {
    return Reply{200, book->ReturnQuery(r.body), "application/json"};
  });
  return book;
}

}  // namespace zavropos::fakes
