// The item section of a sale receipt: one bill line's rows on standard and custom paper, the
// salesperson lines, the gift and stored marks, merged lines and the parts of a pick-up voucher.
#include <cmath>
#include <string>

#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/layout_text.h"

namespace zavropos::com {
namespace {

using namespace layout;

// Modes "2", "4" and "5" print the item code as well as the name. The test is a substring search,
// so "3" and "7" fail it, while an empty mode is found at position 0 and matches.
bool codeAndNameMode(const std::string& mode) {
  return std::string_view("2/4/5").find(mode) != std::string_view::npos;
}

// The last n columns of a line of blanks and ASCII numbers.
std::string lastColumns(const std::string& s, int n) {
  if (n <= 0) return "";
  return static_cast<int>(s.size()) > n ? s.substr(s.size() - static_cast<size_t>(n)) : s;
}

// Cut to one column less than its UTF-8 byte length (drops the last character of plain text).
std::string cutByteLength(const std::string& s) { return Cut(s, static_cast<int>(s.size()) - 1); }

}  // namespace

// The mark overwrites the end of the text instead of lengthening it, so a row that fitted its
// column still fits. Text measuring 20 with a mark of 4 keeps its first 16 columns. Called with
// empty text it yields the bare mark, which the code-and-name layout of custom paper needs.
std::string Composer::appendGiveAndSaveFlag(const model::SaleFlow& line,
                                            std::string_view text) const {
  // A zero price alone does not make a gift; SellWay must be "C" too. PrintPayInfo sums gifts by
  // the same pair of conditions, so the two must change together.
  const bool gift = line.SalePrice == 0 && line.SellWay == "C";
  const bool stored = line.IsJC;
  std::string mark;
  if (env_.print->prt_gift_item_flag == "1") {
    if (gift && stored)
      mark = "[赠|存]";
    else if (gift)
      mark = "[赠]";
    else if (stored)
      mark = "[存]";
  } else if (stored) {
    mark = "[存]";
  }
  if (mark.empty()) return std::string(text);
  return Cut(text, W(text) - W(mark)) + mark;
}

// Takes the rows so far by value and returns them with this line's rows added, so the caller must
// assign the result back or lose them.
Lines Composer::Paper32Or40SalePrint(const std::string& nameLine, const std::string& codeText,
                                     const std::string& nums, const std::string& sourceText,
                                     bool showSource, Lines lines) const {
  const int p = GetPaperCharLen();
  const int nameW = DynamicLen(false).name;
  const bool both = codeAndNameMode(env_.print->pos_prn_itemname);
  if (nameW == p) {
    if (both) {
      const std::string combo = nameLine + "/" + codeText;
      if (W(combo) <= p) {
        lines.push_back(combo);
      } else {
        lines.push_back(nameLine);
        lines.push_back(codeText);
      }
    } else {
      lines.push_back(Cut(nameLine, p));
    }
    std::string numbers = nums;
    if (W(nums) < p) {
      // The indent comes from DynamicLen(true), as the name column here already fills the paper.
      // If the row gets too wide, leading blanks go first: an indent of 8 plus 26 columns of
      // numbers on paper of 32 loses 2 blanks and the amount stays whole.
      numbers = Blanks(DynamicLen(true).name) + nums;
      if (W(numbers) > p) numbers = lastColumns(numbers, p);
    }
    lines.push_back(numbers);
  } else if (!both) {
    if (W(nameLine) > nameW) {
      lines.push_back(nameLine);
      lines.push_back(Blanks(nameW) + nums);
    } else {
      lines.push_back(PadRight(Cut(nameLine, nameW), nameW) + nums);
    }
  } else {
    const std::string combo = nameLine + "/" + codeText;
    if (W(combo) <= p) {
      lines.push_back(combo);
    } else {
      lines.push_back(Cut(nameLine, p));
      lines.push_back(codeText);
    }
    lines.push_back(Right(nums, p));
  }
  if (showSource) lines.push_back(sourceText);
  return lines;
}

// nameLine, which carries the row number and the mark, is printed only in the two-row form; the
// forms after it print nameText.
Lines Composer::CustomSizePaperSalePrint(const std::string& nameLine, const std::string& nameText,
                                         const std::string& nums, const std::string& sourceText,
                                         bool showSource, const model::SaleFlow& line,
                                         Lines lines) const {
  const auto& s = *env_.print;
  const int i = Num(s.xp_item_len), q = Num(s.xp_qty_len), r = Num(s.xp_prc_len),
            a = Num(s.xp_cnt_len), p = Num(s.xp_prt_len);
  const bool twoLine = s.prt_cn_line_flag == "1" || (line.IsFreshItem && !line.BarcodeStr.empty());
  if (twoLine) {
    lines.push_back(nameLine);
    if (!showSource) {
      lines.push_back(Blanks(i) + nums);
    } else if (W(sourceText) > i) {
      lines.push_back(Blanks(i) + nums);
      lines.push_back(sourceText);
    } else {
      lines.push_back(PadRight(sourceText, i) + nums);
    }
    return lines;
  }
  // Columns of 16, 8, 8 and 10 need 42, so paper of 40 is narrow and puts the numbers above the
  // name, while paper of 42 takes both on one row.
  const bool narrow = p < i + q + r + a;
  if (narrow) {
    lines.push_back(nums);
    lines.push_back(nameText);
  } else {
    lines.push_back(PadRight(nameText, i) + nums);
  }
  // The source price ends where the quantity column ends, just before the amount. With columns of
  // 16, 8 and 8 that is column 32 beside a name, but 16 in the narrow form, whose numbers start at
  // the left edge.
  if (showSource) lines.push_back(Right(sourceText, narrow ? r + q : i + q + r));
  return lines;
}

// Collects the rows in printing order and only returns them; PrintSaleItem does the queueing. A
// rowNo of 0 suppresses the row number.
Lines Composer::PrintAtOnceSaleRow(const model::SaleFlow& line, const std::string& prevCounter,
                                   const std::string& prevSaleMan, bool severalSaleMen, int rowNo) {
  const auto& s = *env_.print;
  const int p = GetPaperCharLen();
  Lines lines;

  const std::string code = Trim(line.SaleMan);
  // The salesperson row needs a bill with several salespeople and a counter or salesperson that
  // differs from the previous values passed in.
  if (s.pos_prn_atonce != "1" && severalSaleMen &&
      (Trim(line.CounterNo) != prevCounter || code != prevSaleMan) &&
      (s.print_sale_man_no == "1" || s.print_sale_man_name == "1")) {
    std::string text = "营业员:";
    if (s.print_sale_man_no == "1") {
      std::string shown = code;
      if (shown.empty()) {
        // A line without a salesperson shows the one bound to the cashier if the setting allows
        // it, else 9999. The name lookup below still uses the blank code.
        shown = env_.sale->saleman_equals_cashier && !env_.cashierBindSaleMan.empty()
                    ? env_.cashierBindSaleMan
                    : "9999";
      }
      text += s.print_sale_man_name == "1" ? "[" + shown + "]" : shown;
    }
    if (s.print_sale_man_name == "1") {
      const std::string name = look_.SalerName(code, env_.cloud());
      if (name.empty()) {
        text = env_.cloud() ? "" : text + "默认营业员 ";
      } else {
        text += name;
      }
    }
    if (!text.empty()) {
      if (W(text) < p)
        text = PadRight(text, p);
      else if (W(text) == p)
        text += " ";
      lines.push_back(text);
    }
  }

  const bool standard = is32Or40Paper();
  // Custom paper fills Widths by position, so this order must follow the struct's fields. The two
  // zeros go to fields this method does not read.
  const Widths w = standard ? DynamicLen(false) : Widths{Num(s.xp_item_len), Num(s.xp_prc_len), 0,
                                                         Num(s.xp_qty_len),  Num(s.xp_cnt_len), 0};
  double qty = line.SaleQnty, price = line.SalePrice, source = line.SourcePrice;
  if (s.is_print_jin == "1" && !env_.sale->pos_qty_to_kg && line.MeasureType == "1") {
    // A jin is half a kilogram: 1.5 at 10.00 becomes 3 at 5.00 and the amount holds. The source
    // price is halved too, or the comparisons below would find a discount that is not there.
    qty *= 2;
    price /= 2;
    source /= 2;
  }
  const bool weighed = line.MeasureType == "1";
  const bool hide = s.no_print_price == "1" && weighed;
  const int qd = look_.MeasureFlag(line.ItemNo) == "1" ? 3 : s.print_qty_dec_digit;
  // A return prints negative whatever sign is stored, because fabs strips it first: 2 and -2 both
  // give -2. The amount follows the same rule.
  const bool ret = line.SellWay == "B";
  const std::string qtyCol = Right(hide ? "--" : format(qd, ret ? -std::fabs(qty) : qty), w.qty);
  std::string priceText = format(s.print_price_dec_digit, price);
  if (price != source && s.prt_promote_flag == "1") priceText = "*" + priceText;
  const std::string priceCol = Right(hide ? "--" : priceText, w.price);
  std::string sourceText = "原价：" + format(s.print_price_dec_digit, source);
  // The percentage is the share of the source price that is paid, not the reduction: 8 against 10
  // gives 80%. A source of 0 is left out, as it would be the divisor.
  if (s.prt_row_dicount == "1" && price != source && source != 0) {
    sourceText += "(" + format(0, 100 * price / source) + "%)";
  }
  const bool showSource = s.pos_prn_source == "1" && price != source;
  const double money = line.SaleMoney;
  const std::string amountCol =
      Right(format(s.print_amt_dec_digit, ret ? -std::fabs(money) : money), w.amount);
  const std::string nums = priceCol + qtyCol + amountCol;

  const std::string codeText =
      PadRight(s.pos_prn_zbm == "1" ? line.ItemSubNo : line.ItemNo, w.name);
  // Modes 1 and 2 take ItemSubName, 5 adds the unit, 7 prefers the English name and falls back to
  // ItemName when it is empty, 3 uses the code, and the rest take ItemName.
  const std::string& mode = s.pos_prn_itemname;
  std::string name;
  if (mode == "1" || mode == "2")
    name = line.ItemSubName;
  else if (mode == "5")
    name = line.ItemName + "/" + line.UnitNo;
  else if (mode == "7")
    name = line.ItemEnglishName.empty() ? line.ItemName : line.ItemEnglishName;
  else if (mode == "3")
    name = codeText;
  else
    name = line.ItemName;
  const std::string nameText = PadRight(name, w.name);

  const std::string prefix = s.pos_serialno == "1" && rowNo != 0 ? std::to_string(rowNo) + " " : "";
  auto numbered = [&](const std::string& t) {
    return prefix.empty() ? t : prefix + Cut(t, p - W(prefix));
  };

  // Tested before the modes, so a fresh item's barcode is passed where the item code would go,
  // whatever the mode. Its name is padded to the full paper, which puts the mark at the right
  // edge.
  const bool fresh = s.pos_print_freshBarcode && line.IsFreshItem && !line.BarcodeStr.empty();
  if (fresh) {
    const std::string nameLine =
        appendGiveAndSaveFlag(line, numbered(Cut(PadRight(nameText, p), p)));
    lines = standard ? Paper32Or40SalePrint(nameLine, line.BarcodeStr, nums, sourceText, showSource,
                                            lines)
                     : CustomSizePaperSalePrint(nameLine, nameText, nums, sourceText, showSource,
                                                line, lines);
  } else if (mode == "3") {
    const std::string nameLine = appendGiveAndSaveFlag(line, numbered(codeText));
    lines = standard ? Paper32Or40SalePrint(nameLine, codeText, nums, sourceText, showSource, lines)
                     : CustomSizePaperSalePrint(nameLine, codeText, nums, sourceText, showSource,
                                                line, lines);
  } else if (codeAndNameMode(mode) && standard) {
    const std::string nameLine = appendGiveAndSaveFlag(line, numbered(nameText));
    lines = Paper32Or40SalePrint(nameLine, codeText, nums, sourceText, showSource, lines);
  } else if (codeAndNameMode(mode)) {
    // The code-and-name arrangement of custom paper.
    const int pp = Num(s.xp_prt_len);
    const int iw = Num(s.xp_item_len), qw = Num(s.xp_qty_len), rw = Num(s.xp_prc_len),
              aw = Num(s.xp_cnt_len);
    const std::string mark = appendGiveAndSaveFlag(line, "");
    if (s.prt_cn_line_flag == "1") {
      const std::string combined = PadRight(codeText + "/" + nameText, pp);
      bool codeAdded = false;
      std::string part;
      if (W(combined) > pp) {
        lines.push_back(Cut(prefix + codeText, pp));
        codeAdded = true;
        part = cutByteLength(Cut(nameText, pp));
      } else {
        part = prefix + Cut(combined, pp - W(prefix));
      }
      if (!mark.empty()) {
        // The combined text was padded to the full paper, so adding a mark overflows it: 48 plus 4
        // is 52. The code then moves to a row of its own and the next row holds just the name and
        // the mark.
        if (W(part) + W(mark) > pp) {
          if (!codeAdded) lines.push_back(Cut(prefix + codeText, pp));
          part = nameText + mark;
        } else {
          part = PadRight(Cut(part, pp - W(mark)), pp - W(mark)) + mark;
        }
      }
      lines.push_back(Cut(part, pp));
      if (showSource && W(sourceText) <= iw) {
        lines.push_back(PadRight(sourceText, iw) + nums);
      } else {
        if (showSource) lines.push_back(sourceText);
        lines.push_back(Blanks(iw) + nums);
      }
    } else {
      if (pp < iw + qw + rw + aw) {
        lines.push_back(nums);
        lines.push_back(codeText);
      } else {
        lines.push_back(codeText + nums);
      }
      std::string part = prefix + nameText;
      if (W(part) > pp) part = cutByteLength(Cut(part, pp));
      if (!mark.empty()) {
        // Must be measured before the cut, after which any part would seem to fit. Short text is
        // padded so that the mark ends at the paper's edge: 30 on paper of 48 with a mark of 4 is
        // filled to 44.
        const bool fits = W(part) + W(mark) <= pp;
        part = Cut(part, pp - W(mark));
        if (fits) part = PadRight(part, pp - W(mark));
        part += mark;
      }
      std::string last = part;
      if (showSource) {
        if (W(part) + 1 + W(sourceText) > pp) {
          lines.push_back(part);
          last = sourceText;
        } else {
          last = part + " " + sourceText;
        }
      }
      lines.push_back(Cut(last, pp));
    }
  } else {
    std::string t = s.prt_cn_line_flag == "1" ? nameText : Cut(nameText, w.name);
    if (W(t) > p) t = Cut(t, p);
    // The name is already padded to its column, so a row number makes it wider: 14 plus 2 for "3 "
    // is 16. Standard paper with a name column narrower than the paper then gives the name its own
    // row.
    const std::string nameLine = appendGiveAndSaveFlag(line, numbered(t));
    lines = standard ? Paper32Or40SalePrint(nameLine, codeText, nums, sourceText, showSource, lines)
                     : CustomSizePaperSalePrint(nameLine, nameText, nums, sourceText, showSource,
                                                line, lines);
  }

  if (s.prt_base_sn_flag == "1" && !line.ItemSn.empty()) lines.push_back("序列号:" + line.ItemSn);
  if (s.is_print_memo == "1" && !line.Memo.empty()) PrintIn(lines, p, "备注:" + line.Memo);
  return lines;
}

Lines Composer::PrintSaleItem(const model::SaleData& bill) {
  const auto& s = *env_.print;
  Lines out;
  if (bill.SaleList.empty()) return out;
  // Looks at neighbours on the unmerged bill, and only where both are named: A, A, B counts as
  // several, but A, blank, B does not.
  bool several = false;
  for (size_t i = 1; i < bill.SaleList.size(); ++i) {
    const auto& a = bill.SaleList[i - 1].SaleMan;
    const auto& b = bill.SaleList[i].SaleMan;
    if (!a.empty() && !b.empty() && a != b) several = true;
  }
  std::vector<model::SaleFlow> list;
  if (s.pos_merge_print) {
    std::vector<model::SaleFlow> work = bill.SaleList;
    std::vector<bool> absorbed(work.size(), false);
    // Works backwards, folding each line into the nearest earlier one with the same item and
    // price. One A, one B and two A become one B, then three A: merged lines print from the last
    // to the first, and a merged line keeps the earliest one's other fields.
    for (size_t k = work.size(); k-- > 0;) {
      size_t partner = k;
      for (size_t j = k; j-- > 0;) {
        if (!absorbed[j] && work[j].ItemNo == work[k].ItemNo &&
            work[j].SalePrice == work[k].SalePrice) {
          partner = j;
          break;
        }
      }
      if (partner != k) {
        work[partner].SaleQnty += work[k].SaleQnty;
        // Recomputed from the summed quantity, so a SaleMoney that differed from quantity times
        // price is not carried over.
        work[partner].SaleMoney = work[partner].SaleQnty * work[partner].SalePrice;
        absorbed[k] = true;
      } else {
        list.push_back(work[k]);
      }
    }
  } else {
    list = bill.SaleList;
  }
  std::string prevSaleMan;
  for (size_t i = 0; i < list.size(); ++i) {
    const model::SaleFlow& line = list[i];
    Lines rows = PrintAtOnceSaleRow(line, "", prevSaleMan, several, static_cast<int>(i + 1));
    out.insert(out.end(), rows.begin(), rows.end());
    prevSaleMan = Trim(line.SaleMan);
    const bool weighedComb = look_.MeasureFlag(line.ItemNo) == "1";
    if (!line.GiftcertNo.empty() && line.GiftType == "1") {
      const int iw = Num(s.xp_item_len);
      const int span = Num(s.xp_qty_len) + Num(s.xp_prc_len);
      for (const auto& part : look_.Combsplit(line.ItemNo)) {
        std::string t = PadRight(look_.ItemSubName(part.ItemNo), iw);
        const std::string q = format(weighedComb ? 3 : s.print_qty_dec_digit, part.ItemQty);
        // The quantity is right-aligned across the price and quantity columns together. A name too
        // long for its column is followed by two blanks and the quantity instead.
        t += W(t) > iw ? "  " + q : Right(q, span);
        out.push_back(t);
      }
    }
  }
  const int p = GetPaperCharLen();
  // Without the guard a negative width cast to size_t would ask for a huge string.
  out.push_back(std::string(p > 0 ? static_cast<size_t>(p) : 0, '-'));
  queue(out);
  return out;
}

}  // namespace zavropos::com
