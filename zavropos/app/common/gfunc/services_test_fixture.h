// Test fixture of the shared services: a scratch working folder with real config.json and
// pos.json, the process-wide identity reset, the settings at their program-start values, the
// clock fixed, and the daily logs readable.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::gfunc {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (auto& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::path(::testing::TempDir()) / ("till_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    os::SetClockForTest([this] { return now_.load(); });
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    gvar::InitGlobals(dir_.string());
    WriteConfig("{}");
    gvar::CurProductType.Set("1");
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("0101");
    gvar::CurServiceUrl.Set("");
    gvar::IsOnline = true;
    gvar::IsShiftCtrl = false;
    gvar::CurShiftNo.Set("");
    CurSaleParams.Store(SaleSettings{});
    CurPrintParams.Store(PrintSettings{});
  }

  void TearDown() override { os::SetClockForTest(nullptr); }

  // Writes config.json and opens both settings files again (PosParams refilled from pos.json).
  void WriteConfig(const std::string& json) {
    std::ofstream(dir_ / "config.json", std::ios::binary) << json;
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
  }

  // Everything the logs of one kind ("Info", "Error", "Trace") hold so far.
  std::string Log(const std::string& kind) const {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "Log", ec)) {
      if (e.path().filename().string().rfind(kind, 0) != 0) continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      all += s.str();
    }
    return all;
  }

  void SetNow(os::TimePoint t) { now_ = t; }

  // 2024-03-18 09:30:15 local time.
  static inline const os::TimePoint kNow = os::FromLocal(2024, 3, 18, 9, 30, 15);

  std::filesystem::path dir_;
  std::atomic<os::TimePoint> now_{kNow};
};

}  // namespace zavropos::gfunc
