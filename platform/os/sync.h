// Durable file writes: a file copied and flushed to the disk before it is renamed into place, and
// the flush of a folder's entries after renames in it.
#pragma once

#include <string>

namespace zavropos::os {

// Copies `source` to `target` (created or emptied), gives it `mode` and flushes its bytes to the
// disk before answering, so that a later rename of it can never expose a partial file. "" or the
// system's error text (the target may then hold part of the bytes).
std::string CopyFileSynced(const std::string& source, const std::string& target, unsigned mode);

// Flushes the entries of a folder (the renames and removals made in it) to the disk; "" or the
// system's error text.
std::string SyncFolder(const std::string& folder);

}  // namespace zavropos::os
