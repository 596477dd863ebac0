// Test fixture of the parameter tests: a scratch working folder with real config.json and
// pos.json, the process-wide caches emptied, the settings back at their program-start values and
// the clock fixed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::gfunc {

using Values = std::map<std::string, std::string>;

class ParamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    dir_ = fs::current_path() /
           ("till_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    gvar::InitGlobals(dir_.string());
    WriteConfig("{}");
    gvar::CurProductType.Set("1");
    gvar::CurBranchNo.Set("0001");
    gvar::CurProductID.Set("");
    gvar::CurTenantName.Set("");
    gvar::IsOnline = false;
    CurSaleParams.Store(SaleSettings{});
    CurPrintParams.Store(PrintSettings{});
    SetTrainingDateAsker(nullptr);
    savedAddresses_ = GetSaleServiceAddresses();
    savedLists_ = GetProductCodeLists();
    os::SetClockForTest([] { return kNow; });
  }

  void TearDown() override {
    os::SetClockForTest(nullptr);
    SetSaleServiceAddresses(savedAddresses_);
    SetProductCodeLists(savedLists_);
  }

  // Writes config.json and opens both settings files again (PosParams refilled from pos.json).
  void WriteConfig(const std::string& json) {
    std::ofstream(dir_ / "config.json", std::ios::binary) << json;
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
  }

  // The till-parameter cache replaced by these values, the system cache by those.
  static void Till(const Values& values) {
    std::vector<model::TSysSystem> rows;
    for (const auto& [k, v] : values) rows.push_back({k, v, false});
    ReplacePosParams(rows);
  }
  static void System(const Values& values) {
    gvar::ParamTable table;
    for (const auto& [k, v] : values) table[k] = {k, v, false};
    gvar::SysParams.Store(std::move(table));
  }

  static std::shared_ptr<const SaleSettings> LoadSale(const std::string& arg = "0") {
    std::lock_guard lock(SaleParamsLock);
    EXPECT_EQ(LoadSaleParams(arg).Code, 200);
    return CurSaleParams.Load();
  }
  static std::shared_ptr<const PrintSettings> LoadPrint() {
    std::lock_guard lock(PrintParamsLock);
    EXPECT_EQ(LoadPrintParams().Code, 200);
    return CurPrintParams.Load();
  }

  static inline const os::TimePoint kNow = os::FromLocal(2024, 3, 18, 9, 30, 15);

  std::filesystem::path dir_;
  SaleServiceAddresses savedAddresses_;
  ProductCodeLists savedLists_;
};

// A parameter as a test case states it: nullopt absent, else the text.
using Given = std::optional<std::string>;

}  // namespace zavropos::gfunc
