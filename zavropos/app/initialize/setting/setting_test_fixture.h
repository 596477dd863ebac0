// Test fixture of the settings: the scratch working folder with real item.db, sale.db, config.json
// and pos.json, a fake page as the window, and fresh recording device fakes bound as the roles.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/fakes/devices.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"
#include "zavropos/app/initialize/setting/setting.h"

namespace zavropos::setting {

class SettingTest : public gfunc::ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    gvar::PosParams.Store(gvar::ParamTable{});
    gvar::SysParams.Store(gvar::ParamTable{});
    auto display = std::make_unique<fakes::FakeDisplayLink>();
    display_ = display.get();
    gvar::DisplayLink.Set(std::move(display));
    auto drawer = std::make_unique<fakes::FakeDrawer>();
    drawer_ = drawer.get();
    gvar::CashDrawer.Set(std::move(drawer));
    auto printers = std::make_unique<fakes::FakePrinters>();
    printers_ = printers.get();
    gvar::SystemPrinters.Set(std::move(printers));
    auto scale = std::make_unique<fakes::FakeScaleReader>();
    scale_ = scale.get();
    sale::Scale.Set(std::move(scale));
    SetDeviceWaitForTest(std::chrono::milliseconds(2000));
  }

  void TearDown() override {
    WaitTasksForTest();  // a device call or callback may outlive the call that started it
    ServicesDbTest::TearDown();
  }

  // pos.json as it stands on disk.
  nlohmann::json PosJson() const {
    std::ifstream in(dir_ / "pos.json", std::ios::binary);
    return nlohmann::json::parse(in, nullptr, false);
  }

  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The texts shown with ShowMessage, once `count` have arrived (or all after a while).
  std::vector<std::string> Shown(size_t count = 1) const {
    std::vector<std::string> out;
    settle([&] { return shownNow().size() >= count; });
    return shownNow();
  }

  // The function ids sent on "CallFunc", once `count` have arrived (or all after a while).
  std::vector<std::string> Sent(size_t count = 1) const {
    settle([&] { return sentNow().size() >= count; });
    return sentNow();
  }

 private:
  // Events reach the fake page on its own thread: waits until `done` holds, at most a while.
  template <class F>
  static void settle(F done) {
    for (int i = 0; i < 500 && !done(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  std::vector<std::string> shownNow() const {
    std::vector<std::string> out;
    for (const auto& [name, args] : page_->Received()) {
      if (name == "CallCommonFunc" && args[0]["FuncId"] == "ShowMsg")
        out.push_back(args[0]["Data"].get<std::string>());
    }
    return out;
  }

  std::vector<std::string> sentNow() const {
    std::vector<std::string> out;
    for (const auto& [name, args] : page_->Received()) {
      if (name == "CallFunc") out.push_back(args[0]["FuncId"].get<std::string>());
    }
    return out;
  }

 protected:
  fakes::FakeDisplayLink* display_ = nullptr;
  fakes::FakeDrawer* drawer_ = nullptr;
  fakes::FakePrinters* printers_ = nullptr;
  fakes::FakeScaleReader* scale_ = nullptr;
};

}  // namespace zavropos::setting
