// The generic merge of downloaded rows into a database: one multi-row upsert per batch, keyed by
// the table's key columns, replacing every other column of a stored row with the incoming value;
// and the merge of a downloaded file's table as one statement, straight from the attached file.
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
#include "zavropos/app/initialize/dataexchange/dbfile.h"

namespace zavropos::dataexchange {

// Writes the rows in their order into the record type's table on `conn`, `batch` rows a
// statement, inside one transaction (a savepoint when `conn` is already in one): all rows or
// none. The conflict target is `keys`, or the record type's primary key when `keys` is empty.
// An empty list is a success and runs nothing. With `fit` (of the downloaded table the rows came
// from) only its columns are written: a stored row keeps its other columns, a new row takes their
// defaults, or the field's zero value where the column is required.
template <model::Described R>
Status MergeRows(db::Conn& conn, std::span<const R> rows, std::span<const std::string> keys,
                 size_t batch = 50, const TableFit* fit = nullptr);

// The downloaded database file attached on a connection as "dl" for as long as this lives:
// read-only and immutable, with the connection's trusted_schema off until it is detached again.
// Made outside a transaction (SQLite attaches only there), for a file that has passed
// DownloadedDb::Open, which refuses views, triggers and virtual tables.
class AttachedFile {
 public:
  AttachedFile(db::Conn& conn, const std::string& path);
  // Detaches the file and gives trusted_schema back its earlier value.
  ~AttachedFile();
  AttachedFile(const AttachedFile&) = delete;
  AttachedFile& operator=(const AttachedFile&) = delete;

  // Whether the file is attached, or why not.
  const Status& status() const { return status_; }

 private:
  db::Conn& conn_;
  Status status_;
  bool attached_ = false;
  int64_t trusted_ = 1;
};

// Merges the fitted table of the attached file into the same table of main in one statement:
// "INSERT INTO main.t (columns) SELECT converted columns FROM dl.t WHERE true ON CONFLICT (keys)
// DO UPDATE SET ...", over the columns of `fit` only, each value converted to its field's kind
// as the record mapper would read it (NULL to zero or ""), the later row of a key winning.
Status MergeAttached(db::Conn& conn, const TableFit& fit);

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

namespace detail {

// Which of the written columns are in `columns` (all when `columns` is null).
std::vector<bool> ColumnMask(const std::vector<std::string>& written,
                             const std::vector<StoredColumn>* columns,
                             const std::vector<StoredColumn>* filled = nullptr);

// "INSERT INTO t (c, ...) VALUES (?, ...), ..." over the masked columns, with `tail` appended.
std::string MaskedInsert(const std::string& table, const std::vector<std::string>& written,
                         const std::vector<bool>& mask, size_t rows, std::string_view tail);

template <class R>
void bindMasked(SQLite::Statement& st, const R& row, int& index, const std::vector<bool>& mask) {
  size_t k = 0;
  model::VisitFlat<R>(row, [&](auto tag, const auto& v) {
    using Tag = decltype(tag);
    if constexpr (Tag::stored) {
      if (mask[k++]) db::detail::bindValue(st, index++, v);
    }
  });
}

}  // namespace detail

template <model::Described R>
Status MergeRows(db::Conn& conn, std::span<const R> rows, std::span<const std::string> keys,
                 size_t batch, const TableFit* fit) {
  if (rows.empty()) return Status();
  const auto& info = db::detail::RecordSql<R>::Get();
  std::vector<std::string> target;
  if (keys.empty()) {
    target = info.keys;
  } else {
    target.assign(keys.begin(), keys.end());
  }
  if (target.empty()) return Status::Error("no key to merge on in " + info.table);
  const std::vector<bool> mask =
      detail::ColumnMask(info.columns, fit ? &fit->columns : nullptr, fit ? &fit->filled : nullptr);
  const std::vector<bool> updated = detail::ColumnMask(info.columns, fit ? &fit->columns : nullptr);
  std::vector<std::string> written;
  for (size_t i = 0; i < info.columns.size(); ++i) {
    if (updated[i]) written.push_back(info.columns[i]);
  }
  const std::string tail = db::detail::OnConflictClause(written, target, false);
  batch = std::max<size_t>(1, batch);
  return conn.Transaction([&](db::Conn& tx) -> Status {
    return db::detail::Guard([&]() -> Status {
      const size_t fullRows = std::min(batch, rows.size());
      SQLite::Statement full(tx.Sqlite(),
                             detail::MaskedInsert(info.table, info.columns, mask, fullRows, tail));
      size_t i = 0;
      while (i < rows.size()) {
        size_t n = std::min(batch, rows.size() - i);
        std::optional<SQLite::Statement> rest;  // the shorter last batch
        SQLite::Statement* st = &full;
        if (n != fullRows) {
          rest.emplace(tx.Sqlite(), detail::MaskedInsert(info.table, info.columns, mask, n, tail));
          st = &*rest;
        }
        int index = 1;
        for (size_t k = 0; k < n; ++k) detail::bindMasked(*st, rows[i + k], index, mask);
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
