// What the login calls of the packages above it: the start-up's download, the upload, the end
// of the program and the devices. The start-up installs its own functions here when it binds its
// methods; until then these defaults act as a till without those services.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace zavropos::login {

struct LoginServices {
  // Blocks until the first phase of the start-up's download has ended, or until `limit` passed;
  // whether it ended.
  std::function<bool(std::chrono::milliseconds limit)> WaitFirstDownload =
      [](std::chrono::milliseconds) { return true; };
  // The branch name and the till's stock branch from item.db, after the first download.
  std::function<void()> ReadBranchValues = [] {};
  // Starts the upload of unsent data to the back office in the background.
  std::function<void()> StartUpload = [] {};
  // Starts the cloud upload of unsent data with its progress dialog, which closes at its end (at
  // once when the upload could not start). Does not wait.
  std::function<void()> StartCloudUpload = [] {};
  // Switches the customer display off and closes the AI recognition program when in use.
  std::function<void()> CloseDevices = [] {};
  // Ends the program with exit code 0: the window is told to quit (no window: the process ends).
  std::function<void()> EndProgram;
  // The daily function-usage report.
  std::function<void()> SendFunc = [] {};

  // The cloud platform's side of the cloud login. CloudLogin renews the whole session for the
  // operator (whose credentials later renewals use): ok, the platform's message, its login reply.
  // Login type 1 is the login by QR code under the confirmed code `fingerPrint`.
  struct CloudAnswer {
    bool ok = false;
    std::string message;
    nlohmann::ordered_json reply;
  };
  std::function<CloudAnswer(const std::string& merchantId, const std::string& account,
                            const std::string& password, int loginType,
                            const std::string& fingerPrint)>
      CloudLogin =
          [](const std::string&, const std::string&, const std::string&, int, const std::string&) {
            return CloudAnswer{false, "此功能不支持", nullptr};
          };
  // Enrols the till on the platform: ok, or the message.
  std::function<std::pair<bool, std::string>()> CloudRegister = [] {
    return std::pair<bool, std::string>{false, "此功能不支持"};
  };
  // The salt of the cloud flavour's stored cashier passwords.
  std::function<std::string()> CloudPasswordSalt = [] { return std::string(); };
  // The cloud login's base-data download of `kind`: with `wait` its steps sent to the pages and
  // waited for ("" when the login may go on, else its refusal); without, started in the
  // background.
  std::function<std::string(int kind, bool wait)> CloudDownload = [](int, bool wait) {
    return std::string(wait ? "必要的基础数据未更新完成,请重新登录!" : "");
  };
};
LoginServices& loginServices();

// How long the first login waits for the start-up's first download phase: a stalled back office
// must not freeze the login.
inline constexpr std::chrono::seconds kFirstLoginWait{60};

// Tests: blocks until every background task the login started has ended.
void WaitLoginTasksForTest();

}  // namespace zavropos::login
