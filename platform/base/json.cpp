// The nesting scan and the excerpts.
#include "platform/base/json.h"

#include <atomic>

namespace zavropos::base {
namespace {
std::atomic<int> depthLimit{kJsonDepthLimit};
}  // namespace

void SetJsonDepthLimit(int levels) { depthLimit.store(levels > 0 ? levels : kJsonDepthLimit); }
int JsonDepthLimit() { return depthLimit.load(); }

int JsonDepth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (++depth > deepest) {
          deepest = depth;
          if (deepest > limit) return limit + 1;
        }
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

std::string JsonRefusal(std::string_view text, int limit) {
  if (limit <= 0) limit = JsonDepthLimit();
  if (text.size() > kJsonSizeLimit)
    return "larger than " + std::to_string(kJsonSizeLimit) + " bytes (" +
           std::to_string(text.size()) + ")";
  if (JsonDepth(text, limit) > limit)
    return "nested deeper than " + std::to_string(limit) + " levels";
  return "";
}

std::string Excerpt(std::string_view text, size_t max) {
  if (text.size() <= max) return std::string(text);
  size_t cut = max;
  // Back up over UTF-8 continuation bytes so no character is split.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "...(" + std::to_string(text.size()) + " bytes)";
}

}  // namespace zavropos::base
