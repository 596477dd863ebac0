// Scratch working folders and log reading for the creation tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange::testing {

namespace fs = std::filesystem;

// A fresh working folder per test (per process for a suite's, since the test runner may run a
// suite's tests side by side), with its own Log folder; the process-wide paths point into it.
inline fs::path FreshWorkDir(const std::string& prefix) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::current_path() /
                 (prefix + "_" + (test ? test->name() : "suite_" + std::to_string(::getpid())));
  fs::remove_all(dir);
  fs::create_directories(dir);
  gvar::InitGlobals(dir.string());
  logger::SetLogDir((dir / "Log").string());
  return dir;
}

// Everything logged so far under the kind ("Trace", "Error", "Info"), all days together.
inline std::string LogText(const std::string& kind) {
  std::string out;
  fs::path dir = logger::LogDir();
  if (!fs::exists(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(kind, 0) != 0) continue;
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    out += ss.str();
  }
  return out;
}

// The names of the tables of a file (without SQLite's own, and without full-text tables and the
// tables that hold their data).
inline std::set<std::string> Tables(const std::string& path) {
  std::set<std::string> names;
  auto rows = db::GetData(path,
                          "select name from pragma_table_list where schema = 'main' and type = "
                          "'table' and name not like 'sqlite_%'");
  EXPECT_TRUE(rows.ok());
  for (const auto& r : *rows) names.insert(db::ValueText(r.at("name")));
  return names;
}

inline int Version(const std::string& path) {
  auto rows = db::GetData(path, "PRAGMA user_version");
  EXPECT_TRUE(rows.ok());
  return static_cast<int>(std::get<int64_t>(rows->at(0).begin()->second));
}

}  // namespace zavropos::dataexchange::testing
