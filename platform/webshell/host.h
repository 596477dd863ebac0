// Host: what the program's code may ask of the running window and its pages (the "window
// context"): send events, listen once for an answer, the window commands and the open-file
// dialog. The real shell and the in-memory fake page of the tests both implement it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/status.h"
#include "platform/webshell/json.h"

namespace zavropos::webshell {

// One filter of the open-file dialog: "Images (*.jpg;*.png)" with the pattern "*.jpg;*.png".
struct FileFilter {
  std::string DisplayName;
  std::string Pattern;  // patterns separated by ";"
};

// Options of the open-file dialog, as the pages send them.
struct OpenDialogOptions {
  std::string DefaultDirectory;
  std::string DefaultFilename;
  std::string Title;
  std::vector<FileFilter> Filters;
  bool ShowHiddenFiles = false;
  bool CanCreateDirectories = false;
  bool ResolvesAliases = false;
  bool TreatPackagesAsDirectories = false;
};

// Reads the options from the pages' JSON (keys as the field names, matched regardless of case;
// unknown keys ignored, values of the wrong type left at their defaults).
OpenDialogOptions OpenDialogOptionsFromJson(const Json& json);

struct WindowPosition {
  int x = 0;
  int y = 0;
};

// The window commands. Every command may be called from any thread; it runs on the window's
// own thread and returns when it has been applied.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void Maximise() = 0;
  virtual void Unmaximise() = 0;
  virtual bool IsMaximised() = 0;
  virtual void Fullscreen() = 0;
  virtual void Unfullscreen() = 0;
  virtual bool IsFullscreen() = 0;
  virtual void SetSize(int width, int height) = 0;
  virtual void SetPosition(int x, int y) = 0;
  virtual WindowPosition GetPosition() = 0;
  virtual void SetAlwaysOnTop(bool onTop) = 0;
  virtual void Minimise() = 0;
  // Takes the window out of the minimised state.
  virtual void Unminimise() = 0;
  virtual void Show() = 0;
  // Closes the window; the shell's Run then returns.
  virtual void Quit() = 0;
  // Opens an http or https address in the user's browser; other schemes are refused.
  virtual Status OpenURL(const std::string& url) = 0;
  // The chosen file's path, "" when the dialog was cancelled; a failure when it could not open.
  virtual Result<std::string> OpenFileDialog(const OpenDialogOptions& options) = 0;
  // The chosen files' paths, empty when cancelled.
  virtual Result<std::vector<std::string>> OpenMultipleFilesDialog(
      const OpenDialogOptions& options) = 0;
};

// What a one-time listener receives: the event's argument list (a JSON array), or a failure when
// the pages went away before the event came.
using OnceListener = std::function<void(const Result<Json>& args)>;

class Host : public WindowControl {
 public:
  // Sends the event `name` to every page with `args` (a JSON array; each item is one argument of
  // the pages' listeners). Events to no page are lost, as are events no page listens to.
  virtual void Emit(const std::string& name, const Json& args) = 0;

  // Registers a listener for the next event `name` from the pages. It runs once, on a task of
  // its own, with that event's arguments, and is then forgotten; a later event of that name finds
  // no listener and is dropped. When the pages go away first (their event stream closed and not
  // reopened within a few seconds), it runs once with a failure instead.
  virtual void Once(const std::string& name, OnceListener listener) = 0;
};

// The second launch's data handed to the running copy.
struct SecondLaunchData {
  std::vector<std::string> Args;  // its arguments, without the program path
  std::string WorkingDirectory;
};

}  // namespace zavropos::webshell
