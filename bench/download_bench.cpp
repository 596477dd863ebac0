// A till's first base-data download from a back office of 100,000 items on loopback: every step
// fetched over HTTP, unpacked and merged into a new item.db, in seconds and item rows a second.
// The item rows expected are those the store serves; a download that brings fewer ends the
// benchmark with an error (and the program with status 1). The quick mode downloads 2,000 items.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/run.h"
#include "tests/fakes/sample_store.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace {

namespace fs = std::filesystem;
using namespace zavropos;

const int kItems = zavropos::bench::Sized(100000, 2000);

// A till of its own in a new folder: item.db and sale.db created as the start-up leaves them.
Status newTill(const fs::path& dir, const std::string& serviceUrl) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  gvar::InitGlobals(dir.string());
  logger::SetLogDir((dir / "Log").string());
  logger::SetConsoleEcho(false);
  gvar::CurServiceUrl.Set(serviceUrl);
  gvar::CurBranchNo.Set("0001");
  gvar::CurPosNo.Set("1001");
  gvar::CurProductType.Set("1");
  gvar::IsOnline.store(true);
  if (Status s = dataexchange::CreateItemDb(nullptr); !s.ok()) return s;
  if (Status s = dataexchange::UpdateItemDb(0, nullptr); !s.ok()) return s;
  if (Status s = dataexchange::CreateSaleDb(); !s.ok()) return s;
  if (Status s = dataexchange::UpdateSaleDb(0); !s.ok()) return s;
  auto item = db::Database::Open(gvar::ItemDbPath());
  auto sale = db::Database::Open(gvar::SaleDbPath(), db::Options{true, 4});
  if (!item.ok()) return item.status();
  if (!sale.ok()) return sale.status();
  db::SetItemDb(*item);
  db::SetSaleDb(*sale);
  return Status();
}

void BM_FirstDownload(benchmark::State& state) {
  fakes::SampleStore store;
  store.items = kItems;
  fakes::BaseDataCatalogue catalogue(store.branchNo, store.posId);
  store.Fill(catalogue);
  fakes::FakeBackofficeExchange fake;
  catalogue.Install(fake);
  fake.Start();
  const fs::path root =
      fs::temp_directory_path() / ("zavro_download_bench_" + std::to_string(::getpid()));
  const auto served = static_cast<int64_t>(catalogue.Rows("t_bd_item_info"));
  int run = 0;
  int64_t items = 0;
  double total = 0;
  for (auto _ : state) {
    Status till = newTill(root / std::to_string(++run), fake.BaseUrl());
    if (!till.ok()) {
      state.SkipWithError(("till: " + till.message()).c_str());
      break;
    }
    auto t0 = std::chrono::steady_clock::now();
    dataexchange::DownloadData(true);
    dataexchange::WaitDownloadIdleForTest();
    auto t1 = std::chrono::steady_clock::now();
    total += std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    auto n = db::ItemDb()->QueryValue("select count(*) from t_bd_item_info");
    items = n.ok() ? std::stoll(db::ValueText(*n)) : 0;
    db::SetItemDb(nullptr);
    db::SetSaleDb(nullptr);
    std::printf("first download of %lld items: %.2f s\n", static_cast<long long>(items),
                std::chrono::duration<double>(t1 - t0).count());
    if (items != served) {
      state.SkipWithError(("the download brought " + std::to_string(items) + " of the " +
                           std::to_string(served) + " items the store serves")
                              .c_str());
      break;
    }
  }
  fake.Stop();
  fs::remove_all(root);
  state.counters["items"] = static_cast<double>(items);
  state.counters["item_rows_per_s"] =
      total > 0 ? static_cast<double>(items) * static_cast<double>(state.iterations()) / total : 0;
}
BENCHMARK(BM_FirstDownload)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(zavropos::bench::Quick() ? 1 : 2);

}  // namespace

ZAVRO_BENCH_MAIN();
