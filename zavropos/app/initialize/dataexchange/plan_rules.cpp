// The fixed promotion rules that every promotion plan names by rule number and range flag.
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/plan_tables.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/import.h"

namespace zavropos::dataexchange {
namespace {

using RuleRow = model::TPubPlanRule;

// The range word a flag stands for in the condition and result texts; the mixed rules (numbers
// beginning with "M") have their own words.
std::string rangeWord(const std::string& no, char flag) {
  // The first letter of the rule number decides the vocabulary: flag B gives "BRAND" for "MG" but
  // "BRAND1" for "DA".
  if (no[0] == 'M') {
    switch (flag) {
      case 'B':
        return "BRAND";
      case 'C':
        return "CLS";
      // Flag M of the mixed rules ends here.
      default:
        return "CLS&BRAND";
    }
  }
  switch (flag) {
    case 'A':
      return "ALL";
    case 'B':
      return "BRAND1";
    case 'C':
      return "CLS1";
    default:
      return "ITEM1";
  }
}

// The text with every range placeholder "R[" written as the range word.
std::string fill(const std::string& text, const std::string& word) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the R is replaced; the bracket is copied on the next turn. With "CLS1", "R[AMT] = R1 *
    // R[AMT]" becomes "CLS1[AMT] = R1 * CLS1[AMT]", and R1 survives because no bracket follows it.
    if (text[i] == 'R' && i + 1 < text.size() && text[i + 1] == '[') {
      out += word;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Expands the group table into one row per rule and range flag, 71 rows from 24 groups. The list
// is built on the first call and kept for the life of the process, so the returned reference stays
// valid and callers must copy a row to change it.
const std::vector<RuleRow>& ruleRows() {
  static const std::vector<RuleRow> rows = [] {
    struct Group {
      const char* no;
      const char* flags;
      const char* describe;
      const char* plu;
      const char* condition;  // "R[...]" stands for the range word
      const char* result;
      bool itemForAll = false;  // range flag A writes ITEM in the result
    };
    static const Group groups[] = {
        {"DA", "ABCI", "买满多少金额打折", "1", "R[AMT] >= T1", "R[AMT] = R1 * R[AMT]"},
        {"DD", "ABCI", "直接折扣", "0", "", "R[AMT] = R1 * R[AMT]", true},
        {"DQ", "ABCI", "件数折", "0", "R[QTY] >= T1", "R[AMT] = R1 * R[AMT]"},
        {"FG", "ABCI", "买满N个数量商品加M元送赠品/礼券", "1", "R[QTY] >= T1",
         "Send BARCODEN [QTY]= RN"},
        {"FH", "ABCI", "M元N件商品", "1", "R[AMT] >= T1", "Reduce R1"},
        {"FI", "ABCI", "买满N元加M元送商品", "1", "ADD T1 & R[AMT] >= T2",
         "Send BARCODEN [QTY]= RN"},
        {"FL", "ABCI", "买满N元送购物券", "1", "R[AMT] >= T1", "Send R1"},
        {"FM", "ABCI", "买满N个商品减M元", "1", "R[AMT] >= T1", "Reduce R1"},
        {"FQ", "BCI", "累计买满N个数量送M个商品", "1", "R[QTY] >= T1", "Send R1"},
        {"FR", "ABCI", "买满N元减M元", "1", "R[AMT] >= T1", "Reduce R1"},
        {"FS", "ABCI", "买满N元送M元", "1", "R[AMT] >= T1", "Send R1"},
        {"MG", "BCM", "混合买满N个数量商品加M元送赠品/礼券", "1", "R[QTY] >= T1",
         "Send BARCODEN [QTY]= RN"},
        {"MI", "BCM", "混合买满N元加M元送商品", "1", "ADD T1 & R[AMT] >= T2",
         "Send BARCODEN [QTY]= RN"},
        {"ML", "BCM", "混合买满N元送购物券", "1", "R[AMT] >= T1", "Send R1"},
        {"MM", "M", "混合买满N个商品减M元", "1", "R[QTY] >= T1", "Reduce R1"},
        {"MP", "BCM", "混合买满多少个商品低价商品折扣", "1", "R[QTY] >= T1", "Send R1"},
        {"MR", "BCM", "混合买满N元减M元", "1", "R[AMT] >= T1", "Reduce R1"},
        {"MS", "BCM", "混合买满N元送M元", "1", "R[AMT] >= T1", "Send R1"},
        {"PE", "I", "偶数特价", "0", "DOUBLE", "ITEM1[AMT] = R1"},
        {"PG", "I", "条件组合", "1", "ITEMN[QTY] > TN", "ITEMN[AMT]  = RN"},
        {"PQ", "I", "件数特价", "0", "ITEM1[QTY] >= T1", "ITEM1[AMT] = R1"},
        {"PS", "I", "直接特价", "0", "LIMIT T1 & LIMIT T2", "ITEM1[AMT] = R1"},
        {"PT", "I", "时段特价", "0", "TIME >= T1 & TIME <= T2", "ITEM1[AMT] = R1"},
        {"DT", "ABCI", "多时段折扣", "0", "", "R[AMT] = R1 * R[AMT]", true},
    };
    std::vector<RuleRow> out;
    for (const auto& g : groups) {
      // Walks the flag string up to its terminating zero, so "BCM" yields three rows and a group
      // with empty flags would yield none.
      for (const char* f = g.flags; *f; ++f) {
        std::string word = rangeWord(g.no, *f);
        // Affects the result text alone. DD with flag A gives "ITEM[AMT] = R1 * ITEM[AMT]", while
        // DA with the same flag gives "ALL[AMT] = R1 * ALL[AMT]".
        std::string resultWord = g.itemForAll && *f == 'A' ? "ITEM" : word;
        // The values are matched by position, so their order must follow the fields of RuleRow;
        // plu goes last here although Group holds it before the condition.
        out.push_back({g.no, std::string(1, *f), g.describe, fill(g.condition, word),
                       fill(g.result, resultWord), g.plu});
      }
    }
    return out;
  }();
  return rows;
}

// Stops at the first row that fails and returns its status. Whether the rows before it remain is
// settled by the caller, through the way it opened the connection's work.
Status insertAll(db::Conn& conn) {
  // Each row is taken by value, which leaves the shared list untouched by the insert.
  for (RuleRow r : ruleRows()) {
    if (Status done = conn.Insert(r); !done.ok()) return done;
  }
  return Status();
}

}  // namespace

// Inserts all rows as one transaction on the caller's connection. A failure is both logged and
// returned, so the caller need not log it again.
Status InsertPlanRuleOn(db::Conn& conn) {
  Status st = conn.Transaction([](db::Conn& tx) { return insertAll(tx); });
  if (!st.ok()) logger::Error("写入t_pub_plan_rule数据出错%+v", WithStack(st));
  return st;
}

// With a handle, the rows go in as one transaction; with null, item.db is opened here just for
// this job. Nothing is returned, so a failure to open or to insert shows only in the log.
void InsertPlanRule(db::Database* handle) {
  Status st;
  if (handle != nullptr) {
    st = handle->Transaction([](db::Conn& tx) { return insertAll(tx); });
  } else {
    auto itemDb = db::OpenDB(gvar::ItemDbPath());
    if (!itemDb.ok()) {
      st = itemDb.status();
    } else {
      // Each row by itself: the rows before a failing one stay.
      st = (*itemDb)->With([](db::Conn& c) { return insertAll(c); });
    }
  }
  if (!st.ok()) logger::Error("写入t_pub_plan_rule数据出错%+v", WithStack(st));
}

// The rows, for the tests.
std::vector<std::vector<std::string>> PlanRuleRowsForTest() {
  std::vector<std::vector<std::string>> out;
  for (const auto& r : ruleRows())
    out.push_back(
        {r.RuleNo, r.RangeFlag, r.RuleDescribe, r.RuleCondition, r.RuleResult, r.PluFlag});
  return out;
}

}  // namespace zavropos::dataexchange
