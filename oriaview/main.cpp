// Oriaview entry point: the customer display beside the till. The process ends without running
// destructors, since its tasks end with it.
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "oriaview/app/app.h"
#ifdef ZAVRO_TEST_BUILD
#include <fstream>
#include <string>

#include "platform/os/process.h"
#endif

int main(int argc, char** argv) {
  setenv("TZ", ":/etc/localtime", 0);
  tzset();
#ifdef ZAVRO_TEST_BUILD
  // The test build tells the end-to-end tests where its pages are and which process it is.
  int rc = zavropos::oriaview::RunOriaview(
      argc, argv, [](const std::string& dir, const std::string& url) {
        std::ofstream(dir + "e2e-oriaview-url", std::ios::trunc)
            << url << "\n"
            << zavropos::os::CurrentPid() << "\n";
      });
#else
  int rc = zavropos::oriaview::RunOriaview(argc, argv);
#endif
  std::fflush(nullptr);
  std::_Exit(rc);
}
