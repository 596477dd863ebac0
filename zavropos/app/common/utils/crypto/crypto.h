// Cipher, signature, digest and code-page operations of the program's envelopes: RSA encryption
// of message keys and RSA-SHA1 checks of server signatures, AES-CBC of bodies and settings, DES,
// triple DES and AES of one mall request, GB18030/GBK text, base64, MD5, SHA-1 and secure random
// texts. Keys, IVs and the fields signed belong to the callers. No state; any thread may call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::crypto {

// Bytes travel in std::string; nothing here assumes they are text.

// RSA PKCS#1 v1.5 encryption of the text's bytes with a public key given as PEM text or as its
// bare base64 body (X.509 subject-public-key-info); base64 of the cipher bytes. Random padding,
// so every call differs. Errors: "key error" (no readable key block), the key's parse error, a
// key that is not RSA, a text too long for the key.
Result<std::string> RsaEncrypt(std::string_view publicKey, std::string_view plain);

// Success when `signature` (base64) is an RSA PKCS#1 v1.5 signature over the SHA-1 digest of the
// text: its GB18030 bytes when `codePage` is exactly "GB2312", else its UTF-8 bytes. Errors:
// "公钥信息错误！", the key's parse error, the conversion's or the base64 error, or
// "crypto/rsa: verification error".
Status VerySignSHA1(std::string_view signedText, std::string_view signature,
                    std::string_view publicKey, std::string_view codePage);

// Base64 of AES-CBC over the PKCS#7-padded text; the key's bytes (16, 24, 32) choose AES-128,
// -192 or -256; an IV shorter than 16 bytes is filled with blanks. Errors: "key长度[%d]不符合要求",
// and "iv长度[%d]不符合要求" for an IV longer than 16 bytes.
Result<std::string> AesEncrypt(std::string_view plain, std::string_view key, std::string_view iv);

// The text of AesEncrypt's output; empty text gives empty text. Errors: "key长度[%d]不符合要求",
// "iv长度[%d]不符合要求" (the IV must be 16 bytes), the base64 error, data that is not whole
// blocks, and PKCS7UnPadding's errors. A wrong key gives an unpadding error or garbled text.
Result<std::string> AesDecrypt(std::string_view text, std::string_view key, std::string_view iv);

// PKCS#7 padding to the block size: 1 to blockSize bytes of value n (a whole block when the data
// fills whole blocks). PKCS5Padding is the same operation.
std::string PKCS7Padding(std::string_view data, int blockSize);
std::string PKCS5Padding(std::string_view data, int blockSize);

// Cuts the number of bytes named by the last byte, without checking the padding bytes. Errors:
// "去码时数据长度为0", "去码时数据长度[%d],截取长度[%d]错误" (a cut longer than the data).
Result<std::string> PKCS7UnPadding(std::string_view data);

// CBC encryption of the PKCS#5-padded data, IV = the key's first block; kind "aes" (16/24/32-byte
// key), "des" (8) or "3des" (24); the raw cipher bytes. Errors: a key of the wrong size, an
// unknown kind, single DES unavailable.
Result<std::string> SCEncrypt(std::string_view data, std::string_view key, std::string_view kind);

// UTF-8 text in the GB18030 code page (GB2312 characters keep their two-byte codes); an error for
// input that is not valid UTF-8.
Result<std::string> UTF8TOGB2312(std::string_view utf8);

// UTF-8 text to GBK and back (zip entry names); an error for what the other side cannot hold.
Result<std::string> Utf8ToGbk(std::string_view utf8);
Result<std::string> GbkToUtf8(std::string_view gbk);

// Standard base64 with "=" padding. Decoding skips "\r" and "\n" and refuses anything else that
// is not of the alphabet, or missing padding: "illegal base64 data at input byte %d".
std::string Base64Encode(std::string_view bytes);
Result<std::string> Base64Decode(std::string_view text);

// Digests as 32 (MD5) or 40 (SHA-1) hex digits, lower case unless `upper`.
std::string Md5Hex(std::string_view bytes, bool upper = false);
std::string Sha1Hex(std::string_view bytes, bool upper = false);
// HMAC-SHA-256 of `bytes` under `key`, as 64 lower-case hex digits.
std::string HmacSha256Hex(std::string_view key, std::string_view bytes);
// Whether two texts are equal, in a time that does not depend on where they differ (proofs).
bool SameSecret(std::string_view a, std::string_view b);

// Hex text of raw bytes.
std::string HexText(std::string_view bytes, bool upper = false);

// Incremental MD5 for streams (files).
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void Update(const void* data, size_t size);
  // The digest of everything passed; the stream is finished afterwards.
  std::string HexDigest(bool upper);

 private:
  void* ctx_;
};

// n bytes from the system's secure random source (OpenSSL's DRBG). Aborts only when the source
// itself is broken, which the program cannot work around.
std::string RandomBytes(size_t n);

// n characters drawn uniformly from the alphabet with the secure random source.
std::string RandomText(size_t n, std::string_view alphabet);

// n lower-case hex digits from the secure random source (session keys of the envelopes).
std::string RandomHex(size_t n);

}  // namespace zavropos::crypto
