// Checks of the item.db record declarations: every descriptor agrees with its struct at compile
// time, and every table's layout is accepted by SQLite and behaves as its keys and defaults say.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/t_sys_pos_status.h"

namespace zavropos::model {
namespace {

// ---- compile-time checks -------------------------------------------------------------------

// Converts to any member type; only used unevaluated, to count the members of an aggregate.
struct AnyInit {
  // Declared without a body: the requires expression below needs only the type of the conversion,
  // and nothing ever calls it.
  template <class T>
  operator T() const;
};

// Counts by trial: the pack A grows by one AnyInit for as long as T can still be brace-initialised
// with one more. For a struct of three members, one, two and three initialisers compile and a
// fourth does not, so the recursion stops with three in the pack. T must be an aggregate; a
// constructor of its own would make the count meaningless.
template <class T, class... A>
consteval std::size_t CountMembers() {
  if constexpr (requires { T{A{}..., AnyInit{}}; }) {
    return CountMembers<T, A..., AnyInit>();
  } else {
    return sizeof...(A);
  }
}

// Counted from the descriptor alone, independently of CountMembers, so that Checked can hold one
// against the other.
template <class R>
constexpr std::size_t kFieldCount =
    ListSize<decltype(Describe<R>::fields)>;

// The entries of a descriptor differ in type, since each holds a pointer to its own member. This
// keeps only the parts that have the same type for every field, so that ordinary loops can run
// over them.
template <class R>
struct FieldInfo {
  std::string_view name, column, decl, json;
  unsigned flags;
};

// Copies the descriptor's entries into an array, in declaration order, by expanding the indexes 0
// to N-1. It is constexpr, so the same array serves the static_asserts and the SQLite tests.
template <class R>
constexpr auto Infos() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<FieldInfo<R>, sizeof...(I)>{
        FieldInfo<R>{EntryAt<I>(Describe<R>::fields).name, EntryAt<I>(Describe<R>::fields).column,
                     EntryAt<I>(Describe<R>::fields).decl, EntryAt<I>(Describe<R>::fields).json,
                     EntryAt<I>(Describe<R>::fields).flags}...};
  }(std::make_index_sequence<kFieldCount<R>>{});
}

// Covers ASCII letters only. std::tolower cannot be used here, as it is not constexpr and depends
// on the locale.
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// SQLite compares column names without regard to case, so two columns may not differ in case only.
template <class R>
constexpr bool ColumnsUnique() {
  constexpr auto f = Infos<R>();
  for (std::size_t i = 0; i < f.size(); ++i) {
    for (std::size_t j = i + 1; j < f.size(); ++j) {
      // Working fields all have an empty column and may repeat it. Testing f[i] is enough: if it
      // is not empty, an equal f[j] is not empty either.
      if (!f[i].column.empty() && EqualNoCase(f[i].column, f[j].column)) return false;
    }
  }
  return true;
}

template <class R>
constexpr bool JsonKeysUnique() {
  constexpr auto f = Infos<R>();
  for (std::size_t i = 0; i < f.size(); ++i) {
    for (std::size_t j = i + 1; j < f.size(); ++j) {
      // Unlike columns, JSON keys are compared with case, so "PayCode" and "paycode" would count
      // as two keys. Fields with an empty key are passed over.
      if (!f[i].json.empty() && f[i].json == f[j].json) return false;
    }
  }
  return true;
}

// No exception for empty names here: FlagsOf and JsonOf find a field by its name and stop at the
// first match, so a repeated name would hide the later field.
template <class R>
constexpr bool NamesUnique() {
  constexpr auto f = Infos<R>();
  for (std::size_t i = 0; i < f.size(); ++i) {
    for (std::size_t j = i + 1; j < f.size(); ++j) {
      if (f[i].name == f[j].name) return false;
    }
  }
  return true;
}

// A key is stored; a stored field has a declaration and a field without a column has none.
template <class R>
constexpr bool ColumnsAndKeysConsistent() {
  for (const auto& f : Infos<R>()) {
    if ((f.flags & Key) && f.column.empty()) return false;
    if (f.column.empty() != f.decl.empty()) return false;
  }
  return true;
}

// Counts the columns that make up the primary key: 1 for a simple key, more for a composite one, 0
// for a table without a key.
template <class R>
constexpr int KeyCount() {
  int n = 0;
  for (const auto& f : Infos<R>()) n += (f.flags & Key) ? 1 : 0;
  return n;
}

template <class R>
constexpr unsigned FlagsOf(std::string_view name) {
  for (const auto& f : Infos<R>()) {
    if (f.name == name) return f.flags;
  }
  return ~0u;
}

template <class R>
constexpr std::string_view JsonOf(std::string_view name) {
  for (const auto& f : Infos<R>()) {
    if (f.name == name) return f.json;
  }
  // An unknown name gives "?", which matches none of the keys expected below, so a renamed member
  // stops the build.
  return "?";
}

// The assertions run when the template is instantiated for a record type, and naming its member
// `ok` is what causes that. A failed one stops the build with its message.
template <class R>
struct Checked {
  static_assert(Describe<R>::table == R::TableName(), "descriptor and TableName disagree");
  // Catches a member added to the struct but not to the descriptor: a struct of 5 members and 5
  // fields that gains a member compares 6 with 5.
  static_assert(CountMembers<R>() == kFieldCount<R>, "a member has no field or a field no member");
  static_assert(NamesUnique<R>(), "two fields share a name");
  static_assert(ColumnsUnique<R>(), "two fields share a column");
  static_assert(JsonKeysUnique<R>(), "two fields share a JSON key");
  static_assert(ColumnsAndKeysConsistent<R>(),
                "a key without a column, or a column without a decl");
  static constexpr bool ok = true;
};

// The type_identity wrapper passes the list of types without constructing a tuple of all the
// records. The fold names Checked<R>::ok for each type and so instantiates every check.
template <class... R>
constexpr bool CheckAll(std::type_identity<std::tuple<R...>>) {
  return (Checked<R>::ok && ...);
}

// The same number stands in the first SQLite test below, as the count of table names and of
// created tables; a table added to the list changes them all.
static_assert(std::tuple_size_v<ItemDbTables> == 68);
static_assert(CheckAll(std::type_identity<ItemDbTables>{}));
// These two are checked apart from the list because they name tables that TSysSystem and
// TSysPluKey already name, and the list may hold only one type per table.
static_assert(CheckAll(std::type_identity<std::tuple<CySysSystem, CyTSysPluKey>>{}));

// Field counts as the tables declare them (stored columns plus working fields).
template <class R, std::size_t N>
constexpr bool kCount = kFieldCount<R> == N;
// Checked only compares a struct with its own descriptor, so a member removed from both would pass
// there. TBdItemBarcode cut down to two members and two fields agrees with itself, but fails
// against the 3 given here.
static_assert(kCount<TBdItemInfo, 75> && kCount<TbdItemCls, 9> && kCount<TBdItemBrand, 9> &&
              kCount<TBdItemBarcode, 3> && kCount<TPcBranchPrice, 13> &&
              kCount<TBdItemCombsplit, 5> && kCount<TBdItemElement, 7> &&
              kCount<TBdItemPrintSetup, 6> && kCount<TBdBaseCode, 7> && kCount<TBdBranchInfo, 40> &&
              kCount<TBdPaymentInfo, 15> && kCount<TDmSheetMaster, 14> &&
              kCount<TDmSheetDetail, 11>);
static_assert(kCount<TSysOperator, 23> && kCount<TSysOperDataGrant, 5> && kCount<TRmSaleman, 9> &&
              kCount<TSysSystemBranchShift, 4> && kCount<TSysParameters, 3> &&
              kCount<TSysPosStatus, 17> && kCount<TRmFunction, 16> && kCount<TRmFunctionOther, 3> &&
              kCount<TSysPluKey, 6> && kCount<TPosDevice, 5> && kCount<TSysCmBreakpoint, 7> &&
              kCount<TSysCmTs, 2> && kCount<TSysCmDatapic, 7> && kCount<TFpGroupInfo, 7> &&
              kCount<TFpBranchGroup, 5> && kCount<TFpPaymentSet, 5> && kCount<CySysSystem, 2> &&
              kCount<CyTSysPluKey, 2>);
static_assert(kCount<TPubPlanMaster, 44> && kCount<TPubPlanBranch, 2> &&
              kCount<TPubPlanDetail, 4> && kCount<TPubPlanDetailB, 17> &&
              kCount<TPubPlanFlow, 25> && kCount<TPubPlanRule, 6> && kCount<TPubPlanSendext, 16> &&
              kCount<TPubPlanMulTime, 4> && kCount<TRmPlanMaster, 20> && kCount<TRmPlanDetail, 4> &&
              kCount<TRmPlanRule, 6>);
static_assert(kCount<TRmVipType, 21> && kCount<TRmVipInfo, 87> && kCount<TRmVipClsDiscount, 4> &&
              kCount<TRmVipSet, 8> && kCount<TRmVipReference, 5> && kCount<TRmVipGood, 13> &&
              kCount<TRmVipPlusinfo, 10> && kCount<TRmVipPlusIteminfo, 9> &&
              kCount<TRmVipSaveset, 26> && kCount<TRmVipSavePaySet, 4> &&
              kCount<TrmVipSpePriceMaster, 19> && kCount<TrmVipSpePriceDetail, 4> &&
              kCount<TrmVipBirthdayPlanMaster, 19> && kCount<TrmVipBirthdayPlanDetail, 3> &&
              kCount<TRmVipscoregiftMaster, 17> && kCount<TRmVipscoregiftDetail, 2> &&
              kCount<TRmVipscoregiftBranch, 2> && kCount<TRmVipscoreruleMaster, 14> &&
              kCount<TRmVipscoreruleDetail, 3> && kCount<TRmVipscoreruleBranch, 2> &&
              kCount<TRmVipscoreruleSaleflow, 4> && kCount<TSysVipsendamtUseset, 6> &&
              kCount<TSysSavingGrant, 5> && kCount<TRmGiftcertBaseinfo, 24> &&
              kCount<TVipCertbagsSet, 7> && kCount<WxsfPayReward, 17> && kCount<WxsfPrizeItem, 17>);

// Keys held as floats would make two rows share a key above 2^24: they are wide in memory.
static_assert(std::is_same_v<decltype(TPubPlanDetail::RowId), double>);
// A float has 24 significant bits, so 16777217 would be stored as 16777216 and take the key of its
// neighbour. A double keeps whole numbers exact up to 2^53.
static_assert(std::is_same_v<decltype(TPubPlanDetailB::FlowId), double>);
static_assert(std::is_same_v<decltype(TPubPlanSendext::FlowId), double>);
static_assert(std::is_same_v<decltype(TRmPlanDetail::RowId), double>);
static_assert(std::is_same_v<decltype(TRmVipSaveset::FlowId), double>);
// These ids are 64-bit integers, for which even a double is too narrow: it would turn
// 9007199254740993 into 9007199254740992.
static_assert(std::is_same_v<decltype(TPubPlanFlow::Id), int64_t>);
static_assert(std::is_same_v<decltype(TSysCmBreakpoint::BkFlow), int64_t>);

// Passwords never reach a log.
static_assert(FlagsOf<TSysOperator>("OperPw") & Secret);
static_assert(FlagsOf<TSysOperator>("ConfirmPw") & Secret);
static_assert(FlagsOf<TRmVipInfo>("Pass") & Secret);

// JSON keys that follow no rule of their table.
static_assert(JsonOf<TBdItemBrand>("DisplayFlag") == "display_flag ");
static_assert(JsonOf<TBdItemInfo>("ImagePath") == "ImagePath");
// The lookup uses the member's name exactly as it is spelt in the descriptor. The JSON key is a
// separate text, so renaming the member must leave the key as it is.
static_assert(JsonOf<TBdPaymentInfo>("OpenDrawerFalg") == "open_drawer_flag");
static_assert(JsonOf<TBdPaymentInfo>("PayCode") == "PayCode");
static_assert(JsonOf<TPubPlanMaster>("CyPlanDetails") == "plan_details");
static_assert(JsonOf<TRmVipInfo>("AccDesc") == "AccDesc");
static_assert(JsonOf<TSysCmBreakpoint>("BkFlow") == "BkFlow");
static_assert(JsonOf<CySysSystem>("SysVarId") == "sys_var_id");

// ---- the layouts in a real SQLite ----------------------------------------------------------

template <class F>
void ForEachTable(F&& f) {
  // The lambda exists to unpack the tuple's types into R. The comma fold then calls f once per
  // type, in list order. f receives an empty type_identity<R>, from which a caller's template
  // lambda deduces R, so no record is built.
  [&]<class... R>(std::type_identity<std::tuple<R...>>) {
    (f(std::type_identity<R>{}), ...);
  }(std::type_identity<ItemDbTables>{});
}

// Owns one in-memory database, which is separate for each object and disappears with it. Copying
// is deleted because two owners would close the same handle twice.
class Db {
 public:
  Db() { sqlite3_open(":memory:", &db_); }
  ~Db() { sqlite3_close(db_); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Runs the statements; the error text, or "" on success.
  std::string Exec(const std::string& sql) {
    // sqlite3_exec runs the statements in turn and stops at the first that fails; those before it
    // stay in effect. The message is allocated by SQLite, so it is copied first and then released
    // with sqlite3_free.
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return "";
    // A failure without a message still gives a text, since "" means success to the callers.
    std::string msg = err ? err : "error";
    sqlite3_free(err);
    return msg;
  }

  // Every row of a query, each row's columns joined by "|" (NULL as "null").
  std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* st = nullptr;
    // A query that does not compile comes back as a single "error: ..." row, so the caller's
    // comparison fails and prints the reason. No statement exists then, so there is nothing to
    // finalize.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      rows.push_back(std::string("error: ") + sqlite3_errmsg(db_));
      return rows;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) row += "|";
        // SQLite converts numbers to text here and returns a null pointer for NULL, which keeps
        // NULL ("null") apart from an empty string (nothing between the bars). The pointer is
        // valid only until the next step, so the text is copied at once.
        const auto* t = sqlite3_column_text(st, i);
        row += t ? reinterpret_cast<const char*>(t) : "null";
      }
      rows.push_back(row);
    }
    // Must come before the database is closed: sqlite3_close refuses while a statement is still
    // open.
    sqlite3_finalize(st);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Goes on after a failure, so one run reports every table whose layout SQLite refuses, each with
// its name.
void CreateAll(Db& db) {
  ForEachTable([&]<class R>(std::type_identity<R>) {
    EXPECT_EQ(db.Exec(CreateTableSql<R>()), "") << Describe<R>::table;
  });
}

TEST(ItemDbTables, EveryLayoutCreatesItsTableOnceAndAgainChangesNothing) {
  Db db;
  CreateAll(db);
  std::set<std::string> names;
  ForEachTable([&]<class R>(std::type_identity<R>) { names.insert(std::string(R::TableName())); });
  EXPECT_EQ(names.size(), 68u) << "two record types name the same table";
  // An autoincrement column would raise this count by one, because SQLite then adds its own
  // sqlite_sequence table.
  EXPECT_EQ(db.Rows("SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
            std::vector<std::string>{"68"});
  // The second round succeeds only because CreateTableSql writes IF NOT EXISTS; the unchanged
  // count shows that nothing was added.
  CreateAll(db);
  EXPECT_EQ(db.Rows("SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
            std::vector<std::string>{"68"});
}

// The created columns are the stored fields in declaration order, with the declared type, the
// NOT NULL of the declaration and exactly the key fields in the primary key.
TEST(ItemDbTables, CreatedColumnsMatchTheDescriptors) {
  Db db;
  CreateAll(db);
  ForEachTable([&]<class R>(std::type_identity<R>) {
    std::vector<std::string> want;
    for (const auto& f : Infos<R>()) {
      if (f.column.empty()) continue;
      std::string decl(f.decl);
      // Lowered first because declarations mix their case, as in "varchar(20) not NULL collate
      // nocase".
      for (char& c : decl) c = Lower(c);
      bool notNull = decl.find("not null") != std::string::npos;
      bool inlineKey = decl.find("primary key") != std::string::npos;
      bool key = (f.flags & Key) != 0;
      // A primary key is written in the column's own declaration exactly when that field is the
      // table's only key and the descriptor has no constraints. Otherwise the constraints text
      // carries the key: sys_var_id of t_sys_system is flagged Key, but its declaration must not
      // say "primary key".
      EXPECT_EQ(
          inlineKey, key && KeyCount<R>() == 1 && !requires { Describe<R>::constraints; })
          << R::TableName() << "." << f.column;
      // SQLite drops the first and last character of a bracket-quoted type ("[varchar](4)") and
      // reports the standard type names in capitals ("int" as "INT").
      std::string type = ColumnType(f.decl);
      // For "[varchar](4)", 12 characters long, substr(1, 10) gives "varchar](4", the form SQLite
      // reports.
      if (type.size() >= 2 && type.front() == '[') type = type.substr(1, type.size() - 2);
      for (char& c : type) c = Lower(c);
      // One line per column as name, type, not-null and key: SysVarId of TSysSystem gives
      // "sys_var_id|varchar(20)|1|k".
      want.push_back(std::string(f.column) + "|" + type + "|" + (notNull ? "1" : "0") + "|" +
                     (key ? "k" : "-"));
    }
    std::vector<std::string> got;
    // pk is the column's position within the key, 1, 2 and so on, so "pk > 0" reduces it to a
    // single 0 or 1 at the end of the row. The name notnull is quoted because it is also an SQL
    // keyword, and cid gives the order of declaration.
    for (const auto& row :
         db.Rows("SELECT name, type, \"notnull\", pk > 0 FROM pragma_table_info('" +
                 std::string(R::TableName()) + "') ORDER BY cid")) {
      std::string r = row;
      // Lowers only the text between the first and second bar, the type. The column name keeps its
      // case, so a difference there still fails the comparison.
      for (std::size_t i = r.find('|') + 1; i < r.size() && r[i] != '|'; ++i) r[i] = Lower(r[i]);
      // Replaces the final digit with the mark used in `want`: "sys_var_id|varchar(20)|1|1"
      // becomes "sys_var_id|varchar(20)|1|k".
      got.push_back(r.substr(0, r.size() - 1) + (r.back() == '1' ? "k" : "-"));
    }
    EXPECT_EQ(got, want) << R::TableName();
  });
}

// The narrower record types of a table use its columns with the same declarations and keys.
template <class Narrow, class Full>
void ExpectSubset() {
  for (const auto& n : Infos<Narrow>()) {
    bool found = false;
    for (const auto& f : Infos<Full>()) {
      if (f.column != n.column) continue;
      found = true;
      EXPECT_EQ(f.decl, n.decl) << n.column;
      EXPECT_EQ(f.flags & Key, n.flags & Key) << n.column;
    }
    EXPECT_TRUE(found) << Narrow::TableName() << "." << n.column;
  }
  // The loop has matched the key flag of every narrow column, so equal counts mean that the narrow
  // type leaves out no key column. Other columns may be missing from it.
  EXPECT_EQ(KeyCount<Narrow>(), KeyCount<Full>());
  EXPECT_EQ(Narrow::TableName(), Full::TableName());
  EXPECT_EQ(Describe<Narrow>::constraints, Describe<Full>::constraints);
}

TEST(ItemDbTables, NarrowRecordTypesUseTheColumnsOfTheirTable) {
  ExpectSubset<CySysSystem, TSysSystem>();
  ExpectSubset<CyTSysPluKey, TSysPluKey>();
}

// Keys and defaults as the stored files rely on them.
struct BehaviourCase {
  const char* name;
  const char* setup;     // statements that must succeed
  const char* rejected;  // a statement that must fail ("" for none)
  // Runs after `rejected`, so the rows also show that the refused statement stored nothing. Rows
  // are compared in order: a query returning several different rows needs an ORDER BY.
  const char* query;
  std::vector<std::string> rows;
};

TEST(ItemDbTables, KeysAndDefaultsBehaveAsDeclared) {
  // In the expected rows, "0|1|0||9999" has an empty string as its fourth value, not NULL. The ids
  // 16777217 (2^24 + 1) and 9007199254740993 (2^53 + 1) are the first whole numbers that a float
  // and a double cannot hold, so they show that the columns keep them exactly. The tills are
  // inserted without a flow_id, and SQLite numbers them 1 and 2.
  const BehaviourCase cases[] = {
      {"item defaults",
       "INSERT INTO t_bd_item_info(item_no) VALUES('i1')",
       "",
       "SELECT item_subno, status, combine_sta, pro_code1, item_order FROM t_bd_item_info",
       {"0|1|0||9999"}},
      {"item number ignores case",
       "INSERT INTO t_bd_item_info(item_no) VALUES('abc1')",
       "INSERT INTO t_bd_item_info(item_no) VALUES('ABC1')",
       "SELECT item_no FROM t_bd_item_info WHERE item_no = 'AbC1'",
       {"abc1"}},
      {"barcode ignores case",
       "INSERT INTO t_bd_item_barcode(item_no, item_barcode) VALUES('abc1', 'x9b')",
       "INSERT INTO t_bd_item_barcode(item_no, item_barcode) VALUES('ABC1', 'X9B')",
       "SELECT item_no FROM t_bd_item_barcode WHERE item_barcode = 'X9B'",
       {"abc1"}},
      {"pay way once per flag",
       "INSERT INTO t_bd_payment_info(pay_way, pay_flag, pay_name) VALUES('RMB', '0', 'a');"
       "INSERT INTO t_bd_payment_info(pay_way, pay_flag, pay_name) VALUES('RMB', '1', 'b')",
       "INSERT INTO t_bd_payment_info(pay_way, pay_flag, pay_name) VALUES('rmb', '1', 'c')",
       "SELECT pay_flag, rate FROM t_bd_payment_info ORDER BY pay_flag",
       {"0|1", "1|1"}},
      {"components per branch",
       "INSERT INTO t_bd_item_element(branch_no, comb_item_no, item_no) VALUES('01', 'c', 'i');"
       "INSERT INTO t_bd_item_element(branch_no, comb_item_no, item_no) VALUES('02', 'c', 'i')",
       "INSERT INTO t_bd_item_element(branch_no, comb_item_no, item_no) VALUES('01', 'C', 'I')",
       "SELECT count(*) FROM t_bd_item_element",
       {"2"}},
      {"parameter id ignores case",
       "INSERT INTO t_sys_system(sys_var_id) VALUES('pos_x')",
       "INSERT INTO t_sys_system(sys_var_id) VALUES('POS_X')",
       "SELECT count(*) FROM t_sys_system",
       {"1"}},
      {"function once per type",
       "INSERT INTO t_rm_function(func_id, func_type) VALUES('F1', 'sale');"
       "INSERT INTO t_rm_function(func_id, func_type) VALUES('F1', 'pay')",
       "INSERT INTO t_rm_function(func_id, func_type) VALUES('f1', 'PAY')",
       "SELECT count(*) FROM t_rm_function",
       {"2"}},
      {"tills numbered by flow id",
       "INSERT INTO t_sys_pos_status(branch_no, pos_id, oper_date) VALUES('01', '1', 'd');"
       "INSERT INTO t_sys_pos_status(branch_no, pos_id, oper_date) VALUES('01', '2', 'd')",
       "INSERT INTO t_sys_pos_status(flow_id, branch_no, oper_date) VALUES(1, '01', 'd')",
       "SELECT flow_id, pos_id, amount, status FROM t_sys_pos_status ORDER BY flow_id",
       {"1|1|0|0", "2|2|0|0"}},
      {"breakpoint per branch, till and table",
       "INSERT INTO t_sys_cm_breakpoint(branch_no, pos_id, com_table) VALUES('01', '1', 't');"
       "INSERT INTO t_sys_cm_breakpoint(branch_no, pos_id, com_table) VALUES('01', '2', 't')",
       "INSERT INTO t_sys_cm_breakpoint(branch_no, pos_id, com_table) VALUES('01', '1', 'T')",
       "SELECT count(*) FROM t_sys_cm_breakpoint",
       {"2"}},
      {"several parameters per plan row",
       "INSERT INTO t_pub_plan_detail(plan_no, row_id, rule_para) VALUES('p', 1, 'a');"
       "INSERT INTO t_pub_plan_detail(plan_no, row_id, rule_para) VALUES('p', 1, 'b')",
       "INSERT INTO t_pub_plan_detail(plan_no, row_id, rule_para) VALUES('p', 1, 'a')",
       "SELECT count(*) FROM t_pub_plan_detail",
       {"2"}},
      {"time windows keyed as text",
       "INSERT INTO t_pub_plan_multime(plan_no, begin_time, end_time) VALUES('p', '08:00', "
       "'09:00');"
       "INSERT INTO t_pub_plan_multime(plan_no, begin_time, end_time) VALUES('p', '08:00', "
       "'10:00')",
       "INSERT INTO t_pub_plan_multime(plan_no, begin_time, end_time) VALUES('p', '08:00', "
       "'09:00')",
       "SELECT typeof(begin_time), count(*) FROM t_pub_plan_multime",
       {"text|2"}},
      {"the limit column needs quoting",
       "INSERT INTO t_pub_plan_flow(id, [limit]) VALUES(16777217, 2.5)",
       "INSERT INTO t_pub_plan_flow(id, limit) VALUES(2, 1)",
       "SELECT id, [limit] FROM t_pub_plan_flow",
       {"16777217|2.5"}},
      {"member type for all branch classes",
       "INSERT INTO t_rm_vip_type(type_id) VALUES('01')",
       "",
       "SELECT branch_clsno FROM t_rm_vip_type",
       {"ALL"}},
      {"member goods per period",
       "INSERT INTO t_rm_vip_good(branch_no, item_no, vg_bdate, vg_edate, oper_id, branch_flag,"
       " vg_type) VALUES('01', 'i', '2024-01-01', '2024-01-31', 'o', '0', '0');"
       "INSERT INTO t_rm_vip_good(branch_no, item_no, vg_bdate, vg_edate, oper_id, branch_flag,"
       " vg_type) VALUES('01', 'i', '2024-02-01', '2024-02-29', 'o', '0', '0')",
       "INSERT INTO t_rm_vip_good(branch_no, item_no, vg_bdate, vg_edate, oper_id, branch_flag,"
       " vg_type) VALUES('01', 'I', '2024-01-01', '2024-01-31', 'o', '0', '0')",
       "SELECT count(*) FROM t_rm_vip_good",
       {"2"}},
      {"plus item prices have no key",
       "INSERT INTO t_rm_vip_plus_iteminfo(item_no) VALUES('i');"
       "INSERT INTO t_rm_vip_plus_iteminfo(item_no) VALUES('i')",
       "",
       "SELECT item_no, limit_month_qty FROM t_rm_vip_plus_iteminfo",
       {"i|0", "i|0"}},
      {"reward rows not deleted unless told",
       "INSERT INTO wxsf_pay_reward(id, shop_id) VALUES(9007199254740993, 's');"
       "INSERT INTO wxsf_prize_item(id, shop_id) VALUES(1, 's')",
       "INSERT INTO wxsf_pay_reward(id, shop_id) VALUES(9007199254740993, 't')",
       "SELECT r.id, r.deleted, p.deleted FROM wxsf_pay_reward r, wxsf_prize_item p",
       {"9007199254740993|1|null"}},
      {"operator wx id defaults to empty",
       "INSERT INTO t_sys_operator(oper_id, oper_name)"
       " VALUES('1001', 'a')",
       "INSERT INTO t_sys_operator(oper_id) VALUES('1002')",
       "SELECT oper_wxid, oper_status, price_grant FROM t_sys_operator",
       {"|0|11111"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets an empty database with all the tables, so that rows and keys of one case
    // cannot meet those of another.
    Db db;
    CreateAll(db);
    EXPECT_EQ(db.Exec(c.setup), "");
    // Tests the first character, so "" skips the step. It has to be skipped, since SQLite runs an
    // empty text without error and the expectation below would fail. The pointer itself must not
    // be null.
    if (*c.rejected) {
      EXPECT_NE(db.Exec(c.rejected), "");
    }
    EXPECT_EQ(db.Rows(c.query), c.rows);
  }
}

// A new record is all zero; the till record keeps its shape for the settings code.
TEST(ItemDbTables, NewRecordsStartAtZero) {
  // Declared without braces, so numbers and flags are zero only if the members have initialisers
  // of their own.
  TSysPosStatus till;
  EXPECT_EQ(till.FlowId, 0);
  EXPECT_EQ(till.Amount, 0.0f);
  EXPECT_TRUE(till.IsClose.empty());
  TRmFunction fn;
  EXPECT_FALSE(fn.IsEnabled);
  EXPECT_FALSE(fn.CanModifyHotKey);
  TPubPlanMaster plan;
  EXPECT_TRUE(plan.CyPlanDetails.empty());
  TRmVipGood good;
  // A new date is the clock's epoch, with a count of 0, not the current time.
  EXPECT_EQ(good.VgBdate.time_since_epoch().count(), 0);
  EXPECT_EQ(TBdItemInfo::TableName(), "t_bd_item_info");
}

}  // namespace
}  // namespace zavropos::model
