// The frame adapters of the serial pricing scales: each finds the weight in the bytes collected so
// far. Positions count characters (an invalid byte is one), pieces are cut with Substring, numbers
// read with ToFloat32; lengths of the whole text count bytes. Patterns are compiled once, over
// bytes, with "any character" matching every byte but LF: the frames carry CR and other controls.
#include "zavropos/app/common/balancefatory/serial_adapters.h"

#include <re2/re2.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::balancefatory {
namespace {

using BD = BalanceData;
constexpr const char* kTimeout = "超时,未取到数据！";

// A weight field: letters in it are a garbled field, not an empty scale (ReadWeightField).
float read(std::string_view s) { return ReadWeightField(s); }

size_t byteAt(std::string_view s, int pos);

// read() of every character from position p: Substring keeps them all, and a control or
// non-ASCII character among them never reads as a number. `letters` off reads a piece that may
// hold the frame's marks as plain ToFloat32 (0 for no number), for an adapter that looks further.
float readRest(std::string_view s, int p, bool letters = true) {
  std::string_view rest = s.substr(byteAt(s, p));
  for (char c : rest)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return 0;
  return letters ? read(rest) : gfunc::ToFloat32(gfunc::Loose(rest));
}
int readInt(std::string_view s) { return gfunc::ToInt(gfunc::Loose(s)); }
std::string sub(std::string_view s, int start, int n) {
  if (start >= 0 && n >= 0) {
    size_t keep = (static_cast<size_t>(start) + static_cast<size_t>(n)) * 4;
    if (keep < s.size()) s = s.substr(0, keep);
  }
  return gfunc::Substring(s, start, n);
}
int len(std::string_view s) { return static_cast<int>(s.size()); }

// The byte length of the character at byte i: a valid UTF-8 sequence, or one byte that is not
// (an over-long form or a surrogate is not UTF-8 either).
size_t charLen(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n <= 1) return 1;
  if (i + n > s.size()) return 1;
  uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 1;
    cp = (cp << 6) | (d & 0x3F);
  }
  bool ok = !(n == 2 && cp < 0x80) && !(n == 3 && cp < 0x800) && !(n == 4 && cp < 0x10000) &&
            cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return ok ? n : 1;
}

// The text's characters, each as its bytes.
std::vector<std::string_view> chars(std::string_view s) {
  std::vector<std::string_view> out;
  for (size_t i = 0; i < s.size();) {
    size_t n = charLen(s, i);
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

// The byte offset where the last n characters begin (0 when the text has fewer), and whether it
// has at least n.
std::pair<size_t, bool> lastCharsStart(std::string_view s, size_t n) {
  std::vector<size_t> ring(n + 1, 0);
  size_t count = 0;
  for (size_t i = 0; i < s.size(); i += charLen(s, i)) ring[count++ % (n + 1)] = i;
  if (count < n) return {0, false};
  return {ring[(count - n) % (n + 1)], true};
}

// Whether the text has at least n characters.
bool atLeastChars(std::string_view s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size() && count < n; i += charLen(s, i)) ++count;
  return count >= n;
}

// The character position of a byte offset inside the text.
int charPos(std::string_view s, size_t byte) {
  int pos = 0;
  for (size_t i = 0; i < s.size() && i < byte; i += charLen(s, i)) ++pos;
  return pos;
}

// The byte offset of a character position (the text's size when it has fewer characters).
size_t byteAt(std::string_view s, int pos) {
  size_t i = 0;
  for (int p = 0; p < pos && i < s.size(); ++p) i += charLen(s, i);
  return std::min(i, s.size());
}

// Position of the first byte that is one of `set`, in characters; -1 when none.
int firstOf(std::string_view s, std::string_view set) {
  bool in[256] = {};
  for (char c : set) in[static_cast<unsigned char>(c)] = true;
  for (size_t i = 0; i < s.size(); ++i)
    if (in[static_cast<unsigned char>(s[i])]) return charPos(s, i);
  return -1;
}

int lastOf(std::string_view s, std::string_view what) {
  size_t at = s.rfind(what);
  return at == std::string_view::npos ? -1 : charPos(s, at);
}

bool has(std::string_view s, std::string_view what) { return s.find(what) != s.npos; }

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    if (at == s.npos) break;
    out.emplace_back(s.substr(from, at - from));
    from = at + sep.size();
  }
  out.emplace_back(s.substr(from));
  return out;
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  size_t i = 0;
  for (;;) {
    size_t at = s.find(from, i);
    if (at == s.npos) break;
    out.append(s.substr(i, at - i)).append(to);
    i = at + from.size();
  }
  out.append(s.substr(i));
  return out;
}

std::string trimSpace(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == s.npos) return "";
  size_t e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

// D of the ACS family: 100 when the till parameter scale_acs is exactly "1", else 1000.
float acsDivisor() {
  return gfunc::FindPosParam("scale_acs").value_or("") == "1" ? 100.0f : 1000.0f;
}

std::shared_ptr<const gfunc::PrintSettings> settings() { return gfunc::CurPrintParams.Load(); }

// A pattern over bytes: "." matches every byte but LF.
RE2::Options byteOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}
#define PATTERN(name, expr)                   \
  const RE2& name() {                         \
    static const RE2 re(expr, byteOptions()); \
    return re;                                \
  }
PATTERN(digitsAnyDigits, R"(\d+.\d+)")
PATTERN(ds781Frame, "@[@A-Za-z0-9_]\r\\d+.\\d+\r")
PATTERN(stgs, "ST,GS, *\\d+.\\d+,")
PATTERN(usgs, "US,GS, *\\d+.\\d+,")
PATTERN(wgt, "WGT:\\d *\\d+.\\d+P *\\d+.\\d+")
PATTERN(signedNumber, R"(-?\d+(?:\.\d+)?)")
PATTERN(pbxWeight, R"(\d\d\.\d\d\dkg)")
PATTERN(ps1xNumber, R"(\d{1,3}.\d{3})")
PATTERN(sFrameA,
        "\x02"
        "02\x1b"
        "0\x1b(\\d{5})\x1b\\d{6}\x1b\\d{6}\x03")
PATTERN(sFrameB,
        "\x02"
        "02\x1b"
        "1\x1b(\\d{5})\x1b\\d{6} \x1b\\d{6}\x03")
PATTERN(sUnder,
        "\x02"
        "02\x1b\\d\x1buuuuu\x1b")
PATTERN(sOver,
        "\x02"
        "02\x1b\\d\x1b\\^\\^\\^\\^\\^\x1b")
#undef PATTERN

// Every match of the pattern (its first group when it has one), in order.
std::vector<std::string> allMatches(std::string_view text, const RE2& re) {
  std::vector<std::string> out;
  re2::StringPiece in(text.data(), text.size());
  const bool grouped = re.NumberOfCapturingGroups() > 0;
  size_t pos = 0;
  while (pos <= in.size()) {
    re2::StringPiece m[2];
    if (!re.Match(in, pos, in.size(), RE2::UNANCHORED, m, grouped ? 2 : 1)) break;
    out.emplace_back(grouped ? m[1] : m[0]);
    size_t end = static_cast<size_t>(m[0].data() - in.data()) + m[0].size();
    pos = m[0].empty() ? end + 1 : end;
  }
  return out;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p;
  return out;
}

// A non-zero whole number as the first piece, divided by D.
BD firstPieceOverD(const std::vector<std::string>& pieces) {
  if (pieces.empty() || readInt(pieces[0]) == 0) return {};
  return {read(pieces[0]) / acsDivisor(), "", false};
}

BD blankSeparated(std::string_view text) {
  if (!has(text, " ")) return {};
  return firstPieceOverD(split(trimSpace(text), " "));
}

BD acs15(std::string_view t) {
  if (len(t) < 15) return {0, kTimeout, false};
  std::string field = sub(t, 2, 6);
  if (field.rfind("F", 0) == 0) return {0, "重量溢出！" + field, false};
  return {read(field), "", false};
}

BD acs15AbListen(std::string_view t) {
  if (len(t) < 7) return {};
  int m = firstOf(t, "\n\r");
  if (m >= 0 && m <= len(t) - 3) return {read(sub(t, m + 2, 5)) / acsDivisor(), "", false};
  return blankSeparated(t);
}

BD acs15Ab(std::string_view t) {
  if (!settings()->pos_is_AcsAa5a) return acs15AbListen(t);
  if (len(t) < 7) return {0, kTimeout, false};
  int m = firstOf(t, "\n\r");
  if (m >= 0 && m <= len(t) - 3) {
    std::string trimmed = trimSpace(t);
    std::vector<std::string> pieces = split(trimmed, "\n");
    for (auto& p : split(trimmed, "\r")) pieces.push_back(std::move(p));
    return firstPieceOverD(pieces);
  }
  return blankSeparated(t);
}

BD acs30ab(std::string_view t) {
  int m = firstOf(t, "\n\r");
  if (m < 0) return {0, kTimeout, false};
  if (len(t) < m + 8) return {0, "未知数据！" + std::string(t), false};
  return {read(sub(t, m + 2, 5)) / 1000.0f, "", false};
}

// ACSAa5a and TCS200: a K or G frame, else the first line as grams.
BD aa5aFamily(std::string_view t, float kgFactor, bool quiet) {
  if (len(t) > 10 && (has(t, "K") || has(t, "G"))) {
    int k = firstOf(t, "KG");
    return {read(sub(t, 3, k - 3)) * kgFactor, "", false};
  }
  std::string_view line = t.substr(0, std::min(t.find("\n\r"), t.size()));
  if (!line.empty()) {
    auto [at, four] = lastCharsStart(line, 3);
    if (four && at == 0) four = false;  // exactly three characters
    if (!four) return {read("0." + std::string(line)), "", false};
    return {read(std::string(line.substr(0, at)) + "." + std::string(line.substr(at))), "", false};
  }
  return {0, quiet ? "" : kTimeout, false};
}

BD acsAa5a(std::string_view t) { return aa5aFamily(t, 1.0f, settings()->pos_is_AcsAa5a); }

BD tcs200(std::string_view t) {
  auto s = settings();
  return aa5aFamily(t, s->pos_is_TcsDigit ? 1.0f : 10.0f, s->pos_is_Tcs200);
}

BD ab5aOver(std::string_view t, float d) {
  int m = firstOf(t, "\n\r");
  if (len(t) < 7 || m < 0 || m > len(t) - 3) return {0, kTimeout, false};
  return {read(sub(t, m + 2, 5)) / d, "", false};
}

BD acsAb5a(std::string_view t) { return ab5aOver(t, 1000.0f); }
BD casT7680(std::string_view t) { return ab5aOver(t, acsDivisor()); }

BD acsSY(std::string_view t) {
  if (t.empty()) return {0, "未取到数据", false};
  std::vector<std::string> frames = allMatches(t, sFrameA());
  bool ok = true;
  if (frames.empty()) {
    frames = allMatches(t, sFrameB());
    ok = false;
  }
  if (frames.empty()) {
    if (!allMatches(t, sUnder()).empty()) return {0, "欠载", false};
    if (!allMatches(t, sOver()).empty()) return {0, "过载", false};
    return {0, "未取到数据", false};
  }
  // One request yields one answer; when several stand in the text the latest counts.
  return {static_cast<float>(readInt(frames.back())) / 1000.0f, "", ok};
}

BD acs318(std::string_view t) {
  if (t.empty()) return {0, kTimeout, false};
  std::string rest = replaceAll(t, "\r\n", "");
  auto [last, any] = lastCharsStart(rest, 1);
  return {read(any ? std::string_view(rest).substr(0, last) : std::string_view()), "", false};
}

BD casPrPlus(std::string_view t) {
  const char* none = "未取到数据！请重试！";
  if (len(t) < 22 || !(has(t, "\n") || has(t, "\r"))) return {0, none, false};
  std::vector<std::string> pieces = split(t, "\n\r");
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
    if (chars(*it).size() == 20) return {read(sub(*it, 0, 6)) / 1000.0f, "", false};
  return {0, none, false};
}

BD casPrPlus30(std::string_view t) {
  std::vector<std::string> lines = split(t, "\n");
  if (lines.size() < 2) return {};
  if (atLeastChars(lines[1], 8)) return {read(sub(lines[1], 0, 8)), "", false};
  return {read(t), "", false};
}

BD dibalG100(std::string_view t) {
  int cr = firstOf(t, "\r");
  if (len(t) < 8 || cr <= 0) return {0, kTimeout, false};
  return {read(sub(t, 0, 7)), "", false};
}

BD ds1x(std::string_view t) {
  if (len(t) < 11 || !(has(t, "\x01") || has(t, "\x02"))) return {0, kTimeout, false};
  int s = firstOf(t, "\x01\x02");
  std::string field = sub(t, s + 3, 7);
  if (field.rfind("1", 0) == 0) return {0, "重量溢出！" + field, false};
  return {read(field), "", false};
}

BD ds781(std::string_view t) {
  const char* none = "未取到数据";
  if (t.empty()) return {0, none, false};
  std::vector<std::string> frames = allMatches(t, ds781Frame());
  if (frames.empty()) {
    if (has(t, "UF")) return {0, "UF", false};
    if (has(t, "OF")) return {0, "OF", false};
    return {0, none, false};
  }
  for (const auto& f : frames)
    if (f[1] == 'A' || f[1] == 'B' || f[1] == 'C') return {0, none, false};
  return {read(joined(allMatches(joined(frames), digitsAnyDigits()))), none, false};
}

BD ds788(std::string_view t) {
  if (t.empty()) return {0, "WNS", false};
  if (len(t) < 10) return {0, "未取到数据2！请重试！", false};
  int a = firstOf(t, "AB");
  if (a < 0) a = firstOf(t, "@");
  if (a < 0) a = firstOf(t, "C");
  if (a < 0 || a > len(t) - 10) return {0, "未取到数据3！请重试！", false};
  return {read(sub(t, a + 3, 7)), "", false};
}

BD jscahw15d(std::string_view t) {
  const char* unknown = "未知数据！";
  if (t.empty()) return {0, "未取到数据", false};
  if (has(t, "%") || has(t, "tj") || has(t, "hj")) return {0, unknown, false};
  if (has(t, "-")) return {0, "负载", false};
  std::vector<std::string> frames = allMatches(t, stgs());
  if (frames.empty()) frames = allMatches(t, usgs());
  if (auto w = allMatches(t, wgt()); !w.empty()) frames = std::move(w);
  if (frames.empty()) return {0, unknown, false};
  return {read(joined(allMatches(frames.back(), digitsAnyDigits()))), unknown, false};
}

BD os2cx(std::string_view t) {
  if (len(t) < 15) return {0, kTimeout, false};
  std::string field = sub(t, 2, 8);
  if (field.rfind("F", 0) == 0) return {0, "重量溢出！" + field, false};
  if (field.rfind("U", 0) == 0) return {0, "重量不稳定！" + field, false};
  return {readRest(field, 2), "", false};
}

BD os2x(std::string_view t) {
  if (len(t) < 15) return {0, kTimeout, false};
  // The frame's marks ("S", "U") make the first read no number; the numbers are looked for below.
  float w = readRest(t, 2, false);
  if (w != 0) return {w, "", false};
  std::string cut(t);
  for (const char* mark : {"S", "U"}) {
    if (!has(t, mark)) continue;
    int p = lastOf(t, mark);
    if (p > 0) cut = sub(t, p - 1, len(t) - p - 2);
    break;
  }
  std::printf("readval1:\n%.*s\n%s\n", len(t), t.data(), cut.c_str());
  std::fflush(stdout);
  BD out{0, "未知数据！" + std::string(t), false};
  if (atLeastChars(cut, 11)) {
    std::vector<std::string> numbers = allMatches(cut, signedNumber());
    out.Weight = read(joined(numbers));
    out.Ok = !numbers.empty();
  }
  return out;
}

BD pbx(std::string_view t) {
  if (len(t) < 15) return {0, kTimeout, false};
  std::string nums;
  for (const auto& m : allMatches(t, pbxWeight())) nums += m.substr(0, m.size() - 2);
  return {read(nums), "", false};
}

BD ps1xd(std::string_view t) {
  if (!atLeastChars(t, 5)) return {0, kTimeout, false};
  std::string dotted = replaceAll(t, ",", ".");
  return {read(joined(allMatches(dotted, ps1xNumber()))), "", false};
}

BD ps1x(std::string_view t) {
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return ps1xd(t);
}

BD tcs15(std::string_view t) {
  if (!atLeastChars(t, 9)) return {};
  std::string piece = sub(t, 1, 8);
  auto cs = chars(piece);
  std::string reversed;
  for (auto it = cs.rbegin(); it != cs.rend(); ++it) reversed += *it;
  return {read(reversed), "", false};
}

BD ttL10pc(std::string_view t) {
  int b = firstOf(t, "\r\n");
  if (b <= 0) return {0, kTimeout, false};
  std::vector<std::string> pieces = split(replaceAll(t, "\r\n", "@"), "@");
  if (pieces.size() < 2 || !atLeastChars(pieces[1], 13)) return {0, kTimeout, false};
  return {read(replaceAll(sub(pieces[1], 5, 7), "P", "")), "", false};
}

struct Fn final : BalanceFunc {
  explicit Fn(BD (*f)(std::string_view)) : fn(f) {}
  BD GetData(std::string_view text) const override { return fn(text); }
  BD (*fn)(std::string_view);
};

}  // namespace

const BalanceFunc* SerialAdapter(std::string_view code) {
  static const struct {
    std::string_view code;
    Fn fn;
  } table[] = {
      {"ACS15", Fn(acs15)},
      {"ACS15Ab", Fn(acs15Ab)},
      {"ACS30AB", Fn(acs30ab)},
      {"ACSAa5a", Fn(acsAa5a)},
      {"ACSAb5a", Fn(acsAb5a)},
      {"ACSSY", Fn(acsSY)},
      {"ACS_318", Fn(acs318)},
      {"CAS_PR_PLUS", Fn(casPrPlus)},
      {"CAS_PR_PLUS_30", Fn(casPrPlus30)},
      {"CAS_T_76_80", Fn(casT7680)},
      {"DIBALG100", Fn(dibalG100)},
      {"DS1X", Fn(ds1x)},
      {"DS781DIGI", Fn(ds781)},
      {"DS788DIGI", Fn(ds788)},
      {"JSCAHW15D", Fn(jscahw15d)},
      {"L10PC", Fn(jscahw15d)},
      {"OS2CX", Fn(os2cx)},
      {"OS2X", Fn(os2x)},
      {"PBX", Fn(pbx)},
      {"PS1X", Fn(ps1x)},
      {"PS1XD", Fn(ps1xd)},
      {"TCS200", Fn(tcs200)},
      {"TCS_15", Fn(tcs15)},
      {"TT_L10PC", Fn(ttL10pc)},
      {"XK3190_A15", Fn(tcs15)},
  };
  for (const auto& row : table)
    if (row.code == code) return &row.fn;
  return nullptr;
}

BalanceData ListenData(std::string_view text) { return acs15AbListen(text); }

BalanceData PS1XFrame(std::string_view text) { return ps1xd(text); }

}  // namespace zavropos::balancefatory
