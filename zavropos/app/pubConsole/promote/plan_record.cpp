// GetPlanMaster: rows to plan records, their rule parameters, gifts, savings and overrides.
#include "zavropos/app/pubConsole/promote/plan_record.h"

#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"

namespace zavropos::promote {
namespace {

using model::PlanMaster;

float number(const std::string& v) { return gfunc::ToFloat32(v); }
int integer(const std::string& v) { return gfunc::ToInt(v); }

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool startsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// The number after a key's prefix ("GAM12" -> 12); 0 when none.
int keyNumber(const std::string& key, size_t prefix) {
  return key.size() > prefix ? integer(key.substr(prefix)) : 0;
}

// Finds the entry a numbered key belongs to, or adds it, so GID1, GAM1 and GQT1 fill one gift in
// whatever order their rows come. The reference points into the list and holds only until the next
// entry is added.
template <class E>
E& entry(std::vector<E>& list, int id, const std::string& ruleNo) {
  // Number 0 means the key had none, and such keys are not matched: each one adds an entry of its
  // own.
  if (id != 0)
    for (auto& e : list)
      if (e.ID == id) return e;
  E e;
  e.ID = id;
  e.RuleNo = ruleNo;
  list.push_back(e);
  return list.back();
}

// Gifts: GID, GAM, GQT, GDATE, GSTARDAY. True when the key named a gift.
bool giftRule(PlanMaster& p, const std::string& key, const std::string& up, const std::string& v) {
  struct Kind {
    std::string_view prefix;
    int field;
  };
  static constexpr Kind kinds[] = {
      {"GSTARDAY", 4}, {"GDATE", 3}, {"GID", 0}, {"GAM", 1}, {"GQT", 2}};
  // No prefix in the table begins another, so at most one can match and the order of the table
  // does not affect the result.
  for (const auto& k : kinds) {
    if (!startsWith(up, k.prefix)) continue;
    auto& g = entry(p.GiftList, keyNumber(up, k.prefix.size()), p.RuleNo);
    switch (k.field) {
      case 0:
        g.Type = v;
        break;
      case 1:
        g.Value = number(v);
        // The key is kept as the row spells it, not upper-cased, and only for the value row.
        g.RulePara = key;
        break;
      case 2:
        g.Qty = number(v);
        break;
      case 3:
        g.VaildDayMode = v;
        break;
      case 4:
        g.StartDay = number(v);
        break;
    }
    return true;
  }
  return false;
}

// Reached only for keys that named no gift; a key that names no saving either changes nothing.
void savingRule(PlanMaster& p, const std::string& key, const std::string& up,
                const std::string& v) {
  if (startsWith(up, "SDATE")) {
    entry(p.SaveList, keyNumber(up, 5), p.RuleNo).VaildDayMode = v;
  } else if (startsWith(up, "SFL")) {
    entry(p.SaveList, keyNumber(up, 3), p.RuleNo).Type = v;
  } else if (startsWith(up, "SAM")) {
    auto& e = entry(p.SaveList, keyNumber(up, 3), p.RuleNo);
    e.Value = number(v);
    e.RulePara = key;
  }
}

// A member plan is one record for all its rule lines, so its range values are collected: "01" and
// then "02" give "01|02".
void joinBuyItem(PlanMaster& p, const std::string& v) {
  p.BuyItem = p.BuyItem.empty() ? v : p.BuyItem + "|" + v;
}

// Reads a row of a member whole-bill plan. Amounts that newRecord took from the row's columns are
// only a start: a T row of 100 replaces the `BuyQtyMoney` that came from `Amt`, and an R row
// replaces `ResultPrice`. Keys not named here are ignored.
void memberBillRow(PlanMaster& p, const std::string& up, const std::string& v) {
  const std::string& k = p.RuleNo;
  if (startsWith(up, "CLS") || startsWith(up, "BRAND")) {
    joinBuyItem(p, v);
  } else if (k == "MP" && up == "R1") {
    p.LowPriceItemDec = number(v);
    // A negative rate counts as 1. The description is written after this, so it shows the
    // corrected rate: 0.5 reads as "0.50折".
    if (p.LowPriceItemDec < 0) p.LowPriceItemDec = 1;
    p.RuleDescribe = "混合买满N个商品M个低价商品" + format(2, p.LowPriceItemDec) + "折";
  } else if (up == "T") {
    p.BuyQtyMoney = number(v);
  } else if (up == "R") {
    p.ResultPrice = number(v);
  } else if (startsWith(up, "EXT")) {
    p.ExtItems.push_back(v);
  } else if (startsWith(up, "ONL")) {
    p.OnlItems.push_back(v);
  }
}

// The meaning of a key depends on the kind of plan, so a new kind must be checked against each
// branch. T1 and T2 change places between FG and FI: for FG, T1 is `BuyQtyMoney` and T2
// `AddQtyMoney`; for FI it is the other way round. For kinds without a case of their own both
// write `BuyQtyMoney`, and the later row wins.
void keyTable(PlanMaster& p, const std::string& up, const std::string& v, const Settings& s) {
  const std::string& k = p.RuleNo;
  // The time of day is put on the date of the reference time, so it can be compared with that time
  // directly.
  auto clock = [&] { return TimeOfDayOn(s.Reference, v); };
  if (up == "R") {
    if (k == "FP") p.ResultPrice = number(v);
  } else if (up == "T") {
    if (k == "FP") p.BuyQtyMoney = number(v);
  } else if (up == "R1") {
    if (k == "FP")
      p.LowPriceItemDec = number(v);
    else if (k != "FG" && k != "FI")
      p.ResultPrice = number(v);
  } else if (up == "T1") {
    if (k == "PT")
      p.BuyStartTime = clock();
    else if (k == "FI" || k == "PS" || k == "PM")
      p.AddQtyMoney = number(v);
    else
      p.BuyQtyMoney = number(v);
  } else if (up == "T2") {
    if (k == "PT")
      p.BuyEndTime = clock();
    else if (k == "PM")
      p.BuyStartTime = clock();
    else if (k == "FG")
      p.AddQtyMoney = number(v);
    else
      p.BuyQtyMoney = number(v);
  } else if (up == "T3") {
    if (k == "PM") p.BuyEndTime = clock();
  } else if (up == "DR1") {
    p.DecRate = number(v);
  } else if (up == "DIS1") {
    p.Discount = number(v);
  } else if (up == "ITEM1" || up == "CLS1" || up == "BRAND1" || up == "SUP1") {
    // Replaces the value instead of joining it, unlike the member kinds: here each rule line has
    // its own record.
    p.BuyItem = v;
  } else if (up == "RN_NUM_S") {
    p.RnNumS = number(v);
  } else if (up == "RN_NUM_E") {
    p.RnNumE = number(v);
  } else if (up == "RN_MAX_Q") {
    p.RnMaxQ = number(v);
  } else if (up == "RN_MAX_M") {
    p.RnMaxM = number(v);
  } else if (up == "RN_RATE") {
    p.RnRate = number(v);
  } else if (startsWith(up, "EXT")) {
    p.ExtItems.push_back(v);
  } else if (startsWith(up, "ONL")) {
    p.OnlItems.push_back(v);
  }
}

void readParameter(PlanMaster& p, const PlanMasterTemp& row, const Settings& s) {
  const std::string& key = row.RulePara;
  const std::string up = Upper(key);
  const std::string& v = row.RuleVal;
  // These two limits are read for each kind, before the member kinds return below. They test the
  // key as written, while the key tables get it upper-cased.
  if (startsWith(key, "VLIM")) p.VipLimit = number(v);
  if (startsWith(key, "LIMI")) p.Limit = integer(v);
  bool mlGift = p.RuleNo == "ML" &&
                (startsWith(key, "GID") || startsWith(key, "GAM") || startsWith(key, "GQT") ||
                 startsWith(key, "GDATE") || startsWith(key, "GSTARDAY"));
  // Member kinds end here, except for the gift keys of ML, which skip both key tables and go on to
  // giftRule.
  if (IsMemberBillKind(p.RuleNo) && !mlGift) {
    memberBillRow(p, up, v);
    return;
  }
  if (!mlGift) keyTable(p, up, v, s);
  // An FL plan's first gift without a value takes the R1 value; before any gift the row only
  // set the result by the key table.
  if (p.RuleNo == "FL" && up == "R1" && !v.empty() && !p.GiftList.empty() &&
      p.GiftList.front().Value == 0)
    p.GiftList.front().Value = number(v);
  if (!giftRule(p, key, up, v)) savingRule(p, key, up, v);
  // PS and PM prices are later compared only between records that agree on this flag, so it must
  // be set before the overrides run.
  if ((p.RuleNo == "PS" || p.RuleNo == "PM") && key == "T1") p.ItemHasLimit = number(v) > 0;
}

// Fills the fields that belong to the whole plan from the first row of a record. Later rows of the
// same record add only their rule parameter.
PlanMaster newRecord(const PlanMasterTemp& row, const std::string& storeNo, const Settings& s) {
  PlanMaster p;
  p.PlanNo = row.PlanNo;
  p.PlanName = row.PlanName;
  p.CrossFlag = row.CrossFlag;
  p.RuleNo = row.RuleNo;
  p.RangeFlag = row.RangeFlag;
  p.VipType = row.VipType;
  p.RowId = row.RowId;
  p.RuleDescribe = row.RuleDescribe;
  p.MultipleFlag = row.MultipleFlag;
  p.NotaccFlag = row.NotaccFlag;
  p.EtGiveQty = row.EtGiveQty;
  p.OrgiCompute = row.OrgiCompute;
  p.OrgiCond = row.OrgiCond;
  p.PubFlag = row.PubFlag;
  p.GiftType = row.GiftType.empty() ? "00" : row.GiftType;
  p.SectDis = row.SectDis;
  p.OverNodis = row.OverNodis;
  p.MutexPlan = row.MutexPlan;
  p.NoPaywaylist = row.NoPaywaylist;
  p.VipnewInqty = row.VipnewInqty;
  p.VipNewFlag = row.VipnewFlag;
  p.CardLimit = row.CardLimit;
  // A plan without a confirmation date counts as confirmed at the reference time, so in the
  // overrides it beats plans confirmed earlier.
  p.ConfirmDate = row.ConfirmDate == model::TimePoint{} ? s.Reference : row.ConfirmDate;
  // Each record starts as valid; the overrides only clear this flag, and ApplyOverrides removes
  // the cleared records.
  p.PromoteFlag = true;
  p.BranchNo = storeNo;
  p.PlusOnly = row.Other2;
  const std::string& k = row.RuleNo;
  if (k == "FR") p.PayWay = row.Other3;
  if (k == "MA" || k == "MH" || k == "MP" || k == "MQ" || k == "MR" || k == "MS")
    p.ResultPrice = row.ExAmt;
  // The same column serves another purpose here: for MG and MI `ExAmt` is the added quantity or
  // money, not the result.
  if (k == "MG" || k == "MI") p.AddQtyMoney = row.ExAmt;
  if (k == "MA" || k == "MH" || k == "MP" || k == "MQ" || k == "MR" || k == "MS" || k == "MG" ||
      k == "MI" || k == "MM")
    p.BuyQtyMoney = row.Amt;
  return p;
}

// Runs once per record, after all its rows are read, because a gift's value and quantity come from
// separate rows. Running it twice would add the gifts twice.
void complete(PlanMaster& p) {
  if (p.RuleNo == "FL" || p.RuleNo == "ML") {
    p.OrderId = 99;
    // Adds to the result already read: gifts of 5 x 2 and 3 x 1 raise it by 13.
    for (const auto& g : p.GiftList) p.ResultPrice += g.Value * g.Qty;
  }
  if (p.RuleNo == "FV")
    for (const auto& e : p.SaveList) p.ResultPrice += e.Value * e.Qty;
  if (p.RuleNo == "PS" && p.Discount > 0) {
    // A price of 12.50 with a discount of 0.8 becomes 10.00. The discount is then cleared, as the
    // price already contains it.
    p.ResultPrice = gfunc::RoundMoney(gfunc::DecimalProduct(p.ResultPrice, p.Discount), 2);
    p.Discount = 0;
  }
}

bool sameRange(const PlanMaster& a, const PlanMaster& b) {
  return a.RuleNo == b.RuleNo && a.BuyItem == b.BuyItem && a.RangeFlag == b.RangeFlag;
}

bool isOneOf(const std::string& k, std::initializer_list<std::string_view> kinds) {
  for (auto x : kinds)
    if (k == x) return true;
  return false;
}

using RangeKey = std::tuple<std::string, std::string, std::string>;

// Must name the same three fields as sameRange, so that both override passes mean the same thing
// by one range.
RangeKey rangeOf(const PlanMaster& p) { return {p.RuleNo, p.BuyItem, p.RangeFlag}; }

// The records of the list by their kind, range value and range letter, each group in list
// order: the overrides compare only records of one group.
std::map<RangeKey, std::vector<PlanMaster*>> byRange(std::vector<PlanMaster>& list) {
  std::map<RangeKey, std::vector<PlanMaster*>> groups;
  // The groups point into the list, so nothing may be added to it or removed from it while they
  // are in use.
  for (auto& p : list) groups[rangeOf(p)].push_back(&p);
  return groups;
}

// Clears the flag of overridden records in four passes: PM time windows, the cache, confirmation
// dates, then prices. Each pass skips records already cleared, so a PM plan outside its window
// cannot push out one that holds.
void overridesPerLine(std::vector<PlanMaster>& list, const std::vector<PlanMaster>& cache,
                      const Settings& s) {
  bool anyPM = false;
  for (const auto& p : list) anyPM = anyPM || p.RuleNo == "PM";
  // Both ends are exclusive here, unlike the plan's time-of-day window: at exactly `BuyStartTime`
  // the record is already dropped.
  if (anyPM)
    for (auto& p : list)
      if (p.RuleNo == "PM" && p.RangeFlag == "I" &&
          !(s.Reference > p.BuyStartTime && s.Reference < p.BuyEndTime))
        p.PromoteFlag = false;
  if (!cache.empty()) {
    // The latest confirmation of each range in the cache.
    std::map<RangeKey, model::TimePoint> latest;
    for (const auto& c : cache) {
      // A range seen for the first time is inserted with its date; for a known range the stored
      // date only moves forward.
      auto [it, fresh] = latest.emplace(rangeOf(c), c.ConfirmDate);
      if (!fresh && c.ConfirmDate > it->second) it->second = c.ConfirmDate;
    }
    for (auto& p : list) {
      if (!isOneOf(p.RuleNo, {"DD", "DT", "PE"}) || !p.PromoteFlag) continue;
      // Only a strictly later confirmation in the cache drops the record; an equal date leaves it.
      auto it = latest.find(rangeOf(p));
      if (it != latest.end() && it->second > p.ConfirmDate) p.PromoteFlag = false;
    }
  }
  auto groups = byRange(list);
  for (auto& [key, group] : groups)
    for (PlanMaster* p : group) {
      if (!isOneOf(p->RuleNo, {"DD", "DT", "PE", "PS", "PM"}) || !p->PromoteFlag) continue;
      // A later PS or PM plan replaces only plans for the same `VipType`, while the other kinds
      // replace any older one of their range. Of two PS plans for one item and member type,
      // confirmed on 1 and 2 March, the second stays; with equal dates both go on to the price
      // pass.
      bool special = p->RuleNo == "PS" || p->RuleNo == "PM";
      for (PlanMaster* o : group)
        if (o != p && o->PromoteFlag && o->ConfirmDate < p->ConfirmDate &&
            (!special || o->VipType == p->VipType))
          o->PromoteFlag = false;
    }
  int specials = 0;
  for (const auto& p : list) specials += p.PromoteFlag && (p.RuleNo == "PS" || p.RuleNo == "PM");
  // With one special price left there is nothing to compare.
  if (specials > 1)
    for (auto& [key, group] : groups)
      for (PlanMaster* p : group) {
        if (!p->PromoteFlag || (p->RuleNo != "PS" && p->RuleNo != "PM")) continue;
        // Of the remaining special prices of a range the lowest wins, now whatever the member
        // type: at 8 and 7 only 7 stays, and equal prices both stay. PS and PM are not weighed
        // against each other, since the kind is part of the group key.
        for (PlanMaster* o : group)
          if (o != p && o->PromoteFlag && o->ItemHasLimit == p->ItemHasLimit &&
              o->ResultPrice > p->ResultPrice)
            o->PromoteFlag = false;
      }
}

// Only FP plans override each other here, and a later confirmation wins within one range. A record
// already cleared may still clear older ones: the record that beat it is later than those too, so
// the outcome is the same.
void overridesWholeBill(std::vector<PlanMaster>& list) {
  for (auto& p : list) {
    if (p.RuleNo != "FP") continue;
    for (auto& o : list)
      if (&o != &p && o.PromoteFlag && sameRange(o, p) && o.ConfirmDate < p.ConfirmDate)
        o.PromoteFlag = false;
  }
}

}  // namespace

bool IsMemberBillKind(const std::string& k) {
  return isOneOf(k, {"MG", "MI", "ML", "MR", "MS", "MP", "MQ", "MA", "MM", "MH"});
}

// Type 3 gives "0.500" for 0.5; an unknown type such as 7 gives "0.50".
std::string format(int type, float value) {
  int decimals = type == 0 ? 0 : type == 1 ? 1 : type == 3 ? 3 : type == 4 ? 4 : 2;
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(value));
  return buf;
}

std::vector<PlanMaster> RecordsOf(const std::vector<const PlanMasterTemp*>& rows,
                                  const std::string& storeNo, const std::vector<PlanMaster>& cache,
                                  const Settings& s) {
  std::vector<PlanMaster> list;
  if (rows.empty()) return list;
  // At most one record a row: the records never move while they are read.
  list.reserve(rows.size());
  // Plan numbers and rule lines as views of the cache's and the rows' own strings, which outlive
  // this call's look-ups.
  using LineKey = std::pair<std::string_view, int32_t>;
  struct LineHash {
    size_t operator()(const LineKey& k) const {
      return std::hash<std::string_view>{}(k.first) * 31 + static_cast<size_t>(k.second);
    }
  };
  std::unordered_set<LineKey, LineHash> held;
  held.reserve(cache.size());
  for (const auto& c : cache) held.insert({c.PlanNo, c.RowId});
  // The first record of each plan and of each rule line, by position in the list.
  std::unordered_map<std::string_view, size_t> firstOfPlan;
  std::unordered_map<LineKey, size_t, LineHash> firstOfLine;
  for (const PlanMasterTemp* r : rows) {
    const PlanMasterTemp& row = *r;
    // Skipped before a record is made, so a line the cache already holds leaves no half-filled
    // record behind.
    if (!held.empty() && held.count({row.PlanNo, row.RowId})) continue;
    // Decides which index is asked: member kinds gather all rule lines of a plan, other kinds keep
    // one record per line.
    bool perPlan = IsMemberBillKind(row.RuleNo);
    PlanMaster* rec = nullptr;
    if (perPlan) {
      if (auto it = firstOfPlan.find(row.PlanNo); it != firstOfPlan.end()) rec = &list[it->second];
    } else if (auto it = firstOfLine.find({row.PlanNo, row.RowId}); it != firstOfLine.end()) {
      rec = &list[it->second];
    }
    if (!rec) {
      list.push_back(newRecord(row, storeNo, s));
      rec = &list.back();
      // Keyed by the row's plan number: the record's own string moves when the list grows.
      firstOfPlan.emplace(row.PlanNo, list.size() - 1);
      // An insertion does not replace an existing key, so both indexes keep pointing to the first
      // record.
      firstOfLine.emplace(LineKey{row.PlanNo, row.RowId}, list.size() - 1);
    }
    readParameter(*rec, row, s);
  }
  // The range value is compared upper-cased; no parameter reads it on the way.
  for (auto& p : list) p.BuyItem = Upper(p.BuyItem);
  // Must come before the overrides, which compare the final `ResultPrice`.
  for (auto& p : list) complete(p);
  return list;
}

void ApplyOverrides(std::vector<PlanMaster>& list, const std::string& kind,
                    const std::vector<PlanMaster>& cache, const Settings& s) {
  // Any kind other than "0" is handled as whole-bill, where the cache plays no part.
  if (kind == "0") {
    overridesPerLine(list, cache, s);
  } else {
    overridesWholeBill(list);
  }
  // Removal waits until the passes are over, because it moves records that their groups point to.
  // The order of the rest is kept.
  std::erase_if(list, [](const PlanMaster& p) { return !p.PromoteFlag; });
}

std::vector<PlanMaster> GetPlanMaster(const std::vector<const PlanMasterTemp*>& rows,
                                      const std::string& kind, const std::string& storeNo,
                                      const std::vector<PlanMaster>& cache, const Settings& s) {
  std::vector<PlanMaster> list = RecordsOf(rows, storeNo, cache, s);
  if (list.empty()) return list;
  ApplyOverrides(list, kind, cache, s);
  return list;
}

std::vector<PlanMaster> GetPlanMaster(const std::vector<PlanMasterTemp>& rows,
                                      const std::string& kind, const std::string& storeNo,
                                      const std::vector<PlanMaster>& cache, const Settings& s) {
  // The pointers refer to the caller's rows and are used only during this call; the records
  // returned hold their own strings.
  std::vector<const PlanMasterTemp*> refs;
  refs.reserve(rows.size());
  for (const auto& r : rows) refs.push_back(&r);
  return GetPlanMaster(refs, kind, storeNo, cache, s);
}

}  // namespace zavropos::promote
