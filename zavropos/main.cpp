// ZavroPOS entry point. The process ends without running destructors: the window has closed and
// the program's background tasks end with it.
#include <cstdio>
#include <cstdlib>

#include "zavropos/app.h"

int main(int argc, char** argv) {
  int rc = zavropos::main::RunMain(argc, argv);
  std::fflush(nullptr);
  std::_Exit(rc);
}
