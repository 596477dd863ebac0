// The stamp of ZavroPOS-next: the same program as a later release, which the update tests
// install over ZavroPOS.
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::gvar {
const char* const AppVersion = ZAVRO_NEXT_VERSION;
}
