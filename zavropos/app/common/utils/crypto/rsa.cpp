// RSA encryption and SHA-1 signature checks with public keys given as PEM text or bare base64.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::crypto {
namespace {

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

std::string opensslError(const char* what) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return what;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return std::string(what) + ": " + buf;
}

// The DER bytes of the key text: the body between the first BEGIN and END lines of a PEM text,
// or the whole text when it has no PEM lines (a bare body, which the peers send as often as the
// full form); whitespace inside is ignored. Empty when no block can be read.
std::string keyBlock(std::string_view text) {
  std::string_view body = text;
  auto begin = text.find("-----BEGIN ");
  if (begin != std::string_view::npos) {
    auto lineEnd = text.find('\n', begin);
    if (lineEnd == std::string_view::npos) return "";
    auto end = text.find("-----END ", lineEnd);
    if (end == std::string_view::npos) return "";
    body = text.substr(lineEnd + 1, end - lineEnd - 1);
  }
  std::string compact;
  for (char c : body) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
  }
  if (compact.empty()) return "";
  auto der = Base64Decode(compact);
  return der.ok() ? *der : "";
}

// Reads an RSA public key; `noBlock` is the caller's text for a key text without a block.
Result<PkeyPtr> readRsaKey(std::string_view text, const char* noBlock) {
  std::string der = keyBlock(text);
  if (der.empty()) return Status::Error(noBlock);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  if (!key) return Status::Error(opensslError("x509: failed to parse public key"));
  PkeyPtr owned(key, &EVP_PKEY_free);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return Status::Error("公钥不是RSA公钥");
  return owned;
}

}  // namespace

Result<std::string> RsaEncrypt(std::string_view publicKey, std::string_view plain) {
  auto key = readRsaKey(publicKey, "key error");
  if (!key.ok()) return key.status();
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key->get(), nullptr), &EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
    return Status::Error(opensslError("rsa加密初始化失败"));
  }
  // PKCS#1 v1.5 leaves 11 bytes of the modulus for the padding.
  size_t room = static_cast<size_t>(EVP_PKEY_get_size(key->get()));
  if (plain.size() + 11 > room)
    return Status::Error("crypto/rsa: message too long for RSA key size");
  size_t outLen = room;
  std::string out(outLen, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLen,
                       reinterpret_cast<const unsigned char*>(plain.data()), plain.size()) <= 0) {
    return Status::Error(opensslError("rsa加密失败"));
  }
  out.resize(outLen);
  return Base64Encode(out);
}

Status VerySignSHA1(std::string_view signedText, std::string_view signature,
                    std::string_view publicKey, std::string_view codePage) {
  auto key = readRsaKey(publicKey, "公钥信息错误！");
  if (!key.ok()) return key.status();
  std::string bytes(signedText);
  if (codePage == "GB2312") {
    auto gb = UTF8TOGB2312(signedText);
    if (!gb.ok()) return gb.status();
    bytes = *gb;
  }
  auto sig = Base64Decode(signature);
  if (!sig.ok()) return sig.status();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), &pctx, EVP_sha1(), nullptr, key->get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) <= 0) {
    return Status::Error(opensslError("验签初始化失败"));
  }
  int rc =
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  ERR_clear_error();
  if (rc != 1) return Status::Error("crypto/rsa: verification error");
  return Status();
}

}  // namespace zavropos::crypto
