// The shared course of the imports.
#include "zavropos/app/initialize/dataexchange/import_run.h"

#include <atomic>
#include <cstdio>
#include <optional>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace zavropos::dataexchange::detail {

namespace {

// Each ImportRun reads this once, in its constructor, so a change affects only runs created later.
std::atomic<MergeCourse> mergeCourse{MergeCourse::Statement};

}  // namespace

void SetMergeCourse(MergeCourse course) { mergeCourse.store(course); }

MergeCourse CurrentMergeCourse() { return mergeCourse.load(); }

// A file that does not open throws nothing here: the error waits in openError_ until the first
// Read logs and returns it. Copying the course once keeps Read and Write of one run on the same
// course, even if the setting changes between them.
ImportRun::ImportRun(std::string path) : path_(std::move(path)), course_(CurrentMergeCourse()) {
  auto file = DownloadedDb::Open(path_);
  if (file.ok()) {
    file_ = std::move(*file);
  } else {
    openError_ = file.status();
  }
}

ImportRun::~ImportRun() {
  // The file is closed before its path is removed, since some platforms refuse to delete an open
  // file.
  file_.reset();
  std::remove(path_.c_str());
}

ImportRun::Breakpoint ImportRun::ReadBreakpoint(BpKind kind, const std::string& table) {
  Breakpoint bp;
  bp.kind = kind;
  bp.table = table;
  if (!file_) return bp;
  if (kind == BpKind::Ts) {
    bp.ts = getBreakPoint_New(*file_, table);
  } else {
    // Flow and Date share this read and the same field; they part only in WriteBreakpoint.
    bp.flow = getBreakPoint(*file_, table);
  }
  return bp;
}

Status ImportRun::Write(const std::function<Status(db::Conn&)>& body, std::string_view failure) {
  std::shared_ptr<db::Database> itemDb = db::ItemDb();
  if (!itemDb) {
    auto opened = db::OpenDB(gvar::ItemDbPath());
    if (!opened.ok()) {
      logger::Error(failure, opened.status());
      return opened.status();
    }
    itemDb = *opened;
  }
  // Separates a failed body, which has logged its own error, from a failed attach or commit, which
  // is logged below. Without it a merge error would be logged twice.
  bool bodyFailed = false;
  Status st = itemDb->With([&](db::Conn& conn) -> Status {
    // Lives outside the transaction, so the attachment outlasts the commit or rollback: SQLite
    // refuses to detach a database that an open transaction is using.
    std::optional<AttachedFile> dl;
    if (course_ == MergeCourse::Statement && file_) {
      dl.emplace(conn, path_);
      if (!dl->status().ok()) return dl->status();
    }
    return conn.Transaction([&](db::Conn& tx) {
      Status s = body(tx);
      bodyFailed = !s.ok();
      return s;
    });
  });
  if (!st.ok() && !bodyFailed) logger::Error(failure, st);
  // Outside the merge, with the downloaded file detached: the goods query's index follows the
  // items and barcodes the merge wrote (a failure leaves them logged for the next look-up).
  if (st.ok()) {
    // A failed refresh is only logged, because the merge is already committed and its status is
    // what the caller gets.
    if (Status idx = RefreshItemSearch(*itemDb); !idx.ok())
      logger::Error("RefreshItemSearch err: %s", idx);
  }
  return st;
}

Status WriteBreakpoint(db::Conn& conn, const ImportRun::Breakpoint& bp) {
  Status st;
  switch (bp.kind) {
    case BpKind::Flow:
      st = UpdateBreakPoint(conn, bp.table, bp.flow);
      break;
    case BpKind::Date:
      st = UpdateDateBreakPoint(conn, bp.table, bp.flow);
      break;
    case BpKind::Ts:
      st = updateBreakPoint_New(conn, bp.table, bp.ts);
      break;
  }
  if (!st.ok()) logger::Error("%s写入断点错误, %s", bp.table, st);
  return st;
}

Status RunDeletes(db::Conn& conn, const std::vector<std::string>& statements) {
  for (const auto& sql : statements) {
    auto r = conn.Exec(sql);
    if (!r.ok()) {
      logger::Error("%s执行错误, %s", sql, r.status());
      return r.status();
    }
  }
  return Status();
}

ImportOutcome ImportChained(const std::string& path, bool full, Chained& c) {
  ImportRun run(path);
  for (auto& part : c.parts) {
    if (!part->Read(run)) return ImportOutcome::Failed;
  }
  auto bp = run.ReadBreakpoint(c.kind, c.bpTable);
  bool none = c.noDataParts > 0;
  // With noDataParts 2 and three parts, two empty leading tables mean no data even if the third
  // has rows. With 0 the flag stays false, so a file of empty tables still moves the breakpoint.
  for (size_t i = 0; i < c.noDataParts && i < c.parts.size(); ++i)
    none = none && c.parts[i]->Empty();
  if (none && !full) {
    logger::Trace(Literal(c.noData));
    return ImportOutcome::NoData;
  }
  Status st = run.Write(
      [&](db::Conn& conn) -> Status {
        if (full) {
          if (Status e = RunDeletes(conn, c.deletes); !e.ok()) return e;
          if (c.afterDeletes) c.afterDeletes(conn);
        }
        // A full download without data commits its deletes and seeded rows, but merges nothing and
        // leaves the breakpoint where it was.
        if (none) return Status();
        for (const auto& part : c.parts) {
          if (Status e = part->Merge(conn); !e.ok()) return e;
        }
        // Written in the same transaction as the rows, so the breakpoint cannot move without them.
        return WriteBreakpoint(conn, bp);
      },
      "导入数据错误,%s");
  if (!st.ok()) return ImportOutcome::Failed;
  if (none) {
    logger::Trace(Literal(c.noData));
    return ImportOutcome::NoData;
  }
  return ImportOutcome::Imported;
}

std::string Literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace zavropos::dataexchange::detail
