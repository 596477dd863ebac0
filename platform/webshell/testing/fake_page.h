// FakePage: an in-memory page for tests of code that talks to the window context. It is a Host
// whose events go through the same hub as the real shell's, read by a page thread that records
// them and runs the test's handlers; the test answers as a page would, and can make the page go
// away to see waiting listeners released. Window commands go to a recorded headless window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/webshell/events.h"
#include "platform/webshell/headless_window.h"
#include "platform/webshell/host.h"
#include "platform/webshell/tasks.h"

namespace zavropos::webshell::testing {

class FakePage : public Host {
 public:
  // `grace`: how long after Leave the page counts as gone.
  explicit FakePage(std::chrono::milliseconds grace = std::chrono::milliseconds(50));
  ~FakePage() override;

  // Host: the program's side.
  void Emit(const std::string& name, const Json& args) override;
  void Once(const std::string& name, OnceListener listener) override;
  void Maximise() override { window_.Maximise(); }
  void Unmaximise() override { window_.Unmaximise(); }
  bool IsMaximised() override { return window_.IsMaximised(); }
  void Fullscreen() override { window_.Fullscreen(); }
  void Unfullscreen() override { window_.Unfullscreen(); }
  bool IsFullscreen() override { return window_.IsFullscreen(); }
  void SetSize(int width, int height) override { window_.SetSize(width, height); }
  void SetPosition(int x, int y) override { window_.SetPosition(x, y); }
  WindowPosition GetPosition() override { return window_.GetPosition(); }
  void SetAlwaysOnTop(bool onTop) override { window_.SetAlwaysOnTop(onTop); }
  void Minimise() override { window_.Minimise(); }
  void Unminimise() override { window_.Unminimise(); }
  void Show() override { window_.Show(); }
  void Quit() override { window_.Quit(); }
  Status OpenURL(const std::string& url) override { return window_.OpenURL(url); }
  Result<std::string> OpenFileDialog(const OpenDialogOptions& o) override {
    return window_.OpenFileDialog(o);
  }
  Result<std::vector<std::string>> OpenMultipleFilesDialog(const OpenDialogOptions& o) override {
    return window_.OpenMultipleFilesDialog(o);
  }

  // The page's side. `handler` runs on the page thread for every later event `name`.
  void On(const std::string& name, std::function<void(const Json& args)> handler);
  // The page emits `name` with `args` (an array); how many listeners ran.
  int Answer(const std::string& name, const Json& args);
  // Every event received so far, in order: (name, args).
  std::vector<std::pair<std::string, Json>> Received() const;
  // Blocks until `count` events have been received in all; returns them.
  std::vector<std::pair<std::string, Json>> WaitReceived(size_t count) const;
  // The page goes away: its stream closes and is not reopened.
  void Leave();
  // Listeners of the program still waiting.
  size_t Waiting() const { return hub_.Waiting(); }
  // Blocks until every listener and task started by the hub has finished.
  void WaitIdle() { tasks_.WaitIdle(); }

  HeadlessWindow& window() { return window_; }

 private:
  void read();

  Tasks tasks_;
  EventHub hub_;
  HeadlessWindow window_;
  std::shared_ptr<EventHub::Stream> stream_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::multimap<std::string, std::function<void(const Json&)>> handlers_;
  std::vector<std::pair<std::string, Json>> received_;
  bool leaving_ = false;
  std::thread reader_;
};

}  // namespace zavropos::webshell::testing
