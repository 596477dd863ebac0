// Creation and upgrade of item.db and sale.db at every start: the tables that are missing are
// created, older files are upgraded column by column to item.db version 4 and sale.db version 3,
// and the device catalogue is seeded. Each file is changed in one transaction per step, so a
// failure never leaves half a step applied.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

inline constexpr int kItemDbVersion = 4;
inline constexpr int kSaleDbVersion = 3;

// Held by the creation task for its whole run, and by the back-office download while it starts,
// so the two never overlap.
inline std::mutex DbMutex;

// Runs a background task's body under the caller's panic guard.
using TaskGuard = std::function<void(const std::function<void()>& body)>;

// Starts the creation task (RunInitDb) on its own thread and returns success at once; the outcome
// is only logged. `guard` wraps the task (the start-up's panic guard); without one an exception
// is logged at error level and the task ends. DbMutex is released on every way out.
Status InitDb(TaskGuard guard = nullptr);

// Waits until every creation task InitDb started has ended, or until `limit` passed; whether they
// ended (true at once when none runs). The start-up waits so before it opens the databases and
// replays the bills a crash left: a table or column the task adds may be missing until then.
bool WaitInitDb(std::chrono::milliseconds limit);

// The creation task itself, run on the caller's thread: under DbMutex, creates and upgrades
// item.db, seeds the device catalogue, then checks, creates and upgrades sale.db (a damaged one
// is left as it is, see CheckSaleDb). A failed item.db step
// ends the item.db steps only: sale.db is brought up to date whatever happened to item.db, since
// finished bills must be saved.
void RunInitDb();

// The check of sale.db at the start, before anything writes it: SQLite's quick check of the file
// as it lies (opened read-only). "" when it is sound or absent (a new till); else what was found,
// which RunInitDb keeps in gvar::SaleDbFault and logs, leaving the file as it is.
std::string CheckSaleDb();

// One creation statement and the table it belongs to (for the log line of a failure).
struct CreateStatement {
  std::string table;
  std::string sql;
};

// The statements that create item.db (68 tables and the indexes of the sale screen's lookups) and
// sale.db (10 tables and their indexes), all "IF NOT EXISTS".
const std::vector<CreateStatement>& ItemDbCreateStatements();
const std::vector<CreateStatement>& SaleDbCreateStatements();

// Creates the tables of item.db in one transaction, on `handle` (the cloud download's temporary
// database) or, when null, on ItemDbPath opened for the call. The first failing statement is
// logged ("%s创建表执行错误:%s"), everything is rolled back, and its error returned.
Status CreateItemDb(db::Database* handle);

// Upgrades an item.db whose stored version is `version` (on `handle`, or ItemDbPath when null):
// each due step's column test, then the collected statements and "PRAGMA user_version=4;" in one
// transaction. A failing statement is logged ("%s执行错误:%s"), rolled back, and returned.
Status UpdateItemDb(int version, db::Database* handle);

// Makes, on an item.db whose tables exist, the goods query's substring index (the full-text
// tables "t_bd_item_search" over each item's number, secondary number, remark and name, and
// "t_bd_item_barcode_search" over the barcodes) with the change logs "t_bd_item_search_log" and
// "t_bd_item_barcode_search_log" that triggers on the items and barcodes fill with the rowids
// every write touches (triggers that write only plain tables, so the merges may run with
// trusted_schema off). A missing or half-made index (or one of an earlier layout) is made afresh
// in slices of their own transaction, so no writer waits long; until it is whole the goods query
// reads the tables. On a whole index, drops the rows of items and barcodes gone and follows the
// log. One caller at a time; a failure is logged and returned, and the index stays unused or as
// it was. On 100,000 items and 150,000 barcodes the first making takes seconds: the start-up
// runs it as a background task.
Status CreateItemSearch(db::Database& handle);

// Carries the change logs into the substring index and empties them, in one transaction (a log
// of a twentieth of its table or more fills that index again whole); nothing when the file has no
// whole index or the logs are empty. Called after each download's merge, and by the goods query
// before a look-up with `wait` false: a file whose write lock another connection holds is then
// left at once, with SQLite's busy error, rather than after the busy time-out.
Status RefreshItemSearch(db::Database& handle, bool wait = true);

// The same for sale.db (always SaleDbPath), to version 3.
Status CreateSaleDb();
Status UpdateSaleDb(int version);

// Seeds the device catalogue of item.db: adds the 85 built-in rows that are missing (rows already
// there keep what they hold) and deletes the withdrawn PC-scale models. Failures are logged and
// swallowed.
void initPosDevice();

}  // namespace zavropos::dataexchange
