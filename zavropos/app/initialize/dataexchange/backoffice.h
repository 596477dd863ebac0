// How the till addresses the merchant's back office for the data exchange: request addresses and
// their query texts, the short text replies (zip names, timestamps), the default till parameters.
// The base address is the setting ServiceUrl (gvar::CurServiceUrl), which ends with "/".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

// Query parameters of a request, name to value.
using QueryParams = std::map<std::string, std::string>;

// The query text: every pair as name "=" value, joined by "&", names and values percent-encoded
// (letters, digits and "-_.~" kept, a blank as "+").
std::string BuildQuery(const QueryParams& params);

// A short reply that the back office sends as a JSON string: the string it decodes to; a reply
// that is not a JSON string is taken with its double quotes removed.
std::string UnquoteReply(std::string_view body);

// The name of the zip waiting on the back office for the method under "api/DownLoad/" (POST,
// empty body), or "" when there is none or the request failed ("GetZipFileName err %s" logged;
// any status but 200 is a failure).
std::string GetZipFileName(const std::string& method, const QueryParams& params);

// The same under "api/ZavroPos/".
std::string GetZipFileNameZavroPos(const std::string& method, const QueryParams& params);

// The same for the picture changes ("api/DownLoad/GetDataPic").
std::string GetDataPic(const QueryParams& params);

// The back office's highest row-version timestamp of the table, or "" on any failure (not
// logged).
std::string GetMaxTS(const std::string& table);

// The back office's default till parameters. A failed request: "GetDefaultPosParam err %s"
// logged, no rows and the error. An empty reply: no rows, no error. A reply that does not decode
// as a list of parameter rows: "查询默认POS设置反序列化错误 %s" logged, the rows decoded before the
// fault and the error.
std::pair<std::vector<model::TSysSystem>, Status> GetDefaultPosParam();
// The decoding of that reply's body (an empty body or list: no rows, no error).
std::pair<std::vector<model::TSysSystem>, Status> DecodeDefaultPosParams(const std::string& body);

}  // namespace zavropos::dataexchange
