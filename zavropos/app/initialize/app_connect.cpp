// The connection page's branch-and-till list from the back office.
#include <strings.h>

#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/initialize.h"

namespace zavropos::initialize {
namespace {

using Json = nlohmann::ordered_json;

// The value of `key` in a row: the exact key first, then one equal regardless of case.
const Json* findKey(const Json& row, const char* key) {
  if (auto it = row.find(key); it != row.end()) return &*it;
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (strcasecmp(it.key().c_str(), key) == 0) return &*it;
  }
  return nullptr;
}

// Decoding of one row: a value of the wrong kind leaves its field empty, the rest still decode,
// and the first such misfit is kept.
struct RowReader {
  const Json& row;
  Status& first;

  void text(const char* key, std::string& out) {
    const Json* v = findKey(row, key);
    if (!v || v->is_null()) return;
    if (v->is_string()) {
      out = v->get<std::string>();
    } else if (first.ok()) {
      first = Status::Error(std::string("cannot read ") + v->type_name() + " as text for " + key);
    }
  }
  template <class N>
  void number(const char* key, N& out) {
    const Json* v = findKey(row, key);
    if (!v || v->is_null()) return;
    if (v->is_number()) {
      out = v->get<N>();
    } else if (first.ok()) {
      first =
          Status::Error(std::string("cannot read ") + v->type_name() + " as a number for " + key);
    }
  }
};

Status decodeRows(const std::string& text, std::vector<model::TSysPosStatus>& out) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return Status::Error("invalid JSON");
  if (j.is_null()) return Status();
  if (!j.is_array()) return Status::Error(std::string("cannot read ") + j.type_name() + " as rows");
  Status first;
  for (const auto& item : j) {
    model::TSysPosStatus r;
    if (!item.is_object()) {
      if (first.ok())
        first = Status::Error(std::string("cannot read ") + item.type_name() + " as a row");
      out.push_back(r);
      continue;
    }
    RowReader rd{item, first};
    rd.number("FlowId", r.FlowId);
    rd.text("BranchNo", r.BranchNo);
    rd.text("PosId", r.PosId);
    rd.text("PosMac", r.PosMac);
    rd.text("PosDesc", r.PosDesc);
    rd.text("PosStore", r.PosStore);
    rd.text("HostIp", r.HostIp);
    rd.text("HostName", r.HostName);
    rd.text("OperDate", r.OperDate);
    rd.number("Amount", r.Amount);
    rd.number("OrderQty", r.OrderQty);
    rd.text("LastTime", r.LastTime);
    rd.text("LastCashier", r.LastCashier);
    rd.text("Status", r.Status);
    rd.text("Other", r.Other);
    rd.text("BranchName", r.BranchName);
    rd.text("IsClose", r.IsClose);
    out.push_back(std::move(r));
  }
  return first;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

Json PosStatusRowsToJson(const std::vector<model::TSysPosStatus>& rows) {
  Json out = Json::array();
  for (const auto& r : rows) {
    out.push_back(Json{{"FlowId", r.FlowId},
                       {"BranchNo", r.BranchNo},
                       {"PosId", r.PosId},
                       {"PosMac", r.PosMac},
                       {"PosDesc", r.PosDesc},
                       {"PosStore", r.PosStore},
                       {"HostIp", r.HostIp},
                       {"HostName", r.HostName},
                       {"OperDate", r.OperDate},
                       {"Amount", r.Amount},
                       {"OrderQty", r.OrderQty},
                       {"LastTime", r.LastTime},
                       {"LastCashier", r.LastCashier},
                       {"Status", r.Status},
                       {"Other", r.Other},
                       {"BranchName", r.BranchName},
                       {"IsClose", r.IsClose}});
  }
  return out;
}

Result<std::vector<model::TSysPosStatus>> getBranchPosList(const std::string& address) {
  auto reply = http::Post(address + "api/ZavroPos/GetBranchPosList", "");
  if (!reply.ok()) {
    Status err = WithStack(reply.status());
    logger::Error("获取门店POS机信息出错 %s", err.Detailed());
    return err;
  }
  std::string text = replaceAll(*reply, "\\\"", "\"");
  std::vector<model::TSysPosStatus> rows;
  if (text.empty()) return rows;
  if (text.front() == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  Status st = decodeRows(text, rows);
  if (!st.ok()) {
    logger::Error("获取门店POS机信息反序列化出错 %s", st.message());
    return st;
  }
  return rows;
}

model::ResultData AppConnect(const std::string& address) {
  // "http://" only where the address names no scheme: an https back office stays https, as
  // SaveConnection stores it.
  auto rows = getBranchPosList(config::NormalizeServiceUrl(address));
  if (!rows.ok()) return model::ResultData::Fail(400, "获取门店POS列表出错");
  return model::ResultData::Ok(PosStatusRowsToJson(*rows), "success");
}

}  // namespace zavropos::initialize
