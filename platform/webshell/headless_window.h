// HeadlessWindow: no window at all. The address is printed for a browser; window commands are
// recorded and answered from the recorded state; the file dialog answers what a test queued.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/webshell/window.h"

namespace zavropos::webshell {

class HeadlessWindow : public Window {
 public:
  struct State {
    bool maximised = false;
    bool fullscreen = false;
    bool minimised = false;
    bool visible = true;
    bool alwaysOnTop = false;
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool quit = false;
  };

  explicit HeadlessWindow(const WindowOptions& options = {});

  // Prints "Open <url> in a browser" on standard output, runs onStarted and waits for Quit.
  Status Run(const std::string& url, const std::function<void()>& onStarted) override;

  void Maximise() override;
  void Unmaximise() override;
  bool IsMaximised() override;
  void Fullscreen() override;
  void Unfullscreen() override;
  bool IsFullscreen() override;
  void SetSize(int width, int height) override;
  void SetPosition(int x, int y) override;
  WindowPosition GetPosition() override;
  void SetAlwaysOnTop(bool onTop) override;
  void Minimise() override;
  void Unminimise() override;
  void Show() override;
  void Quit() override;
  Status OpenURL(const std::string& url) override;
  Result<std::string> OpenFileDialog(const OpenDialogOptions& options) override;
  Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const OpenDialogOptions& options) override;

  // For tests: the state, the commands in order ("maximise", "setSize 10 20", ...), the addresses
  // opened, and the answers the next dialogs give (a failure text when `failure` is set).
  State GetState() const;
  std::vector<std::string> Commands() const;
  std::vector<std::string> OpenedUrls() const;
  void QueueDialogAnswer(std::vector<std::string> paths);
  void QueueDialogFailure(std::string failure);

 private:
  struct Answer {
    std::vector<std::string> paths;
    std::string failure;
  };
  void record(std::string command);
  Result<std::vector<std::string>> nextAnswer();

  mutable std::mutex mutex_;
  std::condition_variable quit_;
  State state_;
  std::vector<std::string> commands_;
  std::vector<std::string> urls_;
  std::deque<Answer> answers_;
};

}  // namespace zavropos::webshell
