// Table downloads: the zip fetched into a folder of its own, unpacked with the archive password.
#include "zavropos/app/initialize/dataexchange/download.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/utils/zip/zip.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::dataexchange {
namespace {

constexpr size_t kPrefixLength = 32;

std::mutex limitsMutex;
std::optional<ArchiveLimits> testLimits;

}  // namespace

bool SafeZipName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

std::string ArchivePassword() {
  if (auto cfg = config::LocalConfig(); cfg && cfg->Has("ZipPassword")) {
    return cfg->GetString("ZipPassword");
  }
  return "kwob";
}

ArchiveLimits CurrentArchiveLimits() {
  {
    std::lock_guard lock(limitsMutex);
    if (testLimits) return *testLimits;
  }
  // config.json "ArchiveMaxMB": what one archive may unpack to, for a store larger than the
  // default allows.
  ArchiveLimits l;
  if (auto cfg = config::LocalConfig(); cfg && cfg->Has("ArchiveMaxMB")) {
    const std::string text = cfg->GetString("ArchiveMaxMB");
    uint64_t mb = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mb);
    if (ec == std::errc() && end == text.data() + text.size() && mb > 0 && mb < (uint64_t{1} << 40)) {
      l.maxTotalBytes = mb << 20;
    }
  }
  return l;
}

void SetArchiveLimitsForTest(const ArchiveLimits& l) {
  std::lock_guard lock(limitsMutex);
  testLimits = l;
}

void ClearArchiveLimitsForTest() {
  std::lock_guard lock(limitsMutex);
  testLimits.reset();
}

DownloadedFile DownloadFileProcess(const std::string& zipName, bool dropPrefix) {
  DownloadedFile out;
  if (dropPrefix && zipName.size() < kPrefixLength) return out;
  const std::string fileName = dropPrefix ? zipName.substr(kPrefixLength) : zipName;
  if (fileName.size() < 4 || !SafeZipName(fileName)) {
    if (!fileName.empty()) logger::Error("拒绝下载文件名%q", base::Excerpt(fileName));
    return out;
  }
  out.folder = gvar::AppDir() + "zip/" + gfunc::GetGuid() + "/";
  const std::string url = gvar::CurServiceUrl.Get() + "webservice/zip/" + fileName;
  if (Status st = http::DownloadFile(url, out.folder, fileName); !st.ok()) {
    logger::Error("DownloadFile err %s", st);
    RemoveDownload(out);
    return out;
  }
  ArchiveLimits caps = CurrentArchiveLimits();
  zip::UnzipLimits zl;
  zl.maxEntries = caps.maxEntries;
  zl.maxTotalBytes = caps.maxTotalBytes;
  if (Status st = zip::UnZipPw(out.folder, fileName, ArchivePassword(), zl); !st.ok()) {
    logger::Error("UnZipPw err %s", st);
    RemoveDownload(out);
    return out;
  }
  out.dbFile = fileName.substr(0, fileName.size() - 4) + ".db";
  // The archive's modes mean nothing here: the file is data, read by this program only.
  ::chmod(out.Path().c_str(), 0600);
  return out;
}

void RemoveDownload(const DownloadedFile& file) {
  if (file.folder.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(file.folder, ec);
  if (ec) logger::Error("删除下载目录%s出错,%s", file.folder, ec.message());
}

}  // namespace zavropos::dataexchange
