// The bound-object registry: the methods the pages may call, named "package.Type.Method", each
// with the JSON types of its arguments, checked before the method runs.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/status.h"
#include "platform/webshell/json.h"

namespace zavropos::webshell {

// The JSON type an argument must have. null is accepted for every type (as the zero value),
// because the pages pass undefined for arguments they leave out.
enum class ArgType { Any, String, Bool, Int32, Int64, Number, Object, Array };

// The name of a type in refusal messages ("string", "object", ...).
std::string_view ArgTypeName(ArgType type);

// Whether `value` may be passed where `type` is expected.
bool ArgMatches(ArgType type, const Json& value);

// One bound method: its argument types and the code that runs it with the checked argument array.
struct Method {
  std::vector<ArgType> params;
  std::function<Json(const Json& args)> run;
};

// Method name -> method, for one object or one record embedded in it.
using Methods = std::map<std::string, Method>;

// An object whose methods the pages call: its own methods and the records embedded in it.
struct BoundObject {
  std::string package;            // "main", "initialize", "sale" ...
  std::string type;               // "App", "Sale" ...
  Methods own;                    // methods of the object itself
  std::vector<Methods> embedded;  // each embedded record's methods, offered as the object's
};

class Registry {
 public:
  // Adds the object's methods as "package.Type.Method". A method of the object itself hides an
  // embedded one of the same name; a name that two embedded records both offer is left out.
  void Bind(const BoundObject& object);

  // The method of that full name, or nullptr.
  const Method* Find(std::string_view name) const;

  // Success when the method exists and `args` is an array of its arity whose items have its
  // argument types; otherwise the reason for the refusal (the arguments are not part of it).
  Status Check(std::string_view name, const Json& args) const;

  // Every bound full name, sorted.
  std::vector<std::string> Names() const;

 private:
  std::map<std::string, Method, std::less<>> methods_;
};

}  // namespace zavropos::webshell
