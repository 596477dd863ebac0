// The generic merge of downloaded rows into a database: one multi-row upsert per batch, keyed by
// the table's key columns, replacing every other column of a stored row with the incoming value.
// Written once for every record type of item.db. Also the two plain deletes that the cloud
// client calls before its own merges.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::dataexchange {

// Writes the rows in their order into the record type's table on `conn`, `batch` rows a
// statement, inside one transaction (a savepoint when `conn` is already in one): all rows or
// none. The conflict target is `keys`, or the record type's primary key when `keys` is empty.
// An empty list is a success and runs nothing.
template <model::Described R>
Status MergeRows(db::Conn& conn, std::span<const R> rows, std::span<const std::string> keys,
                 size_t batch = 50);

// The cloud client's form, on the handle of its temporary download database: batches of 200,
// and once more with batches of 50 when SQLite refused a statement for too many variables.
// Without a handle, item.db (ItemDbPath) is opened for the call and the rows go in batches of 50,
// all in one transaction. An empty list opens nothing.
template <model::Described R>
Status MergeDataToItemDb(std::span<const R> rows, std::span<const std::string> keys,
                         db::Database* handle);

// Deletes from t_bd_item_info (through the process-wide item.db handle) every item whose PkId is
// one of `ids`; a failure is logged ("同步删除商品出错:%s").
void DelItemDbOfPkId(const std::vector<int64_t>& ids);

// Deletes from t_sys_plukey every row whose item_type is not "1" (NULL rows stay); a failure is
// logged ("删除畅销商品出错:%s").
void DelPluKey();

namespace detail {

// Opens item.db for a merge of its own.
Result<std::shared_ptr<db::Database>> OpenItemDbForMerge();

}  // namespace detail

// ---- templates ---------------------------------------------------------------------------------

template <model::Described R>
Status MergeRows(db::Conn& conn, std::span<const R> rows, std::span<const std::string> keys,
                 size_t batch) {
  if (rows.empty()) return Status();
  const auto& info = db::detail::RecordSql<R>::Get();
  std::vector<std::string> target;
  if (keys.empty()) {
    target = info.keys;
  } else {
    target.assign(keys.begin(), keys.end());
  }
  if (target.empty()) return Status::Error("no key to merge on in " + info.table);
  const std::string tail = db::detail::OnConflictClause(info.columns, target, false);
  batch = std::max<size_t>(1, batch);
  return conn.Transaction([&](db::Conn& tx) -> Status {
    return db::detail::Guard([&]() -> Status {
      const size_t fullRows = std::min(batch, rows.size());
      SQLite::Statement full(tx.Sqlite(), info.Insert(fullRows, false, tail));
      size_t i = 0;
      while (i < rows.size()) {
        size_t n = std::min(batch, rows.size() - i);
        std::optional<SQLite::Statement> rest;  // the shorter last batch
        SQLite::Statement* st = &full;
        if (n != fullRows) {
          rest.emplace(tx.Sqlite(), info.Insert(n, false, tail));
          st = &*rest;
        }
        int index = 1;
        for (size_t k = 0; k < n; ++k) db::detail::bindRecord(*st, rows[i + k], index, false);
        st->exec();
        st->reset();
        i += n;
      }
      return Status();
    });
  });
}

template <model::Described R>
Status MergeDataToItemDb(std::span<const R> rows, std::span<const std::string> keys,
                         db::Database* handle) {
  if (rows.empty()) return Status();
  if (handle == nullptr) {
    auto itemDb = detail::OpenItemDbForMerge();
    if (!itemDb.ok()) return itemDb.status();
    return (*itemDb)->With([&](db::Conn& c) { return MergeRows<R>(c, rows, keys, 50); });
  }
  Status st = handle->With([&](db::Conn& c) { return MergeRows<R>(c, rows, keys, 200); });
  if (st.ok()) return st;
  std::string text = st.message();
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (text.find("variables") == std::string::npos) return st;
  return handle->With([&](db::Conn& c) { return MergeRows<R>(c, rows, keys, 50); });
}

}  // namespace zavropos::dataexchange
