// AES-128-ECB with PKCS#7 padding and base64, on OpenSSL's EVP interface.
#include "zavropos/app/common/utils/crypto/aes_ecb.h"

#include <openssl/evp.h>

#include <memory>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::crypto {
namespace {

// Both directions share this body. EVP pads while sealing and, while opening, checks the padding
// and strips it, so the caller never sees padding bytes.
Result<std::string> run(std::string_view in, std::string_view key, bool seal) {
  if (key.size() != 16)
    return Status::Error(logger::Format("key长度[%d]不符合要求", static_cast<int>(key.size())));
  // The unique_ptr frees the context on each return path below, including the failing ones.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr,
                                reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                                seal ? 1 : 0) != 1)
    return Status::Error("解密失败");
  // Sealing can grow the text by a whole block: 16 bytes in give 32 out. The 16 spare bytes cover
  // that case.
  std::string out(in.size() + 16, '\0');
  int n = 0, last = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n, &last) != 1)
    return Status::Error("解密失败");
  // Cuts the spare room away: a sealed text of 21 bytes gives n + last = 32, and opening it gives
  // 21 again.
  out.resize(static_cast<size_t>(n + last));
  return out;
}

}  // namespace

Result<std::string> AesEcbSeal(std::string_view plain, std::string_view key) {
  auto sealed = run(plain, key, true);
  if (!sealed.ok()) return sealed.status();
  return Base64Encode(*sealed);
}

Result<std::string> AesEcbOpen(std::string_view sealed, std::string_view key) {
  // Checked here as well as in run, so that a key of the wrong length is reported before any
  // base64 error.
  if (key.size() != 16)
    return Status::Error(logger::Format("key长度[%d]不符合要求", static_cast<int>(key.size())));
  auto bytes = Base64Decode(sealed);
  if (!bytes.ok()) return bytes.status();
  return run(*bytes, key, false);
}

}  // namespace zavropos::crypto
