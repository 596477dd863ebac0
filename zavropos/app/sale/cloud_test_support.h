// The cloud platform session of the sale core's tests: the fake platform's address and public
// key, and a signature text of its own, so that a test can check the "sign" header. A test may
// change the session it hands out and sees the renewals asked for.
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/cloud/fake_cloud.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale::testing {

class CloudOnFake final : public ICloud {
 public:
  explicit CloudOnFake(const fakes::FakeCloudPlatform& platform)
      : session{platform.BaseUrl(), "http://office.example", "the-app-key",
                "the-token",        platform.PublicKeyPem(), 7} {}
  std::optional<CloudSession> Session() override { return session; }
  void Renew(bool check) override { renewals.push_back(check); }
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

  CloudSession session;        // the session handed out
  std::vector<bool> renewals;  // the check flag of each renewal asked for
};

}  // namespace zavropos::sale::testing
