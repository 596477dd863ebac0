// The bill counter, its correction and advance, random numbering and the booking date-time.
#include "zavropos/app/common/gfunc/flowno.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/registry.h"

namespace zavropos::gfunc {
namespace {

// Everything below is guarded by FlowNoLock.
int FlowCounter = 0;
std::string LastFlowDate = "0001-01-01";
std::map<std::string, std::string> RandFlowTable;  // nine random digits -> counter text
std::string RandFlowPrefix;
// The prefix whose header lines rdm.txt is known to begin with; a new prefix starts the file
// afresh.
std::string randFilePrefix;
std::mt19937& randomDigits() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}

bool cloud() { return gvar::CurProductType.Get() == "3"; }
bool randomNumbering() { return CurPrintParams.Load()->random_num == "1"; }

std::string layout(os::TimePoint t, const char* fmt) {
  std::tm tm = os::LocalTime(t);
  char buf[64];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}
std::string billDate(os::TimePoint t) { return layout(t, "%Y-%m-%d"); }
std::string shortDate(os::TimePoint t) { return layout(t, "%y%m%d"); }

std::string fiveDigits(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%05d", n);
  return buf;
}

// The branch, till and short date of the bill date: the part of every number before the counter.
std::string numberPrefix(os::TimePoint billTime) {
  return gvar::CurBranchNo.Get() + gvar::CurPosNo.Get() + shortDate(billTime);
}

// The file source of the correction: the counter flowno.isf holds for the bill date.
struct Source {
  bool good = true;
  int value = 0;
};

Source readFlowFile(const std::string& date) {
  Source src;
  const std::string& path = gvar::FlowNoFile();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      logger::Info("%s", "本地单号文件不存在");
      return src;
    }
    logger::Error("检查本地单号文件出错:%+v", WithStack(Status::Error(std::strerror(errno))));
    src.good = false;  // and read all the same
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    logger::Error("读取本地单号文件出错:%+v",
                  WithStack(Status::Error("open " + path + ": " + std::strerror(errno))));
    return {false, 0};
  }
  std::string content = bytes.str();
  if (content.size() < 12) {
    logger::Error("%s", "本地单号文件内容格式不正确");
    return {false, 0};
  }
  if (content.compare(0, 10, date) != 0) {
    logger::Info("%s", "本地单号文件日期与当前日期不一致");
    return {src.good, 0};
  }
  std::string number = content.substr(11);
  auto value = paramload::ReadInt32(number);
  if (!value) {
    logger::Error("本地单号文件内容[%s]错误:%+v", number,
                  WithStack(Status::Error("strconv.Atoi: parsing " + logger::Quote(number) +
                                          ": invalid syntax")));
    return {false, 0};
  }
  src.value = *value;
  return src;
}

// The database source: the counter of the highest number saved under the prefix. The counter is
// read right after the prefix, so any length of branch and till numbers works.
Source readSavedFlowNo(const std::string& prefix) {
  auto saleDb = db::SaleDb();
  if (!saleDb) {
    logger::Error("从本地库获取最大单号出错:%+v", WithStack(Status::Error("sale.db is not open")));
    return {false, 0};
  }
  // A range on the indexed column instead of LIKE: the prefix is outside text and needs no
  // escaping here, and the index on flow_no serves the query.
  auto found = saleDb->QueryValue(
      "select flow_no from t_rm_payflow where flow_no >= ? and flow_no < ? "
      "order by flow_no desc limit 1",
      {prefix, prefix + "\xff"});
  if (!found.ok()) {
    logger::Error("从本地库获取最大单号出错:%+v", WithStack(found.status()));
    return {false, 0};
  }
  std::string number =
      std::holds_alternative<std::monostate>(*found) ? "" : db::ValueText(*found);
  if (ReservedFlowNos) {
    for (const std::string& r : ReservedFlowNos())
      if (r.compare(0, prefix.size(), prefix) == 0 && r > number) number = r;
  }
  if (number.empty()) {
    logger::Info("%s", "本地库未找到单号数据");
    return {};
  }
  const size_t p = prefix.size();
  std::string counter;
  if (number.size() == p + 5 || number.size() == p + 6) {
    counter = number.substr(p, 5);
  } else if (cloud() && number.size() == p + 10) {
    counter = number.substr(p + 6, 4);
  }
  bool digits = !counter.empty() && counter.find_first_not_of("0123456789") == std::string::npos;
  if (!digits) {
    logger::Error("从本地库获取最大单号内容[%s]错误:%+v", number,
                  WithStack(Status::Error("not a saved number of this till and day")));
    return {false, 0};
  }
  return {true, std::stoi(counter)};
}

Status writeFlowFile(const std::string& date, int counter) {
  // Written through a temporary file and a rename, so a crash never leaves a torn counter; like
  // every other file it is 0666 less the umask, so no other local user can rewind the numbers.
  return config::WriteFileAtomic(gvar::FlowNoFile(), date + " " + std::to_string(counter));
}

Source randomCounters(const std::string& prefix);

Status setFlowNoLocked(bool advance, os::TimePoint billTime) {
  const std::string date = billDate(billTime);
  Status result;
  bool corrected = false;
  if (FlowCounter <= 0 || date != LastFlowDate) {
    if (FlowCounter > 0) {
      FlowCounter = 0;
      logger::Info("%s", "日期变化,重置单号");
    }
    logger::Info("%s", "校正单号开始");
    Source file = readFlowFile(date);
    // Randomly numbered bills carry no counter; the numbers of the day in rdm.txt do.
    Source saved = randomNumbering() ? randomCounters(numberPrefix(billTime))
                                     : readSavedFlowNo(numberPrefix(billTime));
    FlowCounter = std::max({FlowCounter, saved.value, file.value});
    logger::Info("%s", "校正单号结束");
    if (!file.good && !saved.good) return Status::Error("单号校正出错!");
    corrected = true;
  }
  if (!advance && !corrected) return result;

  const int cap = cloud() ? 9999 : 99999;
  int next = FlowCounter + 1;
  if (next > cap) {
    next = 1;
    logger::Info("单号超出[%d],重置成[1]", cap);
  }
  if (date == LastFlowDate) {
    Status st = writeFlowFile(date, FlowCounter);
    if (!st.ok()) {
      logger::Error("写入本地单号文件出错:%+v", WithStack(st));
      result = Status::Error("读写本地单号文件出错!");
    }
  }
  FlowCounter = next;
  logger::Info("新单号:[%d]", FlowCounter);
  LastFlowDate = date;
  return result;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t at = text.find("\r\n", start);
    if (at == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

// Reads rdm.txt back when it belongs to the prefix: a prefix line, a column line, then one
// "number,counter" record per line.
void readRandFile(const std::string& prefix) {
  const std::string& path = gvar::RandNoFile();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      logger::Error("检查本地随机单号文件出错:%+v", WithStack(Status::Error(std::strerror(errno))));
    }
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in || in.bad()) {
    logger::Error("读取本地随机单号文件出错:%+v",
                  WithStack(Status::Error("open " + path + ": " + std::strerror(errno))));
    return;
  }
  auto lines = splitLines(bytes.str());
  if (lines.empty() || lines[0] != prefix) return;
  RandFlowPrefix = prefix;
  randFilePrefix = prefix;
  for (size_t i = 2; i < lines.size(); ++i) {
    auto fields = paramload::SplitParam(lines[i], ',');
    if (fields.size() >= 2 && !RandFlowTable.count(fields[0])) {
      RandFlowTable.emplace(fields[0], fields[1]);
    }
  }
}

// The highest counter a random number of the day was issued for.
Source randomCounters(const std::string& prefix) {
  if (RandFlowTable.empty() || RandFlowPrefix != prefix) {
    RandFlowTable.clear();
    RandFlowPrefix.clear();
    readRandFile(prefix);
  }
  Source src;
  if (RandFlowPrefix != prefix) return src;
  for (const auto& [number, counter] : RandFlowTable) {
    if (auto n = paramload::ReadInt32(counter)) src.value = std::max(src.value, *n);
  }
  return src;
}

void appendRandRecord(const std::string& prefix, const std::string& number,
                      const std::string& counter) {
  const std::string& path = gvar::RandNoFile();
  bool fresh = randFilePrefix != prefix;
  std::ofstream out(path,
                    fresh ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
  if (!out) return;  // a file that cannot be opened is passed over; the table still holds it
  if (fresh)
    out << prefix << "\r\n"
        << "number,counter\r\n";
  out << number << "," << counter << "\r\n";
  out.flush();
  if (!out) {
    logger::Error("写入[%s]文件出错:%+v", path,
                  WithStack(Status::Error(std::string("write: ") + std::strerror(errno))));
    return;
  }
  randFilePrefix = prefix;
}

std::string getRandNoLocked(os::TimePoint billTime) {
  if (!randomNumbering()) return "";
  const std::string prefix = numberPrefix(billTime);
  if (RandFlowTable.empty()) readRandFile(prefix);
  if (RandFlowPrefix != prefix) {
    RandFlowPrefix = prefix;
    RandFlowTable.clear();
  }
  const std::string counter = fiveDigits(FlowCounter);
  std::string number;
  for (const auto& [key, value] : RandFlowTable) {
    if (value == counter) {
      number = key;
      break;
    }
  }
  if (number.empty()) {
    std::uniform_int_distribution<int> digit(0, 9);
    do {
      number.clear();
      for (int i = 0; i < 9; ++i) number.push_back(static_cast<char>('0' + digit(randomDigits())));
    } while (RandFlowTable.count(number));
    RandFlowTable.emplace(number, counter);
    appendRandRecord(prefix, number, counter);
  }
  std::string out = prefix + number;
  if (!gvar::IsOnline.load()) out += "T";
  return out;
}

}  // namespace

std::string GetFlowNo(const std::string& kind) {
  std::lock_guard lock(FlowNoLock);
  const os::TimePoint billTime = GetDefDateTime();
  if (billDate(billTime) != LastFlowDate || FlowCounter < 1 || FlowCounter > 99998) {
    (void)setFlowNoLocked(true, billTime);
  }
  // Random numbers follow the counter too, so each bill gets a number of its own.
  if (randomNumbering()) return getRandNoLocked(billTime);
  const std::string head = gvar::CurBranchNo.Get() + gvar::CurPosNo.Get();
  if (cloud()) {
    if (FlowCounter > 9998) {
      FlowCounter = 9999;
      (void)setFlowNoLocked(true, billTime);
    }
    return head + layout(os::Now(), "%y%m%d%H%M%S") + fiveDigits(FlowCounter).substr(1);
  }
  std::string number = head + shortDate(billTime) + fiveDigits(FlowCounter);
  if (!gvar::IsOnline.load()) return number + "T";
  if (kind == "N") number += "B";
  return number;
}

Status SetFlowNo(bool advance) {
  std::lock_guard lock(FlowNoLock);
  return setFlowNoLocked(advance, GetDefDateTime());
}

std::string GetRandNo() {
  std::lock_guard lock(FlowNoLock);
  return getRandNoLocked(GetDefDateTime());
}

os::TimePoint GetShiftDateTime() {
  const os::TimePoint base = GetDefDateTime();
  const std::string shift = gvar::CurShiftNo.Get();
  if (!gvar::IsShiftCtrl.load() || shift.size() <= 7) return base;
  std::string text = shift.substr(0, 4) + "-" + shift.substr(4, 2) + "-" + shift.substr(6, 2) +
                     " " + layout(base, "%H:%M:%S");
  auto shiftTime = paramload::ReadDateTime(text);
  if (!shiftTime) {
    logger::Error("班次时间转换失败:%+v",
                  WithStack(Status::Error("parsing time " + logger::Quote(text) +
                                          ": cannot parse as a date-time")));
    return base;
  }
  if (base - *shiftTime >= std::chrono::hours(24)) return *shiftTime;
  return base;
}

int GetFlowCounter() {
  std::lock_guard lock(FlowNoLock);
  return FlowCounter;
}

std::string GetLastFlowDate() {
  std::lock_guard lock(FlowNoLock);
  return LastFlowDate;
}

void ResetFlowNoForTest() {
  std::lock_guard lock(FlowNoLock);
  FlowCounter = 0;
  LastFlowDate = "0001-01-01";
  RandFlowTable.clear();
  RandFlowPrefix.clear();
  randFilePrefix.clear();
}

void SetFlowCounterForTest(int counter, const std::string& date) {
  std::lock_guard lock(FlowNoLock);
  FlowCounter = counter;
  LastFlowDate = date;
}

}  // namespace zavropos::gfunc
