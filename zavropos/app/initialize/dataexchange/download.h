// Fetching one table's zip file from the back office and unpacking it: each download gets a
// folder of its own under the working folder's "zip", the zip appears there only once complete,
// and what it unpacks is confined to that folder and capped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zavropos::dataexchange {

// One download's files: its folder (ending with "/") and the database file unpacked into it
// ("" when nothing was fetched or unpacked).
struct DownloadedFile {
  std::string folder;
  std::string dbFile;
  std::string Path() const { return folder + dbFile; }
};

// Whether a name from the back office may be used as a file name: not empty, and without "/",
// "\", ":", NUL or "..".
bool SafeZipName(std::string_view name);

// Fetches base URL + "webservice/zip/" + the file name into a new folder under AppDir "zip/" and
// unpacks it there with the archive password. The file name is the zip name, less its first 32
// characters with dropPrefix. Nothing is fetched (dbFile "") for a name shorter than 32 with
// dropPrefix, a file name shorter than 4 or refused by SafeZipName. A failed download logs
// "DownloadFile err %s", a failed unpacking (a bad or truncated archive, an entry leaving the
// folder, more than the caps) logs "UnZipPw err %s"; both remove the folder and give dbFile "".
// Otherwise dbFile is the file name less its last 4 characters, followed by ".db".
DownloadedFile DownloadFileProcess(const std::string& zipName, bool dropPrefix);

// Removes a download's folder with everything in it (the zip and what it unpacked).
void RemoveDownload(const DownloadedFile& file);

// The archive password: the config.json setting "ZipPassword", by default the back office's
// fixed "kwob".
std::string ArchivePassword();

// What one downloaded archive may unpack to.
struct ArchiveLimits {
  uint64_t maxEntries = 64;
  uint64_t maxTotalBytes = uint64_t{512} << 20;
};
ArchiveLimits CurrentArchiveLimits();
// The caps in force: the defaults, with config.json "ArchiveMaxMB" (whole megabytes) over
// maxTotalBytes when set.
// Tests only: smaller caps, and back to the configured ones.
void SetArchiveLimitsForTest(const ArchiveLimits& limits);
void ClearArchiveLimitsForTest();

}  // namespace zavropos::dataexchange
