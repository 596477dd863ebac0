// The shell of the program (package main): the entry point's steps, the shell's bound object App
// with its hooks and test methods, and FileLoader, which serves the item pictures of the working
// folder to the pages.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/webshell/host.h"
#include "platform/webshell/registry.h"
#include "platform/webshell/server.h"
#include "platform/webshell/tasks.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/file_loader.h"

namespace zavropos::main {

// Services of other packages that the shell calls. The entry point installs each package's own
// function here as the package joins the program; until then the shell uses these defaults.
struct Services {
  // Starts the creation and upgrade of item.db and sale.db; installed by the database package.
  std::function<Status()> InitDb = [] { return Status(); };
  // The run mode of the till; installed by the shared functions ("R" is their fallback).
  std::function<std::string()> GetPosType = [] { return std::string("R"); };
  // The native message box; installed by the system layer. Standard error without it.
  std::function<void(const std::string& title, const std::string& text)> ShowMessage;
  // The panic guard of a kind around `body`; installed by the shared functions.
  std::function<void(int kind, const std::function<void()>& body)> CatchPanic =
      [](int, const std::function<void()>& body) { body(); };
  // The receipt printer's test text, the drawer and the scale test of the device packages.
  std::function<void()> PrintText = [] {};
  std::function<Status()> OpenCashBox = [] { return Status::Error("此功能不支持"); };
  std::function<model::ResultData()> BalanceTest = [] {
    return model::ResultData::Fail(400, "此功能不支持");
  };
};
Services& services();

// What a test build of the program adds to it; its own entry point fills this in before RunMain,
// the program that ships leaves it empty. AfterRoles runs once the binding table has bound every
// role (it may replace a device's); Objects are bound beside the program's own objects.
struct TestBuild {
  std::function<void()> AfterRoles;
  std::function<std::vector<webshell::BoundObject>()> Objects;
};
TestBuild& testBuild();

// The shell's bound object ("main.App"). The hooks are called by the shell, the test methods can
// be reached by the pages.
class App {
 public:
  // Keeps the window context (also in gvar::WindowContext) and starts the database creation.
  void startup(webshell::Host& ctx);
  // Does nothing but run the panic guard.
  void shutdown(webshell::Host& ctx);
  // A later launch: ignored once when IsRestarting was set (the flag is cleared; answers false, so
  // the new copy waits for this one to end and runs); otherwise the window is restored and shown
  // and "launchArgs" is emitted with the launch's arguments from a background task (true).
  bool onSecondInstanceLaunch(const webshell::SecondLaunchData& data);

  // "Hello <name>, It's show time!"
  std::string Greet(const std::string& name);
  // "你输入了：" followed by both texts.
  std::string FuncTest(const std::string& a, const std::string& b);
  // The JSON text of the sample goods record, also written to standard output.
  std::string GoodsList();
  void PrintText();
  void OpenCashBoxTest();
  model::ResultData BalanceTest();

  webshell::Host* context() const { return ctx_.load(); }
  // Blocks until the background tasks of the hooks have finished (tests).
  void WaitIdle() { tasks_.WaitIdle(); }

 private:
  std::atomic<webshell::Host*> ctx_{nullptr};
  webshell::Tasks tasks_;
};

// Step 1 of the entry point: the optional restart argument (base64 of the JSON of MainParam).
// A valid one clears IsRestarting; failures are logged and start-up goes on.
void ReadRestartArg(const std::vector<std::string>& args);

// The binding table: binds every role once, to the class of the flavour of `productType`
// (exactly "3": the cloud platform's; "1" and any other: the back office's, with no data exchange
// for a type other than "1"). Called once at start, by BindFlavours.
void BindRoles(const std::string& productType);

// Steps 4 to 6: binds every role (BindRoles), sets DefaultSaleMan, and installs the completion's,
// membership's and the online channels' hooks of the payment core and the flavour's upload after
// each saved bill.
void BindFlavours(const std::string& productType);

// The five objects the pages call, in binding order: main.App, initialize.App, sale.Sale,
// pay.Pay, vip.Vip. Every method of the last four runs under the panic guard of kind 0.
std::vector<webshell::BoundObject> BoundObjects(App& app);

// Wraps every method of the objects, own and embedded, in services().CatchPanic(kind, ...); a
// method left by a fault answers null (when the guard lets the program go on at all).
void GuardMethods(std::vector<webshell::BoundObject>& objects, int kind);

// Installs the packages' services: the panic guard of the shared functions as
// services().CatchPanic, the maker's envelope as the guard's way to the crash service, and the
// message box in the pages as the guard's dialog.
void InstallServices();

// The port of the pages: $ZAVRO_PORT, else the config.json key WebPort, else 20754.
int PagesPort();

// The whole entry point; the process's exit status.
int RunMain(int argc, char** argv);

}  // namespace zavropos::main
