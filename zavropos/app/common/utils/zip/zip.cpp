// Packing and unpacking over libzip.
#include "zavropos/app/common/utils/zip/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os/files.h"
#include "platform/os/path.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::zip {
namespace {

std::string sysError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string archiveError(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

std::string openError(int code) {
  zip_error_t err;
  zip_error_init_with_code(&err, code);
  std::string text = zip_error_strerror(&err);
  zip_error_fini(&err);
  return text;
}

std::string baseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entry's name as a relative path with "/" separators, or "" when it may not be unpacked:
// absolute, with a drive, a leading separator or a ".." part.
std::string containedName(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || name[0] == '/') return "";
  if (name.size() >= 2 && name[1] == ':') return "";  // a drive letter
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string_view part(name.data() + start, end - start);
    if (part == "..") return "";
    if (part.find('\0') != std::string_view::npos) return "";
    start = end + 1;
  }
  return name;
}

Status unzipAll(const std::string& folder, const std::string& archiveName, const char* password,
                const UnzipLimits& limits) {
  const std::string path = os::JoinPath(folder, archiveName);
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!za) return Status::Error("open " + path + ": " + openError(code));
  struct Closer {
    zip_t* za;
    ~Closer() { zip_discard(za); }
  } closer{za};

  const std::string base = os::WithTrailingSeparator(folder.empty() ? "." : folder);
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<uint64_t>(count) > limits.maxEntries) {
    return Status::Error("解压内容超过上限");
  }
  uint64_t written = 0;
  std::vector<char> buf(1 << 16);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw) return Status::Error(archiveError(za));
    std::string name = raw;
    // Read strictly, a name comes back unchanged only when it is ASCII or flagged as UTF-8;
    // any other name is in the writer's code page, GBK for the archives of this system.
    const char* strict = zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT);
    if (!strict || name != strict) {
      auto utf8 = crypto::GbkToUtf8(name);
      if (utf8.ok()) name = *utf8;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, static_cast<zip_uint64_t>(i), 0, &opsys, &attr);
    const mode_t unixMode = opsys == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attr >> 16) : 0;
    const std::string rel = containedName(name);
    if (rel.empty() || S_ISLNK(unixMode)) return Status::Error("无效的路径");
    const std::string target = os::JoinPath(base, rel);

    if (rel.back() == '/') {
      os::CreateDirs(target);  // a folder entry: failures show with the files inside it
      continue;
    }
    auto slash = target.find_last_of('/');
    if (slash != std::string::npos) {
      std::string err = os::CreateDirs(target.substr(0, slash + 1));
      if (!err.empty()) return Status::Error("mkdir " + target.substr(0, slash) + ": " + err);
    }

    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    const bool encrypted =
        (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    // The declared size is checked before anything is written and held to while writing: an
    // entry that says it is small and unpacks to more is stopped at what it declared.
    const uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : limits.maxTotalBytes;
    if (declared > limits.maxTotalBytes - std::min(written, limits.maxTotalBytes)) {
      logger::Error("解压%s的%s超过上限%d字节", archiveName, name, limits.maxTotalBytes);
      return Status::Error("解压内容超过上限");
    }
    uint64_t entryWritten = 0;
    // libzip leaks what it set up for an entry whose encryption it cannot read; such an entry
    // is refused with libzip's own words before it is opened.
    if (encrypted && password && !zip_encryption_method_supported(st.encryption_method, 0)) {
      zip_error_t unsupported;
      zip_error_init_with_code(&unsupported, ZIP_ER_ENCRNOTSUPP);
      std::string why = zip_error_strerror(&unsupported);
      zip_error_fini(&unsupported);
      return Status::Error(name + ": " + why);
    }
    zip_file_t* zf = encrypted && password
                         ? zip_fopen_index_encrypted(za, static_cast<zip_uint64_t>(i), 0, password)
                         : zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
    if (!zf) return Status::Error(name + ": " + archiveError(za));

    const mode_t mode = (unixMode & 0111) ? 0755 : 0644;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
      Status err = Status::Error(sysError("open", target));
      zip_fclose(zf);
      return err;
    }
    ::fchmod(fd, mode);
    Status err;
    for (;;) {
      zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
      if (n < 0) {
        err = Status::Error(name + ": " + zip_error_strerror(zip_file_get_error(zf)));
        break;
      }
      if (n == 0) break;
      written += static_cast<uint64_t>(n);
      entryWritten += static_cast<uint64_t>(n);
      if (written > limits.maxTotalBytes || entryWritten > declared) {
        logger::Error("解压%s的%s超过上限%d字节", archiveName, name,
                      std::min(declared, limits.maxTotalBytes));
        err = Status::Error("解压内容超过上限");
        break;
      }
      const char* p = buf.data();
      size_t left = static_cast<size_t>(n);
      while (left > 0 && err.ok()) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          err = Status::Error(sysError("write", target));
          break;
        }
        p += w;
        left -= static_cast<size_t>(w);
      }
      if (!err.ok()) break;
    }
    zip_fclose(zf);
    if (::close(fd) != 0 && err.ok()) err = Status::Error(sysError("close", target));
    if (!err.ok()) {
      ::unlink(target.c_str());
      return err;
    }
  }
  return Status();
}

uint16_t get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const unsigned char* p) { return get16(p) | (uint32_t{get16(p + 2)} << 16); }
void clearNameFlagAndTime(unsigned char* flags, unsigned char* time) {
  flags[1] &= static_cast<unsigned char>(~0x08);  // bit 11: the name is UTF-8
  std::memset(time, 0, 4);                        // DOS time and date
}

// libzip always records a modification time and marks names that happen to be valid UTF-8 (a
// GBK name may be) as UTF-8; the archive it wrote is corrected in place: in every central and
// local header the UTF-8 flag is cleared and the time and date fields are set to 0. Neither
// field is covered by a checksum, and nothing is encrypted here.
std::string fixHeaders(const std::string& archive) {
  int fd = ::open(archive.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return sysError("open", archive);
  struct Fd {
    int fd;
    ~Fd() { ::close(fd); }
  } guard{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return sysError("stat", archive);
  const off_t size = st.st_size;
  const off_t tailStart = size > 65557 ? size - 65557 : 0;  // EOCD plus the longest comment
  std::vector<unsigned char> tail(static_cast<size_t>(size - tailStart));
  if (::pread(fd, tail.data(), tail.size(), tailStart) != static_cast<ssize_t>(tail.size())) {
    return sysError("read", archive);
  }
  ssize_t eocd = -1;
  for (ssize_t i = static_cast<ssize_t>(tail.size()) - 22; i >= 0; --i) {
    if (get32(&tail[static_cast<size_t>(i)]) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd < 0) return "zip: no end of central directory in " + archive;
  const unsigned char* e = &tail[static_cast<size_t>(eocd)];
  const size_t entries = get16(e + 10);
  const uint32_t cdSize = get32(e + 12), cdOffset = get32(e + 16);
  std::vector<unsigned char> cd(cdSize);
  if (::pread(fd, cd.data(), cd.size(), cdOffset) != static_cast<ssize_t>(cd.size())) {
    return sysError("read", archive);
  }
  size_t at = 0;
  for (size_t i = 0; i < entries; ++i) {
    if (at + 46 > cd.size() || get32(&cd[at]) != 0x02014b50) return "zip: bad central directory";
    unsigned char* c = &cd[at];
    clearNameFlagAndTime(c + 8, c + 12);
    unsigned char local[30];
    const uint32_t localOffset = get32(c + 42);
    if (::pread(fd, local, sizeof local, localOffset) != sizeof local ||
        get32(local) != 0x04034b50) {
      return "zip: bad local header";
    }
    clearNameFlagAndTime(local + 6, local + 10);
    if (::pwrite(fd, local, sizeof local, localOffset) != sizeof local) {
      return sysError("write", archive);
    }
    at += 46 + get16(c + 28) + get16(c + 30) + get16(c + 32);
  }
  if (::pwrite(fd, cd.data(), cd.size(), cdOffset) != static_cast<ssize_t>(cd.size())) {
    return sysError("write", archive);
  }
  return ::fsync(fd) == 0 ? "" : sysError("sync", archive);
}

}  // namespace

Status ZipFiles(const std::vector<std::string>& files, const std::string& archive) {
  ::unlink(archive.c_str());
  int code = 0;
  zip_t* za = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!za) return Status::Error("open " + archive + ": " + openError(code));
  auto fail = [&](std::string text) {
    zip_discard(za);  // closes the inputs opened so far; nothing is written
    ::unlink(archive.c_str());
    return Status::Error(std::move(text));
  };
  for (const std::string& file : files) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return fail(sysError("stat", file));
    if (!S_ISREG(st.st_mode)) return fail(file + " 不是常规文件");
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return fail(sysError("open", file));
    auto gbk = crypto::Utf8ToGbk(baseName(file));
    if (!gbk.ok()) {
      std::fclose(in);
      return fail(gbk.status().message());
    }
    zip_source_t* src = zip_source_filep(za, in, 0, -1);
    if (!src) {
      std::fclose(in);
      return fail(archiveError(za));
    }
    // The GBK bytes are stored as they are (fixHeaders clears the flag libzip may set). Two
    // inputs with the same base name would make two entries of one name, of which a reader
    // keeps one: refused.
    zip_int64_t idx = zip_file_add(za, gbk->c_str(), src, ZIP_FL_ENC_GUESS);
    if (idx < 0) {
      zip_source_free(src);
      return fail(baseName(file) + ": " + archiveError(za));
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, 0) != 0) {
      return fail(archiveError(za));
    }
  }
  if (zip_close(za) != 0) {
    std::string text = archiveError(za);
    return fail(text);
  }
  std::string fixed = fixHeaders(archive);
  if (!fixed.empty()) {
    ::unlink(archive.c_str());
    return Status::Error(fixed);
  }
  return Status();
}

Status UnZip(const std::string& folder, const std::string& archiveName, const UnzipLimits& limits) {
  return unzipAll(folder, archiveName, nullptr, limits);
}

Status UnZipPw(const std::string& folder, const std::string& archiveName,
               const std::string& password, const UnzipLimits& limits) {
  return unzipAll(folder, archiveName, password.c_str(), limits);
}

}  // namespace zavropos::zip
