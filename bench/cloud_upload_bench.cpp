// The cloud bill upload of 1,000 pending bills (one payment row and two sale lines each) from a
// real sale.db to the fake platform over loopback, in pages of 20: bills per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "bench/measure.h"
#include "bench/run.h"
#include "tests/fakes/cloud/fake_cloud_data.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/sale/neighbours.h"

namespace {

namespace fs = std::filesystem;
using namespace zavropos;

// Members are destroyed in reverse order, so data, which is built on platform, goes before it;
// keep platform declared first.
struct Till {
  fakes::FakeCloudPlatform platform;
  std::unique_ptr<fakes::FakeCloudData> data;
  cloud::TransDataCyImpl upload;
  int bills = 0;
  bool ready = false;
};

// Sets up the platform, the session, both databases and the bills once; later calls return the
// same object. The bills stay in sale.db for all iterations, which only reset their flags.
Till& till() {
  static Till t;
  if (t.ready) return t;
  t.ready = true;
  const fs::path dir =
      fs::temp_directory_path() / ("zavro_cloud_upload_bench_" + std::to_string(::getpid()));
  bench::StartIn(dir);
  gvar::CurProductType.Set("3");
  std::string host = t.platform.BaseUrl();
  // CyHost takes the platform's address without its last character.
  host.pop_back();
  nlohmann::ordered_json config{{"ProductType", "3"},   {"MerchantId", "M42"},
                                {"BranchNo", "0001"},   {"PosId", "5"},
                                {"CyHost", host},       {"CyPublicKey", t.platform.PublicKeyPem()},
                                {"CyPasswordSalt", "s"}};
  // Each temporary stream closes its file at the end of the statement, so the settings are
  // complete before InitLocalConfig runs.
  std::ofstream(dir / "config.json", std::ios::binary) << config.dump();
  std::ofstream(dir / "pos.json", std::ios::binary) << "{}";
  (void)config::InitLocalConfig();
  gvar::CurServiceUrl.Set(cloud::HandshakeUrl());
  gvar::CurClientId = 3;
  // The operator added to the platform, the one of the session and the one in the base data call
  // must stay the same; the bills carry this number too.
  t.platform.AddOperator("1001", "pw");
  cloud::SetSessionOperator("1001", "pw", 0, "");
  sale::Cloud.Set(std::make_unique<cloud::PlatformCloud>());
  (void)cloud::CyGetBaseData("M42", "1001", "pw", 0, false);
  t.data = std::make_unique<fakes::FakeCloudData>(t.platform);
  (void)dataexchange::CreateSaleDb();
  (void)dataexchange::UpdateSaleDb(0);
  (void)dataexchange::CreateItemDb(nullptr);
  // Opened after the create and update calls above, so the tables are there. The inserts, the flag
  // resets and the check all go through the SaleDb handle.
  db::SetSaleDb(*db::Database::Open(gvar::SaleDbPath()));
  db::SetItemDb(*db::Database::Open(gvar::ItemDbPath()));
  t.bills = bench::Sized(1000, 60);
  std::vector<model::TRmPayflow> pays;
  std::vector<model::TRmSaleflow> sales;
  for (int i = 0; i < t.bills; ++i) {
    model::TRmPayflow p;
    // Bill 0 is 0001500100000 and bill 999 is 0001500100999: starting at 100000 keeps the numbers
    // unique and equally long.
    p.FlowNo = "0001500" + std::to_string(100000 + i);
    p.FlowId = 1;
    p.BranchNo = "0001";
    p.SellWay = "A";
    p.SaleAmount = 12.5;
    p.PayWay = "RMB";
    // One payment of 12.5 covers the two lines of 6.25 below, so each bill balances; change the
    // amounts together.
    p.PayAmount = 12.5;
    p.OperId = "1001";
    p.OperDate = "2026-12-27 10:00:00";
    p.ComFlag = "0";
    pays.push_back(p);
    for (int line = 1; line <= 2; ++line) {
      model::TRmSaleflow s;
      // The shared FlowNo ties a line to its bill, and FlowId 1 or 2 tells the two lines apart.
      s.FlowNo = p.FlowNo;
      s.FlowId = static_cast<float>(line);
      s.BranchNo = "0001";
      s.ItemNo = "690000000000" + std::to_string(line);
      s.SaleQnty = 1;
      s.SalePrice = 6.25f;
      s.SaleMoney = 6.25f;
      s.SellWay = "A";
      s.OperDate = p.OperDate;
      s.ComFlag = "0";
      sales.push_back(s);
    }
  }
  (void)db::SaleDb()->InsertBatch(std::span(pays));
  (void)db::SaleDb()->InsertBatch(std::span(sales));
  return t;
}

// Times only the upload. A run counts only if all bills end up marked as sent.
void BM_CloudBillUpload(benchmark::State& state) {
  Till& t = till();
  // The arrival check is a task of its own beside the upload: kept out of the figure.
  cloud::ArrivalCheckFree = false;
  double total = 0;
  // Each pass first puts the payments and lines back to pending, because the pass before left them
  // marked; without this a second upload would find its bills already sent.
  for (auto _ : state) {
    (void)db::SaleDb()->Exec("update t_rm_payflow set com_flag = '0'");
    (void)db::SaleDb()->Exec("update t_rm_saleflow set com_flag = '0'");
    auto t0 = std::chrono::steady_clock::now();
    t.upload.cyUploadOrders(false);
    auto t1 = std::chrono::steady_clock::now();
    // Null is asked for by name because in SQL a null compared with '1' is not true, so such a
    // bill would otherwise be missed in the count.
    auto left = db::SaleDb()->QueryValue(
        "select count(*) from t_rm_payflow where com_flag is null or com_flag <> '1'");
    if (!left.ok() || db::ValueText(*left) != "0") {
      state.SkipWithError("bills left pending after the upload");
      break;
    }
    const double s = std::chrono::duration<double>(t1 - t0).count();
    total += s;
    state.SetIterationTime(s);
  }
  // Reached after a failed check as well, since break only leaves the loop, so the flag does not
  // stay off.
  cloud::ArrivalCheckFree = true;
  state.counters["bills"] = t.bills;
  // 1,000 bills in 3 iterations taking 6 s together give 1,000 x 3 / 6 = 500 bills per second.
  state.counters["bills_per_s"] =
      total > 0 ? t.bills * static_cast<double>(state.iterations()) / total : 0;
}
// Manual time takes the seconds given to SetIterationTime, which leaves the flag resets and the
// count query out.
BENCHMARK(BM_CloudBillUpload)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(zavropos::bench::Iters(3));

}  // namespace

ZAVRO_BENCH_MAIN();
