// The bound object "pay.Pay" as the pages call it.
#pragma once

#include "platform/webshell/registry.h"

namespace zavropos::pay {

// CallKeyFunc (the key dispatcher), CheckPrcOrDctParams (the whole-bill dialog's check) and
// CancelMobilePay (releases a running online-payment wait).
webshell::Methods BoundMethods();

}  // namespace zavropos::pay
