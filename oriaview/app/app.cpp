// The display program's start sequence and window.
#include "oriaview/app/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "oriaview/app/foreground.h"
#include "oriaview/app/guard.h"
#include "oriaview/app/pages.h"
#include "oriaview/app/service.h"
#include "oriaview/app/state.h"
#include "oriaview/app/watch.h"
#include "platform/os/process.h"
#include "platform/os/screen.h"
#include "platform/webshell/bind.h"
#include "platform/webshell/shell.h"
#include "zavro_embed/oriaview_pages.h"
#include "zavro_embed/webshell_js.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/oriaView/rpc.h"
#include "zavropos/file_loader.h"

namespace zavropos::oriaview {
namespace {

// Callers append file names directly, so the result ends in "/": "/opt/shop" becomes "/opt/shop/",
// while the root stays "/". When the current folder cannot be read, the relative "./" keeps those
// joins working.
std::string workingFolder() {
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) {
    logger::Error("获取当前目录出错%s", os::ErrnoText(errno));
    return "./";
  }
  std::string dir = cwd;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

void startService(const std::string& dir) {
  GoGuarded([dir] {
    static oriaView::SubServer* server = nullptr;
    // Both objects are static and not deleted, since the server's callbacks go on using methods
    // for as long as the thread serves.
    static SubService* methods = new SubService(dir, dir + "pos.json");
    int port = -1;
    const std::string& text = Args().port;
    try {
      size_t used = 0;
      port = std::stoi(text, &used);
      // stoi stops at the first character that is no digit, so "20755x" reads 5 of 6 characters
      // and is refused; an empty or overflowing text throws and ends as -1 too.
      if (used != text.size()) port = -1;
    } catch (const std::exception&) {
      port = -1;
    }
    server = new oriaView::SubServer(
        [](const std::string& method, const std::string& arg) {
          return methods->Handle(method, arg);
        },
        [] { return methods->Secret(); });
    // A negative port skips Listen and is reported with the text as given.
    Status listening = port < 0 ? Status::Error("listen tcp 127.0.0.1:" + text + ": invalid port")
                                : server->Listen(port);
    if (!listening.ok()) {
      logger::Error("侦听错误：%s", listening.message());
      return;
    }
    server->Serve();
  });
}

std::chrono::milliseconds watchPeriod() {
  // Tests shorten the period; the program checks every 5 seconds.
  if (const char* ms = std::getenv("ORIAVIEW_WATCH_MS")) {
    // atoi gives 0 for text without a leading number, so such a value falls through to the
    // default, as does a negative one.
    int v = std::atoi(ms);
    if (v > 0) return std::chrono::milliseconds(v);
  }
  return std::chrono::milliseconds(5000);
}

}  // namespace

int RunOriaview(
    int argc, char** argv,
    const std::function<void(const std::string& dir, const std::string& url)>& listening) {
  const std::string dir = workingFolder();
  gvar::InitGlobals(dir);
  ::mkdir((dir + "Log").c_str(), 0777);
  ::mkdir((dir + "Log/Oriaview").c_str(), 0777);
  logger::SetLogDir(dir + "Log/Oriaview");
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // The arguments have to be in place before the next steps: InstallCrashReport copies the till's
  // identity from them, and BringTillToFront takes the process id.
  SetArgs(ParseArguments(args));
  InstallCrashReport(dir);
  if (Args().given) BringTillToFront(Args().start.ExePid);

  webshell::AppOptions o;
  o.window.title = "副屏";
  o.window.width = 1366;
  o.window.height = 768;
  o.window.frameless = true;
  o.window.background = {27, 38, 54, 1};
  o.window.dataDir = dir + "webview-oriaview";
  o.windowKind = webshell::WindowKindFromEnvironment();
  o.port = 0;
  o.assets = {zavro_embed::oriaview_pages(), zavro_embed::webshell_js()};
  o.fallback = [](const webshell::FallbackRequest& req, webshell::FallbackResponse& res) {
    main::FileLoader().ServeHTTP(req, res);
  };
  webshell::BoundObject app{"main", "App", {}, {}};
  app.own["Greet"] = webshell::MakeMethod(std::function<std::string(std::string)>(
      [](std::string) { return "RPC端口： " + Args().port; }));
  // The list takes a copy of app, so Greet must be added before this line.
  o.bind = {app};
  o.onStartup = [dir](webshell::Host& host) {
    // The context is set before the service starts, so a call that arrives at once finds a window
    // to send to.
    SetWindowContext(&host);
    auto screen = os::PrimaryScreenSize();
    // With a 1920 pixel wide primary screen the window starts at x = 1920, just right of it,
    // before it goes full screen; if the size is unknown, x is 0.
    host.SetPosition(screen.ok() ? screen.value.width : 0, 0);
    host.Fullscreen();
    startService(dir);
    GoGuarded([] {
      Ticker(Watch(Args().start.ExePid, [] { return os::IdleMilliseconds(); }), watchPeriod());
    });
  };
  o.onPageReady = [dir](webshell::Host&) {
    gfunc::CatchPanic(3, [&] {
      InitConfig(dir + "pos.json");
      SendParam();
      BringTillToFront(Args().start.ExePid);
    });
  };
  if (listening) o.onListening = [dir, listening](const std::string& url) { listening(dir, url); };
  o.waitForTasks = false;
  o.quitOnSignals = true;
  Status st = webshell::Run(std::move(o));
  if (!st.ok()) {
    std::fprintf(stderr, "Error: %s\n", st.message().c_str());
    return 1;
  }
  return 0;
}

}  // namespace zavropos::oriaview
