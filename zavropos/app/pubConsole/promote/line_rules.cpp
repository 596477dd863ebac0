// Line results, the rule dispatch and the no-points marks.
#include <map>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pubConsole/promote/plan_store.h"
#include "zavropos/app/pubConsole/promote/rules.h"

namespace zavropos::promote {

// Provides the steps that line pricing shares: a reduced copy of a line to hand to the rule
// executors, the writing and resetting of prices and amounts, the choice of executor by plan kind,
// and the no-points marks. Amounts are derived from SalePrice, SourcePrice and SaleQnty, so these
// must be set before any amount is computed. The per-line pass builds its ReferenceFields first
// and passes their line to ExecResultOfPLU, whose changed flag decides which later runs it can
// leave out.
SaleFlow ReferenceOf(const SaleFlow& l) { return ReferenceFields(l).Line(); }

// A field that an executor reads from the item must be taken here and also written in Line(), or
// it arrives with its default value.
ReferenceFields::ReferenceFields(const SaleFlow& l)
    : ItemNo(l.ItemNo),
      PromoteFlag(l.PromoteFlag),
      SellWay(l.SellWay),
      ItemClsNo(l.ItemClsNo),
      ItemBrand(l.ItemBrand),
      MainSupcust(l.MainSupcust),
      SpecFlag(l.SpecFlag),
      PlanNo(l.PlanNo),
      FlowId(l.FlowId),
      SalePrice(l.SalePrice),
      SourcePrice(l.SourcePrice),
      SaleQnty(l.SaleQnty) {}

// Builds the line on the first call and returns the same object afterwards, so items whose runs
// are all left out never pay for a full SaleFlow. The reference is valid only while this object
// keeps line_.
const SaleFlow& ReferenceFields::Line() {
  if (line_) return *line_;
  line_ = std::make_unique<SaleFlow>();
  SaleFlow& r = *line_;
  r.ItemNo = ItemNo;
  r.FlowId = FlowId;
  r.PromoteFlag = PromoteFlag;
  r.SellWay = SellWay;
  r.ItemClsNo = ItemClsNo;
  r.ItemBrand = ItemBrand;
  r.MainSupcust = MainSupcust;
  r.SalePrice = SalePrice;
  r.SourcePrice = SourcePrice;
  r.SaleQnty = SaleQnty;
  r.SpecFlag = SpecFlag;
  r.PlanNo = PlanNo;
  return r;
}

void SetResultToSaleflow(SaleFlow& line, double price, const std::string& planNo,
                         const Settings& s) {
  const int n = s.AmtDecimals;
  line.SalePrice = gfunc::RoundMoney(price, n);
  // Uses the price already rounded, so the money agrees with the price on the line: 3.333 at two
  // decimals and quantity 3 gives 3.33 and 9.99, not 10.00.
  line.SaleMoney = gfunc::RoundMoney(gfunc::DecimalProduct(line.SaleQnty, line.SalePrice), n);
  line.SourceMoney = gfunc::RoundMoney(gfunc::DecimalProduct(line.SourcePrice, line.SaleQnty), n);
  line.PrefAmt = (line.SourcePrice - line.SalePrice) * line.SaleQnty;
  line.PlanNo = planNo;
  // The flag is left empty, so a caller that wants one on the line must set it after this call.
  line.SpecFlag.clear();
}

double SavingOf(const SaleFlow& line, const Settings& s) {
  return gfunc::RoundMoney(
      gfunc::DecimalProduct(gfunc::Widen(line.SourcePrice) - gfunc::Widen(line.SalePrice),
                            line.SaleQnty),
      s.AmtDecimals);
}

// With full, the line first returns to its source price and loses its plan marks, which brings the
// saving to zero. Without it, price and plan stay and only the amounts are recomputed from them.
void ResetSaleflow(SaleFlow& line, bool full, const Settings& s) {
  if (full) {
    line.SalePrice = line.SourcePrice;
    line.SpecFlag.clear();
    line.PlanNo.clear();
    line.GiftcertNo.clear();
    line.VmPlanNo.clear();
    line.DecRate = 0;
  }
  const int n = s.AmtDecimals;
  line.SaleMoney = gfunc::RoundMoney(gfunc::DecimalProduct(line.SaleQnty, line.SalePrice), n);
  line.SourceMoney = gfunc::RoundMoney(gfunc::DecimalProduct(line.SaleQnty, line.SourcePrice), n);
  line.PrefAmt = SavingOf(line, s);
}

bool IsExists(const std::string& value, const std::string& list, bool exact) {
  const std::string_view all = list;
  size_t start = 0;
  while (start <= all.size()) {
    size_t bar = all.find('|', start);
    std::string_view part =
        all.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    // Empty parts are skipped, since a prefix test against one would accept any value; an empty
    // list therefore matches nothing. With the list "01|03", the value "0102" matches by prefix
    // but not when exact is set.
    if (!part.empty() && (exact ? EqualFold(value, part) : StartsWithFold(value, part)))
      return true;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return false;
}

bool NotAccFlag(const std::string& planNo) { return StoredNotAccFlag(planNo); }

void SetNoAccFlag(Lines& lines, const Settings& s) {
  if (s.NoPointsMarkOff) return;
  std::map<std::string, bool> read;  // one read per plan of the bill
  for (auto& line : lines) {
    // Marks are only ever added: a line already marked keeps its mark, whatever its plan says.
    if (line.NotAcct || line.PlanNo.empty()) continue;
    auto it = read.find(line.PlanNo);
    if (it == read.end()) it = read.emplace(line.PlanNo, NotAccFlag(line.PlanNo)).first;
    line.NotAcct = it->second;
  }
}

bool ExecResultOfPLU(const std::string& branch, Lines& lines, const Plans& plans,
                     const std::string& kind, const SaleFlow& item, const std::string& cardId,
                     bool sumItem, const std::string& cardType, bool memberPrice, const Settings& s,
                     bool* changed) {
  if (kind == "DD")
    return ExecForDD(branch, lines, plans, item, cardType, memberPrice, cardId, s, changed);
  if (kind == "DT")
    return ExecForDT(branch, lines, plans, item, cardType, memberPrice, cardId, s, changed);
  // Only the two range kinds report whether they changed a line. The others count as a change up
  // front, which makes runKinds run the range passes again.
  if (changed) *changed = true;
  if (kind == "PS" || kind == "PM") return ExecForPS(lines, plans, item, cardId, s);
  if (kind == "PT") return ExecForPT(branch, lines, plans, item, cardId, s);
  if (kind == "PQ") return ExecForPQ(lines, plans, item, cardId, s);
  if (kind == "DQ") return ExecForDQ(lines, plans, item, s);
  if (kind == "PE") return ExecForPE(lines, plans, item, sumItem, cardId, s);
  return false;
}

}  // namespace zavropos::promote
