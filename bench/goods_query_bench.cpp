// The goods query's look-up on a store's catalogue: 100,000 items in item.db, 150,000 barcodes
// (an extra one for every item and a second for every other item) and prices for two branches,
// looked up by a four-character keyword that no item holds (the worst case: every item and every
// barcode is read) and by none (the first 100 items of the branch), through the goods query role.
// Prints the median and 99th percentile of each against the goal (p99 under 100 ms).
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
#include "zavropos/app/sale/query_roles.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

constexpr int kSecondBarcodes = bench::kItems / 2;
std::unique_ptr<sale::ISaleGoodsQuery> goods;
std::vector<double> keywordMicros, emptyMicros;

void lookUp(benchmark::State& state, std::vector<double>& out, bool keyword) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> pick(100, 999);
  for (auto _ : state) {
    sale::GoodsPagerReq req{keyword ? "Q" + std::to_string(pick(rng)) : ""};
    auto start = std::chrono::steady_clock::now();
    model::ResultData r = goods->GetGoodsPager(req);
    out.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    if (r.Code != 200 || !r.Data.is_array() || (!keyword && r.Data.size() != 100)) {
      state.SkipWithError("the look-up did not answer its rows");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}

void BM_GoodsByFourCharacterKeyword(benchmark::State& state) { lookUp(state, keywordMicros, true); }
BENCHMARK(BM_GoodsByFourCharacterKeyword)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(200));

void BM_GoodsWithoutKeyword(benchmark::State& state) { lookUp(state, emptyMicros, false); }
BENCHMARK(BM_GoodsWithoutKeyword)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(200));

void report(const char* what, const std::vector<double>& v) {
  const double p99 = bench::Percentile(v, 0.99) / 1000;
  std::printf("goods query %s: median %.3f ms, p99 %.3f ms: %s the 100 ms goal\n", what,
              bench::Percentile(v, 0.5) / 1000, p99, p99 < 100 ? "within" : "OUTSIDE");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_goods_query_bench";
  bench::StartIn(dir);
  auto itemDb = bench::MakeCatalogue(dir / "item.db");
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
  report("by a four-character keyword", keywordMicros);
  report("without keyword", emptyMicros);
  goods.reset();
  db::SetItemDb(nullptr);
  fs::remove_all(dir);
  return rc;
}
