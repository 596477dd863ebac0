// The signed text of a cloud platform request: the text of each value, the canonical text of a
// request with a JSON record (CyGetSing) and of one without (CyGetSingData). Pure functions.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace zavropos::cloud {

using Json = nlohmann::ordered_json;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The text a value is signed as: a text itself; an integer in decimal; a float as its shortest
// decimal without exponent; true/false; null (a field that holds nothing) ""; a record or list as
// its compact JSON text, the body's own (sale::CloudJsonText), except that exactly "{}" is "".
std::string CyValueText(const Json& value);

// The canonical text of a request with a JSON record: the record's fields whose text is not
// empty, those whose key begins with A-Z first, then the headers, "action" and the record's other
// keys (which replace a header of the same name), each group in byte order of the keys, as
// "key=value" joined by "&". `headers` are the four headers without "sign".
std::string CyGetSing(const Json& record, const HeaderList& headers, const std::string& action);

// The canonical text of a request without a record: every entry and "action", in byte order of
// the keys, empty values too ("key=").
std::string CyGetSingData(const std::map<std::string, std::string>& fields,
                          const std::string& action);

// The sign header of a canonical text: its MD5 as 32 upper-case hexadecimal digits.
std::string CySign(const std::string& canonical);

}  // namespace zavropos::cloud
