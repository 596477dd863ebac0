// A scan to a priced line on a store's catalogue: 100,000 items in item.db with an extra barcode
// each and prices for two branches, scanned by ordinary code, extra barcode and 13- and
// 18-character scale codes onto a bill of 1 and of 300 lines, through the key dispatcher as the
// sale screen calls it, and an ordinary code onto the 300 lines of a member's bill (member price
// by price type times the class discount, sale way "2"). Prints the median and 99th percentile of each, the ratio to a bare
// indexed look-up of the same code on the same file, and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/catalogue.h"
#include "bench/measure.h"
#include "bench/run.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/standins.h"
#include "zavropos/app/sale/state.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

using bench::extraCode;
using bench::kItems;
using bench::kScaleItems;
using bench::ordinaryCode;
constexpr int kCodes = 1000;  // codes scanned in turn by each benchmark

// The sale screen, without its drawing: every call is taken and answered at once.
class QuietPages final : public sale::IPages {
 public:
  sale::PageAnswer CallUIFunc(const std::string&, const std::string&, const sale::Json& data,
                              bool) override {
    benchmark::DoNotOptimize(data);
    return {200, "", nullptr};
  }
  std::string MsgBox(const std::string&, const std::string&, const std::string&) override {
    return "OK";
  }
  void ShowMessage(const std::string&) override {}
};

std::string withCheck(const std::string& data) { return gfunc::MakePluForEan(data + "0").code; }
std::string scale13(int item) { return withCheck("22" + std::to_string(item) + "01500"); }
std::string scale18(int item) { return withCheck("22" + std::to_string(item) + "0123400456"); }

struct Bench {
  std::string name;
  std::vector<double> scanMicros, bareMicros;
};
std::map<std::string, Bench> results;
std::shared_ptr<db::Database> catalogue;
std::shared_ptr<sale::Sale> theSale;
std::shared_ptr<model::SaleData> bill300;

// The codes of a kind, and the bare look-up that finds the same item.
struct Kind {
  std::string name;
  std::function<std::string(int)> code;
  std::string bareSql;
  std::function<std::string(int)> bareArg;
};

std::vector<Kind> kinds() {
  return {
      {"ordinary", [](int i) { return ordinaryCode(kScaleItems + i); },
       "select * from t_bd_item_info where item_no = ?",
       [](int i) { return ordinaryCode(kScaleItems + i); }},
      {"extra_barcode", [](int i) { return extraCode(kScaleItems + i); },
       "select item_no from t_bd_item_barcode where item_barcode = ?",
       [](int i) { return extraCode(kScaleItems + i); }},
      {"scale13", [](int i) { return scale13(10000 + i); },
       "select * from t_bd_item_info where item_no = ?",
       [](int i) { return std::to_string(10000 + i); }},
      {"scale18", [](int i) { return scale18(10000 + i); },
       "select * from t_bd_item_info where item_no = ?",
       [](int i) { return std::to_string(10000 + i); }},
  };
}

std::vector<int> picks() {
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> d(0, kScaleItems - 1);
  std::vector<int> out(kCodes);
  for (auto& v : out) v = d(rng);
  return out;
}

void BM_Scan(benchmark::State& state, const Kind& kind, int lines, bool member) {
  static const std::vector<int> order = picks();
  Bench& b = results[kind.name + "/" + std::to_string(lines) + (member ? "/member" : "")];
  b.name = kind.name +
           (lines == 0 ? ", bill of 1 line" : ", bill of " + std::to_string(lines) + " lines") +
           (member ? ", member" : "");
  size_t n = 0;
  for (auto _ : state) {
    const int i = order[n++ % order.size()];
    {
      std::lock_guard lock(gvar::BillLock);
      if (lines == 0) {
        gvar::CurSaleData = sale::NewBill();
      } else {
        // The bill as a scan leaves it: its lines with room for the next ones.
        auto bill = std::make_shared<model::SaleData>();
        bill->SaleList.reserve(bill300->SaleList.size() + 16);
        *bill = *bill300;
        if (member) {
          bill->VipSaleState = true;
          bill->CurVipData.CardId = "V0001";
          bill->CurVipData.CardNo = "V0001";
          bill->CurVipData.CardType = "01";
          bill->CurVipData.SaleWay = "2";
          bill->CurVipData.PriceType = "1";
          bill->CurVipData.Discount = 1;
        }
        gvar::CurSaleData = bill;
      }
      gvar::CurPayData = sale::NewPayState();
    }
    sale::CallFuncParam call;
    call.FuncId = "plu";
    call.Input = kind.code(i);
    auto t0 = std::chrono::steady_clock::now();
    model::ResultData r = theSale->CallKeyFunc(call);
    auto t1 = std::chrono::steady_clock::now();
    if (r.Code != 200) {
      state.SkipWithError(("scan refused: " + r.Msg).c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    b.scanMicros.push_back(bench::Micros(t1 - t0));
    // The same item by a bare indexed query on the same file.
    auto u0 = std::chrono::steady_clock::now();
    auto bare = catalogue->Query(kind.bareSql, {kind.bareArg(i)});
    auto u1 = std::chrono::steady_clock::now();
    if (!bare.ok() || bare->empty()) {
      state.SkipWithError("bare look-up found nothing");
      break;
    }
    b.bareMicros.push_back(bench::Micros(u1 - u0));
  }
}

void setUp(const fs::path& dir) {
  bench::StartIn(dir);
  gvar::CurPosNo.Set("01");
  gvar::DefaultSaleMan.Set("9999");
  auto oper = std::make_shared<model::TSysOperator>();
  oper->OperId = "1001";
  oper->DataGrant = "1";
  gvar::CurOperator.Set(oper);
  sale::Pages.Set(std::make_unique<QuietPages>());
  // The store's promotions as the program has them (no plan downloaded: each line passes them).
  sale::Promotions.Set(promote::NewPromotions());
  sale::BindSaleRoles("1");
  sale::BindOwnNeighboursAndTestStandIns();
  theSale = sale::NewSale();
  // Every item takes member prices, so the member bench prices each scanned line.
  gfunc::ReplacePosParams({{"sum_item", "1", false}, {"pos_vip_dct_item", "1", false}});
  {
    std::lock_guard lock(gfunc::SaleParamsLock);
    gfunc::LoadSaleParams("0");
  }
  // item.db as the program makes it (every table of its schema, the plan tables empty), then
  // the catalogue: the store has no promotion plan, so every line asks for plans and finds none.
  fs::remove(dir / "item.db");
  auto opened = db::Database::Open((dir / "item.db").string());
  if (!opened.ok() || !dataexchange::CreateItemDb(opened->get()).ok()) {
    std::fprintf(stderr, "item.db could not be made in %s\n", dir.c_str());
    std::exit(1);
  }
  catalogue = *opened;
  bench::FillCatalogue(*catalogue);
  db::SetItemDb(catalogue);
  // A bill of 300 lines of other items, entered through the dispatcher.
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = sale::NewBill();
    gvar::CurPayData = sale::NewPayState();
  }
  for (int i = 0; i < 300; ++i) {
    sale::CallFuncParam call;
    call.FuncId = "plu";
    call.Input = ordinaryCode(kItems - 1 - i);
    theSale->CallKeyFunc(call);
  }
  std::lock_guard lock(gvar::BillLock);
  bill300 = std::make_shared<model::SaleData>(*gvar::CurSaleData);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir = fs::temp_directory_path() / "zavro_scan_bench";
  setUp(dir);
  if (bill300->SaleList.size() != 300) {
    std::fprintf(stderr, "the 300-line bill has %zu lines\n", bill300->SaleList.size());
    return 1;
  }
  static const std::vector<Kind> all = kinds();
  for (const auto& kind : all) {
    for (int lines : {0, 300}) {
      benchmark::RegisterBenchmark(
          ("BM_Scan/" + kind.name + "/" + std::to_string(lines)).c_str(),
          [&kind, lines](benchmark::State& s) { BM_Scan(s, kind, lines, false); })
          ->UseManualTime()
          ->Iterations(zavropos::bench::Iters(2000))
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("BM_Scan/ordinary/300/member",
                               [](benchmark::State& s) { BM_Scan(s, all[0], 300, true); })
      ->UseManualTime()
      ->Iterations(zavropos::bench::Iters(2000))
      ->Unit(benchmark::kMicrosecond);
  const int rc = zavropos::bench::RunBenchmarks();

  std::printf("\n%-34s %12s %12s %12s %10s\n", "scan", "median (us)", "p99 (us)", "bare med (us)",
              "ratio");
  for (const auto& kind : all) {
    for (int lines : {0, 300}) {
      const Bench& b = results[kind.name + "/" + std::to_string(lines)];
      const double med = bench::Percentile(b.scanMicros, 0.5),
                   p99 = bench::Percentile(b.scanMicros, 0.99);
      const double bare = bench::Percentile(b.bareMicros, 0.5);
      std::printf("%-34s %12.1f %12.1f %12.1f %10.1f\n", b.name.c_str(), med, p99, bare,
                  bare > 0 ? med / bare : 0);
    }
  }
  {
    const Bench& b = results["ordinary/300/member"];
    std::printf("%-34s %12.1f %12.1f\n", b.name.c_str(), bench::Percentile(b.scanMicros, 0.5),
                bench::Percentile(b.scanMicros, 0.99));
  }
  // The goals, printed beside the figures (never asserted): an ordinary code onto a 300-line
  // bill within 0.5 ms at the 99th percentile and within 1.5 times the scan onto one line, which
  // is at most 5 times the bare indexed look-up.
  {
    const Bench& one = results["ordinary/0"];
    const Bench& many = results["ordinary/300"];
    const double p99 = bench::Percentile(many.scanMicros, 0.99);
    const double oneMed = bench::Percentile(one.scanMicros, 0.5);
    const double manyMed = bench::Percentile(many.scanMicros, 0.5);
    const double bare = bench::Percentile(one.bareMicros, 0.5);
    std::printf("%s, p99 %.1f us: %s the 0.5 ms goal\n", many.name.c_str(), p99,
                p99 < 500 ? "within" : "OVER");
    const double ratio = oneMed > 0 ? manyMed / oneMed : 0;
    std::printf("300 lines against 1 line, median %.2fx: %s the 1.5x goal\n", ratio,
                ratio <= 1.5 ? "within" : "OVER");
    const double bareRatio = bare > 0 ? oneMed / bare : 0;
    std::printf("1 line against the bare look-up, median %.1fx: %s the 5x goal\n", bareRatio,
                bareRatio <= 5 ? "within" : "OVER");
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MB (catalogue of %d items in SQLite)\n",
              static_cast<double>(usage.ru_maxrss) / 1024.0, kItems);
  db::SetItemDb(nullptr);
  catalogue.reset();
  fs::remove_all(dir);
  return rc;
}
