// The engine's view of the till's settings, and the text and time helpers of its rules.
#include "zavropos/app/pubConsole/promote/settings.h"

#include <cstdio>

#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::promote {

// Gathers the till's parameters, identity and pricing moments into one Settings value, and
// supplies the date and text helpers used with them. CurrentSettings turns the product-code lists
// into flags through ListsCode, and takes the clock once so that Now and Reference come from the
// same instant. ReferenceTime swaps in the training date by building a text and reading it back
// with ReadDateTime. A date or time of day that cannot be read ends as ZeroTime(), which callers
// can compare like any other moment.
Settings CurrentSettings() {
  Settings s;
  auto sale = gfunc::CurSaleParams.Load();
  s.sum_item = sale->sum_item;
  s.pos_return_tj = sale->pos_return_tj;
  s.pos_vip_dct_item = sale->pos_vip_dct_item;
  s.pos_ps_nopu = sale->pos_ps_nopu;
  s.discount_by_cuxiao = sale->discount_by_cuxiao;
  s.studydisplay = sale->studydisplay;
  s.QtyDecimals = sale->QtyDecimals;
  auto print = gfunc::CurPrintParams.Load();
  s.pos_no_changeitem = print->pos_no_changeitem;
  s.unen_dis_nodis = print->unen_dis_nodis;
  s.ExactBrand = print->PromotionBrandSixDigits;
  s.JoinFull = print->pos_amt_join_full;
  s.pos_cx_ma_sepcitemex = print->pos_cx_ma_sepcitemex;
  s.Cloud = gvar::CurProductType.Get() == "3";
  s.BranchNo = gvar::CurBranchNo.Get();
  s.StoreNo = gvar::CurPosStore.Get();
  // A till without a store number of its own works under its branch number.
  if (s.StoreNo.empty()) s.StoreNo = s.BranchNo;
  const std::string id = gvar::CurProductID.Get();
  auto codes = gfunc::GetPromotionProductCodes();
  // ListsCode is case-sensitive, so the case of the code matters: some lists are searched with the
  // lower-cased code, some with the code as it stands, and two with both.
  s.KeepItemSpecialPrice = ListsCode(codes.KeepItemSpecialPriceProductIDs, Lower(id));
  s.MemberResetKeep = ListsCode(codes.MemberResetKeepProductIDs, id);
  s.NoPointsMarkOff = ListsCode(codes.NoPointsMarkOffProductIDs, id);
  s.DiscountGateA = ListsCode(codes.DiscountGateProductIDs, id);
  s.DiscountGateB = ListsCode(gfunc::GetProductCodeLists().ProductCodeListB, id);
  s.PeOddPieceMark = ListsCode(codes.PeOddPieceMarkProductIDs, id) ||
                     ListsCode(codes.PeOddPieceMarkProductIDs, Lower(id));
  s.AmountOrder = ListsCode(codes.AmountOrderProductIDs, Lower(id));
  s.FlReturnExclude = ListsCode(codes.FlReturnExcludeProductIDs, id) ||
                      ListsCode(codes.FlReturnExcludeProductIDs, Lower(id));
  s.SpecialPriceExclude = ListsCode(codes.SpecialPriceExcludeProductIDs, Lower(id));
  s.pos_amt_on_source = print->pos_amt_on_source;
  s.ext_gi_pm_1 = print->ext_gi_pm_1;
  s.Now = os::Now();
  // Reference is cut to whole seconds inside ReferenceTime, while Now keeps its fraction.
  s.Reference = ReferenceTime(s.studydisplay, gvar::StudyProDate.Get(), s.Now);
  return s;
}

os::TimePoint ZeroTime() {
  static const os::TimePoint zero = os::FromLocal(1, 1, 1);
  return zero;
}

os::TimePoint ReferenceTime(bool training, const std::string& studyDate, os::TimePoint now) {
  // Windows are inclusive to the second: a moment inside the last second still lies in them.
  now = std::chrono::floor<std::chrono::seconds>(now);
  if (!training || studyDate.empty()) return now;
  std::tm tm = os::LocalTime(now);
  char hms[48];
  std::snprintf(hms, sizeof hms, " %02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  os::TimePoint t;
  // With training date 2024-05-01 and a clock at 14:30:05 the text read is "2024-05-01 14:30:05".
  // Anything after the tenth character of the date is dropped; a shorter date fails the length
  // check of ReadDateTime.
  if (!ReadDateTime(studyDate.substr(0, 10) + hms, t)) return ZeroTime();
  return t;
}

std::string DateTimeText(os::TimePoint t) {
  std::tm tm = os::LocalTime(t);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

namespace {

// Reads exactly n digits and accepts neither sign nor blank. The bounds test comes before the
// character is read, so a short text fails; `out` may then hold a partial number.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

// The size test must stay first, as it keeps the direct accesses to the two colons in range.
// 24:00:00 and a 60th second are refused.
bool readClock(std::string_view s, size_t at, int& h, int& m, int& sec) {
  return s.size() == at + 8 && digits(s, at, 2, h) && s[at + 2] == ':' && digits(s, at + 3, 2, m) &&
         s[at + 5] == ':' && digits(s, at + 6, 2, sec) && h < 24 && m < 60 && sec < 60;
}

}  // namespace

// `t` is written only on success, so a caller's earlier value survives a text that does not read.
bool ReadDateTime(std::string_view text, os::TimePoint& t) {
  int y, mo, d, h, mi, sec;
  if (text.size() != 19 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, mo) ||
      text[7] != '-' || !digits(text, 8, 2, d) || text[10] != ' ' ||
      !readClock(text, 11, h, mi, sec))
    return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
  os::TimePoint r = os::FromLocal(y, mo, d, h, mi, sec);
  std::tm back = os::LocalTime(r);
  // A day the month does not have rolls over into the next month, so comparing day and month after
  // the round trip exposes it.
  if (back.tm_mday != d || back.tm_mon + 1 != mo) return false;  // 31 February
  t = r;
  return true;
}

os::TimePoint TimeOfDayOn(os::TimePoint day, std::string_view hms) {
  std::tm tm = os::LocalTime(day);
  // Only the date part of `day` counts: any moment on 18 March with "08:30:00" gives 08:30:00 of
  // 18 March.
  if (hms.empty()) return os::FromLocal(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  int h, m, s;
  if (!readClock(hms, 0, h, m, s)) return ZeroTime();
  return os::FromLocal(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, h, m, s);
}

bool ListsCode(std::string_view list, std::string_view code) {
  if (code.empty()) return false;
  // The enclosing slashes force a whole-code match: "12" is found in "/12/34/" but not in "/123/".
  std::string needle = "/" + std::string(code) + "/";
  return list.find(needle) != std::string_view::npos;
}

// Changes the bytes a to z only, whatever the locale, so multi-byte UTF-8 characters pass through
// intact.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string TrimBlanks(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // A text of blanks alone leaves here, before the length below would be computed from npos.
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Equal lengths are also what keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool StartsWithFold(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualFold(s.substr(0, prefix.size()), prefix);
}

}  // namespace zavropos::promote
