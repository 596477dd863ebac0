// AES-128 in ECB mode with PKCS#7 padding, wrapped in base64: the sealing of the maker's WeChat
// QR-login service, whose 16-byte key is a setting of the till. No state; any thread may call.
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::crypto {

// Base64 of AES-128-ECB over the PKCS#7-padded text. Errors: "key长度[%d]不符合要求" for a key
// that is not 16 bytes.
Result<std::string> AesEcbSeal(std::string_view plain, std::string_view key);

// The text of AesEcbSeal's output. Errors: the key's length, the base64 error, data that is not
// whole blocks or whose padding does not hold ("解密失败").
Result<std::string> AesEcbOpen(std::string_view sealed, std::string_view key);

}  // namespace zavropos::crypto
