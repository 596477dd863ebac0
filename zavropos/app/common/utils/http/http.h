// The program's request helpers: every conversation with a server goes through one of these.
// Each builds its own request on libcurl with its fixed header set, time-out and proxy, limits
// protocols and redirects to http and https, and returns the answer's body. They know nothing of
// the services' envelopes and log nothing (except UploadFileCy's Trace line). A transport failure
// (no connection, name not resolved, time-out, broken transfer) is an error with no body.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::http {

// The program's user-agent text, sent by the helpers that send one (and by the display program).
inline constexpr const char* kUserAgent = "ZavroPOS/2.0 (Linux; WebView)";

// The process-wide proxy address (system parameter "http_wgc_proxy"), read by Post, PostForm,
// the downloads and the upload. Only a text with a scheme, a host and a port is used as a proxy;
// anything else connects directly. Thread-safe.
void SetHttpProxy(std::string proxy);
std::string HttpProxy();

// GET with "User-Agent", "Pragma: no-cache" and, when not empty, "Authorization"; 15 s. The body
// whatever the status.
Result<std::string> Get(const std::string& url, const std::string& authorization,
                        const std::string& proxy);

// As Get plus "Content-Type: application/json" and "Charset: utf-8"; `seconds` (0: no limit).
Result<std::string> GetJson(const std::string& url, const std::string& authorization,
                            const std::string& proxy, int seconds);

// How a transport failure came about, for callers whose message depends on it (the libcurl
// texts are no contract): the time-out passed, no connection (none made, or it broke before an
// answer), or anything else.
enum class TransportKind { None, TimeOut, NoConnection, Other };

// The value written as JSON, then PostJsonString with 15 s. A null value: "POST数据不能为nil".
Result<std::string> PostJson(const std::string& url, const std::string& proxy,
                             const nlohmann::ordered_json& value);

// POST of the JSON text with the base and JSON headers; the body only for status 200, else
// "网络连接异常,请检查网络：" and the status text ("404 Not Found"). Empty text:
// "POST数据不能为空", nothing sent.
// `kind`, when given, receives how a transport failure came about (None otherwise).
Result<std::string> PostJsonString(const std::string& url, const std::string& proxy,
                                   const std::string& json, int seconds,
                                   TransportKind* kind = nullptr);

// POST with the base headers, "Content-Type: application/json" (no "Charset") and the
// authorization; the body whatever the status. Empty text: "POST数据不能为空".
Result<std::string> PostJsonStringA(const std::string& url, const std::string& proxy,
                                    const std::string& json, const std::string& authorization,
                                    int seconds);

// POST with the base headers, "Content-Type: application/json", then each entry of the map
// (names in canonical form), replacing a header of the same name; the body whatever the status.
// `kind`, when given, receives how a transport failure came about (None otherwise). With
// `maxBytes` above 0 an answer announced or grown beyond it stops the transfer and is an error.
Result<std::string> PostJsonSetHeaders(const std::string& url, const std::string& proxy,
                                       const std::string& json,
                                       const std::map<std::string, std::string>& headers,
                                       int seconds, TransportKind* kind = nullptr,
                                       int64_t maxBytes = 0);

// POST of the text with only "Content-Type: application/json", through HttpProxy; connect 10 s,
// whole exchange 60 s. The body whatever the status.
Result<std::string> Post(const std::string& url, const std::string& body);

// As Post, but only status 200 gives the body; another status is an error with the status text
// ("404 Not Found").
Result<std::string> PostOk(const std::string& url, const std::string& body);

// As PostOk with the caller's bounds: connected within `connectSeconds`, the whole exchange
// within `totalSeconds`; a time-out is a failure like any other transport failure.
Result<std::string> PostOkWithin(const std::string& url, const std::string& body,
                                 int connectSeconds, int totalSeconds);

// A form value of any kind, turned into text as ToString describes.
class FormValue {
 public:
  FormValue() = default;                                     // no value: ""
  FormValue(std::nullptr_t) {}                               // NOLINT
  FormValue(std::string v) : text_(std::move(v)) {}          // NOLINT
  FormValue(std::string_view v) : text_(v) {}                // NOLINT
  FormValue(const char* v) : text_(v ? v : "") {}            // NOLINT
  FormValue(bool v) : text_(v ? "true" : "false") {}         // NOLINT
  FormValue(double v);                                       // NOLINT
  FormValue(float v) : FormValue(static_cast<double>(v)) {}  // NOLINT: widened first
  FormValue(os::TimePoint t);                                // NOLINT
  FormValue(const std::vector<uint8_t>& bytes)               // NOLINT
      : text_(bytes.begin(), bytes.end()) {}
  FormValue(const nlohmann::json& v);          // NOLINT
  FormValue(const nlohmann::ordered_json& v);  // NOLINT
  template <std::integral T>
  requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>) FormValue(T v)
      : text_(std::to_string(v)) {}  // NOLINT

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The value's form text: text as it is; integers in decimal; "true"/"false"; a double in the
// shortest decimal that reads back, without exponent; a float widened first (0.1f is sent as
// 0.10000000149011612); a time as "yyyy-mm-dd hh:mm:ss" local; bytes as their text; JSON as its
// text; exactly "{}" becomes empty text, and so does no value.
std::string ToString(const FormValue& v);

using Form = std::map<std::string, FormValue>;

// The form encoded: names in byte order, "name=value" joined by "&", blank as "+", other
// reserved bytes as %XX.
std::string EncodeForm(const Form& form);

// POST of the encoded form as body and also as the query ("?" and the form after the URL), with
// only "Content-Type: application/x-www-form-urlencoded", through HttpProxy; connect 10 s, whole
// exchange 60 s. The body whatever the status.
Result<std::string> PostForm(const std::string& url, const Form& form);
// As PostForm with the caller's bounds: connected within `connectSeconds`, the whole exchange
// within `totalSeconds`.
Result<std::string> PostFormWithin(const std::string& url, const Form& form, int connectSeconds,
                                   int totalSeconds);
// As PostForm, but only status 200 gives the body; another status is an error with the status
// text ("404 Not Found").
Result<std::string> PostFormOk(const std::string& url, const Form& form);

// GET through HttpProxy into folder/fileName, the folder made when missing. The file appears
// only when the whole body has arrived (it is written beside the target and renamed over it);
// after any failure the target does not exist. Another status than 200: the status text
// ("404 Not Found"). Connect 10 s; aborted below 1 byte/s for 60 s, and past the download
// limits. Redirects are followed only to the same scheme, host and port.
Status DownloadFile(const std::string& url, const std::string& folder, const std::string& fileName);

// Progress record of DownloadUpdateFile; the fields the caller's progress record shares.
struct DownloadProgress {
  std::string ExecCode;
  std::string ExecStatus;  // "1" requesting, "2" receiving, "3" done, "4" failed
  std::string Id;          // the URL
  std::string Name;
  float Total = 0;    // the announced length in Unit
  float Current = 0;  // received so far in Unit
  std::string Unit;   // "M", "K" or ""
  std::string Msg;
};

// The file to fetch; Err receives the outcome.
struct DownloadJob {
  std::string DownUrl;
  std::string DownDir;
  std::string ZipName;
  std::string Name;
  Status Err;
};

// Handed to the go-ahead callback when the answer arrives; Cancel (from any thread) stops the
// download at its next piece.
class DownloadControl {
 public:
  void Cancel() { cancelled_.store(true); }
  bool Cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

using ProgressFn = std::function<void(const DownloadProgress&)>;
using GoAheadFn = std::function<bool(const std::shared_ptr<DownloadControl>&)>;

// Downloads job.DownUrl through HttpProxy to DownDir + ZipName, reporting progress: first
// "1" with Msg Name+"正在请求数据...", then "2" with Total in "M" (from 1048576 bytes), "K" (from
// 1024) or bytes, one record per piece with Msg Name+"下载中...", and finally "3" with
// Name+"下载成功..." or "4" with Name+"下载失败...". The go-ahead (when given) is asked before any
// byte is kept; "no" or a later Cancel sets Err "取消下载". The target appears only complete;
// after a failure it does not exist. Callbacks run on the calling thread. Connect 10 s; aborted
// below 1 byte/s for 60 s, and past the download limits; redirects only to the same scheme,
// host and port.
void DownloadUpdateFile(const ProgressFn& progress, const GoAheadFn& goAhead, DownloadJob& job);

// POST of a multipart form through HttpProxy: the file part "file" (its bytes, named fileName,
// "application/octet-stream") then one text part per field; base headers, the multipart content
// type, then each header of the map. The file is read whole first; a failure sends nothing.
// Connect 10 s; aborted below 1 byte/s for 60 s. The body whatever the status, traced as "返回%s".
Result<std::string> UploadFileCy(const std::string& url, const std::string& filePath,
                                 const std::string& fileName,
                                 const std::map<std::string, std::string>& headers,
                                 const std::map<std::string, std::string>& fields);

// The limits of every file download (DownloadFile, DownloadUpdateFile): past either, the download
// fails like any other failed download, its partial file removed, and the URL and the limit are
// logged. Generous, so a large store's files still come; a store that reaches one raises it.
struct DownloadLimits {
  int64_t maxBytes = int64_t(1) << 30;  // the body's size
  int totalSeconds = 1800;              // the whole exchange
};
// Process-wide, thread-safe; a value of 0 or less keeps that limit's default.
void SetDownloadLimits(const DownloadLimits& limits);
DownloadLimits GetDownloadLimits();

// The fixed limits of the helpers above; tests shorten them.
struct TimeLimits {
  int fixedSeconds = 15;     // Get, PostJson
  int postSeconds = 60;      // Post, PostForm: the whole exchange
  int connectSeconds = 10;   // Post, PostForm, downloads, upload
  int lowSpeedSeconds = 60;  // downloads, upload: abort below 1 byte/s for this long
};
void SetTimeLimitsForTest(const TimeLimits& limits);

}  // namespace zavropos::http
