// The save of one finished bill of 20 lines and two payment rows into a sale.db that already holds
// 1,000,000 sale lines (synchronous=FULL, WAL), beside one bare synced transaction of one row on
// the same disk: the floor any durable save pays. Repetitions give the median and the p99; the
// program ends with the bill's save with its journal as a multiple of that floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/pay/completion.h"

namespace {

using namespace zavropos;
namespace fs = std::filesystem;

constexpr int kStoredLines = 1000000;

struct Fixture {
  fs::path dir;
  std::shared_ptr<db::Database> db;
  int next = 0;

  Fixture() {
    dir = fs::temp_directory_path() / ("zavro_completion_bench_" + std::to_string(::getpid()));
    bench::StartIn(dir);
    db = *db::Database::Open((dir / "sale.db").string(), db::Options{true, 1});
    Status st = db->With([](db::Conn& c) {
      for (const auto& s : dataexchange::SaleDbCreateStatements())
        if (auto r = c.Exec(s.sql); !r.ok()) return r.status();
      // A column added by an upgrade after the first schema; present already is fine.
      (void)c.Exec("ALTER TABLE t_rm_payflow ADD voucher_hexid varchar(30) default('')");
      return Status();
    });
    if (!st.ok()) std::abort();
    std::vector<model::TRmSaleflow> lines(10000);
    for (int done = 0; done < kStoredLines; done += static_cast<int>(lines.size())) {
      for (size_t i = 0; i < lines.size(); ++i) {
        lines[i] = model::TRmSaleflow{};
        lines[i].FlowNo = "OLD" + std::to_string((done + static_cast<int>(i)) / 20);
        lines[i].FlowId = static_cast<float>(i % 20 + 1);
        lines[i].ItemNo = "I" + std::to_string(i);
        lines[i].ComFlag = "1";
      }
      if (!db->InsertBatch(std::span(lines)).ok()) std::abort();
    }
  }
  ~Fixture() {
    db.reset();
    fs::remove_all(dir);
  }

  std::pair<model::SaleData, model::PayData> bill() {
    const std::string no = "B" + std::to_string(++next);
    model::SaleData b;
    for (int i = 0; i < 20; ++i) {
      model::SaleFlow l;
      l.FlowNo = no;
      l.FlowId = static_cast<float>(i + 1);
      l.ItemNo = "I" + std::to_string(i);
      l.SaleQnty = 1;
      l.SaleMoney = 2.5f;
      l.ComFlag = "0";
      l.OperId = "1001";  // a bill is saved only with its cashier
      b.SaleList.push_back(l);
    }
    model::PayData p;
    for (int i = 0; i < 2; ++i) {
      model::TRmPayflow r;
      r.FlowNo = no;
      r.FlowId = static_cast<float>(i + 1);
      r.PayWay = "RMB";
      r.PayAmount = 25;
      r.OperId = r.CashierNo = "1001";
      p.PayList.push_back(r);
    }
    return {b, p};
  }
};

Fixture& fixture() {
  static Fixture* f = new Fixture();
  return *f;
}

void BM_SaveBillOf20Lines(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    auto [b, p] = f.bill();
    state.ResumeTiming();
    Status st = f.db->With([&](db::Conn& c) { return pay::SaveBillRows(c, b, p); });
    if (!st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
  }
}

// The same with the bill's journal: its pending record written (synced with its folder) before
// the save and removed after COMMIT, as a finished bill goes.
void BM_SaveBillWithItsJournal(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    state.PauseTiming();
    auto [b, p] = f.bill();
    pay::PendingBill rec{p.PayList[0].FlowNo, b, p, {}, true};
    state.ResumeTiming();
    if (!pay::WritePending(rec).ok()) {
      state.SkipWithError("the journal's pending record was not written");
      break;
    }
    Status st = f.db->With([&](db::Conn& c) { return pay::SaveBillRows(c, b, p); });
    if (!st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
    if (!pay::RemovePending(rec.FlowNo).ok()) {
      state.SkipWithError("the journal's pending record was not removed");
      break;
    }
  }
}

void BM_BareSyncedTransaction(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    Status st = f.db->With([&](db::Conn& c) {
      return c.Transaction([](db::Conn& tx) {
        model::TRmPayflow row;
        row.FlowNo = "X";
        row.PayWay = "RMB";
        return tx.Insert(row);
      });
    });
    if (!st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
  }
}

double p99(const std::vector<double>& v) { return bench::Percentile(v, 0.99); }

BENCHMARK(BM_SaveBillOf20Lines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(20))
    ->Repetitions(25)
    ->ComputeStatistics("p99", p99)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_SaveBillWithItsJournal)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(20))
    ->Repetitions(25)
    ->ComputeStatistics("p99", p99)
    ->DisplayAggregatesOnly(true);
BENCHMARK(BM_BareSyncedTransaction)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(20))
    ->Repetitions(25)
    ->ComputeStatistics("p99", p99)
    ->DisplayAggregatesOnly(true);

// Keeps the median and the p99 of each benchmark's real time (milliseconds), and at the end says
// what the bill's save with its journal costs against the bare synced transaction.
class RatioReporter : public bench::CheckedReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    CheckedReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && !r.error_occurred)
        times_[r.run_name.function_name][r.aggregate_name] = r.GetAdjustedRealTime();
  }
  void Finalize() override {
    CheckedReporter::Finalize();
    auto find = [&](const char* name, const char* stat) {
      auto b = times_.find(name);
      if (b == times_.end()) return 0.0;
      auto s = b->second.find(stat);
      return s == b->second.end() ? 0.0 : s->second;
    };
    const double bare = find("BM_BareSyncedTransaction", "median");
    const double bareP99 = find("BM_BareSyncedTransaction", "p99");
    const double bill = find("BM_SaveBillWithItsJournal", "median");
    const double billP99 = find("BM_SaveBillWithItsJournal", "p99");
    if (bare <= 0 || bareP99 <= 0 || bill <= 0) return;
    std::printf(
        "the bill with its journal against the bare synced transaction: median %.2f ms, %.1f "
        "times %.3f ms; p99 %.2f ms, %.1f times %.3f ms\n",
        bill, bill / bare, bare, billP99, billP99 / bareP99, bareP99);
  }

 private:
  std::map<std::string, std::map<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  return zavropos::bench::RunBenchmarks(reporter);
}
