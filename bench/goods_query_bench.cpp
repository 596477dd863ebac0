// The goods query's look-up on a store's catalogue: 100,000 items in item.db, 150,000 barcodes
// (an extra one for every item and a second for every other item) and prices for two branches,
// looked up by a four-character keyword that no item holds (the worst case for a scan: every item
// and every barcode is read), by one that every item number but the weighed items' holds, and by
// none (the first 100 items of the branch), through the goods query role: first on the tables
// alone, then with the substring index of item.db that CreateItemSearch makes (the time of its
// first making printed too, and of a later start's check of the whole index, which the start-up
// runs as a background task; and a look-up after 1,000 items changed, with the time the index
// then takes to follow them). Prints the median and 99th percentile of each against the goal (p99
// under 100 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "bench/catalogue.h"
#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/query_roles.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

constexpr int kSecondBarcodes = bench::kItems / 2;
std::shared_ptr<db::Database> itemDb;
std::unique_ptr<sale::ISaleGoodsQuery> goods;
enum Kind { kNowhere, kEverywhere, kNone };
std::vector<double> micros[2][4];  // the last: after 1,000 changes
double indexSeconds = 0;
std::vector<double> checkMicros;
std::vector<double> followMicros;

void lookUp(benchmark::State& state, bool indexed, Kind kind) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(100, 999);
  for (auto _ : state) {
    // Every item number is "69" followed by eleven digits, so "6900" is in each but the 10,000
    // weighed items' ("10000" to "19999").
    sale::GoodsPagerReq req{kind == kNowhere      ? "Q" + std::to_string(pick(rng))
                            : kind == kEverywhere ? "6900"
                                                  : ""};
    auto start = std::chrono::steady_clock::now();
    model::ResultData r = goods->GetGoodsPager(req);
    micros[indexed][kind].push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    if (r.Code != 200 || !r.Data.is_array() || r.Data.size() != (kind == kNowhere ? 0 : 100)) {
      state.SkipWithError("the look-up did not answer its rows");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_ScanByFourCharacterKeyword(benchmark::State& s) { lookUp(s, false, kNowhere); }
void BM_ScanByCommonKeyword(benchmark::State& s) { lookUp(s, false, kEverywhere); }
void BM_MakeSearchIndex(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (Status st = dataexchange::CreateItemSearch(*itemDb); !st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
    indexSeconds = bench::Micros(std::chrono::steady_clock::now() - start) / 1e6;
  }
}
void BM_CheckSearchIndex(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    if (Status st = dataexchange::CreateItemSearch(*itemDb); !st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
    checkMicros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
  }
}
// 1,000 items renamed before each look-up (2,000 rowids logged): the look-up reads them beside
// the index; then the index follows them, as after a download's merge.
void BM_GoodsAfterAThousandChanges(benchmark::State& state) {
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto r = itemDb->Exec(
        "update t_bd_item_info set item_name = 'R' || ? || item_no where rowid % 100 = 0",
        {static_cast<int64_t>(++round)});
    state.ResumeTiming();
    if (!r.ok()) {
      state.SkipWithError(r.status().message().c_str());
      break;
    }
    auto start = std::chrono::steady_clock::now();
    model::ResultData found = goods->GetGoodsPager({"Q123"});
    micros[1][kNone + 1].push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    benchmark::DoNotOptimize(found);
    start = std::chrono::steady_clock::now();
    if (Status st = dataexchange::RefreshItemSearch(*itemDb); !st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
    followMicros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
  }
}
void BM_GoodsByFourCharacterKeyword(benchmark::State& s) { lookUp(s, true, kNowhere); }
void BM_GoodsByCommonKeyword(benchmark::State& s) { lookUp(s, true, kEverywhere); }
void BM_GoodsWithoutKeyword(benchmark::State& s) { lookUp(s, true, kNone); }
// In this order: the scans before the index exists.
BENCHMARK(BM_ScanByFourCharacterKeyword)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::Iters(50));
BENCHMARK(BM_ScanByCommonKeyword)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(50));
BENCHMARK(BM_MakeSearchIndex)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CheckSearchIndex)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(5));
BENCHMARK(BM_GoodsByFourCharacterKeyword)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::Iters(200));
BENCHMARK(BM_GoodsByCommonKeyword)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(200));
BENCHMARK(BM_GoodsWithoutKeyword)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(200));
BENCHMARK(BM_GoodsAfterAThousandChanges)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(bench::Iters(20));

void report(const char* what, const std::vector<double>& v) {
  if (v.empty()) return;
  const double p99 = bench::Percentile(v, 0.99) / 1000;
  std::printf("goods query %s: median %.3f ms, p99 %.3f ms: %s the 100 ms goal\n", what,
              bench::Percentile(v, 0.5) / 1000, p99, p99 < 100 ? "within" : "OUTSIDE");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_goods_query_bench";
  bench::StartIn(dir);
  itemDb = bench::MakeCatalogue(dir / "item.db");
  auto exec = [&](const std::string& sql, const db::Args& args = {}) {
    auto r = itemDb->Exec(sql, args);
    if (!r.ok()) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.status().message().c_str());
      std::exit(1);
    }
  };
  exec(model::CreateTableSql<model::TbdItemCls>());
  exec(
      "insert into t_bd_item_barcode (item_no, item_barcode, PkId) "
      "select item_no, 'Y' || substr(item_no, 3), rowid + 1000000 from t_bd_item_info "
      "where rowid % 2 = 0 limit ?",
      {kSecondBarcodes});
  auto count = itemDb->QueryValue("select count(*) from t_bd_item_barcode");
  if (!count.ok() || db::ValueText(*count) != std::to_string(bench::kItems + kSecondBarcodes)) {
    std::fprintf(stderr, "item.db holds %s barcodes\n",
                 count.ok() ? db::ValueText(*count).c_str() : "no");
    return 1;
  }
  db::SetItemDb(itemDb);
  goods = sale::NewGoodsQuery();

  const int rc = zavropos::bench::RunBenchmarks();

  std::printf("\n%d items, %d barcodes\n", bench::kItems, bench::kItems + kSecondBarcodes);
  report("on the tables, by a four-character keyword no item holds", micros[0][kNowhere]);
  report("on the tables, by a four-character keyword most items hold", micros[0][kEverywhere]);
  std::printf("substring index made in %.2f s\n", indexSeconds);
  if (!checkMicros.empty())
    std::printf("whole substring index checked at a start in %.1f ms (median)\n",
                bench::Percentile(checkMicros, 0.5) / 1000);
  report("by a four-character keyword no item holds", micros[1][kNowhere]);
  report("by a four-character keyword most items hold", micros[1][kEverywhere]);
  report("without keyword", micros[1][kNone]);
  report("by a four-character keyword after 1,000 items changed", micros[1][kNone + 1]);
  if (!followMicros.empty())
    std::printf("the index followed 1,000 changed items in %.1f ms (median), %.1f ms (p99)\n",
                bench::Percentile(followMicros, 0.5) / 1000,
                bench::Percentile(followMicros, 0.99) / 1000);
  goods.reset();
  itemDb.reset();
  db::SetItemDb(nullptr);
  fs::remove_all(dir);
  return rc;
}
