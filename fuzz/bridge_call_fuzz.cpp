// A bridge call's body as the pages' server reads it: the JSON object, its method and its
// arguments checked against the bound methods.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/json.h"
#include "platform/webshell/bind.h"
#include "platform/webshell/registry.h"

using namespace zavropos::webshell;

namespace {
const Registry& registry() {
  // The registry is built on the first input and kept for the whole run, so later inputs reuse the
  // same bindings; it is not deleted, so no destructor runs at exit.
  static Registry* r = [] {
    auto* reg = new Registry();
    Methods methods;
    methods["Greet"] = MakeMethod([](std::string name) { return name; });
    methods["Count"] =
        MakeMethod([](int n, bool flag, double d) { return n + (flag ? 1 : 0) + d; });
    methods["Items"] = MakeMethod([](Json list) { return list.size(); });
    reg->Bind({"fuzz", "T", methods, {}});
    return reg;
  }();
  return *r;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  Json body = zavropos::base::ParseJson<Json>(text);
  if (body.is_discarded() || !body.is_object()) return 0;
  auto method = body.find("method");
  if (method == body.end() || !method->is_string()) return 0;
  // A body without args is checked as an empty list, so {"method":"Greet"} still reaches Check.
  Json args = body.contains("args") ? body["args"] : Json::array();
  // Methods run only on arguments that Check has accepted; a standard exception from the run or
  // its dump is swallowed as an ordinary outcome.
  if (registry().Check(method->get<std::string>(), args).ok()) {
    if (const Method* m = registry().Find(method->get<std::string>())) {
      try {
        (void)m->run(args).dump();
      } catch (const std::exception&) {
      }
    }
  }
  (void)zavropos::base::JsonExcerpt(body);
  return 0;
}
