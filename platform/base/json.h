// JSON that comes from outside the program (the pages, the back office, the services): parsed
// with a nesting limit far above any real message, so a hostile value nested a million levels
// deep cannot exhaust the stack of whatever walks it later, and shown in logs and error texts
// only as an excerpt, never whole.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/json_instances.h"

namespace zavropos::base {

// Levels of arrays and objects a value from outside may nest, by default; a setting may change it
// for the process (SetJsonDepthLimit, thread-safe; 0 or less restores the default).
inline constexpr int kJsonDepthLimit = 512;
void SetJsonDepthLimit(int levels);
int JsonDepthLimit();

// Bytes of a text from outside read as JSON, at most: far above any real answer, so a hostile one
// of tens of megabytes is refused before it is turned into a value many times its size.
inline constexpr size_t kJsonSizeLimit = size_t{16} << 20;

// Bytes of a value shown in a log line or an error text.
inline constexpr size_t kExcerptBytes = 200;

// The deepest nesting of arrays and objects in the text (brackets inside strings do not count),
// or limit + 1 as soon as it goes deeper than `limit`.
int JsonDepth(std::string_view text, int limit);

// At most `max` bytes of the text, cut on a character boundary, with "..." and the full length
// when cut.
std::string Excerpt(std::string_view text, size_t max = kExcerptBytes);

// The value's JSON text as Excerpt cuts it (invalid UTF-8 replaced).
template <class J>
std::string JsonExcerpt(const J& value, size_t max = kExcerptBytes) {
  return Excerpt(value.dump(-1, ' ', false, J::error_handler_t::replace), max);
}

// Why the text may not be read as JSON by its size or nesting (empty when it may); `limit` as
// ParseJson takes it. Readers that walk the text themselves ask this first.
std::string JsonRefusal(std::string_view text, int limit = 0);

// The text parsed as JSON, or a discarded value (is_discarded()) when it is no JSON text, is larger
// than kJsonSizeLimit or nests deeper than `limit` (0: JsonDepthLimit()); `why`, when given,
// receives the reason. Every text from outside (servers, programs, files) is read through this.
template <class J = nlohmann::ordered_json>
J ParseJson(std::string_view text, std::string* why = nullptr, int limit = 0) {
  if (std::string refusal = JsonRefusal(text, limit); !refusal.empty()) {
    if (why) *why = std::move(refusal);
    return J(J::value_t::discarded);
  }
  J j = J::parse(text.begin(), text.end(), nullptr, false);
  if (why && j.is_discarded()) *why = "not a JSON text: " + Excerpt(text);
  return j;
}

}  // namespace zavropos::base
