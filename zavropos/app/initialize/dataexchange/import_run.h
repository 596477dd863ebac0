// The shared course of an import: the downloaded file opened once and read table by table, the
// breakpoint rows it carries, one write transaction on item.db, and the file removed at the end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/breakpoint.h"
#include "zavropos/app/initialize/dataexchange/dbfile.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/merge.h"

namespace zavropos::dataexchange::detail {

// The kinds of breakpoint an import copies.
enum class BpKind { Flow, Date, Ts };

class ImportRun {
 public:
  explicit ImportRun(std::string path);
  // Removes the downloaded file (its outcome ignored).
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // Reads the record type's table. With a count trace ("...%d条") the number of rows read is
  // traced first; a failure (also of opening the file) logs `readError` with the error text and
  // gives false.
  template <model::Described R>
  bool Read(std::vector<R>& rows, std::string_view readError, std::string_view countTrace = "");

  // The file's breakpoint row of the table, of the given kind (read while the file is open).
  struct Breakpoint {
    BpKind kind = BpKind::Flow;
    std::string table;
    FileBreakPoint flow;
    FileTsBreakPoint ts;
  };
  Breakpoint ReadBreakpoint(BpKind kind, const std::string& table);

  // Runs `body` in one transaction on item.db; commits when it succeeds. `body` logs its own
  // failures; a failure to open item.db or to commit is logged with `failure` ("...%s").
  Status Write(const std::function<Status(db::Conn&)>& body, std::string_view failure);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<DownloadedDb> file_;
  Status openError_;
};

// Copies the breakpoint in the transaction; a failure is logged and returned.
Status WriteBreakpoint(db::Conn& conn, const ImportRun::Breakpoint& bp);

// Runs each delete statement; the first error is returned.
Status RunDeletes(db::Conn& conn, const std::vector<std::string>& statements);

// Merges the rows with the keys; a failure logs `mergeError` with its text and is returned.
template <model::Described R>
Status Merge(db::Conn& conn, const std::vector<R>& rows, const std::vector<std::string>& keys,
             std::string_view mergeError) {
  Status st = MergeRows<R>(conn, std::span<const R>(rows), std::span<const std::string>(keys));
  if (!st.ok()) logger::Error(mergeError, st);
  return st;
}

// A format text with every "%" of `text` doubled, so it prints as it is.
std::string Literal(std::string_view text);

// One single-table import: its keys, the deletes of a full download, its messages and the
// breakpoint it copies.
struct SingleTable {
  std::vector<std::string> keys;  // empty: the table's primary key
  std::vector<std::string> deletes;
  std::string countTrace;  // "" for none
  std::string readError;
  std::string noData;
  std::string mergeError;
  BpKind kind = BpKind::Flow;
  std::string bpTable;
};

// Read the table; no rows: the full download's deletes (the back office holds none) and the
// no-data trace; otherwise deletes, merge and breakpoint in one transaction.
template <model::Described R>
ImportOutcome ImportSingle(const std::string& path, bool full, const SingleTable& t) {
  ImportRun run(path);
  std::vector<R> rows;
  if (!run.Read(rows, t.readError, t.countTrace)) return ImportOutcome::Failed;
  auto bp = run.ReadBreakpoint(t.kind, t.bpTable);
  if (rows.empty()) {
    if (full && !t.deletes.empty()) {
      Status st = run.Write([&](db::Conn& c) { return RunDeletes(c, t.deletes); }, t.mergeError);
      if (!st.ok()) return ImportOutcome::Failed;
    }
    logger::Trace(Literal(t.noData));
    return ImportOutcome::NoData;
  }
  Status st = run.Write(
      [&](db::Conn& c) -> Status {
        if (full) {
          if (Status e = RunDeletes(c, t.deletes); !e.ok()) return e;
        }
        if (Status e = Merge(c, rows, t.keys, t.mergeError); !e.ok()) return e;
        return WriteBreakpoint(c, bp);
      },
      t.mergeError);
  return st.ok() ? ImportOutcome::Imported : ImportOutcome::Failed;
}

// One table of a chained import: read in turn, merged in turn.
class TablePart {
 public:
  virtual ~TablePart() = default;
  virtual bool Read(ImportRun& run) = 0;
  virtual bool Empty() const = 0;
  virtual Status Merge(db::Conn& conn) const = 0;
};

template <model::Described R>
class Table final : public TablePart {
 public:
  Table(std::vector<std::string> keys, std::string readError, std::string mergeError)
      : keys_(std::move(keys)),
        readError_(std::move(readError)),
        mergeError_(std::move(mergeError)) {}
  bool Read(ImportRun& run) override { return run.Read(rows_, readError_); }
  bool Empty() const override { return rows_.empty(); }
  Status Merge(db::Conn& conn) const override {
    return detail::Merge(conn, rows_, keys_, mergeError_);
  }
  const std::vector<R>& Rows() const { return rows_; }

 private:
  std::vector<std::string> keys_;
  std::string readError_;
  std::string mergeError_;
  std::vector<R> rows_;
};

template <model::Described R>
std::unique_ptr<TablePart> MakeTable(std::vector<std::string> keys, std::string readError,
                                     std::string mergeError) {
  return std::make_unique<Table<R>>(std::move(keys), std::move(readError), std::move(mergeError));
}

// An import of several tables that depend on each other: every table read first (the first read
// error ends it), then in one transaction the deletes, each merge in order and the breakpoint.
struct Chained {
  std::vector<std::string> deletes;
  std::function<void(db::Conn&)> afterDeletes;  // seeds rows the full download needs
  std::vector<std::unique_ptr<TablePart>> parts;
  size_t noDataParts = 0;  // the leading parts whose emptiness means "no data"; 0: no such test
  std::string noData;
  BpKind kind = BpKind::Flow;
  std::string bpTable;
};
ImportOutcome ImportChained(const std::string& path, bool full, Chained& c);

template <model::Described R>
bool ImportRun::Read(std::vector<R>& rows, std::string_view readError,
                     std::string_view countTrace) {
  Status err = openError_;
  if (err.ok()) {
    auto got = file_->template Read<R>();
    if (got.ok()) {
      rows = std::move(*got);
    } else {
      rows.clear();
      err = got.status();
    }
  }
  if (!countTrace.empty()) logger::Trace(countTrace, static_cast<int>(rows.size()));
  if (!err.ok()) {
    logger::Error(readError, err);
    return false;
  }
  return true;
}

}  // namespace zavropos::dataexchange::detail
