// The base-data download of the back-office flavour: 24 table steps in two phases. Phase 1
// (operators, system parameters, tills, branches, payment ways, item classes) runs in parallel and
// is waited for; phase 2 (the other 18 tables, the items among them) runs in parallel in the
// background. Downloads of a phase run at once, their imports one at a time. Runs never overlap.
#pragma once

#include <atomic>

#include "zavropos/app/initialize/dataexchange/breakpoint.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"
#include "zavropos/app/initialize/dataexchange/wait_group.h"

namespace zavropos::dataexchange {

// Counts 1 while phase 1 of a run is in progress: the start-up and the first login wait on it.
inline WaitGroup BaseDataWait;
// The same wait, under the name the start-up and the login know it by.
inline WaitGroup& FirstDownloadWait = BaseDataWait;
// Set once the sale and print parameters were reloaded after a download in this program run.
inline std::atomic<bool> SysParamsReloaded{false};
// Caches the system parameters item.db holds now (the last download's), through a connection of
// its own while the start-up has not opened item.db yet; false, logged, when it cannot be read,
// the cache then unchanged.
bool LoadStoredSysParams();
// Set once the promotion plans were downloaded in full in this program run.
inline std::atomic<bool> PubPlanFullLoaded{false};

// One run: changes since each table's breakpoint, or with isGetAll every row (the imports empty
// their tables first). Offline: returns at once, nothing requested or logged. Otherwise waits for
// a run still in progress and for the start-up's database creation (DbMutex), reads the
// breakpoints (a failure is logged and ends the run), runs phase 1 and returns once the phase-2
// steps have started; phase 2 and the run's end go on in the background. A full run shows
// "下载完成" when its last step has ended. `progress`, when given, receives a start and an end
// record for every step (TransType "1", Count 24), in the order the steps report.
void DownloadData(bool isGetAll, TransCallBack progress = nullptr);

// Tests only: blocks until no run is in progress (its phase 2 included).
void WaitDownloadIdleForTest();

// The number of table steps of a run.
inline constexpr int kDownloadSteps = 24;

}  // namespace zavropos::dataexchange
