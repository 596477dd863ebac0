// The cloud platform fake as a program, for the run command and the end-to-end tests: the sample
// store's merchant 860001, its till and its two cashiers (1001 password 1234, 1002 password 5678).
// With --config the till's config.json (other keys kept) is made a cloud till's: the product type,
// the fake's handshake host, its public key (new at every start) and the password salt, and, when
// it has no merchant yet, the sample till's identity. It serves the sample store's base data to the
// till's download (--items N: N generated items in place of the store's). With --item-db a missing
// item.db is seeded with the sample store's base data. The scan-login service answers under
// "/scan/" (the till's CyScanLoginHost); "POST /scan/fake/scan" says who scans the code shown. The
// fake's address is printed on the first line of standard output.
//
//   cloud_platform_server [--config work/config.json] [--item-db work/item.db] [--items N]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/fakes/cloud/sample_cloud.h"
#include "tests/fakes/till_files.h"

namespace {

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

// Keys that make the till the sample store's, written only to a till of no merchant yet.
bool identityKey(const std::string& key) {
  return key == "MerchantId" || key == "TenantName" || key == "BranchNo" ||
         key == "StockBranchNo" || key == "BranchName" || key == "PosId" || key == "PosClientId";
}

bool writeConfig(const std::string& path, const nlohmann::ordered_json& settings) {
  nlohmann::ordered_json config = zavropos::fakes::ReadTillJson(path);
  const bool enrolled = config.contains("MerchantId") && config["MerchantId"].is_string() &&
                        !config["MerchantId"].get<std::string>().empty();
  for (const auto& [key, value] : settings.items()) {
    if (enrolled && identityKey(key)) continue;
    config[key] = value;
  }
  return zavropos::fakes::WriteTillJson(path, config);
}

}  // namespace

int main(int argc, char** argv) {
  std::string config, itemDb;
  int items = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--config") == 0 && i + 1 < argc) {
      config = argv[++i];
    } else if (std::strcmp(argv[i], "--item-db") == 0 && i + 1 < argc) {
      itemDb = argv[++i];
    } else if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
      items = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: %s [--config FILE] [--item-db FILE] [--items N]\n", argv[0]);
      return 2;
    }
  }
  zavropos::fakes::SampleStore store;
  zavropos::fakes::SampleCloudAccount account;
  std::shared_ptr<zavropos::fakes::FakeCloudBaseData> baseData;
  auto platform = zavropos::fakes::MakeSampleCloudPlatform(store, account, &baseData);
  if (items > 0) baseData->SetItems(items);
  if (!config.empty() &&
      !writeConfig(config, zavropos::fakes::SampleCloudConfig(*platform, store, account))) {
    std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return 1;
  }
  if (!itemDb.empty() && !std::filesystem::exists(itemDb)) {
    if (std::string error = zavropos::fakes::SeedCloudItemDb(itemDb, store, account);
        !error.empty()) {
      std::fprintf(stderr, "cannot seed %s: %s\n", itemDb.c_str(), error.c_str());
      return 1;
    }
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", platform->BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  return 0;
}
