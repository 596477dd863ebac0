#include "tests/fakes/cloud/fake_cloud.h"

#include <openssl/evp.h>

#include <optional>
#include <stdexcept>

#include "tests/fakes/rsa_keys.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {
namespace {

constexpr const char* kPath = "/api/v1/clientpos/post";

bool unbase64(const std::string& in, std::string& out) {
  out.assign(in.size(), '\0');
  EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
  int len = 0, tail = 0;
  EVP_DecodeInit(ctx);
  bool ok = EVP_DecodeUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                             reinterpret_cast<const unsigned char*>(in.data()),
                             static_cast<int>(in.size())) >= 0 &&
            EVP_DecodeFinal(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
  EVP_ENCODE_CTX_free(ctx);
  out.resize(ok ? static_cast<size_t>(len + tail) : 0);
  return ok;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == sep)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

std::string text(const nlohmann::ordered_json& j, const char* key) {
  return j.is_object() && j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : "";
}

}  // namespace

struct FakeCloudPlatform::Keys {
  RsaKey pair = NewRsaKey(2048);
};

FakeCloudPlatform::FakeCloudPlatform() : keys_(new Keys) {
  publicPem_ = PublicPem(keys_->pair.get());

  Route("POST", kPath, [this](const Received& r) {
    CloudRequest seen = open(r);
    std::lock_guard lock(DataMutex());
    std::string body = R"({"ErrorCode":"","ModifyTime":"","Code":0,"Message":"","Data":null})";
    if (auto it = replies_.find(seen.action); it != replies_.end() && !it->second.empty()) {
      body = it->second.front();
      if (it->second.size() > 1) it->second.erase(it->second.begin());
    }
    opened_.push_back(std::move(seen));
    return Reply{200, body, "application/json"};
  });
  Start();
}

FakeCloudPlatform::~FakeCloudPlatform() { Stop(); }

void FakeCloudPlatform::Answer(const std::string& action, std::string body) {
  std::lock_guard lock(DataMutex());
  replies_[action].push_back(std::move(body));
}

void FakeCloudPlatform::Replace(const std::string& action, std::string body) {
  std::lock_guard lock(DataMutex());
  replies_[action] = {std::move(body)};
}

std::vector<CloudRequest> FakeCloudPlatform::Opened() const {
  std::lock_guard lock(DataMutex());
  return opened_;
}

std::vector<CloudRequest> FakeCloudPlatform::OpenedOf(const std::string& action) const {
  std::vector<CloudRequest> out;
  for (auto& r : Opened())
    if (r.action == action) out.push_back(r);
  return out;
}

CloudRequest FakeCloudPlatform::open(const Received& r) const {
  CloudRequest c;
  if (auto it = r.params.find("action"); it != r.params.end()) c.action = it->second;
  for (const auto& [name, value] : r.headers) {
    std::string lower = name;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    c.headers[lower] = value;
  }
  c.body = nlohmann::ordered_json::parse(r.body, nullptr, false);
  std::string sealed;
  if (!unbase64(text(c.body, "TenantCode"), sealed) || sealed.empty()) {
    c.tenantError = "TenantCode is not base64";
    return c;
  }
  std::optional<std::string> opened = RsaDecrypt(keys_->pair.get(), sealed);
  if (!opened) {
    c.tenantError = "TenantCode does not decrypt with the private key";
    return c;
  }
  auto parts = split(*opened, '\t');
  if (parts.size() != 3) {
    c.tenantError = "TenantCode does not hold three fields";
    return c;
  }
  c.merchantId = parts[0];
  c.requestKey = parts[1];
  c.time = parts[2];
  for (auto [field, out] : {std::pair{"OldPass", &c.oldPass}, std::pair{"NewPass", &c.newPass}}) {
    auto p = crypto::AesDecrypt(text(c.body, field), c.requestKey, c.requestKey);
    if (p.ok()) *out = *p;
  }
  return c;
}

}  // namespace zavropos::fakes
