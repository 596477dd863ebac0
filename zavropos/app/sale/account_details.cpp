// The bills behind the figures of the reconciliation: the sales, returns, stored-value recharges
// or non-trade income of the settlement period, each with its lines or recharge record, the sum
// of the figure, and the print of one of them.
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/bill_query.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/salesperson.h"

namespace zavropos::sale {
namespace {

using model::BillPayFlowItem;
using model::BillSaleFlowItem;

// Which payment lines a detail kind selects, on the columns of alias `a`.
std::string kindCondition(const std::string& kind, const std::string& a) {
  // A null memo is read as '' because in SQL a comparison with null is never true: without this, a
  // plain sale stored without a memo would drop out of kinds "1" and "2".
  const std::string memo = "ifnull(" + a + ".memo, '')";
  // Kinds "1" and "2" leave out exactly the memos that "3" and "4" select, so no line is counted
  // under two kinds.
  const std::string trade = memo + " <> '储值卡充值' and " + memo + " not like '%(非交易%)%'";
  if (kind == "1") return trade + " and " + a + ".sell_way = 'A'";
  if (kind == "2") return trade + " and " + a + ".sell_way = 'B'";
  if (kind == "3") return memo + " = '储值卡充值'";
  if (kind == "4") return memo + " like '%(非交易%)%'";
  // For an unknown kind the callers add no condition and take the lines of the whole period.
  return "";
}

// The bounds of a request's period as the till's local clock reads them.
std::pair<std::string, std::string> bounds(const model::AccountDetailReq& req) {
  return {model::TimeSqlText(req.DtFrom), model::TimeSqlText(req.DtTo)};
}

float r2(double v) { return gfunc::RoundToDecimalPlace(static_cast<float>(v), 2); }

// The two masks differ at ten characters: a card number of that length stays readable, a mobile
// number is masked.
std::string maskCard(const std::string& s) { return s.size() > 10 ? gfunc::HideMobileNum(s) : s; }
std::string maskMobile(const std::string& s) {
  return s.size() >= 10 ? gfunc::HideMobileNum(s) : s;
}

// Members found during one call, by card number (a failed look-up is asked again).
using MemberCache = std::map<std::string, model::TRmVipInfo>;

// Gives nothing for an empty card, without a membership role, or when the look-up answers with a
// code other than 200. Only members found enter the cache; a null cache means a look-up at each
// call.
std::optional<model::TRmVipInfo> member(const std::string& card, MemberCache* cache) {
  if (card.empty() || !Membership) return std::nullopt;
  if (cache)
    if (auto it = cache->find(card); it != cache->end()) return it->second;
  VipLookup v = Membership->GetVipInfo(card);
  if (v.Code != 200) return std::nullopt;
  if (cache) (*cache)[card] = v.Member;
  return v.Member;
}

}  // namespace

std::vector<model::TRmPayflow> SaleAccountImpl::GetPayInfo(const std::string& flowNo) {
  std::vector<model::TRmPayflow> lines;
  if (auto h = SaleDbHandle(); h.ok()) {
    // The stored order matters to AccountDetailPrint, which takes the sale amount from the last
    // line. A failed read gives an empty list, the same as a bill without payments.
    auto r = (*h)->Select<model::TRmPayflow>(
        "select * from t_rm_payflow where flow_no = ? order by com_no", {flowNo});
    if (r.ok()) lines = std::move(*r);
  }
  for (auto& l : lines) {
    std::string name = iSaleBillQuery->GetPaymentInfo(l.PayWay).PayName;
    // A payment way without a name is shown by its code.
    l.PayName = name.empty() ? l.PayWay : name;
    l.PayAmount =
        gfunc::Round(static_cast<float>(l.SellWay == "B" ? -l.PayAmount : l.PayAmount), 2);
  }
  return lines;
}

std::vector<BillSaleFlowItem> SaleAccountImpl::GetSaleFlowDetails(const std::string& key) {
  // In receipt number mode the key is the receipt number and is turned into the flow number first,
  // since both sale.db and the fallback are asked by flow number.
  const std::string flowNo = ReceiptNumberMode() ? iSaleBillQuery->GetFlowNo(key) : key;
  std::vector<BillSaleFlowItem> items;
  if (auto h = SaleDbHandle(); h.ok()) {
    auto r = (*h)->Select<model::SaleFlow>(
        "select * from t_rm_saleflow where flow_no = ? order by flow_id", {flowNo});
    if (r.ok())
      for (const auto& l : *r) items.push_back(ToBillItem(l));
  }
  // Runs before the fallback below, so only the lines from sale.db change sign; lines from
  // GetSaleFlow keep the sign they arrive with.
  for (auto& it : items)
    if (it.SellWay == "B" || it.SellWay == "D") {
      it.SaleQnty = -it.SaleQnty;
      it.SaleMoney = -it.SaleMoney;
    }
  if (items.empty()) items = iSaleBillQuery->GetSaleFlow(flowNo);
  const int qd = gfunc::CurPrintParams.Load()->print_qty_dec_digit;
  // The code that stands for no salesperson is left as it is. With product type "3" that code is
  // the empty one, so there "9999" is looked up like others.
  const std::string noSalesman = gvar::CurProductType.Get() == "3" ? "" : "9999";
  for (auto& it : items) {
    it.ItemName = iSaleCommon->GetItemInfo(it.ItemNo).ItemName;
    if (!it.SaleMan.empty() && it.SaleMan != noSalesman)
      it.SaleMan = GetSalerName(it.SaleMan).second;
    // Quantity and money already carry the same sign, so returns work out like sales: price 10,
    // quantity 2, money 15 gives a discount of 5 and, with two digits, a rate of 0.75 * 10 = 7.5;
    // the return has -20 against -15, a discount of -5 and again 7.5. A line sold at its source
    // price keeps the discount fields it came with.
    const float before = it.SourcePrice * it.SaleQnty;
    if (it.SaleMoney != before) {
      it.DiscountAmount = before - it.SaleMoney;
      // A source price or quantity of zero would otherwise divide by zero. The ratio is rounded
      // before it is multiplied by ten, so the rate shows one decimal fewer than the digits set.
      it.DiscountRate =
          before == 0 ? 0 : gfunc::RoundToDecimalPlace(it.SaleMoney / before, qd) * 10;
    }
  }
  return items;
}

std::vector<BillPayFlowItem> SaleAccountImpl::RoundList(std::vector<BillPayFlowItem> list) {
  const int qd = gfunc::CurPrintParams.Load()->print_qty_dec_digit;
  const bool wholeQty = gfunc::CurSaleParams.Load()->pos_no_input_dec;
  for (auto& b : list) {
    for (float* v : {&b.SaleAmount, &b.PayAmount, &b.RealAmt, &b.GiveAmt, &b.RemainAmt, &b.AccNum,
                     &b.ReaminAcc})
      *v = r2(*v);
    for (auto& l : b.BillSaleFlow) {
      // Measure flag "1" takes precedence with three decimals; then the whole-quantity parameter
      // gives none, and otherwise the print setting decides. The chosen number goes with the line,
      // so the pages can show the quantity as it was rounded here.
      const int d = iSaleCommon->GetItemInfo(l.ItemNo).MeasureFlag == "1" ? 3 : wholeQty ? 0 : qd;
      l.PosSaleNumPoint = d;
      for (float* v :
           {&l.SaleMoney, &l.SalePrice, &l.SourcePrice, &l.DiscountAmount, &l.DiscountRate})
        *v = r2(*v);
      l.SaleQnty = gfunc::RoundToDecimalPlace(l.SaleQnty, d);
      l.ReturnableQty = gfunc::RoundToDecimalPlace(l.ReturnableQty, d);
    }
    for (auto& p : b.PayInfo) {
      p.SaleAmount = gfunc::Round64(p.SaleAmount, 2);
      p.PayAmount = gfunc::Round64(p.PayAmount, 2);
      p.ConvertAmt = gfunc::Round64(p.ConvertAmt, 2);
      p.ChgAmt = gfunc::Round64(p.ChgAmt, 2);
    }
  }
  return list;
}

float GetPaySaleMoney(const model::AccountDetailReq& req) {
  auto h = SaleDbHandle();
  if (!h.ok()) return 0;
  const auto [from, to] = bounds(req);
  // Only the first four characters of the store number are compared, so branches whose numbers
  // share them are summed together; a shorter number is used whole.
  const std::string store = CurrentAccountIdentity().storeNo.substr(0, 4);
  std::string sql =
      "select ifnull(sum(case when p.sell_way = 'B' then -p.pay_amount else p.pay_amount end), 0) "
      "from t_rm_payflow p where p.pay_way <> 'DJF' and p.sell_way in ('A', 'B', 'C', 'D') and "
      "p.branch_no like ? escape '\\' and p.oper_id = ? and p.oper_date > ? and p.oper_date <= ?";
  // The condition holds no placeholders, so the order of the bound values below stays right with
  // or without it.
  if (std::string c = kindCondition(req.DetailType, "p"); !c.empty()) sql += " and " + c;
  auto v =
      (*h)->QueryValue(sql, {LikeLiteral(store) + "%", CurrentAccountIdentity().operId, from, to});
  if (!v.ok()) {
    logger::Error("%s%+v", "查询合计金额出错!", WithStack(v.status()));
    return 0;
  }
  // The sum may come back as an integer or a real, so it is read through its text, which covers
  // both.
  return static_cast<float>(std::atof(db::ValueText(*v).c_str()));
}

namespace {

// Labels a bill and completes it as the lists show it (masked once; the print unmasks the card).
// `rawCard`, when given, receives the card number before masking.
void complete(SaleAccountImpl& self, BillPayFlowItem& b, const std::set<std::string>& withLines,
              MemberCache* cache, std::string* rawCard = nullptr) {
  // A payment with sale lines is a sale or a return; one without them is a recharge, also when it
  // is paid back. Other sell ways keep the label they came with.
  if (b.SellWay == "A") {
    b.FlowLabel = withLines.count(b.FlowNo) ? "sale" : "recharge";
  } else if (b.SellWay == "B") {
    b.FlowLabel = withLines.count(b.FlowNo) ? "return" : "recharge";
  }
  // Must be the kind of number GetSaleFlowDetails expects, which makes the same choice by mode.
  const std::string key = ReceiptNumberMode() ? b.RdmNo : b.FlowNo;
  b.BillSaleFlow.clear();
  b.PayInfo = self.GetPayInfo(b.FlowNo);
  b.SaleAmount = r2(b.SaleAmount);
  {
    model::TBdPaymentInfo way = iSaleBillQuery->GetPaymentInfo(b.PayWay);
    b.PayName = way.PayName.empty() ? way.PayWay : way.PayName;
  }
  if (b.FlowLabel == "sale" || b.FlowLabel == "return")
    b.BillSaleFlow = self.GetSaleFlowDetails(key);
  if (b.FlowLabel == "recharge") {
    b.PosId = gvar::CurPosNo.Get();
    if (auto oper = gfunc::GetOperInfo(CurrentAccountIdentity().operId, gvar::CurBranchNo.Get());
        oper.Ok && !oper.Oper.OperId.empty())
      b.OperName = oper.Oper.OperName;
    // Only the first record is used. Without one, the bill keeps the card and amounts it was
    // selected with.
    auto records = iSaleBillQuery->GetRechargeFlow({b.CardID, b.FlowNo, b.BranchNo});
    if (!records.empty()) {
      const auto& rec = records.front();
      b.CardNo = rec.CardNo;
      b.VipName = rec.VipName;
      b.Mobile = rec.Mobile;
      b.RealAmt = rec.RealAmt;
      // The part credited beyond what was paid: 120 credited for 100 paid gives 20.
      b.GiveAmt = rec.ConsumAmt - rec.RealAmt;
      b.AccNum = rec.AccNum;
      b.ReaminAcc = rec.RemainAcc;
      b.RemainAmt = rec.RemainAmt;
      // The member's present points replace those kept in the record, while the name, card and
      // mobile are taken from the member only when the record has no name.
      if (auto m = member(rec.CardNo, cache)) {
        b.ReaminAcc = r2(m->NowAccNum);
        if (b.VipName.empty()) {
          b.VipName = m->VipName;
          b.CardNo = m->CardNo;
          b.Mobile = m->Mobile;
        }
      }
      // Must follow the member look-up, as it puts the record's points back over the member's. The
      // gift is then measured against the bill's own payment, and a refund shows a negative paid
      // amount.
      if (gvar::CurProductType.Get() == "3") {
        b.ReaminAcc = rec.RemainAcc;
        b.GiveAmt = r2(rec.ConsumAmt - b.PayAmount);
        b.RealAmt = b.SellWay == "B" ? -b.PayAmount : b.PayAmount;
      }
    }
  }
  // Has to come before the masking below, which overwrites the number.
  if (rawCard) *rawCard = b.CardNo;
  if (!b.VipName.empty()) b.VipName = gfunc::HideVipName(b.VipName);
  b.CardNo = maskCard(b.CardNo);
  b.Mobile = maskMobile(b.Mobile);
  b.OperDateString = b.OperDate;
}

}  // namespace

ResultData SaleAccountImpl::AccountDetailQuery(const model::AccountDetailReq& req) {
  const auto [from, to] = bounds(req);
  std::string where = "pp.oper_date > ? and pp.oper_date <= ?";
  if (std::string c = kindCondition(req.DetailType, "pp"); !c.empty()) where += " and " + c;
  std::vector<BillPayFlowItem> bills = SelectBills(where, {from, to}, "");
  // Found once for the whole list, so that labelling a bill needs no query of its own.
  const std::set<std::string> withLines = FlowsWithSaleLines(bills);
  MemberCache cache;
  for (auto& b : bills) complete(*this, b, withLines, &cache);
  model::AccountDetailRet ret;
  ret.BillPayFlowItemList = RoundList(std::move(bills));
  const float sum = GetPaySaleMoney(req);
  // GetPaySaleMoney gives 0 for no lines and for a failed read alike; in both cases the figure
  // sent with the request is shown.
  ret.SaleMoney = sum != 0 ? r2(sum) : r2(req.SaleMoney);
  return {200, "success", model::ToJson(ret)};
}

ResultData SaleAccountImpl::AccountDetailPrint(const model::AccountDetailPrintReq& req) {
  // Selected by flow number alone; neither the period nor the kind of the list applies here.
  std::vector<BillPayFlowItem> bills = SelectBills("pp.flow_no = ?", {req.FlowNo}, "");
  if (bills.empty()) return {400, "销售数据异常，打印出错", nullptr};
  const std::set<std::string> withLines = FlowsWithSaleLines(bills);
  BillPayFlowItem b = bills.front();
  // The print keeps the member's card unmasked where the slip needs it.
  std::string card;
  complete(*this, b, withLines, nullptr, &card);
  // Only numbers longer than ten characters were masked, so only these need replacing. The member
  // look-up for the sale slip below uses this card.
  if (card.size() > 10) b.CardID = card;
  com::PrintCommonReQ job;
  if (b.FlowLabel == "recharge") {
    for (auto& p : b.PayInfo) {
      p.PayAmount = gfunc::Round(static_cast<float>(p.PayAmount), 2);
      // GetPayInfo has already negated refunds, so this turns them positive again for the recharge
      // slip: -50 becomes 50.
      if (p.SellWay == "B") p.PayAmount = -p.PayAmount;
    }
    // The job only points at the local bill, as it does at the sale and payment data below, so
    // these must outlive the ReprintJob call.
    job.BillPayFlowItem = &b;
    ReprintJob("2", job);
    return {200, "", nullptr};
  }
  model::SaleData sale;
  model::PayData pay;
  if (!b.BillSaleFlow.empty()) {
    std::vector<model::SaleFlow> lines;
    for (const auto& it : b.BillSaleFlow) lines.push_back(ToSaleLine(it));
    // If the item data cannot be completed the sale list stays empty: the totals stay at their
    // defaults, the card's member is not looked up, and the slip is still sent with its payments.
    if (PutItemData(lines)) {
      sale.SaleList = std::move(lines);
      if (auto h = SaleDbHandle(); h.ok()) {
        auto v = (*h)->QueryValue("select sell_way from t_rm_payflow where flow_no = ? limit 1",
                                  {b.FlowNo});
        if (v.ok()) sale.CurSaleWay = db::ValueText(*v);
      }
    }
  }
  for (const auto& l : sale.SaleList) {
    sale.TotalAmt += l.SaleMoney;
    sale.TotalPreAmt += l.PrefAmt;
  }
  if (!sale.SaleList.empty() && !b.CardID.empty()) {
    sale.VipSaleState = true;
    if (auto m = member(b.CardID, nullptr)) sale.CurVipData = *m;
  }
  pay.PayList = b.PayInfo;
  for (const auto& p : pay.PayList) {
    std::string way = p.PayWay;
    // The code is compared in capitals, so "sav" counts as well. The cast is needed because
    // toupper is undefined for negative char values.
    for (auto& c : way) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Fills in the member from a stored-value payment only while none is known, so the bill's own
    // card, or an earlier payment line, wins.
    if (way == "SAV" && !p.CardId.empty() && sale.CurVipData.CardId.empty())
      if (auto m = member(p.CardNo, nullptr)) sale.CurVipData = *m;
    // Refunds are already negative here and lower the sum: 10 at a rate of 0.9 adds 9, its refund
    // takes 9 away.
    pay.RealBalancePayAmt += p.PayAmount * p.CoinRate;
  }
  pay.BalancePayAmt = pay.PayList.empty() ? 0 : pay.PayList.back().SaleAmount;
  pay.SaleTotalPreAmt = 0;
  job.SaleData = &sale;
  job.PayData = &pay;
  ReprintJob("1", job);
  return {200, "", nullptr};
}

}  // namespace zavropos::sale
