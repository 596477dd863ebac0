// X11 queries; each call opens its own connection, so any thread may call.
#include "platform/os/screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/scrnsaver.h>

namespace zavropos::os {
namespace {

struct Connection {
  Display* dpy = XOpenDisplay(nullptr);
  ~Connection() {
    if (dpy) XCloseDisplay(dpy);
  }
};

}  // namespace

OsResult<ScreenSize> PrimaryScreenSize() {
  Connection c;
  if (!c.dpy) return OsResult<ScreenSize>::Fail("cannot open display");
  OsResult<ScreenSize> out;
  Window root = DefaultRootWindow(c.dpy);
  int event = 0, error = 0;
  if (XRRQueryExtension(c.dpy, &event, &error)) {
    int n = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(c.dpy, root, True, &n);
    for (int i = 0; monitors && i < n; ++i) {
      if (monitors[i].primary || (i == 0 && out.value.width == 0)) {
        out.value = {monitors[i].width, monitors[i].height};
        if (monitors[i].primary) break;
      }
    }
    if (monitors) XRRFreeMonitors(monitors);
  }
  if (out.value.width == 0) {
    int screen = DefaultScreen(c.dpy);
    out.value = {DisplayWidth(c.dpy, screen), DisplayHeight(c.dpy, screen)};
  }
  return out;
}

OsResult<int64_t> IdleMilliseconds() {
  Connection c;
  if (!c.dpy) return OsResult<int64_t>::Fail("cannot open display");
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(c.dpy, &event, &error)) {
    return OsResult<int64_t>::Fail("no screen-saver extension");
  }
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return OsResult<int64_t>::Fail("out of memory");
  OsResult<int64_t> out;
  if (XScreenSaverQueryInfo(c.dpy, DefaultRootWindow(c.dpy), info)) {
    out.value = static_cast<int64_t>(info->idle);
  } else {
    out.error = "screen-saver query failed";
  }
  XFree(info);
  return out;
}

}  // namespace zavropos::os
