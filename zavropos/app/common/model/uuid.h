// Uuid: a 128-bit identifier of a bill line, written as the usual 36-character lower-case text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zavropos::model {

struct Uuid {
  std::array<uint8_t, 16> bytes{};

  bool operator==(const Uuid&) const = default;

  // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal.
  std::string ToString() const;

  // Reads the 36-character form (either case), also enclosed in braces, or 32 hexadecimal
  // digits without hyphens. False (and `out` unchanged) for anything else.
  static bool Parse(std::string_view text, Uuid& out);
};

// A new random UUID of version 4 from the operating system's CSPRNG (OpenSSL RAND_bytes).
// Throws std::runtime_error when the random source fails: the caller's panic guard handles it.
Uuid NewUuid();

}  // namespace zavropos::model
