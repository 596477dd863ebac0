// ZavroPOS entry point. The process ends without running destructors: the window has closed and
// the program's background tasks end with it.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "zavropos/app.h"

int main(int argc, char** argv) {
  // The system's time zone, named so that the C library reads it once rather than on every
  // conversion of a local time.
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
  int rc = zavropos::main::RunMain(argc, argv);
  std::fflush(nullptr);
  std::_Exit(rc);
}
