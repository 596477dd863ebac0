// Tests of the two program links: the fake recognition program copied under the program's file
// name into the test's working folder, its script and its journal.
#pragma once

#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/webshell/testing/fake_page.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/ai/adapters.h"
#include "zavropos/app/initialize/ai/ai.h"

namespace zavropos::ai {

inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class ProgramTest : public ::testing::Test {
 protected:
  // The first `count` events the pages were sent once `body` ran, as the texts of those that are
  // short notices ("ShowMsg").
  template <class F>
  std::vector<std::string> NoticesOf(F body, size_t count) {
    webshell::testing::FakePage page;
    gvar::WindowContext = &page;
    body();
    auto events = page.WaitReceived(count);
    gvar::WindowContext = nullptr;
    std::vector<std::string> out;
    for (const auto& [name, args] : events)
      if (name == "CallCommonFunc" && args[0].value("FuncId", "") == "ShowMsg")
        out.push_back(args[0].value("Data", ""));
    return out;
  }

  // `relative`: the program file under the working folder; `type`: ai_balance_type.
  void Install(const std::string& relative, const std::string& type) {
    ResetForTest();
    port_ = FreePort();
    program_ = gvar::AppDir() + relative;
    folder_ = program_.substr(0, program_.rfind('/'));
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(program_);
    std::filesystem::copy_file(FAKE_AIPROGRAM, program_);
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
    std::filesystem::remove(folder_ + "/aijournal.jsonl");
    Script(nlohmann::json::object());
    std::vector<model::TSysSystem> rows;
    auto put = [&](const char* k, std::string v) {
      model::TSysSystem r;
      r.SysVarId = k;
      r.SysVarValue = std::move(v);
      rows.push_back(r);
    };
    put("ai_balance_type", type);
    put("ai_yy_port", std::to_string(port_));
    put("ai_sf_port", std::to_string(port_));
    put("ai_sf_initwait", "0");
    gfunc::ReplacePosParams(rows);
    AiOptions o;
    o.listenWait = std::chrono::seconds(5);
    o.recognition = std::chrono::milliseconds(1500);
    o.other = std::chrono::milliseconds(1500);
    o.sfInitWait = std::chrono::milliseconds(0);
    SetOptions(o);
  }
  void TearDown() override {
    (void)ProgramProcess::Stop(program_);
    ResetForTest();
    gfunc::ReplacePosParams({});
  }
  void Script(nlohmann::json s) {
    if (!s.contains("sfPort")) s["sfPort"] = port_;
    // The program reads the script at every request: it must never see half of one.
    const std::string path = folder_ + "/aiscript.json";
    std::ofstream(path + ".new") << s.dump();
    std::filesystem::rename(path + ".new", path);
  }
  std::vector<nlohmann::json> Journal() {
    std::vector<nlohmann::json> out;
    std::ifstream in(folder_ + "/aijournal.jsonl");
    std::string line;
    while (std::getline(in, line)) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (!j.is_discarded()) out.push_back(std::move(j));  // a line still being written
    }
    return out;
  }
  // Waits until the SF program has sent its reply to a command (late replies included).
  bool WaitReplied(int cmd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      for (const auto& j : Journal())
        if (j.contains("replied") && j["replied"] == cmd) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // The bodies the program received on a path (YY) or the frames of a command (SF).
  std::vector<std::string> Received(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& j : Journal()) {
      if (j.contains("path") && j["path"] == key) out.push_back(j["body"]);
      if (j.contains("frame")) {
        auto f = nlohmann::json::parse(j["frame"].get<std::string>(), nullptr, false);
        if (f.is_object() && std::to_string(f.value("cmd", 0)) == key) out.push_back(j["frame"]);
      }
    }
    return out;
  }

  int port_ = 0;
  std::string program_;
  std::string folder_;
};

}  // namespace zavropos::ai
