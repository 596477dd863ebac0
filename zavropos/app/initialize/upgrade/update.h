// The program update from the maker's update service: the version check, the update of the
// files of a release (downloaded, checked against the signed reply, unpacked, installed with a
// backup of each file, committed or rolled back), the update cache "LocalFile.txt", the
// automatic update loop and the restart into a new release.
//
// Nothing downloaded is installed unless it matches the signed reply: the package's MD5 is
// checked before it is unpacked and the unpacked file's MD5 before its target is touched. A
// release naming a file outside the working folder is refused before anything is downloaded.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/ui_dialogs.h"
#include "zavropos/app/initialize/upgrade/records.h"

namespace zavropos::upgrade {

// What the update needs of the program around it. The entry point installs the real ones;
// tests record.
struct UpdateHooks {
  // The running program's file (on Linux the file /proc/self/exe names).
  std::function<std::string()> ProgramPath;
  // Starts a program with its arguments in the working folder; whether it started.
  std::function<bool(const std::string& path, const std::vector<std::string>& args)> Launch;
  // Ends the process with the code (the window is told to quit).
  std::function<void(int code)> Exit;
  // A progress record to the pages (event "CallUpgradeFunc", FuncId "Upgrade", no waiting).
  std::function<void(const model::UpdateCallBackParam&)> Emit;
  // The customer display: whether it is used, and switching it off and on.
  std::function<bool()> DisplayUsed;
  std::function<void(bool on)> Display;
  // The AI recognition type the till holds ("YY", "SF" or "").
  std::function<std::string()> AiBalanceType;
  // CanStartNewPro of the program's own start record, handed on to the restarted copy.
  std::function<bool()> CanStartNewPro;
  // How long a new copy has to reach the hand-over of its launch before the restart is given up
  // (config.json's RestartWaitSeconds, when set, instead).
  std::chrono::milliseconds RestartWait{30000};
};
UpdateHooks& updateHooks();

// The outcome of a version check.
struct VersionCheck {
  bool Due = false;   // newer and forced
  std::string Msg;    // the failure's text; "" on success
  ProUpdateResp Reply;  // empty after a failure
};

// Asks "api/Version" (5 s) which release is current. Mode 0 sends "ZAVRODOWN" as the till.
// Keeps the reply's KXParam (with the merchant id and AI type sent) for the cloud login.
VersionCheck CheckUpdate(int mode);

// The reply the start-up's check keeps for the update screen (mode 1).
void SetLastVersionReply(const ProUpdateResp& reply);
// The KXParam of the last check.
KXData LastKXParam();

// Updates to the current release: mode 1 the reply kept by the start-up check (the update
// screen: a program update ends with the restart into it, or "升级失败" and the program going on),
// mode 2 a fresh check at start-up (installed quietly), mode 0 the automatic loop (a forced
// program update restarts the program at the next bill). Returns at once while another runs.
// Every failure restores the files replaced so far and leaves the settings and the cache as
// they were.
void Upgrade(int mode);

// Starts, once per run, the loop that runs Upgrade(0) every 6000 seconds.
void AutoUpgrade();

// Set when the automatic loop installed a forced program update; the next bill restarts.
bool UpgradeRestartPending();

// Starts the installed release and ends this program once the new copy has reached the hand-over
// of its launch; a copy that does not get there within the wait has the old files and run mode
// put back, "升级失败" shown, and this program goes on.
void RestartProgram();

// Called by the single-instance hand-over when the program's own restart reaches it: the new
// copy is alive.
void NoteRestartHandOver();

// The entries of the list that must be downloaded: those whose cached or installed MD5 differs.
std::vector<ReleaseFile> GetUpdateFiles(const std::vector<ReleaseFile>& files);
// Rewrites "LocalFile.txt" for the list (an empty list removes it).
void SaveUpdateFiles(const std::vector<ReleaseFile>& files);

// Tests: the automatic loop's period; blocks until the update tasks have ended; resets the
// run's state (idle flags, installed version, pending restart).
void SetAutoUpgradePeriodForTest(std::chrono::milliseconds period);
void WaitUpdateTasksForTest();
void ResetUpdateStateForTest();

}  // namespace zavropos::upgrade
