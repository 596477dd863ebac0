// The device roles the settings and the shell's test methods use: the cash drawer, the link to
// the customer display program and the system's list of printers. Each is bound once by the
// entry point; the device packages bind their real ones as they join the program.
#pragma once

#include <string>
#include <vector>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gvar {

// The cash drawer, opened with the current print settings (win_print_cashbox, drawer,
// drawer_ord). May block on the device; callers bound the wait.
class ICashDrawer {
 public:
  virtual ~ICashDrawer() = default;
  // Ok once the drawer was told to open; the failure otherwise.
  virtual Status OpenCashBox() = 0;
};

// The link to the customer display program.
class IDisplayLink {
 public:
  virtual ~IDisplayLink() = default;
  // Tells the display program to read the section "pos" of pos.json again. Failures are the
  // link's to log; may block until the display program answers, so callers bound the wait.
  virtual void ReadConfig() = 0;
};

// The printers the system's print service knows.
class ISystemPrinters {
 public:
  virtual ~ISystemPrinters() = default;
  // Their names, or the failure.
  virtual Result<std::vector<std::string>> GetWinPrinters() = 0;
};

inline Role<ICashDrawer> CashDrawer;
inline Role<IDisplayLink> DisplayLink;
inline Role<ISystemPrinters> SystemPrinters;

}  // namespace zavropos::gvar
