// The maker's service fake: key pair, envelope opening and reply sealing on OpenSSL directly, so
// that a fault in the program's own crypto helpers cannot hide behind the same fault here.
#include "tests/fakes/maker_service.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/fakes/rsa_keys.h"

namespace zavropos::fakes {
namespace {

using Json = nlohmann::ordered_json;

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Strict standard base64; false for anything else.
bool unbase64(std::string_view text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return false;
  size_t pad = 0;
  if (!text.empty() && text.back() == '=') ++pad;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++pad;
  out.resize(static_cast<size_t>(n) - pad);
  return true;
}

const EVP_CIPHER* aesFor(size_t keyLength) {
  switch (keyLength) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

// AES-CBC with PKCS#7 either way; false on a wrong key, IV or padding.
bool aes(bool encrypt, std::string_view in, std::string_view key, std::string_view iv,
         std::string& out) {
  const EVP_CIPHER* cipher = aesFor(key.size());
  if (!cipher || iv.size() != 16) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  out.assign(in.size() + 32, '\0');
  int len = 0, tail = 0;
  bool ok =
      EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                        reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0) == 1 &&
      EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                       reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) == 1 &&
      EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &tail) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? static_cast<size_t>(len + tail) : 0);
  return ok;
}

}  // namespace

struct MakerServiceFake::Keys {
  RsaKey pair = NewRsaKey(1024);
};

std::vector<std::string> MakerRequest::RecordKeys() const {
  std::vector<std::string> keys;
  if (record.is_object()) {
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  }
  return keys;
}

MakerServiceFake::MakerServiceFake(std::string iv) : iv_(std::move(iv)), keys_(new Keys) {
  publicPem_ = PublicPem(keys_->pair.get());

  server_.Routes().Post(R"(/api/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    MakerRequest seen = open(req.path, req.body);
    for (const auto& [name, value] : req.headers) seen.headers[name] = value;
    std::string key = seen.sessionKey;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(seen));
    }
    arrived_.notify_all();
    if (server_.AnswerFailure(res)) return;
    std::string reply;
    {
      std::lock_guard lock(mutex_);
      if (auto raw = rawReplies_.find(req.path.substr(1)); raw != rawReplies_.end()) {
        res.status = 200;
        res.set_content(raw->second, "application/json");
        return;
      }
      auto it = replies_.find(req.path.substr(1));
      if (it != replies_.end()) {
        reply = it->second;
      } else if (templates_ && !requests_.empty()) {
        reply = templateReply(req.path.substr(1), requests_.back().record);
      }
    }
    res.status = 200;
    res.set_content(reply.empty() || key.empty() ? "{}" : SealReply(reply, key),
                    "application/json");
  });
  server_.Routes().Get(
      R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        if (server_.AnswerFailure(res)) return;
        std::chrono::milliseconds delay;
        {
          std::lock_guard lock(mutex_);
          mostFilesUnderWay_ = std::max(mostFilesUnderWay_, ++filesUnderWay_);
          delay = fileDelay_;
        }
        std::this_thread::sleep_for(delay);
        struct UnderWay {
          MakerServiceFake& fake;
          ~UnderWay() { --fake.filesUnderWay_; }  // under mutex_, taken below
        };
        std::lock_guard lock(mutex_);
        UnderWay underWay{*this};
        ++fileRequests_;
        auto it = files_.find(req.matches[1].str());
        if (it == files_.end()) {
          res.status = 404;
          return;
        }
        res.status = 200;
        if (!holdFiles_) {
          res.set_content(it->second, "application/zip");
          return;
        }
        std::string bytes = it->second;
        res.set_content_provider(bytes.size(), "application/zip",
                                 [this, bytes](size_t offset, size_t, httplib::DataSink& sink) {
                                   if (offset == 0) {
                                     sink.write(bytes.data(), 1);
                                     return true;
                                   }
                                   std::unique_lock wait(mutex_);
                                   filesReleased_.wait(wait, [this] { return !holdFiles_; });
                                   wait.unlock();
                                   sink.write(bytes.data() + offset, bytes.size() - offset);
                                   return true;
                                 });
      });
  server_.Start();
}

MakerServiceFake::~MakerServiceFake() {
  ReleaseFiles();
  server_.Stop();
}

MakerRequest MakerServiceFake::open(const std::string& path, const std::string& body) const {
  MakerRequest r;
  r.path = path;
  r.body = body;
  Json envelope = Json::parse(body, nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object()) {
    r.error = "the body is not a JSON object";
    return r;
  }
  for (auto it = envelope.begin(); it != envelope.end(); ++it) r.envelopeKeys.push_back(it.key());
  auto text = [&](const char* key) {
    auto it = envelope.find(key);
    return it != envelope.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  r.rsaIndex = text("rsa_index");
  std::string wrappedKey, sealed;
  if (!unbase64(text("rsa_data"), wrappedKey)) {
    r.error = "rsa_data is not base64";
    return r;
  }
  std::optional<std::string> opened = RsaDecrypt(keys_->pair.get(), wrappedKey);
  if (!opened) {
    r.error = "rsa_data does not decrypt with the private key";
    return r;
  }
  const std::string key = std::move(*opened);
  r.sessionKey = key;
  if (!unbase64(text("aes_data"), sealed) || !aes(false, sealed, key, iv_, r.recordText)) {
    r.error = "aes_data does not decrypt under the session key";
    return r;
  }
  r.record = Json::parse(r.recordText, nullptr, false);
  if (r.record.is_discarded()) r.error = "the record is not JSON";
  return r;
}

void MakerServiceFake::SetReply(const std::string& path, std::string replyJson) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(replyJson);
}

void MakerServiceFake::SetRawReply(const std::string& path, std::string body) {
  std::lock_guard lock(mutex_);
  rawReplies_[path] = std::move(body);
}

void MakerServiceFake::HoldFiles() {
  std::lock_guard lock(mutex_);
  holdFiles_ = true;
}

void MakerServiceFake::ReleaseFiles() {
  {
    std::lock_guard lock(mutex_);
    holdFiles_ = false;
  }
  filesReleased_.notify_all();
}

size_t MakerServiceFake::FileRequests() const {
  std::lock_guard lock(mutex_);
  return fileRequests_;
}

void MakerServiceFake::SetFileDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  fileDelay_ = delay;
}

size_t MakerServiceFake::MostConcurrentFiles() const {
  std::lock_guard lock(mutex_);
  return mostFilesUnderWay_;
}

void MakerServiceFake::EnableTemplateStore() {
  std::lock_guard lock(mutex_);
  templates_ = true;
}

// Under mutex_.
std::string MakerServiceFake::templateReply(const std::string& path,
                                            const nlohmann::ordered_json& record) {
  using Json = nlohmann::ordered_json;
  auto text = [&](const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto number = [&](const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number_integer() ? it->get<int>() : -1;
  };
  auto ok = [](Json data) { return Json{{"Code", "0"}, {"Msg", ""}, {"Data", data}}.dump(); };
  auto stamp = [&] {
    char buf[32];
    std::snprintf(buf, sizeof buf, "2024-03-18 10:%02zu:00", stored_.size() % 60);
    return std::string(buf);
  };
  if (path == "api/UpSettings") {
    for (auto& t : stored_) {
      if (t.merchant == text("ID") && t.name == text("CfgName")) {
        t.text = text("CfgJson");
        t.lastDate = stamp();
        return ok("");
      }
    }
    stored_.push_back({static_cast<int>(stored_.size()) + 1, text("ID"), text("CfgName"),
                       text("CfgJson"), stamp()});
    return ok("");
  }
  if (path == "api/GetProgrammes") {
    Json list = Json::array();
    for (const auto& t : stored_) {
      bool mine = !text("ID").empty() && t.merchant == text("ID");
      bool named = text("ID").empty() && t.name.find(text("CfgName")) != std::string::npos;
      if (mine || named)
        list.push_back(
            {{"PkId", t.pkId}, {"CfgName", t.name}, {"CfgJson", t.text}, {"LastDate", t.lastDate}});
    }
    return ok(list.dump());
  }
  if (path == "api/GetSettings") {
    for (const auto& t : stored_) {
      if (t.pkId == number("PkId") && t.merchant == text("ID")) return ok(t.text);
    }
    return Json{{"Code", "1"}, {"Msg", "模板不存在"}, {"Data", ""}}.dump();
  }
  if (path == "api/UpdateName") {
    for (auto& t : stored_) {
      if (t.pkId == number("PkId") && t.merchant == text("ID")) {
        t.name = text("CfgName");
        return ok("");
      }
    }
    return Json{{"Code", "1"}, {"Msg", "模板不存在"}, {"Data", ""}}.dump();
  }
  return "";
}

void MakerServiceFake::ServeFile(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[name] = std::move(bytes);
}

std::vector<MakerRequest> MakerServiceFake::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool MakerServiceFake::WaitForRequests(size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

std::string MakerServiceFake::Encrypt(std::string_view plain, std::string_view key) const {
  std::string out;
  return aes(true, plain, key, iv_, out) ? base64(out) : std::string();
}

std::string MakerServiceFake::Sign(std::string_view bytes) const {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t len = 0;
  std::string sig;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, keys_->pair.get()) == 1 &&
      EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size()) == 1) {
    sig.assign(len, '\0');
    if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
      len = 0;
    }
    sig.resize(len);
  }
  EVP_MD_CTX_free(ctx);
  return base64(sig);
}

std::string MakerServiceFake::SealReply(std::string_view replyJson,
                                        std::string_view sessionKey) const {
  std::string data = Encrypt(replyJson, sessionKey);
  return Json{{"Data", data}, {"Sign", Sign(data)}}.dump();
}

}  // namespace zavropos::fakes
