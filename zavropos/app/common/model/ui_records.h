// Every payload and answer record of the calls into the pages, in one include.
#pragma once

#include "zavropos/app/common/model/ui_dialogs.h"  // IWYU pragma: export
#include "zavropos/app/common/model/ui_event.h"    // IWYU pragma: export
#include "zavropos/app/common/model/ui_pay.h"      // IWYU pragma: export
#include "zavropos/app/common/model/ui_sale.h"     // IWYU pragma: export
