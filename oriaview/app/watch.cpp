// The watch task of the display program.
#include "oriaview/app/watch.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "oriaview/app/pages.h"
#include "oriaview/app/state.h"
#include "platform/os/process.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::oriaview {
namespace {

// A whole decimal number with optional sign, else 0 ("2.5" and "abc" read as 0).
int64_t wholeNumber(const std::string& text) {
  int64_t v = 0;
  const char* begin = text.data();
  // from_chars accepts a leading '-' but not '+', so the plus is stepped over.
  if (!text.empty() && text[0] == '+') ++begin;
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), v);
  // Parsing must reach the last character: "2.5" stops at the point and gives 0, as does a number
  // too large for int64_t.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  return v;
}

}  // namespace

int IdleThresholdSeconds(const std::string& setting) {
  int64_t v = wholeNumber(setting);
  // The upper bound keeps the cast within int; "100000000" already falls back to 30.
  return v > 0 && v < 100000000 ? static_cast<int>(v) : 30;
}

Watch::Watch(const std::string& exePid, IdleSource idle) : idle_(std::move(idle)) {
  int64_t v = wholeNumber(exePid);
  // Pid 0 makes Tick skip the till check; "99999999999" exceeds INT32_MAX and ends up there.
  pid_ = v > 0 && v <= INT32_MAX ? static_cast<int>(v) : 0;
}

bool Watch::tillRuns() {
  auto list = os::ListProcesses();
  if (!list.ok()) {
    logger::Error("获取本机进程列表失败 %s", list.error);
    return false;
  }
  bool listed = false;
  for (const auto& p : list.value) listed = listed || p.pid == pid_;
  if (!listed) return false;
  auto start = os::ProcessStartTime(pid_);
  if (!start.ok()) return false;
  // The first start time read becomes the reference and equals itself; later ticks are compared
  // with it.
  if (!started_) started_ = start.value;
  return *started_ == start.value;  // the same pid with another start is another process
}

bool Watch::Tick() {
  if (pid_ > 0 && !tillRuns()) {
    logger::Trace("检查到前台POS不存在，退出自己。");
    return false;
  }
  if (PosParam("fullpage_show_pic") != "1") return true;
  // The settings are looked up at each tick, so a reload counts from the next one. "10" gives
  // 10000, to match an idle time in milliseconds.
  const int64_t threshold = int64_t{IdleThresholdSeconds(PosParam("fullpage_to_show_time"))} * 1000;
  auto idle = idle_();
  if (!idle.ok()) {
    logger::Error("获取上次输入信息错误:%+v", idle.error);
    return true;
  }
  if (idle.value >= threshold) SendFullScreen();
  return true;
}

void Ticker(Watch watch, std::chrono::milliseconds period) {
  for (;;) {
    std::this_thread::sleep_for(period);
    if (!watch.Tick()) {
      // _Exit does not flush stdio buffers, so this has to come first.
      std::fflush(nullptr);
      std::_Exit(0);
    }
  }
}

}  // namespace zavropos::oriaview
