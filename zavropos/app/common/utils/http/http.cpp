// The request helpers: header sets, time-outs, proxy choice, form encoding and the upload.
#include "zavropos/app/common/utils/http/http.h"

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/client.h"
#include "zavropos/app/common/utils/http/limits.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::http {
namespace {

using detail::Request;
using Headers = std::vector<std::pair<std::string, std::string>>;

std::mutex proxyMutex;
std::string proxyText;

Headers baseHeaders() { return {{"User-Agent", kUserAgent}, {"Pragma", "no-cache"}}; }

void addAuthorization(Headers& h, const std::string& authorization) {
  if (!authorization.empty()) detail::SetHeader(h, "Authorization", authorization);
}

TransportKind kindOf(const detail::Outcome& out) {
  if (out.error.ok()) return TransportKind::None;
  if (out.timedOut) return TransportKind::TimeOut;
  return out.noConnection ? TransportKind::NoConnection : TransportKind::Other;
}

Result<std::string> bodyOf(const detail::Outcome& out) {
  if (!out.error.ok()) return out.error;
  return out.response.body;
}

Request post(const std::string& url, const std::string& proxy, std::string body, Headers headers,
             int seconds) {
  Request r;
  r.method = "POST";
  r.url = url;
  r.proxy = proxy;
  r.body = std::move(body);
  r.headers = std::move(headers);
  r.totalSeconds = seconds;
  return r;
}

// Form text escaping: letters, digits and "-_.~" stay, a blank is "+", the rest %XX.
std::string queryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

// Go's mime/multipart escaping of quoted names.
std::string escapeQuotes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

void SetHttpProxy(std::string proxy) {
  std::lock_guard lock(proxyMutex);
  proxyText = std::move(proxy);
}

std::string HttpProxy() {
  std::lock_guard lock(proxyMutex);
  return proxyText;
}

FormValue::FormValue(double v) : text_(DoubleFormText(v)) {}

FormValue::FormValue(os::TimePoint t) {
  std::tm tm = os::LocalTime(t);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  text_ = buf;
}

FormValue::FormValue(const nlohmann::json& v)
    : text_(v.is_string() ? v.get<std::string>() : v.dump()) {}
FormValue::FormValue(const nlohmann::ordered_json& v)
    : text_(v.is_string() ? v.get<std::string>() : v.dump()) {}

std::string DoubleFormText(double v) {
  char buf[512];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, p) : "";
}

std::string ToString(const FormValue& v) { return v.text() == "{}" ? "" : v.text(); }

std::string EncodeForm(const Form& form) {
  std::string out;
  for (const auto& [name, value] : form) {  // std::map: names in byte order
    if (!out.empty()) out += '&';
    out += queryEscape(name);
    out += '=';
    out += queryEscape(ToString(value));
  }
  return out;
}

Result<std::string> Get(const std::string& url, const std::string& authorization,
                        const std::string& proxy) {
  Request r;
  r.url = url;
  r.proxy = proxy;
  r.headers = baseHeaders();
  addAuthorization(r.headers, authorization);
  r.totalSeconds = detail::Limits().fixedSeconds;
  return bodyOf(detail::Perform(r));
}

Result<std::string> GetJson(const std::string& url, const std::string& authorization,
                            const std::string& proxy, int seconds) {
  Request r;
  r.url = url;
  r.proxy = proxy;
  r.headers = baseHeaders();
  r.headers.emplace_back("Content-Type", "application/json");
  r.headers.emplace_back("Charset", "utf-8");
  addAuthorization(r.headers, authorization);
  r.totalSeconds = seconds;
  return bodyOf(detail::Perform(r));
}

Result<std::string> PostJson(const std::string& url, const std::string& proxy,
                             const nlohmann::ordered_json& value) {
  if (value.is_null()) return Status::Error("POST数据不能为nil");
  std::string text;
  try {
    text = value.dump();
  } catch (const nlohmann::json::exception& e) {
    return Status::Error(e.what());  // text that is not valid UTF-8
  }
  return PostJsonString(url, proxy, text, detail::Limits().fixedSeconds);
}

Result<std::string> PostJsonString(const std::string& url, const std::string& proxy,
                                   const std::string& json, int seconds, TransportKind* kind) {
  if (kind) *kind = TransportKind::None;
  if (json.empty()) return Status::Error("POST数据不能为空");
  Headers h = baseHeaders();
  h.emplace_back("Content-Type", "application/json");
  h.emplace_back("Charset", "utf-8");
  auto out = detail::Perform(post(url, proxy, json, std::move(h), seconds));
  if (kind) *kind = kindOf(out);
  if (!out.error.ok()) return out.error;
  if (out.response.code != 200) {
    return Status::Error("网络连接异常,请检查网络：" + out.response.status);
  }
  return out.response.body;
}

Result<std::string> PostJsonStringA(const std::string& url, const std::string& proxy,
                                    const std::string& json, const std::string& authorization,
                                    int seconds) {
  if (json.empty()) return Status::Error("POST数据不能为空");
  Headers h = baseHeaders();
  h.emplace_back("Content-Type", "application/json");
  addAuthorization(h, authorization);
  return bodyOf(detail::Perform(post(url, proxy, json, std::move(h), seconds)));
}

Result<std::string> PostJsonSetHeaders(const std::string& url, const std::string& proxy,
                                       const std::string& json,
                                       const std::map<std::string, std::string>& headers,
                                       int seconds, TransportKind* kind, int64_t maxBytes) {
  if (kind) *kind = TransportKind::None;
  if (json.empty()) return Status::Error("POST数据不能为空");
  Headers h = baseHeaders();
  h.emplace_back("Content-Type", "application/json");
  for (const auto& [name, value] : headers) detail::SetHeader(h, name, value);
  Request r = post(url, proxy, json, std::move(h), seconds);
  // Past the cap the transfer stops: an answer is never held whole beyond it.
  std::string body;
  bool over = false;
  if (maxBytes > 0) {
    r.onHeaders = [&](const detail::Response& resp) {
      over = resp.contentLength > maxBytes;
      return !over;
    };
    r.onData = [&](const char* data, size_t n) {
      over = static_cast<int64_t>(body.size() + n) > maxBytes;
      if (!over) body.append(data, n);
      return !over;
    };
  }
  auto out = detail::Perform(r);
  if (over) {
    if (kind) *kind = TransportKind::Other;
    return Status::Error("应答超过大小上限" + std::to_string(maxBytes) + "字节");
  }
  if (kind) *kind = kindOf(out);
  if (maxBytes > 0 && out.error.ok()) return body;
  return bodyOf(out);
}

Result<std::string> Post(const std::string& url, const std::string& body) {
  auto limits = detail::Limits();
  Request r =
      post(url, HttpProxy(), body, {{"Content-Type", "application/json"}}, limits.postSeconds);
  r.connectSeconds = limits.connectSeconds;
  return bodyOf(detail::Perform(r));
}

Result<std::string> PostOk(const std::string& url, const std::string& body) {
  auto limits = detail::Limits();
  Request r =
      post(url, HttpProxy(), body, {{"Content-Type", "application/json"}}, limits.postSeconds);
  r.connectSeconds = limits.connectSeconds;
  auto out = detail::Perform(r);
  if (!out.error.ok()) return out.error;
  if (out.response.code != 200) return Status::Error(out.response.status);
  return out.response.body;
}

Result<std::string> PostOkWithin(const std::string& url, const std::string& body,
                                 int connectSeconds, int totalSeconds) {
  Request r = post(url, HttpProxy(), body, {{"Content-Type", "application/json"}}, totalSeconds);
  r.connectSeconds = connectSeconds;
  auto out = detail::Perform(r);
  if (!out.error.ok()) return out.error;
  if (out.response.code != 200) return Status::Error(out.response.status);
  return out.response.body;
}

Result<std::string> PostForm(const std::string& url, const Form& form) {
  auto limits = detail::Limits();
  return PostFormWithin(url, form, limits.connectSeconds, limits.postSeconds);
}

Result<std::string> PostFormWithin(const std::string& url, const Form& form, int connectSeconds,
                                   int totalSeconds) {
  std::string encoded = EncodeForm(form);
  Request r = post(url + "?" + encoded, HttpProxy(), encoded,
                   {{"Content-Type", "application/x-www-form-urlencoded"}}, totalSeconds);
  r.connectSeconds = connectSeconds;
  return bodyOf(detail::Perform(r));
}

Result<std::string> PostFormOk(const std::string& url, const Form& form) {
  auto limits = detail::Limits();
  std::string encoded = EncodeForm(form);
  Request r = post(url + "?" + encoded, HttpProxy(), encoded,
                   {{"Content-Type", "application/x-www-form-urlencoded"}}, limits.postSeconds);
  r.connectSeconds = limits.connectSeconds;
  auto out = detail::Perform(r);
  if (!out.error.ok()) return out.error;
  if (out.response.code != 200) return Status::Error(out.response.status);
  return out.response.body;
}

Result<std::string> UploadFileCy(const std::string& url, const std::string& filePath,
                                 const std::string& fileName,
                                 const std::map<std::string, std::string>& headers,
                                 const std::map<std::string, std::string>& fields) {
  std::ifstream in(filePath, std::ios::binary);
  if (!in) return Status::Error("open " + filePath + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) return Status::Error("read " + filePath + ": " + std::strerror(errno));

  const std::string boundary = crypto::RandomHex(60);
  std::string body;
  body += "--" + boundary + "\r\n";
  body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + escapeQuotes(fileName) +
          "\"\r\n";
  body += "Content-Type: application/octet-stream\r\n\r\n";
  body += content.str();
  for (const auto& [name, value] : fields) {
    body += "\r\n--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + escapeQuotes(name) + "\"\r\n\r\n";
    body += value;
  }
  body += "\r\n--" + boundary + "--\r\n";

  Headers h = baseHeaders();
  h.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
  for (const auto& [name, value] : headers) detail::SetHeader(h, name, value);
  auto limits = detail::Limits();
  Request r = post(url, HttpProxy(), std::move(body), std::move(h), 0);
  r.connectSeconds = limits.connectSeconds;
  r.lowSpeedSeconds = limits.lowSpeedSeconds;
  auto out = detail::Perform(r);
  if (!out.error.ok()) return out.error;
  logger::Trace("返回%s", out.response.body);
  return out.response.body;
}

}  // namespace zavropos::http
