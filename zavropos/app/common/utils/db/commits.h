// How often a database file has been written by this process: a number per file that grows with
// every transaction committed to it through any of its handles (a write statement outside a
// transaction is one). What is derived from a file's rows and kept in memory is read again when
// the number has changed since it was read. In WAL mode the number grows once more after the
// commit is visible to readers, so a reader that takes the number before reading never keeps
// rows older than its number.
#pragma once

#include <cstdint>

#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::db {

uint64_t Commits(const Database& file);

}  // namespace zavropos::db
