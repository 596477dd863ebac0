// The RSA key pairs of the fakes that the till encrypts to: the pair, its public key as PEM for
// the till's settings, and the opening of what the till sealed with it (PKCS #1 v1.5 padding).
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace zavropos::fakes {

struct RsaKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using RsaKey = std::unique_ptr<EVP_PKEY, RsaKeyFree>;

inline RsaKey NewRsaKey(unsigned bits) {
  RsaKey key(EVP_RSA_gen(bits));
  if (!key) throw std::runtime_error("the fake's RSA key pair could not be made");
  return key;
}

inline std::string PublicPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(n));
  BIO_free(bio);
  return pem;
}

// What `cipher` holds, or nothing where it does not open with `key`.
inline std::optional<std::string> RsaDecrypt(EVP_PKEY* key, const std::string& cipher) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  std::string out;
  size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(cipher.data());
  bool ok = ctx && EVP_PKEY_decrypt_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) > 0 &&
            EVP_PKEY_decrypt(ctx, nullptr, &len, in, cipher.size()) > 0;
  if (ok) {
    out.resize(len);
    ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, in,
                          cipher.size()) > 0;
    out.resize(len);
  }
  EVP_PKEY_CTX_free(ctx);
  if (!ok) return std::nullopt;
  return out;
}

// The RSA-SHA1 signature (PKCS #1 v1.5) of the text, raw bytes.
inline std::string SignSha1(EVP_PKEY* key, const std::string& text) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::string sig;
  size_t len = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) > 0 &&
            EVP_DigestSign(ctx, nullptr, &len, in, text.size()) > 0;
  if (ok) {
    sig.resize(len);
    ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len, in, text.size()) >
         0;
    sig.resize(len);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("RSA signing failed");
  return sig;
}

}  // namespace zavropos::fakes
