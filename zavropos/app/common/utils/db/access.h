// The raw-SQL routines of the start-up, the schema checks, the device catalogue and the data
// exchange. Each opens its own connection to the file it works on and closes it before it
// returns (the long-lived ItemDb and SaleDb handles are never used here), and returns SQLite's
// error unchanged, never retrying. Every value from outside is a bound parameter.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/db/value.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::db {

// Opens the file (created when missing, mode 0600) as a mapper handle: WAL, busy_timeout 5 s,
// synchronous=FULL for a file named sale.db. No key is ever given, so the cipher page-size option
// of the connection text has no effect and the plain path is opened.
Result<std::shared_ptr<Database>> OpenDB(const std::string& path);

// Runs one query on the file `path`; every row as a map from column name to value (no entry
// value, std::monostate, for NULL), in the order returned. A query error returns the error; an
// unexpected failure is logged ("GetData error %s, file=%s,sql=%s") and gives no rows, no error.
Result<std::vector<Row>> GetData(const std::string& path, std::string_view sql,
                                 const Args& args = {});

// Executes one statement on item.db (ItemDbPath) outside any transaction.
Status ExecNonQuey(std::string_view sql, const Args& args = {});

// With a handle: executes the statement in a transaction on it, rolled back when the statement
// fails; a failed commit is a failure. Without one (null): ExecNonQuey.
Status ExecNonQueyToDb(std::string_view sql, Database* handle, const Args& args = {});

// True when `table` has a column named exactly `column` (byte for byte). With a handle the query
// runs on it; without one the file chosen by `dbName` ("item": item.db, anything else: sale.db)
// is opened for the call. A missing table gives false; a failed query gives its error; an
// unexpected failure is logged ("IsExistColumn error %s") and gives false, no error.
Result<bool> IsExistColumn(std::string_view dbName, std::string_view table, std::string_view column,
                           Database* handle = nullptr);

// The schema version in the file's header (PRAGMA user_version), 0 for a new file; "item"
// selects item.db, anything else sale.db. An open or query failure returns the error (callers
// take 0); an unexpected failure is logged ("GetUserVersion error %s") and gives 0, no error.
Result<int> GetUserVersion(std::string_view dbName);

// The path of the file a database name selects: "item" gives ItemDbPath, anything else
// SaleDbPath.
const std::string& PathOfDb(std::string_view dbName);

}  // namespace zavropos::db
