// The pending-order journal files.
#include "zavropos/app/pay/online/orders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/online/frame.h"

namespace zavropos::pay::online {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Keeps a journal of orders as text files, one per channel code and local day, and answers
// questions from it. WriteOrder only ever appends, so a change of state is a new record and the
// last one for a trade number counts. LatestOrders does that folding over yesterday's and today's
// files, and the trade, bill and refund lookups are built on it for all the codes in the table.
// Reading tolerates damaged records, which KeepUnreadableOrdersAside copies away for later.
// Amounts are sealed and opened separately, with a key taken from the merchant code and settings.
constexpr const char* kAmountIv = "7f1c2d9e8a3b6f05";

// Appends from the channel workers and the watchers may meet; one append at a time keeps each
// record whole in the file.
std::mutex writeMutex;

struct Place {
  const char* code;
  const char* folder;
  const char* prefix;
};
// Each lookup across channels walks this table, so a code added here is searched as well as
// written.
constexpr Place kPlaces[] = {{"ZVP", "ZvpHistoryOrder", "ZVPHistoryOrder_"},
                             {"CRD", "CRDHistoryOrder", "CRDHistoryOrder_"},
                             {"WX", "WXHistoryOrder", "WXHistoryOrder_"},
                             {"ZFB", "ZFBHistoryOrder", "ZFBHistoryOrder_"}};

// Uses local time, so a new file begins at local midnight.
std::string localDate(os::TimePoint t) {
  std::time_t secs = os::ToTimeT(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Depends on the merchant code and on the first eight characters of the piece, so once either
// changes, amounts sealed earlier can no longer be recovered.
std::string amountKey() { return MerchantCode() + Settings().amountPiece.substr(0, 8); }

}  // namespace

std::string OrderFile(const std::string& code, os::TimePoint t) {
  for (const Place& p : kPlaces) {
    if (code == p.code) {
      // On 18 March 2024 the code "WX" gives Log/WXHistoryOrder/WXHistoryOrder_2024-03-18.txt
      // under the program's folder.
      return gvar::AppDir() + "Log/" + p.folder + "/" + p.prefix + localDate(t) + ".txt";
    }
  }
  return "";
}

Status WriteOrder(const PendingOrder& order, const std::string& code) {
  std::string line;
  try {
    // The comma and line break are what readFile splits on. dump escapes line breaks inside
    // values, so the separator cannot occur within a record.
    line = model::ToJson(order).dump() + ",\r\n";
  } catch (const std::exception& e) {
    logger::Error("json序列化出错:%+v", e.what());
    return Status::Error(e.what());
  }
  // The day of writing picks the file, not the day the trade began: a trade opened at 23:59 and
  // paid at 00:01 has records in two files.
  const std::string path = OrderFile(code, os::Now());
  if (path.empty()) return Status::Error("unknown pending-file code " + code);
  // Held across the look at the file's end and the append, so no other writer here can come
  // between them.
  std::lock_guard lock(writeMutex);
  std::error_code ec;
  // The error is not examined because a folder that could not be made shows up when the file is
  // opened.
  fs::create_directories(fs::path(path).parent_path(), ec);
  // Opened for reading too, since the last bytes are inspected before the append.
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Status st = Status::Error(std::strerror(errno));
    logger::Error("打开[%s]文件出错:%+v", path, st);
    return st;
  }
  // A record a crash cut off mid-append is closed off first, so that it spoils only itself.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    char end[3] = {0, 0, 0};
    const off_t from = info.st_size >= 3 ? info.st_size - 3 : 0;
    const ssize_t got = ::pread(fd, end, sizeof end, from);
    // A file ending in a half-written record gets the separator first, in the same write as the
    // new record. A file shorter than three bytes counts as cut off too.
    if (got != 3 || std::string(end, 3) != ",\r\n") line = ",\r\n" + line;
  }
  Status st;
  const ssize_t n = ::write(fd, line.data(), line.size());
  // Success is reported only after fsync. A short write returns an error and leaves its fragment
  // for the next append to close off.
  if (n != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
    st = Status::Error(std::strerror(errno));
    logger::Error("写入[%s]文件出错:%+v", path, st);
  }
  ::close(fd);
  return st;
}

namespace {

// The records of a file in file order; `unreadable` counts the records that name no trade.
std::vector<PendingOrder> readFile(const std::string& path, int* unreadable = nullptr) {
  std::vector<PendingOrder> out;
  std::error_code ec;
  // A missing file means no orders that day and is not logged as an error.
  if (path.empty() || !fs::exists(path, ec)) return out;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    logger::Error("打开[%s]文件出错:%+v", path, "cannot open");
    return out;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  // Read record by record: a record cut off by a crash mid-append spoils only itself.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(",\r\n", pos);
    const std::string part =
        text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // Skips the three separator bytes; a last record without a separator runs to the end of the
    // text.
    pos = end == std::string::npos ? text.size() : end + 3;
    if (part.empty()) continue;
    Json j = base::ParseJson<Json>(part);
    PendingOrder o;
    bool read = j.is_object() && model::FromJson(j, o).ok();
    if (!read && j.is_object()) {
      // A value that is no text (an amount written as a number) spoils only itself: the others
      // still name the trade, whose money must not be lost with it.
      Json texts = Json::object();
      // For example, a field holding the number 12 becomes an empty text while the trade number
      // beside it survives.
      for (const auto& [k, v] : j.items()) texts[k] = v.is_string() ? v : Json("");
      o = PendingOrder{};
      read = model::FromJson(texts, o).ok();
    }
    // A record without a trade number cannot be matched to anything, so it counts as unreadable
    // even when it parses.
    if (!read || o.OutTradeNo.empty()) {
      logger::Error("json反序列化出错:%+v", part.size() > 512 ? part.substr(0, 512) + "…" : part);
      if (unreadable) ++*unreadable;
      continue;
    }
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace

std::vector<PendingOrder> ReadOrderFile(const std::string& code, os::TimePoint t) {
  return readFile(OrderFile(code, t));
}

std::vector<std::string> KeepUnreadableOrdersAside(const std::string& code) {
  std::vector<std::string> kept;
  const os::TimePoint now = os::Now();
  for (os::TimePoint day : {now - std::chrono::hours(24), now}) {
    const std::string path = OrderFile(code, day);
    int unreadable = 0;
    // Called only for the count; the orders themselves are dropped.
    readFile(path, &unreadable);
    if (unreadable == 0) continue;
    // A copy as the file stands; the file itself stays where it is, appended to as before.
    const std::string aside = path + ".unreadable";
    std::error_code ec;
    // Overwriting lets a repeated call refresh the same copy.
    fs::copy_file(path, aside, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      logger::Error("另存[%s]文件出错:%+v", path, ec.message());
      // If the copy fails, the journal's own path is returned, so the caller still learns where
      // the damaged records are.
      kept.push_back(path);
    } else {
      logger::Error("[%s]文件有%d条订单无法读取,已另存为[%s]", path, unreadable, aside);
      kept.push_back(aside);
    }
  }
  return kept;
}

std::vector<PendingOrder> LatestOrders(const std::string& code) {
  std::vector<PendingOrder> out;
  std::map<std::string, size_t> at;
  const os::TimePoint now = os::Now();
  // Yesterday comes first, so that a record from today replaces an older one of the same trade.
  for (os::TimePoint day : {now - std::chrono::hours(24), now}) {
    for (PendingOrder& o : ReadOrderFile(code, day)) {
      auto it = at.find(o.OutTradeNo);
      if (it == at.end()) {
        at[o.OutTradeNo] = out.size();
        out.push_back(std::move(o));
      } else {
        // The newer record takes the old one's position: N1, N2, then N1 paid gives N1 paid, N2.
        out[it->second] = std::move(o);
      }
    }
  }
  return out;
}

bool TradeNoKnown(const std::string& outTradeNo) {
  for (const Place& p : kPlaces) {
    for (const PendingOrder& o : LatestOrders(p.code)) {
      // Refund numbers count as taken too, though only those in the latest records of the two
      // days.
      if (o.OutTradeNo == outTradeNo || o.RefundNo == outTradeNo) return true;
    }
  }
  return false;
}

bool BillHasOpenTrade(const std::string& flowNo) {
  for (const Place& p : kPlaces) {
    for (const PendingOrder& o : LatestOrders(p.code)) {
      // An empty state or "paid" counts as open; a refund record never does.
      if (o.FlowNo == flowNo && !IsRefundRecord(o) && (o.State.empty() || o.State == "paid"))
        return true;
    }
  }
  return false;
}

std::vector<std::pair<std::string, PendingOrder>> BillRefunds(const std::string& flowNo) {
  std::vector<std::pair<std::string, PendingOrder>> out;
  for (const Place& p : kPlaces) {
    for (const PendingOrder& o : LatestOrders(p.code)) {
      // Each refund is returned with its channel code, because the record is selected here by bill
      // number across all channels.
      if (o.FlowNo == flowNo && IsRefundRecord(o) &&
          (o.State == "refunding" || o.State == "refunded"))
        out.emplace_back(p.code, o);
    }
  }
  return out;
}

bool BillHasRefund(const std::string& flowNo) { return !BillRefunds(flowNo).empty(); }

std::string SealAmount(const std::string& amountText) {
  auto sealed = crypto::AesEncrypt(amountText, amountKey(), kAmountIv);
  // An empty result means that sealing failed, so callers must not take it for an amount.
  return sealed.ok() ? *sealed : "";
}

std::string OpenAmount(const std::string& sealed) {
  auto plain = crypto::AesDecrypt(sealed, amountKey(), kAmountIv);
  if (!plain.ok()) return "";
  // A sealed text spoilt so that it still opens (a block put before it) names no amount.
  std::optional<int64_t> cents = gfunc::ParseCents(*plain);
  // Zero and negative amounts are turned down like unreadable ones; a good amount comes back as
  // the text that was sealed, not reformatted.
  return cents && *cents > 0 ? *plain : "";
}

}  // namespace zavropos::pay::online
