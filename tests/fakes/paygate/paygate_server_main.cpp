// The maker's aggregated pay gateway fake, its WeChat Pay and Alipay relays and the bank QR
// gateway as a program, for the run command and the end-to-end tests: their addresses and the
// gateways' fresh public keys go into the till's config.json (ZvpPayBase, ZvpPublicKey,
// WxRelayBase, AliRelayBase, PayServiceBase, PayPublicKey and the key of the stored bank account,
// PayBankInfoKey and PayBankInfoIV; MerchantId when it has none; other keys kept). With --pos the
// bank merchant account becomes the till's stored choice (pos_bank_info in that file, other keys
// kept), so that the bank channel is ready once the till has loaded the accounts. The gateway's
// address is printed on the first line of standard output, the relays' on the next two and the
// bank gateway's on the fourth; the buyers confirm after two queries (a few seconds) unless told
// otherwise on "/fake/buyer" of each.
//
//   paygate_server --config work/config.json [--pos work/pos.json]
//                  [--buyer atonce|after|onword|never] [--queries N]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/paygate/fake_bank.h"
#include "tests/fakes/paygate/fake_paygate.h"
#include "tests/fakes/paygate/fake_relays.h"
#include "tests/fakes/till_files.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

// The stored bank account's key and vector (16 characters each).
constexpr const char* kBankInfoKey = "fakeBankInfoKey1";
constexpr const char* kBankInfoIv = "fakeBankInfoIv01";

Json readJson(const std::string& path) { return zavropos::fakes::ReadTillJson(path); }

bool writeJson(const std::string& path, const Json& j) {
  return zavropos::fakes::WriteTillJson(path, j);
}

// The merchant the till names: config.json's, else the bank fake's default, which is written.
std::string merchantOf(const std::string& path) {
  Json config = readJson(path);
  auto it = config.find("MerchantId");
  if (it != config.end() && it->is_string() && !it->get<std::string>().empty())
    return it->get<std::string>();
  return "M0001";
}

bool writeBankChoice(const std::string& path, const zavropos::fakes::FakeBankGate& bank) {
  auto sealed = zavropos::crypto::AesEncrypt(bank.Account().dump(), kBankInfoKey, kBankInfoIv);
  if (!sealed.ok()) return false;
  Json pos = readJson(path);
  if (!pos.contains("pos") || !pos["pos"].is_object()) pos["pos"] = Json::object();
  pos["pos"]["pos_bank_info"] = *sealed;
  return writeJson(path, pos);
}

bool writeConfig(const std::string& path, const zavropos::fakes::FakePayGate& gate,
                 const zavropos::fakes::RecordingFake& wx,
                 const zavropos::fakes::RecordingFake& ali,
                 const zavropos::fakes::FakeBankGate& bank) {
  Json config = readJson(path);
  config["ZvpPayBase"] = gate.BaseUrl();
  config["ZvpPublicKey"] = gate.PublicKeyPem();
  config["WxRelayBase"] = wx.BaseUrl();
  config["AliRelayBase"] = ali.BaseUrl();
  config["PayServiceBase"] = bank.BaseUrl();
  config["PayPublicKey"] = bank.PublicKeyBase64();
  config["PayBankInfoKey"] = kBankInfoKey;
  config["PayBankInfoIV"] = kBankInfoIv;
  config["MerchantId"] = bank.MerchantId();
  return writeJson(path, config);
}

}  // namespace

int main(int argc, char** argv) {
  using zavropos::fakes::Buyer;
  std::string config, pos, buyer = "after";
  int queries = 2;
  for (int i = 1; i < argc; ++i) {
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (std::strcmp(argv[i], "--config") == 0) {
      config = next();
    } else if (std::strcmp(argv[i], "--pos") == 0) {
      pos = next();
    } else if (std::strcmp(argv[i], "--buyer") == 0) {
      buyer = next();
    } else if (std::strcmp(argv[i], "--queries") == 0) {
      queries = std::atoi(next().c_str());
    } else {
      std::fprintf(stderr, "usage: %s --config FILE [--pos FILE] [--buyer MODE] [--queries N]\n",
                   argv[0]);
      return 2;
    }
  }
  zavropos::fakes::FakePayGate gate("82348679");
  zavropos::fakes::FakeWxRelay wx(gate);
  zavropos::fakes::FakeAliRelay ali(gate);
  zavropos::fakes::FakeBankGate bank(config.empty() ? "M0001" : merchantOf(config));
  const Buyer mode = buyer == "atonce"   ? Buyer::AtOnce
                     : buyer == "onword" ? Buyer::OnWord
                     : buyer == "never"  ? Buyer::Never
                                         : Buyer::AfterQueries;
  gate.SetBuyer(mode, queries);
  wx.SetBuyer(mode, queries);
  ali.SetBuyer(mode, queries);
  bank.SetBuyer(mode, queries);
  if (!config.empty() && !writeConfig(config, gate, wx, ali, bank)) {
    std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return 1;
  }
  if (!pos.empty() && !writeBankChoice(pos, bank)) {
    std::fprintf(stderr, "cannot write %s\n", pos.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n%s\n%s\n%s\n", gate.BaseUrl().c_str(), wx.BaseUrl().c_str(),
              ali.BaseUrl().c_str(), bank.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  return 0;
}
