// Zip archives: packing files (GBK names, no time stamps, Deflate) and unpacking archives into a
// folder, plain or with the legacy zip password. Unpacking refuses every entry that would land
// outside the folder and caps what an archive may unpack to. No shared state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::zip {

// Packs the files, in order, into a new archive at `archive` (an existing one is replaced). Each
// entry is named by the file's base name in GBK without the UTF-8 flag, compressed with Deflate,
// with date and time fields 0, no password. Errors: the system's for a file that cannot be read,
// the zip writer's (two inputs of one base name: "File already exists"), a name GBK cannot hold;
// on failure no archive is left behind.
Status ZipFiles(const std::vector<std::string>& files, const std::string& archive);

// What one archive may unpack to; beyond it, unpacking stops with "解压内容超过上限".
struct UnzipLimits {
  uint64_t maxEntries = 100000;
  uint64_t maxTotalBytes = uint64_t{8} << 30;  // bytes written, counted as they are written
};

// Unpacks folder/archiveName into the folder, entries in central-directory order, folders in
// names kept. An entry that is absolute, has a drive, a leading separator of either kind or a
// ".." part, or is a symbolic link stops the unpacking with "无效的路径" (entries before it stay).
// Files get mode 0755 when the entry has any execute bit, else 0644. Names neither ASCII nor
// flagged as UTF-8 are read as GBK. Other errors: the reader's (an encrypted entry needs UnZipPw),
// the system's. The entry that failed is removed.
Status UnZip(const std::string& folder, const std::string& archiveName,
             const UnzipLimits& limits = {});

// As UnZip, with the password attached to the encrypted entries (the legacy zip encryption, or
// AES); plain entries are read without it. A wrong password fails on the first encrypted entry
// with the reader's error.
Status UnZipPw(const std::string& folder, const std::string& archiveName,
               const std::string& password, const UnzipLimits& limits = {});

}  // namespace zavropos::zip
