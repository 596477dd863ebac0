// The merge of a downloaded 100,000-row item table into item.db, beside SQLite's own INSERT ...
// SELECT from the same file attached (the floor), with their ratio as a counter: as the imports
// merge (the table checked against its record, then one statement from the attached file), and
// as the records course does (read into records, then upserted in batches).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "bench/run.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/dbfile.h"
#include "zavropos/app/initialize/dataexchange/merge.h"

namespace {

namespace fs = std::filesystem;
using namespace zavropos;

constexpr int kItems = 100000;

struct Files {
  fs::path dir;
  std::string downloaded;
  std::shared_ptr<db::Database> itemDb;
};

// A downloaded file of kItems items with every column filled, and an item.db with the table.
Files& files() {
  static Files f = [] {
    Files out;
    out.dir = fs::temp_directory_path() / ("zavro_exchange_bench_" + std::to_string(::getpid()));
    fs::remove_all(out.dir);
    fs::create_directories(out.dir);
    gvar::InitGlobals(out.dir.string());
    out.downloaded = (out.dir / "GetZipItemInfo_1.db").string();
    auto file = db::Database::Open(out.downloaded);
    (void)(*file)->Exec(model::CreateTableSql<model::TBdItemInfo>());
    std::vector<model::TBdItemInfo> rows(kItems);
    for (int i = 0; i < kItems; ++i) {
      auto& r = rows[static_cast<size_t>(i)];
      r.ItemNo = std::to_string(1000000 + i);
      r.ItemSubno = r.ItemNo;
      r.ItemName = "商品" + r.ItemNo;
      r.ItemSubname = r.ItemName;
      r.ItemClsno = std::to_string(i % 50);
      r.UnitNo = "个";
      r.SalePrice = static_cast<float>(i % 1000) / 10.0f + 1.0f;
      r.VipPrice = r.SalePrice * 0.9f;
      r.PkId = i;
    }
    (void)(*file)->InsertBatch(std::span(rows));
    out.itemDb = *db::Database::Open(gvar::ItemDbPath());
    (void)out.itemDb->Exec(model::CreateTableSql<model::TBdItemInfo>());
    return out;
  }();
  return f;
}

void emptyItems(db::Database& itemDb) { (void)itemDb.Exec("delete from t_bd_item_info"); }

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The table as the imports merge it: checked, then one statement from the attached file.
Status mergeByStatement(Files& f) {
  auto file = dataexchange::DownloadedDb::Open(f.downloaded);
  if (!file.ok()) return file.status();
  auto fit = (*file)->Fit<model::TBdItemInfo>();
  if (!fit.ok()) return fit.status();
  if (fit->rows != kItems) return Status::Error("rows missing");
  return f.itemDb->With([&](db::Conn& c) -> Status {
    dataexchange::AttachedFile dl(c, f.downloaded);
    if (!dl.status().ok()) return dl.status();
    return c.Transaction([&](db::Conn& tx) { return dataexchange::MergeAttached(tx, *fit); });
  });
}

// The table read into records, then upserted in batches.
Status mergeByRecords(Files& f) {
  auto file = dataexchange::DownloadedDb::Open(f.downloaded);
  if (!file.ok()) return file.status();
  dataexchange::TableFit fit;
  auto rows = (*file)->Read<model::TBdItemInfo>({}, &fit);
  if (!rows.ok()) return rows.status();
  if (rows->size() != kItems) return Status::Error("rows missing");
  return f.itemDb->Transaction([&](db::Conn& c) {
    return dataexchange::MergeRows<model::TBdItemInfo>(c, *rows, {}, 50, &fit);
  });
}

void BM_MergeItemTable(benchmark::State& state) {
  Files& f = files();
  const bool records = state.range(0) == 1;
  double mergeTotal = 0, floorTotal = 0;
  for (auto _ : state) {
    emptyItems(*f.itemDb);
    auto t0 = std::chrono::steady_clock::now();
    Status st = records ? mergeByRecords(f) : mergeByStatement(f);
    auto t1 = std::chrono::steady_clock::now();
    if (!st.ok()) {
      state.SkipWithError(("merge failed: " + st.message()).c_str());
      break;
    }
    if (auto n = f.itemDb->QueryValue("select count(*) from t_bd_item_info");
        !n.ok() || db::ValueText(*n) != std::to_string(kItems)) {
      state.SkipWithError("rows missing after the merge");
      break;
    }

    emptyItems(*f.itemDb);
    auto t2 = std::chrono::steady_clock::now();
    Status floor = f.itemDb->With([&](db::Conn& c) -> Status {
      auto a = c.Exec("ATTACH DATABASE ? AS f", {f.downloaded});
      if (!a.ok()) return a.status();
      Status s = c.Transaction([](db::Conn& tx) {
        return tx.Exec("INSERT INTO main.t_bd_item_info SELECT * FROM f.t_bd_item_info").status();
      });
      (void)c.Exec("DETACH DATABASE f");
      return s;
    });
    auto t3 = std::chrono::steady_clock::now();
    if (!floor.ok()) {
      state.SkipWithError("floor failed");
      break;
    }
    mergeTotal += seconds(t1 - t0);
    floorTotal += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["rows"] = kItems;
  state.counters["floor_s"] = floorTotal / static_cast<double>(state.iterations());
  state.counters["ratio_to_floor"] = floorTotal > 0 ? mergeTotal / floorTotal : 0;
}
// Argument 0: as the imports merge; 1: the records course.
BENCHMARK(BM_MergeItemTable)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(zavropos::bench::Iters(3));

}  // namespace

ZAVRO_BENCH_MAIN();
