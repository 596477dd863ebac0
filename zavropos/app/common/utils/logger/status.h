// Status and Result live in the base library; the program's code names them here too.
#pragma once

#include "platform/base/status.h"
