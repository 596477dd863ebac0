// Small text helpers the receipt composers share (widths in display columns).
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::com::layout {

inline int W(std::string_view s) { return gfunc::DisplayWidth(s); }
inline std::string Blanks(int n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : ""; }
inline std::string Left(std::string_view s, int n) { return gfunc::PrintStrAlign(s, n, "Left"); }
inline std::string Right(std::string_view s, int n) { return gfunc::PrintStrAlign(s, n, "Right"); }
inline std::string Center(std::string_view s, int n) {
  return gfunc::PrintStrAlign(s, n, "Center");
}
// Padded behind to n columns by the shared padding rule; a wider text is kept whole.
inline std::string PadRight(std::string_view s, int n) { return gfunc::StrPad(s, n, " ", "1"); }
// The longest beginning that fits n columns by the shared cutting rule.
inline std::string Cut(std::string_view s, int n) { return gfunc::Substring(s, 0, n < 0 ? 0 : n); }
inline int Num(const std::string& s) { return gfunc::ToInt(gfunc::Loose(s)); }

inline std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}
inline std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}
inline std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

}  // namespace zavropos::com::layout
