// The platform fake's scan-login service: codes, polls and their confirmation by an operator.
#include "tests/fakes/cloud/scan_login.h"

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>

#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {
namespace {

using OJson = nlohmann::ordered_json;

Reply json(const OJson& j) { return Reply{200, j.dump(), "application/json"}; }

// Bitwise form of the reflected CRC-32 that PNG requires, with the register inverted before and
// after.
uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    c ^= b;
    // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so the
    // polynomial is applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

std::string be32(uint32_t v) {
  return {char(v >> 24), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// The length counts only the data, while the checksum covers type and data; a PNG reader rejects
// the chunk if either differs.
std::string chunk(const std::string& type, const std::string& data) {
  return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc32(type + data));
}

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
// Keyed by address and held weakly, so an entry here does not keep a service alive.
std::map<const FakeCloudPlatform*, std::weak_ptr<FakeScanLogin>>& registry() {
  static std::map<const FakeCloudPlatform*, std::weak_ptr<FakeScanLogin>> r;
  return r;
}

}  // namespace

std::string FakeScanLogin::PictureOf(const std::string& fingerPrint) {
  // A one-pixel grey picture whose text chunk names the code, so that two codes differ.
  const std::string ihdr = be32(1) + be32(1) + std::string("\x08\x00\x00\x00\x00", 5);
  // The explicit lengths matter: these strings contain zero bytes, at which the plain C string
  // constructor would stop.
  const std::string idat("\x78\x9c\x63\x60\x00\x00\x00\x02\x00\x01", 10);
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
                          chunk("tEXt", std::string("Comment", 7) + '\0' + fingerPrint) +
                          chunk("IDAT", idat) + chunk("IEND", "");
  return crypto::Base64Encode(png);
}

// The confirming poll is counted from the polls already made: a code polled twice and scanned with
// polls = 3 confirms at its fifth. Values below 1 count as 1, and without any code the call does
// nothing.
void FakeScanLogin::ScanAs(const std::string& operatorCode, int polls) {
  std::lock_guard lock(mutex_);
  if (codes_.empty()) return;
  Code& c = codes_.back();
  c.scannedBy = operatorCode;
  c.confirmAt = c.polls + (polls < 1 ? 1 : polls);
}

// The number is only reported to the till; confirmation here depends on polls, not on elapsed
// time.
void FakeScanLogin::SetExpiration(double minutes) {
  std::lock_guard lock(mutex_);
  expiration_ = minutes;
}

void FakeScanLogin::RefuseCodes(const std::string& message) {
  std::lock_guard lock(mutex_);
  refusal_ = message;
}

std::vector<std::string> FakeScanLogin::Codes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& c : codes_) out.push_back(c.fingerPrint);
  return out;
}

// An unknown fingerprint gives 0, the same as a code not yet polled.
int FakeScanLogin::Polls(const std::string& fingerPrint) const {
  std::lock_guard lock(mutex_);
  for (const auto& c : codes_)
    if (c.fingerPrint == fingerPrint) return c.polls;
  return 0;
}

// A scan alone is not enough: the till must also have made the confirming poll, so a login
// attempted before it is refused.
bool FakeScanLogin::Confirmed(const std::string& fingerPrint,
                              const std::string& operatorCode) const {
  std::lock_guard lock(mutex_);
  for (const auto& c : codes_)
    if (c.fingerPrint == fingerPrint)
      return !c.scannedBy.empty() && c.scannedBy == operatorCode && c.polls >= c.confirmAt;
  return false;
}

Reply FakeScanLogin::build(const Received& r) {
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and so
  // gets the parameter error.
  OJson body = OJson::parse(r.body, nullptr, false);
  if (!body.is_object() || body.value("LoginType", 0) != 1 ||
      body.value("ProductType", std::string()) != "RW17")
    return json({{"Code", 1}, {"Message", "参数错误"}});
  std::lock_guard lock(mutex_);
  if (!refusal_.empty()) return json({{"Code", 1}, {"Message", refusal_}});
  Code c;
  c.fingerPrint = "fp-" + crypto::RandomHex(16);
  // Appending keeps the newest code at the back, where ScanAs looks for it.
  codes_.push_back(c);
  return json({{"Code", 0},
               {"Message", ""},
               {"Data",
                {{"FingerPrint", c.fingerPrint},
                 {"PicBytes", PictureOf(c.fingerPrint)},
                 {"ExpirationTime", expiration_}}}});
}

Reply FakeScanLogin::check(const Received& r) {
  OJson body = OJson::parse(r.body, nullptr, false);
  const std::string fp =
      body.is_object() ? body.value("FingerPrint", std::string()) : std::string();
  std::lock_guard lock(mutex_);
  for (auto& c : codes_) {
    if (c.fingerPrint != fp) continue;
    // Counted before the comparison, so that with confirmAt = 1 the very first poll already
    // answers the confirmation. Both outcomes carry Code 0; Status tells them apart, 0 confirmed
    // and 1 waiting.
    ++c.polls;
    if (!c.scannedBy.empty() && c.polls >= c.confirmAt)
      return json({{"Code", 0},
                   {"Message", ""},
                   {"Data", {{"Status", 0}, {"TenantCode", ""}, {"OperatorCode", c.scannedBy}}}});
    return json({{"Code", 0},
                 {"Message", "等待扫码"},
                 {"Data", {{"Status", 1}, {"TenantCode", ""}, {"OperatorCode", ""}}}});
  }
  return json({{"Code", 1}, {"Message", "二维码不存在"}});
}

// Takes no lock itself, because the methods it calls each lock the non-recursive mutex and would
// deadlock under an outer one. Fields that are absent or of another type are skipped, so an empty
// object just lists the codes.
Reply FakeScanLogin::control(const Received& r) {
  OJson body = OJson::parse(r.body, nullptr, false);
  if (!body.is_object()) return Reply{400, "not json"};
  if (body.contains("expiration") && body["expiration"].is_number())
    SetExpiration(body["expiration"].get<double>());
  if (body.contains("operator") && body["operator"].is_string())
    ScanAs(
        body["operator"].get<std::string>(),
        body.contains("polls") && body["polls"].is_number_integer() ? body["polls"].get<int>() : 1);
  OJson codes = OJson::array();
  for (const auto& fp : Codes()) codes.push_back({{"fingerPrint", fp}, {"polls", Polls(fp)}});
  return json({{"codes", codes}});
}

std::shared_ptr<FakeScanLogin> InstallScanLogin(FakeCloudPlatform& platform) {
  auto service = std::make_shared<FakeScanLogin>();
  platform.ServeScanPath("ScanCodeLogin/BuildMiniProgramCode",
                         [service](const Received& r) { return service->build(r); });
  platform.ServeScanPath("ScanCodeLogin/CheckLogin",
                         [service](const Received& r) { return service->check(r); });
  platform.ServeScanPath("fake/scan", [service](const Received& r) { return service->control(r); });
  // The path handlers own the service; the login check only observes it and refuses once it is
  // gone.
  std::weak_ptr<FakeScanLogin> weak = service;
  platform.SetScanCheck([weak](const std::string& fingerPrint, const std::string& operatorCode) {
    auto s = weak.lock();
    return s && s->Confirmed(fingerPrint, operatorCode);
  });
  std::lock_guard lock(registryMutex());
  // Assignment replaces an entry left by an earlier platform at the same address.
  registry()[&platform] = service;
  return service;
}

// Gives nullptr both when nothing was installed and when the service has since been destroyed.
std::shared_ptr<FakeScanLogin> ScanLoginOf(const FakeCloudPlatform& platform) {
  std::lock_guard lock(registryMutex());
  auto it = registry().find(&platform);
  return it == registry().end() ? nullptr : it->second.lock();
}

}  // namespace zavropos::fakes
