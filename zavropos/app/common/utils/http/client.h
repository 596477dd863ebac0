// One HTTP exchange on libcurl, shared by the helpers: protocols and redirects limited to http and
// https, the status line kept as text, bodies buffered or streamed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::http::detail {

struct Response {
  long code = 0;
  std::string status;          // "404 Not Found"
  int64_t contentLength = -1;  // announced length, -1 when unknown
  std::string body;            // empty when streamed
};

struct Request {
  std::string method = "GET";
  std::string url;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order
  std::string proxy;  // used only when it has a scheme, a host and a port
  int totalSeconds = 0;
  int connectSeconds = 0;
  int lowSpeedSeconds = 0;
  // Streaming: called once when the final answer's headers are in (false stops the transfer),
  // then with each piece of its body (false stops it); the body is not buffered then.
  std::function<bool(const Response&)> onHeaders;
  std::function<bool(const char*, size_t)> onData;
  // Polled during the transfer; true stops it.
  std::function<bool()> stop;
  // Redirects followed only to the scheme, host and port of `url`; another one fails the
  // exchange.
  bool sameHostRedirects = false;
};

// The outcome of one exchange. `stoppedByCaller` tells a stop by the callbacks from a failure.
struct Outcome {
  Status error;
  bool stoppedByCaller = false;
  bool timedOut = false;  // the exchange outlasted totalSeconds
  // No connection was made, or it broke before an answer came (refused, name not resolved,
  // reset, closed without a reply).
  bool noConnection = false;
  Response response;
};

Outcome Perform(const Request& request);

// Whether the proxy text reads as an absolute URL with a scheme, a host and a port.
bool UsableProxy(const std::string& proxy);

// Header names in canonical form ("content-type" -> "Content-Type").
std::string CanonicalHeader(std::string_view name);

// Sets or replaces a header (names compared without regard to case).
void SetHeader(std::vector<std::pair<std::string, std::string>>& headers, std::string_view name,
               std::string value);

}  // namespace zavropos::http::detail
