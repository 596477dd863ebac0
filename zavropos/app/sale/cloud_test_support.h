// The cloud platform session of the sale core's tests: the fake platform's address and public
// key, and a signature text of its own, so that a test can check the "sign" header.
#pragma once

#include <string>

#include "tests/fakes/cloud/fake_cloud.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale::testing {

class CloudOnFake final : public ICloud {
 public:
  explicit CloudOnFake(const fakes::FakeCloudPlatform& platform)
      : base_(platform.BaseUrl()), key_(platform.PublicKeyPem()) {}
  std::optional<CloudSession> Session() override {
    return CloudSession{base_, "http://office.example", "the-app-key", "the-token", key_, 7};
  }
  // The keys and the action joined: enough for the tests to tell what was signed.
  std::string SignText(const Json& body,
                       const std::vector<std::pair<std::string, std::string>>& headers,
                       const std::string& action) override {
    std::string text;
    for (auto it = body.begin(); it != body.end(); ++it) text += it.key() + "&";
    for (const auto& [k, v] : headers) text += k + "=" + v + "&";
    return text + "action=" + action;
  }
  std::string PasswordSalt() override { return "salt"; }

 private:
  std::string base_, key_;
};

}  // namespace zavropos::sale::testing
