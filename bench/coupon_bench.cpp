// Coupons checked on a bill: 100 mall coupons limited to 1,000 items each and 50 gift
// certificates whose types each limit 1,000 classes, against a 300-line bill, as the payment
// screen's list of a member does. Prints the median and 99th percentile of one whole check
// against its goal (p99 under 20 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/run.h"
#include "platform/os/clock.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/gift_cert.h"

using namespace zavropos;
namespace fs = std::filesystem;

namespace {

using OJson = nlohmann::ordered_json;

// One entry in microseconds for each iteration; main reads it after the run for the median and the
// p99.
std::vector<double> checkMicros;

struct Data {
  std::vector<OJson> coupons;
  vip::GetGift gift;
  vip::CertBill bill;
};

// Builds the same data on every start, with item numbers and classes that overlap the bill only in
// part, so the checks meet both hits and misses.
Data makeData() {
  Data d;
  for (int i = 0; i < 300; ++i) {
    model::SaleFlow l;
    // Bill items go up in sevens from 200000 to 202093, coupon items in threes. Coupon 0 therefore
    // matches every third line, 100 of the 300; coupon 99 starts at 200297 and matches 85.
    l.ItemNo = std::to_string(200000 + i * 7);
    // The lines spread over 90 classes, 011000 to 011089.
    l.ItemClsNo = "01" + std::to_string(1000 + i % 90);
    l.ItemBrand = "B" + std::to_string(i % 40);
    l.SaleMoney = 3.5 + i % 11;
    d.bill.lines.push_back(l);
  }
  d.bill.branchNo = "0001";
  d.bill.weekday = 3;
  for (int c = 0; c < 100; ++c) {
    std::string items;
    for (int i = 0; i < 1000; ++i) {
      if (i) items += ",";
      items += std::to_string(200000 + (i + c) * 3);
    }
    OJson coupon = vip::EmptyCoupon();
    coupon["coupon_code"] = "5" + std::to_string(10000000000LL + c);
    coupon["discountmoney"] = 10;
    coupon["fullmoney"] = 50;
    coupon["starttime"] = "2020-01-01";
    coupon["endtime"] = "2099-12-31";
    // The bill's branch 0001 stands second in the list, so the check has to look past the first
    // entry.
    coupon["branchtypes"] = "0002,0001";
    coupon["itemselected"] = "2";
    coupon["itemsingletypes"] = items;
    d.coupons.push_back(coupon);
  }
  for (int c = 0; c < 50; ++c) {
    // The type code ties a certificate to its base record and to its 1,000 class limits; all three
    // lists must use the same one.
    const std::string type = "T" + std::to_string(c);
    d.gift.GetGiftInfo.push_back({{"giftcert_no", "G" + std::to_string(c)},
                                  {"gift_type", "0"},
                                  {"gift_money", 20},
                                  {"cert_code", type},
                                  {"card_id", ""}});
    d.gift.GetCertBaseInfo.push_back({{"cert_code", type},
                                      {"memo", "代金券"},
                                      {"week", "1111111"},
                                      {"limitget_day", 0},
                                      {"consume_amt", 30},
                                      {"limit_usebranch", "0"},
                                      {"limit_goods", "1"},
                                      {"limit_goodstype", "C"}});
    // All certificates share one list of 50,000 limits. Type T0 covers classes 011000 to 011999
    // and so all 90 of the bill; T49 starts at 011049 and covers 41 of them.
    for (int g = 0; g < 1000; ++g)
      d.gift.GetCertLimitGoods.push_back(
          {{"cert_code", type}, {"code_id", "01" + std::to_string(1000 + (g + c) % 2000)}});
  }
  return d;
}

void BM_CheckCouponsAndCertificates(benchmark::State& state) {
  static const Data d = makeData();
  // Read once, so all coupons in all iterations are judged at the same moment.
  const os::TimePoint now = os::Now();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int usable = 0;
    // The comparison adds 1 for a coupon answered with code 200 and 0 for any other.
    for (const auto& c : d.coupons) usable += vip::CheckSHPBy(c, d.bill, now).Code == 200;
    auto certs = vip::OfflineCouponCheck(d.gift, "1", d.bill);
    // One sample spans all the coupons and all the certificates together, as the goal is set for
    // the whole check.
    checkMicros.push_back(bench::Micros(std::chrono::steady_clock::now() - start));
    // Using the results keeps the compiler from dropping the work that produced them.
    benchmark::DoNotOptimize(usable);
    benchmark::DoNotOptimize(certs);
  }
}
BENCHMARK(BM_CheckCouponsAndCertificates)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(zavropos::bench::Iters(100));

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::StartIn(fs::temp_directory_path() / "zavro_coupon_bench");
  const int rc = zavropos::bench::RunBenchmarks();
  // Microseconds to milliseconds, the unit of the goal. This must follow RunBenchmarks, which
  // fills the samples.
  const double p99 = bench::Percentile(checkMicros, 0.99) / 1000;
  std::printf(
      "\n100 coupons and 50 certificates on 300 lines: median %.2f ms, p99 %.2f ms: %s the "
      "20 ms goal\n",
      bench::Percentile(checkMicros, 0.5) / 1000, p99, p99 < 20 ? "within" : "OUTSIDE");
  // The exit code is that of the benchmark run; missing the 20 ms goal changes only the printed
  // word.
  return rc;
}
