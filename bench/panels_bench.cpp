// The touch panels and the recent salespersons at a large store's sizes: pages 0 and 50 (of 100
// goods each) of a class of 10,000 items in a catalogue of 100,000, the quick-code search over the
// 100,000 items (a text that a few dozen match, and the empty text that all do), and the three
// recent salespersons of 1,000,000 stored sale lines. item.db and sale.db get their indexes from
// the program's own creation steps. Prints the median and 99th percentile of each against its goal
// (class page under 30 ms, search under 100 ms, recent salespersons under 5 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/catalogue.h"
#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/panels.h"
#include "zavropos/app/sale/standins.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

constexpr int kClassItems = 10000;
constexpr int kStoredLines = 1000000;
constexpr int kSalespersons = 40;

std::map<std::string, std::vector<double>> micros;

template <class F>
void timed(benchmark::State& state, const std::string& name, F&& run) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (!run()) {
      state.SkipWithError(name.c_str());
      return;
    }
    micros[name].push_back(bench::Micros(std::chrono::steady_clock::now() - start));
  }
}

bool classPage(int page) {
  auto [ok, items] = sale::iSaleCommon->loadItemsByClsNo("10", 100, page);
  benchmark::DoNotOptimize(items);
  return ok.ok && items.at("ItemCount") == kClassItems && items.at("ItemList").size() == 100;
}

void BM_ClassPage0(benchmark::State& state) {
  timed(state, "class page 0", [] { return classPage(0); });
}
BENCHMARK(BM_ClassPage0)->Unit(benchmark::kMillisecond)->Iterations(zavropos::bench::Iters(100));

void BM_ClassPage50(benchmark::State& state) {
  timed(state, "class page 50", [] { return classPage(50); });
}
BENCHMARK(BM_ClassPage50)->Unit(benchmark::kMillisecond)->Iterations(zavropos::bench::Iters(100));

bool search(const std::string& clsNo, int atLeast) {
  model::ResultData r = sale::GetItemsByRemAnswer({clsNo, 100, 0});
  benchmark::DoNotOptimize(r);
  return r.Code == 200 && r.Data.at("ItemCount").get<int>() >= atLeast;
}

void BM_QuickSearch(benchmark::State& state) {
  // "12345" is in the numbers of a few dozen items.
  timed(state, "quick-code search", [] { return search("12345#03", 1); });
}
BENCHMARK(BM_QuickSearch)->Unit(benchmark::kMillisecond)->Iterations(zavropos::bench::Iters(50));

void BM_QuickSearchAll(benchmark::State& state) {
  timed(state, "quick-code search, every item", [] { return search("#03", bench::kItems); });
}
BENCHMARK(BM_QuickSearchAll)->Unit(benchmark::kMillisecond)->Iterations(zavropos::bench::Iters(50));

void BM_RecentSalespersons(benchmark::State& state) {
  timed(state, "recent salespersons", [] {
    auto list = sale::iSaleCommon->getLastSaleManList();
    benchmark::DoNotOptimize(list);
    return list.size() == 3;
  });
}
BENCHMARK(BM_RecentSalespersons)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(200));

void must(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s failed\n", what);
  std::exit(1);
}

// The stored lines: one bill of two lines per pair, the salespersons in turn, a second apart.
void fillSaleDb(db::Database& d) {
  must(d.Exec(model::CreateTableSql<model::TRmSaleflow>()).ok(), "t_rm_saleflow");
  for (const auto& sql : model::CreateIndexSqls<model::TRmSaleflow>())
    must(d.Exec(sql).ok(), "the index of t_rm_saleflow");
  must(d.Exec("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
              "insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, sale_man, "
              "oper_date, sale_qnty, sale_price, sale_money) select printf('%08d', i / 2), "
              "i % 2 + 1, '0001', printf('69%011d', i % 100000), printf('%04d', 100 + i % ?), "
              "datetime(1700000000 + i, 'unixepoch'), 1, 2.5, 2.5 from n",
              {kStoredLines, kSalespersons})
           .ok(),
       "the stored lines");
  must(d.Exec("ANALYZE").ok(), "ANALYZE sale.db");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_panels_bench";
  bench::StartIn(dir);

  auto item = bench::MakeCatalogue(dir / "item.db");
  must(dataexchange::CreateItemDb(item.get()).ok(), "the creation of item.db");
  must(dataexchange::UpdateItemDb(0, item.get()).ok(), "the upgrade of item.db");
  // The first 10,000 items (the weighed ones) make up class 10 with its subclasses.
  must(item->Exec("update t_bd_item_info set item_clsno = '10' || substr(item_clsno, 2) where "
                  "measure_flag = '1'")
           .ok(),
       "class 10");
  std::vector<model::TRmSaleman> people;
  for (int i = 0; i < kSalespersons; ++i) {
    model::TRmSaleman p;
    p.BranchNo = "0001";
    p.SaleId = std::to_string(100 + i);
    p.SaleId.insert(0, 4 - p.SaleId.size(), '0');
    p.SaleName = "营业员" + std::to_string(i);
    p.SaleStatus = "0";
    people.push_back(p);
  }
  must(item->InsertBatch(std::span(people)).ok(), "the salespersons");
  must(item->Exec("ANALYZE").ok(), "ANALYZE item.db");
  auto saleDb = db::Database::Open((dir / "sale.db").string(), db::Options{true, 2});
  must(saleDb.ok(), "sale.db");
  fillSaleDb(**saleDb);
  db::SetItemDb(item);
  db::SetSaleDb(*saleDb);
  {
    std::lock_guard lock(gfunc::SaleParamsLock);
    (void)gfunc::LoadSaleParams("0");
  }
  sale::iSaleCommon.Set(std::make_unique<sale::SaleCommonImpl>());
  sale::BindOwnNeighboursAndTestStandIns();

  const int rc = zavropos::bench::RunBenchmarks();

  std::printf("\n");
  for (const auto& [name, goal] :
       std::vector<std::pair<std::string, double>>{{"class page 0", 30},
                                                   {"class page 50", 30},
                                                   {"quick-code search", 100},
                                                   {"quick-code search, every item", 100},
                                                   {"recent salespersons", 5}}) {
    const double p99 = bench::Percentile(micros[name], 0.99) / 1000;
    std::printf("%s: median %.2f ms, p99 %.2f ms: %s the %.0f ms goal\n", name.c_str(),
                bench::Percentile(micros[name], 0.5) / 1000, p99, p99 < goal ? "within" : "OUTSIDE",
                goal);
  }
  db::SetItemDb(nullptr);
  db::SetSaleDb(nullptr);
  fs::remove_all(dir);
  return rc;
}
