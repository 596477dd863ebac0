// Back-office requests of the data exchange: addresses, query texts and reply decoding.
#include "zavropos/app/initialize/dataexchange/backoffice.h"

#include <nlohmann/json.hpp>

#include "platform/base/json.h"
#include "platform/webshell/json.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange {
namespace {

using Json = nlohmann::json;

// Posts with an empty body, the parameters going in the query. Any failure is logged and returned
// as "", so callers see no difference between a failed request and an empty name. The service
// address must end in "/", because the paths begin with "api/".
std::string nameRequest(const std::string& path, const QueryParams& params) {
  std::string url = gvar::CurServiceUrl.Get() + path;
  if (!params.empty()) url += "?" + BuildQuery(params);
  auto reply = http::PostOk(url, "");
  if (!reply.ok()) {
    logger::Error("GetZipFileName err %s", reply.status());
    return "";
  }
  // A file name comes as text or as a JSON string; a list or an object is no name.
  const size_t first = reply->find_first_not_of(" \t\r\n");
  // A blank reply has no first character to look at; it skips this test and goes to UnquoteReply
  // like a name.
  if (first != std::string::npos && ((*reply)[first] == '[' || (*reply)[first] == '{')) {
    logger::Error("GetZipFileName err 回复不是文件名: %s", base::Excerpt(*reply));
    return "";
  }
  return UnquoteReply(*reply);
}

// One parameter row; a value of the wrong kind leaves its field empty and reports the first one.
Status decodeRow(const Json& obj, model::TSysSystem& row) {
  if (!obj.is_object()) return Status::Error("参数行不是对象: " + base::JsonExcerpt(obj));
  Status first;
  // An absent or null member keeps the field's default. After a wrong type the remaining members
  // are still read, but the status keeps the first error.
  auto text = [&](std::string_view key, std::string& out) {
    const Json* v = webshell::Member(obj, key);
    if (v == nullptr || v->is_null()) return;
    if (v->is_string()) {
      out = v->get<std::string>();
    } else if (first.ok()) {
      first = Status::Error(std::string(key) + " 不是文本: " + base::JsonExcerpt(*v));
    }
  };
  text("SysVarId", row.SysVarId);
  text("SysVarValue", row.SysVarValue);
  if (const Json* v = webshell::Member(obj, "IsChanged"); v != nullptr && !v->is_null()) {
    if (v->is_boolean()) {
      row.IsChanged = v->get<bool>();
    } else if (first.ok()) {
      first = Status::Error("IsChanged 不是布尔值: " + base::JsonExcerpt(*v));
    }
  }
  return first;
}

}  // namespace

std::string BuildQuery(const QueryParams& params) {
  http::Form form;
  // A name given twice ends up with its last value.
  for (const auto& [name, value] : params) form[name] = value;
  return http::EncodeForm(form);
}

// A JSON string is decoded with its escapes, so "a.zip" in quotes gives a.zip. Other text, such as
// a bare a.zip or a number, is returned as it came with any double quotes dropped.
std::string UnquoteReply(std::string_view body) {
  Json parsed = base::ParseJson<Json>(body);
  if (!parsed.is_discarded() && parsed.is_string()) return parsed.get<std::string>();
  std::string out;
  for (char c : body) {
    if (c != '"') out += c;
  }
  return out;
}

std::string GetZipFileName(const std::string& method, const QueryParams& params) {
  return nameRequest("api/DownLoad/" + method, params);
}

std::string GetZipFileNameZavroPos(const std::string& method, const QueryParams& params) {
  return nameRequest("api/ZavroPos/" + method, params);
}

std::string GetDataPic(const QueryParams& params) {
  return nameRequest("api/DownLoad/GetDataPic", params);
}

std::string GetMaxTS(const std::string& table) {
  auto reply = http::PostOk(
      gvar::CurServiceUrl.Get() + "api/DownLoad/GetMaxTS?" + BuildQuery({{"tableName", table}}),
      "");
  // This failure is not logged here, and the caller gets "" just as for an empty reply.
  if (!reply.ok()) return "";
  return UnquoteReply(*reply);
}

std::pair<std::vector<model::TSysSystem>, Status> GetDefaultPosParam() {
  auto reply = http::PostOk(gvar::CurServiceUrl.Get() + "api/ZavroPos/GetDefaultPosParam", "");
  if (!reply.ok()) {
    logger::Error("GetDefaultPosParam err %s", reply.status());
    return {{}, reply.status()};
  }
  auto decoded = DecodeDefaultPosParams(*reply);
  // Rows decoded before the fault are still returned beside the error, so a caller must look at
  // the status and not just at whether there are rows.
  if (!decoded.second.ok()) logger::Error("查询默认POS设置反序列化错误 %s", decoded.second);
  return decoded;
}

// Accepts the list itself or a JSON string holding it, unwrapped once. An empty body, an empty
// inner string and null mean no parameters and succeed; invalid JSON or another type is an error
// with an excerpt of the body.
std::pair<std::vector<model::TSysSystem>, Status> DecodeDefaultPosParams(const std::string& body) {
  std::vector<model::TSysSystem> rows;
  if (body.empty()) return {rows, Status()};
  // The list usually arrives as a JSON string holding the list's JSON text.
  Json parsed = base::ParseJson<Json>(body);
  if (!parsed.is_discarded() && parsed.is_string()) {
    // Copied out first, because the next parse overwrites the value that holds this text.
    const std::string inner = parsed.get<std::string>();
    if (inner.empty()) return {rows, Status()};
    parsed = base::ParseJson<Json>(inner);
  }
  Status err;
  if (parsed.is_discarded()) {
    err = Status::Error("默认POS设置不是有效的JSON: " + base::Excerpt(body));
  } else if (parsed.is_null()) {
    return {rows, Status()};
  } else if (!parsed.is_array()) {
    err = Status::Error("默认POS设置不是列表: " + base::Excerpt(body));
  } else {
    for (const Json& item : parsed) {
      model::TSysSystem row;
      Status st = decodeRow(item, row);
      if (!st.ok()) {
        // Decoding stops at the first bad row: with three rows and the second one bad, the result
        // is one row and the error.
        err = st;
        break;
      }
      rows.push_back(std::move(row));
    }
  }
  return {rows, err};
}

}  // namespace zavropos::dataexchange
