// The till's window brought forward through the EWMH requests of the window manager.
#include "oriaview/app/foreground.h"

#include <charconv>
#include <string>
#include <vector>

#include "platform/base/format.h"
#include "zavropos/app/common/utils/logger/logger.h"

// Last: Xlib's macros (None, True, Status...) must not reach the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib names its return code type Status; ours is the program's.
#undef Status

namespace zavropos::oriaview {
namespace {

// One property of 32-bit items; empty when absent.
std::vector<unsigned long> cardinals(Display* d, Window w, Atom property, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    auto* items = reinterpret_cast<unsigned long*>(data);
    out.assign(items, items + count);
  }
  if (data) XFree(data);
  return out;
}

int ignoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Status SetForegroundWindow(int pid) {
  const Status notFound = Status::Error(logger::Format("找不到 pid 为 %d 的窗口", pid));
  if (pid <= 0) return notFound;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return notFound;
  auto old = XSetErrorHandler(ignoreErrors);
  Window root = DefaultRootWindow(d);
  Atom clientList = XInternAtom(d, "_NET_CLIENT_LIST", False);
  Atom wmPid = XInternAtom(d, "_NET_WM_PID", False);
  Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
  Window found = 0;
  for (unsigned long w : cardinals(d, root, clientList, XA_WINDOW)) {
    auto pids = cardinals(d, static_cast<Window>(w), wmPid, XA_CARDINAL);
    if (pids.empty() || pids[0] != static_cast<unsigned long>(pid)) continue;
    XWindowAttributes attrs{};
    Window owner = 0;
    if (!XGetWindowAttributes(d, static_cast<Window>(w), &attrs) || attrs.map_state != IsViewable)
      continue;
    if (XGetTransientForHint(d, static_cast<Window>(w), &owner) && owner != 0) continue;
    found = static_cast<Window>(w);
    break;
  }
  if (found) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = found;
    e.xclient.message_type = active;
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // a request of the pager kind: honoured without focus stealing checks
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(d);
  }
  XSync(d, False);
  XSetErrorHandler(old);
  XCloseDisplay(d);
  return found ? Status() : notFound;
}

void BringTillToFront(const std::string& exePid) {
  int pid = 0;
  std::from_chars(exePid.data(), exePid.data() + exePid.size(), pid);
  Status st = SetForegroundWindow(pid);
  if (!st.ok()) logger::Trace("查找不到pid：%v的窗口, err:%s", pid, st.message());
}

}  // namespace zavropos::oriaview
