// The first cloud download (kind 2) of 100,000 items with their branch prices and barcodes from
// the platform fake over loopback into an empty item.db: seconds and rows per second (goal: under
// 15 s); and, during its merge, a reader's barcode look-ups on the program's item.db handle: their
// p99 (goal: under 50 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "bench/measure.h"
#include "bench/run.h"
#include "tests/fakes/cloud/sample_cloud.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/neighbours.h"

namespace {

namespace fs = std::filesystem;
using namespace zavropos;

// The fakes and values that every iteration shares. base comes back from the platform's maker, so
// till() can still set the item count once the platform stands.
struct Till {
  fakes::SampleStore store;
  fakes::SampleCloudAccount account;
  std::shared_ptr<fakes::FakeCloudBaseData> base;
  std::unique_ptr<fakes::FakeCloudPlatform> platform;
  int items = 0;
  bool ready = false;
};

// Builds the till on the first call and hands back the same static object afterwards; ready is set
// before the work, so the setup is not repeated.
Till& till() {
  static Till t;
  if (t.ready) return t;
  t.ready = true;
  t.platform = fakes::MakeSampleCloudPlatform(t.store, t.account, &t.base);
  // The same count drives the fake's catalogue, the reader's barcodes and the final row check, so
  // the three must keep using t.items.
  t.items = bench::Sized(100000, 5000);
  t.base->SetItems(t.items);
  const fs::path dir =
      fs::temp_directory_path() / ("zavro_cloud_download_bench_" + std::to_string(::getpid()));
  bench::StartIn(dir);
  gvar::CurProductType.Set("3");
  // The stream is a temporary: it is closed at the end of the statement, so both files are
  // complete on disk before InitLocalConfig runs.
  std::ofstream(dir / "config.json", std::ios::binary)
      << fakes::SampleCloudConfig(*t.platform, t.store, t.account).dump();
  std::ofstream(dir / "pos.json", std::ios::binary) << "{}";
  (void)config::InitLocalConfig();
  gvar::CurServiceUrl.Set(cloud::HandshakeUrl());
  gvar::CurClientId = t.account.posClientId;
  gvar::CurBranchNo.Set(t.store.branchNo);
  gvar::CurPosNo.Set(t.store.posId);
  gvar::IsOnline = true;
  const auto& cashier = t.store.cashiers.front();
  cloud::SetSessionOperator(cashier.id, cashier.password, 0, "");
  sale::Cloud.Set(std::make_unique<cloud::PlatformCloud>());
  (void)cloud::CyGetBaseData(t.account.merchantId, cashier.id, cashier.password, 0, false);
  dataexchange::TransDataApi.Set(std::make_unique<cloud::TransDataCyImpl>());
  return t;
}

// Gives each iteration an empty item.db. The program's handle is dropped before the files go, and
// the -wal and -shm files go too, since a leftover log must not sit beside a new database of the
// same name. The new handle is set only after the tables are created and updated.
void freshItemDb() {
  db::SetItemDb(nullptr);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(gvar::ItemDbPath() + suffix);
  (void)dataexchange::CreateItemDb(nullptr);
  (void)dataexchange::UpdateItemDb(0, nullptr);
  db::SetItemDb(*db::Database::Open(gvar::ItemDbPath()));
}

void BM_CloudFirstDownload(benchmark::State& state) {
  Till& t = till();
  double total = 0;
  std::vector<double> lookups;
  for (auto _ : state) {
    freshItemDb();
    // Both flags cross threads, hence atomic: progress sets merging, this function sets done, and
    // the reader polls the two.
    std::atomic<bool> merging{false}, done{false};
    auto progress = [&](const dataexchange::TransParam& p) {
      // An "Attach" report with code "3" opens the sampling window and one with another code
      // closes it; reports on other items leave it alone.
      if (p.ItemCode == "Attach") merging = p.ExecCode == "3";
    };
    // The sale screen's barcode look-ups on the program's handle while the download runs.
    std::thread reader([&] {
      int i = 0;
      while (!done) {
        char code[24];
        // Steps through the barcodes out of order. With 100,000 items, look-up 0 asks for number
        // 1, look-up 1 for 7920 and look-up 13 for 2948 (102947 wraps to 2947, plus 1); 7919
        // shares no factor with 100,000, so no barcode repeats before all were asked.
        std::snprintf(code, sizeof code, "69%011d", 1 + (i++ * 7919) % t.items);
        const auto a = std::chrono::steady_clock::now();
        (void)db::ItemDb()->Query("select item_no from t_bd_item_barcode where item_barcode = ?",
                                  {std::string(code)});
        const auto b = std::chrono::steady_clock::now();
        // Kept in milliseconds. The reader alone writes this vector, and the counters read it only
        // after join().
        if (merging) lookups.push_back(bench::Micros(b - a) / 1000.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    const auto t0 = std::chrono::steady_clock::now();
    if (!dataexchange::Download(2, progress, false, false)) {
      // The reader must be stopped and joined on this way out as well: destroying a thread that is
      // still joinable ends the program.
      done = true;
      reader.join();
      state.SkipWithError("the download did not start");
      break;
    }
    // The timed span runs to the end of this wait, not to the return of Download.
    dataexchange::DownloadWait.Wait();
    const auto t1 = std::chrono::steady_clock::now();
    done = true;
    reader.join();
    // Checked outside the timed span: the result must be good and there must be one branch price
    // row for each item, or the run is reported as an error.
    auto n = db::ItemDb()->QueryValue("select count(*) from t_pc_branch_price");
    if (dataexchange::GetDownloadResult() != dataexchange::kResultGood || !n.ok() ||
        db::ValueText(*n) != std::to_string(t.items)) {
      state.SkipWithError("the download did not bring every item");
      break;
    }
    const double s = std::chrono::duration<double>(t1 - t0).count();
    total += s;
    state.SetIterationTime(s);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["items"] = t.items;
  // Two runs of 8 s and 12 s with 100,000 items give 10 seconds and 3 x 100,000 x 2 / 20 = 30,000
  // rows per second.
  state.counters["seconds"] = runs > 0 ? total / runs : 0;
  // Items, branch prices and barcodes.
  state.counters["rows_per_s"] = total > 0 ? 3.0 * t.items * runs / total : 0;
  state.counters["lookup_p99_ms"] = bench::Percentile(lookups, 0.99);
  state.counters["lookups"] = static_cast<double>(lookups.size());
}
// Manual time makes the figure the one passed to SetIterationTime, so rebuilding item.db and
// joining the reader stay out of it.
BENCHMARK(BM_CloudFirstDownload)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(zavropos::bench::Iters(2));

}  // namespace

ZAVRO_BENCH_MAIN();
