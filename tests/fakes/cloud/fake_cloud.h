// FakeCloudPlatform: the cloud retail platform's client API ("api/v1/clientpos/post?action=").
// It holds an RSA-2048 key pair made when it is constructed (the till is given the public half),
// opens each request's TenantCode with the private half (merchant number, request key, time),
// decrypts the password fields of "system/upadateoperpassword" under that key, records every
// request so opened, and answers each action with the replies a test queues for it (the last one
// stays), else {"Code":0} with empty data.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

struct CloudRequest {
  std::string action;
  std::map<std::string, std::string> headers;  // names in lower case
  nlohmann::ordered_json body;                 // discarded when the body is no JSON
  std::string merchantId, requestKey, time;    // the fields of TenantCode
  std::string tenantError;                     // why TenantCode could not be opened
  std::string oldPass, newPass;                // decrypted under the request key
};

class FakeCloudPlatform : public RecordingFake {
 public:
  FakeCloudPlatform();
  ~FakeCloudPlatform() override;

  const std::string& PublicKeyPem() const { return publicPem_; }
  // Queues a reply body for `action`; the last queued one answers every later request.
  void Answer(const std::string& action, std::string body);
  // Forgets the replies queued for `action` and answers it with `body` from now on.
  void Replace(const std::string& action, std::string body);
  // The requests so far, opened, in order of arrival; those of one action.
  std::vector<CloudRequest> Opened() const;
  std::vector<CloudRequest> OpenedOf(const std::string& action) const;

 private:
  struct Keys;
  CloudRequest open(const Received& r) const;
  std::string publicPem_;
  std::unique_ptr<Keys> keys_;
  std::map<std::string, std::vector<std::string>> replies_;
  std::vector<CloudRequest> opened_;
};

}  // namespace zavropos::fakes
