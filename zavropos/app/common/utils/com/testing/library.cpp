// The fake Quillport.dll of the printing tests.
#include "zavropos/app/common/utils/com/testing/library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::com::testing {

std::string InstallFakeLibrary(const std::string& library) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "till";
  fs::create_directories(dir / "Posdll");
  // Never overwrite a copy the process has loaded: its pages are mapped.
  if (!fs::exists(dir / "Posdll" / "Quillport.dll")) {
    fs::copy_file(library, dir / "Posdll" / "Quillport.dll");
  }
  gvar::InitGlobals(dir.string());
  const std::string log = (dir / "quillport.log").string();
  std::filesystem::remove(log);
  ::setenv("ZAVRO_FAKE_QUILLPORT_LOG", log.c_str(), 1);
  return log;
}

std::vector<std::string> LibraryCalls(const std::string& log) {
  std::vector<std::string> out;
  std::ifstream in(log, std::ios::binary);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace zavropos::com::testing
