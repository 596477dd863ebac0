// A stand-in for the maker's own service (crash report, update check, usage report, component
// list, settings templates). It holds its own RSA key pair, made fresh for each fake, opens every
// envelope posted to it with the private key, records the envelope and the record inside, and
// answers with a reply sealed and signed as the real service does, or fails as told.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/fake_server.h"

namespace zavropos::fakes {

// One request as the service received and opened it.
struct MakerRequest {
  std::string path;                            // "/api/Panic"
  std::string body;                            // as received
  std::map<std::string, std::string> headers;  // names as sent
  std::vector<std::string> envelopeKeys;       // the body's keys in their order
  std::string rsaIndex;
  std::string sessionKey;         // recovered with the private key
  std::string recordText;         // the decrypted record's JSON text
  nlohmann::ordered_json record;  // the record, keys in their order
  std::string error;              // why the envelope did not open; "" when it did
  std::vector<std::string> RecordKeys() const;
};

class MakerServiceFake {
 public:
  // Makes a 1024-bit key pair and starts serving every POST under "/api/".
  explicit MakerServiceFake(std::string iv = "lkjvhmpsLKJVHMPS");
  ~MakerServiceFake();

  std::string BaseUrl() const { return server_.BaseUrl(); }
  // The public key as a PEM text (what the till's setting holds).
  const std::string& PublicKeyPem() const { return publicPem_; }
  const std::string& Iv() const { return iv_; }

  void FailWith(Failure failure, int status = 500) { server_.FailWith(failure, status); }
  void Release() { server_.Release(); }
  // Stops serving: later requests find nothing listening.
  void Stop() { server_.Stop(); }

  // The reply record (JSON text) for a path ("api/Version"); the fake seals it under the
  // request's session key. A path without one answers 200 with "{}".
  void SetReply(const std::string& path, std::string replyJson);
  // The body a path answers as it stands, unsealed (an envelope the test makes, or garbage).
  void SetRawReply(const std::string& path, std::string body);
  // A file served by GET at BaseUrl() + "files/" + name (the packages of a release).
  void ServeFile(const std::string& name, std::string bytes);
  std::string FileUrl(const std::string& name) const { return BaseUrl() + "files/" + name; }
  // While held, a file is answered with its first bytes and then nothing until released.
  void HoldFiles();
  void ReleaseFiles();
  // How many file requests have arrived.
  size_t FileRequests() const;
  // Each file answer first waits this long, counted meanwhile as a download under way.
  void SetFileDelay(std::chrono::milliseconds delay);
  // The most file answers that were under way at one moment.
  size_t MostConcurrentFiles() const;
  // Keeps settings templates per merchant: "api/UpSettings" saves (over the merchant's template of
  // that name, else as a new one), "api/GetProgrammes" lists the merchant's (or, by name alone,
  // every template whose name holds the text) as a quoted list, "api/GetSettings" answers the
  // template text, "api/UpdateName" renames. A reply set for one of the paths still wins.
  void EnableTemplateStore();

  std::vector<MakerRequest> Requests() const;
  // Waits until at least n requests have arrived, at most `limit`; whether they did.
  bool WaitForRequests(size_t n, std::chrono::milliseconds limit) const;

  // The reply envelope {"Data","Sign"} of a record: Data the base64 AES-CBC of the text under
  // the session key and the IV, Sign the base64 RSA-SHA1 signature of the Data text.
  std::string SealReply(std::string_view replyJson, std::string_view sessionKey) const;
  // The base64 RSA-SHA1 signature of the bytes with the private key.
  std::string Sign(std::string_view bytes) const;
  // AES-CBC with PKCS#7 of the bytes, base64; empty when the key length is wrong.
  std::string Encrypt(std::string_view plain, std::string_view key) const;

 private:
  struct Keys;
  MakerRequest open(const std::string& path, const std::string& body) const;

  std::string iv_;
  std::unique_ptr<Keys> keys_;
  std::string publicPem_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<MakerRequest> requests_;
  std::map<std::string, std::string> replies_;
  std::map<std::string, std::string> rawReplies_;
  std::map<std::string, std::string> files_;
  struct StoredTemplate {
    int pkId;
    std::string merchant, name, text, lastDate;
  };
  bool templates_ = false;
  bool holdFiles_ = false;
  size_t fileRequests_ = 0;
  std::chrono::milliseconds fileDelay_{0};
  size_t filesUnderWay_ = 0;
  size_t mostFilesUnderWay_ = 0;
  mutable std::condition_variable filesReleased_;
  std::vector<StoredTemplate> stored_;
  std::string templateReply(const std::string& path, const nlohmann::ordered_json& record);
  FakeServer server_;  // last: stops first, before what its handlers use goes away
};

}  // namespace zavropos::fakes
