// Run: the order of start and end of the shell's parts, and the host the program talks to.
#include "platform/webshell/shell.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/base/log.h"
#include "platform/webshell/events.h"
#include "platform/webshell/tasks.h"

namespace zavropos::webshell {
namespace {

// The window context handed to the program: the pages' events through the hub, the window
// commands to the window.
class ShellHost final : public Host {
 public:
  ShellHost(Window& window, EventHub& hub) : w_(window), hub_(hub) {}

  void Emit(const std::string& name, const Json& args) override { hub_.Emit(name, args); }
  void Once(const std::string& name, OnceListener listener) override {
    hub_.Once(name, std::move(listener));
  }
  void Maximise() override { w_.Maximise(); }
  void Unmaximise() override { w_.Unmaximise(); }
  bool IsMaximised() override { return w_.IsMaximised(); }
  void Fullscreen() override { w_.Fullscreen(); }
  void Unfullscreen() override { w_.Unfullscreen(); }
  bool IsFullscreen() override { return w_.IsFullscreen(); }
  void SetSize(int width, int height) override { w_.SetSize(width, height); }
  void SetPosition(int x, int y) override { w_.SetPosition(x, y); }
  WindowPosition GetPosition() override { return w_.GetPosition(); }
  void SetAlwaysOnTop(bool onTop) override { w_.SetAlwaysOnTop(onTop); }
  void Minimise() override { w_.Minimise(); }
  void Unminimise() override { w_.Unminimise(); }
  void Show() override { w_.Show(); }
  void Quit() override { w_.Quit(); }
  Status OpenURL(const std::string& url) override { return w_.OpenURL(url); }
  Result<std::string> OpenFileDialog(const OpenDialogOptions& o) override {
    return w_.OpenFileDialog(o);
  }
  Result<std::vector<std::string>> OpenMultipleFilesDialog(const OpenDialogOptions& o) override {
    return w_.OpenMultipleFilesDialog(o);
  }

 private:
  Window& w_;
  EventHub& hub_;
};

// The parts that calls still running may use; kept alive past Run when it does not wait.
struct Core {
  Registry registry;
  Tasks tasks;
  std::unique_ptr<EventHub> hub;
  std::unique_ptr<Window> window;
  // The window as the server's threads see it: published once it exists, since the server
  // listens before the window is made (the window needs the server's address).
  std::atomic<Window*> published{nullptr};
  std::unique_ptr<ShellHost> host;
  std::atomic<bool> started{false};  // the start-up hook has run; `host` is set
};

// SIGINT, SIGTERM and SIGHUP write to a pipe; a thread reads it and closes the window.
std::atomic<int> signalPipe{-1};

void onSignal(int) {
  int fd = signalPipe.load();
  char c = 1;
  if (fd >= 0) [[maybe_unused]]
    ssize_t n = ::write(fd, &c, 1);
}

class SignalWatch {
 public:
  explicit SignalWatch(Window& window) {
    if (::pipe2(fds_, O_CLOEXEC) != 0) return;
    signalPipe = fds_[1];
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &sa, &old_[i]);
    thread_ = std::thread([this, &window] {
      char c = 0;
      while (::read(fds_[0], &c, 1) < 0 && errno == EINTR) {
      }
      if (c == 1) window.Quit();
    });
  }
  ~SignalWatch() {
    if (!thread_.joinable()) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &old_[i], nullptr);
    signalPipe = -1;
    char c = 2;
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &c, 1);
    thread_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }

 private:
  static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
  int fds_[2] = {-1, -1};
  struct sigaction old_[3]{};
  std::thread thread_;
};

}  // namespace

Status Run(AppOptions options) {
  std::unique_ptr<SingleInstance> instance;
  if (options.singleInstance) {
    auto acquired = SingleInstance::Acquire(*options.singleInstance, options.launch,
                                            options.onSecondInstanceLaunch);
    if (!acquired.ok()) return acquired.status();
    if (options.onSingleInstance) options.onSingleInstance();
    if (!*acquired) return Status();  // handed over to the running copy
    instance = std::move(*acquired);
  } else if (options.onSingleInstance) {
    options.onSingleInstance();
  }

  auto* core = new Core();
  for (const auto& object : options.bind) core->registry.Bind(object);
  EventHub::Options hubOptions;
  hubOptions.grace = options.pagesGoneGrace;
  core->hub = std::make_unique<EventHub>(core->tasks, hubOptions);

  ServerOptions so;
  so.port = options.port;
  so.limits = options.serverLimits;
  so.assets = options.assets;
  so.fallback = options.fallback;
  if (options.onPageReady) {
    so.onStreamOpen = [core, ready = options.onPageReady] {
      // The page may open its stream before the start-up hook has run: wait for the host.
      for (int i = 0; i < 1000 && !core->started.load(std::memory_order_acquire); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (core->started.load(std::memory_order_acquire)) ready(*core->host);
    };
  }
  so.window = [core](const std::string& cmd, const Json& args) -> Result<Json> {
    Window* window = core->published.load(std::memory_order_acquire);
    if (!window) return Status::Error("no window");
    return RunWindowCommand(*window, cmd, args);
  };
  Server server(std::move(so), core->registry, *core->hub, core->tasks);
  Status st = server.Start();
  if (st.ok()) {
    if (options.onListening) options.onListening(server.StartUrl());
    options.window.origin = server.Origin();
    auto made = MakeWindow(options.windowKind, options.window);
    if (made.ok()) {
      core->window = std::move(*made);
      core->published.store(core->window.get(), std::memory_order_release);
    } else {
      st = made.status();
    }
  }
  if (st.ok()) {
    core->host = std::make_unique<ShellHost>(*core->window, *core->hub);
    Host& host = *core->host;
    {
      std::optional<SignalWatch> watch;
      if (options.quitOnSignals) watch.emplace(*core->window);
      st = core->window->Run(server.StartUrl(), [&] {
        if (options.onStartup) options.onStartup(host);
        core->started.store(true, std::memory_order_release);
      });
    }
    if (st.ok() && options.onShutdown) options.onShutdown(host);
  }
  server.Stop();
  instance.reset();
  core->hub->ReleaseAll("the window closed");
  if (options.waitForTasks) {
    core->tasks.WaitIdle();
    delete core;
  }
  // Otherwise the calls still running keep the core; it ends with the process.
  return st;
}

}  // namespace zavropos::webshell
