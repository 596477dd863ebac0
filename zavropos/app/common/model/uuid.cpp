// Random UUIDs and their text form.
#include "zavropos/app/common/model/uuid.h"

#include <openssl/rand.h>

#include <stdexcept>

namespace zavropos::model {

// Converts 16 bytes to and from hexadecimal text and makes random version 4 values. Writer and
// reader agree that hyphens stand before bytes 4, 6, 8 and 10, so text that ToString writes parses
// back to the same bytes.
std::string Uuid::ToString() const {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[bytes[i] >> 4];
    out += hex[bytes[i] & 15];
  }
  return out;
}

bool Uuid::Parse(std::string_view text, Uuid& out) {
  // Only 36 characters fit between braces here, so 32 bare digits in braces (34 characters) are
  // refused by the length check below.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  bool hyphens = text.size() == 36;
  if (!hyphens && text.size() != 32) return false;
  // Filled apart from out, so a bad digit near the end leaves the caller's value as it was.
  Uuid u;
  size_t pos = 0;
  for (size_t i = 0; i < 16; ++i) {
    if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) {
      if (text[pos] != '-') return false;
      ++pos;
    }
    int v = 0;
    for (int k = 0; k < 2; ++k) {
      char c = text[pos++];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return false;
      }
      v = v * 16 + d;
    }
    u.bytes[i] = static_cast<uint8_t>(v);
  }
  out = u;
  return true;
}

Uuid NewUuid() {
  Uuid u;
  if (RAND_bytes(u.bytes.data(), static_cast<int>(u.bytes.size())) != 1) {
    throw std::runtime_error("random source failed: no UUID");
  }
  // Only the high nibble is replaced: 0xAB becomes 0x4B.
  u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0f) | 0x40);  // version 4
  u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  return u;
}

}  // namespace zavropos::model
