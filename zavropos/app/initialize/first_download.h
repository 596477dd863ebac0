// The start-up's first base-data download and the upload the exit asks for, on background tasks.
#pragma once

#include <chrono>
#include <functional>

namespace zavropos::initialize {

// Runs `run` (the first phase of a download; it returns when that phase has ended) on a task of
// its own, unless one started here is still running.
void StartFirstDownload(std::function<void()> run);
// StartFirstDownload of the back-office base-data download (changes since the breakpoints).
void StartBaseDataDownload();
// Blocks until no first phase of a download runs (started here, by the loops or by the key), or
// until `limit` passed; whether none runs.
bool WaitFirstDownloadPhase(std::chrono::milliseconds limit);

// Starts the back-office upload pass on a task of its own (a failure is logged); on a cloud till
// (product type "3") asks the exchange control for a run of the bound flavour instead.
void StartUploadTask();

// The cloud exit's upload: opens the upload progress dialog on the pages, asks the exchange
// control for an upload run (kind 0) whose every record goes to the pages, and at the run's last
// step shows "上传结束!" (or "上传失败!") and closes the dialog; an upload that did not start
// closes the dialog at once. Does not wait.
void StartCloudExitUpload();

}  // namespace zavropos::initialize
