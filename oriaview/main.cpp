// Oriaview entry point: the customer display beside the till. The process ends without running
// destructors, since its tasks end with it.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "oriaview/app/app.h"

int main(int argc, char** argv) {
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
  int rc = zavropos::oriaview::RunOriaview(argc, argv);
  std::fflush(nullptr);
  std::_Exit(rc);
}
