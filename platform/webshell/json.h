// The JSON type of the web-view layer: keys kept in the order they were written.
#pragma once

#include <nlohmann/json.hpp>

namespace zavropos::webshell {
using Json = nlohmann::ordered_json;
}  // namespace zavropos::webshell
