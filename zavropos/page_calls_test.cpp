// Every call the pages make into the program, read from the pages' sources, names a method the
// program binds and sends it as many arguments as it takes: the bridge refuses any other count at
// the till, so a page button that can never work is found here instead.
#include <gmock/gmock.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/webshell/registry.h"
#include "zavropos/app.h"

namespace zavropos::main {
namespace {

namespace fs = std::filesystem;
using webshell::Json;

// The page calls of the sources under `src`, as the pages' reader tells them (see
// zavropos/frontend/tools/pageCalls.mjs): {calls: [{file, line, method, args}], unresolved}.
Json readPageCalls(const std::string& src) {
  std::string command = std::string("'") + ZAVRO_NODE + "' '" + ZAVRO_PAGES_DIR +
                        "/tools/pageCalls.mjs' '" + src + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return nullptr;
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  int status = ::pclose(pipe);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
  return Json::parse(out, nullptr, false);
}

// The registry of the running program's bound objects.
const webshell::Registry& programRegistry() {
  static webshell::Registry* registry = [] {
    static App app;
    auto* r = new webshell::Registry;
    for (const auto& o : BoundObjects(app)) r->Bind(o);
    return r;
  }();
  return *registry;
}

// What is wrong with each call: "file:line method: why", one line per fault.
std::vector<std::string> faults(const Json& read, const webshell::Registry& registry) {
  std::vector<std::string> out;
  for (const auto& u : read["unresolved"]) {
    out.push_back(u["file"].get<std::string>() + ":" + std::to_string(u["line"].get<int>()) + ": " +
                  u["why"].get<std::string>());
  }
  for (const auto& c : read["calls"]) {
    const std::string where =
        c["file"].get<std::string>() + ":" + std::to_string(c["line"].get<int>()) + " ";
    const std::string method = c["method"].get<std::string>();
    const webshell::Method* m = registry.Find(method);
    if (!m) {
      out.push_back(where + method + ": not bound");
      continue;
    }
    const size_t sent = c["args"].get<size_t>();
    if (sent != m->params.size()) {
      out.push_back(where + method + ": sends " + std::to_string(sent) + " arguments, takes " +
                    std::to_string(m->params.size()));
    }
  }
  return out;
}

// A folder of page sources written for one case.
std::string sourcesOf(const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& files) {
  fs::path dir = fs::path(::testing::TempDir()) / ("page_calls_" + name);
  fs::remove_all(dir);
  for (const auto& [file, text] : files) {
    fs::create_directories((dir / file).parent_path());
    std::ofstream(dir / file) << text;
  }
  return dir.string();
}

TEST(PageCalls, EveryCallOfThePagesNamesABoundMethodAndSendsTheArgumentsItTakes) {
  Json read = readPageCalls(std::string(ZAVRO_PAGES_DIR) + "/src");
  ASSERT_TRUE(read.is_object()) << "the pages' reader failed";
  // The reader finds the calls every till makes; an empty reading proves nothing.
  std::set<std::string> methods;
  for (const auto& c : read["calls"]) methods.insert(c["method"].get<std::string>());
  EXPECT_THAT(methods,
              ::testing::IsSupersetOf({"sale.Sale.CallKeyFunc", "pay.Pay.CallKeyFunc",
                                       "initialize.App.LoginProcess", "initialize.App.CheckUpdate",
                                       "initialize.App.SaveShiftNo"}));
  EXPECT_GT(read["calls"].size(), 80u);

  EXPECT_THAT(faults(read, programRegistry()), ::testing::IsEmpty());
}

// The faults the reading catches, each in a small page of its own against the program's registry.
TEST(PageCalls, ACallWithAnArgumentTooFewOrTooManyOrOfAnUnboundMethodIsFound) {
  struct Case {
    std::string name;
    std::string source;  // a module of the pages
    std::string fault;   // the fault's text after "file:line ", or "" when the call is right
  };
  const std::string bridge = "import { call } from '@bridge';\n";
  const std::string shown = "import { callShown } from '@/shell/api.js';\n";
  const std::vector<Case> cases = {
      {"right", bridge + "call('sale.Sale.CheckGrantParams', a, b, c);\n", ""},
      {"one_left_out", bridge + "call('sale.Sale.CheckGrantParams', a, b);\n",
       "sale.Sale.CheckGrantParams: sends 2 arguments, takes 3"},
      {"unbound", bridge + "call('sale.Sale.NoSuchMethod');\n",
       "sale.Sale.NoSuchMethod: not bound"},
      {"shown_list", shown + "callShown('initialize.App.SaveShiftNo', [day], { quiet: true });\n",
       "initialize.App.SaveShiftNo: sends 1 arguments, takes 2"},
      {"shown_none", shown + "callShown('initialize.App.GetPLUKey');\n", ""},
      {"template_of_a_parameter",
       shown + "async function load(m = 'LoadHotKey') { return callShown(`initialize.App.${m}`, "
               "[x]); }\n"
               "load('GetDefaultHotKey');\n",
       "initialize.App.LoadHotKey: sends 1 arguments, takes 0"},
      {"forwarding_function",
       bridge + "async function invoke(method, ...args) { return call(method, ...args); }\n"
                "invoke('initialize.App.SaveShiftNo', day);\n",
       "initialize.App.SaveShiftNo: sends 1 arguments, takes 2"},
      {"table_of_methods",
       bridge + "const checks = [{ method: 'sale.Sale.CheckModifyParams' }, { method: "
                "'sale.Sale.Nope' }];\n"
                "for (const c of checks) call(c.method, rec);\n",
       "sale.Sale.Nope: not bound"},
      {"untold_method", bridge + "call(pick(), rec);\n", "the method cannot be told"},
      {"untold_count", bridge + "call('sale.Sale.CheckModifyParams', ...list);\n",
       "the argument count cannot be told"},
      {"handed_on", bridge + "run(call);\n", "the bridge's call is used as a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json read = readPageCalls(sourcesOf(c.name, {{"shell/page.js", c.source}}));
    ASSERT_TRUE(read.is_object());
    std::vector<std::string> found = faults(read, programRegistry());
    if (c.fault.empty()) {
      EXPECT_THAT(found, ::testing::IsEmpty());
    } else {
      EXPECT_THAT(found, ::testing::Contains(::testing::HasSubstr(c.fault)));
    }
  }
}

TEST(PageCalls, ThePagesTemplateHandlersPassTheirMethodNamesToTheScript) {
  const std::string page =
      "<template><button @click=\"key('sale.Sale.FunKeyCLE')\">x</button>"
      "<button @click=\"key('sale.Sale.Nope')\">y</button></template>\n"
      "<script setup>\nimport { call } from '@bridge';\nfunction key(method) { return "
      "call(method); }\n"
      "</script>\n";
  Json read = readPageCalls(sourcesOf("template", {{"pages/Page.vue", page}}));
  ASSERT_TRUE(read.is_object());
  EXPECT_THAT(
      faults(read, programRegistry()),
      ::testing::ElementsAre(::testing::HasSubstr("pages/Page.vue:4 sale.Sale.Nope: not bound")));
}

}  // namespace
}  // namespace zavropos::main
