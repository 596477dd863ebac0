// The merge of a downloaded 100,000-row item table into item.db (read from the downloaded file
// into records, then upserted in one transaction), beside SQLite's own INSERT ... SELECT from the
// same file attached (the floor), with their ratio as a counter.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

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

void BM_MergeItemTable(benchmark::State& state) {
  Files& f = files();
  double mergeTotal = 0, floorTotal = 0;
  for (auto _ : state) {
    emptyItems(*f.itemDb);
    auto t0 = std::chrono::steady_clock::now();
    auto file = dataexchange::DownloadedDb::Open(f.downloaded);
    auto rows = (*file)->Read<model::TBdItemInfo>();
    Status st = f.itemDb->Transaction(
        [&](db::Conn& c) { return dataexchange::MergeRows<model::TBdItemInfo>(c, *rows, {}); });
    auto t1 = std::chrono::steady_clock::now();
    if (!st.ok() || rows->size() != kItems) state.SkipWithError("merge failed");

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
    if (!floor.ok()) state.SkipWithError("floor failed");
    mergeTotal += seconds(t1 - t0);
    floorTotal += seconds(t3 - t2);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["rows"] = kItems;
  state.counters["floor_s"] = floorTotal / static_cast<double>(state.iterations());
  state.counters["ratio_to_floor"] = floorTotal > 0 ? mergeTotal / floorTotal : 0;
}
BENCHMARK(BM_MergeItemTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
