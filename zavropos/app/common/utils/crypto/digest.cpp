// Base64, digests and secure random bytes over OpenSSL.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::crypto {
namespace {

// Turns bytes into text and back, and builds hex digests, message codes and random strings on
// OpenSSL. The encoder reads the alphabet below directly, while the decoder uses a reverse table
// built from it at compile time. Digests leave OpenSSL as raw bytes and all pass through HexText.
// Random text draws on RandomBytes, which ends the process rather than return without random data.
// Md5Stream gives the same kind of digest for data that arrives in pieces.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each byte's value in the alphabet, 64 for a byte outside it.
constexpr std::array<unsigned char, 256> kDecode = [] {
  std::array<unsigned char, 256> t{};
  // 64 is the first value with bit 6 set, and real values stop at 63, so one bit test tells
  // whether a byte is outside the alphabet.
  t.fill(64);
  for (unsigned i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  return t;
}();

int decodeChar(unsigned char c) { return kDecode[c] < 64 ? kDecode[c] : -1; }

std::string digest(const EVP_MD* md, std::string_view bytes, bool upper) {
  // The buffer fits the largest digest; len then holds the real size, and only that many bytes
  // become hex.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
  return HexText(std::string_view(reinterpret_cast<char*>(out), len), upper);
}

}  // namespace

std::string HmacSha256Hex(std::string_view key, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, &len);
  return HexText(std::string_view(reinterpret_cast<char*>(out), len), false);
}

bool SameSecret(std::string_view a, std::string_view b) {
  // The sizes must match first because the comparison reads a.size() bytes from both.
  // CRYPTO_memcmp takes the same time wherever the contents differ.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto at = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number, cut into four 6-bit indexes. "Man" is 0x4D616E, whose
    // top six bits are 19, so the text starts with T and becomes "TWFu".
    unsigned v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    // A single byte fills one index and two bits of the next: "M" gives 19 and 16, hence "TQ==".
    unsigned v = at(i) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    unsigned v = (at(i) << 16) | (at(i + 1) << 8);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

Result<std::string> Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  unsigned quad[4];
  int n = 0;
  int pad = 0;
  auto fail = [](size_t pos) {
    return Status::Error(logger::Format("illegal base64 data at input byte %d", pos));
  };
  auto at = [&](size_t k) { return kDecode[static_cast<unsigned char>(text[k])]; };
  for (size_t i = 0; i < text.size(); ++i) {
    // Whole groups of four alphabet characters (nearly all of a long text) go at once.
    while (n == 0 && i + 4 <= text.size()) {
      const unsigned a = at(i), b = at(i + 1), c = at(i + 2), d = at(i + 3);
      // The break consumes nothing, so the slow path below meets the same four characters and can
      // skip a line break, handle padding or report the exact position.
      if ((a | b | c | d) & 64) break;
      const unsigned v = (a << 18) | (b << 12) | (c << 6) | d;
      const char bytes[3] = {static_cast<char>(v >> 16), static_cast<char>((v >> 8) & 0xff),
                             static_cast<char>(v & 0xff)};
      out.append(bytes, 3);
      i += 4;
    }
    // The fast loop may have used up the text, and text[i] would then lie past its end.
    if (i >= text.size()) break;
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Line breaks may fall inside a group; n and quad keep the part already read.
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Padding only in the third or fourth place of a group, and nothing but padding after it.
      if (n < 2) return fail(i);
      quad[n++] = 0;
      ++pad;
      if (n == 4) {
        for (size_t j = i + 1; j < text.size(); ++j) {
          if (text[j] != '\r' && text[j] != '\n') return fail(j);
        }
        // Each '=' costs one output byte: "TQ==" gives v = 0x4D0000 and only "M", while a single
        // '=' gives two bytes.
        unsigned v = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6);
        out += static_cast<char>(v >> 16);
        if (pad == 1) out += static_cast<char>((v >> 8) & 0xff);
        return out;
      }
      continue;
    }
    // Once a group has a '=', it can only be completed by another: "TQ=A" fails at byte 3.
    if (pad > 0) return fail(i);
    int d = decodeChar(c);
    if (d < 0) return fail(i);
    quad[n++] = static_cast<unsigned>(d);
    if (n == 4) {
      unsigned v = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      out += static_cast<char>(v >> 16);
      out += static_cast<char>((v >> 8) & 0xff);
      out += static_cast<char>(v & 0xff);
      n = 0;
    }
  }
  // Padding is required, so "TWF" fails with the text's length, 3, as the position.
  if (n != 0) return fail(text.size());
  return out;
}

std::string HexText(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char b : bytes) {
    // Where char is signed, a byte from 0x80 up would be negative and give a wrong index.
    auto u = static_cast<unsigned char>(b);
    out += digits[u >> 4];
    out += digits[u & 15];
  }
  return out;
}

std::string Md5Hex(std::string_view bytes, bool upper) { return digest(EVP_md5(), bytes, upper); }
std::string Sha1Hex(std::string_view bytes, bool upper) { return digest(EVP_sha1(), bytes, upper); }

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr);
}
Md5Stream::~Md5Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Md5Stream::Update(const void* data, size_t size) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, size);
}
std::string Md5Stream::HexDigest(bool upper) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // This finishes the context, which is set up only in the constructor, so one Md5Stream gives one
  // digest and takes no Update afterwards.
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out, &len);
  return HexText(std::string_view(reinterpret_cast<char*>(out), len), upper);
}

std::string RandomBytes(size_t n) {
  std::string out(n, '\0');
  if (n && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    // Keys and identifiers must never come from a weak source.
    std::fputs("secure random source failed\n", stderr);
    std::abort();
  }
  return out;
}

std::string RandomText(size_t n, std::string_view alphabet) {
  std::string out;
  if (alphabet.empty()) return out;
  out.reserve(n);
  // Bytes at or above the largest multiple of the alphabet size are drawn again, so every
  // character is equally likely.
  const unsigned limit = 256 - 256 % alphabet.size();
  while (out.size() < n) {
    // Eight spare bytes usually cover the rejected ones without another round; if not, the loop
    // asks again for what is still missing.
    std::string pool = RandomBytes(n - out.size() + 8);
    for (char b : pool) {
      auto u = static_cast<unsigned char>(b);
      // With ten characters the limit is 250. Keeping 250 to 255 would give the first six
      // characters an extra chance.
      if (u >= limit) continue;
      out += alphabet[u % alphabet.size()];
      if (out.size() == n) break;
    }
  }
  return out;
}

// n counts hex digits, not bytes. 256 is a multiple of 16, so no byte is rejected here.
std::string RandomHex(size_t n) { return RandomText(n, "0123456789abcdef"); }

}  // namespace zavropos::crypto
