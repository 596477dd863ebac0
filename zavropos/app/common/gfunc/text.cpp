// Text, column, masking, identifier and scramble helpers.
#include "zavropos/app/common/gfunc/text.h"

#include <utf8proc.h>

#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::gfunc {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Code points of the text; each byte that does not start a valid sequence is one U+FFFD.
std::vector<char32_t> runes(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back(kReplacement);
      n = 1;
    } else {
      out.push_back(static_cast<char32_t>(cp));
    }
    p += n;
    left -= n;
  }
  return out;
}

void append(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<char*>(buf), static_cast<size_t>(n));
}

std::string text(const std::vector<char32_t>& rs) {
  std::string out;
  for (char32_t r : rs) append(out, r);
  return out;
}

int utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

int charWidth(char32_t cp) { return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)); }

char32_t valid(int64_t cp) {
  if (cp < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return static_cast<char32_t>(cp);
}

// Shift of the scramble at position i of n characters.
int64_t shift(size_t n, size_t i) { return 2 * static_cast<int64_t>(n - i) - 6; }

}  // namespace

namespace textdetail {
std::string finish(std::string s) { return s == "{}" ? "" : s; }
}  // namespace textdetail

std::string DateTimeText(os::TimePoint t) {
  std::tm tm = os::LocalTime(t);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string ToString(const Loose& v) {
  switch (v.kind()) {
    case Loose::Kind::Text:
      return textdetail::finish(v.text());
    case Loose::Kind::Int32:
      return std::to_string(v.int32());
    case Loose::Kind::Int64:
      return std::to_string(v.int64());
    case Loose::Kind::Float32:
      return FloatText(v.float32());
    case Loose::Kind::Float64:
      return DoubleText(v.float64());
    case Loose::Kind::Bool:
      return v.boolean() ? "true" : "false";
    default:
      return "";
  }
}

int DisplayWidth(std::string_view s) {
  int width = 0;
  utf8proc_int32_t state = 0;
  bool first = true;
  bool clusterCounted = false;
  char32_t prev = 0;
  for (char32_t cp : runes(s)) {
    bool newCluster =
        first || utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                                  static_cast<utf8proc_int32_t>(cp), &state);
    if (newCluster) clusterCounted = false;
    if (!clusterCounted) {
      int w = charWidth(cp);
      if (w > 0) {
        width += w;
        clusterCounted = true;
      }
    }
    prev = cp;
    first = false;
  }
  return width;
}

std::string Substring(std::string_view s, int start, int length) {
  if (length < 0) length = 0;
  if (start < 0) return std::string(s);
  std::vector<char32_t> rs = runes(s);
  if (static_cast<size_t>(start) >= rs.size()) return "";
  size_t end = std::min(rs.size(), static_cast<size_t>(start) + static_cast<size_t>(length));
  int budget = length;
  std::string out;
  for (size_t i = static_cast<size_t>(start); i < end; ++i) {
    budget -= charWidth(rs[i]) < utf8Length(rs[i]) ? 2 : 1;
    if (budget < 0) break;
    append(out, rs[i]);
  }
  return out;
}

// The padding width is n - W whatever the text holds: a text of six or more double-width
// characters padded as if each took one and a half columns ran three and more columns past the
// line's width, pushing its line (a longer item name, a merchant's header) out of the receipt's
// columns.
std::string StrPad(std::string_view s, int n, std::string_view fill, std::string_view side) {
  const int r = static_cast<int>(runes(s).size());
  if (n <= r) return std::string(s);
  const int w = DisplayWidth(s);
  const int wf = DisplayWidth(fill);
  const int p = n - w;
  if (p <= 0 || wf == 0) return std::string(s);
  std::string_view f = fill;
  if (wf > p) {
    size_t drop = std::min(f.size(), static_cast<size_t>(wf - p));
    // Never start inside a character: skip continuation bytes left by the cut.
    while (drop < f.size() && (static_cast<unsigned char>(f[drop]) & 0xC0) == 0x80) ++drop;
    f.remove_prefix(drop);
  }
  const int reps = (p + wf - 1) / wf;
  std::string pad;
  for (int i = 0; i < reps; ++i) pad += f;
  return side == "1" ? std::string(s) + pad : pad + std::string(s);
}

std::string PrintStrAlign(std::string_view s, int n, std::string_view alignment) {
  if (n == 0) return "";
  const int w = DisplayWidth(s);
  if (w >= n) return std::string(s);
  if (alignment == "Right") return StrPad(s, n, " ", "0");
  if (alignment == "Center") {
    std::string lead = StrPad("", (n - w) / 2, " ", "0");
    return StrPad(lead + std::string(s), n, " ", "1");
  }
  return StrPad(s, n, " ", "1");
}

bool IsBarCode(std::string_view s) {
  if (s.size() != 13 || s.substr(0, 2) != "69") return false;
  for (char c : s.substr(2)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string Md5Utf8(std::string_view s) { return crypto::Md5Hex(s, false); }

std::string GetGuid() {
  std::string b = crypto::RandomBytes(16);
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);
  return crypto::HexText(b, false);
}

std::string HideVipName(std::string_view name) {
  if (name.empty()) return "";
  std::vector<char32_t> rs = runes(name);
  std::string out;
  append(out, rs.front());
  out += "**";
  if (rs.size() > 2) append(out, rs.back());
  return out;
}

std::string HideMobileNum(std::string_view mobile) {
  if (mobile.empty()) return "";
  if (mobile.size() > 10) {
    std::vector<char32_t> rs = runes(mobile);
    std::string out;
    for (size_t i = 0; i < 3 && i < rs.size(); ++i) append(out, rs[i]);
    out += "****";
    for (size_t i = 7; i < rs.size(); ++i) append(out, rs[i]);
    return out;
  }
  if (mobile.size() >= 2) {
    // The first two bytes, backed off to a character boundary so that the text stays UTF-8
    // (a cut character would make the JSON to the pages fail).
    size_t cut = 2;
    while (cut > 0 && cut < mobile.size() &&
           (static_cast<unsigned char>(mobile[cut]) & 0xC0) == 0x80) {
      --cut;
    }
    if (cut == 0) {
      std::vector<char32_t> rs = runes(mobile);
      std::string first;
      append(first, rs.front());
      return first + "***";
    }
    return std::string(mobile.substr(0, cut)) + "***";
  }
  return std::string(mobile) + "**";
}

std::string Encrypt(std::string_view s) {
  if (s.empty()) return "";
  std::vector<char32_t> rs = runes(s);
  std::vector<char32_t> out(rs.rbegin(), rs.rend());
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = valid(static_cast<int64_t>(out[i]) + shift(out.size(), i));
  }
  return text(out);
}

std::string Decrypt(std::string_view s) {
  if (s.empty()) return "";
  std::vector<char32_t> rs = runes(s);
  for (size_t i = 0; i < rs.size(); ++i) {
    rs[i] = valid(static_cast<int64_t>(rs[i]) - shift(rs.size(), i));
  }
  return text(std::vector<char32_t>(rs.rbegin(), rs.rend()));
}

}  // namespace zavropos::gfunc

namespace zavropos::gfunc {

std::string PercentEncode(std::string_view value, std::string_view keep) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~' ||
        keep.find(static_cast<char>(c)) != std::string_view::npos) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

}  // namespace zavropos::gfunc
