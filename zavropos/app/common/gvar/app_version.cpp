// The program's version stamp, set by the build (ZAVRO_APP_VERSION).
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::gvar {
const char* const AppVersion = ZAVRO_APP_VERSION;
}
