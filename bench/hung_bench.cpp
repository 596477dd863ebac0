// Held bills: the hold of a 50-line bill (head and lines in one transaction on sale.db with
// synchronous=FULL, then the next bill) and the listing of 100 held bills of 20 lines each for
// the recall dialog (one item query per line). Prints the median and 99th percentile of each
// against their goals (hold p99 under 50 ms, listing under 200 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/standins.h"
#include "zavropos/app/sale/state.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

class QuietPages final : public sale::IPages {
 public:
  sale::PageAnswer CallUIFunc(const std::string&, const std::string&, const sale::Json& data,
                              bool) override {
    benchmark::DoNotOptimize(data);
    return {200, "", nullptr};
  }
  std::string MsgBox(const std::string&, const std::string&, const std::string&) override {
    return "Yes";
  }
  void ShowMessage(const std::string&) override {}
};

// Grants every request without looking at the operator or the permission asked for, and names the
// asking operator as the one who granted it. The bank and notice answers are empty or false, so
// they add no work to a hold.
class Granting final : public sale::IShared {
 public:
  sale::GrantResult PosCheckGrant(const std::string& operId, int) override {
    return {true, "", operId};
  }
  std::pair<int, std::string> PosCheckGrantBase(const std::string&, int, const std::string&,
                                                bool) override {
    return {1, ""};
  }
  std::string GetOperGrantName(int) override { return ""; }
  void WatchFunc(const std::string&) override {}
  sale::Outcome SetFlowNo(bool) override { return sale::Outcome::Ok(); }
  std::string StockBranchNo() override { return "0001"; }
  void GetCashierBindSaleMan() override {}
  std::string TakeBankNotice() override { return ""; }
  bool BankMerchantReady() override { return false; }
  // Runs the body directly, so an exception thrown in it reaches the caller instead of being
  // caught here.
  void CatchPanic(int, const std::function<void()>& body) override { body(); }
};

// The next bill after a hold, without the bill start's neighbours (payment, display).
class NextBill final : public sale::SaleCommonImpl {
 public:
  // Puts a new bill object in place of the old one rather than clearing it, so code that still
  // holds the old pointer keeps its bill unchanged.
  sale::Outcome restartSale(bool) override {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = sale::NewBill();
    return sale::Outcome::Ok();
  }
};

std::vector<double> holdMicros, listMicros;

// Item numbers run from 100000 and match the 50 items main inserts, so a bill of up to 50 lines
// finds an item for each line. FlowId counts from 1: the line at index 0 gets 1.
std::shared_ptr<model::SaleData> billOf(int lines) {
  auto bill = sale::NewBill();
  for (int i = 0; i < lines; ++i) {
    model::SaleFlow l;
    l.FlowId = static_cast<float>(i + 1);
    l.ItemNo = std::to_string(100000 + i);
    l.ItemName = "商品" + std::to_string(i);
    l.BranchNo = "0001";
    l.SaleQnty = 1;
    l.SalePrice = l.SourcePrice = 2.5f;
    l.SaleMoney = 2.5f;
    l.OperId = "1001";
    bill->SaleList.push_back(l);
  }
  return bill;
}

void clearHeld() {
  (void)db::SaleDb()->Exec("delete from t_rm_hungflow");
  (void)db::SaleDb()->Exec("delete from t_rm_hungbill");
}

void BM_Hold50(benchmark::State& state) {
  clearHeld();
  auto bill = billOf(50);
  int held = 0;
  for (auto _ : state) {
    // Keeps the tables from growing past 500 held bills, so late samples are not slowed by an ever
    // larger table. The 501st hold clears them first; the count restarts at 1, not 0, because the
    // hold of this iteration still follows.
    if (++held > 500) {
      state.PauseTiming();
      clearHeld();
      held = 1;
      state.ResumeTiming();
    }
    {
      std::lock_guard lock(gvar::BillLock);
      // A hold ends by starting the next bill, so every iteration needs the full bill put back.
      // Copying it leaves the template untouched, and doing so before the clock is read keeps the
      // copy out of the sample.
      gvar::CurSaleData = std::make_shared<model::SaleData>(*bill);
    }
    auto start = std::chrono::steady_clock::now();
    auto r = sale::iSaleHungBill->SetHungBillInfo();
    holdMicros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    if (r.Code != 200) {
      state.SkipWithError(("hold refused: " + r.Msg).c_str());
      break;
    }
  }
}
BENCHMARK(BM_Hold50)->Unit(benchmark::kMillisecond)->Iterations(zavropos::bench::Iters(200));

void BM_List100x20(benchmark::State& state) {
  // Bills left by BM_Hold50 would otherwise be listed too and break the count of exactly 100
  // checked below.
  clearHeld();
  auto bill = billOf(20);
  for (int i = 0; i < 100; ++i) {
    {
      // The lock is released at the end of this block, before the hold is called, and the hold's
      // own bill restart takes the same lock.
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = std::make_shared<model::SaleData>(*bill);
    }
    if (sale::iSaleHungBill->SetHungBillInfo().Code != 200) {
      state.SkipWithError("hold failed");
      return;
    }
  }
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto [list, n, ok] = sale::iSaleHungBill->GetHungBillInfo();
    listMicros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    // A listing that misses bills would look fast, so a wrong count ends the benchmark with an
    // error.
    if (!ok || list.size() != 100) {
      state.SkipWithError(
          ("listing found " + std::to_string(list.size()) + " of 100 bills").c_str());
      break;
    }
    benchmark::DoNotOptimize(list);
  }
}
BENCHMARK(BM_List100x20)->Unit(benchmark::kMillisecond)->Iterations(zavropos::bench::Iters(30));

// The table comes first, since its indexes can only be created on an existing table.
template <class R>
void createTable(db::Database& d) {
  (void)d.Exec(model::CreateTableSql<R>());
  for (const auto& sql : model::CreateIndexSqls<R>()) (void)d.Exec(sql);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_hung_bench";
  bench::StartIn(dir);
  auto item = db::Database::Open((dir / "item.db").string());
  auto saleDb = db::Database::Open((dir / "sale.db").string(), db::Options{true, 2});
  if (!item.ok() || !saleDb.ok()) return 1;
  createTable<model::TBdItemInfo>(**item);
  createTable<model::TPcBranchPrice>(**item);
  createTable<model::TSysOperator>(**item);
  createTable<model::TRmSaleman>(**item);
  // The same numbers, names and price as the lines of billOf, so the item query made for each
  // listed line finds a row.
  std::vector<model::TBdItemInfo> rows;
  for (int i = 0; i < 50; ++i) {
    model::TBdItemInfo r;
    r.ItemNo = std::to_string(100000 + i);
    r.ItemName = "商品" + std::to_string(i);
    r.SalePrice = 2.5f;
    rows.push_back(r);
  }
  (void)(*item)->InsertBatch(std::span(rows));
  createTable<model::TRmHungbill>(**saleDb);
  createTable<model::TRmHungflow>(**saleDb);
  // Set before the benchmarks run: clearHeld reaches sale.db through db::SaleDb(), not through the
  // local handle.
  db::SetItemDb(*item);
  db::SetSaleDb(*saleDb);
  {
    // The sale parameters are loaded with their lock held, in a block of its own so that it is
    // free again before the benchmarks start.
    std::lock_guard lock(gfunc::SaleParamsLock);
    (void)gfunc::LoadSaleParams("0");
  }
  sale::Pages.Set(std::make_unique<QuietPages>());
  sale::SharedFuncs.Set(std::make_unique<Granting>());
  sale::iSaleCommon.Set(std::make_unique<NextBill>());
  sale::iSaleHungBill.Set(std::make_unique<sale::SaleHungBillImpl>());
  sale::BindOwnNeighboursAndTestStandIns();

  const int rc = zavropos::bench::RunBenchmarks();

  // Microseconds to milliseconds: a p99 of 12500 prints as 12.50 ms, within the 50 ms goal. A
  // value equal to the goal counts as outside.
  const double hold = bench::Percentile(holdMicros, 0.99) / 1000,
               list = bench::Percentile(listMicros, 0.99) / 1000;
  std::printf("\nhold of 50 lines: median %.2f ms, p99 %.2f ms: %s the 50 ms goal\n",
              bench::Percentile(holdMicros, 0.5) / 1000, hold, hold < 50 ? "within" : "OUTSIDE");
  std::printf("listing of 100 x 20: median %.2f ms, p99 %.2f ms: %s the 200 ms goal\n",
              bench::Percentile(listMicros, 0.5) / 1000, list, list < 200 ? "within" : "OUTSIDE");
  db::SetItemDb(nullptr);
  db::SetSaleDb(nullptr);
  fs::remove_all(dir);
  return rc;
}
