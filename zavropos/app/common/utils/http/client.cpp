// The libcurl exchange behind every helper.
#include "zavropos/app/common/utils/http/client.h"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <mutex>

#include "platform/base/json.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::http::detail {
namespace {

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* reasonOf(long code) {
  switch (code) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Request Entity Too Large";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return "";
  }
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
    s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// The URL for messages: without its query, which may carry form fields.
std::string urlForMessage(const std::string& url) {
  auto q = url.find_first_of("?#");
  return base::Excerpt(q == std::string::npos ? url : url.substr(0, q));
}

// Scheme, host and port of an absolute URL, or of `location` read against it; "" when unreadable.
std::string originOf(const std::string& url, const std::string& location = "") {
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  if (ok && !location.empty())
    ok = curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK;
  std::string out;
  for (CURLUPart p : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* part = nullptr;
    if (!ok) break;
    if (curl_url_get(u, p, &part, CURLU_DEFAULT_PORT) != CURLUE_OK || !part) {
      ok = false;
      break;
    }
    std::string text = part;
    curl_free(part);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    out += text + "|";
  }
  curl_url_cleanup(u);
  return ok ? out : "";
}

struct Transfer {
  const Request* request;
  Response response;
  bool hasLocation = false;
  std::string location;
  std::string refusedRedirect;  // the address of a redirect refused by sameHostRedirects
  bool started = false;         // the final answer's headers are in
  bool stopped = false;         // a callback asked to stop
};

size_t onHeaderLine(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * n);
  if (startsWithNoCase(line, "HTTP/")) {
    // A new answer (after a redirect or an interim answer): forget the previous one's fields.
    t->hasLocation = false;
    t->location.clear();
    t->response.contentLength = -1;
    std::string text = trimmed(line);
    auto sp = text.find(' ');
    std::string rest = sp == std::string::npos ? "" : text.substr(sp + 1);
    long code = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), code);
    t->response.code = code;
    std::string reason = rest.size() > 3 ? trimmed(std::string_view(rest).substr(3)) : "";
    if (reason.empty()) reason = reasonOf(code);
    t->response.status = std::to_string(code) + (reason.empty() ? "" : " " + reason);
  } else if (startsWithNoCase(line, "Content-Length:")) {
    std::string v = trimmed(line.substr(15));
    int64_t len = -1;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), len);
    t->response.contentLength = ec == std::errc() && p == v.data() + v.size() ? len : -1;
  } else if (startsWithNoCase(line, "Location:")) {
    t->hasLocation = true;
    t->location = trimmed(line.substr(9));
  } else if (line == "\r\n" || line == "\n") {
    long c = t->response.code;
    bool followed = t->hasLocation && (c == 301 || c == 302 || c == 303 || c == 307 || c == 308);
    if (followed && t->request->sameHostRedirects) {
      std::string from = originOf(t->request->url);
      if (from.empty() || originOf(t->request->url, t->location) != from) {
        t->refusedRedirect = t->location;
        return 0;
      }
    }
    if (c >= 200 && !followed && !t->started) {
      t->started = true;
      if (t->request->onHeaders && !t->request->onHeaders(t->response)) {
        t->stopped = true;
        return 0;
      }
    }
  }
  return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->request->onData) {
    if (!t->request->onData(data, len)) {
      t->stopped = true;
      return 0;
    }
    return len;
  }
  t->response.body.append(data, len);
  return len;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->request->stop && t->request->stop()) {
    t->stopped = true;
    return 1;
  }
  return 0;
}

}  // namespace

bool UsableProxy(const std::string& proxy) {
  if (proxy.empty()) return false;
  globalInit();
  CURLU* u = curl_url();
  bool ok = curl_url_set(u, CURLUPART_URL, proxy.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  for (CURLUPart p : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    if (!ok) break;
    ok = curl_url_get(u, p, &part, 0) == CURLUE_OK && part && *part;
    curl_free(part);
    part = nullptr;
  }
  curl_url_cleanup(u);
  return ok;
}

std::string CanonicalHeader(std::string_view name) {
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(upper ? std::toupper(u) : std::tolower(u));
    upper = c == '-';
  }
  return out;
}

void SetHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string_view name,
               std::string value) {
  std::string canon = CanonicalHeader(name);
  for (auto& h : headers) {
    if (CanonicalHeader(h.first) == canon) {
      h.second = std::move(value);
      return;
    }
  }
  headers.emplace_back(canon, std::move(value));
}

Outcome Perform(const Request& request) {
  globalInit();
  Outcome out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = Status::Error("无法创建HTTP连接");
    return out;
  }
  Transfer t{&request, {}, false, {}, {}, false, false};
  char errbuf[CURL_ERROR_SIZE] = {};
  curl_slist* list = nullptr;
  // No header of curl's own beyond Host and the length; an empty "Expect" keeps a large body
  // from waiting for "100 Continue".
  list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    if (value.empty()) line = name + ";";  // curl's form for a header with an empty value
    list = curl_slist_append(list, line.c_str());
  }

  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Our proxy setting only: the environment's proxy variables play no part.
  curl_easy_setopt(curl, CURLOPT_PROXY, UsableProxy(request.proxy) ? request.proxy.c_str() : "");
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  if (request.method == "POST") {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  if (request.totalSeconds > 0)
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.totalSeconds));
  if (request.connectSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connectSeconds));
  }
  if (request.lowSpeedSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedSeconds));
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  if (request.stop) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
  }

  CURLcode rc = curl_easy_perform(curl);
  if (rc != CURLE_OK) {
    std::string why = errbuf[0] ? trimmed(errbuf) : curl_easy_strerror(rc);
    std::string method = request.method == "POST" ? "Post" : "Get";
    if (!t.refusedRedirect.empty())
      why = "redirected to another host: " + urlForMessage(t.refusedRedirect);
    out.error = Status::Error(logger::Format("%s %q: %s", method, urlForMessage(request.url), why));
    out.stoppedByCaller = t.stopped;
    out.timedOut = rc == CURLE_OPERATION_TIMEDOUT && request.totalSeconds > 0;
    out.noConnection = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST ||
                       rc == CURLE_COULDNT_RESOLVE_PROXY || rc == CURLE_SEND_ERROR ||
                       rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING;
  } else {
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    if (code != t.response.code || t.response.status.empty()) {
      t.response.code = code;
      const char* r = reasonOf(code);
      t.response.status = std::to_string(code) + (*r ? std::string(" ") + r : "");
    }
    out.response = std::move(t.response);
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return out;
}

}  // namespace zavropos::http::detail
