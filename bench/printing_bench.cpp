// Composing a 300-line sale receipt on a 100,000-item item.db (one item look-up per line and one
// per line again for the weighed-bill test), with the till's look-ups, on 80 mm paper. Prints the
// median and 99th percentile beside the receipt's transfer time at 9,600 baud.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/run.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/db/database.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

constexpr int kItems = 100000;
constexpr int kLines = 300;

std::shared_ptr<db::Database> makeCatalogue(const fs::path& path) {
  // A run that was cut short may have left its file here, and its rows would mix with the new
  // ones.
  fs::remove(path);
  auto db = *db::Database::Open(path.string());
  (void)db->Exec(model::CreateTableSql<model::TBdItemInfo>());
  (void)db->Exec(model::CreateTableSql<model::TBdItemCombsplit>());
  std::vector<model::TBdItemInfo> items;
  for (int i = 0; i < kItems; ++i) {
    model::TBdItemInfo it;
    it.ItemNo = std::to_string(100000 + i);
    it.ItemName = "商品" + std::to_string(i);
    it.MeasureFlag = i % 10 == 0 ? "1" : "0";
    items.push_back(std::move(it));
    // Only full batches are written, so kItems must stay a multiple of 5,000; the remainder of any
    // other count would never reach the table.
    if (items.size() == 5000) {
      (void)db->InsertBatch(std::span(items));
      items.clear();
    }
  }
  (void)db->Exec("ANALYZE");
  return db;
}

struct Bill {
  model::SaleData bill;
  model::PayData pay;
};

Bill bill300() {
  Bill b;
  b.bill.CurSaleWay = "A";
  for (int i = 0; i < kLines; ++i) {
    model::SaleFlow l;
    // The stride spreads the look-ups over the catalogue. The last line, 299, gives 98,969, still
    // below kItems, so no item repeats. Every tenth line falls on an item with MeasureFlag "1".
    l.ItemNo = std::to_string(100000 + (i * 331) % kItems);
    l.ItemSubName = "测试商品" + std::to_string(i);
    l.SaleQnty = 1 + i % 3;
    l.SalePrice = 2.5f + static_cast<float>(i % 7);
    l.SourcePrice = i % 5 == 0 ? l.SalePrice + 1 : l.SalePrice;
    l.SaleMoney = l.SaleQnty * l.SalePrice;
    l.SellWay = "A";
    b.bill.TotalAmt += l.SaleMoney;
    b.bill.SaleList.push_back(l);
  }
  model::TRmPayflow cash;
  cash.FlowNo = "00011001261219001";
  cash.OperDate = "2026-12-19 10:20:30";
  cash.PayWay = "RMB";
  cash.CoinRate = 1;
  // Read only after the loop has summed all the lines, so the cash equals the total.
  cash.PayAmount = b.bill.TotalAmt;
  b.pay.PayList = {cash};
  return b;
}

std::vector<double> micros;
// Size of the last receipt composed. Each pass builds the same bill, so one value stands for them
// all.
size_t receiptBytes = 0;

void BM_Compose300(benchmark::State& state) {
  com::ReceiptEnv env;
  {
    std::lock_guard lock(gfunc::PrintParamsLock);
    gfunc::LoadPrintParams();
  }
  env.print = gfunc::CurPrintParams.Load();
  com::MemberFacts none;
  for (auto _ : state) {
    // Built afresh for each pass but before t0, so main's figures leave it out, though the
    // library's own time includes it.
    Bill b = bill300();
    const auto t0 = std::chrono::steady_clock::now();
    com::Lines lines = com::ComposeSaleReceipt(env, com::DbLookups(), none, b.bill, b.pay, false);
    const auto t1 = std::chrono::steady_clock::now();
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    // Starts at one and adds one more for each line, on top of the converted text.
    size_t bytes = 1;
    for (const auto& l : lines) bytes += com::ToPrinterBytes(l).size() + 1;
    receiptBytes = bytes;
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_Compose300)->Iterations(zavropos::bench::Iters(200))->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = fs::temp_directory_path() / "zavro_printing_bench";
  fs::create_directories(dir);
  gvar::InitGlobals(dir.string());
  db::SetItemDb(makeCatalogue(dir / "item.db"));
  benchmark::Initialize(&argc, argv);
  const int rc = zavropos::bench::RunBenchmarks();
  std::sort(micros.begin(), micros.end());
  // A benchmark filter can leave no samples, and then `size() - 1` would wrap round and the
  // indexing would run past the end.
  if (!micros.empty()) {
    const double median = micros[micros.size() / 2];
    const double p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    // Milliseconds at 11 bits a byte: 9,600 bytes would take 11,000 ms.
    const double transferMs = static_cast<double>(receiptBytes) * 11 * 1000 / 9600;
    std::printf(
        "300-line receipt: median %.0f us, p99 %.0f us; %zu bytes take %.0f ms at 9600 baud\n",
        median, p99, receiptBytes, transferMs);
  }
  db::SetItemDb(nullptr);
  fs::remove_all(dir);
  return rc;
}
