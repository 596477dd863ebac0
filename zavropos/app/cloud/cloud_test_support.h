// The cloud client's tests: a working folder of their own with config.json pointing at the fake
// platform (its handshake host and key), the session role bound to the real session, an operator
// the platform knows as the session's operator, and the session empty and due.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fakes/cloud/fake_cloud.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::cloud::testing {

class CloudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        std::filesystem::current_path() /
        ("cloud_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
    std::string host = platform_.BaseUrl();
    host.pop_back();
    Json config{{"ProductType", "3"},   {"MerchantId", "M42"},
                {"BranchNo", "0001"},   {"PosId", "5"},
                {"CyHost", host},       {"CyPublicKey", platform_.PublicKeyPem()},
                {"CyPasswordSalt", "s"}};
    std::ofstream(dir_ / "config.json", std::ios::binary) << config.dump();
    std::ofstream(dir_ / "pos.json", std::ios::binary) << "{}";
    ASSERT_EQ(config::InitLocalConfig().Code, 200);
    gvar::CurMerchantId.Set("M42");
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("5");
    gvar::CurServiceUrl.Set(HandshakeUrl());
    platform_.AddOperator("1001", "secret-pw");
    platform_.RequireSession(true);
    ResetSessionForTest();
    SetSessionOperator("1001", "secret-pw", 0, "");
    sale::Cloud.Set(std::make_unique<PlatformCloud>());
  }
  void TearDown() override {
    sale::Cloud.ResetForTest();
    ResetSessionForTest();
  }
  // The everything-renewal the operator's login makes.
  void LogIn() {
    CyAnswer a = CyGetBaseData("M42", "1001", "secret-pw", 0, false);
    ASSERT_TRUE(a.ok) << a.message;
  }
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const auto& r : platform_.Opened()) out.push_back(r.action);
    return out;
  }
  // config.json as written (keys in lower case).
  Json configJson() const {
    std::ifstream in(dir_ / "config.json", std::ios::binary);
    return Json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  }
  std::string logText() const {
    std::string all;
    if (!std::filesystem::exists(dir_ / "Log")) return all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_ / "Log")) {
      if (!e.is_regular_file()) continue;
      std::ifstream in(e.path(), std::ios::binary);
      all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
  }

  std::filesystem::path dir_;
  fakes::FakeCloudPlatform platform_;
};

}  // namespace zavropos::cloud::testing
