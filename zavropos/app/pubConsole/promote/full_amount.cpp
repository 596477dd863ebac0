// The whole-bill plans: which the bill meets (GetConditionPlan) and the full-amount reduction
// (ExecResultFR).
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pubConsole/promote/bill_rules.h"

namespace zavropos::promote {
namespace {

bool quantityCode(const std::string& k) {
  for (const char* q : {"FG", "FH", "FM", "FP", "MG", "MH", "MM", "MP", "MQ"})
    if (k == q) return true;
  return false;
}

// The member kinds whose brand and class ranges are "|" lists.
bool listCode(const std::string& k) {
  for (const char* q : {"MG", "MI", "ML", "MR", "MS", "MP", "MQ", "MA"})
    if (k == q) return true;
  return false;
}

// The one-letter code `c`, compared without measuring a C string at every line.
bool isCode(const std::string& v, char c) { return v.size() == 1 && v[0] == c; }

bool memberPriced(const SaleFlow& l) { return l.SpecFlag == "pv" || l.SpecFlag == "^pv"; }

inline bool inList(const std::vector<std::string>& list, const std::string& v) {
  return !list.empty() && std::find(list.begin(), list.end(), v) != list.end();
}

bool startsUpper(const std::string& s, const std::string& prefix) {
  return StartsWithFold(s, prefix);
}

// What a plan's range asks of a line, worked out once for the plan and asked of every line.
class Range {
 public:
  Range(const PlanMaster& p, const Settings& s)
      : p_(p),
        kind_(p.RangeFlag.size() == 1 ? p.RangeFlag[0] : '\0'),
        listed_(listCode(p.RuleNo)),
        exact_(kind_ == 'B' && s.ExactBrand) {}

  bool holds(const SaleFlow& l) const {
    switch (kind_) {
      case 'A':
        return true;
      case 'I':
        if (!p_.BuyItemList.empty()) return inList(p_.BuyItemList, l.ItemNo);
        return EqualFold(l.ItemNo, p_.BuyItem);
      case 'S':
        return EqualFold(l.MainSupcust, p_.BuyItem);
      case 'B':
      case 'C':
        break;
      default:
        return false;
    }
    const std::string& code = kind_ == 'B' ? l.ItemBrand : l.ItemClsNo;
    if (listed_) return IsExists(code, p_.BuyItem, exact_);
    auto one = [&](const std::string& v) {
      return exact_ ? EqualFold(code, v) : startsUpper(code, v);
    };
    if (!p_.BuyItemList.empty())
      return std::any_of(p_.BuyItemList.begin(), p_.BuyItemList.end(), one);
    return one(p_.BuyItem);
  }

 private:
  const PlanMaster& p_;
  char kind_;  // the range flag's one letter, or none
  bool listed_, exact_;
};

bool inRange(const PlanMaster& p, const SaleFlow& l, const Settings& s) {
  return Range(p, s).holds(l);
}

// What a range reads of its plan (with the settings, the same for the whole pass).
std::string rangeKey(const PlanMaster& p) {
  std::string key = p.RangeFlag;
  key += '\x1f';
  key += p.RuleNo;
  key += '\x1f';
  key += p.BuyItem;
  for (const auto& v : p.BuyItemList) {
    key += '\x1f';
    key += v;
  }
  return key;
}

// The lines a range holds as a plan is checked: remembered in the memo when there is one.
class HeldLines {
 public:
  HeldLines(const PlanMaster& p, const Settings& s, RangeMemo* memo)
      : range_(p, s), memo_(memo), known_(memo ? &memo->For(p) : nullptr) {}
  bool holds(const SaleFlow& l) const {
    const std::ptrdiff_t at = memo_ ? memo_->Place(l) : -1;
    if (at < 0) return range_.holds(l);
    signed char& k = (*known_)[static_cast<size_t>(at)];
    if (k < 0) k = range_.holds(l) ? 1 : 0;
    return k == 1;
  }

 private:
  Range range_;
  RangeMemo* memo_;
  std::vector<signed char>* known_;
};
bool specialPriceLine(const SaleFlow& l, const Settings& s) {
  if (!s.SpecialPriceExclude || s.JoinFull || l.SalePrice != l.SourcePrice || l.PlanNo.empty())
    return false;
  const std::string f = Lower(l.SpecFlag);
  return f == "ps" || f == "pt" || f == "pm";
}

long long cents(double v) { return std::llround(v * 100); }

// The cloud flavour keeps a plan's excluded and only items in its detail rows.
void cloudItemLists(PlanMaster& p, const Settings& s) {
  if (!s.Cloud) return;
  auto handle = db::ItemDb();
  if (!handle) return;
  for (const auto& [prefix, list] :
       {std::pair{"EXT", &p.ExtItems}, std::pair{"ONL", &p.OnlItems}}) {
    auto rows = handle->Query(
        "select rule_val from t_pub_plan_detail where plan_no = ? and substr(rule_para, 1, 3) = ?",
        {p.PlanNo, std::string(prefix)});
    if (!rows.ok()) continue;
    for (const auto& r : *rows) list->push_back(db::ValueText(r.at("rule_val")));
  }
}

// The cloud flavour's FR plans come as one record per item of a plan: a line is in range when
// any record of the same plan names it.
bool inCloudRange(const PlanMaster& p, const Plans& all, const SaleFlow& l, const Settings& s) {
  const std::string& r = p.RangeFlag;
  if (r != "I" && r != "B" && r != "C") return inRange(p, l, s);
  const std::string& code = r == "I" ? l.ItemNo : r == "B" ? l.ItemBrand : l.ItemClsNo;
  auto one = [&](const std::string& v) {
    if (r == "I") return EqualFold(code, v);
    return r == "B" && s.ExactBrand ? EqualFold(code, v) : startsUpper(code, v);
  };
  for (const auto& o : all) {
    if (o.PlanNo != p.PlanNo) continue;
    if (one(o.BuyItem)) return true;
    for (const auto& v : o.BuyItemList)
      if (r == "I" ? v == code : one(v)) return true;
  }
  return false;
}

// The cloud flavour's FR records of one plan and tier become one plan over all their items, kept
// on the record with the highest reduction.
void splitCloudPlans(Plans& plans) {
  struct Req {
    size_t dex;
    std::string planNo;
    float threshold;
  };
  std::vector<Req> reqs;
  for (size_t m = plans.size(); m-- > 0;) {
    PlanMaster& M = plans[m];
    if (M.RuleNo != "FR" || !M.PromoteFlag || M.BuyItem.empty()) continue;
    const Req* found = nullptr;
    for (const auto& q : reqs)
      if (q.planNo == M.PlanNo &&
          (M.MultipleFlag == "0" || (M.MultipleFlag == "1" && q.threshold == M.BuyQtyMoney)))
        found = &q;
    if (!found) {
      reqs.push_back({m, M.PlanNo, M.BuyQtyMoney});
      M.BuyItemList.push_back(M.BuyItem);
      continue;
    }
    PlanMaster& E = plans[found->dex];
    E.BuyItemList.push_back(M.BuyItem);
    M.PromoteFlag = false;
    if (M.ResultPrice > E.ResultPrice) {
      M.BuyItemList = E.BuyItemList;
      M.PromoteFlag = true;
      E.PromoteFlag = false;
    }
  }
}

}  // namespace

std::vector<signed char>& RangeMemo::For(const PlanMaster& plan) {
  auto [it, fresh] = known_.try_emplace(rangeKey(plan));
  if (fresh) it->second.assign(size_, -1);
  return it->second;
}

Plans GetConditionPlan(Plans plans, Lines& lines, const std::string& plusFlag, const Settings& s) {
  return GetConditionPlan(std::move(plans), OrderOf(lines), plusFlag, s);
}

Plans GetConditionPlan(Plans plans, const LineOrder& order, const std::string& plusFlag,
                       const Settings& s, RangeMemo* memo) {
  // What each line answers whatever the plan, asked once per line: this loop changes only the
  // lines' IsPrefer and PromotePlan, which none of these reads.
  struct Facts {
    bool gift;      // a gift line
    bool excluded;  // kept out of promotions
    bool counted;   // not a gift line, not kept out of promotions, not a special price
    bool returned;  // a returned line
    bool cheaper;   // below its source price where that keeps it out
    bool kept;      // below its source price and still counted (member price on its own setting)
  };
  std::vector<Facts> facts;
  facts.reserve(order.size());
  for (const SaleFlow* line : order) {
    const SaleFlow& l = *line;
    Facts f{};
    f.gift = isCode(l.SellWay, 'C');
    f.excluded = isCode(l.PromoteFlag, 'N');
    f.counted = !f.gift && !f.excluded && !specialPriceLine(l, s);
    f.returned = isCode(l.SellWay, 'B');
    f.cheaper = !s.JoinFull && l.SalePrice < l.SourcePrice;
    f.kept = f.cheaper && s.pos_cx_ma_sepcitemex && memberPriced(l);
    facts.push_back(f);
  }
  for (auto& p : plans) {
    cloudItemLists(p, s);
    // What depends on the plan alone, asked once.
    const std::string& k = p.RuleNo;
    const bool returnsOut = s.FlReturnExclude && k == "FL";
    const bool cloudRange = s.Cloud && k == "FR";
    const bool noNegative = k == "FG" || k == "FL" || k == "MG" || k == "ML";
    bool source =
        (p.PubFlag == "1" && s.pos_amt_on_source) || (p.PubFlag != "1" && p.OrgiCond == "1");
    if (p.PubFlag == "1" && s.ext_gi_pm_1 && (k == "FL" || k == "ML")) source = false;
    const HeldLines range(p, s, memo);
    double all = 0, amt = 0, qty = 0, src = 0;
    for (size_t i = 0; i < order.size(); ++i) {
      SaleFlow& l = *order[i];
      const Facts& f = facts[i];
      if (f.gift) continue;
      if (returnsOut && f.returned) continue;
      if (!p.OnlItems.empty() && !inList(p.OnlItems, l.ItemNo)) continue;
      if (inList(p.ExtItems, l.ItemNo)) continue;
      if (f.excluded) continue;
      if (f.cheaper) {
        l.IsPrefer = true;
        if (!f.kept) continue;
      }
      if (!f.counted) continue;
      if (!(cloudRange ? inCloudRange(p, plans, l, s) : range.holds(l))) continue;
      if (noNegative && l.SaleQnty < 0) continue;
      l.PromotePlan += p.PlanNo;
      l.PromotePlan += '|';
      all += source ? l.SourceMoney : l.SaleMoney;
      qty += l.SaleQnty;
      amt += l.SaleMoney;
      src += l.SourceMoney;
    }
    p.AllSaleAmt = all;
    p.SaleAmt = amt;
    p.SaleQty = qty;
    p.SourceAmt = src;
    p.PromoteFlag =
        quantityCode(p.RuleNo) ? qty >= p.BuyQtyMoney : cents(all) >= cents(p.BuyQtyMoney);
  }
  if (s.Cloud) splitCloudPlans(plans);
  std::erase_if(plans, [](const PlanMaster& p) { return !p.PromoteFlag; });
  for (size_t m = plans.size(); m-- > 0;) {
    const PlanMaster& M = plans[m];
    const std::string& k = M.RuleNo;
    if (!M.PromoteFlag) continue;
    const bool reduction = k == "FR" || k == "FS";
    const bool gift = k == "FI" || k == "MI" || k == "FG" || k == "MG";
    if (!reduction && !gift) continue;
    for (size_t g = plans.size(); g-- > 0;) {
      PlanMaster& G = plans[g];
      if (G.RuleNo != k || !EqualFold(G.BuyItem, M.BuyItem) || G.RangeFlag != M.RangeFlag) continue;
      if (reduction && G.BuyQtyMoney < M.BuyQtyMoney && G.PlanNo == M.PlanNo && G.PromoteFlag)
        G.PromoteFlag = false;
      if (gift && G.AddQtyMoney != 0) G.PromoteFlag = false;
    }
  }
  std::erase_if(plans, [](const PlanMaster& p) { return !p.PromoteFlag; });
  for (const auto& M : plans) {
    if (!M.PromoteFlag || (M.RuleNo != "FV" && M.RuleNo != "MV")) continue;
    for (auto& G : plans)
      if (G.PromoteFlag && G.RuleNo == M.RuleNo && G.PlusOnly == "1" && plusFlag != "1")
        G.PromoteFlag = false;
  }
  std::erase_if(plans, [](const PlanMaster& p) { return !p.PromoteFlag; });
  return plans;
}

void ExecResultFR(Lines& lines, const PlanMaster& plan, const Settings& s) {
  LineOrder order = OrderOf(lines);
  ExecResultFR(order, plan, s);
  PutInOrder(lines, order);
}

void ExecResultFR(LineOrder& lines, const PlanMaster& given, const Settings& s, RangeMemo* memo) {
  // No reduction changes nothing (its ratio would be 1 or more); said before the lines are
  // looked at.
  if (!(given.ResultPrice > 0)) return;
  // Only the cloud flavour adds item lists to the plan: elsewhere the given plan is read as it is.
  std::optional<PlanMaster> withLists;
  if (s.Cloud) {
    withLists = given;
    cloudItemLists(*withLists, s);
  }
  const PlanMaster& plan = withLists ? *withLists : given;
  // The plan's lines by position in the order.
  std::vector<size_t> own;
  double sourceTotal = 0;
  const HeldLines range(plan, s, memo);
  for (size_t i = 0; i < lines.size(); ++i) {
    const SaleFlow& l = *lines[i];
    bool other =
        isCode(l.SellWay, 'C') || l.IsSaleGift ||
        (!s.JoinFull && !s.pos_cx_ma_sepcitemex && l.IsPrefer && l.SalePrice < l.SourcePrice) ||
        (!s.JoinFull && s.pos_cx_ma_sepcitemex && !memberPriced(l) &&
         l.SalePrice < l.SourcePrice) ||
        specialPriceLine(l, s) || isCode(l.PromoteFlag, 'N') ||
        (!plan.OnlItems.empty() && !inList(plan.OnlItems, l.ItemNo)) ||
        inList(plan.ExtItems, l.ItemNo) || !range.holds(l);
    if (!other) {
      own.push_back(i);
      sourceTotal += l.SourceMoney;
    }
  }
  double reduction = plan.ResultPrice;
  if (plan.RuleNo == "FS" || plan.RuleNo == "MS" || plan.MultipleFlag == "1") {
    double base = plan.PubFlag != "1" && plan.OrgiCompute == "1" ? sourceTotal : plan.AllSaleAmt;
    double count = plan.BuyQtyMoney == 0 ? 0 : std::floor(base / plan.BuyQtyMoney);
    if (count > 0) reduction = plan.ResultPrice * count;
  }
  const bool saleBasis = plan.PubFlag == "1" || plan.OrgiCompute != "1";
  if (!(plan.SaleAmt > 0)) return;
  const double ratio = 1 - reduction / (saleBasis ? plan.SaleAmt : sourceTotal);
  if (ratio < 0 || ratio >= 1) return;
  const std::string mark = Lower(plan.RuleNo);
  double applied = 0;
  for (size_t i : own) {
    SaleFlow& l = *lines[i];
    if (l.SellWay == "B") continue;
    const double old = saleBasis ? l.SaleMoney : l.SourceMoney;
    SetResultToSaleflow(l, (saleBasis ? l.SalePrice : l.SourcePrice) * ratio, plan.PlanNo, s);
    l.SpecFlag = mark;
    applied += old - l.SaleMoney;
  }
  // The rest the rounding left: moved only when it is worth a cent, never on float noise; the
  // adjusted amounts keep the amount decimals and the prices the price decimals.
  double rest = gfunc::RoundMoney(reduction - applied, s.AmtDecimals);
  if (std::fabs(rest) >= 0.005) {
    for (size_t i : own) {
      SaleFlow& l = *lines[i];
      if (l.SellWay == "B") continue;
      if (rest < l.SaleMoney) {
        l.SaleMoney = gfunc::RoundMoney(l.SaleMoney - rest, s.AmtDecimals);
        if (l.SaleQnty != 0)
          l.SalePrice = gfunc::RoundMoney(l.SaleMoney / l.SaleQnty, s.PriceDecimals);
        l.PrefAmt = l.SaleQnty * (l.SourcePrice - l.SalePrice);
        l.SpecFlag = mark;
        break;
      }
      if (l.SaleMoney == 0) continue;
      rest = gfunc::RoundMoney(rest - l.SaleMoney, s.AmtDecimals);
      l.SaleMoney = 0;
      l.SalePrice = 0;
      l.PrefAmt = l.SaleQnty * l.SourcePrice;
      l.SpecFlag = mark;
      if (rest <= 0) break;
    }
  }
  // The plan's lines first, each part in its order: only the places move, never a line.
  LineOrder ordered;
  ordered.reserve(lines.size());
  std::vector<bool> taken(lines.size(), false);
  for (size_t i : own) {
    ordered.push_back(lines[i]);
    taken[i] = true;
  }
  for (size_t i = 0; i < lines.size(); ++i)
    if (!taken[i]) ordered.push_back(lines[i]);
  lines = std::move(ordered);
}

LineOrder OrderOf(Lines& lines) {
  LineOrder order;
  order.reserve(lines.size());
  for (auto& l : lines) order.push_back(&l);
  return order;
}

void PutInOrder(Lines& lines, const LineOrder& order) {
  bool same = order.size() == lines.size();
  for (size_t i = 0; same && i < order.size(); ++i) same = order[i] == &lines[i];
  if (same) return;
  // Where each place takes its line from; a true reordering is applied in place, cycle by cycle,
  // so that no second bill of lines is allocated.
  std::vector<size_t> from;
  bool permutation = order.size() == lines.size();
  if (permutation) {
    std::vector<bool> used(lines.size(), false);
    from.reserve(order.size());
    const std::less<const SaleFlow*> before;
    const SaleFlow* const begin = lines.data();
    const SaleFlow* const end = begin + lines.size();
    for (const SaleFlow* l : order) {
      if (before(l, begin) || !before(l, end) || used[static_cast<size_t>(l - begin)]) {
        permutation = false;
        break;
      }
      used[static_cast<size_t>(l - begin)] = true;
      from.push_back(static_cast<size_t>(l - begin));
    }
  }
  if (!permutation) {
    Lines ordered;
    ordered.reserve(order.size());
    for (SaleFlow* l : order) ordered.push_back(std::move(*l));
    lines = std::move(ordered);
    return;
  }
  std::vector<bool> placed(lines.size(), false);
  for (size_t start = 0; start < lines.size(); ++start) {
    if (placed[start] || from[start] == start) continue;
    SaleFlow first = std::move(lines[start]);
    size_t at = start;
    while (from[at] != start) {
      lines[at] = std::move(lines[from[at]]);
      placed[at] = true;
      at = from[at];
    }
    lines[at] = std::move(first);
    placed[at] = true;
  }
}

}  // namespace zavropos::promote
