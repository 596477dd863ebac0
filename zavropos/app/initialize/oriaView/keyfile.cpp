// Making, checking and reading the display key file.
#include "zavropos/app/initialize/oriaView/keyfile.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::oriaView {
namespace {

// These deleters let unique_ptr release OpenSSL objects, so the early error returns below leak
// nothing.
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string sysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Gives null for text that does not parse and for keys of another type, such as an EC key. Reading
// the key file and deriving the public half both rest on this check.
Pkey parsePrivate(const std::string& pem) {
  // The BIO reads the string's memory in place instead of copying it, so `pem` must outlive it.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  // With no callback, OpenSSL takes the last argument as the passphrase. A null there would make
  // it prompt on the terminal for an encrypted PEM.
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>("")));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

// The data pointer belongs to the BIO, so the text is copied out before the caller frees it.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

Result<std::string> newPrivatePem() {
  Pkey key(EVP_RSA_gen(2048));
  if (!key) return Status::Error("RSA key generation failed");
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // The null cipher leaves the PEM unencrypted, so its protection comes from the file's mode and
  // owner.
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return Status::Error("RSA key encoding failed");
  return bioText(bio.get());
}

// The file's text when it is ours alone to read; the reason otherwise.
Result<std::string> readOwnFile(const std::string& path) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link; O_CLOEXEC
  // keeps the descriptor out of programs the till starts.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Status::Error(sysError("open " + path));
  // The checks use the open descriptor, not the path, so the file checked is the file read even if
  // the name is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Status::Error(path + ": not a regular file");
  }
  // 077 covers the group and other bits: 0640 leaves 040 and is refused, while 0600 and 0400 leave
  // 0. A file of another user is refused too.
  if ((st.st_mode & 077) != 0 || st.st_uid != ::getuid()) {
    ::close(fd);
    return Status::Error(path + ": readable by others");
  }
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return Status::Error(sysError("read " + path));
  return text;
}

Status writeKeyFile(const std::string& path, const std::string& pem) {
  const std::string tmp = path + ".tmp" + crypto::RandomHex(8);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Status::Error(sysError("open " + tmp));
  // The umask can take bits from the mode given to open; with umask 0200 the file would start as
  // 0400. This sets 0600 exactly.
  bool ok = ::fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < pem.size()) {
    // A write may take only part of the data, so each round continues from `done`.
    ssize_t n = ::write(fd, pem.data() + done, pem.size() - done);
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // Synced before the rename, so that a crash cannot leave the final name on contents that never
  // reached the disk.
  ok = ok && ::fsync(fd) == 0;
  // The error text is built here because close and unlink may change errno.
  Status st = ok ? Status() : Status::Error(sysError("write " + tmp));
  ::close(fd);
  if (st.ok() && ::rename(tmp.c_str(), path.c_str()) != 0)
    st = Status::Error(sysError("rename " + path));
  if (!st.ok()) ::unlink(tmp.c_str());
  return st;
}

}  // namespace

std::string KeyFilePath(const std::string& workDir) { return workDir + "keys/display.pem"; }

Result<std::string> ReadDisplayKey(const std::string& workDir) {
  auto text = readOwnFile(KeyFilePath(workDir));
  if (!text.ok()) return text;
  if (!parsePrivate(*text)) return Status::Error(KeyFilePath(workDir) + ": not an RSA private key");
  return text;
}

namespace {

Result<std::string> newSecret() {
  std::string secret = crypto::RandomHex(64);
  return secret;
}

// Not inlined: GCC 12 otherwise takes the known length for a bound of the string's small buffer
// and warns falsely about the copies that follow.
[[gnu::noinline]] bool isSecret(const std::string& text) {
  // The match is exact: a trailing newline or an upper-case digit makes the secret unfit.
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The folder's file at `path`, read by `read` when it is fit, else made anew by `make` and
// written (the unfit one logged first).
template <class Read, class Make>
Result<std::string> ensureFile(const std::string& workDir, const std::string& path, Read read,
                               Make make) {
  const std::string dir = workDir + "keys";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return Status::Error(sysError("mkdir " + dir));
  ::chmod(dir.c_str(), 0700);
  struct stat st {};
  // lstat also sees a dangling link. Such a link goes to `read`, which refuses it, and the later
  // rename replaces the link itself, not its target. A missing file goes straight to `make`
  // without a log line.
  if (::lstat(path.c_str(), &st) == 0) {
    auto have = read(workDir);
    if (have.ok()) return have;
    logger::Error("副屏密钥文件不可用，重新生成:%s", have.status().message());
  }
  auto made = make();
  if (!made.ok()) return made;
  Status written = writeKeyFile(path, *made);
  if (!written.ok()) return written;
  return made;
}

}  // namespace

Result<std::string> EnsureDisplayKey(const std::string& workDir) {
  return ensureFile(workDir, KeyFilePath(workDir), ReadDisplayKey, newPrivatePem);
}

std::string SecretFilePath(const std::string& workDir) {
  return workDir + "keys/display.secret";
}

Result<std::string> ReadDisplaySecret(const std::string& workDir) {
  auto text = readOwnFile(SecretFilePath(workDir));
  if (!text.ok()) return text;
  if (!isSecret(*text)) return Status::Error(SecretFilePath(workDir) + ": not a link secret");
  return text;
}

Result<std::string> EnsureDisplaySecret(const std::string& workDir) {
  return ensureFile(workDir, SecretFilePath(workDir), ReadDisplaySecret, newSecret);
}

// Only the public half is written out, so the result can be kept for sealing without holding the
// private key.
Result<std::string> PublicKeyOf(const std::string& privatePem) {
  Pkey key = parsePrivate(privatePem);
  if (!key) return Status::Error("key error");
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
    return Status::Error("RSA key encoding failed");
  return bioText(bio.get());
}

}  // namespace zavropos::oriaView
