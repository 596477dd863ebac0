// Choosing the window kind, the pages' window commands, and the dialog options' JSON.
#include "platform/webshell/window.h"

#include <cstdlib>

#include "platform/webshell/gtk_window.h"
#include "platform/webshell/headless_window.h"

namespace zavropos::webshell {
namespace {

// Turns what the pages and the environment supply into typed window calls.
// WindowKindFromEnvironment picks a kind name, MakeWindow builds that window, and RunWindowCommand
// checks a page's arguments before it calls the window. Dialog options are read leniently, as a
// missing key or a wrong type leaves the default, while a bad command argument is refused with a
// message.
void readText(const Json& obj, std::string_view key, std::string& out) {
  if (const Json* v = Member(obj, key); v && v->is_string()) out = v->get<std::string>();
}

void readBool(const Json& obj, std::string_view key, bool& out) {
  if (const Json* v = Member(obj, key); v && v->is_boolean()) out = v->get<bool>();
}

// The index counts from 0 but the message from 1: a missing args[1] gives "argument 2 must be a
// number". Fractions are cut, so 160.9 becomes 160.
Result<int> intArg(const Json& args, size_t i) {
  if (args.size() <= i || !args[i].is_number()) {
    return Status::Error("argument " + std::to_string(i + 1) + " must be a number");
  }
  return int(args[i].get<double>());
}

}  // namespace

OpenDialogOptions OpenDialogOptionsFromJson(const Json& json) {
  OpenDialogOptions o;
  readText(json, "DefaultDirectory", o.DefaultDirectory);
  readText(json, "DefaultFilename", o.DefaultFilename);
  readText(json, "Title", o.Title);
  readBool(json, "ShowHiddenFiles", o.ShowHiddenFiles);
  readBool(json, "CanCreateDirectories", o.CanCreateDirectories);
  readBool(json, "ResolvesAliases", o.ResolvesAliases);
  readBool(json, "TreatPackagesAsDirectories", o.TreatPackagesAsDirectories);
  if (const Json* filters = Member(json, "Filters"); filters && filters->is_array()) {
    for (const Json& f : *filters) {
      FileFilter filter;
      readText(f, "DisplayName", filter.DisplayName);
      readText(f, "Pattern", filter.Pattern);
      // A filter without a pattern is dropped, as is an entry that is not an object, since neither
      // fills in Pattern.
      if (!filter.Pattern.empty()) o.Filters.push_back(std::move(filter));
    }
  }
  return o;
}

Result<std::unique_ptr<Window>> MakeWindow(const std::string& kind, const WindowOptions& options) {
  if (kind == "headless") return std::unique_ptr<Window>(std::make_unique<HeadlessWindow>(options));
  if (kind == "gtk") return std::unique_ptr<Window>(std::make_unique<GtkShellWindow>(options));
  // Also where a mistyped ZAVRO_WINDOW shows up, as WindowKindFromEnvironment passes its value on
  // unchecked.
  return Status::Error("unknown window kind \"" + kind + "\" (gtk or headless)");
}

std::string WindowKindFromEnvironment() {
  // Set but empty counts as unset, here and for the two display variables.
  if (const char* kind = std::getenv("ZAVRO_WINDOW"); kind && *kind) return kind;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland) ? "gtk" : "headless";
}

// Questions return their answer at once; the other commands fall through to the null at the end.
// Surplus arguments are ignored.
Result<Json> RunWindowCommand(WindowControl& w, const std::string& cmd, const Json& args) {
  if (cmd == "maximise") {
    w.Maximise();
  } else if (cmd == "unmaximise") {
    w.Unmaximise();
  } else if (cmd == "isMaximised") {
    return Json(w.IsMaximised());
  } else if (cmd == "fullscreen") {
    w.Fullscreen();
  } else if (cmd == "unfullscreen") {
    w.Unfullscreen();
  } else if (cmd == "isFullscreen") {
    return Json(w.IsFullscreen());
  } else if (cmd == "setSize" || cmd == "setPosition") {
    auto a = intArg(args, 0);
    if (!a.ok()) return a.status();
    auto b = intArg(args, 1);
    // Both numbers are checked before the window is touched, so setSize with [160] is refused and
    // changes nothing.
    if (!b.ok()) return b.status();
    if (cmd == "setSize") {
      w.SetSize(*a, *b);
    } else {
      w.SetPosition(*a, *b);
    }
  } else if (cmd == "setAlwaysOnTop") {
    // The empty check must come first, since args[0] may not be read on an empty array.
    if (args.empty() || !args[0].is_boolean()) return Status::Error("argument 1 must be a boolean");
    w.SetAlwaysOnTop(args[0].get<bool>());
  } else if (cmd == "minimise") {
    w.Minimise();
  } else if (cmd == "quit") {
    w.Quit();
  } else if (cmd == "openURL") {
    if (args.empty() || !args[0].is_string()) return Status::Error("argument 1 must be a string");
    // The window may refuse an address itself, and the page then gets that refusal.
    if (Status st = w.OpenURL(args[0].get<std::string>()); !st.ok()) return st;
  } else {
    return Status::Error("unknown window command \"" + cmd + "\"");
  }
  return Json();
}

}  // namespace zavropos::webshell
