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

// How a downloaded table goes into item.db: one statement straight from the attached file (the
// course every import takes), or read into records and upserted in batches (kept beside it, so
// the tests and the benchmark hold both to the same outcome).
enum class MergeCourse { Statement, Records };

// The course of the imports that start from now on (process-wide; Statement unless set).
void SetMergeCourse(MergeCourse course);
MergeCourse CurrentMergeCourse();

// A table of the downloaded file as an import holds it: how it fits its record type and, in the
// record course, its rows.
template <model::Described R>
struct FileTable {
  TableFit fit;
  MergeCourse course = MergeCourse::Statement;
  std::vector<R> rows;
  bool empty() const { return fit.rows == 0; }
};

class ImportRun {
 public:
  explicit ImportRun(std::string path);
  // Removes the downloaded file (its outcome ignored).
  ~ImportRun();
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  // Checks the record type's table against the import's `keys` (empty: the primary key), and
  // in the record course reads its rows. With a count trace ("...%d条") the number of rows is
  // traced first; a failure (also of opening the file, or a table that does not fit its record)
  // logs `readError` with the error text and gives false.
  template <model::Described R>
  bool Read(FileTable<R>& table, const std::vector<std::string>& keys, std::string_view readError,
            std::string_view countTrace = "");

  // The file's breakpoint row of the table, of the given kind (read while the file is open).
  struct Breakpoint {
    BpKind kind = BpKind::Flow;
    std::string table;
    FileBreakPoint flow;
    FileTsBreakPoint ts;
  };
  Breakpoint ReadBreakpoint(BpKind kind, const std::string& table);

  // Runs `body` in one transaction on item.db, with the file attached as "dl" in the statement
  // course; commits when it succeeds. `body` logs its own failures; a failure to open item.db, to
  // attach the file or to commit is logged with `failure` ("...%s").
  Status Write(const std::function<Status(db::Conn&)>& body, std::string_view failure);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  MergeCourse course_;
  std::unique_ptr<DownloadedDb> file_;
  Status openError_;
};

// Copies the breakpoint in the transaction; a failure is logged and returned.
Status WriteBreakpoint(db::Conn& conn, const ImportRun::Breakpoint& bp);

// Runs each delete statement; the first error is returned.
Status RunDeletes(db::Conn& conn, const std::vector<std::string>& statements);

// Merges the table on its keys, only the columns the file has; a failure logs `mergeError` with
// its text and is returned. An empty table is a success.
template <model::Described R>
Status Merge(db::Conn& conn, const FileTable<R>& table, std::string_view mergeError) {
  if (table.empty()) return Status();
  Status st = table.course == MergeCourse::Statement
                  ? MergeAttached(conn, table.fit)
                  : MergeRows<R>(conn, std::span<const R>(table.rows),
                                 std::span<const std::string>(table.fit.keys), 50, &table.fit);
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
  FileTable<R> rows;
  if (!run.Read(rows, t.keys, t.readError, t.countTrace)) return ImportOutcome::Failed;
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
        if (Status e = Merge(c, rows, t.mergeError); !e.ok()) return e;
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
  bool Read(ImportRun& run) override { return run.Read(table_, keys_, readError_); }
  bool Empty() const override { return table_.empty(); }
  Status Merge(db::Conn& conn) const override { return detail::Merge(conn, table_, mergeError_); }

 private:
  std::vector<std::string> keys_;
  std::string readError_;
  std::string mergeError_;
  FileTable<R> table_;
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
bool ImportRun::Read(FileTable<R>& table, const std::vector<std::string>& keys,
                     std::string_view readError, std::string_view countTrace) {
  table = FileTable<R>{};
  table.course = course_;
  Status err = openError_;
  if (err.ok() && course_ == MergeCourse::Records) {
    auto got = file_->template Read<R>(keys, &table.fit);
    if (got.ok()) {
      table.rows = std::move(*got);
      table.fit.rows = static_cast<int64_t>(table.rows.size());
    } else {
      table.rows.clear();
      table.fit = TableFit{};
      err = got.status();
    }
  } else if (err.ok()) {
    auto fit = file_->template Fit<R>(keys);
    if (fit.ok()) {
      table.fit = std::move(*fit);
    } else {
      err = fit.status();
    }
  }
  if (!countTrace.empty()) logger::Trace(countTrace, static_cast<int>(table.fit.rows));
  if (!err.ok()) {
    logger::Error(readError, err);
    return false;
  }
  return true;
}

}  // namespace zavropos::dataexchange::detail
