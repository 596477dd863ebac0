// The bound object "pay.Pay" as the pages call it.
#pragma once

#include "platform/webshell/registry.h"

namespace zavropos::pay {

// CallKeyFunc (the key dispatcher), CheckPrcOrDctParams (the whole-bill dialog's check) and
// CancelMobilePay (releases a running online-payment wait) and GetPayUIData (the open payment
// screen's record, for a page that was reloaded).
webshell::Methods BoundMethods();

}  // namespace zavropos::pay
