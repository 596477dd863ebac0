// Shared set-up of the data-exchange tests: a scratch working folder with its logs, the fake back
// office on loopback as the till's back office, and readers of what the logs received.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/os/clock.h"
#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/backoffice_exchange.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange::xtest {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every line written to the logs of one kind ("Error", "Info", "Trace") so far.
inline std::string LogText(const fs::path& work, const std::string& kind) {
  std::string all;
  std::error_code ec;
  if (!fs::exists(work / "Log", ec)) return all;
  for (const auto& e : fs::directory_iterator(work / "Log")) {
    if (e.path().filename().string().rfind(kind, 0) == 0) all += ReadText(e.path());
  }
  return all;
}

// Every event the page received so far, once everything sent before this call has arrived:
// events reach the page in the order they were sent, so a marker sent now comes after them all.
inline std::vector<std::pair<std::string, webshell::Json>> ReceivedAll(
    webshell::testing::FakePage& page) {
  static std::atomic<int> markers{0};
  const std::string marker = "test-marker-" + std::to_string(++markers);
  page.Emit(marker, webshell::Json::array());
  std::vector<std::pair<std::string, webshell::Json>> received;
  for (size_t n = 1;; ++n) {
    received = page.WaitReceived(n);
    if (received.back().first == marker) break;
  }
  page.WaitIdle();
  std::erase_if(received, [](const auto& e) { return e.first.rfind("test-marker-", 0) == 0; });
  return received;
}

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work_ = fs::path(::testing::TempDir()) /
            ("zavro_exchange_" + std::string(info->test_suite_name()) + "_" + info->name());
    fs::remove_all(work_);
    fs::create_directories(work_);
    gvar::InitGlobals(work_.string());
    logger::SetLogDir((work_ / "Log").string());
    logger::SetConsoleEcho(false);
    fake_.Start();
    gvar::CurServiceUrl.Set(fake_.BaseUrl());
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::IsOnline.store(true);
  }
  void TearDown() override {
    fake_.Stop();
    gvar::IsOnline.store(false);
  }

  std::string Errors() const { return LogText(work_, "Error"); }
  std::string Traces() const { return LogText(work_, "Trace"); }
  std::string Infos() const { return LogText(work_, "Info"); }

  fs::path work_;
  fakes::FakeBackofficeExchange fake_;
};

}  // namespace zavropos::dataexchange::xtest
