// Window: the kinds of window the shell can run the pages in ("gtk", "headless"), their options,
// and the mapping of the pages' window commands onto them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/status.h"
#include "platform/webshell/host.h"
#include "platform/webshell/json.h"

namespace zavropos::webshell {

struct Rgba {
  int r = 255, g = 255, b = 255;
  double a = 1;
};

struct WindowOptions {
  std::string title;
  int width = 1024;
  int height = 768;
  bool frameless = false;
  bool startMinimised = false;
  Rgba background;
  std::string dataDir;  // persistent web data (local storage, caches); empty: not kept
  std::string origin;   // "http://127.0.0.1:<port>": navigations elsewhere open in the browser
};

class Window : public WindowControl {
 public:
  // Shows `url` and runs the window's main loop on the calling thread until Quit. `onStarted`
  // runs on that thread once the loop runs, before the page is loaded. A failure to open the
  // window is returned at once.
  virtual Status Run(const std::string& url, const std::function<void()>& onStarted) = 0;
};

// The window named by `kind` ("gtk" or "headless"); a failure for other names or when the gtk
// kind is not built in.
Result<std::unique_ptr<Window>> MakeWindow(const std::string& kind, const WindowOptions& options);

// The window kind from ZAVRO_WINDOW, or "gtk" when a display is set ($DISPLAY or
// $WAYLAND_DISPLAY), else "headless".
std::string WindowKindFromEnvironment();

// Runs one of the pages' window commands ("maximise", "unmaximise", "isMaximised",
// "fullscreen", "unfullscreen", "isFullscreen", "setSize", "setPosition", "setAlwaysOnTop",
// "minimise", "quit", "openURL") on `window`; the value for the page, or the refusal.
Result<Json> RunWindowCommand(WindowControl& window, const std::string& cmd, const Json& args);

}  // namespace zavropos::webshell
