// Screen metrics and the time since the last input, from the X server of $DISPLAY.
#pragma once

#include <cstdint>

#include "platform/os/result.h"

namespace zavropos::os {

struct ScreenSize {
  int width = 0;
  int height = 0;
};

// Width and height in pixels of the primary monitor (the whole screen when the server names no
// primary monitor); an error without a display.
OsResult<ScreenSize> PrimaryScreenSize();

// Milliseconds since the last keyboard or pointer input; an error without a display or without
// the server's screen-saver extension.
OsResult<int64_t> IdleMilliseconds();

}  // namespace zavropos::os
