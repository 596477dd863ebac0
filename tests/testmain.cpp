// Test entry point shared by every test program: GoogleTest with GoogleMock, a temporary folder
// of this process's own, so test programs of several builds running at once never share scratch
// files (testing::TempDir() reads TEST_TMPDIR), and never a working folder in the sources.
#include <gmock/gmock.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

bool inside(const fs::path& path, const fs::path& folder) {
  const fs::path rel = path.lexically_relative(folder);
  return !rel.empty() && *rel.begin() != "..";
}

// A test program started in the checkout (outside its build tree) works in the folder CTest gives
// it instead, so the scratch of every test that writes beside its working folder lands in the
// build tree and the checkout stays as it was.
void leaveTheSources(const char* argv0) {
  std::error_code ec;
  const fs::path cwd = fs::weakly_canonical(fs::current_path(ec), ec);
  const fs::path sources = fs::weakly_canonical(ZAVRO_SOURCE_DIR, ec);
  const fs::path build = fs::weakly_canonical(ZAVRO_BINARY_DIR, ec);
  if (cwd.empty() || !inside(cwd, sources) || inside(cwd, build)) return;
  const fs::path run = build / "testrun" / fs::path(argv0).filename();
  fs::create_directories(run, ec);
  if (ec || ::chdir(run.c_str()) != 0) {
    std::fprintf(stderr, "cannot work in %s; run the tests from the build tree\n", run.c_str());
    std::exit(2);
  }
  std::fprintf(stderr, "(working in %s, not in the sources)\n", run.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  leaveTheSources(argc > 0 ? argv[0] : "test");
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
