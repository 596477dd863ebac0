// Test support for the bridge and the dialogs: a fake page installed as the window context, the
// run mode, a scratch log folder and readers of its logs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/os/clock.h"
#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc::testing_util {

namespace fs = std::filesystem;
using webshell::Json;
using webshell::testing::FakePage;

// Each test: a fresh page as the window context, run mode "R", no guards, its own log folder.
class PageTest : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::current_path() / (std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    gvar::CurPosType.Set("R");
    SetBridgeGuards({});
    page_ = std::make_unique<FakePage>();
    gvar::WindowContext = page_.get();
  }

  void TearDown() override {
    gvar::WindowContext = nullptr;
    page_.reset();
    SetBridgeGuards({});
    gvar::CurPosType.Set("R");
    os::SetClockForTest(nullptr);
  }

  // Everything written so far to the logs of one kind ("Info", "Error", "Trace").
  std::string log(const std::string& kind) const {
    std::string all;
    if (!fs::exists(dir_ / "Log")) return all;
    for (const auto& e : fs::directory_iterator(dir_ / "Log")) {
      if (e.path().filename().string().rfind(kind, 0) != 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }

  // The page answers every later waiting call of `event` with `args` (its argument list).
  void answerAll(const std::string& event, Json args) {
    FakePage* p = page_.get();
    page_->On(event, [p, args](const Json& got) {
      p->Answer(got[0]["CallBackName"].get<std::string>(), args);
    });
  }

  fs::path dir_;
  std::unique_ptr<FakePage> page_;
};

inline size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace zavropos::gfunc::testing_util
