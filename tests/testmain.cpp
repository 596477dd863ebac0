// Test entry point shared by every test program: GoogleTest with GoogleMock, and a temporary
// folder of this process's own, so test programs of several builds running at once never share
// scratch files (testing::TempDir() reads TEST_TMPDIR).
#include <gmock/gmock.h>
#include <stdlib.h>

#include <time.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  // Name the system's time zone and read it once before any test thread converts a time. With
  // TZ unset the C library reloads the zone on every conversion, under a lock of its own that
  // ThreadSanitizer cannot see; a named zone is read once.
  ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
  char templ[] = "/tmp/zavro-test-XXXXXX";
  std::string tmp;
  if (::mkdtemp(templ)) {
    tmp = templ;
    ::setenv("TEST_TMPDIR", (tmp + "/").c_str(), 1);
  }
  testing::InitGoogleMock(&argc, argv);
  int rc = RUN_ALL_TESTS();
  if (!tmp.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
  }
  return rc;
}
