// What the channel tests read back from the program's log folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::pay::online::testing {

// Everything the program logged so far, every log file of the log folder one after another.
inline std::string LoggedText() {
  std::string all;
  const std::filesystem::path dir = gvar::AppDir() + "Log";
  if (!std::filesystem::exists(dir)) return all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().extension() != ".log") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    all += text.str();
  }
  return all;
}

}  // namespace zavropos::pay::online::testing
