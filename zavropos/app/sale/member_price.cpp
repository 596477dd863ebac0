// Member prices of bill lines: the one-line rule, the class discount, the reset, and the
// whole-bill pass after a member was read or removed.
#include "zavropos/app/sale/member_price.h"

#include <cstdio>
#include <ctime>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

// Prices bill lines for a member on two levels: SetVipPricePlu and ResetSalePrice change one line
// passed to them, while SetVipPrice drives them over a bill. Given a line with an item,
// SetVipPrice prices just that line; given an empty one, it stamps or strips the member, resets
// the lines, then runs them one by one through the promotion engine. BillLock guards the bill but
// is released around the engine call. The reset has to come before pricing, because a member price
// is taken only when it is below the line's present SalePrice.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// An unknown type reads VipPrice, and a price that is not set falls back step by step. Type "2"
// with VipPrice3 and VipPrice both 0 and SalePrice 8 gives 8, which the strict comparison in
// SetVipPricePlu then leaves untaken unless a discount lowers it.
float byPriceType(const model::SaleFlow& l, const std::string& type) {
  float p = type == "1"   ? l.VipPrice2
            : type == "2" ? l.VipPrice3
            : type == "3" ? l.VipPrice4
            : type == "4" ? l.VipPrice5
                          : l.VipPrice;
  if (p <= 0) p = l.VipPrice;
  if (p <= 0) p = l.SalePrice;
  return p;
}

// The birthday price of the line for the member; 0 when none applies.
float birthdayPrice(const model::SaleFlow& l, const model::TRmVipInfo& m,
                    const MemberPriceRules& r) {
  const std::string& rule = r.vip_birthday_price;
  if (rule.find('/') == std::string::npos) return 0;
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits at each slash and keeps the tail: "1/2/80" becomes "1", "2", "80".
  for (;;) {
    size_t bar = rule.find('/', start);
    parts.push_back(rule.substr(start, bar == std::string::npos ? bar : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  if (parts.size() < 2 || parts[1].empty() || parts[1] == "0") return 0;
  // The percent becomes a factor, so 80 gives 0.8. Without a third part the rate is 0, and the
  // result reads as no birthday price.
  const float rate = parts.size() > 2 ? gfunc::ToFloat32(parts[2]) / 100 : 0;
  if (m.Birthday.empty() || m.BthFlag == "1") return 0;
  int y = 0, mo = 0, d = 0;
  char rest = 0;
  // The extra %c catches trailing text, and the length test rejects unpadded dates such as
  // "1990-5-1", which the scan alone would accept.
  if (std::sscanf(m.Birthday.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &rest) != 3 ||
      m.Birthday.size() != 10 || mo < 1 || mo > 12 || d < 1 || d > 31) {
    logger::Error("会员生日转换失败:%+v", m.Birthday);
    return 0;
  }
  std::tm today = os::LocalTime(r.Today);
  // Converting to a time point and back fills in the weekday and day of the year that %V needs in
  // isoWeek.
  std::tm born = os::LocalTime(os::FromLocal(y, mo, d, 12));
  auto isoWeek = [](const std::tm& t) {
    char buf[8];
    std::strftime(buf, sizeof buf, "%V", &t);
    return std::string(buf);
  };
  const std::string& kind = parts[0];
  bool counts = (kind == "1" && born.tm_mday == today.tm_mday && born.tm_mon == today.tm_mon) ||
                (kind == "2" && born.tm_mon == today.tm_mon) ||
                (kind == "3" && isoWeek(born) == isoWeek(today));
  if (!counts) return 0;
  const std::string& i = parts[1];
  // This index is numbered differently from PriceType: "2" means VipPrice2 here, but VipPrice3 in
  // byPriceType. There is no fallback either; an unset price yields 0, meaning none.
  float base = i == "2"   ? l.VipPrice2
               : i == "3" ? l.VipPrice3
               : i == "4" ? l.VipPrice4
               : i == "5" ? l.VipPrice5
               : i == "6" ? l.SourcePrice
                          : l.VipPrice;
  return rate * base;
}

}  // namespace

MemberPriceRules CurrentMemberPriceRules() {
  MemberPriceRules r;
  auto s = gfunc::CurSaleParams.Load();
  r.pos_vip_dct_item = s->pos_vip_dct_item;
  r.AmountDecimals = s->AmountDecimals;
  r.PriceDecimals = s->PriceDecimals;
  auto v = gfunc::FindPosParam("vip_birthday_price");
  // The system parameter is asked only when the till has none of its own.
  if (!v) v = gfunc::FindSysParam("vip_birthday_price");
  r.vip_birthday_price = v.value_or("");
  // Read once, so that a whole-bill pass judges birthdays on all its lines against the same
  // moment.
  r.Today = os::Now();
  return r;
}

float GetClsDiscount(float def, const std::string& clsNo, const std::string& cardType) {
  auto handle = db::ItemDb();
  if (!handle) return def;
  auto v = handle->QueryValue(
      "select discount from t_rm_vip_cls_discount where vip_type = ? and cls_no = ?",
      {Trim(cardType), Trim(clsNo)});
  if (!v.ok()) {
    logger::Error("查询会员类别折扣出错!%+v", WithStack(v.status()));
    return def;
  }
  const std::string text = Trim(db::ValueText(*v));
  if (text.empty()) return def;
  float d = gfunc::ToFloat32(text);
  return d < 0 ? def : d;
}

void SetVipPricePlu(model::SaleFlow& line, const model::TRmVipInfo& m, const MemberPriceRules& r) {
  if (line.ItemNo.empty()) return;
  // Says whether the candidate may be taken at all. A sale way other than "0", "1" or "2" leaves
  // it false and uses the source price merely as the ceiling for a birthday price.
  bool flag = false;
  float candidate = 0;
  if (!m.CardId.empty()) {
    // With one of these sale ways, a line that does not qualify keeps candidate 0, so the birthday
    // comparison below fails too and the price stays.
    const bool qualifies = line.AllowVipDiscount == "1" || r.pos_vip_dct_item;
    if (m.SaleWay == "1" || m.SaleWay == "2" || m.SaleWay == "0") {
      if (qualifies) {
        flag = true;
        if (m.SaleWay == "1") {
          candidate = byPriceType(line, m.PriceType);
        } else if (m.SaleWay == "2") {
          candidate = byPriceType(line, m.PriceType) *
                      GetClsDiscount(m.Discount, line.ItemClsNo, m.CardType);
        } else {
          // The discount is a factor, not a percent: a source price of 10 at 0.9 gives 9.
          candidate = line.SourcePrice * GetClsDiscount(m.Discount, line.ItemClsNo, m.CardType);
        }
      }
    } else {
      candidate = line.SourcePrice;
    }
    float birthday = birthdayPrice(line, m, r);
    if (candidate > birthday && birthday > 0) {
      candidate = birthday;
      flag = true;
    }
  }
  if (flag && candidate < line.SalePrice) {
    line.SpecFlag = "pv";
    line.SalePrice = candidate;
    line.IsVipSale = true;
    // The saving is measured from the source price, not from the price just replaced: source 10,
    // member price 8, quantity 3 gives 6.
    line.PrefAmt =
        gfunc::Round((line.SourcePrice - line.SalePrice) * line.SaleQnty, r.AmountDecimals);
    // The line now carries the member price, so a promotion plan attached earlier must not stay
    // with it.
    line.CurPlan = model::TRmPlanMasterExtend{};
  }
  line.SaleMoney = line.SalePrice * line.SaleQnty;
  line.SourceMoney = line.SaleQnty * line.SourcePrice;
}

void ResetSalePrice(model::SaleFlow& line, const MemberPriceRules& r) {
  // Lowered so that "PC" and "pc" count alike. The whole mark must match here, whereas SetVipPrice
  // skips lines with "pc" or "pd" anywhere in the mark.
  const std::string mark = lower(line.SpecFlag);
  if (mark == "pc" || mark == "pd" || lower(line.SellWay) == "c" || line.BarcodeType == 3) return;
  line.SalePrice = gfunc::Round(line.SourcePrice, r.PriceDecimals);
  line.SaleMoney = gfunc::Round(line.SalePrice * line.SaleQnty, r.AmountDecimals);
  line.IsVipSale = false;
  line.IsSaleprice = false;
  line.SpecFlag.clear();
  line.PrefAmt = 0;
}

BillPtr SaleGoodImpl::SetVipPrice(const SaleFlow& line, bool member, BillPtr bill) {
  if (!bill) return bill;
  const MemberPriceRules rules = CurrentMemberPriceRules();
  // Prices the bill's own line that `priced` names (the caller holds BillLock): the line of the
  // same number, item and quantity, or for a line just entered (number 0), which item entry
  // hands over before it is numbered, the bill's last line. Without a member nothing changes.
  // The last line priced, or nullptr.
  auto priceLines = [&](const SaleFlow& priced) -> const SaleFlow* {
    if (bill->CurVipData.CardId.empty()) return nullptr;
    const SaleFlow* last = nullptr;
    auto price = [&](SaleFlow& l) {
      // Item and quantity must still agree, so a line altered since the caller copied it is not
      // priced by mistake.
      if (l.ItemNo != priced.ItemNo || l.SaleQnty != priced.SaleQnty) return;
      SetVipPricePlu(l, bill->CurVipData, rules);
      last = &l;
    };
    if (priced.FlowId == 0) {
      if (!bill->SaleList.empty()) price(bill->SaleList.back());
    } else {
      for (auto& l : bill->SaleList)
        if (l.FlowId == priced.FlowId) price(l);
    }
    return last;
  };
  // The line as priced: the bill's line priced last, or `priced` itself.
  auto priceOne = [&](const SaleFlow& priced) {
    const SaleFlow* l = priceLines(priced);
    return l ? *l : priced;
  };
  if (!line.ItemNo.empty()) {
    if (line.Plu18Price) return bill;
    std::lock_guard lock(gvar::BillLock);
    priceLines(line);
    return bill;
  }
  std::vector<SaleFlow> order;
  {
    std::lock_guard lock(gvar::BillLock);
    if (bill->SaleList.empty()) return bill;
    auto s = gfunc::CurSaleParams.Load();
    const auto& m = bill->CurVipData;
    for (auto& l : bill->SaleList) {
      if (member) {
        l.CardId = m.CardId;
        l.CardNo = m.CardNo;
        if (s->pos_vip_saleman && bill->VipHaveSaleMan) l.SaleMan = m.SaleId;
        continue;
      }
      l.CardId.clear();
      l.CardNo.clear();
      if (l.SpecFlag == "pv") l.SpecFlag.clear();
      if (!l.CurPlan.PlanModel.PlanNo.empty()) l.CurPlan = model::TRmPlanMasterExtend{};
      // ResetSalePrice leaves these lines alone, so their figures are restored from the barcode
      // here: amount 12 and quantity 1.5 give a price of 8. Zero values are skipped, which also
      // avoids dividing by zero.
      if (l.BarcodeType == 3 && !s->pos_plu18_apply_barcode_price) {
        if (l.BarcodeAmt != 0) l.SaleMoney = l.BarcodeAmt;
        if (l.BarcodeQty != 0) l.SaleQnty = l.BarcodeQty;
        if (l.SaleQnty != 0) l.SalePrice = l.SaleMoney / l.SaleQnty;
        l.SaleMoney = iSaleCommon->saleMoneyHandel(l.SalePrice * l.SaleQnty);
        l.SourceMoney = gfunc::Round(l.SourcePrice * l.SaleQnty, rules.AmountDecimals);
      }
    }
    // Without this an older, lower member price would survive: with 7 left on the line, a new
    // member's 8 would not be taken.
    for (auto& l : bill->SaleList)
      if (l.SpecFlag.find("pc") == std::string::npos && l.SpecFlag.find("pd") == std::string::npos)
        ResetSalePrice(l, rules);
    // The loop below replaces SaleList in every round, so it must walk a copy.
    order = bill->SaleList;
  }
  for (const auto& l : order) {
    if (l.Plu18Price) continue;
    model::PromCalculateParam param;
    {
      std::lock_guard lock(gvar::BillLock);
      SaleFlow copy = l;
      if (member) copy = priceOne(copy);
      // Copied after priceOne, so the engine sees the new member price in the list as well as in
      // CurFlow.
      param.FlowList = bill->SaleList;
      param.CurFlow = copy;
      param.CurSaleWay = bill->CurSaleWay;
      param.VipSaleState = bill->VipSaleState;
      param.CurVipData = bill->CurVipData;
      param.IsReturnBySheet = bill->IsReturnBySheet;
    }
    param.CalcMode = "1";
    param.IsVipRead = member;
    // Runs without BillLock, on the copies gathered above; the answered list is what the next
    // round starts from.
    param = Promotions->PromCalculateSale(std::move(param));
    std::lock_guard lock(gvar::BillLock);
    bill->SaleList = std::move(param.FlowList);
  }
  return bill;
}

// A member read or removed: the bill repriced, and shown again while items are entered.
void SaleCommonImpl::VipPriceShow(const SaleFlow& line, bool member) {
  BillPtr bill;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    bill = gvar::CurSaleData;
  }
  BillPtr after = iSaleGood->SetVipPrice(line, member, bill);
  bool plu = false;
  {
    std::lock_guard lock(gvar::BillLock);
    // The lock was free during pricing, so the result is stored only if the same bill is still
    // current; a bill started meanwhile is not replaced.
    if (after && gvar::CurSaleData == bill) gvar::CurSaleData = after;
    plu = gvar::CurSaleData->PosState == "PLU";
  }
  // Totals come first, and the screen is refreshed only when they succeed.
  if (plu && iSaleCommon->setTotalAmt().ok) iSaleCommon->refreshSaleData();
}

}  // namespace zavropos::sale
