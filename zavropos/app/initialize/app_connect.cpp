// The connection page's branch-and-till list from the back office.
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/initialize.h"

namespace zavropos::initialize {
namespace {

using Json = nlohmann::ordered_json;

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace

Json PosStatusRowsToJson(const std::vector<model::TSysPosStatus>& rows) {
  return model::ToJson(rows);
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
  Status st = model::FromJsonText(text, rows);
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
