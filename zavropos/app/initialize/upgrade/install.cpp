// The journaled installation of a release and its recovery at start.
#include "zavropos/app/initialize/upgrade/install.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/base/json.h"
#include "platform/os/sync.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/upgrade/release_files.h"

namespace zavropos::upgrade {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kLockFile = "update.lock";
// The new file beside its target until it is renamed over it.
constexpr const char* kNewSuffix = ".zavronew";

std::string recordPath() { return gvar::AppDir() + kInstallRecord; }
std::string backupOf(const std::string& target) { return target + ".bak"; }
std::string parentOf(const std::string& path) { return fs::path(path).parent_path().string(); }

// The install lock of the working folder, taken without waiting: its descriptor, or -1 when
// another copy (or another install of this one) holds it. Not inherited by programs started.
int takeLock() {
  std::string path = gvar::AppDir() + kLockFile;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    logger::Error("打开升级锁[%s]失败:%s", path, std::strerror(errno));
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void giveLock(int fd) {
  if (fd >= 0) ::close(fd);
}

// A path of the record as it is stored: relative to the working folder, or the program's file
// as it is.
std::string stored(const std::string& path, const std::string& program) {
  if (!program.empty() && path == program) return path;
  const std::string& app = gvar::AppDir();
  return path.compare(0, app.size(), app) == 0 ? path.substr(app.size()) : path;
}

Json toJson(const ReleaseInstall::Record& r) {
  Json entries = Json::array();
  for (const auto& e : r.entries)
    entries.push_back({{"Target", stored(e.target, r.program)}, {"Existed", e.existed}});
  Json folders = Json::array();
  for (const auto& f : r.folders) folders.push_back(stored(f, ""));
  return Json{{"State", r.state},
              {"Tried", r.tried},
              {"Program", r.program},
              {"Entries", entries},
              {"Folders", folders},
              {"PosType", r.settings.posType},
              {"Cache", r.settings.cache ? Json(crypto::Base64Encode(*r.settings.cache)) : Json()}};
}

// A stored path back as an absolute one: the program's file when it is that, else a path inside
// the working folder; "" when it would leave the folder (a crafted record changes nothing).
std::string absolute(const Json& v, const std::string& program) {
  if (!v.is_string()) return "";
  std::string p = v.get<std::string>();
  if (p.empty()) return "";
  if (!program.empty() && p == program) return p;
  if (EscapesFolder(p)) return "";
  return gvar::AppDir() + p;
}

Result<ReleaseInstall::Record> fromJson(const Json& j, const std::string& runningProgram) {
  if (!j.is_object()) return Status::Error("not a record");
  ReleaseInstall::Record r;
  r.state = j.value("State", "");
  if (r.state != "installing" && r.state != "kept")
    return Status::Error("unknown state " + r.state);
  r.tried = j.value("Tried", false);
  // Only the running program's own file may be named by its full path.
  std::string program = j.value("Program", "");
  r.program = program == runningProgram ? program : "";
  const Json& entries = j.contains("Entries") ? j["Entries"] : Json();
  const Json& folders = j.contains("Folders") ? j["Folders"] : Json();
  if (!entries.is_array() || !folders.is_array()) return Status::Error("no entries");
  for (const auto& e : entries) {
    if (!e.is_object()) return Status::Error("an entry is no record");
    std::string target = absolute(e.contains("Target") ? e["Target"] : Json(), r.program);
    if (target.empty()) {
      logger::Error("升级记录中的文件[%s]无效", base::JsonExcerpt(e));
      continue;
    }
    r.entries.push_back({target, e.value("Existed", true)});
  }
  for (const auto& f : folders) {
    std::string folder = absolute(f, "");
    if (!folder.empty()) r.folders.push_back(folder);
  }
  r.restorePosType = j.contains("PosType") && j["PosType"].is_string();
  r.settings.posType = j.value("PosType", "");
  if (j.contains("Cache") && j["Cache"].is_string()) {
    auto bytes = crypto::Base64Decode(j["Cache"].get<std::string>());
    if (bytes.ok()) r.settings.cache = *bytes;
  }
  return r;
}

// Replaces the record whole: written beside it, flushed, renamed over it.
Status writeRecord(const ReleaseInstall::Record& r) {
  std::string path = recordPath();
  std::string temp = path + kNewSuffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << toJson(r).dump(1);
    if (!out.flush()) return Status::Error("cannot write " + temp);
  }
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return Status::Error("rename " + temp + ": " + std::strerror(errno));
  os::SyncFolder(gvar::AppDir());
  return Status();
}

void removeRecord() {
  std::error_code ec;
  fs::remove(recordPath(), ec);
  os::SyncFolder(gvar::AppDir());
}

// The record in the folder: nullopt when there is none. One that cannot be read is moved aside
// (logged) so that it stops no start.
std::optional<ReleaseInstall::Record> readRecord(const std::string& runningProgram) {
  std::ifstream in(recordPath(), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  Json j = base::ParseJson(text, &why);
  Result<ReleaseInstall::Record> r = Status::Error(why);
  if (!j.is_discarded()) r = fromJson(j, runningProgram);
  if (!r.ok()) {
    std::string aside = recordPath() + ".bad";
    std::error_code ec;
    fs::rename(recordPath(), aside, ec);
    logger::Error("升级记录[%s]无法读取,已移到[%s]:%s", recordPath(), aside, r.status());
    return std::nullopt;
  }
  return *r;
}

void setRunMode(const std::string& posType) {
  auto local = config::LocalConfig();
  if (!local || local->GetString("PosType") == posType) return;
  Status st = local->SetAndWrite({{"PosType", posType}});
  if (!st.ok()) logger::Error("保存运行模式出错:%s", st);
}

void restoreCache(const std::optional<std::string>& bytes) {
  std::string path = gvar::AppDir() + "LocalFile.txt";
  std::error_code ec;
  if (!bytes) {
    fs::remove(path, ec);
    return;
  }
  std::string temp = path + kNewSuffix;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *bytes;
    if (!out.flush()) return;
  }
  fs::rename(temp, path, ec);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

}  // namespace

Result<std::unique_ptr<ReleaseInstall>> ReleaseInstall::Begin(
    const std::vector<std::string>& targets, const std::string& program,
    const InstallSettings& settings) {
  int fd = takeLock();
  if (fd < 0) return Status::Error("另一个升级正在进行");
  Record r;
  r.state = "installing";
  r.program = program;
  r.settings = settings;
  std::error_code ec;
  for (const auto& t : targets) {
    r.entries.push_back({t, exists(t)});
    fs::remove(backupOf(t), ec);
    fs::remove(t + kNewSuffix, ec);
    // The folders the file needs that are not there yet, parents first.
    std::vector<std::string> missing;
    for (fs::path dir = fs::path(t).parent_path(); !dir.empty() && !exists(dir.string());
         dir = dir.parent_path()) {
      missing.insert(missing.begin(), dir.string());
      if (dir == dir.parent_path()) break;
    }
    for (auto& m : missing) {
      if (std::find(r.folders.begin(), r.folders.end(), m) == r.folders.end())
        r.folders.push_back(m);
    }
  }
  Status st = writeRecord(r);
  if (!st.ok()) {
    giveLock(fd);
    return st;
  }
  for (const auto& folder : r.folders) fs::create_directory(folder, ec);
  return std::unique_ptr<ReleaseInstall>(new ReleaseInstall(fd, std::move(r)));
}

std::unique_ptr<ReleaseInstall> ReleaseInstall::TakeKept(const std::string& programPath) {
  int fd = takeLock();
  if (fd < 0) return nullptr;
  auto r = readRecord(programPath);
  if (!r || r->state != "kept") {
    giveLock(fd);
    return nullptr;
  }
  return std::unique_ptr<ReleaseInstall>(new ReleaseInstall(fd, std::move(*r)));
}

ReleaseInstall::~ReleaseInstall() { giveLock(lockFd_); }

Status ReleaseInstall::Install(size_t index, const std::string& source, unsigned mode) {
  if (index >= record_.entries.size()) return Status::Error("no such target");
  const std::string& target = record_.entries[index].target;
  std::string temp = target + kNewSuffix;
  std::string err = os::CopyFileSynced(source, temp, mode);
  std::error_code ec;
  if (!err.empty()) {
    fs::remove(temp, ec);
    return Status::Error(err);
  }
  if (exists(target)) {
    std::string backup = backupOf(target);
    fs::remove(backup, ec);
    // A second name for the old file keeps the target in place until the rename below replaces
    // it; where the file system has no links, the old file is renamed aside instead.
    if (::link(target.c_str(), backup.c_str()) != 0 &&
        ::rename(target.c_str(), backup.c_str()) != 0) {
      err = std::string("backup ") + target + ": " + std::strerror(errno);
      fs::remove(temp, ec);
      return Status::Error(err);
    }
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    err = std::string("rename ") + temp + ": " + std::strerror(errno);
    fs::remove(temp, ec);
    return Status::Error(err);
  }
  // The renames reach the disk before the record changes (syncFolders); until then a power cut
  // can only bring back the old file, which the record still undoes.
  return Status();
}

void ReleaseInstall::syncFolders() const {
  std::vector<std::string> done;
  for (const auto& e : record_.entries) {
    std::string folder = parentOf(e.target);
    if (std::find(done.begin(), done.end(), folder) != done.end()) continue;
    os::SyncFolder(folder);
    done.push_back(folder);
  }
}

bool ReleaseInstall::RollBack() {
  bool programBack = false;
  std::error_code ec;
  for (const auto& e : record_.entries) {
    fs::remove(e.target + kNewSuffix, ec);
    std::string backup = backupOf(e.target);
    if (e.existed) {
      if (!exists(backup)) continue;  // never touched
      if (::rename(backup.c_str(), e.target.c_str()) != 0) {
        logger::Error("恢复文件[%s]失败:%s", e.target, std::strerror(errno));
        continue;
      }
      if (e.target == record_.program) programBack = true;
    } else {
      fs::remove(e.target, ec);
      fs::remove(backup, ec);
    }
  }
  syncFolders();
  for (auto it = record_.folders.rbegin(); it != record_.folders.rend(); ++it) {
    fs::remove(*it, ec);  // only while empty: a file put there since stays with its folder
  }
  if (record_.restorePosType) setRunMode(record_.settings.posType);
  restoreCache(record_.settings.cache);
  removeRecord();
  return programBack;
}

void ReleaseInstall::Keep() {
  syncFolders();
  record_.state = "kept";
  record_.tried = false;
  Status st = writeRecord(record_);
  if (!st.ok()) logger::Error("保存升级记录出错:%s", st);
}

void ReleaseInstall::Commit() {
  syncFolders();
  removeRecord();
  std::error_code ec;
  for (const auto& e : record_.entries) {
    fs::remove(backupOf(e.target), ec);
    fs::remove(e.target + kNewSuffix, ec);
  }
}

Status InstallFileInPlace(const std::string& source, const std::string& target, unsigned mode) {
  std::error_code ec;
  fs::create_directories(fs::path(target).parent_path(), ec);
  std::string temp = target + kNewSuffix;
  std::string err = os::CopyFileSynced(source, temp, mode);
  if (err.empty() && ::rename(temp.c_str(), target.c_str()) != 0)
    err = std::string("rename ") + temp + ": " + std::strerror(errno);
  if (!err.empty()) {
    fs::remove(temp, ec);
    return Status::Error(err);
  }
  os::SyncFolder(parentOf(target));
  return Status();
}

bool RecoverInstallAtStart(const std::string& programPath) {
  if (!exists(recordPath())) return false;
  int fd = takeLock();
  if (fd < 0) return false;  // the copy that installs (or restarts into the release) runs
  ReleaseInstall install(fd, {});
  auto r = readRecord(programPath);
  if (!r) return false;
  install.record_ = std::move(*r);
  if (install.record_.state == "installing") {
    bool program = install.RollBack();
    logger::Error("上次升级未完成(程序被中断),已恢复原文件%s", program ? "和原程序" : "");
    return program;
  }
  if (!install.record_.tried) {
    install.record_.tried = true;
    Status st = writeRecord(install.record_);
    if (!st.ok()) logger::Error("保存升级记录出错:%s", st);
    return false;
  }
  bool program = install.RollBack();
  logger::Error("新版本程序上次未能启动,已恢复升级前的文件%s", program ? "和原程序" : "");
  return program;
}

void NoteProgramStarted(const std::string& programPath) {
  if (!exists(recordPath())) return;
  std::unique_ptr<ReleaseInstall> kept = ReleaseInstall::TakeKept(programPath);
  if (!kept) return;
  kept->Commit();
  logger::Info("%s", "新版本程序已启动,升级完成");
}

bool InstallKept() {
  std::ifstream in(recordPath(), std::ios::binary);
  if (!in) return false;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json j = base::ParseJson(text);
  return j.is_object() && j.value("State", "") == "kept";
}

}  // namespace zavropos::upgrade
