// The back-office queries of the sale core: address, bounds and the answer's text.
#include "zavropos/app/sale/backoffice_query.h"

#include <atomic>

#include "platform/base/json.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::sale {
namespace {

// Both start from the QueryLimits defaults, so queries made before any call to the setter are
// bounded too.
std::atomic<int> connectBound{QueryLimits{}.connectSeconds};
std::atomic<int> totalBound{QueryLimits{}.totalSeconds};

}  // namespace

QueryLimits BackOfficeQueryLimits() { return {connectBound.load(), totalBound.load()}; }

// Each bound is checked on its own: zero or a negative value restores that default, so {0, 20}
// means the default connect time and 20 seconds in total.
void SetBackOfficeQueryLimits(const QueryLimits& limits) {
  const QueryLimits defaults;
  connectBound = limits.connectSeconds > 0 ? limits.connectSeconds : defaults.connectSeconds;
  totalBound = limits.totalSeconds > 0 ? limits.totalSeconds : defaults.totalSeconds;
}

// Only values are escaped, so names must be fit for a URL as given. Nothing is put between the
// service address and the path, and no arguments means no '?'.
std::string BackOfficeQueryUrl(const std::string& path, const QueryArgs& args) {
  std::string url = gvar::CurServiceUrl.Get() + path;
  char sep = '?';
  for (const auto& [name, value] : args) {
    url += sep;
    url += name;
    url += '=';
    url += UrlEscape(value);
    sep = '&';
  }
  return url;
}

Result<std::string> BackOfficeQuery(const std::string& path, const QueryArgs& args) {
  const QueryLimits bounds = BackOfficeQueryLimits();
  // The arguments travel in the address; the posted body is empty.
  return http::PostOkWithin(BackOfficeQueryUrl(path, args), "", bounds.connectSeconds,
                            bounds.totalSeconds);
}

std::string ReplyText(std::string_view body) {
  auto parsed = base::ParseJson<nlohmann::json>(body);
  // Only a body that is one JSON string is decoded here; an object such as {"a":1} falls through
  // and comes back as its own text.
  if (!parsed.is_discarded() && parsed.is_string()) return parsed.get<std::string>();
  std::string out;
  out.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    // Drops just the backslash; the next turn copies the quote. Other escapes, such as \n, stay as
    // two characters.
    if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '"') continue;
    out += body[i];
  }
  // A quoted text that is no valid JSON string still loses its quotes.
  if (!out.empty() && out.front() == '"')
    out = out.size() >= 2 ? out.substr(1, out.size() - 2) : "";
  return out;
}

}  // namespace zavropos::sale
