// The envelope of the customer display: AES for the payload, RSA for its key record.
#include "zavropos/app/initialize/oriaView/envelope.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <mutex>

#include "platform/base/json.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::oriaView {
namespace {

constexpr std::string_view kAlnum =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::string_view kBegin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END PRIVATE KEY-----";

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// The key text as a whole PEM block: marker lines and CR LF added where missing.
std::string privatePem(std::string_view key) {
  std::string pem(key);
  if (pem.rfind(std::string(kBegin) + "\r\n", 0) != 0 &&
      pem.rfind(std::string(kBegin) + "\n", 0) != 0)
    pem = std::string(kBegin) + "\r\n" + pem;
  auto endsWith = [&](std::string_view tail) {
    return pem.size() >= tail.size() &&
           pem.compare(pem.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (!endsWith(std::string("\r\n") + std::string(kEnd)) && !endsWith(std::string(kEnd) + "\n") &&
      !endsWith(std::string(kEnd) + "\r\n"))
    pem += "\r\n" + std::string(kEnd);
  return pem;
}

}  // namespace

Data Encrypt(std::string_view payload, std::string_view publicKeyPem) {
  KeyRecord keys{crypto::RandomText(16, kAlnum), crypto::RandomText(16, kAlnum),
                 crypto::RandomText(16, kAlnum)};
  Data out;
  auto rsa = crypto::RsaEncrypt(publicKeyPem, model::ToJsonText(keys));
  if (!rsa.ok()) {
    logger::Error("RSA加密出错:%+v", WithStack(rsa.status()));
    return out;
  }
  auto aes = crypto::AesEncrypt(payload, keys.k, keys.v);
  if (!aes.ok()) {
    logger::Error("RSA加密出错:%+v", WithStack(aes.status()));
    return out;
  }
  out.RsaStr = std::move(*rsa);
  out.AesStr = std::move(*aes);
  return out;
}

namespace {

// The private key read from its text. Reading a PEM key costs milliseconds, more than the
// decryption itself, and every message of a session is opened with the same key: the key last
// read is kept (a read key is never changed, so threads may share it).
std::shared_ptr<EVP_PKEY> readPrivateKey(std::string_view privateKey) {
  struct Last {
    std::mutex mutex;
    std::string text;
    std::shared_ptr<EVP_PKEY> key;
  };
  static Last* last = new Last;  // never destroyed: a detached thread may open a message at exit
  {
    std::lock_guard lock(last->mutex);
    if (last->key && last->text == privateKey) return last->key;
  }
  const std::string pem = privatePem(privateKey);
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  std::shared_ptr<EVP_PKEY> key(
      PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>("")), PkeyFree{});
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return key;
  std::lock_guard lock(last->mutex);
  last->text = std::string(privateKey);
  last->key = key;
  return key;
}

}  // namespace

Result<std::string> RsaDecrypt(std::string_view privateKey, std::string_view data) {
  auto cipher = crypto::Base64Decode(data);
  if (!cipher.ok()) return cipher.status();
  std::shared_ptr<EVP_PKEY> key = readPrivateKey(privateKey);
  if (!key) return Status::Error("key error");
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return Status::Error("key is not RSA");
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
    return Status::Error("crypto/rsa: decryption error");
  const auto* in = reinterpret_cast<const unsigned char*>(cipher->data());
  size_t outLen = 0;
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &outLen, in, cipher->size()) <= 0)
    return Status::Error("crypto/rsa: decryption error");
  std::string plain(outLen, '\0');
  if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &outLen, in,
                       cipher->size()) <= 0)
    return Status::Error("crypto/rsa: decryption error");
  plain.resize(outLen);
  return plain;
}

std::string AesDecrypt(std::string_view data, std::string_view key, std::string_view iv) {
  if (data.empty()) return "";
  const EVP_CIPHER* kind = key.size() == 16   ? EVP_aes_128_cbc()
                           : key.size() == 24 ? EVP_aes_192_cbc()
                           : key.size() == 32 ? EVP_aes_256_cbc()
                                              : nullptr;
  if (!kind || iv.size() > 16) return "";
  std::string fullIv(iv);
  fullIv.resize(16, ' ');
  auto cipher = crypto::Base64Decode(data);
  if (!cipher.ok() || cipher->empty() || cipher->size() % 16 != 0) return "";
  std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), kind, nullptr,
                                 reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(fullIv.data())) != 1)
    return "";
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::string plain(cipher->size(), '\0');
  int n = 0;
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                        reinterpret_cast<const unsigned char*>(cipher->data()),
                        static_cast<int>(cipher->size())) != 1)
    return "";
  int tail = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) !=
      1)
    return "";
  plain.resize(static_cast<size_t>(n + tail));
  // PKCS#7: 1 to 16 bytes, each holding the count.
  if (plain.empty()) return "";
  const unsigned char pad = static_cast<unsigned char>(plain.back());
  if (pad < 1 || pad > 16 || pad > plain.size()) return "";
  for (size_t i = plain.size() - pad; i < plain.size(); ++i)
    if (static_cast<unsigned char>(plain[i]) != pad) return "";
  plain.resize(plain.size() - pad);
  return plain;
}

namespace {

// The envelope as the till writes it: one object of the two fields, each a text of printable
// ASCII without escapes (base64). Read by hand, since the general reader takes longer over the
// long texts than the decryption itself; anything else is left to the general reader, which
// gives the same record for what this accepts.
bool readPlainEnvelope(std::string_view text, Data& out) {
  size_t i = 0;
  auto blanks = [&] {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
      ++i;
  };
  auto plainText = [&](std::string_view& value) {
    if (i >= text.size() || text[i] != '"') return false;
    const size_t from = ++i;
    while (i < text.size() && text[i] != '"') {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c < 0x20 || c > 0x7e || c == '\\') return false;
      ++i;
    }
    if (i >= text.size()) return false;
    value = text.substr(from, i++ - from);
    return true;
  };
  bool seenAes = false, seenRsa = false;
  blanks();
  if (i >= text.size() || text[i++] != '{') return false;
  for (;;) {
    std::string_view name, value;
    blanks();
    if (!plainText(name)) return false;
    blanks();
    if (i >= text.size() || text[i++] != ':') return false;
    blanks();
    if (!plainText(value)) return false;
    if (name == "AesStr" && !seenAes) {
      seenAes = true;
      out.AesStr = value;
    } else if (name == "RsaStr" && !seenRsa) {
      seenRsa = true;
      out.RsaStr = value;
    } else {
      return false;
    }
    blanks();
    if (i >= text.size()) return false;
    const char next = text[i++];
    if (next == '}') break;
    if (next != ',') return false;
  }
  blanks();
  return i == text.size();
}

}  // namespace

std::string Decrypt(std::string_view text, std::string_view privateKey) {
  Data envelope;
  Status parsed;
  if (!readPlainEnvelope(text, envelope)) {
    envelope = Data{};
    parsed = model::FromJsonText(text, envelope);
  }
  if (!parsed.ok()) {
    logger::Error("解密数据错误1,%s", parsed.message());
    return "";
  }
  auto plain = RsaDecrypt(privateKey, envelope.RsaStr);
  if (!plain.ok()) {
    logger::Error("Rsa解密错误,%s", plain.status().message());
    return "";
  }
  KeyRecord keys;
  std::string why;
  model::Json j = base::ParseJson<model::Json>(*plain, &why);
  if (j.is_discarded() || !j.is_object()) {
    logger::Error("解密数据错误2,%s", j.is_discarded() ? why : "not an object");
    return "";
  }
  for (const auto& [name, value] : j.items()) {
    if (!value.is_string()) {
      logger::Error("解密数据错误2,%s", "json: cannot unmarshal " + std::string(value.type_name()) +
                                            " into a text of member " + name);
      return "";
    }
  }
  if (auto it = j.find("k"); it != j.end()) keys.k = it->get<std::string>();
  if (auto it = j.find("v"); it != j.end()) keys.v = it->get<std::string>();
  return AesDecrypt(envelope.AesStr, keys.k, keys.v);
}

}  // namespace zavropos::oriaView
