// The installation of a release's files, safe against a kill at any moment: a record in the
// working folder ("UpdateInstall.json") names every target before the first is touched; each file
// is written beside its target, flushed and renamed over it, the old file kept as its backup; a
// start that finds the record of an unfinished install puts the old files back before anything
// else runs. A release installed quietly keeps its backups until a copy of the program has
// started with it: a start that follows a start which never reached the single-instance step
// undoes it.
//
// One install at a time across every copy of the program in the folder ("update.lock", held
// while a copy installs or waits for its restarted copy).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::upgrade {

// What an install changes besides its files, put back with them.
struct InstallSettings {
  std::string posType;               // config.json's PosType before the install
  std::optional<std::string> cache;  // the bytes of "LocalFile.txt"; nullopt: there was none
};

bool RecoverInstallAtStart(const std::string& programPath);

class ReleaseInstall {
 public:
  // Takes the lock and writes the record of the install of `targets` (absolute paths: files of the
  // working folder, and `program`, the program's own file, when the release brings it). Stale
  // backups of the targets are removed and missing folders made (and recorded) first. An error,
  // with nothing touched, when another copy installs or the record cannot be written.
  static Result<std::unique_ptr<ReleaseInstall>> Begin(const std::vector<std::string>& targets,
                                                       const std::string& program,
                                                       const InstallSettings& settings);
  // The install a copy kept (quietly installed, or a forced one waiting for the restart), with the
  // lock; null when there is none or another copy holds the lock. `programPath` is the running
  // program's file, the only path outside the working folder the record may name.
  static std::unique_ptr<ReleaseInstall> TakeKept(const std::string& programPath);

  // Installs `source` as target `index`: copied beside it under a temporary name, flushed, given
  // `mode`, the old file linked (or, where links fail, renamed) to its backup, then renamed over
  // it. The target is at every moment the old file or the new one, whole.
  Status Install(size_t index, const std::string& source, unsigned mode);

  // Puts back every file the install replaced, removes the files it added and the folders it
  // made, restores the run mode and the cache, removes the record. Whether the program's own file
  // was put back.
  bool RollBack();
  // The release stays installed with its backups until a copy of the program starts with it.
  void Keep();
  // The release is final: the record goes first, then the backups.
  void Commit();

  ~ReleaseInstall();
  ReleaseInstall(const ReleaseInstall&) = delete;
  ReleaseInstall& operator=(const ReleaseInstall&) = delete;

  struct Entry {
    std::string target;  // absolute
    bool existed = false;
  };
  struct Record {
    std::string state;    // "installing" or "kept"
    bool tried = false;   // a start has run since the install was kept
    std::string program;  // absolute; "" when the release brings no program
    std::vector<Entry> entries;
    std::vector<std::string> folders;  // absolute, parents first
    InstallSettings settings;
    bool restorePosType = true;  // false for a record that names no run mode
  };

 private:
  ReleaseInstall(int lockFd, Record record) : lockFd_(lockFd), record_(std::move(record)) {}
  friend bool RecoverInstallAtStart(const std::string& programPath);
  void syncFolders() const;
  int lockFd_;
  Record record_;
};

// The start-up step, run before anything else once the configuration is read: an install a
// killed copy left unfinished is rolled back; a kept install is marked as tried by this start, or,
// when an earlier start had already tried it without reaching the single-instance step, rolled
// back. Every roll-back is logged. True when the program's own file was put back (`programPath`,
// the running file): the caller starts it in place of this copy.
bool RecoverInstallAtStart(const std::string& programPath);

// The start-up reached its single-instance step (this copy runs, or handed its launch over to the
// running one): a kept install is final and its backups go.
void NoteProgramStarted(const std::string& programPath);

// Whether a kept install waits for the program's start (no further update runs meanwhile).
bool InstallKept();

// Installs one file that needs no roll-back with others (a component): written beside the target
// under a temporary name, flushed, given `mode`, renamed over it; the folder is made when missing.
// On an error the target is as it was.
Status InstallFileInPlace(const std::string& source, const std::string& target, unsigned mode);

// The name of the record in the working folder.
inline constexpr const char* kInstallRecord = "UpdateInstall.json";

}  // namespace zavropos::upgrade
