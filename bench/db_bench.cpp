// The mapper against a bare SQLite prepared-statement loop on the same file: batch insert and
// upsert of 100,000 item rows (the merge of a downloaded table) and the indexed lookup of one
// barcode among them (every scan). Prints, after the table, each mapper case's time as a multiple
// of its bare floor.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/run.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace {

using namespace zavropos;
namespace fs = std::filesystem;

constexpr int kRows = 100000;

// One item.db with two connections, the mapper's and a plain one, plus the rows both sides write.
// Using the same file and the same records keeps the comparison even.
struct Fixture {
  fs::path dir;
  std::string path;
  std::shared_ptr<db::Database> db;
  sqlite3* bare = nullptr;  // a plain connection of the same file
  std::vector<model::TBdItemBarcode> barcodes;
  std::vector<model::TBdItemInfo> items;

  // The mapper opens the file and creates the tables first, so the plain connection finds them
  // ready. A folder left under the same name is removed beforehand.
  Fixture() {
    dir = fs::temp_directory_path() / ("zavro_db_bench_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "item.db").string();
    db = *db::Database::Open(path);
    if (!dataexchange::CreateItemDb(db.get()).ok()) std::abort();
    sqlite3_open(path.c_str(), &bare);
    // SQLite keeps this setting per connection, so the plain one needs its own.
    sqlite3_exec(bare, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    for (int i = 0; i < kRows; ++i) {
      model::TBdItemBarcode b;
      b.ItemNo = "I" + std::to_string(i);
      // Always 13 digits: row 42 gets 6910000000042.
      b.ItemBarcode = "69" + std::to_string(10000000000LL + i);
      b.PkId = i;
      barcodes.push_back(b);
      model::TBdItemInfo it;
      it.ItemNo = b.ItemNo;
      it.ItemSubno = std::to_string(i);
      it.ItemName = "商品" + std::to_string(i);
      it.ItemClsno = "01";
      it.Price = 10.5f + static_cast<float>(i % 100);
      it.SalePrice = 12.37f;
      it.CombineSta = "0";
      it.Status = "1";
      items.push_back(it);
    }
  }
  // Both connections are closed before the folder with their file is removed.
  ~Fixture() {
    sqlite3_close(bare);
    db.reset();
    fs::remove_all(dir);
  }

  // The name is joined into the text because SQLite cannot bind a table name as a parameter.
  void clear(const char* table) {
    sqlite3_exec(bare, (std::string("delete from ") + table).c_str(), nullptr, nullptr, nullptr);
  }
  void exec(const char* sql) { sqlite3_exec(bare, sql, nullptr, nullptr, nullptr); }
};

// Built on first use, which the benchmarks do before their timed loops. All of them share it and
// leave rows behind, so each must bring its table to the state it needs.
Fixture& fx() {
  static Fixture f;
  return f;
}

// Binds a record's stored fields straight through the C interface, as hand-written code would.
template <class R>
void bareBind(sqlite3_stmt* st, const R& r) {
  // SQLite counts parameters from 1. Only stored fields advance the index, so the visiting order
  // must match the column order of the statement from insertSql.
  int i = 1;
  model::VisitFlat<R>(r, [&](auto tag, const auto& v) {
    using Tag = decltype(tag);
    using V = std::remove_cvref_t<decltype(v)>;
    if constexpr (Tag::stored) {
      if constexpr (std::is_same_v<V, std::string>) {
        // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text; the record must
        // stay unchanged until the row has been stepped.
        sqlite3_bind_text(st, i++, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
      } else if constexpr (std::is_floating_point_v<V>) {
        sqlite3_bind_double(st, i++, v);
      } else if constexpr (std::is_integral_v<V>) {
        sqlite3_bind_int64(st, i++, v);
      } else {
        // A field of any other type is written as null but still uses up its place, so the fields
        // after it keep their columns.
        sqlite3_bind_null(st, i++);
      }
    }
  });
}

// Takes the text from the mapper's own description of the record, so the bare loop names the same
// columns. A plain insert passes an empty conflict clause.
template <class R>
std::string insertSql(bool upsert) {
  const auto& info = db::detail::RecordSql<R>::Get();
  return info.Insert(1, false, upsert ? info.OnConflict(false) : "");
}

// Writes all rows with one prepared statement inside one transaction; without the transaction
// SQLite would commit each row by itself, and the floor would measure commits instead of inserts.
template <class R>
void bareLoop(const std::vector<R>& rows, bool upsert) {
  auto& f = fx();
  sqlite3_stmt* st = nullptr;
  std::string sql = insertSql<R>(upsert);
  sqlite3_prepare_v2(f.bare, sql.c_str(), -1, &st, nullptr);
  f.exec("BEGIN IMMEDIATE");
  for (const auto& r : rows) {
    bareBind(st, r);
    // A row that fails, for instance on a constraint, ends the program, so a partly written table
    // never yields a time.
    if (sqlite3_step(st) != SQLITE_DONE) std::abort();
    // SQLite refuses new bindings on a stepped statement until it is reset. The old values stay
    // bound, but bareBind overwrites each of them.
    sqlite3_reset(st);
  }
  f.exec("COMMIT");
  sqlite3_finalize(st);
}

// Picks the fixture's rows by record type. A third type would not compile, because the else branch
// returns barcodes only; add a branch for it.
template <class R>
const std::vector<R>& rowsOf() {
  if constexpr (std::is_same_v<R, model::TBdItemInfo>) {
    return fx().items;
  } else {
    return fx().barcodes;
  }
}

// Inserts into an empty table each time; the delete is done with the clock paused.
template <class R>
void BM_BareInsert(benchmark::State& state) {
  auto& f = fx();
  for (auto _ : state) {
    state.PauseTiming();
    f.clear(model::Describe<R>::table.data());
    state.ResumeTiming();
    bareLoop(rowsOf<R>(), false);
  }
  // Lets the report show rows per second: 3 iterations count as 300,000 rows.
  state.SetItemsProcessed(state.iterations() * kRows);
}

template <class R>
void BM_MapperInsert(benchmark::State& state) {
  auto& f = fx();
  // InsertBatch gets a span of records it may change, so it works on a copy made before the loop
  // and the shared rows stay as they were.
  std::vector<R> rows = rowsOf<R>();
  for (auto _ : state) {
    state.PauseTiming();
    f.clear(model::Describe<R>::table.data());
    state.ResumeTiming();
    if (!f.db->InsertBatch(std::span(rows)).ok()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The table is filled once, untimed, with the very rows that are then upserted, so each pass meets
// a full table and leaves it the same size.
template <class R>
void BM_BareUpsert(benchmark::State& state) {
  fx().clear(model::Describe<R>::table.data());
  bareLoop(rowsOf<R>(), false);
  for (auto _ : state) bareLoop(rowsOf<R>(), true);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Starts from the same filled table as the bare case, filled by the same bare loop, so only the
// upsert itself differs.
template <class R>
void BM_MapperUpsert(benchmark::State& state) {
  auto& f = fx();
  f.clear(model::Describe<R>::table.data());
  bareLoop(rowsOf<R>(), false);
  for (auto _ : state) {
    if (!f.db->UpsertBatch(std::span<const R>(rowsOf<R>())).ok()) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

constexpr const char* kLookup = "select * from t_bd_item_barcode where item_barcode = ?";

// Benchmarks that ran before may have left the table in another state, so both look-up cases
// refill it before their loops.
void fillBarcodes() {
  auto& f = fx();
  f.clear("t_bd_item_barcode");
  bareLoop(f.barcodes, false);
}

void BM_BareLookup(benchmark::State& state) {
  auto& f = fx();
  fillBarcodes();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(f.bare, kLookup, -1, &st, nullptr);
  int i = 0;
  for (auto _ : state) {
    const std::string& code = f.barcodes[static_cast<size_t>((i++ * 7919) % kRows)].ItemBarcode;
    sqlite3_bind_text(st, 1, code.data(), static_cast<int>(code.size()), SQLITE_STATIC);
    model::TBdItemBarcode out;
    // Copies the columns by position: the select * must go on giving the item number, the barcode
    // and the id in this order. The texts are copied into strings before the reset, after which
    // SQLite's pointers no longer hold.
    if (sqlite3_step(st) == SQLITE_ROW) {
      out.ItemNo = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      out.ItemBarcode = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      out.PkId = sqlite3_column_int64(st, 2);
    }
    // Also ends the statement's read, so it does not hold a read lock between look-ups.
    sqlite3_reset(st);
    benchmark::DoNotOptimize(out);
  }
  sqlite3_finalize(st);
}

void BM_MapperLookup(benchmark::State& state) {
  auto& f = fx();
  fillBarcodes();
  int i = 0;
  for (auto _ : state) {
    const std::string& code = f.barcodes[static_cast<size_t>((i++ * 7919) % kRows)].ItemBarcode;
    auto rows = f.db->Select<model::TBdItemBarcode>(kLookup, {code});
    // Each barcode was stored once, so anything but one row means the look-up is broken and its
    // time worthless.
    if (!rows.ok() || rows->size() != 1) std::abort();
    benchmark::DoNotOptimize(rows);
  }
}

// The library adds a fixed iteration count to the name, and PrintRatios pairs cases by name. The
// bare and the mapper case of a pair therefore need the same type, the same count and the same
// time unit.
BENCHMARK(BM_BareInsert<model::TBdItemBarcode>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_MapperInsert<model::TBdItemBarcode>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_BareInsert<model::TBdItemInfo>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_MapperInsert<model::TBdItemInfo>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_BareUpsert<model::TBdItemBarcode>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_MapperUpsert<model::TBdItemBarcode>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_BareUpsert<model::TBdItemInfo>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_MapperUpsert<model::TBdItemInfo>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(3));
BENCHMARK(BM_BareLookup)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapperLookup)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public zavropos::bench::CheckedReporter {
 public:
  // Runs the base reporter's part first, then notes the time under the full name; a later run of
  // the same name replaces the earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    CheckedReporter::ReportRuns(runs);
    for (const auto& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  void PrintRatios() const {
    std::printf("\nmapper time as a multiple of the bare prepared-statement loop:\n");
    for (const auto& [name, t] : times_) {
      if (name.rfind("BM_Mapper", 0) != 0) continue;
      // "BM_Mapper" has nine characters, so "BM_MapperLookup" is compared with "BM_BareLookup".
      std::string bare = "BM_Bare" + name.substr(9);
      auto it = times_.find(bare);
      // A mapper case whose partner did not run, as under a filter, is left out instead of being
      // divided by nothing.
      if (it == times_.end() || it->second <= 0) continue;
      // Cuts the name at the first slash, dropping the iteration count. The look-ups have no
      // slash; the length is then huge and substr takes the rest.
      std::string shown = name.substr(9, name.find('/') - 9);
      std::printf("  %-40s %.2fx\n", shown.c_str(), t / it->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

// The ratios come after the run, since the reporter gathers its times during it; they do not
// affect the exit code.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  const int rc = zavropos::bench::RunBenchmarks(reporter);
  reporter.PrintRatios();
  return rc;
}
