// Bringing the till's main window to the front from the display program: the X window manager's
// _NET_ACTIVE_WINDOW request for the top-level window whose _NET_WM_PID is the till's.
#pragma once

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::oriaview {

// Asks the window manager to activate the till's window. "找不到 pid 为 %d 的窗口" when none
// is listed (or there is no display).
Status SetForegroundWindow(int pid);

// As above with the start record's ExePid text, logging a failure as the Trace line
// "查找不到pid：%v的窗口, err:%s".
void BringTillToFront(const std::string& exePid);

}  // namespace zavropos::oriaview
