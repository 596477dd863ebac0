// Argument checks and the composition rule of embedded records.
#include "platform/webshell/registry.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/base/format.h"

namespace zavropos::webshell {

// Keeps a flat table of callable methods and checks a call's arguments against their declared
// types. Bind fills the table under keys such as "test.T.Seen", built from package, type and
// method name. Check finds the entry, then tests the argument list's shape, its length and each
// value in turn, and the first mismatch becomes the error text.
std::string_view ArgTypeName(ArgType type) {
  switch (type) {
    case ArgType::Any:
      return "any value";
    case ArgType::String:
      return "string";
    case ArgType::Bool:
      return "boolean";
    case ArgType::Int32:
    case ArgType::Int64:
      return "integer";
    case ArgType::Number:
      return "number";
    case ArgType::Object:
      return "object";
    case ArgType::Array:
      return "array";
  }
  return "?";
}

bool ArgMatches(ArgType type, const Json& value) {
  // Null fits every type, so a caller may pass it in any position, but the position still counts
  // towards the number of arguments.
  if (value.is_null()) return true;
  switch (type) {
    case ArgType::Any:
      return true;
    case ArgType::String:
      return value.is_string();
    case ArgType::Bool:
      return value.is_boolean();
    case ArgType::Int32:
      // Unsigned values are tested first because the JSON library also reports them as integers,
      // and reading a huge one as int64_t could wrap into range. For Int32, 2147483647 passes and
      // 2147483648 does not; 3.0 is stored as a float and fails.
      if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max());
      }
      if (value.is_number_integer()) {
        auto v = value.get<int64_t>();
        return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
      }
      return false;
    case ArgType::Int64:
      if (value.is_number_unsigned()) {
        return value.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max());
      }
      return value.is_number_integer();
    case ArgType::Number:
      return value.is_number();
    case ArgType::Object:
      return value.is_object();
    case ArgType::Array:
      return value.is_array();
  }
  return false;
}

// With embedded records {Get, Save} and {Get} and an own Save, only the own Save is bound: Get is
// offered twice and so left out. Binding the same package and type again replaces equal names and
// keeps the other earlier ones.
void Registry::Bind(const BoundObject& object) {
  const std::string prefix = object.package + "." + object.type + ".";
  // Count how many embedded records offer each name: only names offered once are promoted.
  std::map<std::string, int> offers;
  for (const auto& part : object.embedded) {
    for (const auto& [name, method] : part) ++offers[name];
  }
  for (const auto& part : object.embedded) {
    for (const auto& [name, method] : part) {
      if (offers[name] == 1 && !object.own.count(name)) methods_[prefix + name] = method;
    }
  }
  for (const auto& [name, method] : object.own) methods_[prefix + name] = method;
}

// The pointer refers to the entry inside methods_, so the registry keeps ownership; an unknown
// name gives nullptr.
const Method* Registry::Find(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : &it->second;
}

Status Registry::Check(std::string_view name, const Json& args) const {
  const Method* method = Find(name);
  if (!method) return Status::Error(logger::Format("unknown method %s", std::string(name)));
  if (!args.is_array()) {
    return Status::Error(logger::Format("the arguments of %s must be an array", std::string(name)));
  }
  // The count must match exactly, which also keeps the index into params below in range.
  if (args.size() != method->params.size()) {
    return Status::Error(logger::Format("%s takes %d arguments, got %d", std::string(name),
                                        int(method->params.size()), int(args.size())));
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (!ArgMatches(method->params[i], args[i])) {
      // Positions in the message count from 1, so a bad first value is reported as argument 1.
      return Status::Error(logger::Format("argument %d of %s must be a %s", int(i + 1),
                                          std::string(name),
                                          std::string(ArgTypeName(method->params[i]))));
    }
  }
  return Status();
}

std::vector<std::string> Registry::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, method] : methods_) names.push_back(name);
  return names;
}

}  // namespace zavropos::webshell
