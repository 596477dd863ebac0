// The formatter lives in the base library; the program's code names it here too.
#pragma once

#include "platform/base/format.h"
