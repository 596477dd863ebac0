// The frame every receipt shares: number format, wrapping, paper and column widths, English
// captions, and the header and footer of a sale receipt.
#include <array>
#include <cstdio>
#include <mutex>

#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/layout_text.h"
#include "zavropos/app/common/utils/com/pictures.h"

namespace zavropos::com {
namespace {

using namespace layout;

// An error and an unwritten picture both become "", which PrintFooterLines takes as no picture to
// queue.
std::string qrPath(const std::string& text) {
  auto r = BuildPrintPic(text);
  return r.ok() ? *r : "";
}
std::string barcodePath(const std::string& text) {
  auto r = BuildPrintPic2(text);
  return r.ok() ? *r : "";
}

// Guards footerPictures, which SetFooterPictures replaces and PrintFooterLines copies.
std::mutex picturesMutex;
FooterPictures footerPictures{qrPath, barcodePath};

// With these fonts a 32 or 40 column paper gets its line length from the font size; with another
// font the configured width stands, except for held bills.
bool isStandardFont(const std::string& f) {
  return f == "宋体" || f == "黑体" || f == "隶书" || f == "楷体_GB2312";
}

// The payment time "yyyy-mm-dd hh:mm:ss" as printed; an unreadable one is the zero time.
std::string timeText(const std::string& t) {
  static const char* kZero = "0001-01-01 00:00:00";
  // Tests the shape, not the calendar: 19 bytes, digits everywhere but at the separators.
  // PrintSheetNo relies on this length when it cuts off the seconds.
  if (t.size() != 19) return kZero;
  for (size_t i = 0; i < 19; ++i) {
    const char c = t[i];
    const bool sep = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
    if (sep) {
      // Positions 4 and 7 need "-", position 10 a blank, and 13 and 16 a ":".
      const char want = i == 10 ? ' ' : (i < 10 ? '-' : ':');
      if (c != want) return kZero;
    } else if (c < '0' || c > '9') {
      return kZero;
    }
  }
  return t;
}

// English captions, longest keys first so that a key is never replaced inside a longer one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kTags = {{
    {"人民币现金:", "Cash:"},
    {"货号/品名", "Item/Description"},
    {"折让金额:", "Discount:"},
    {"实收金额:", "Sub Total:"},
    {"交易类型", "Transaction Type"},
    {"会员卡号:", "Members:"},
    {"会员姓名:", "Name:"},
    {"本次积分:", "Point:"},
    {"会员电话:", "Tel:"},
    {"剩余积分:", "Remaining:"},
    {"退货款项:", "Refund:"},
    {"收银台号：", "Cash-Desk:"},
    {"原价总计:", "Grand Total:"},
    {"人民币现金", "Cash"},
    {"信用卡:", "Credit Card:"},
    {"会员卡:", "Members:"},
    {"收银员:", "Cashier:"},
    {"营业员:", "Sales:"},
    {"预付订金", "Deposit"},
    {"订金重打", "Deposit Reprint"},
    {"订金返还", "Deposit Refund"},
    {"订金金额", "Deposit"},
    {"客户名称", "Name"},
    {"客户电话", "Tel"},
    {"客户地址", "Address"},
    {"提货日期", "Delivery Date"},
    {"客户签名", "Signature"},
    {"小票重打印", "Duplicate"},
    {"澜岳软件", "VREL"},
    {"门店:", "Branch:"},
    {"分店:", "Branch:"},
    {"仓库:", "Stock:"},
    {"数量:", "Total(Qty):"},
    {"合计:", "Total:"},
    {"原价:", "Original price:"},
    {"付款:", "Payment:"},
    {"找零:", "Change:"},
    {"金额：", "Amount:"},
    {"时间：", "Date:"},
    {"品名", "Description"},
    {"货号", "item"},
    {"单价", "Price"},
    {"数量", "Qty"},
    {"小计", "Amount"},
    {"备注", "Note"},
    {"折率", "Discount rate"},
}};

}  // namespace

// Applies to footers composed afterwards. A function left empty is allowed: PrintFooterLines tests
// it and queues no picture.
void SetFooterPictures(FooterPictures pictures) {
  std::lock_guard lock(picturesMutex);
  footerPictures = pictures;
}

std::string format(int decimals, double value) {
  // Only 0, 1, 3 and 4 are taken as given; anything else, negative numbers included, means two
  // decimals, so format(7, 1.5) gives "1.50".
  if (decimals != 0 && decimals != 1 && decimals != 3 && decimals != 4) decimals = 2;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// Appends `text` cut into pieces of at most `width` columns as W measures them. If every letter
// counts one column, "ABCDEFG" at width 3 becomes "ABC", "DEF" and "G". There is no search for
// word ends.
void PrintIn(Lines& lines, int width, std::string_view text) {
  std::string rest(text);
  while (W(rest) > width) {
    // The longest leading run that fits; at least one character.
    size_t take = 0;
    int used = 0;
    size_t i = 0;
    while (i < rest.size()) {
      size_t len = 1;
      // The first byte of a UTF-8 character gives its length: 0xE5 is at least 0xE0 and below
      // 0xF0, so three bytes are taken together and no character is split.
      const unsigned char c = static_cast<unsigned char>(rest[i]);
      if (c >= 0xF0)
        len = 4;
      else if (c >= 0xE0)
        len = 3;
      else if (c >= 0xC0)
        len = 2;
      // A sequence cut off at the end of the text is shortened to the bytes that are there.
      if (i + len > rest.size()) len = rest.size() - i;
      const int cw = W(std::string_view(rest).substr(i, len));
      if (used + cw > width) break;
      used += cw;
      i += len;
      take = i;
    }
    // The first character alone is wider than the line. It is taken anyway, with its continuation
    // bytes, because the loop would otherwise never advance.
    if (take == 0) {
      take = 1;
      while (take < rest.size() && (static_cast<unsigned char>(rest[take]) & 0xC0) == 0x80) ++take;
    }
    lines.push_back(rest.substr(0, take));
    rest.erase(0, take);
  }
  // The remainder fits. Being pushed unconditionally, it makes an empty text yield one empty line,
  // which is why callers test for empty first.
  lines.push_back(rest);
}

// The columns a line really holds, derived from the configured paper width and, for the standard
// fonts, the font size. Wrapping, centring and the column widths all build on it.
int Composer::GetPaperCharLen() const {
  const auto& p = *env_.print;
  int w = Num(p.xp_prt_len);
  // A held bill ignores font and size: 32 becomes 29 and other widths stay.
  if (env_.heldBill) return w == 32 ? 29 : w;
  if (!is32Or40Paper()) return w;
  // This default matters for 32 column paper printed without select_win_print: 9 is above 8, so
  // the line holds 29. Paper of 40 returns early in that case.
  int f = 9;
  if (p.select_win_print) {
    f = Num(p.print_fontsize);
  } else if (w == 40) {
    return 40;
  }
  // Here the width is 32 or 40, and larger type leaves fewer columns: 40 column paper holds 50 at
  // size 8, 36 at size 11 and 32 from size 13 on.
  if (w == 32) return f <= 8 ? 32 : 29;
  if (f <= 8) return 50;
  if (f <= 10) return 40;
  if (f == 11) return 36;
  if (f == 12) return 34;
  return 32;
}

bool Composer::is32Or40Paper() const {
  const int w = Num(env_.print->xp_prt_len);
  // A held bill qualifies by width alone; other receipts also need a standard font.
  if (env_.heldBill) return w == 32 || w == 40;
  return isStandardFont(env_.print->print_fontname) && (w == 32 || w == 40);
}

Widths Composer::DynamicLen(bool split) const {
  // With `split` the cells share one row, as the caption does: 5 + 8 + 7 + 9 = 29. Without it many
  // sets give the name the full line and spread the figures over the next: 13 + 7 + 9 = 29.
  const auto& s = *env_.print;
  const int p = GetPaperCharLen();
  const int i = Num(s.xp_item_len), r = Num(s.xp_prc_len), q = Num(s.xp_qty_len),
            a = Num(s.xp_cnt_len);
  const Widths configured{i, r, 0, q, a, 0};
  // `ns` and `cn` never hold together: both need prt_cn_line_flag "1", and pos_prn_source decides
  // between them.
  const bool ns = s.prt_cn_line_flag == "1" && s.pos_prn_source == "1";
  const bool cn = s.prt_cn_line_flag == "1" && !ns;
  // A substring search, so "2", "4" and "5" match, and an empty setting does too.
  const bool in = std::string_view("2/4/5").find(s.pos_prn_itemname) != std::string_view::npos;
  auto w4 = [](int n, int pr, int qt, int am) { return Widths{n, pr, 0, qt, am, 0}; };
  const int enabled = (r >= 1) + (q >= 1) + (a >= 1);
  // Without a name column, or with fewer than two of price, quantity and amount, there is nothing
  // to share out and the configured widths stand.
  if (i < 1 || enabled < 2) return configured;
  if (enabled == 3) {
    switch (p) {
      case 29:
        return split ? w4(5, 8, 7, 9) : w4(29, 13, 7, 9);
      case 32:
        return split ? w4(5, 9, 9, 9) : w4(32, 14, 9, 9);
      case 34:
        if (ns) return split ? w4(5, 16, 6, 7) : w4(34, 21, 6, 7);
        if (cn && !in) return split ? w4(5, 15, 8, 8) : w4(34, 20, 8, 8);
        if (in) return split ? w4(5, 15, 8, 8) : w4(11, 7, 8, 8);
        return w4(11, 7, 8, 8);
      case 36:
        if (ns) return split ? w4(5, 16, 7, 8) : w4(36, 21, 7, 8);
        if (cn && !in) return split ? w4(5, 15, 8, 8) : w4(36, 20, 8, 8);
        if (in) return split ? w4(5, 15, 8, 8) : w4(12, 8, 8, 8);
        return w4(14, 8, 6, 8);
      case 38:
        if (ns || (cn && !in)) return split ? w4(5, 17, 7, 9) : w4(38, 22, 7, 9);
        if (in) return split ? w4(5, 17, 7, 9) : w4(14, 8, 7, 9);
        return w4(14, 8, 7, 9);
      case 40:
        if (ns || (cn && !in)) return split ? w4(5, 19, 8, 8) : w4(40, 24, 8, 8);
        if (in) return split ? w4(5, 19, 8, 8) : w4(16, 8, 8, 8);
        return w4(16, 8, 8, 8);
      default:
        return configured;
    }
  }
  // Exactly two of price, quantity and amount: cells name/price/qty/amount by the disabled one.
  const int off = r < 1 ? 1 : (q < 1 ? 2 : 3);  // 1 price, 2 quantity, 3 amount
  // One set of widths for a line length and a disabled column. The sets named `cnOff` and `nsOff`
  // serve the layout without `split`, `nsOn` the one with it, and `base` is what remains when no
  // special case applies.
  struct Row {
    int p;
    int off;
    Widths base, cnOff, nsOff, nsOn;
  };
  static const Row kRows[] = {
      {29,
       3,
       {13, 8, 0, 8, 0, 0},
       {29, 21, 0, 21, 0, 0},
       {29, 21, 0, 21, 21, 0},
       {5, 16, 0, 16, 16, 0}},
      {29,
       1,
       {13, 0, 0, 8, 8, 0},
       {29, 0, 0, 21, 8, 0},
       {29, 0, 0, 21, 21, 0},
       {5, 0, 0, 16, 16, 0}},
      {29, 2, {13, 8, 0, 0, 8, 0}, {29, 21, 0, 0, 8, 0}, {29, 21, 0, 0, 0, 0}, {5, 16, 0, 0, 0, 0}},
      {32,
       3,
       {15, 9, 0, 9, 0, 0},
       {32, 24, 0, 24, 0, 0},
       {32, 23, 0, 23, 0, 0},
       {5, 18, 0, 18, 0, 0}},
      {32, 1, {15, 0, 0, 9, 8, 0}, {32, 0, 0, 24, 8, 0}, {32, 0, 0, 23, 9, 0}, {5, 0, 0, 18, 9, 0}},
      {32, 2, {15, 9, 0, 0, 8, 0}, {32, 24, 0, 0, 8, 0}, {32, 23, 0, 0, 9, 0}, {5, 18, 0, 0, 9, 0}},
      {34,
       3,
       {10, 8, 0, 8, 0, 0},
       {34, 24, 0, 24, 0, 0},
       {34, 23, 0, 23, 0, 0},
       {5, 18, 0, 18, 0, 0}},
      {34, 1, {10, 0, 0, 8, 8, 0}, {34, 0, 0, 24, 8, 0}, {34, 0, 0, 23, 9, 0}, {5, 0, 0, 18, 9, 0}},
      {34, 2, {10, 8, 0, 0, 8, 0}, {34, 24, 0, 0, 8, 0}, {34, 23, 0, 0, 9, 0}, {5, 18, 0, 0, 9, 0}},
      {36,
       3,
       {16, 10, 0, 10, 0, 0},
       {36, 26, 0, 26, 0, 0},
       {36, 26, 0, 26, 0, 0},
       {5, 21, 0, 21, 0, 0}},
      {36,
       1,
       {16, 0, 0, 10, 10, 0},
       {36, 0, 0, 26, 10, 0},
       {36, 0, 0, 26, 26, 0},
       {5, 0, 0, 21, 21, 0}},
      {36,
       2,
       {16, 10, 0, 0, 10, 0},
       {36, 26, 0, 0, 10, 0},
       {36, 26, 0, 0, 26, 0},
       {5, 21, 0, 0, 21, 0}},
      {40,
       3,
       {24, 8, 0, 8, 8, 0},
       {40, 32, 0, 32, 8, 0},
       {40, 30, 0, 30, 10, 0},
       {5, 25, 0, 25, 10, 0}},
      {40,
       1,
       {24, 0, 0, 8, 8, 0},
       {40, 0, 0, 32, 8, 0},
       {40, 0, 0, 30, 10, 0},
       {5, 0, 0, 25, 10, 0}},
      {40,
       2,
       {24, 8, 0, 0, 8, 0},
       {40, 32, 0, 0, 8, 0},
       {40, 30, 0, 0, 10, 0},
       {5, 25, 0, 0, 10, 0}},
  };
  // The tests run from special to general. For a line of 32 without quantity, `split` and `ns`
  // reach `nsOn`: 5 for the name, 18 for the price and 9 for the amount, together 32.
  for (const Row& row : kRows) {
    if (row.p != p || row.off != off) continue;
    if (!split && cn && !in) return row.cnOff;
    if (!split && ns) return row.nsOff;
    if (split && ns) return row.nsOn;
    // The `ns` case has already returned, so this covers the other split layouts at 40. The array
    // is indexed by the disabled column less one: without a price, 5 + 27 + 8 = 40.
    if (split && p == 40 && (cn || in)) {
      static const Widths k40[] = {{5, 0, 0, 27, 8, 0}, {5, 27, 0, 0, 8, 0}, {5, 27, 0, 27, 8, 0}};
      return k40[off - 1];
    }
    return row.base;
  }
  // A line length without a row, such as 38 or 50, keeps the configured widths.
  return configured;
}

std::string Composer::GetPrintTag(std::string_view text) const {
  std::string out(text);
  // Does nothing unless English captions are switched on, so callers need not test the setting
  // first.
  if (!env_.print->pos_print_eg) return out;
  // Replace on a marked copy so that an English text is never matched again by a shorter key.
  for (const auto& [zh, en] : kTags) out = ReplaceAll(out, zh, en);
  // An English caption can outgrow the paper. Up to ten blanks are removed from the left until it
  // fits, "Delivery Date" becoming "DeliveryDate"; a text that is still too long is returned as it
  // is. The limit is the configured paper width, not GetPaperCharLen.
  const int limit = Num(env_.print->xp_prt_len);
  for (int i = 0; i < 10 && W(out) > limit; ++i) {
    size_t at = out.find(' ');
    if (at == std::string::npos) break;
    out.erase(at, 1);
  }
  return out;
}

// Hands lines to the driver as plain text, neither big nor with a picture. Without a driver it
// does nothing, and the caller's returned lines are the sole output.
void Composer::queue(const Lines& lines, size_t from) {
  if (driver_ == nullptr) return;
  for (size_t i = from; i < lines.size(); ++i) driver_->push_back({lines[i], false, ""});
}

Lines Composer::PrintTitle() {
  const auto& s = *env_.print;
  const int p = GetPaperCharLen();
  Lines out;
  // A held bill gets its titles uncentred, never big and without the spacer line that ends other
  // titles.
  if (env_.heldBill) {
    if (!s.ReceiptDefaultTitle.empty()) out.push_back(s.ReceiptDefaultTitle);
    for (const std::string* t :
         {&s.pos_prn_title1, &s.pos_prn_title2, &s.pos_prn_title3, &s.pos_prn_title4}) {
      if (!t->empty()) PrintIn(out, p, *t);
    }
    return out;
  }
  if (!s.ReceiptDefaultTitle.empty()) {
    std::string t = Center(s.ReceiptDefaultTitle, p);
    // The big title goes straight into the driver's queue and not into the returned lines.
    // PrintHeader queues the rest later, so the title comes first and is not queued twice.
    if (driver_ != nullptr && s.pos_prn_title_big == "1") {
      driver_->push_back({t, true, ""});
    } else {
      out.push_back(t);
    }
  }
  if (!s.SysReceiptTitle.empty()) out.push_back(Center(s.SysReceiptTitle, p));
  for (const std::string* t :
       {&s.pos_prn_title1, &s.pos_prn_title2, &s.pos_prn_title3, &s.pos_prn_title4}) {
    if (!t->empty()) PrintIn(out, p, *t);
  }
  out.push_back("   ");
  return out;
}

std::pair<std::string, std::string> Composer::PrintSheetNo(bool& sheetFlag,
                                                           const std::string& flowNo,
                                                           const std::string& time,
                                                           const std::string& rdmNo) const {
  // The caller owns the flag. After the first call it is set, and further calls return two empty
  // strings, which PrintHeader skips.
  if (sheetFlag) return {};
  const auto& s = *env_.print;
  std::string no = s.print_sheet_no == "1" ? "NO." + flowNo : "";
  // A random number replaces the flow number, even when print_sheet_no is off; it needs both
  // settings and a non-empty value.
  if (s.print_rdm_no == "1" && s.random_num == "1" && !rdmNo.empty()) no = "NO." + rdmNo;
  std::string t;
  // The first 16 characters are "yyyy-mm-dd hh:mm", so this drops the seconds.
  if (s.print_time == "1") t = s.print_time_second == "1" ? time : time.substr(0, 16);
  sheetFlag = true;
  return {no, t};
}

void Composer::PrintHeaderDetail(Lines& lines, std::string saleText, std::string operText) const {
  saleText = Trim(saleText);
  operText = Trim(operText);
  const int p = GetPaperCharLen();
  if (!saleText.empty() && !operText.empty()) {
    const int w = W(saleText) + W(operText);
    // Equality also means two lines, as no column would be left between the texts. With p = 32 and
    // widths 14 and 12, one line with 6 blanks is made.
    if (w >= p) {
      lines.push_back(saleText);
      lines.push_back(operText);
    } else {
      lines.push_back(saleText + Blanks(p - w) + operText);
    }
  } else if (!saleText.empty()) {
    lines.push_back(saleText);
  } else if (!operText.empty()) {
    lines.push_back(operText);
  }
}

Lines Composer::PrintHeader(const model::SaleData& bill, const model::PayData& pay) {
  const auto& s = *env_.print;
  const int p = GetPaperCharLen();
  // Both lists must have rows for the header to describe the bill; otherwise the number, time,
  // branch and staff all come from the environment.
  const bool fromBill = !bill.SaleList.empty() && !pay.PayList.empty();
  const model::TRmPayflow* first = fromBill ? &pay.PayList.front() : nullptr;
  const std::string flowNo = first ? first->FlowNo : env_.nextFlowNo;
  const std::string time = first ? timeText(first->OperDate) : timeText(env_.businessTime);
  const std::string rdmNo = first ? first->RdmNo : "";
  // The branch is the first four characters of the payment's number, while the store line uses the
  // whole trimmed number of the first sale row.
  const std::string branchNo = first ? gfunc::Substring(first->BranchNo, 0, 4) : env_.branchNo;
  const std::string storeNo = fromBill ? Trim(bill.SaleList.front().BranchNo) : env_.storeNo;
  const std::string saleNo = first ? Trim(first->SaleMan) : env_.saleMan;
  const std::string operNo = first ? first->OperId : env_.operId;
  // The number lines appear once per header: at the top, or after the cashier line.
  bool sheetFlag = false;

  size_t queuedBefore = driver_ ? driver_->size() : 0;
  Lines out = PrintTitle();
  if (driver_) queuedBefore = driver_->size();  // the big title line stays first
  if (s.pos_prn_foodcardno && !bill.FoodCardNo.empty()) {
    out.push_back(Left("牌号:" + bill.FoodCardNo, p));
  }
  // Leaves off the last five characters: "A12300045" prints as "A123". The full number and the
  // time then wait until after the cashier line. A shorter flow number takes the usual path at the
  // top.
  if (s.print_last_sheet_no == "1" && flowNo.size() >= 5) {
    out.push_back(Left("单号:" + flowNo.substr(0, flowNo.size() - 5), p));
  } else {
    auto [no, t] = PrintSheetNo(sheetFlag, flowNo, time, rdmNo);
    if (!no.empty()) out.push_back(Left(no, p));
    if (!t.empty()) out.push_back(Left(t, p));
  }
  // Number and name give "[0001]name", the name alone stands bare, and the number alone follows
  // its caption. With neither wanted the line is empty and left out.
  auto place = [](const std::string& noFlag, const std::string& nameFlag, const char* caption,
                  const std::string& no, const std::string& name) {
    if (noFlag != "1" && nameFlag != "1") return std::string();
    std::string line = nameFlag == "1" ? "" : caption;
    if (noFlag == "1") line += nameFlag == "1" ? "[" + no + "]" : no;
    if (nameFlag == "1") line += name;
    return line;
  };
  const bool wantBranchName = s.pos_prn_branchname == "1";
  const bool wantStoreName = s.pos_prn_storename == "1";
  // The name is looked up only when it will be printed, which spares a query.
  std::string branchLine = place(s.pos_prn_branchno, s.pos_prn_branchname, "分店:", branchNo,
                                 wantBranchName ? look_.BranchName(branchNo) : "");
  std::string storeLine = place(s.pos_prn_storeno, s.pos_prn_storename, "仓库:", storeNo,
                                wantStoreName ? look_.BranchName(storeNo) : "");
  for (std::string* l : {&branchLine, &storeLine}) {
    if (s.pos_print_eg) *l = GetPrintTag(*l);
    if (!l->empty()) out.push_back(Left(*l, p));
  }

  // Neighbouring rows that name different salesmen take the salesman out of the header, since one
  // name could not stand for the whole bill.
  bool oneSaleMan = true;
  for (size_t i = 1; i < bill.SaleList.size(); ++i) {
    const auto& a = bill.SaleList[i - 1].SaleMan;
    const auto& b = bill.SaleList[i].SaleMan;
    if (!a.empty() && !b.empty() && a != b) oneSaleMan = false;
  }
  std::string saleText;
  if (oneSaleMan && (s.print_sale_man_no == "1" || s.print_sale_man_name == "1")) {
    saleText = "营业员:";
    if (s.print_sale_man_no == "1") {
      std::string no = saleNo;
      // A bill without a salesman shows the one bound to the cashier if the settings equate the
      // two, or else "9999".
      if (Trim(no).empty()) {
        no = env_.sale->saleman_equals_cashier && !env_.cashierBindSaleMan.empty()
                 ? env_.cashierBindSaleMan
                 : "9999";
      }
      saleText += s.print_sale_man_name == "1" ? "[" + no + "]" : no;
    }
    if (s.print_sale_man_name == "1") {
      // "9999" serves as its own name and is not looked up. The second argument selects what a
      // failed look-up returns: "" for cloud or held bills, the default name otherwise.
      const std::string name =
          saleNo == "9999" ? "9999" : look_.SalerName(saleNo, env_.cloud() || env_.heldBill);
      if (name.empty() || saleNo == env_.defaultSaleMan) {
        // In the cloud case, unless the bill is held, the whole text goes, number included.
        // Otherwise the default name follows the number. This also applies to the default salesman
        // when the look-up found a name.
        saleText = env_.cloud() && !env_.heldBill ? "" : saleText + "默认营业员 ";
      } else {
        saleText += name;
      }
    }
  }
  std::string operText;
  if (s.print_oper_no == "1" || s.print_oper_name == "1") {
    operText = "收银员:";
    if (s.print_oper_no == "1") operText += s.print_oper_name == "1" ? "[" + operNo + "]" : operNo;
    if (s.print_oper_name == "1") operText += look_.CashierName(operNo);
  }
  PrintHeaderDetail(out, saleText, operText);
  {
    // Yields text only if the top of the header left the flag unset, which happens when the
    // shortened number was printed there.
    auto [no, t] = PrintSheetNo(sheetFlag, flowNo, time, rdmNo);
    if (s.print_last_sheet_no == "1") {
      if (!no.empty()) out.push_back(Left(no, p));
      if (!t.empty()) out.push_back(Left(t, p));
    }
  }
  // A negative length would turn into a huge size_t, so it counts as zero.
  out.push_back(std::string(p > 0 ? static_cast<size_t>(p) : 0, '_'));

  // The caption is a single row, hence `split` is true. For other papers or fonts the configured
  // widths are used directly.
  const Widths w =
      is32Or40Paper() ? DynamicLen(true) : Widths{Num(s.xp_item_len), Num(s.xp_prc_len), 0,
                                                  Num(s.xp_qty_len),  Num(s.xp_cnt_len), 0};
  auto tag = [&](const char* c) { return s.pos_print_eg ? GetPrintTag(c) : std::string(c); };
  std::string caption = Left(tag(s.pos_prn_itemname == "3" ? "货号" : "品名"), w.name) +
                        Right(tag("单价"), w.price) + Right(tag("数量"), w.qty) +
                        Right(tag("小计"), w.amount);
  out.push_back(caption);
  (void)queuedBefore;
  // The title lines in `out` are queued here with the rest; just a big title is in the queue
  // already.
  queue(out);
  return out;
}

Lines Composer::PrintFooterLines(const model::PayData& pay) {
  const auto& s = *env_.print;
  const int p = GetPaperCharLen();
  // Needs a driver and a payment with a flow number to encode; "2" asks for the QR code and "1"
  // for the barcode.
  if (driver_ != nullptr && !pay.PayList.empty() && !pay.PayList.front().FlowNo.empty() &&
      (s.pos_prn_sheetno_code == "2" || s.pos_prn_sheetno_code == "1")) {
    FooterPictures pics;
    {
      // The functions are copied under the lock and called after it is released, so drawing and
      // file writing do not block SetFooterPictures.
      std::lock_guard lock(picturesMutex);
      pics = footerPictures;
    }
    auto make = s.pos_prn_sheetno_code == "2" ? pics.qr : pics.barcode;
    std::string path = make ? make(pay.PayList.front().FlowNo) : "";
    // Without a path the picture entry is left out, but the blank entry after it is queued all the
    // same. Both precede the footer's text, so the picture comes above it.
    if (!path.empty()) driver_->push_back({"", false, path});
    driver_->push_back({"", false, ""});
  }
  Lines out;
  for (const std::string& f : s.ReceiptFooterLines) {
    if (!f.empty()) PrintIn(out, p, f);
  }
  if (s.pos_prn_recept) {
    // An empty caption setting falls back to the built-in one.
    const std::string cap = s.pos_prn_recept_change.empty() ? "接待单号" : s.pos_prn_recept_change;
    PrintIn(out, p, cap + ":" + env_.receptionNo);
  }
  if (s.pos_prn_vrel == "1") out.push_back(Center("澜岳软件", p));
  if (driver_ != nullptr) {
    // Feed lines are added just for a driver, as ".." entries after all the text. They are part of
    // the returned lines too.
    const int feeds = Num(s.emptyline);
    for (int i = 0; i < feeds; ++i) out.push_back("..");
    queue(out);
  }
  return out;
}

}  // namespace zavropos::com
