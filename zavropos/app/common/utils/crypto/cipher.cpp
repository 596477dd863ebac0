// Block ciphers in CBC mode with PKCS#7 padding: AES for bodies and settings, DES and triple DES
// for the mall's request. Single DES lives only in OpenSSL's legacy provider, which is loaded
// once into a library context of our own so that the process-wide default stays untouched.
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::crypto {
namespace {

// Either des is set and error is empty, or des is null and error holds the message that SCEncrypt
// returns. The context is kept for the life of the process because the fetched cipher depends on
// it.
struct LegacyDes {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_CIPHER* des = nullptr;
  std::string error;
};

const LegacyDes& legacyDes() {
  // The language runs a local static's initializer once, even when several threads arrive
  // together; the others wait for it. A failure is kept too, so later calls get the same error
  // without a new attempt.
  static const LegacyDes des = [] {
    LegacyDes d;
    d.ctx = OSSL_LIB_CTX_new();
    // The default provider is named explicitly because OpenSSL stops loading it by itself in a
    // context once another provider has been loaded there.
    if (!d.ctx || !OSSL_PROVIDER_load(d.ctx, "legacy") || !OSSL_PROVIDER_load(d.ctx, "default")) {
      d.error = "DES加密不可用:无法加载OpenSSL legacy provider";
      return d;
    }
    d.des = EVP_CIPHER_fetch(d.ctx, "DES-CBC", nullptr);
    if (!d.des) d.error = "DES加密不可用:legacy provider中没有DES-CBC";
    return d;
  }();
  return des;
}

// CBC over data already padded to whole blocks; padding by OpenSSL is off.
Result<std::string> cbc(const EVP_CIPHER* cipher, bool encrypt, std::string_view key,
                        std::string_view iv, std::string_view data) {
  // The key and IV lengths are not checked here. OpenSSL reads as many bytes as the cipher needs
  // from the bare pointers, so callers must pick the cipher by key size and pass an IV of one full
  // block.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      &EVP_CIPHER_CTX_free);
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  // Padding is switched off after the init call, which sets the context up first. With it off,
  // decryption hands the padding bytes back for PKCS7UnPadding to cut, and Final fails if a
  // partial block is left.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return Status::Error("加密初始化失败");
  }
  std::string out(data.size() + 32, '\0');
  int n = 0, tail = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char*>(data.data()),
                       static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) {
    return Status::Error("加密运算失败");
  }
  // Without OpenSSL's padding the output is as long as the input, so this drops the 32 spare
  // bytes.
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

// Null means that no AES variant has a key of this length. The callers test for it and word the
// error themselves, since SCEncrypt uses another message than AesEncrypt and AesDecrypt.
const EVP_CIPHER* aesFor(size_t keyLen) {
  switch (keyLen) {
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

Status keyLengthError(size_t len) {
  return Status::Error(logger::Format("key长度[%d]不符合要求", len));
}

}  // namespace

std::string PKCS7Padding(std::string_view data, int blockSize) {
  std::string out(data);
  // The count is stored in a single byte, so block sizes above 255 cannot be expressed. For those,
  // and for zero or less, the data comes back unpadded.
  if (blockSize <= 0 || blockSize > 255) return out;
  // n runs from 1 to blockSize and is never 0: 3 bytes at block size 8 give 5, and 16 bytes at
  // block size 16 give 16. That way the last byte is always a count.
  int n = blockSize - static_cast<int>(data.size() % static_cast<size_t>(blockSize));
  out.append(static_cast<size_t>(n), static_cast<char>(n));
  return out;
}

std::string PKCS5Padding(std::string_view data, int blockSize) {
  return PKCS7Padding(data, blockSize);
}

Result<std::string> PKCS7UnPadding(std::string_view data) {
  if (data.empty()) return Status::Error("去码时数据长度为0");
  // Read as unsigned, so that a last byte of 0x80 or more does not turn into a negative count.
  int n = static_cast<unsigned char>(data.back());
  // Signed arithmetic keeps a count larger than the data visible: 4 bytes ending in 9 give -5,
  // where size_t would wrap to a huge length. A result of 0 is valid and gives empty text.
  long long cut = static_cast<long long>(data.size()) - n;
  if (cut < 0) {
    return Status::Error(logger::Format("去码时数据长度[%d],截取长度[%d]错误", data.size(), cut));
  }
  return std::string(data.substr(0, static_cast<size_t>(cut)));
}

Result<std::string> AesEncrypt(std::string_view plain, std::string_view key, std::string_view iv) {
  const EVP_CIPHER* cipher = aesFor(key.size());
  if (!cipher) return keyLengthError(key.size());
  if (iv.size() > 16) return Status::Error(logger::Format("iv长度[%d]不符合要求", iv.size()));
  std::string fullIv(iv);
  // The length was limited to 16 just above, so this can only lengthen: "0123456789" gains six
  // blanks. AesDecrypt does not fill, so its caller must pass the blanks itself.
  fullIv.resize(16, ' ');
  auto out = cbc(cipher, true, key, fullIv, PKCS7Padding(plain, 16));
  if (!out.ok()) return out.status();
  return Base64Encode(*out);
}

Result<std::string> AesDecrypt(std::string_view text, std::string_view key, std::string_view iv) {
  // Comes before the key and IV checks, so empty text succeeds even with a key of the wrong
  // length.
  if (text.empty()) return std::string();
  const EVP_CIPHER* cipher = aesFor(key.size());
  if (!cipher) return keyLengthError(key.size());
  if (iv.size() != 16) return Status::Error(logger::Format("iv长度[%d]不符合要求", iv.size()));
  auto raw = Base64Decode(text);
  if (!raw.ok()) return raw.status();
  // Tested before decrypting so that the error names the length; cbc would report a partial block
  // only as a general failure.
  if (raw->size() % 16 != 0) {
    return Status::Error(logger::Format("密文长度[%d]不是16的整数倍", raw->size()));
  }
  auto plain = cbc(cipher, false, key, iv, *raw);
  if (!plain.ok()) return plain.status();
  return PKCS7UnPadding(*plain);
}

Result<std::string> SCEncrypt(std::string_view data, std::string_view key, std::string_view kind) {
  const EVP_CIPHER* cipher = nullptr;
  size_t block = 8;
  if (kind == "aes") {
    cipher = aesFor(key.size());
    if (!cipher)
      return Status::Error(logger::Format("crypto/aes: invalid key size %d", key.size()));
    block = 16;
  } else if (kind == "des") {
    if (key.size() != 8)
      return Status::Error(logger::Format("crypto/des: invalid key size %d", key.size()));
    // Fetched after the key check, so a wrong key size is reported as such even where the legacy
    // provider cannot be loaded.
    const LegacyDes& des = legacyDes();
    if (!des.des) return Status::Error(des.error);
    cipher = des.des;
  } else if (kind == "3des") {
    if (key.size() != 24) {
      return Status::Error(logger::Format("crypto/des: invalid key size %d", key.size()));
    }
    cipher = EVP_des_ede3_cbc();
  } else {
    return Status::Error(logger::Format("不支持的加密类型:%s", kind));
  }
  // The size checks above ensure that the key has at least one block to lend as IV: 8 of 8 bytes
  // for des, 8 of 24 for 3des, and 16 of 16, 24 or 32 for aes.
  return cbc(cipher, true, key, key.substr(0, block), PKCS5Padding(data, static_cast<int>(block)));
}

}  // namespace zavropos::crypto
