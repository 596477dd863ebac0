// The payment block of a sale receipt (quantity and total, savings, payment rows, change, the
// customer of an account sale) and the member block that closes it.
#include <cmath>
#include <string>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/payservice.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/layout_text.h"

namespace zavropos::com {
namespace {

using namespace layout;

// A rate of 0 or less would divide the change by nothing: it counts as 1.
float rateOf(const model::TRmPayflow& row) { return row.CoinRate > 0 ? row.CoinRate : 1.0f; }

}  // namespace

// Strictly less, so a row that would fill the paper exactly is refused: on paper of 32, 31 passes
// and 32 does not.
bool Composer::CanAppend(std::string_view line, std::string_view addition) const {
  return W(std::string(line) + std::string(addition)) < GetPaperCharLen();
}

// Pairs short fields two to a row. The first waits in pending; the second joins it or, if both are
// too wide together, pushes it out and waits in turn. The caller must print what is left in
// pending at the end.
void Composer::GetStringFormat(std::string& pending, const std::string& field, Lines& lines) const {
  if (field.empty()) return;
  if (pending.empty()) {
    pending = field;
    return;
  }
  const int wfull = Num(env_.print->xp_prt_len);
  const int w = W(pending + " " + field);
  if (w > wfull) {
    lines.push_back(pending);
    pending = field;
    return;
  }
  // The measured width already counts one blank, so a pair measuring 40 on paper of 48 gets 8
  // blanks and ends at column 47. The minimum of 1 keeps the fields apart when nothing is left
  // over.
  const int gap = GetPaperCharLen() - w;
  lines.push_back(pending + Blanks(gap < 1 ? 1 : gap) + field);
  pending.clear();
}

namespace {

// A scanned-code row's memo is "trade/time[/channel letter]" with the time in the gateways' zone
// (China time), which a later return sends back as it is; the slip shows it in the till's own
// zone like every other time it prints.
std::string gatewayMemoInLocalTime(const std::string& code, const std::string& memo) {
  // The code must come in upper case, as PrintPayInfo passes it. Other codes, a memo without a
  // slash and a time that cannot be converted leave the memo unchanged.
  if (code != "QWX" && code != "QZF" && code != "QUP" && code != "CRD") return memo;
  const size_t first = memo.find('/');
  if (first == std::string::npos) return memo;
  const size_t second = memo.find('/', first + 1);
  // The time runs to the second slash, or to the end if there is no channel letter. In "T1/time/A"
  // only the middle is replaced, and "/A" is put back behind it.
  const size_t end = second == std::string::npos ? memo.size() : second;
  auto local = gfunc::ChinaTimeAsLocal(std::string_view(memo).substr(first + 1, end - first - 1));
  if (!local) return memo;
  return memo.substr(0, first + 1) + *local + memo.substr(end);
}

}  // namespace

// Works out the totals, prints the payments, holds the change back until after the loop, then lets
// PrintMemberBlock add to the same rows before they are queued together. It also alters its
// arguments: cash rows get a new PayName and the bill's member data may be refreshed. An empty
// payment list prints nothing, and the calls to front() and back() below rely on that.
Lines Composer::PrintPayInfo(bool skipBalances, bool skipMemos, model::SaleData& bill,
                             model::PayData& pay) {
  const auto& s = *env_.print;
  Lines out;
  if (pay.PayList.empty()) return out;
  const int wfull = Num(s.xp_prt_len);
  const int p = GetPaperCharLen();
  const int c = Num(s.xp_info_len), n = Num(s.xp_payway_len), a = Num(s.xp_pay_len);
  const int n2 = n < 1 ? 20 : n, a2 = a < 1 ? 10 : a;
  const int d = s.print_sum_amt_dec_digit;
  const bool ret = bill.CurSaleWay == "B";
  auto labelValue = [&](const std::string& label, const std::string& value) {
    return label + Blanks(p - W(label) - W(value)) + value;
  };

  int64_t given = 0;  // cents
  if (s.pos_prn_sendamt == "1") {
    for (const auto& l : bill.SaleList) {
      if (l.SellWay == "C" && l.SalePrice == 0) given += gfunc::Cents(l.PrefAmt);
    }
  }
  // With pos_prn_sendamt on, gifts get a row of their own and are taken out of the saving: 12.00
  // with 5.00 of gifts leaves 7.00. Whole cents keep the subtraction exact.
  double saving = gfunc::FromCents(gfunc::Cents(bill.TotalPreAmt) - given);
  if (bill.CurSaleWay == "A" && saving < 0) saving = 0;
  double qty = 0;
  float pieces = 0;
  bool weighed = false;
  for (const auto& l : bill.SaleList) {
    qty += l.SellWay == "B" ? -l.SaleQnty : l.SaleQnty;
    pieces += l.SellWay == "B" ? -l.PieceQty : l.PieceQty;
    if (look_.MeasureFlag(l.ItemNo) == "1") weighed = true;
  }
  int qd = s.print_qty_dec_digit;
  if (weighed && qd < 3) qd = 3;
  double total = bill.TotalAmt;
  const std::string lastWay = pay.PayList.back().PayWay;
  double base =
      env_.sale->allpayway && std::string_view("/CHQ/CRD/SAV/ZFB/WXF/QUP/QWX/QZF").find(lastWay) !=
                                  std::string_view::npos
          ? pay.RealBalancePayAmt
          : pay.BalancePayAmt;
  // A reprint uses the first payment row's SaleAmount instead of the balance figure; a return
  // overrides either one below.
  double received = pay.BIsPrintAgaint ? pay.PayList.front().SaleAmount : base;
  float fullPre = pay.SaleTotalPreAmt;
  if (ret) {
    // A return prints these amounts as negative whatever sign is stored. The saving ends up at
    // zero or less, which also keeps the discount note off the total row.
    total = -std::fabs(bill.TotalAmt);
    received = base == 0 ? total : -std::fabs(base);
    saving = -std::fabs(saving);
    fullPre = -pay.SaleTotalPreAmt;
  }

  if (s.pos_prn_atonce == "1") out.push_back(std::string(wfull > 0 ? wfull : 0, '-'));
  std::string qtyText = "数量:" + format(qd, qty);
  if (s.pos_prn_piece == "1") qtyText += "/" + format(qd, pieces) + "件";
  if (env_.itemBrandPrint) qtyText.clear();
  std::string totalText = "合计:" + format(d, total);
  if (s.pos_prn_sum_amt == "1" && saving > 0) totalText += "(折" + format(d, saving) + "元)";
  if (W(totalText) + W(qtyText) <= p) {
    out.push_back(qtyText + Blanks(p - W(totalText) - W(qtyText)) + totalText);
  } else {
    out.push_back(Left(qtyText, p));
    out.push_back(Left(totalText, p));
  }
  if (s.pos_prn_dis_amt == "1" && saving != 0 && bill.CurSaleWay == "A") {
    out.push_back(labelValue("已优惠:", format(d, saving)));
  }
  if (s.pos_prn_sum_source == "1")
    out.push_back(labelValue("原价总计:", format(d, fullPre + total)));
  if (s.pos_prn_sendamt == "1" && given != 0)
    out.push_back(labelValue("赠送金额:", format(d, gfunc::FromCents(given))));
  if (s.pos_prn_real_amt == "1") out.push_back(labelValue("实收金额:", format(d, received)));

  std::string label = ret ? "退款:" : "付款:";
  std::string changeLine;
  double change = 0;
  bool lastWasSav = false, anyGzh = false;
  const auto& member = bill.CurVipData;
  for (auto& row : pay.PayList) {
    const std::string code = Upper(row.PayWay);
    // A skipped row leaves the label alone, so the payment caption lands on the first payment row
    // that is really printed.
    if (code == "GIF" || (code == "CHG" && s.pos_prn_change != "1")) continue;
    const bool sav = code == "SAV";
    lastWasSav = sav;
    if (code == "GZH") anyGzh = true;
    if (row.PayWay != "QPY" && (row.PayWay.empty() || row.PayWay == "RMB")) {
      // Written back into pay, so it outlives this call. On a payment row the replacement below
      // turns it into "RMB现金".
      row.PayName = "人民币现金";
    }
    // A change row is not printed where it stands but kept in changeLine until the payments are
    // out. With pos_prn_other_zl on, a coin other than RMB shows its converted amount.
    if (row.SellWay == "D") {
      change = row.PayAmount;
      std::string line = Left("找零:", c);
      if (s.pos_prn_other_zl != "1" || row.CoinNo == "RMB") {
        line += Left(Trim(row.PayName), n2) + Right(format(d, row.PayAmount), a2);
      } else {
        line += Left("折合人民币", n2) + Right(format(d, row.ConvertAmt), a2);
      }
      if (c + n2 + a2 >= wfull) line = gfunc::Substring(line, 0, wfull);
      changeLine = line;
      continue;
    }
    if (row.ChgAmt > 0 && s.pos_prn_chg == "1") {
      std::string name = Trim(ReplaceAll(row.PayName, "人民币", "RMB"));
      // Dividing by the rate gives the change in the currency paid with: 14 at a rate of 7 prints
      // as 2. With pos_prn_other_zl on, the undivided 14 prints as RMB.
      std::string amount = format(d, row.ChgAmt / gfunc::Widen(rateOf(row)));
      if (s.pos_prn_other_zl == "1") {
        name = Left("RMB现金", n2);
        amount = format(d, row.ChgAmt);
      }
      const std::string text = "找零:" + name + amount;
      changeLine = W(text) >= p ? Cut(text, p) : "找零:" + name + Blanks(p - W(text)) + amount;
      change = row.ChgAmt;
    }
    std::string name = Trim(ReplaceAll(row.PayName, "人民币", "RMB"));
    if (name == "美团支付" || name == "饿了么") name += "(含配送费)";
    if (sav && s.pos_sav_prnname && name == "储值卡") name += member.VipName;
    double amount = row.PayAmount;
    // Adds the change back so that the row shows what was handed over: 86 with 14 of change at a
    // rate of 1 prints as 100, and the change row accounts for the difference.
    if (s.pos_prn_chg == "1") amount += gfunc::Round64(row.ChgAmt / gfunc::Widen(rateOf(row)), 2);
    const std::string left = label + Left(name, n);
    const std::string right = Right(format(d, amount), a);
    const int w = W(left) + W(right);
    std::string line;
    if (w < p) {
      line = left + Blanks(p - w) + right;
    } else if (w == p) {
      line = left + right;
    } else {
      // Padding is given up first. If that is not enough only the left text is cut, so the amount
      // stays whole: on paper of 32 an amount of 8 leaves 23 for the text and 1 for the blank.
      const std::string tl = Trim(left), tr = Trim(right);
      if (W(tl) + W(tr) < p)
        line = tl + Blanks(p - W(tl) - W(tr)) + tr;
      else
        line = Cut(tl, p - W(tr) - 1) + " " + tr;
    }
    if (!line.empty()) out.push_back(line);
    const std::string indent = Blanks(W(label));
    if (code == "ZFB" && pay.ZfbdiscountAmt > 0) {
      out.push_back("支付宝优惠金额:" + format(d, pay.ZfbdiscountAmt));
    }
    if (sav && s.pos_sav_prnflow) {
      std::string card = member.CardNo;
      // "80012345" prints as "800***"; a number of three characters or fewer prints as it is.
      if (s.pos_sav_prnflow_hid && card.size() > 3) card = Cut(card, 3) + "***";
      out.push_back(Left(indent + "**卡号:" + card, p));
    }
    if (sav && (s.pos_sav_prnamt || env_.cloud()) && !skipBalances) {
      double balance = member.ResidualAmt;
      // Cloud mode prints the balance even with pos_sav_prnamt off, and takes it from the cloud
      // record, or 0 if there is none.
      if (env_.cloud()) balance = facts_.cloudSav ? facts_.cloudSav->ResidualAmt : 0;
      out.push_back(Left(indent + "**余额:" + format(d, static_cast<float>(balance)), p));
    }
    if (code == "RM") {
      out.push_back(Left("枫渚卡余额:" + format(d, static_cast<float>(member.ResidualAmt)), p));
    }
    std::string memo = Upper(gatewayMemoInLocalTime(code, row.Memo));
    if (memo.find("储值卡付款") != std::string::npos ||
        memo.find("储值项目") != std::string::npos) {
      memo.clear();
    }
    if (memo == "ORD_PAY") memo = "订金支付";
    if (!memo.empty() && !skipMemos) PrintIn(out, p, "备注信息：" + memo);
    // Later rows start with blanks as wide as the caption, which keeps the payment names in line.
    label = indent;
  }
  if (change > 0 && s.pos_prn_chg == "1" && !changeLine.empty()) out.push_back(changeLine);

  const auto& cust = pay.GzcustomerInfo;
  // Needs both an account payment among the rows and a customer record; a FlowId of 0 counts as no
  // customer.
  if (anyGzh && cust.FlowId != 0) {
    if (s.pos_prn_custinfo == "1" || s.pos_prn_custadd == "1" || s.pos_prn_custmemo == "1") {
      out.push_back("   ");
    }
    if (s.pos_prn_custinfo == "1") {
      out.push_back("客户名称:" + cust.CustName);
      out.push_back("客户联系人:" + cust.CustMan);
      out.push_back("客户电话:" + cust.CustTel);
    }
    if (s.pos_prn_custadd == "1") out.push_back("客户地址:" + cust.CustAddr);
    if (s.pos_prn_custmemo == "1") {
      out.push_back("客户备注1:" + cust.CustOther1);
      out.push_back("客户备注2:" + cust.CustOther2);
    }
  }
  PrintMemberBlock(out, skipBalances, lastWasSav, bill, pay);
  queue(out);
  return out;
}

// Adds the member's rows and on the way refreshes the bill's member record from facts_, so the
// address and the remaining uses come from there when a record exists. It appends to the caller's
// rows and leaves the queueing to PrintPayInfo.
void Composer::PrintMemberBlock(Lines& lines, bool skipBalances, bool lastWasSav,
                                model::SaleData& bill, const model::PayData& pay) {
  const auto& s = *env_.print;
  const auto& ss = *env_.sale;
  const int p = GetPaperCharLen();
  const int wfull = Num(s.xp_prt_len);
  model::TRmVipInfo& m = bill.CurVipData;
  if (env_.openSprint && s.xp_prt_len == "50") return;
  // These tests drop the whole block: it needs a member card on the bill and on its first sale
  // line, and a sale way of "A" or "B".
  if (!bill.VipSaleState || m.CardId.empty()) return;
  if (bill.CurSaleWay != "A" && bill.CurSaleWay != "B") return;
  if (bill.SaleList.empty() || bill.SaleList.front().CardId.empty()) return;
  const bool mask = s.nameOrPhone_ShowType;  // the loader sets it unless the value is "2"

  double offline = m.NowAccNum;
  if (auto sum = look_.AccListSum(m.CardId); sum && *sum != 0) offline += *sum;

  const bool showNo = ss.pos_vipno_print || env_.cloud();
  if (showNo || ss.pos_vipname_print) {
    std::string head = "会员:";
    if (showNo) {
      // Even with the hiding option off, a number of more than 10 characters is masked, such as an
      // 11-digit mobile number. One of 8 digits prints in full then, but is masked with the option
      // on.
      const size_t limit = ss.pos_vipno_print_hid ? 3 : 10;
      std::string no = m.CardNo.size() > limit ? gfunc::HideMobileNum(m.CardNo) : m.CardNo;
      head += ss.pos_vipname_print ? "[" + no + "]" : no;
    }
    if (ss.pos_vipname_print) {
      if (ss.pos_vpname_print_hid || mask) {
        head += m.VipName.empty() ? "暂无" : gfunc::HideVipName(m.VipName);
      } else {
        head += m.VipName;
      }
    }
    std::string tel;
    // The telephone hangs on the member row: with number and name both off it is not printed at
    // all. Fewer than 11 characters are never masked.
    if (s.pos_vip_tel) {
      tel = m.Mobile.empty() ? m.VipTel : m.Mobile;
      if (mask && tel.size() >= 11) tel = gfunc::HideMobileNum(tel);
    }
    if (W(head + " " + tel) < p) {
      lines.push_back(Left(head + " " + tel, p));
    } else {
      lines.push_back(Left(head, p));
      lines.push_back(Left("     " + tel, p));
    }
  }

  double online = 0;
  std::string consumText, accText;
  // Must run before the rows for uses and address below, which read these fields from the bill's
  // member.
  auto refresh = [&m](const model::TRmVipInfo& r) {
    m.UseNum = r.UseNum;
    m.Company = r.Company;
    m.LivePlace = r.LivePlace;
    m.RegPlace = r.RegPlace;
    m.Homeplace = r.Homeplace;
    m.VipAdd = r.VipAdd;
  };
  auto money2 = [](double v) { return format(2, static_cast<float>(v)); };
  if (env_.cloud()) {
    if (facts_.cloud && !facts_.cloud->CardId.empty()) {
      const auto& r = *facts_.cloud;
      online = r.NowAccNum;
      if (s.pos_sav_prnconsum && !skipBalances) {
        consumText = "累计消费:" + money2(r.ConsumAmt) + "元";
        accText = "累计" + money2(r.AccNum);
      }
      refresh(r);
    }
  } else {
    double consum = 0, acc = 0;
    // With any other completeCode the figures stay 0 and print as 0. A card record, if present,
    // then replaces the total spent but not the accumulated figure.
    if (facts_.completeCode == 1000) {
      consum = facts_.complete.ConsumAmt;
      acc = facts_.complete.AccNum;
      online = facts_.complete.NowAccNum;
    }
    const bool due = s.pos_sav_prnconsum && !skipBalances && env_.online;
    if (due) {
      consumText = "累计消费:" + money2(consum) + "元";
      accText = "累计" + money2(acc);
    }
    if (!facts_.cards.empty()) {
      if (due) consumText = "累计消费:" + money2(facts_.cards.front().ConsumAmt) + "元";
      refresh(facts_.cards.front());
    }
  }
  const float points = pay.PayList.empty() ? 0 : look_.BillPoints(pay.PayList.front().FlowNo);
  std::string text;
  if (s.pos_print_jf_bc) {
    // The blanks put into this text are break points for the wrapping below, not the final
    // spacing.
    text = "本次积分:";
    if (points > 0)
      text += " +" + format(2, points) + " ";
    else if (points == 0)
      text += bill.CurSaleWay == "B" ? "-0 " : "+0 ";
    else
      text += format(2, points) + " ";
  }
  if (s.pos_vip_consume && !skipBalances) {
    // On a reprint the balance replaces the points text; the other two cases add to it.
    if (s.Vip_Offline_Key)
      text += " 余" + money2(offline);
    else if (pay.BIsPrintAgaint)
      text = "余:" + money2(online);
    else
      text += "余:" + money2(online) + "[联网]";
  }
  if (!accText.empty()) text += " " + accText;
  if (!text.empty()) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', start)) {
      pieces.push_back(text.substr(start, at - start));
      start = at + 1;
    }
    pieces.push_back(text.substr(start));
    std::string cur;
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The first two pieces are joined without a blank, so "本次积分:" and "+5.00" become
      // "本次积分:+5.00"; from the third on the blank is put back. A piece that does not fit starts a
      // new row behind five blanks.
      if (CanAppend(cur, " " + pieces[i])) {
        cur += (i >= 2 ? " " : "") + pieces[i];
      } else {
        lines.push_back(cur);
        cur = "     " + pieces[i];
      }
    }
    if (!cur.empty()) lines.push_back(cur);
  }
  if (!consumText.empty()) lines.push_back(consumText);

  std::string pending;
  if (s.pos_vip_usenum) {
    // The count prints as it stands when the last payment was by SAV, otherwise as one less: 5
    // gives 5 or 4.
    GetStringFormat(pending, "可用次数:" + std::to_string(lastWasSav ? m.UseNum : m.UseNum - 1),
                    lines);
  }
  if (s.pos_vip_validdate) {
    GetStringFormat(pending, m.VipEndDate.empty() ? "有效期限:未设置" : "有效期限:" + m.VipEndDate,
                    lines);
  }
  if (s.pos_vip_address) {
    std::string addr;
    for (const std::string* f : {&m.Company, &m.LivePlace, &m.RegPlace, &m.Homeplace}) {
      if (!f->empty()) {
        addr = *f;
        break;
      }
    }
    GetStringFormat(pending, addr.empty() ? "通讯地址:暂无" : "通讯地址:" + addr, lines);
  }
  if (s.pos_vip_detail_addr) {
    if (m.VipAdd.empty()) {
      GetStringFormat(pending, "详细地址:暂无", lines);
    } else {
      const std::string whole = "详细地址:" + m.VipAdd;
      // A filled address bypasses the pairing, so a field waiting in pending comes out after it.
      // It gets two rows at most and the rest is dropped. The first part is a prefix of the whole,
      // so its byte length marks where the second row starts.
      const std::string first = gfunc::Substring(whole, 0, p);
      lines.push_back(Left(first, p));
      if (first.size() < whole.size()) {
        lines.push_back(Left(gfunc::Substring(whole.substr(first.size()), 0, p), p));
      }
    }
  }
  for (const auto& item : pay.LstTendVipInfo) {
    lines.push_back("储值项目：" + item.ItemNo);
    const std::string caption = "剩余次数：";
    lines.push_back(caption +
                    Right(format(0, item.RemainQty), wfull - static_cast<int>(caption.size())));
  }
  // Prints the field that found no partner; without this it would be lost.
  if (!pending.empty()) lines.push_back(Left(pending, wfull));
}

}  // namespace zavropos::com
