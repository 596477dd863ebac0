// The maker's aggregated pay gateway fake and its WeChat Pay and Alipay relays as a program, for
// the run command and the end-to-end tests: their addresses and the gateway's fresh public key
// go into the till's config.json (ZvpPayBase, ZvpPublicKey, WxRelayBase, AliRelayBase; other
// keys kept), the gateway's address is printed on the first line of standard output and the
// relays' on the next two; the buyers confirm after two queries (a few seconds) unless told
// otherwise on "/fake/buyer" of each.
//
//   paygate_server --config work/config.json [--buyer atonce|after|onword|never] [--queries N]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/paygate/fake_paygate.h"
#include "tests/fakes/paygate/fake_relays.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

bool writeConfig(const std::string& path, const zavropos::fakes::FakePayGate& gate,
                 const zavropos::fakes::RecordingFake& wx,
                 const zavropos::fakes::RecordingFake& ali) {
  Json config = Json::object();
  if (fs::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    config = Json::parse(in, nullptr, false);
    if (!config.is_object()) config = Json::object();
  }
  config["ZvpPayBase"] = gate.BaseUrl();
  config["ZvpPublicKey"] = gate.PublicKeyPem();
  config["WxRelayBase"] = wx.BaseUrl();
  config["AliRelayBase"] = ali.BaseUrl();
  const std::string temp = path + ".paygate";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << config.dump(2) << "\n";
    if (!out.flush()) return false;
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  using zavropos::fakes::Buyer;
  std::string config, buyer = "after";
  int queries = 2;
  for (int i = 1; i < argc; ++i) {
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (std::strcmp(argv[i], "--config") == 0) {
      config = next();
    } else if (std::strcmp(argv[i], "--buyer") == 0) {
      buyer = next();
    } else if (std::strcmp(argv[i], "--queries") == 0) {
      queries = std::atoi(next().c_str());
    } else {
      std::fprintf(stderr, "usage: %s --config FILE [--buyer MODE] [--queries N]\n", argv[0]);
      return 2;
    }
  }
  zavropos::fakes::FakePayGate gate("82348679");
  zavropos::fakes::FakeWxRelay wx(gate);
  zavropos::fakes::FakeAliRelay ali(gate);
  const Buyer mode = buyer == "atonce"   ? Buyer::AtOnce
                     : buyer == "onword" ? Buyer::OnWord
                     : buyer == "never"  ? Buyer::Never
                                         : Buyer::AfterQueries;
  gate.SetBuyer(mode, queries);
  wx.SetBuyer(mode, queries);
  ali.SetBuyer(mode, queries);
  if (!config.empty() && !writeConfig(config, gate, wx, ali)) {
    std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n%s\n%s\n", gate.BaseUrl().c_str(), wx.BaseUrl().c_str(), ali.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  return 0;
}
