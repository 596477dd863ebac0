// Sealing a payload for the customer display and opening it there: the payload under AES-128-CBC
// with a fresh key and IV, the key record under RSA PKCS#1 v1.5 with the display key pair. Pure
// functions of their inputs (and the secure random source); any thread may call.
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/initialize/oriaView/records.h"

namespace zavropos::oriaView {

// Seals `payload` (a JSON text) with the public key (PEM). k, v and r are three independent
// random 16-character texts of letters and digits. When the RSA step fails it logs
// "RSA加密出错:%+v" and gives both texts empty, an envelope the display refuses.
Data Encrypt(std::string_view payload, std::string_view publicKeyPem);

// Opens an envelope text with the private key (PKCS#8 PEM, or its bare base64 body). The payload
// text, or "" after logging "解密数据错误1,%s" (not an envelope), "Rsa解密错误,%s" or
// "解密数据错误2,%s" (the key record is not an object of texts).
std::string Decrypt(std::string_view text, std::string_view privateKey);

// RSA PKCS#1 v1.5 decryption of base64 `data` with a PKCS#8 private key; the PEM marker lines
// are added when the key text lacks them. Errors: the base64 error, "key error" (no key block),
// the key's parse error, a key that is not RSA, a decryption failure.
Result<std::string> RsaDecrypt(std::string_view privateKey, std::string_view data);

// AES-CBC decryption of base64 `data`: key of 16, 24 or 32 bytes, IV filled with blanks to 16
// bytes; PKCS#7 padding of 1 to 16 bytes, all equal. "" on any failure (and for empty data).
std::string AesDecrypt(std::string_view data, std::string_view key, std::string_view iv);

}  // namespace zavropos::oriaView
