// The zip reader over any archive, with and without the password, under small caps.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "zavropos/app/common/utils/zip/zip.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The process id keeps the folders of fuzzers running side by side apart.
  static const fs::path dir =
      fs::temp_directory_path() / ("zavro_zip_fuzz_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "out");
  // The stream is a temporary, destroyed at the end of this statement, so the archive is flushed
  // and closed before it is read.
  std::ofstream(dir / "out" / "in.zip", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  zavropos::zip::UnzipLimits caps;
  caps.maxEntries = 16;
  // 1 << 20 is 1048576 bytes.
  caps.maxTotalBytes = 1 << 20;
  (void)zavropos::zip::UnZip((dir / "out").string(), "in.zip", caps);
  (void)zavropos::zip::UnZipPw((dir / "out").string(), "in.zip", "kwob", caps);
  fs::remove_all(dir);
  return 0;
}
