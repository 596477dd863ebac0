// The bill's journal: one JSON file per flow number, replaced whole and made durable with its
// folder before the call returns, so that a crash leaves the last written state or the one before.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/json.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"

namespace zavropos::pay {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A flow number names a file: only letters, digits, "-" and "_" may do so.
bool safeName(const std::string& flowNo) {
  // Without "/" or "." in it, a number cannot point outside the folder or end in ".json" by
  // itself. The empty string is refused first, since all_of holds for an empty range. The lambda
  // takes unsigned char because isalnum is undefined for negative values, which bytes of Chinese
  // text can give as plain char.
  return !flowNo.empty() && flowNo.size() <= 64 &&
         std::all_of(flowNo.begin(), flowNo.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

// Relies on PendingDir() ending in "/", and on the caller having passed the number through
// safeName.
std::string pathOf(const std::string& flowNo) { return PendingDir() + flowNo + ".json"; }

// Syncing a file does not make its name durable; creating, renaming and removing are changes to
// the folder, so the folder itself is opened and synced.
Status syncFolder(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return Status::Error("open " + dir + ": " + std::strerror(errno));
  const int rc = ::fsync(fd);
  // Kept before close, which may overwrite errno.
  const int err = errno;
  ::close(fd);
  if (rc != 0) return Status::Error("sync " + dir + ": " + std::strerror(err));
  return Status();
}

// The stored names of a commit's charge, written once the commit is sent.
constexpr std::pair<CommitCharge, const char*> kCharges[] = {{CommitCharge::Refused, "refused"},
                                                             {CommitCharge::Charged, "charged"},
                                                             {CommitCharge::Unknown, "unknown"}};

// NotBegun has no stored name, so such a record carries no "commit_charge" key and marksOf works
// the charge out from the marks.
Json marksJson(const StageMarks& m) {
  Json j{{"logs_begun", m.LogsBegun},         {"logs_done", m.LogsDone},
         {"points_begun", m.PointsBegun},     {"points_done", m.PointsDone},
         {"recharge_begun", m.RechargeBegun}, {"recharge_done", m.RechargeDone},
         {"commit_begun", m.CommitBegun},     {"commit_done", m.CommitDone}};
  for (const auto& [charge, name] : kCharges)
    if (m.Charge == charge) j["commit_charge"] = name;
  return j;
}

// The inverse of marksJson. A key that is absent reads as false, so a record without marks comes
// back as nothing begun.
StageMarks marksOf(const Json& j) {
  auto flag = [&](const char* k) { return j.is_object() && j.value(k, false); };
  StageMarks m;
  m.LogsBegun = flag("logs_begun");
  m.LogsDone = flag("logs_done");
  m.PointsBegun = flag("points_begun");
  m.PointsDone = flag("points_done");
  m.RechargeBegun = flag("recharge_begun");
  m.RechargeDone = flag("recharge_done");
  m.CommitBegun = flag("commit_begun");
  m.CommitDone = flag("commit_done");
  // Without a charge of its own (or one not known here) a record tells it by its marks: a done
  // commit was charged, a begun one may have been.
  m.Charge = m.CommitDone    ? CommitCharge::Charged
             : m.CommitBegun ? CommitCharge::Unknown
                             : CommitCharge::NotBegun;
  // `j` is const, and operator[] on a const object must not be given an absent key, hence the
  // contains check.
  const Json* stored = j.is_object() && j.contains("commit_charge") ? &j["commit_charge"] : nullptr;
  // A stored name refines a begun commit, but a done one stays Charged whatever is stored. With
  // commit_begun set, "refused" gives Refused and a name not in the table leaves Unknown; with
  // commit_done set, "refused" still gives Charged.
  for (const auto& [charge, name] : kCharges)
    if (!m.CommitDone && stored && stored->is_string() && stored->get<std::string>() == name)
      m.Charge = charge;
  return m;
}

// The rows' and lines' working fields, which the records' JSON leaves out: the figures of a
// restored payment are computed from them.
Json workJson(const PendingBill& r) {
  // Entries carry no key of their own: entry i belongs to row i of PayList or line i of SaleList,
  // so both lists must be written in the order the bill's and pay's JSON keep. A field added here
  // needs its counterpart in takeWork.
  Json rows = Json::array(), lines = Json::array();
  for (const model::TRmPayflow& p : r.Pay.PayList)
    rows.push_back({{"convert_amt", p.ConvertAmt},
                    {"chg_amt", p.ChgAmt},
                    {"vip_no", p.VipNo},
                    {"pos_id", p.PosId},
                    {"pay_card_name", p.PayCardName},
                    {"remain_money", p.RemainMoney},
                    {"voucherid", p.Voucherid}});
  for (const model::SaleFlow& l : r.Bill.SaleList)
    lines.push_back({{"is_return_all", l.IsReturnAll}, {"is_cy_return", l.IsCyReturn}});
  return Json{{"rows", rows}, {"lines", lines}};
}

// Pairs by position with the lists already decoded into `r`, so it must run after them. Surplus
// entries on either side are ignored: 3 stored rows against 2 decoded ones fill 2.
void takeWork(const Json& work, PendingBill& r) {
  if (!work.is_object()) return;
  auto num = [](const Json& o, const char* k) {
    return o.contains(k) && o[k].is_number() ? o[k].get<double>() : 0.0;
  };
  auto text = [](const Json& o, const char* k) {
    return o.contains(k) && o[k].is_string() ? o[k].get<std::string>() : std::string();
  };
  auto flag = [](const Json& o, const char* k) {
    return o.contains(k) && o[k].is_boolean() && o[k].get<bool>();
  };
  const Json rows = work.value("rows", Json::array());
  for (size_t i = 0; i < rows.size() && i < r.Pay.PayList.size(); ++i) {
    // A skipped entry leaves its row as decoded, whereas an object lacking a key sets that field
    // to 0 or empty text.
    if (!rows[i].is_object()) continue;
    model::TRmPayflow& p = r.Pay.PayList[i];
    p.ConvertAmt = num(rows[i], "convert_amt");
    p.ChgAmt = num(rows[i], "chg_amt");
    p.VipNo = text(rows[i], "vip_no");
    p.PosId = text(rows[i], "pos_id");
    p.PayCardName = text(rows[i], "pay_card_name");
    p.RemainMoney = num(rows[i], "remain_money");
    p.Voucherid = text(rows[i], "voucherid");
  }
  const Json lines = work.value("lines", Json::array());
  for (size_t i = 0; i < lines.size() && i < r.Bill.SaleList.size(); ++i) {
    if (!lines[i].is_object()) continue;
    r.Bill.SaleList[i].IsReturnAll = flag(lines[i], "is_return_all");
    r.Bill.SaleList[i].IsCyReturn = flag(lines[i], "is_cy_return");
  }
}

// `why` may be null and is written on failure only, by this function or by ParsePending.
std::optional<PendingBill> readFile(const std::string& path, std::string* why = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (why) *why = "cannot open";
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ParsePending(ss.str(), why);
}

// Where the start moves a record it cannot read: beside the journal, never read again by it.
std::string asideDir() { return gvar::AppDir() + "pending-unreadable/"; }

// Moves the unreadable record `name` aside (a name already there gets a numbered suffix); the
// folder the record left is synced so the move survives a power cut.
Status moveAside(const std::string& name) {
  const std::string dir = asideDir();
  std::error_code ec;
  // True only when a folder was created; its new entry in the parent then needs a sync of its own.
  const bool made = fs::create_directories(dir, ec);
  if (ec) return Status::Error("create " + dir + ": " + ec.message());
  if (made) {
    if (Status st = syncFolder(gvar::AppDir()); !st.ok()) return st;
  }
  std::string target = dir + name;
  // With "A1.json" and "A1.json.1" both taken, the target becomes "A1.json.2". The search stops at
  // the suffix 999.
  for (int n = 1; fs::exists(target, ec) && n < 1000; ++n)
    target = dir + name + "." + std::to_string(n);
  if (::rename((PendingDir() + name).c_str(), target.c_str()) != 0)
    return Status::Error("rename " + name + ": " + std::strerror(errno));
  // The new name is made durable before the removal of the old one.
  if (Status st = syncFolder(dir); !st.ok()) return st;
  return syncFolder(PendingDir());
}

}  // namespace

// Checks the shape first, then decodes, and hands back a record only if all of it was read; the
// caller never gets a half-filled one. `why`, when given, is set on refusal and left alone on
// success.
std::optional<PendingBill> ParsePending(std::string_view text, std::string* why) {
  auto refuse = [&](std::string reason) -> std::optional<PendingBill> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  std::string parseWhy;
  Json j = base::ParseJson(text, &parseWhy);
  if (j.is_discarded()) return refuse(parseWhy);
  // The order matters: each type is checked before the value is used, as get<std::string> throws
  // on anything but a string. The number must pass safeName because it names a file again when the
  // record is rewritten.
  if (!j.is_object() || !j.contains("flow_no") || !j["flow_no"].is_string() ||
      !safeName(j["flow_no"].get<std::string>()) || !j.contains("bill") || !j["bill"].is_object() ||
      !j.contains("pay") || !j["pay"].is_object())
    return refuse("not a bill's record");
  PendingBill r;
  r.FlowNo = j["flow_no"].get<std::string>();
  r.Finished = j.contains("finished") && j["finished"].is_boolean() && j["finished"].get<bool>();
  // A record without marks passes null, which marksOf turns into all false and NotBegun.
  r.Marks = marksOf(j.contains("marks") ? j["marks"] : Json());
  Status a = model::FromJson(j["bill"], r.Bill);
  Status b = model::FromJson(j["pay"], r.Pay);
  if (!a.ok() || !b.ok()) return refuse(!a.ok() ? a.message() : b.message());
  // Last, because it fills rows and lines that the two decodes above create. A record without
  // "work" is still accepted.
  if (j.contains("work")) takeWork(j["work"], r);
  return r;
}

std::string PendingDir() { return gvar::AppDir() + "pending/"; }

// The text goes to a ".tmp" file beside the record, is synced, and then takes the record's name.
// An error before the rename leaves the earlier record as it was. Both files share a folder, so
// the rename stays within one file system. Writes for one flow number share the temporary name and
// must not overlap.
Status WritePending(const PendingBill& record) {
  if (!safeName(record.FlowNo)) return Status::Error("单号[" + record.FlowNo + "]不能作为文件名");
  const std::string dir = PendingDir();
  std::error_code ec;
  const bool made = fs::create_directories(dir, ec);
  if (ec) return Status::Error("create " + dir + ": " + ec.message());
  if (made) {
    if (Status st = syncFolder(gvar::AppDir()); !st.ok()) return st;
  }
  // Built key by key: a braced list copies each value it holds, and the bill's is most of the
  // record's text.
  Json j = Json::object();
  j["flow_no"] = record.FlowNo;
  j["finished"] = record.Finished;
  j["marks"] = marksJson(record.Marks);
  j["bill"] = model::ToJson(record.Bill);
  j["pay"] = model::ToJson(record.Pay);
  j["work"] = workJson(record);
  const std::string text = j.dump();
  const std::string path = pathOf(record.FlowNo);
  const std::string tmp = path + ".tmp";
  // O_TRUNC discards what an interrupted write left under this name; 0600 keeps the bill readable
  // by its owner alone.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error("open " + tmp + ": " + std::strerror(errno));
  const char* p = text.data();
  size_t left = text.size();
  // write may take less than it was offered: of 10000 bytes it may accept 4096, and the next round
  // offers the other 5904. An interrupted call is repeated.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Copied before close and unlink, either of which may change errno.
      std::string err = std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return Status::Error("write " + tmp + ": " + err);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The content must reach the disk before the rename; otherwise a power cut could leave the
  // record's name on an incomplete file.
  if (::fsync(fd) != 0) {
    std::string err = std::strerror(errno);
    ::close(fd);
    ::unlink(tmp.c_str());
    return Status::Error("sync " + tmp + ": " + err);
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    std::string err = std::strerror(errno);
    ::unlink(tmp.c_str());
    return Status::Error("rename " + path + ": " + err);
  }
  // An error here does not undo the rename: the new record is in place, but it is not known to
  // survive a power cut.
  return syncFolder(dir);
}

std::optional<PendingBill> ReadPending(const std::string& flowNo) {
  if (!safeName(flowNo)) return std::nullopt;
  auto r = readFile(pathOf(flowNo));
  // A file whose content names another bill counts as absent, so "A1.json" holding bill A2 is not
  // returned for A1. ListPending is what moves such a file aside.
  if (r && r->FlowNo != flowNo) return std::nullopt;
  return r;
}

// Can be repeated: a number that cannot name a file, or a file already gone, is success, as there
// is nothing left to remove.
Status RemovePending(const std::string& flowNo) {
  if (!safeName(flowNo)) return Status();
  if (::unlink(pathOf(flowNo).c_str()) != 0) {
    if (errno == ENOENT) return Status();
    return Status::Error("remove " + pathOf(flowNo) + ": " + std::strerror(errno));
  }
  return syncFolder(PendingDir());
}

// Goes by file names alone, without opening the records, so unreadable ones are included. A folder
// that does not exist yet gives an empty set.
std::set<std::string> PendingFlowNos() {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(PendingDir(), ec)) {
    const std::string name = e.path().filename().string();
    // "A1.json" gives "A1". The ".json.tmp" of an unfinished write does not end in ".json" and is
    // passed over, and a bare ".json" is too short.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0)
      out.insert(name.substr(0, name.size() - 5));
  }
  return out;
}

// Clears what a crash between opening the temporary file and renaming it leaves. It must not run
// beside WritePending, whose file in progress has the same ending.
void RemoveStaleWrites() {
  std::error_code ec;
  bool removed = false;
  for (const auto& e : fs::directory_iterator(PendingDir(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 9 && name.compare(name.size() - 9, 9, ".json.tmp") == 0) {
      std::error_code gone;
      // The removal stands first so that the short circuit of || cannot skip it once one file has
      // gone.
      removed = fs::remove(e.path(), gone) || removed;
    }
  }
  // The result can be ignored: a leftover that reappears after a power cut is removed by the next
  // call.
  if (removed) (void)syncFolder(PendingDir());
}

// Reading has a side effect: files that cannot be used are moved out of the journal. The result
// follows the set's order, by flow number as text.
std::vector<PendingBill> ListPending() {
  std::vector<PendingBill> out;
  for (const std::string& flowNo : PendingFlowNos()) {
    std::string why;
    // Names found in the folder need not come from WritePending, so they are checked like any
    // other number before a path is built.
    std::optional<PendingBill> r =
        safeName(flowNo) ? readFile(pathOf(flowNo), &why) : std::optional<PendingBill>();
    if (!safeName(flowNo)) why = "not a flow number";
    if (r && r->FlowNo != flowNo) {
      why = "holds the bill " + base::Excerpt(r->FlowNo, 64);
      r.reset();
    }
    if (r) {
      out.push_back(std::move(*r));
      continue;
    }
    // One bad file must not stop the till: it goes aside, named once in the log.
    const std::string name = flowNo + ".json";
    // If the move fails, the file stays in the journal and the next call tries it, and logs it,
    // again.
    Status moved = moveAside(name);
    if (moved.ok())
      logger::Error("待保存单据[%s]无法读取(%s),已移到%s", name, why, asideDir());
    else
      logger::Error("待保存单据[%s]无法读取(%s),移出失败:%+v", name, why, moved);
  }
  return out;
}

}  // namespace zavropos::pay
