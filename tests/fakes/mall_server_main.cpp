// The online mall fake as a program, for the run command and the end-to-end tests: the sample
// store's shop with three coupons (512345678901 worth 10.00; 512345678902 worth 30.00 from a
// bill of 100.00; 512345678903 worth 5.00 belonging to member card 8800000001) and the refunds of
// its online orders, opened with the key it shares with the shop; its address and that key go
// into the till's config.json (MallServiceUrl, and MallShopApiHost for a cloud till, WddRefundKey,
// other keys kept), and the address is printed on the first line of standard output.
//
//   mall_server --config work/config.json
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/mall.h"
#include "tests/fakes/sample_store.h"
#include "tests/fakes/till_files.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

bool writeConfig(const std::string& path, const std::string& base, const std::string& refundKey) {
  Json config = zavropos::fakes::ReadTillJson(path);
  config["MallServiceUrl"] = base;
  config["MallShopApiHost"] = base;  // where a cloud till reaches the shop
  config["WddRefundKey"] = refundKey;
  return zavropos::fakes::WriteTillJson(path, config);
}

Json coupon(const std::string& code, double value, double full, const std::string& card) {
  return Json{{"shopid", "5100001"},
              {"branchno", ""},
              {"fullmoney", full},
              {"discountmoney", value},
              {"starttime", "2020-01-01"},
              {"endtime", "2099-12-31"},
              {"type", "1"},
              {"useflag", "0"},
              {"voucherid", 100 + static_cast<int>(value)},
              {"vouchername", "满" + std::to_string(static_cast<int>(full)) + "减" +
                                  std::to_string(static_cast<int>(value))},
              {"card_id", card},
              {"branchtypes", ""},
              {"itemselected", ""},
              {"platform", 1},
              {"coupon_code", code},
              {"LimitUseNum", 0}};
}

}  // namespace

int main(int argc, char** argv) {
  std::string config;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s --config FILE\n", argv[0]);
      return 2;
    }
  }
  zavropos::fakes::SampleStore store;
  zavropos::fakes::FakeMall mall;
  mall.SetShop(store.mallShopId, store.mallKey, store.mallIv);
  mall.AddCoupon(coupon("512345678901", 10, 0, ""));
  mall.AddCoupon(coupon("512345678902", 30, 100, ""));
  mall.AddCoupon(coupon("512345678903", 5, 0, "8800000001"));
  mall.SetRefundKey(store.mallRefundKey);
  mall.Start();
  std::string base = mall.BaseUrl();
  if (!base.empty() && base.back() == '/') base.pop_back();
  if (!config.empty() && !writeConfig(config, base, store.mallRefundKey)) {
    std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", mall.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  return 0;
}
