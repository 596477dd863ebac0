// The points a member's bill earns, worked out at completion, on the benchmarks' catalogue
// (100,000 items): bills of 300 and 1,000 lines of distinct items, by class ("4") and by brand
// ("9"), with points rules of every class and brand and an active gift sheet, each bill's rule
// factors written to item.db as the completion writes them. Prints the median and 99th
// percentile against the goal (p99 under 50 ms for 300 lines).
#include <benchmark/benchmark.h>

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
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/plan_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/vip/points.h"
#include "zavropos/app/vip/points_params.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

// The benchmarks' item.db, which `exec` fills. main lets go of it before it deletes the folder
// that holds the file.
std::shared_ptr<db::Database> itemDb;
// Samples in microseconds under kind and line count, such as "4/300". main must read them back by
// the same keys: another spelling would make an empty entry, which is reported as 0.
std::map<std::string, std::vector<double>> micros;

// Ends the whole program at the first failing statement, so no benchmark runs on half-written
// rules. The text is run as it stands, so values joined into it must hold no quotes.
void exec(const std::string& sql) {
  auto r = itemDb->Exec(sql);
  if (!r.ok()) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), r.status().message().c_str());
    std::exit(1);
  }
}

// A bill of `n` lines of distinct ordinary items, paid in cash.
std::pair<model::SaleData, model::PayData> bill(int n) {
  model::SaleData s;
  s.CurSaleWay = "A";
  s.CurVipData.CardId = "V1";
  s.CurVipData.CardNo = "V1";
  s.CurVipData.CardType = "01";
  s.CurVipData.AccFlag = 1;
  double total = 0;
  for (int i = 0; i < n; ++i) {
    model::SaleFlow l;
    l.ItemNo = bench::ordinaryCode(bench::kScaleItems + i * 37);
    l.SaleQnty = 1 + i % 3;
    l.SalePrice = 2.5f + static_cast<float>(i % 40);
    l.SourcePrice = l.SalePrice;
    l.SaleMoney = l.SalePrice * l.SaleQnty;
    l.SellWay = "A";
    total += l.SaleMoney;
    s.SaleList.push_back(l);
  }
  model::PayData p;
  model::TRmPayflow row;
  row.FlowNo = "000150000001";
  row.PayWay = "RMB";
  // Exactly the sum of the lines, so the single cash row pays the whole bill.
  row.PayAmount = total;
  row.SellWay = "A";
  p.PayList.push_back(row);
  return {s, p};
}

// Makes `kind` the points type of member type "01", the card type that `bill` sets. The old rows
// go first so that the previous benchmark's kind doesn't stay beside the new one, and the load
// comes last so that it can find the new rows.
void settings(const std::string& kind) {
  exec("delete from t_rm_vip_reference");
  exec(
      "insert into t_rm_vip_reference (vip_type, sys_var_id, sys_var_value) values "
      "('01', 'pos_consume_type', '" +
      kind +
      "'), ('01', 'pos_consume_score', '10'), ('01', 'pos_ppconsume_score', '10'), "
      "('01', 'pos_byonly_type', '1'), ('01', 'pos_byonly_limitnum', '1')");
  vip::LoadPointsParams("01", true);
}

// Settings and bill are made once, ahead of the loop; each pass works out the points of the same
// bill. The samples kept here cover the call alone, while the library's own figure also takes in
// the bookkeeping around it.
void points(benchmark::State& state, const std::string& kind, int lines) {
  settings(kind);
  auto [sale, pay] = bill(lines);
  // A reference into a std::map stays valid when other keys are added, so it can be held through
  // the loop.
  auto& out = micros[kind + "/" + std::to_string(lines)];
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    vip::BillPoints p = vip::GetVipCurConsumeAccPos(sale, pay);
    out.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    // Every bill here is meant to earn something, so zero points means the rules weren't met and
    // the time would say nothing. The negated comparison also catches NaN.
    if (!p.Failure.empty() || !(p.Points > 0)) {
      state.SkipWithError(("no points: " + p.Failure).c_str());
      // SkipWithError doesn't leave the loop by itself.
      break;
    }
    benchmark::DoNotOptimize(p);
  }
}

void BM_ClassPoints300(benchmark::State& s) { points(s, "4", 300); }
void BM_ClassPoints1000(benchmark::State& s) { points(s, "4", 1000); }
void BM_BrandPoints300(benchmark::State& s) { points(s, "9", 300); }
void BM_BrandPoints1000(benchmark::State& s) { points(s, "9", 1000); }
BENCHMARK(BM_ClassPoints300)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(200));
BENCHMARK(BM_ClassPoints1000)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(100));
BENCHMARK(BM_BrandPoints300)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(200));
BENCHMARK(BM_BrandPoints1000)->Unit(benchmark::kMillisecond)->Iterations(bench::Iters(100));

// `goal` only adds the verdict to the printed line; a missed goal doesn't change the exit code. Of
// 200 samples, the 99th percentile is the one at index 198, the second largest.
void report(const std::string& what, const std::vector<double>& v, bool goal) {
  const double p99 = bench::Percentile(v, 0.99) / 1000;
  std::printf("points %s lines: median %.3f ms, p99 %.3f ms%s\n", what.c_str(),
              bench::Percentile(v, 0.5) / 1000, p99,
              goal ? (p99 < 50 ? ": within the 50 ms goal" : ": OUTSIDE the 50 ms goal") : "");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_points_bench";
  // Has to come before the catalogue is made, since it empties the folder.
  bench::StartIn(dir);
  itemDb = bench::MakeCatalogue(dir / "item.db");
  for (const std::string& sql :
       {model::CreateTableSql<model::TRmVipSet>(), model::CreateTableSql<model::TRmVipReference>(),
        model::CreateTableSql<model::TBdPaymentInfo>(),
        model::CreateTableSql<model::TDmSheetMaster>(),
        model::CreateTableSql<model::TRmPlanMaster>(),
        model::CreateTableSql<model::TRmVipscoreruleMaster>(),
        model::CreateTableSql<model::TRmVipscoreruleDetail>(),
        model::CreateTableSql<model::TRmVipscoreruleBranch>(),
        model::CreateTableSql<model::TRmVipscoreruleSaleflow>(),
        model::CreateTableSql<model::TRmVipscoregiftMaster>(),
        model::CreateTableSql<model::TRmVipscoregiftDetail>(),
        model::CreateTableSql<model::TRmVipscoregiftBranch>()})
    exec(sql);
  // Every item earns points; cash earns points.
  exec("update t_bd_item_info set vip_acc_flag = '1', vip_acc_num = 1");
  exec(
      "insert into t_bd_payment_info (pay_way, pay_name, acc_flag, jf_flag) values ('RMB', "
      "'现金', '0', '1')");
  // Points per class and per brand, with a finer rule for every first-level class.
  for (int c = 1; c <= 9; ++c) {
    // For c = 3 this writes class "03" with amount 10 and number 1, and class "0301" with 5 and 2.
    const std::string cls = "0" + std::to_string(c);
    exec(
        "insert into t_rm_vip_set (vip_type, jf_type, vip_item_cls, vip_amt, vip_num) values "
        "('01', '4', '" +
        cls + "', 10, 1), ('01', '4', '" + cls + "01', 5, 2)");
  }
  for (int b = 0; b < 50; ++b)
    exec(
        "insert into t_rm_vip_set (vip_type, jf_type, vip_item_cls, vip_amt, vip_num) values "
        "('01', '9', 'B" +
        std::to_string(b) + "', 8, 1)");
  // Rule factors for classes and a run of items, and a gift sheet covering every class.
  exec(
      "insert into t_rm_vipscorerule_master (sheet_no, range_flag, approve_flag, begin_date, "
      "end_date, vip_type) values ('R1', 'C', '1', '2000-01-01 00:00:00', '2099-01-01 00:00:00', "
      "'Y'), ('R2', 'I', '1', '2000-01-01 00:00:00', '2099-01-01 00:00:00', '01')");
  for (int c = 1; c <= 9; ++c)
    exec("insert into t_rm_vipscorerule_detail (sheet_no, var_code, var_value) values ('R1', '0" +
         std::to_string(c) + "', 2)");
  // These are the items of a bill's first 500 lines: all of the 300-line bill and half of the
  // 1,000-line one.
  for (int i = 0; i < 500; ++i)
    exec("insert into t_rm_vipscorerule_detail (sheet_no, var_code, var_value) values ('R2', '" +
         bench::ordinaryCode(bench::kScaleItems + i * 37) + "', 3)");
  // Both sheets name branch 0001, the one StartIn makes current. The gift sheet below does the
  // same.
  exec(
      "insert into t_rm_vipscorerule_branch (sheet_no, branch_no) values ('R1', '0001'), ('R2', "
      "'0001')");
  exec(
      "insert into t_rm_vipscoregift_master (sheet_no, range_flag, buy_amt, gift_score, gift_type, "
      "vip_type, begin_date, end_date, approve_flag) values ('G1', 'C', 100, 20, '0', 'Y', "
      "'2000-01-01 00:00:00', '2099-01-01 00:00:00', '1')");
  for (int c = 1; c <= 9; ++c)
    exec("insert into t_rm_vipscoregift_detail values ('G1', '0" + std::to_string(c) + "')");
  exec("insert into t_rm_vipscoregift_branch values ('G1', '0001')");
  db::SetItemDb(itemDb);
  gfunc::StoreSysParams({});

  const int rc = bench::RunBenchmarks();

  std::printf("\n%d items in the catalogue\n", bench::kItems);
  report("by class, 300", micros["4/300"], true);
  report("by class, 1,000", micros["4/1000"], false);
  report("by brand, 300", micros["9/300"], true);
  report("by brand, 1,000", micros["9/1000"], false);
  // The folder goes last, after the database has been let go of, because some systems refuse to
  // delete a file that is still open.
  vip::LoadPointsParams("", false);
  db::SetItemDb(nullptr);
  itemDb.reset();
  fs::remove_all(dir);
  return rc;
}
