// GtkShellWindow: the pages in a GTK 3 window with a WebKitGTK 4.1 view. Developer tools and the
// context menu are off, navigations away from the program's origin open in the user's browser,
// web data (local storage) is kept in the data folder. Every command runs on the GTK thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/webshell/window.h"

namespace zavropos::webshell {

class GtkShellWindow : public Window {
 public:
  explicit GtkShellWindow(const WindowOptions& options);
  ~GtkShellWindow() override;

  // Fails when GTK cannot open the display.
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

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens an http or https address with xdg-open (no shell involved); other schemes are refused.
Status OpenInBrowser(const std::string& url);

}  // namespace zavropos::webshell
