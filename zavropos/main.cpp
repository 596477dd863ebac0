// ZavroPOS entry point. The process ends without running destructors: the window has closed and
// the program's background tasks end with it.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "zavropos/app.h"
#ifdef ZAVRO_TEST_BUILD
#include "zavropos/e2e_probe.h"
#endif

int main(int argc, char** argv) {
  // The system's time zone, named so that the C library reads it once rather than on every
  // conversion of a local time.
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
  // One malloc arena for every thread (unless MALLOC_ARENA_MAX says otherwise): the till's tasks
  // mostly wait and allocate little at a time, and with an arena per task each keeps the memory
  // of its own busiest moment (about 6 MB of the resident peak after a large first download).
  // Each thread's cache of small blocks still spares most allocations the arena's lock.
  if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 1);
#ifdef ZAVRO_TEST_BUILD
  zavropos::main::InstallE2EProbes();
#endif
  int rc = zavropos::main::RunMain(argc, argv);
  std::fflush(nullptr);
  std::_Exit(rc);
}
