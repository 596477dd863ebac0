// Existence tests, folder creation, file copies and safe name components. Paths may carry "\"
// from settings written on Windows. The working folder is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// True when the path exists (its information can be read).
bool FileExist(std::string_view path);

// Creates the folders of the path level by level ("/" or "\"; a leading drive is skipped; a
// trailing separator adds nothing). Ok, or the system's error for the first level that could
// not be made, the levels before it kept.
Status CreateDir(std::string_view path);

// Copies a regular file over the target (created or emptied, mode 0666 less the umask): the bytes
// copied and the error. A source that is not a regular file: "%s 不是常规文件"; a missing one: the
// system's error and 0.
std::pair<int64_t, Status> FileCopy(const std::string& source, const std::string& target);

// A single name component made from outside text (a server's file name, a bill number), with
// separators, ".." and control characters replaced by "_", safe to join to a folder.
std::string SafeFileName(std::string_view text);

}  // namespace zavropos::gfunc
