// File downloads: streamed to a file beside the target and renamed over it once complete, so a
// broken or cancelled download never leaves a file that looks finished.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/os/files.h"
#include "platform/os/path.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/client.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/http/limits.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::http {
namespace {

std::mutex limitsMutex;
TimeLimits limits;
DownloadLimits downloadLimits;

const char* kCancelled = "取消下载";

struct Hooks {
  // The answer is 200 and the part file is open; false cancels.
  std::function<bool(const detail::Response&)> onStart;
  // A piece of the body is about to be written.
  std::function<void(size_t)> onPiece;
  std::function<bool()> stop;
};

Status download(const std::string& url, const std::string& target, const Hooks& hooks) {
  const std::string part = target + "." + crypto::RandomHex(8) + ".part";
  int fd = -1;
  bool ok200 = false;
  bool cancelled = false;
  std::string fileError;

  const DownloadLimits cap = GetDownloadLimits();
  int64_t received = 0;
  bool tooLarge = false;
  auto overCap = [&] {
    tooLarge = true;
    logger::Error("下载%s超过大小上限%d字节", url, cap.maxBytes);
    return false;
  };

  auto start = [&](const detail::Response& resp) {
    if (resp.code != 200) return true;  // the body is dropped; the status becomes the error
    if (resp.contentLength > cap.maxBytes) return overCap();
    ok200 = true;
    // The old file goes now, as it would be emptied: no stale copy outlives a failed download.
    ::unlink(target.c_str());
    fd = ::open(part.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
      fileError = "open " + target + ": " + std::strerror(errno);
      return false;
    }
    if (hooks.onStart && !hooks.onStart(resp)) {
      cancelled = true;
      return false;
    }
    return true;
  };

  detail::Request r;
  r.url = url;
  r.proxy = HttpProxy();
  auto lim = detail::Limits();
  r.connectSeconds = lim.connectSeconds;
  r.lowSpeedSeconds = lim.lowSpeedSeconds;
  r.totalSeconds = cap.totalSeconds;
  r.sameHostRedirects = true;
  r.onHeaders = start;
  r.onData = [&](const char* data, size_t len) {
    if (!ok200) return true;
    received += static_cast<int64_t>(len);
    if (received > cap.maxBytes) return overCap();
    if (hooks.stop && hooks.stop()) {
      cancelled = true;
      return false;
    }
    if (hooks.onPiece) hooks.onPiece(len);
    while (len > 0) {
      ssize_t n = ::write(fd, data, len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        fileError = "write " + target + ": " + std::strerror(errno);
        return false;
      }
      data += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  };
  r.stop = [&] {
    if (hooks.stop && hooks.stop()) {
      cancelled = true;
      return true;
    }
    return false;
  };

  const auto began = std::chrono::steady_clock::now();
  auto out = detail::Perform(r);
  Status err;
  if (tooLarge) {
    err = Status::Error("下载超过大小上限" + std::to_string(cap.maxBytes) + "字节");
  } else if (!out.error.ok()) {
    err = cancelled ? Status::Error(kCancelled)
                    : (!fileError.empty() ? Status::Error(fileError) : out.error);
    if (out.timedOut &&
        std::chrono::steady_clock::now() - began >= std::chrono::seconds(cap.totalSeconds)) {
      logger::Error("下载%s超过时间上限%d秒", url, cap.totalSeconds);
    }
  } else if (out.response.code != 200) {
    err = Status::Error(out.response.status);
  } else if (!ok200 && !start(out.response)) {
    err = cancelled ? Status::Error(kCancelled) : Status::Error(fileError);
  }
  if (fd >= 0) {
    if (::close(fd) != 0 && err.ok())
      err = Status::Error("close " + target + ": " + std::strerror(errno));
    if (err.ok() && ::rename(part.c_str(), target.c_str()) != 0) {
      err = Status::Error("rename " + target + ": " + std::strerror(errno));
    }
    if (!err.ok()) ::unlink(part.c_str());
  }
  return err;
}

}  // namespace

namespace detail {
TimeLimits Limits() {
  std::lock_guard lock(limitsMutex);
  return limits;
}
}  // namespace detail

void SetDownloadLimits(const DownloadLimits& l) {
  std::lock_guard lock(limitsMutex);
  DownloadLimits defaults;
  downloadLimits.maxBytes = l.maxBytes > 0 ? l.maxBytes : defaults.maxBytes;
  downloadLimits.totalSeconds = l.totalSeconds > 0 ? l.totalSeconds : defaults.totalSeconds;
}

DownloadLimits GetDownloadLimits() {
  std::lock_guard lock(limitsMutex);
  return downloadLimits;
}

void SetTimeLimitsForTest(const TimeLimits& l) {
  std::lock_guard lock(limitsMutex);
  limits = l;
}

Status DownloadFile(const std::string& url, const std::string& folder,
                    const std::string& fileName) {
  if (!os::PathExists(folder)) os::CreateDirs(folder);  // a failure shows when the file opens
  return download(url, os::JoinPath(folder, fileName), {});
}

void DownloadUpdateFile(const ProgressFn& progress, const GoAheadFn& goAhead, DownloadJob& job) {
  DownloadProgress rec;
  rec.ExecCode = "3";
  rec.ExecStatus = "1";
  rec.Id = job.DownUrl;
  rec.Name = job.Name;
  rec.Total = 1;
  rec.Current = 0;
  rec.Msg = job.Name + "正在请求数据...";
  if (progress) progress(rec);

  os::CreateDirs(job.DownDir);  // its failure shows when the file opens
  auto control = std::make_shared<DownloadControl>();
  double scale = 1;

  Hooks hooks;
  hooks.onStart = [&](const detail::Response& resp) {
    if (goAhead && !goAhead(control)) return false;
    rec.ExecStatus = "2";
    const int64_t len = resp.contentLength;
    if (len >= 1048576) {
      scale = 1048576;
      rec.Unit = "M";
    } else if (len >= 1024) {
      scale = 1024;
      rec.Unit = "K";
    } else {
      scale = 1;
      rec.Unit = "";
    }
    rec.Total = static_cast<float>(static_cast<double>(len) / scale);
    return true;
  };
  if (progress) {
    hooks.onPiece = [&](size_t n) {
      rec.Current += static_cast<float>(static_cast<double>(n) / scale);
      rec.Msg = job.Name + "下载中...";
      progress(rec);
    };
  }
  hooks.stop = [&] { return control->Cancelled(); };

  job.Err = download(job.DownUrl, os::JoinPath(job.DownDir, job.ZipName), hooks);
  if (!job.Err.ok()) {
    rec.ExecStatus = "4";
    rec.Msg = job.Name + "下载失败...";
  } else {
    rec.ExecStatus = "3";
    rec.Msg = job.Name + "下载成功...";
  }
  if (progress) progress(rec);
}

}  // namespace zavropos::http
