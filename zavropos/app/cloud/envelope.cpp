// The canonical texts of the cloud platform's signature.
#include "zavropos/app/cloud/envelope.h"

#include <cctype>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/sale/cloud_action.h"

namespace zavropos::cloud {
namespace {

void writePairs(const std::map<std::string, std::string>& pairs, std::string& out) {
  for (const auto& [k, v] : pairs) out += k + "=" + v + "&";
}

}  // namespace

std::string CyValueText(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
      return std::to_string(value.get<int64_t>());
    case Json::value_t::number_unsigned:
      return std::to_string(value.get<uint64_t>());
    case Json::value_t::number_float:
      return gfunc::DoubleText(value.get<double>());
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "";
    default: {
      std::string text = sale::CloudJsonText(value);
      return text == "{}" ? "" : text;
    }
  }
}

std::string CyGetSing(const Json& record, const HeaderList& headers, const std::string& action) {
  // std::map orders std::string keys by their bytes read as unsigned.
  std::map<std::string, std::string> rest(headers.begin(), headers.end());
  rest["action"] = action;
  std::map<std::string, std::string> capitals;
  if (record.is_object()) {
    for (auto it = record.begin(); it != record.end(); ++it) {
      std::string text = CyValueText(it.value());
      if (text.empty()) continue;
      const std::string& key = it.key();
      const bool capital = !key.empty() && key[0] >= 'A' && key[0] <= 'Z';
      (capital ? capitals : rest)[key] = std::move(text);
    }
  }
  std::string out;
  writePairs(capitals, out);
  writePairs(rest, out);
  out.pop_back();  // the last "&"; `rest` always holds the action
  return out;
}

std::string CyGetSingData(const std::map<std::string, std::string>& fields,
                          const std::string& action) {
  std::map<std::string, std::string> all = fields;
  all["action"] = action;
  std::string out;
  writePairs(all, out);
  out.pop_back();
  return out;
}

std::string CySign(const std::string& canonical) {
  std::string digest = gfunc::Md5Utf8(canonical);
  for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

}  // namespace zavropos::cloud
