// What the benchmarks share: a till's folder to run in, and the times they take and report.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::bench {

// A new, empty `dir` as the folder of till 0001's ordinary program, its log there and quiet.
inline void StartIn(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  logger::SetLogDir((dir / "Log").string());
  logger::SetConsoleEcho(false);
  gvar::InitGlobals(dir.string());
  gvar::CurProductType.Set("1");
  gvar::CurBranchNo.Set("0001");
}

inline double Micros(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// The value below which the share `p` (0 to 1) of the samples lies; 0 for none.
inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace zavropos::bench
