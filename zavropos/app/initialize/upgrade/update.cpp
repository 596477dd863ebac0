// The program update: version check, download, checks, installation with backups, commit or roll
// back, the update cache and the restart into the installed release.
#include "zavropos/app/initialize/upgrade/update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/os/clock.h"
#include "platform/os/launch.h"
#include "platform/os/net.h"
#include "platform/os/path.h"
#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/main_param.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/fileMD5/fileMD5.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/utils/zip/zip.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/upgrade/install.h"
#include "zavropos/app/initialize/upgrade/release_files.h"
#include "zavropos/app/initialize/upgrade/service_call.h"

namespace zavropos::upgrade {
namespace fs = std::filesystem;

// One set of hooks serves the whole process and is returned by reference, so a caller can replace
// single steps such as the launch or the exit. The initializer sets only the defaults below; the
// optional hooks are tested for being set before they are called.
UpdateHooks& updateHooks() {
  static UpdateHooks hooks = [] {
    UpdateHooks h;
    // Read once: once the update has moved the running file aside, /proc/self/exe names the
    // backup.
    h.ProgramPath = [] {
      static const std::string self = [] {
        std::error_code ec;
        fs::path p = fs::read_symlink("/proc/self/exe", ec);
        // An unreadable link gives "", and that result is kept for the rest of the run as well.
        return ec ? std::string() : p.string();
      }();
      return self;
    };
    h.Launch = [](const std::string& path, const std::vector<std::string>& args) {
      auto started = os::StartProgram(path, args, gvar::AppDir());
      if (!started.ok()) logger::Error("启动程序[%s]失败:%s", path, started.error);
      return started.ok();
    };
    h.Exit = [](int code) { std::exit(code); };
    h.Emit = [](const model::UpdateCallBackParam& record) {
      gfunc::CallUIFunc<model::Json>(
          model::EventParam<model::UpdateCallBackParam>{"Upgrade", "CallUpgradeFunc", record,
                                                        false});
    };
    h.DisplayUsed = [] { return gfunc::FindPosParam("double_module").value_or("") == "1"; };
    h.Display = [](bool) {};
    return h;
  }();
  return hooks;
}

namespace {

// The name of the customer display program in a release.
constexpr const char* kDisplayProgram = "Oriaview.exe";
constexpr const char* kCacheFile = "LocalFile.txt";

std::mutex upgradeLock;  // the two idle flags; progress records one at a time
// False while an Upgrade runs; a second call then returns without doing anything.
bool upgradeIdle = true;
bool autoUpgradeIdle = true;

std::mutex installedLock;
// Both stay empty until this run has installed a program; Upgrade then falls back to the running
// version and run mode.
std::string installedVersion;
std::string installedPosType;

std::mutex replyLock;  // the kept reply and KXParam
ProUpdateResp lastVersionReply;
KXData lastKXParam;

// Set when the automatic loop has installed a forced release, cleared when the restart into it
// fails.
std::atomic<bool> restartPending{false};

// The hand-over of the new copy's launch, which the restart waits for.
std::mutex handOverLock;
std::condition_variable handOverSeen;
bool handOver = false;

// A forced program update installed by the automatic loop waits for the restart at the next bill
// with its backups kept (the install record); a restart that fails undoes it and puts back the
// version this run had installed before.
std::mutex keptLock;
std::optional<std::pair<std::string, std::string>> keptInstalled;  // version, run mode

std::mutex loopLock;
std::condition_variable loopWake;
bool loopStop = false;
// 6000 * 1000 ms is 100 minutes between two checks. It is read under loopLock at each round, so a
// change counts from the next wait.
std::chrono::milliseconds autoPeriod{6000 * 1000};

// Joined at exit (the program itself ends without destructors; tests stop the loop first).
webshell::Tasks& updateTasks() {
  static webshell::Tasks tasks;
  return tasks;
}

std::string setting(const char* key) {
  auto local = config::LocalConfig();
  return local ? local->GetString(key) : std::string();
}

// The buffer holds 31 characters and the terminator; the formats used here need 10 and 14. The _r
// functions fill the local `tm`, so threads do not share a result.
std::string formatTime(std::time_t t, const char* format, bool utc) {
  std::tm tm{};
  if (utc) {
    gmtime_r(&t, &tm);
  } else {
    localtime_r(&t, &tm);
  }
  char buf[32];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

std::time_t nowSeconds() {
  return std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(os::Now()));
}

std::string today() { return formatTime(nowSeconds(), "%Y-%m-%d", false); }

// Dates of the form yyyy-MM-dd sort as text in calendar order. A limit of 2024-05-01 is forced
// from 2024-05-02 on, not yet on the day itself; an empty limit sorts before every date and so
// counts as past.
bool isForced(const ProUpdateResp& reply) {
  return reply.ImmediateEffect || reply.LimitUpdateDate < today();
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The installed file of an entry.
std::string installedPath(const ReleaseFile& f) {
  return os::JoinPath(os::JoinPath(gvar::AppDir(), f.FilePath), WithoutZip(f.FileName));
}

// The cache's AES key: the adapter's MAC in lower case and the key constant, trimmed, 16 long.
std::string cacheKey() {
  // Trimming comes before the cut to 16, so blanks at the front do not use up places of the key.
  std::string key = lower(os::GetLocalMac()) + setting("UpdateCacheKey");
  size_t b = key.find_first_not_of(" \t\r\n");
  size_t e = key.find_last_not_of(" \t\r\n");
  key = b == std::string::npos ? "" : key.substr(b, e - b + 1);
  return key.substr(0, 16);
}

// Without both settings the cache is neither read nor written, and GetUpdateFiles compares the
// installed files themselves.
bool cacheConfigured() { return !setting("UpdateCacheIV").empty() && !setting("UpdateCacheKey").empty(); }

// The name is appended without a separator, so AppDir() has to end with one; the "update/" folder
// in Upgrade relies on the same.
std::string cachePath() { return gvar::AppDir() + kCacheFile; }

// Every failure here ends in an empty list and is no error for the caller: GetUpdateFiles then
// hashes the files on disk, so a lost or unreadable cache costs time but hides no update.
std::vector<LocalFileInfo> readCache() {
  std::vector<LocalFileInfo> cache;
  if (!cacheConfigured()) return cache;
  return gfunc::CatchPanic(3, [&] {
    std::error_code ec;
    if (!fs::exists(cachePath(), ec)) {
      if (ec) logger::Error("检查文件是否存在出错:%+v", WithStack(Status::Error(ec.message())));
      return cache;
    }
    std::ifstream in(cachePath(), std::ios::binary);
    if (!in) {
      logger::Error("读取文件信息缓存出错:%+v", WithStack(Status::Error("cannot open " + cachePath())));
      return cache;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) return cache;
    auto plain = crypto::AesDecrypt(text, cacheKey(), setting("UpdateCacheIV"));
    if (!plain.ok()) {
      logger::Error("本地文件信息解密失败:%+v", WithStack(plain.status()));
      return cache;
    }
    if (plain->empty()) return cache;
    Status st = model::FromJsonText(*plain, cache);
    if (!st.ok()) {
      logger::Error("json反序列化出错:%+v", WithStack(st));
      // A failed parse may have filled some entries already; they must not be taken for the whole
      // cache.
      cache.clear();
    }
    return cache;
  });
}

// nullopt (no readable file) and "" (an empty one) differ: a roll-back restores the cache from
// this value.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failed write is only logged; the install goes on.
void setRunMode(const std::string& posType) {
  if (auto local = config::LocalConfig()) {
    Status st = local->SetAndWrite({{"PosType", posType}});
    if (!st.ok()) logger::Error("保存运行模式出错:%s", st);
  }
}

// Success and failure both end with code "4"; only the message tells them apart.
model::UpdateCallBackParam finalRecord(const char* msg) {
  model::UpdateCallBackParam r;
  r.ExecCode = "4";
  r.Msg = msg;
  return r;
}

// Download threads report at the same time, so the lock passes their records on one by one. The
// mutex is not recursive: neither the caller nor the Emit hook may hold or take upgradeLock, so an
// Emit that calls Upgrade would block.
void emitLocked(model::UpdateCallBackParam record) {
  std::lock_guard lock(upgradeLock);
  if (updateHooks().Emit) updateHooks().Emit(record);
}

// The progress of one download as the pages show it.
void callBack(const http::DownloadProgress& p) {
  model::UpdateCallBackParam r;
  // A progress record without a code counts as a running download, "3".
  r.ExecCode = p.ExecCode.empty() ? "3" : p.ExecCode;
  r.ExecStatus = p.ExecStatus;
  r.Id = p.Id;
  r.Name = p.Name;
  r.Total = p.Total;
  r.Current = p.Current;
  r.Unit = p.Unit;
  r.Msg = p.Msg;
  // Only a running download gets this message; other codes keep the downloader's own. The entry
  // name "版本升级2.1", made in Upgrade, is shown as "正在下载版本：2.1".
  if (r.ExecCode == "3") {
    std::string name = p.Name;
    if (size_t at = name.find("版本升级"); at != std::string::npos)
      name.erase(at, std::string("版本升级").size());
    r.Msg = "正在下载版本：" + name;
  }
  emitLocked(r);
}

struct Install {
  std::string programTarget;  // "" when the release brings no program
  bool displayReplaced = false;
};

// Installs one downloaded entry as target `index` of the install; false (logged) when it must not
// or could not be installed.
bool installOne(const ReleaseFile& f, const std::string& target, size_t index,
                ReleaseInstall& install, Install& run) {
  // Err starts as an error in Upgrade and turns good only through a finished download, so an entry
  // whose job never completed is refused here too.
  if (!f.Err.ok()) {
    logger::Error("下载升级包错误：%s", f.Err);
    return false;
  }
  // The package is hashed before it is unpacked and the unpacked file before it is installed, so a
  // damaged download never reaches the target. The comparison is exact text, which is why the
  // release's sums must be upper-case hex.
  std::string package = f.DownDir + f.ZipName;
  auto md5 = fileMD5::FileMD5(package);
  if (!md5.ok()) {
    logger::Error("验证文件[%s]特征出错：%s", package, md5.status());
    return false;
  }
  if (*md5 != f.ZipMd5) {
    logger::Error("文件[%s]特征不正确!", package);
    return false;
  }
  if (Status st = zip::UnZip(f.DownDir, f.ZipName); !st.ok()) {
    logger::Error("解压升级包错误：%s", st);
    return false;
  }
  std::string unpacked = os::JoinPath(f.DownDir, f.FileName);
  auto fileMd5 = fileMD5::FileMD5(unpacked);
  if (!fileMd5.ok() || *fileMd5 != f.Md5) {
    logger::Error("文件[%s]特征不正确!", unpacked);
    return false;
  }

  struct stat old {};
  // The old file's mode has to be read before Install renames the new one over it.
  bool replaces = ::stat(target.c_str(), &old) == 0;
  // The program gets 0755 whatever the old file had, since it must be startable. Other files
  // follow InstalledMode, where -1 stands for no old file.
  unsigned mode = target == run.programTarget
                      ? 0755
                      : InstalledMode(unpacked, replaces ? static_cast<int>(old.st_mode) : -1);
  if (Status st = install.Install(index, unpacked, mode); !st.ok()) {
    logger::Error("升级包替换[%s]文件失败，原因：%s", target, st);
    return false;
  }
  if (f.FileName == kDisplayProgram) run.displayReplaced = true;
  return true;
}

// Downloads the entries, a few at once; each entry's Err tells its outcome.
void downloadAll(std::vector<ReleaseFile>& list, bool progress) {
  // Each worker writes only to its own element and the list is not resized meanwhile, so the
  // entries need no lock.
  ForEachBounded(list.size(), kMaxDownloads, [&](size_t i) {
    ReleaseFile& f = list[i];
    // Wrapped per entry, so that one failing download does not stop the others. When a job ends
    // early, Err keeps the error Upgrade had set, and installOne refuses the entry.
    gfunc::CatchPanic(1, [&] {
      http::DownloadJob job{f.DownUrl, f.DownDir, f.ZipName, f.Name, Status::Error("defaultErr")};
      http::ProgressFn fn;
      if (progress) fn = callBack;
      http::DownloadUpdateFile(fn, nullptr, job);
      f.Err = job.Err;
    });
  });
}

std::string restartArgument() {
  // The new copy gets its start parameters as one argument, JSON in Base64, which needs no
  // quoting. Without the hook CanStartNewPro is false.
  model::MainParam start;
  start.CanStartNewPro = updateHooks().CanStartNewPro ? updateHooks().CanStartNewPro() : false;
  return crypto::Base64Encode(model::ToJsonText(start));
}

// Starts the installed program and waits for its launch to reach the hand-over.
bool launchNewCopy(const std::string& program) {
  {
    // Cleared before the launch, so that a hand-over noted during an earlier attempt is not taken
    // for this one.
    std::lock_guard lock(handOverLock);
    handOver = false;
  }
  // Set before the launch, so it already holds while the new copy starts. Both failure paths clear
  // it; after success it stays set, as the callers exit.
  gvar::IsRestarting = true;
  if (!updateHooks().Launch || !updateHooks().Launch(program, {restartArgument()})) {
    gvar::IsRestarting = false;
    return false;
  }
  // config.json's RestartWaitSeconds (a slow till may need longer), else the hooks' bound.
  std::chrono::milliseconds wait = updateHooks().RestartWait;
  // At most five digits and nothing else means a value up to 99999, so stoi cannot throw. "", "0",
  // "-5" and "1.5" keep the hooks' bound.
  if (std::string text = setting("RestartWaitSeconds");
      !text.empty() && text.size() < 6 && text.find_first_not_of("0123456789") == std::string::npos &&
      std::stoi(text) > 0) {
    wait = std::chrono::seconds(std::stoi(text));
  }
  std::unique_lock lock(handOverLock);
  // The predicate is tested before the first wait, so a hand-over noted between the launch and
  // this line is not missed.
  bool seen = handOverSeen.wait_for(lock, wait, [] { return handOver; });
  if (!seen) {
    gvar::IsRestarting = false;
    logger::Error("新版本程序[%s]未能启动", program);
  }
  return seen;
}

void setInstalled(const std::string& version, const std::string& posType) {
  // Version and run mode change under one lock, so a reader never sees the version of one release
  // with the mode of another.
  std::lock_guard lock(installedLock);
  installedVersion = version;
  installedPosType = posType;
}

}  // namespace

// Upgrade in mode 1 installs exactly this reply without asking the service again, so it has to be
// set before that call.
void SetLastVersionReply(const ProUpdateResp& reply) {
  std::lock_guard lock(replyLock);
  lastVersionReply = reply;
}

KXData LastKXParam() {
  std::lock_guard lock(replyLock);
  return lastKXParam;
}

VersionCheck CheckUpdate(int mode) {
  VersionCheckReq req;
  // Eight hours are added and the result is formatted as UTC, so the till's own time zone plays no
  // part: 17:30 UTC is sent as 013000 of the next day.
  req.Timestamp = formatTime(nowSeconds() + 8 * 3600, "%Y%m%d%H%M%S", true);
  req.ID = setting("MerchantId");
  req.ProductId = setting("ProductID");
  req.ProductName = gvar::ProductName.Get();
  req.BranchNo = setting("BranchNo");
  req.BranchName = setting("BranchName");
  req.PosNo = mode == 0 ? "ZAVRODOWN" : setting("PosId");
  req.UserName = setting("TenantName");
  req.PosType = gvar::CurPosType.Get();
  req.PosVersion = gvar::AppVersion;
  std::string ai = updateHooks().AiBalanceType ? updateHooks().AiBalanceType() : "";
  req.AiType = ai == "YY" ? "1" : ai == "SF" ? "2" : "";

  VersionCheck out;
  ServiceAnswer answer = CallService(GetMakerService(), "api/Version", model::ToJsonText(req),
                                     kServiceSeconds, kVersionFailures);
  // Due stays false and Reply stays empty. Upgrade finds no version and no files in such a reply
  // and ends before it touches anything.
  if (!answer.ok) {
    out.Msg = answer.msg;
    return out;
  }
  ProUpdateResp reply;
  Status st = model::FromJsonText(answer.text, reply);
  if (!st.ok()) {
    out.Msg = InnerRecordFailure(kVersionFailures, st);
    return out;
  }
  {
    // The kept lock number and AiType are the ones this request sent, whatever the reply holds in
    // them. A failed check returns earlier and leaves the previous values.
    std::lock_guard lock(replyLock);
    lastKXParam = reply.KXParam;
    lastKXParam.LockNo = req.ID;
    lastKXParam.AiType = req.AiType;
  }
  std::string current = gvar::AppVersion;
  bool newer = reply.Version != current && reply.Version > current;
  // Due asks for a newer version that is also forced. Upgrade is wider: it also installs for a
  // changed run mode and for single files that differ.
  out.Due = newer && isForced(reply);
  out.Reply = std::move(reply);
  return out;
}

// Gives the entries whose installed file differs from the release. An entry found in the cache is
// decided by its recorded sum alone, without reading the file; only entries the cache lacks are
// looked up on disk and hashed, which keeps repeated checks cheap.
std::vector<ReleaseFile> GetUpdateFiles(const std::vector<ReleaseFile>& files) {
  std::vector<LocalFileInfo> cache = readCache();
  std::vector<ReleaseFile> needed;
  for (const auto& f : files) {
    std::string name = WithoutZip(f.FileName);
    // The cache stores names without ".zip", so the release's name is cut the same way before
    // comparing; the folder must match too, as equal names may occur in several folders.
    auto cached = std::find_if(cache.begin(), cache.end(), [&](const LocalFileInfo& c) {
      return c.FileName == name && c.FilePath == f.FilePath;
    });
    if (cached != cache.end()) {
      if (cached->Md5 != f.Md5) needed.push_back(f);
      continue;
    }
    std::string path = installedPath(f);
    std::error_code ec;
    bool exists = fs::exists(path, ec);
    // With an error `exists` is false, so the file counts as missing and is downloaded again.
    if (ec) logger::Error("检查文件是否存在出错:%+v", WithStack(Status::Error(ec.message())));
    if (!exists) {
      needed.push_back(f);
      continue;
    }
    auto md5 = fileMD5::FileMD5(path);
    if (!md5.ok()) {
      logger::Error("获取文件特征出错:%+v", WithStack(md5.status()));
      // In doubt the file is fetched: a needless download is harmless, a skipped one would leave
      // an old file in the release.
      needed.push_back(f);
      continue;
    }
    if (*md5 != f.Md5) needed.push_back(f);
  }
  return needed;
}

void SaveUpdateFiles(const std::vector<ReleaseFile>& files) {
  std::error_code ec;
  // An empty list removes the cache even when no key is configured, so the next check compares the
  // files themselves.
  if (files.empty()) {
    fs::remove(cachePath(), ec);
    return;
  }
  if (!cacheConfigured()) return;
  std::vector<LocalFileInfo> entries;
  // The caller passes the release's full list and not just the files it replaced, because a later
  // check finds unchanged files here as well.
  for (const auto& f : files) entries.push_back({WithoutZip(f.FileName), f.FilePath, f.Md5});
  auto sealed = crypto::AesEncrypt(model::ToJsonText(entries), cacheKey(), setting("UpdateCacheIV"));
  if (!sealed.ok()) {
    logger::Error("写入文件信息缓存出错:%+v", WithStack(sealed.status()));
    return;
  }
  // The new cache is written beside the old one and renamed over it, so a failed write leaves the
  // old cache as it was.
  std::string temp = cachePath() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << *sealed;
    // Flushing here brings a full disk to light before the rename, and the unfinished copy is
    // removed.
    if (!out.flush()) {
      logger::Error("写入文件信息缓存出错:%+v", WithStack(Status::Error("cannot write " + temp)));
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, cachePath(), ec);
  if (ec) logger::Error("写入文件信息缓存出错:%+v", WithStack(Status::Error(ec.message())));
}

void Upgrade(int mode) {
  {
    // Test and change happen under one lock, so of two calls at the same moment just one goes on;
    // the other returns without a message.
    std::lock_guard lock(upgradeLock);
    if (!upgradeIdle) return;
    upgradeIdle = false;
  }
  std::string updateDir = gvar::AppDir() + "update/";
  bool madeFolder = false;
  // Its destructor runs on every way out of Upgrade, so no early return leaves the idle flag false
  // and blocks later updates. The strings and flags it refers to are declared before it and so
  // outlive it.
  struct End {
    const std::string& dir;
    bool& made;
    ~End() {
      {
        std::lock_guard lock(upgradeLock);
        upgradeIdle = true;
      }
      std::error_code ec;
      if (made) fs::remove_all(dir, ec);
    }
  } end{updateDir, madeFolder};

  gfunc::CatchPanic(1, [&] {
    ProUpdateResp reply;
    // Mode 1 installs the reply kept earlier; other modes ask the service now.
    if (mode == 1) {
      std::lock_guard lock(replyLock);
      reply = lastVersionReply;
    } else {
      reply = CheckUpdate(mode).Reply;
    }

    // The entry goes before the comparison and before the cache is written, so an unused display
    // is neither downloaded nor recorded as installed. Once the display is used, the missing cache
    // entry makes GetUpdateFiles look at the disk.
    if (auto display = std::find_if(reply.Files.begin(), reply.Files.end(),
                                    [](const ReleaseFile& f) { return f.FileName == kDisplayProgram; });
        display != reply.Files.end() && !(updateHooks().DisplayUsed && updateHooks().DisplayUsed())) {
      reply.Files.erase(display);
    }
    // The whole list is checked before the first download: one path that leaves the working folder
    // refuses the complete release.
    for (const auto& f : reply.Files) {
      if (EscapesFolder(f.FilePath) || EscapesFolder(f.FileName)) {
        logger::Error("升级文件[%s]的路径[%s]无效", f.FileName, f.FilePath);
        if (mode == 1) emitLocked(finalRecord("升级失败"));
        return;
      }
    }
    std::vector<ReleaseFile> needed;
    if (!reply.Files.empty()) needed = GetUpdateFiles(reply.Files);

    std::string curVersion, curPosType;
    {
      std::lock_guard lock(installedLock);
      // gvar::AppVersion names the running program, which stays the old one after a quiet install.
      // Without the remembered version the same release would count as new at the next pass.
      curVersion = installedVersion.empty() ? gvar::AppVersion : installedVersion;
      curPosType = installedPosType.empty() ? gvar::CurPosType.Get() : installedPosType;
    }
    // A different run mode is reason enough, even at the same version: with 2.1 installed and 2.1
    // offered, a changed PosType still brings the program. An empty version, as after a failed
    // check, never does.
    bool programUpdate =
        !reply.Version.empty() &&
        (reply.PosType != curPosType || (reply.Version != curVersion && reply.Version > curVersion));

    Install run;
    std::vector<ReleaseFile> list;
    std::vector<std::string> targets;
    if (programUpdate) {
      // The program's entry takes index 0. `list` and `targets` must stay parallel, because the
      // install loop uses one index for both and Begin numbers the targets in this order.
      run.programTarget = updateHooks().ProgramPath();
      ReleaseFile program;
      // The package must hold a file with the name of the running program; installOne looks for it
      // under this name after unpacking.
      program.FileName = fs::path(run.programTarget).filename().string();
      program.Md5 = reply.FileMd5;
      program.ZipMd5 = reply.ZipMd5;
      program.DownUrl = reply.DownUrl;
      program.Version = reply.Version;
      program.Name = "版本升级" + reply.Version;
      list.push_back(program);
      targets.push_back(run.programTarget);
    }
    for (const auto& f : needed) {
      list.push_back(f);
      targets.push_back(os::JoinPath(os::JoinPath(gvar::AppDir(), f.FilePath), f.FileName));
    }
    if (list.empty()) return;
    // The release installed before waits for its program's start, which decides whether it stays;
    // nothing is installed over it meanwhile.
    if (InstallKept()) {
      logger::Info("%s", "上次安装的版本尚未启动,本次不安装升级");
      // Only a program update in mode 1 ends with a final record; the automatic loop stays silent.
      if (mode == 1 && programUpdate) emitLocked(finalRecord("升级失败"));
      return;
    }

    std::error_code ec;
    if (!fs::exists(updateDir, ec)) {
      fs::create_directories(updateDir, ec);
      ::chmod(updateDir.c_str(), 0755);
    }
    madeFolder = true;
    for (auto& f : list) {
      // The release's folders are repeated below "update/", so files of the same name in different
      // folders do not overwrite each other: FilePath "lib" is downloaded to "update/lib/".
      f.DownDir = os::WithTrailingSeparator(os::JoinPath(updateDir, f.FilePath));
      f.ZipName = PackageName(f.DownUrl);
      // Set as failed beforehand, so that only a download that really reports success can be
      // installed.
      f.Err = Status::Error("defaultErr");
    }
    downloadAll(list, programUpdate);

    // Run mode and cache are read before either is changed below; RollBack returns to exactly
    // these values.
    InstallSettings before{setting("PosType"), readFile(cachePath())};
    // Begun only after the downloads, so the lock between copies is not held during slow transfers
    // and the installed files stay untouched until then.
    auto began = ReleaseInstall::Begin(targets, run.programTarget, before);
    if (!began.ok()) {
      logger::Error("升级失败:%s", began.status());
      if (mode == 1 && programUpdate) emitLocked(finalRecord("升级失败"));
      return;
    }
    std::unique_ptr<ReleaseInstall> install = std::move(*began);
    bool installed = true;
    // All or nothing: the loop stops at the first failure, and when entry 2 of 5 fails, RollBack
    // puts entries 0 and 1 back.
    for (size_t i = 0; i < list.size() && installed; ++i)
      installed = installOne(list[i], targets[i], i, *install, run);

    if (!installed) {
      install->RollBack();
      if (mode == 1 && programUpdate) emitLocked(finalRecord("升级失败"));
      return;
    }

    std::string oldVersion, oldInstalledPosType;
    {
      std::lock_guard lock(installedLock);
      // Kept for a restart that fails. Both may be "", which setInstalled then restores as
      // "nothing installed in this run".
      oldVersion = installedVersion;
      oldInstalledPosType = installedPosType;
    }
    // Run mode and cache change only once every file is in place, and before Keep or Commit: a
    // kill between these steps still finds the unfinished record, and the next start undoes them
    // with the files.
    setRunMode(reply.PosType);
    SaveUpdateFiles(reply.Files);
    if (programUpdate) setInstalled(reply.Version, reply.PosType);

    if (mode == 1 && programUpdate) {
      // The backups stay (and the lock is held) until the new copy has reached the hand-over.
      install->Keep();
      if (launchNewCopy(run.programTarget)) {
        // Commit has to come before Exit, or the next start would find the install still waiting
        // to be proven.
        install->Commit();
        emitLocked(finalRecord("升级完成"));
        // Removed by hand, because std::exit does not unwind this function and the destructor of
        // `end` would not run. The return below counts when a replaced Exit hook comes back.
        fs::remove_all(updateDir, ec);
        updateHooks().Exit(0);
        return;
      }
      // RollBack restores the files, the run mode and the cache on disk, setInstalled the version
      // held in memory. Both are needed, or the next check would compare against a release that is
      // gone.
      install->RollBack();
      setInstalled(oldVersion, oldInstalledPosType);
      emitLocked(finalRecord("升级失败"));
      return;
    }
    if (programUpdate) {
      // A new program is proven only by its start: every backup stays until a copy has started
      // with it (at the next bill's restart for a forced update of the loop, else at the next
      // start), and a start that fails before its single-instance step is undone.
      install->Keep();
      // Destroying the object gives up the lock but not the kept record, so RestartProgram or the
      // next start can take the install over.
      install.reset();
      // The versions are stored before the restart is announced, so a restart that fails finds
      // them. The display is left alone here, as the whole program is about to restart.
      if (mode == 0 && isForced(reply)) {
        std::lock_guard lock(keptLock);
        keptInstalled = {oldVersion, oldInstalledPosType};
        restartPending = true;
        return;
      }
    } else {
      // Without a new program there is no start to wait for, so the files are final at once.
      install->Commit();
    }
    // Turned off and on again so that the display runs from the replaced file.
    if (run.displayReplaced && updateHooks().Display) {
      updateHooks().Display(false);
      updateHooks().Display(true);
    }
  });
}

void AutoUpgrade() {
  {
    // At most one loop runs; further calls return while it does.
    std::lock_guard lock(upgradeLock);
    if (!autoUpgradeIdle) return;
    autoUpgradeIdle = false;
  }
  updateTasks().Spawn([] {
    gfunc::CatchPanic(0, [] {
      for (;;) {
        std::unique_lock lock(loopLock);
        // The wait comes first, so the first check follows one full period after the start. It
        // ends early, with true, only when the loop is told to stop.
        if (loopWake.wait_for(lock, autoPeriod, [] { return loopStop; })) break;
        // An update can take minutes; holding the lock through it would block a stop request or a
        // change of the period.
        lock.unlock();
        Upgrade(0);
      }
    });
    // Cleared at the loop's end, so that AutoUpgrade can start a new one.
    std::lock_guard lock(upgradeLock);
    autoUpgradeIdle = true;
  });
}

bool UpgradeRestartPending() { return restartPending.load(); }

void RestartProgram() {
  std::string program = updateHooks().ProgramPath();
  // Held while the new copy starts, so that its start leaves the kept install to this copy.
  std::unique_ptr<ReleaseInstall> kept = ReleaseInstall::TakeKept(program);
  // Same order as in Upgrade: the install becomes final after the new copy's hand-over and before
  // this copy exits. `kept` may be null, and the restart then runs without an install to settle.
  if (launchNewCopy(program)) {
    if (kept) kept->Commit();
    updateHooks().Exit(0);
    return;
  }
  // Cleared so that the next bill does not try the failed restart again.
  restartPending = false;
  if (kept) kept->RollBack();
  {
    std::lock_guard lock(keptLock);
    // Filled only by the loop's forced install. For a quietly kept one it is empty, and the
    // remembered version stays as it is.
    if (keptInstalled) setInstalled(keptInstalled->first, keptInstalled->second);
    keptInstalled.reset();
  }
  gfunc::ShowMessageText("升级失败");
}

void NoteRestartHandOver() {
  // Setting the flag under the lock prevents it from falling between the waiting side's test and
  // its sleep. A call while nobody waits has no effect, since launchNewCopy clears the flag first.
  std::lock_guard lock(handOverLock);
  handOver = true;
  handOverSeen.notify_all();
}

void SetAutoUpgradePeriodForTest(std::chrono::milliseconds period) {
  std::lock_guard lock(loopLock);
  autoPeriod = period;
}

void WaitUpdateTasksForTest() { updateTasks().WaitIdle(); }

void ResetUpdateStateForTest() {
  {
    std::lock_guard lock(loopLock);
    loopStop = true;
  }
  loopWake.notify_all();
  // Waits without loopLock, which the loop needs to see the stop. The flag is lowered only after
  // the loop has ended; lowered sooner, the loop could miss it and run on.
  updateTasks().WaitIdle();
  {
    std::lock_guard lock(loopLock);
    loopStop = false;
  }
  {
    std::lock_guard lock(upgradeLock);
    upgradeIdle = true;
    autoUpgradeIdle = true;
  }
  setInstalled("", "");
  restartPending = false;
  std::lock_guard lock(keptLock);
  keptInstalled.reset();
  std::lock_guard rl(replyLock);
  lastVersionReply = {};
  lastKXParam = {};
}

}  // namespace zavropos::upgrade
