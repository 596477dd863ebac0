// The display key pair, one per working folder: an RSA-2048 private key in PKCS#8 PEM form in
// "keys/display.pem" (folder 0700, file 0600). The till makes it when it is missing or unfit and
// seals with its public half; the display program, run by the same user in the same folder,
// opens with it. The key never travels in arguments, logs or reports.
#pragma once

#include <string>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::oriaView {

// The key file's path under the working folder `workDir` (ending in "/").
std::string KeyFilePath(const std::string& workDir);

// The private key PEM of the folder, made first when the file is missing, is not an RSA private
// key, or can be read by others than its owner (those two are logged and replaced). The new file
// is written to a temporary file, synced and renamed over. Errors: the folder or file cannot be
// made or written.
Result<std::string> EnsureDisplayKey(const std::string& workDir);

// The private key PEM as the file holds it, without making one. Errors: missing, unreadable,
// readable by others, or not an RSA private key.
Result<std::string> ReadDisplayKey(const std::string& workDir);

// The link secret of the folder, beside the key: "keys/display.secret", 64 hex digits, kept like
// the key (0600, made when missing or unfit, written to a temporary file and renamed over). The
// till signs every call with it and the display proves each reply with it, so neither a local
// process without the folder's files nor an impostor on the port can speak for either end.
std::string SecretFilePath(const std::string& workDir);
Result<std::string> EnsureDisplaySecret(const std::string& workDir);
// The secret as the file holds it, without making one. Errors: missing, unreadable, readable by
// others, or not 64 hex digits.
Result<std::string> ReadDisplaySecret(const std::string& workDir);

// The public half (PEM) of a private key PEM; an error when it is not an RSA private key.
Result<std::string> PublicKeyOf(const std::string& privatePem);

}  // namespace zavropos::oriaView
