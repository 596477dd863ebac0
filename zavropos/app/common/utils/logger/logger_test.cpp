// The daily log files: names, line forms, the change of day, appends, failures and many writers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/os/clock.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::logger {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps "\r\n" and other bytes as written. A missing file reads as "", so a comparison
// with expected text fails without an exception.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Folder, echo and clock are set through free functions and outlive a test object. Each test
// therefore starts with its own empty folder, and the clock and folder are set back afterwards.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("zavro_logs_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // The logger appends, so files left by an earlier run would spoil the exact comparisons.
    fs::remove_all(dir_);
    SetLogDir(dir_.string());
    SetConsoleEcho(false);
  }
  void TearDown() override {
    os::SetClockForTest(nullptr);
    SetLogDir("Log");
  }
  // Fixes the clock at a local time plus 42 microseconds, which must show as ".000042" in Info and
  // Trace lines and not at all in Error lines.
  void at(int y, int mo, int d, int h, int mi, int s) {
    auto t = os::FromLocal(y, mo, d, h, mi, s) + std::chrono::microseconds(42);
    // The lambda copies t, which is gone once this method returns. Time stands still until the
    // next call.
    os::SetClockForTest([t] { return t; });
  }
  fs::path dir_;
};

TEST_F(LoggerTest, LineFormsAndFileNames) {
  at(2024, 3, 18, 9, 5, 7);
  Info("count %d", 3);
  // This Status carries no frames, so "%+v" adds just its message.
  Error("%s%+v", "打开失败", Status::Error("boom"));
  Trace("line already ends\n");
  EXPECT_EQ(readFile(dir_ / "Info20240318.log"), "2024/03/18 09:05:07.000042 count 3\n");
  EXPECT_EQ(readFile(dir_ / "Error20240318.log"), "2024/03/18 09:05:07 打开失败boom\n");
  EXPECT_EQ(readFile(dir_ / "Trace20240318.log"), "2024/03/18 09:05:07.000042 line already ends\n");
}

TEST_F(LoggerTest, EachKindChangesFileOnItsOwnFirstLineAfterMidnight) {
  at(2024, 3, 18, 23, 59, 59);
  Info("a");
  Error("a");
  Trace("a");
  at(2024, 3, 19, 0, 0, 1);
  Info("b");
  EXPECT_TRUE(fs::exists(dir_ / "Info20240319.log"));
  // Only Info has written since midnight. A change of day shared by the kinds would already have
  // made this file.
  EXPECT_FALSE(fs::exists(dir_ / "Error20240319.log"));
  Error("b");
  Trace("b");
  for (const char* kind : {"Info", "Error", "Trace"}) {
    std::string day1 = readFile(dir_ / (std::string(kind) + "20240318.log"));
    std::string day2 = readFile(dir_ / (std::string(kind) + "20240319.log"));
    EXPECT_NE(day1.find(" a\n"), std::string::npos) << kind;
    EXPECT_EQ(day1.find(" b\n"), std::string::npos) << kind;
    EXPECT_NE(day2.find(" b\n"), std::string::npos) << kind;
  }
  // Same day of the month, another month: still a new file.
  at(2024, 4, 19, 8, 0, 0);
  Info("c");
  EXPECT_TRUE(fs::exists(dir_ / "Info20240419.log"));
}

TEST_F(LoggerTest, AppendsToTheDaysFileAcrossRestarts) {
  at(2024, 3, 18, 10, 0, 0);
  fs::create_directories(dir_);
  { std::ofstream(dir_ / "Info20240318.log") << "earlier run\n"; }
  Info("later run");
  // Setting even the same folder closes the open file, so the next line must reopen it without
  // truncating.
  SetLogDir(dir_.string());  // as a new process would: the file is opened again
  Info("after reopen");
  std::string text = readFile(dir_ / "Info20240318.log");
  // A reverse search from position 0 can match only at the start, so 0 means the earlier text
  // still comes first.
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
  EXPECT_NE(text.find("later run\n"), std::string::npos);
  EXPECT_NE(text.find("after reopen\n"), std::string::npos);
  struct stat st{};
  // A new day makes the logger create the file itself, so the mode checked is not one left by the
  // test's own stream.
  at(2024, 3, 20, 10, 0, 0);
  Info("new");
  ASSERT_EQ(::stat((dir_ / "Info20240320.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0002, 0u) << "log files are not world-writable";
}

TEST_F(LoggerTest, UnopenableFileKeepsRunningAndRetries) {
  at(2024, 3, 18, 10, 0, 0);
  // A plain file where the folder should be: opening the log fails.
  fs::create_directories(dir_.parent_path());
  { std::ofstream(dir_) << "not a folder"; }
  // Echo is off, so the captured text is the notice about the file and not a copy of the line.
  testing::internal::CaptureStderr();
  Error("lost");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to open error log file:"), std::string::npos) << err;
  fs::remove(dir_);
  Error("kept");
  // Exact equality also shows that "lost" was dropped and not kept for the retry.
  EXPECT_EQ(readFile(dir_ / "Error20240318.log"), "2024/03/18 10:00:00 kept\n");
}

TEST_F(LoggerTest, EightThreadsWriteWholeLines) {
  at(2024, 3, 18, 10, 0, 0);
  constexpr int kThreads = 8, kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Info("thread %d line %d %s", t, i, std::string(40, 'x'));
    });
  for (auto& th : threads) th.join();
  std::ifstream in(dir_ / "Info20240318.log");
  std::regex shape(R"(^2024/03/18 10:00:00\.000042 thread (\d) line (\d+) x{40}$)");
  std::string line;
  int count = 0;
  // Holds the number expected next from each thread. Threads may interleave freely, but one
  // thread's lines must run 0, 1, 2 and so on.
  std::vector<int> next(kThreads, 0);
  while (std::getline(in, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    int t = std::stoi(m[1]);
    EXPECT_EQ(std::stoi(m[2]), next[t]++) << "lines of one thread stay in order";
    ++count;
  }
  // 8 * 500 = 4000 lines. The order check alone would miss lines lost at a thread's end.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(LoggerTest, DetailedFailureWritesFramesWithCrLf) {
  at(2024, 3, 18, 10, 0, 0);
  Status s = WithStack(Status::Error("打不开"));
  Error("%s%+v", "读取失败:", s);
  std::string text = readFile(dir_ / "Error20240318.log");
  // Without line tables there are no frames, and the text checks below would mean nothing.
  ASSERT_FALSE(s.frames().empty());
  // The frame is this file's path below "app/" with "/" as "_". Its line number is left out
  // because edits move it.
  EXPECT_NE(text.find("读取失败:打不开\r\ncommon_utils_logger_logger_test_"), std::string::npos) << text;
  // The last frame's CRLF already ends the line: no second line feed is added.
  EXPECT_NE(text.substr(text.size() - 2), "\n\n");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace
}  // namespace zavropos::logger
