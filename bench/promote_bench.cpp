// One line entered through the promotion engine as the sale core calls it (the role
// `Promotions`), on item.db holding the scan benchmark's catalogue and 500 plans of every kind
// (item and timed special prices, range and multi-period discounts on classes, brands and the
// whole range, and whole-bill plans), onto bills of 1 and of 100 lines built line by line through
// the role, and the total of the 100-line bill. Prints the median and 99th percentile of each.
// With ZAVRO_BENCH_DUMP=<file> it first writes the priced bills as JSON (the 100-line bill, its
// total, and lines entered onto it), so that two builds can be shown to price alike.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/catalogue.h"
#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/pubConsole/promote/plan_query.h"
#include "zavropos/app/pubConsole/promote/plan_record.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/sale/neighbours.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

constexpr int kPlans = 500;
constexpr int kCodes = 1000;

std::shared_ptr<db::Database> catalogue;
std::map<int, std::vector<double>> results;  // bill size -> microseconds
model::PromCalculateParam bill100;

void exec(const std::string& sql, const db::Args& args = {}) {
  auto r = catalogue->Exec(sql, args);
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.status().message().c_str());
    std::exit(1);
  }
}

// The plans: a fifth each of item special prices, timed special prices, range discounts,
// multi-period discounts and whole-bill reductions.
void writePlans() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> item(bench::kScaleItems, bench::kItems - 1);
  auto master = [&](const std::string& no, const std::string& rule, const std::string& range) {
    exec(
        "insert into t_pub_plan_master (plan_no, plan_name, rule_no, range_flag, approve_flag,"
        " week, begin_date, end_date, vip_type, confirm_date) values (?, ?, ?, ?, '1', '1111111',"
        " '2020-01-01 00:00:00', '2099-12-31 23:59:59', 'ALL', '2024-01-01 00:00:00')",
        {no, "方案" + no, rule, range});
  };
  auto detail = [&](const std::string& no, const std::string& para, const std::string& val) {
    exec("insert into t_pub_plan_detail (plan_no, row_id, rule_para, rule_val) values (?, 1, ?, ?)",
         {no, para, val});
  };
  for (int p = 0; p < kPlans; ++p) {
    const std::string no = "B" + std::to_string(p);
    switch (p % 5) {
      case 0:
        master(no, "PS", "I");
        detail(no, "ITEM1", bench::ordinaryCode(item(rng)));
        detail(no, "R1", "1.5");
        break;
      case 1:
        master(no, "PT", "I");
        detail(no, "ITEM1", bench::ordinaryCode(item(rng)));
        detail(no, "R1", "1.2");
        detail(no, "T1", "00:00:01");
        detail(no, "T2", "23:59:59");
        break;
      case 2:
        if (p % 10 == 2) {
          master(no, "DD", "C");
          detail(no, "CLS1", "0" + std::to_string(1 + p % 9));
        } else {
          master(no, "DD", "B");
          detail(no, "BRAND1", "B" + std::to_string(p % 50));
        }
        detail(no, "R1", "0.95");
        break;
      case 3:
        master(no, "DT", "C");
        detail(no, "CLS1", "0" + std::to_string(1 + p % 9));
        exec(
            "insert into t_pub_plan_multime (plan_no, begin_time, end_time, rule_val) values"
            " (?, '00:00:00', '23:59:59', 90)",
            {no});
        break;
      case 4:
        master(no, p % 10 == 4 ? "FR" : "MR", "C");
        detail(no, "CLS1", "0" + std::to_string(1 + p % 9));
        detail(no, "T1", "100");
        detail(no, "R1", "10");
        break;
    }
  }
  master("BALL", "DD", "A");
  detail("BALL", "R1", "0.98");
  exec("ANALYZE");
}

model::SaleFlow lineOf(int i) {
  model::SaleFlow l;
  l.ItemNo = bench::ordinaryCode(i);
  l.ItemName = "商品" + std::to_string(i);
  l.ItemClsNo = "0" + std::to_string(1 + i % 9);
  l.ItemBrand = "B" + std::to_string(i % 50);
  l.SalePrice = 1 + static_cast<float>(i % 500) / 10;
  l.SaleQnty = 1;
  l.SaleMoney = l.SalePrice;
  l.SellWay = "A";
  l.AllowDiscount = "1";
  return l;
}

// Appends the line and prices it through the role, as item entry does.
model::PromCalculateParam enter(model::PromCalculateParam bill, model::SaleFlow line) {
  line.FlowId = static_cast<float>(bill.FlowList.size() + 1);
  bill.FlowList.push_back(line);
  bill.CurFlow = line;
  bill.CalcMode = "1";
  return sale::Promotions->PromCalculateSale(std::move(bill));
}

void BM_Enter(benchmark::State& state, int lines) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> pick(bench::kScaleItems, bench::kItems - 1);
  auto& out = results[lines];
  for (auto _ : state) {
    model::PromCalculateParam bill;
    if (lines > 1) bill = bill100;
    bill.CurSaleWay = "A";
    auto line = lineOf(pick(rng));
    auto t0 = std::chrono::steady_clock::now();
    auto priced = enter(std::move(bill), line);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(priced);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    out.push_back(bench::Micros(t1 - t0));
  }
}

// The plan query and the plan record of one item alone, the part of an entry that reads item.db.
void BM_PlanQuery(benchmark::State& state) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(bench::kScaleItems, bench::kItems - 1);
  const promote::Settings s = promote::CurrentSettings();
  auto& out = results[0];
  for (auto _ : state) {
    auto line = lineOf(pick(rng));
    model::TBdItemInfo key;
    key.ItemNo = line.ItemNo;
    key.ItemClsno = line.ItemClsNo;
    key.ItemBrand = line.ItemBrand;
    auto t0 = std::chrono::steady_clock::now();
    auto rows = promote::GetPromoteMaster({key}, "", "0", s);
    auto plans = promote::GetPlanMaster(rows, "0", "0001", {}, s);
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plans);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    out.push_back(bench::Micros(t1 - t0));
  }
}

// The total key on the 100-line bill: the whole-bill pass through the role.
void BM_Total(benchmark::State& state) {
  auto& out = results[-1];
  for (auto _ : state) {
    model::PromCalculateParam bill = bill100;
    bill.CalcMode = "1";
    auto t0 = std::chrono::steady_clock::now();
    auto priced = sale::Promotions->PromCalculateTot(std::move(bill));
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(priced);
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    out.push_back(bench::Micros(t1 - t0));
  }
}

// The priced bills as JSON lines, one bill a line, for comparing two builds.
void dump(const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    std::exit(1);
  }
  auto line = [&](const model::PromCalculateParam& p) {
    std::fprintf(out, "%s\n", model::ToJsonText(p.FlowList).c_str());
    std::fprintf(out, "%s\n", model::ToJsonText(p.GiftList).c_str());
  };
  line(bill100);
  model::PromCalculateParam total = bill100;
  total.CalcMode = "1";
  line(sale::Promotions->PromCalculateTot(std::move(total)));
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(bench::kScaleItems, bench::kItems - 1);
  for (int i = 0; i < 50; ++i) line(enter(bill100, lineOf(pick(rng))));
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_promote_bench";
  bench::StartIn(dir);
  auto opened = db::Database::Open(gvar::ItemDbPath());
  if (!opened.ok()) return 1;
  catalogue = *opened;
  if (!dataexchange::CreateItemDb(catalogue.get()).ok()) return 1;
  dataexchange::InsertPlanRule(catalogue.get());
  bench::FillCatalogue(*catalogue);
  writePlans();
  db::SetItemDb(catalogue);
  sale::Promotions.Set(promote::NewPromotions());

  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(bench::kScaleItems, bench::kItems - 1);
  bill100.CurSaleWay = "A";
  for (int i = 0; i < 100; ++i) bill100 = enter(std::move(bill100), lineOf(pick(rng)));
  if (const char* path = std::getenv("ZAVRO_BENCH_DUMP")) dump(path);
  benchmark::RegisterBenchmark("BM_PlanQuery", BM_PlanQuery)
      ->UseManualTime()
      ->Iterations(bench::Iters(kCodes))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Total/100", BM_Total)
      ->UseManualTime()
      ->Iterations(zavropos::bench::Iters(300))
      ->Unit(benchmark::kMicrosecond);
  for (int lines : {1, 100}) {
    benchmark::RegisterBenchmark(("BM_Enter/" + std::to_string(lines)).c_str(),
                                 [lines](benchmark::State& s) { BM_Enter(s, lines); })
        ->UseManualTime()
        ->Iterations(bench::Iters(kCodes))
        ->Unit(benchmark::kMicrosecond);
  }
  const int rc = zavropos::bench::RunBenchmarks();

  std::printf("\n%-34s %12s %12s\n", "line entered", "median (us)", "p99 (us)");
  for (int lines : {0, 1, 100}) {
    std::printf("%-34s %12.1f %12.1f\n",
                (lines == 0   ? std::string("plan query and record alone")
                 : lines == 1 ? std::string("bill of 1 line")
                              : std::string("bill of 100 lines"))
                    .c_str(),
                bench::Percentile(results[lines], 0.5), bench::Percentile(results[lines], 0.99));
  }
  std::printf("%-34s %12.1f %12.1f\n", "total of the 100-line bill",
              bench::Percentile(results[-1], 0.5), bench::Percentile(results[-1], 0.99));
  // The goals, printed beside the figures (never asserted), and each figure as a ratio of the
  // last one recorded here: before money was rounded by its decimal value the total's median was
  // 1.76 ms (p99 2.1 ms) and a line entered on 100 lines 0.68 ms; with the rounding through text
  // 2.86 ms (p99 3.6 ms) and 0.81 ms, both on one machine side by side. The ratios are meant for
  // the same kind of machine; the goals hold on any.
  struct Figure {
    const char* name;
    double now, lastByText, beforeDecimal, goal;
  };
  const Figure figures[] = {
      {"a line entered on 100 lines, median", bench::Percentile(results[100], 0.5), 810, 680, 0},
      {"a line entered on 100 lines, p99", bench::Percentile(results[100], 0.99), 0, 0, 1000},
      {"the total of 100 lines, median", bench::Percentile(results[-1], 0.5), 2860, 1760, 0},
      {"the total of 100 lines, p99", bench::Percentile(results[-1], 0.99), 3600, 2100, 3000},
  };
  for (const Figure& f : figures) {
    std::printf("%s %.1f us:", f.name, f.now);
    if (f.lastByText > 0)
      std::printf(" %.2f of the rounding through text, %.2f of the figure before it",
                  f.now / f.lastByText, f.now / f.beforeDecimal);
    if (f.goal > 0)
      std::printf("%s %s the %.0f ms goal (%.2f of it)", f.lastByText > 0 ? ";" : "",
                  f.now < f.goal ? "within" : "OVER", f.goal / 1000, f.now / f.goal);
    std::printf("\n");
  }
  db::SetItemDb(nullptr);
  catalogue.reset();
  fs::remove_all(dir);
  return rc;
}
