// The statements of a settlement period: the cashier statement, the payment-way statement and
// the item and class statements, built on one statement layout (width, rules, centred lines,
// footer, the no-record statement, amount texts) and, for the first two, one statement filter,
// the memo classes and the aggregated pay rows.
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/lookup.h"

namespace zavropos::sale {
namespace {

using logger::Format;
using Lines = std::vector<std::string>;

// A text that is no number gives a width of 0, which the layout takes as "no rule" instead of
// failing the statement.
int readWidth(const std::string& text) { return gfunc::paramload::ReadInt32(text).value_or(0); }

// The layout every statement shares.
struct Layout {
  // Columns of the printer line; 0 when the parameter can't be read, and rule() then gives an
  // empty line.
  int width = 0;
  int amountDecimals = 2;
  int qtyDecimals = 2;

  // Takes the parameters once at the start of a statement, so a change made while it is being
  // built can't mix two widths or two roundings in one printout.
  static Layout Current() {
    Layout l;
    l.width = readWidth(gfunc::CurPrintParams.Load()->xp_prt_len);
    l.amountDecimals = gfunc::CurSaleParams.Load()->AmountDecimals;
    l.qtyDecimals = gfunc::CurPrintParams.Load()->print_qty_dec_digit;
    return l;
  }
  // The test on width keeps StrPad from being asked for a line of zero or negative length; the
  // empty string still takes its place in the list as a blank line.
  std::string rule() const { return width > 0 ? gfunc::StrPad("", width, "-", "0") : ""; }
  std::string centred(std::string_view text) const {
    return gfunc::PrintStrAlign(text, width, "Center");
  }
  std::string footer() const { return centred("==完=="); }
  std::string amount(double v) const { return com::format(amountDecimals, v); }
  std::string qty(double v) const { return com::format(qtyDecimals, v); }
  // Stands in for the whole statement when the period has no rows: three heading lines and the
  // message, with no footer.
  Lines noRecord(std::string_view title, const std::string& operId) const {
    return {rule(), centred(title), rule(), "收银员(" + operId + ")今天无收付款记录. "};
  }
};

// Reads a database value as a number whichever type the column came back with. Null and other
// types count as 0, so the sum over no rows becomes 0. Text goes through a 32-bit float parse and
// is 0 when unreadable.
double number(const db::Value& v) {
  if (std::holds_alternative<double>(v)) return std::get<double>(v);
  if (std::holds_alternative<int64_t>(v)) return static_cast<double>(std::get<int64_t>(v));
  if (std::holds_alternative<std::string>(v))
    return gfunc::paramload::ReadFloat32(std::get<std::string>(v)).value_or(0);
  return 0;
}

// Returns a reference, so the row must outlive its use. A missing column gives the shared default
// value, which is static so that the reference stays valid after the call; callers then see it as
// neither number nor text.
const db::Value& column(const db::Row& row, const std::string& name) {
  static const db::Value none;
  auto it = row.find(name);
  return it == row.end() ? none : it->second;
}

// Changes only the bytes A to Z. The bytes of a Chinese character in UTF-8 are all 0x80 or above,
// so the memo texts come through whole, which a locale-dependent lowering would not promise.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// substr clamps the length, so a text shorter than the prefix compares unequal instead of
// throwing.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test has to come first: with a text shorter than the suffix the unsigned subtraction
// would wrap and substr would throw.
bool endsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

}  // namespace

// The memo class of a pay line (the first test that holds decides; Latin letters compared
// without case, as the column's collation does).
std::string MemoClass(const std::string& memoText) {
  const std::string m = lowerAscii(memoText);
  if (startsWith(m, "储值项目")) return "1";
  // Top-ups and refunds of the stored-value card share class 2. "储值卡项目充值" begins with neither
  // prefix, so it passes this line and gets class 3 from the next.
  if (startsWith(m, "储值卡充") || startsWith(m, "储值卡退")) return "2";
  if (m == "储值卡项目充值") return "3";
  // Needs the "#" before the suffix, while the repayment queries look for the suffix without it. A
  // memo of just "挂账回款" is therefore class 0 here and still counts in those queries.
  if (endsWith(m, "#挂账回款")) return "4";
  if (m == "收订金") return "5";
  if (m == "退订金") return "6";
  if (m == "#订金收取") return "50";
  if (m == "#订金返还") return "60";
  if (startsWith(m, "计次充值") || startsWith(m, "套餐充值")) return "7";
  if (startsWith(m, "计次退单") || startsWith(m, "套餐退单")) return "8";
  if (m == "券包销售") return "9";
  // The literal is lowered as well because m already is; compared as written, "PLUS" could never
  // equal "plus".
  if (m == lowerAscii("PLUS会员购买")) return "10";
  // A non-trade memo has no number: its class is the memo as stored, for example "房租(非交易支出)". The
  // cashier statement searches the class for "(非交易收入)" and "(非交易支出)", so the text must be handed
  // back whole.
  if (auto at = m.find("(非交易"); at != std::string::npos && endsWith(m, ")") &&
                                   m.size() - 1 >= at + std::string_view("(非交易").size())
    return memoText;
  if (m == "积分兑换") return "14";
  if (m == "微商城微订单") return "77";
  // Class 0 takes every memo no test matched, the empty one included; the payment-way statement
  // treats it as ordinary trade.
  return "0";
}

namespace {

// The rows of the operator's period, for the cashier and payment-way statements: the store's
// first four characters as a branch prefix, the operator, the dates the database reads as
// dates later than the start and not later than the end.
struct StatementFilter {
  std::string pattern, operId, from, to;

  // For store "000102" the pattern is "0001%", so every branch number beginning with those four
  // characters is taken in. An empty store number leaves "%", which matches any branch that isn't
  // null.
  static StatementFilter Of(const AccountIdentity& who, os::TimePoint from, os::TimePoint to) {
    return {gfunc::Substring(who.storeNo, 0, 4) + "%", who.operId, gfunc::DateTimeText(from),
            gfunc::DateTimeText(to)};
  }
  // The period is bound twice because the condition names it twice, once on the stored text and
  // once through datetime(). The order must follow the question marks; swapped texts would still
  // bind and simply select other rows.
  db::Args args() const { return {operId, pattern, from, to, from, to}; }
};

// The filter's condition, its values bound in the order of StatementFilter::args.
// The stored texts' range (19 characters as written, so they compare as dates) lets the index
// of the operator's dates serve; the database's datetime keeps out texts that are no date.
#define ZAVRO_STATEMENT_FILTER                                                  \
  " oper_id = ? and branch_no like ? and oper_date > ? and oper_date <= ? and " \
  "datetime(oper_date) > ? and datetime(oper_date) <= ? "

// The statements' queries, one text each, so that their plans can be read (AccountQueryTexts).
constexpr const char* kFirstBillSql =
    "select count(*) as n, min(oper_date) as first, max(oper_date) as last from t_rm_payflow "
    "where" ZAVRO_STATEMENT_FILTER "and pay_way is not 'DJF' and flow_id = 1";
// Counts bills, not pay lines: a flow number paid in two ways under one memo counts once. One with
// two memo texts counts once under each. "is not" keeps rows whose pay_way is null, which "<>"
// would drop.
constexpr const char* kBillsByMemoSql =
    "select memo, count(distinct flow_no) as count from t_rm_payflow where" ZAVRO_STATEMENT_FILTER
    "and pay_way is not 'DJF' and sell_way in ('A', 'B', 'C', 'D') group by memo order by memo";
constexpr const char* kPayRowsSql =
    "select pay_way, sell_way, memo, count(*) as count, sum(pay_amount) as amount from "
    "t_rm_payflow where" ZAVRO_STATEMENT_FILTER
    "and pay_way is not 'DJF' and sell_way in ('A', 'B', 'C', 'D') group by pay_way, sell_way, "
    "memo order by pay_way, sell_way, memo";
// A DJF line counts only when characters 9 to 14 of its flow number differ from the same
// characters of its voucher number. ifnull turns a missing voucher into an empty text; without it
// the comparison would be null and the line would drop out.
constexpr const char* kDepositUseSql =
    "select sum(pay_amount) from t_rm_payflow where" ZAVRO_STATEMENT_FILTER
    "and pay_way = 'DJF' and sell_way in ('A', 'B', 'C', 'D') and substr(flow_no, 9, 6) <> "
    "ifnull(substr(voucher_no, 9, 6), '')";
constexpr const char* kRepaymentSql =
    "select sum(pay_amount) from t_rm_payflow where" ZAVRO_STATEMENT_FILTER
    "and pay_way is not 'DJF' and memo like '%挂账回款'";
constexpr const char* kRepaymentByWaySql =
    "select pay_way, sum(pay_amount) as amount from t_rm_payflow where" ZAVRO_STATEMENT_FILTER
    "and pay_way is not 'DJF' and memo like '%挂账回款' group by pay_way order by pay_way";
// A foreign tender counts at its yuan value, as the pay lines and the settlement count it.
#define ZAVRO_BILLS_OF_PAYS(SELL_WAY)                                                       \
  "select count(*) as bills, sum(s) as amount from (select flow_no, sum(pay_amount * "      \
  "ifnull(coin_rate, 1)) as s from "                                                        \
  "t_rm_payflow p where" ZAVRO_STATEMENT_FILTER "and sell_way = '" SELL_WAY                 \
  "' and pay_way is not 'LEV' and exists (select 1 from t_rm_saleflow l where l.flow_no = " \
  "p.flow_no) group by flow_no, sell_way)"
// The inner query sums the pays of each bill, the outer one counts the bills and adds the sums.
// The exists test leaves out flow numbers without any sale line, so a bill that only takes in
// money does not count as goods sold.
constexpr const char* kSalesSql = ZAVRO_BILLS_OF_PAYS("A");
constexpr const char* kReturnsSql = ZAVRO_BILLS_OF_PAYS("B");
// Gifts are valued from the sale lines, at source price times quantity, and not from the pay lines
// as sales and returns are.
constexpr const char* kGiftsSql =
    "select count(*) as bills, sum(s) as amount from (select flow_no, sum(source_price * "
    "sale_qnty) as s from t_rm_saleflow where" ZAVRO_STATEMENT_FILTER
    "and sell_way = 'C' group by flow_no, sell_way)";
#define ZAVRO_GOODS_ROWS(ORDER)                                                           \
  "select item_no, sale_price, sell_way, sum(sale_qnty) as qty from t_rm_saleflow where " \
  "branch_no = ? and oper_id = ? and oper_date > ? and oper_date <= ? and "               \
  "datetime(oper_date) > ? and datetime(oper_date) <= ? "                                 \
  "group by item_no, sale_price, sell_way order by " ORDER
// The goods rows match the full store number, not the four-character prefix of the other
// statements. Their order decides the order of the printed lines.
constexpr const char* kGoodsByItemSql = ZAVRO_GOODS_ROWS("item_no, sale_price, sell_way");
// Sorts by the quantity as summed in the database, before goodsRows turns returns negative: a
// returned 5 stands next to a sold 5, not at the top.
constexpr const char* kGoodsByQtySql = ZAVRO_GOODS_ROWS("qty, item_no, sale_price, sell_way");

// The statement's failure: logged with its message and frames, and the database's error handed
// back.
Status failed(const char* message, const Status& err) {
  // The wrapped copy with its frames goes to the log only. The caller gets err itself, so its
  // message and type are unchanged by the logging.
  Status wrapped = WithStack(err);
  logger::Error("%s%+v", message, wrapped);
  return err;
}

// Pay rows by pay way, sell way and memo class (ordered by those keys), each amount multiplied by
// the rate of every payment-list entry of its pay way whose rate is not 1.
Result<std::vector<model::JYCashe>> readPayRows(db::Database& h, const StatementFilter& f,
                                                const std::vector<model::TBdPaymentInfo>& payList,
                                                const char* queryFails, const char* rowFails) {
  auto rows = h.Query(kPayRowsSql, f.args());
  if (!rows.ok()) return failed(queryFails, rows.status());
  // The query groups by memo text, but several texts fall into one class, so the rows are merged
  // again here. Two rows "储值卡充值" and "储值卡退款" of one pay way and sell way become a single class 2
  // row. The map also gives the key order.
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<int32_t, double>> grouped;
  for (const auto& r : *rows) {
    // A count that isn't an integer ends the whole read, since a statement lacking one pay row
    // would show a wrong total without a sign of it.
    if (!std::holds_alternative<int64_t>(column(r, "count")))
      return failed(rowFails, Status::Error("unreadable pay row"));
    auto& g = grouped[{db::ValueText(column(r, "pay_way")), db::ValueText(column(r, "sell_way")),
                       MemoClass(db::ValueText(column(r, "memo")))}];
    g.first += static_cast<int32_t>(std::get<int64_t>(column(r, "count")));
    g.second += number(column(r, "amount"));
  }
  std::vector<model::JYCashe> out;
  for (const auto& [key, g] : grouped) {
    model::JYCashe j;
    std::tie(j.PayWay, j.SellWay, j.Memo) = key;
    j.Count = g.first;
    j.Amount = static_cast<float>(g.second);
    // The rate is applied after the merge, to the summed amount: 100 at a rate of 0.9 becomes 90.
    // A pay way missing from the list keeps its amount as stored.
    for (const auto& p : payList)
      if (p.PayWay == j.PayWay && p.Rate != 1.0f) j.Amount *= p.Rate;
    // Sell ways B and D go against the till. Amount and Count stay as summed, and the signed pair
    // carries the direction: 2 lines of 30 under "B" give -30 and -2.
    const bool turned = j.SellWay == "B" || j.SellWay == "D";
    j.SignedAmount = turned ? -j.Amount : j.Amount;
    j.SignedCount = turned ? -j.Count : j.Count;
    out.push_back(j);
  }
  return out;
}

// The sum of one query (a double, the zero of no row) as the float the statements show.
Result<float> sumOf(db::Database& h, const char* sql, const db::Args& args,
                    const char* queryFails) {
  // A sum over no rows comes back as null, which number() reads as 0, so callers see a plain 0 and
  // need no case for an empty period.
  auto v = h.QueryValue(sql, args);
  if (!v.ok()) return failed(queryFails, v.status());
  return static_cast<float>(number(*v));
}

// Bills and sum of the goods sold ("A") or returned ("B"), and of the gifts.
struct Goods {
  int bills = 0;
  float sum = 0;
  // Tells "no goods" from "row not readable": with read false the figures are 0 and the statement
  // omits the line.
  bool read = false;
};

// Runs one goods query; a failed query ends the statement, an unreadable row leaves its line out.
Result<Goods> goodsOf(db::Database& h, const char* sql, const StatementFilter& f,
                      const char* queryFails, const char* rowFails) {
  auto rows = h.Query(sql, f.args());
  if (!rows.ok()) return failed(queryFails, rows.status());
  Goods g;
  // The queries are aggregates without an outer group, so a period without goods still yields one
  // row of 0 bills and a null sum. That counts as read, and the line is printed with zeros.
  if (rows->empty() || !std::holds_alternative<int64_t>(column(rows->front(), "bills"))) {
    (void)failed(rowFails, Status::Error("unreadable goods row"));
    return g;
  }
  g.bills = static_cast<int>(std::get<int64_t>(column(rows->front(), "bills")));
  g.sum = static_cast<float>(number(column(rows->front(), "amount")));
  g.read = true;
  return g;
}

// Product type "3" takes the pay ways already held in PayWayList. The choice matters beyond names,
// as the list also supplies the rates and the cash flag. The payment-way statement does not come
// through here.
std::vector<model::TBdPaymentInfo> flavourPayList() {
  if (gvar::CurProductType.Get() == "3") return gfunc::PayWayList.Get();
  return GetPaymentInfo();
}

// The five title lines of the cashier statement or of the payment-way statement.
Lines titleLines(const AccountIdentity& who, bool cashier) {
  const std::string now = gfunc::DateTimeText(gfunc::GetDefDateTime());
  // The two statements carry the same five facts but differ in indent and in the spaces after the
  // colons, so the texts are written out twice.
  if (cashier)
    return {" 机构： " + GetBranchName(who.branchNo), " 仓库： " + GetBranchName(who.storeNo),
            " 收银员：[" + who.operId + "]" + GetCashierName(who.operId), " POS机： " + who.posNo,
            " 对账日期：" + now};
  return {"  机构： " + GetBranchName(who.branchNo), "  仓库： " + GetBranchName(who.storeNo),
          "  收银员： [" + who.operId + "] " + GetCashierName(who.operId), "  POS机： " + who.posNo,
          "  对账日期： " + now};
}

// Number of first lines (flow_id = 1) in the period, and the earliest and latest time among them.
// With a count of 0 the times hold no usable date, so callers test the count first.
struct FirstBill {
  int count = 0;
  std::string first, last;
};

Result<FirstBill> firstBill(db::Database& h, const StatementFilter& f) {
  auto rows = h.Query(kFirstBillSql, f.args());
  if (!rows.ok()) return failed("查询收银对账出错1!", rows.status());
  // An unreadable count is a failure and not a zero, as zero would print the no-record statement
  // for a period that may have sales.
  if (rows->empty() || !std::holds_alternative<int64_t>(column(rows->front(), "n")))
    return failed("查询收银对账出错2!", Status::Error("unreadable first bill"));
  FirstBill b;
  b.count = static_cast<int>(std::get<int64_t>(column(rows->front(), "n")));
  b.first = db::ValueText(column(rows->front(), "first"));
  b.last = db::ValueText(column(rows->front(), "last"));
  return b;
}

bool oneOf(const std::string& v, std::initializer_list<std::string_view> set) {
  for (auto s : set)
    if (v == s) return true;
  return false;
}

}  // namespace

// Hands out the very constants the statements run, so a check of the plans can't drift from the
// code. A new query has to be added here to be covered.
std::vector<std::string> StatementQueryTexts() {
  return {kFirstBillSql, kBillsByMemoSql,    kPayRowsSql,   kDepositUseSql,
          kRepaymentSql, kRepaymentByWaySql, kSalesSql,     kReturnsSql,
          kGiftsSql,     kGoodsByItemSql,    kGoodsByQtySql};
}

// Builds the cashier statement in order: heading, pay lines, special business, goods. Each section
// goes both to the printed lines and to the figures in ret. ret is cleared first, and PrintList is
// set only at the end or for the no-record case, so a failure on the way leaves it empty while
// other fields may already be filled.
Status AccountReportFromServer(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret) {
  ret = model::AccountQueryRet{};
  const Layout L = Layout::Current();
  const AccountIdentity who = CurrentAccountIdentity();
  const StatementFilter f = StatementFilter::Of(who, from, to);
  auto opened = SaleDbHandle();
  if (!opened.ok()) return failed("查询收银对账出错1!", opened.status());
  db::Database& h = **opened;
  const std::vector<model::TBdPaymentInfo> payList = flavourPayList();
  // Every pay way flagged "1" is added up with RMB in one cash line. RMB is there from the start,
  // so cash is found even if the list lacks it; a second "RMB" does no harm, as the codes are used
  // only for a membership test.
  std::vector<std::string> cashCodes{"RMB"};
  std::string cashName = "人民币";
  bool cashNamed = false;
  for (const auto& p : payList) {
    if (p.PayFlag == "1") cashCodes.push_back(p.PayWay);
    // The first RMB entry names the cash line; later ones are ignored, and without one the default
    // name stays.
    if (p.PayWay == "RMB" && !cashNamed) {
      cashName = p.PayName;
      cashNamed = true;
    }
  }

  auto first = firstBill(h, f);
  if (!first.ok()) return first.status();
  // Whether there is anything to report rests on the first lines alone. A period holding nothing
  // but DJF lines, or none with flow_id 1, prints as no record.
  if (first->count <= 0) {
    ret.PrintList = L.noRecord("收银对帐", who.operId);
    return Status();
  }

  Lines lines{"", L.centred("   收银对帐单   "), L.rule()};
  ret.PrintTitle = titleLines(who, true);
  lines.insert(lines.end(), ret.PrintTitle.begin(), ret.PrintTitle.end());
  // 19 characters hold a date and time to the second, as in "2000-01-31 08:15:00"; anything stored
  // after that is cut off.
  ret.MinOper = gfunc::Substring(first->first, 0, 19);
  ret.MaxOper = gfunc::Substring(first->last, 0, 19);
  lines.push_back(" 首笔： " + ret.MinOper);
  lines.push_back(" 末笔： " + ret.MaxOper);
  lines.push_back(L.rule());

  // Bills by memo text: distinct flow numbers per memo, with the memo's class.
  auto memoRows = h.Query(kBillsByMemoSql, f.args());
  if (!memoRows.ok()) return failed("查询收银对账出错2.1!", memoRows.status());
  // One entry per memo text, not per class, so several entries may have the same class. Whoever
  // reads this list has to add them up.
  std::vector<model::JYCashe> byMemo;
  for (const auto& r : *memoRows) {
    model::JYCashe j;
    j.Count = static_cast<int32_t>(number(column(r, "count")));
    j.Memo = MemoClass(db::ValueText(column(r, "memo")));
    byMemo.push_back(j);
  }

  auto pays = readPayRows(h, f, payList, "查询收银对账出错3!", "查询收银对账出错4!");
  if (!pays.ok()) return pays.status();
  const auto& rows = *pays;

  // Adds the plain count but the signed amount, so a return raises the number of payments and
  // lowers the money: 5 sales lines of 100 in all and 1 return line of 20 give 6 and 80.
  auto sumRows = [&](auto&& keep) {
    std::pair<int, float> s{0, 0};
    for (const auto& r : rows)
      if (keep(r)) {
        s.first += r.Count;
        s.second += r.SignedAmount;
      }
    return s;
  };
  // A line is dropped only when both figures are 0. A sale and a return that cancel out still
  // print, as 2 payments of 0. The printed line and ReportRMBList are filled together so that they
  // agree.
  auto payLine = [&](const std::string& name, std::pair<int, float> s) {
    if (s.first == 0 && s.second == 0) return;
    lines.push_back(" " + name + ":" + Format("%d笔 %s元", s.first, L.amount(s.second)));
    ret.ReportRMBList.push_back({name, gfunc::Round(static_cast<float>(s.first), L.qtyDecimals),
                                 gfunc::Round(s.second, L.amountDecimals)});
  };
  auto inPayList = [&](const std::string& way) {
    for (const auto& p : payList)
      if (p.PayWay == way) return true;
    return false;
  };

  // The rows can be empty although there is a first bill, because the pay query asks for sell ways
  // A to D and the first-bill query does not. Then the pay lines and totals are left out and their
  // fields keep the cleared values.
  if (!rows.empty()) {
    auto cash = sumRows([&](const model::JYCashe& r) {
      for (const auto& c : cashCodes)
        if (r.PayWay == c) return true;
      return false;
    });
    ret.SaleRMB = gfunc::Round(cash.second, L.amountDecimals);
    ret.SaleRMBCount = gfunc::Round(static_cast<float>(cash.first), L.qtyDecimals);
    payLine(cashName, cash);
    payLine("微支付", sumRows([](const model::JYCashe& r) {
              return r.PayWay == "WZF" || r.PayWay == "WXF";
            }));
    std::pair<int, float> own{0, 0};
    for (const auto& p : payList) {
      // Cash-flagged ways, WZF, WXF and RMB are already in the two lines above; printing them
      // again would show the same money twice.
      if (p.PayFlag == "1" || oneOf(p.PayWay, {"WZF", "WXF", "RMB"})) continue;
      auto s = sumRows([&](const model::JYCashe& r) { return r.PayWay == p.PayWay; });
      // These four ways are gathered into one line, which payLine writes after the loop, behind
      // the separately listed ways.
      if (oneOf(p.PayWay, {"QWX", "QZF", "QUP", "QPAY"})) {
        own.first += s.first;
        own.second += s.second;
      } else {
        payLine(p.PayName, s);
      }
    }
    payLine("澜岳Pay", own);

    // A switch is on only for exactly "1"; a missing parameter counts as off.
    auto switched = [](const char* id) { return gfunc::FindPosParam(id).value_or("") == "1"; };
    const bool cb1 = switched("cbaccount1"), cb2 = switched("cbaccount2"),
               cb3 = switched("cbaccount3"), cb4 = switched("cbaccount4"),
               cb5 = switched("cbaccount5"), cb6 = switched("cbaccount6"),
               cb7 = switched("cbaccount7");
    float total = 0;
    std::vector<std::string> otherCodes;
    for (const auto& r : rows) {
      // Each switch takes one kind of payment out of the total, some for a single sell way. The
      // pay lines are not affected: with cbaccount3 on, a SAV sale of 50 still shows in its own
      // line but is not in the sum below.
      const bool kept = (cb1 && r.PayWay == "CFP" && r.SellWay == "A") ||
                        (cb2 && r.PayWay == "CFP" && r.SellWay == "B") ||
                        (cb3 && r.PayWay == "SAV" && r.SellWay == "A") ||
                        (cb4 && r.PayWay == "SAV" && r.SellWay == "B") ||
                        (cb5 && r.PayWay == "LEP") || (cb6 && r.PayWay == "SHP") ||
                        (cb7 && r.PayWay == "CHG");
      if (kept) continue;
      total += r.SignedAmount;
      // Collects the ways the payment list doesn't know, each once and in row order, so that they
      // get a line under their bare code. A row taken out above never reaches this test.
      if (!inPayList(r.PayWay) &&
          std::find(otherCodes.begin(), otherCodes.end(), r.PayWay) == otherCodes.end())
        otherCodes.push_back(r.PayWay);
    }
    for (const auto& code : otherCodes) {
      if (oneOf(code, {"WZF", "WXF", "RMB", "QWX", "QZF", "QUP", "QPAY"})) continue;
      payLine(code, sumRows([&](const model::JYCashe& r) { return r.PayWay == code; }));
    }
    int bills = 0;
    // The bills come from the memo counts and not from the pay rows: one bill paid half in cash
    // and half by card is 1 here, though it appears in two pay lines.
    for (const auto& m : byMemo) bills += m.Count;
    lines.push_back(Format(" 收支合计笔数：%d", bills));
    lines.push_back(Format(" 收支合计金额：%s", L.amount(total)));
    ret.SaleQty = gfunc::Round(static_cast<float>(bills), L.qtyDecimals);
    ret.SaleMoney = gfunc::Round(total, L.amountDecimals);
    lines.push_back(L.rule());
  }

  // Special business.
  auto ofClass = [&](std::initializer_list<std::string_view> classes) {
    return sumRows([&](const model::JYCashe& r) { return oneOf(r.Memo, classes); }).second;
  };
  // Uses the unsigned amounts because its caller subtracts class 8 from class 7 itself. With 200
  // topped up and 50 returned under "B" the result is 150; the signed -50 would make it 250.
  auto plainOfClass = [&](std::string_view c) {
    float s = 0;
    for (const auto& r : rows)
      if (r.Memo == c) s += r.Amount;
    return s;
  };
  // Looks for the kind inside the class, which works because MemoClass returns a non-trade memo as
  // its text. LEV rows and rows with a negative signed amount are left out.
  auto nonTrade = [&](std::string_view kind) {
    float s = 0;
    for (const auto& r : rows)
      if (r.Memo.find(kind) != std::string::npos && r.PayWay != "LEV" && r.SignedAmount >= 0)
        s += r.SignedAmount;
    return s;
  };
  auto deposit = sumOf(h, kDepositUseSql, f.args(), "查询收银对账出错5!");
  if (!deposit.ok()) return deposit.status();
  auto repaid = sumOf(h, kRepaymentSql, f.args(), "查询收银对账出错6!");
  if (!repaid.ok()) return repaid.status();
  const float onlineSav =
      sumRows([](const model::JYCashe& r) { return r.Memo == "77" && r.PayWay == "SAV"; }).second;
  // All SAV payments; the offline figure is what remains after the online ones. With 120 in all
  // and 50 of class 77, the lines show 50 and 70.
  const float sav = sumRows([](const model::JYCashe& r) { return r.PayWay == "SAV"; }).second;
  // The order is the print order, and entries 0 and 10 are also read by position below, so a new
  // entry before either of them means changing those indexes. Each label must begin with one space
  // and end in ":%s", since the report name is cut out by those lengths.
  const std::vector<std::pair<std::string, float>> specials = {
      {" 储值卡充值金额:%s", ofClass({"2"})},
      {" 计次充值金额:%s", plainOfClass("7") - plainOfClass("8")},
      {" PLUS会员购买金额:%s", ofClass({"10"})},
      {" 收定金金额:%s", ofClass({"5"})},
      {" 退订金金额:%s", ofClass({"6"})},
      {" 订金收取金额:%s", ofClass({"50"})},
      {" 订金返还金额:%s", ofClass({"60"})},
      {" 订金抵用金额:%s", *deposit},
      {" 挂账回款金额:%s", *repaid},
      {" 券包销售金额:%s", ofClass({"9"})},
      {" 非交易收入:%s", nonTrade("(非交易收入)")},
      {" 非交易支出:%s", nonTrade("(非交易支出)")},
      {" 抹零金额:%s", sumRows([](const model::JYCashe& r) { return r.PayWay == "CHG"; }).second},
      {" 积分兑换付款金额:%s", ofClass({"14"})},
      {" 线上储值付款金额:%s", onlineSav},
      {" 线下储值付款金额:%s", sav - onlineSav},
  };
  if (!rows.empty()) {
    ret.SAVAmt = gfunc::Round(specials[0].second, L.amountDecimals);
    ret.UnSaleAmt = gfunc::Round(specials[10].second, L.amountDecimals);
    int savBills = 0, unsaleBills = 0;
    for (const auto& m : byMemo) {
      // Counts bills of class 2 without a sign, so a card refund adds to the number just as a
      // top-up does, while SAVAmt has it subtracted if its sell way is B or D.
      if (m.Memo == "2") savBills += m.Count;
      if (m.Memo.find("(非交易收入)") != std::string::npos) unsaleBills += m.Count;
    }
    ret.SAVQty = gfunc::Round(static_cast<float>(savBills), L.qtyDecimals);
    ret.UnSaleQty = gfunc::Round(static_cast<float>(unsaleBills), L.qtyDecimals);
  }
  Lines special;
  for (const auto& [label, amount] : specials) {
    // Only an amount of exactly 0 is left out; the test comes before rounding, so a tiny remainder
    // can still print as 0.
    if (amount == 0) continue;
    special.push_back(Format(label, L.amount(amount)));
    // Drops the leading space and the ":%s" tail, so " 抹零金额:%s" is reported as "抹零金额".
    std::string name = label.substr(1, label.size() - 1 - std::string_view(":%s").size());
    ret.ReportSpecialList.push_back({name, gfunc::Round(amount, L.amountDecimals)});
  }
  if (!special.empty()) {
    lines.push_back(" 其他业务说明：");
    lines.insert(lines.end(), special.begin(), special.end());
    lines.push_back(L.rule());
  }

  // Goods.
  auto sold = goodsOf(h, kSalesSql, f, "查询收银对账出错7!", "查询收银对账出错8!");
  if (!sold.ok()) return sold.status();
  auto returned = goodsOf(h, kReturnsSql, f, "查询收银对账出错9!", "查询收银对账出错10!");
  if (!returned.ok()) return returned.status();
  auto gifts = goodsOf(h, kGiftsSql, f, "查询收银对账出错11!", "查询收银对账出错12!");
  if (!gifts.ok()) return gifts.status();
  if (sold->read) {
    lines.push_back(" 商品销售:" + Format("%d单 %s元", sold->bills, L.amount(sold->sum)));
    ret.ItemQty = gfunc::Round(static_cast<float>(sold->bills), L.qtyDecimals);
    ret.ItemAmt = gfunc::Round(sold->sum, L.amountDecimals);
  }
  if (returned->read) {
    // Returned goods are shown as a negative sum, whichever sign the pays were stored with: 20
    // becomes -20 and -20 stays. Only the display uses this value; the total below works with the
    // sum as read.
    const float shown = returned->sum > 0 ? -returned->sum : returned->sum;
    lines.push_back(" 商品退货:" + Format("%d单 %s元", returned->bills, L.amount(shown)));
    ret.ItemQtyRet = gfunc::Round(static_cast<float>(returned->bills), L.qtyDecimals);
    ret.ItemAmtRet = gfunc::Round(shown, L.amountDecimals);
  }
  if (gifts->read) {
    lines.push_back(" 商品赠送:" + Format("%d单 %s元", gifts->bills, L.amount(gifts->sum)));
    ret.ItemQtySend = gfunc::Round(static_cast<float>(gifts->bills), L.qtyDecimals);
    ret.ItemAmtSend = gfunc::Round(gifts->sum, L.amountDecimals);
  }
  lines.push_back(L.rule());
  // Bills of all three kinds are added, gifts too, but the money is sales less returns without the
  // value of the gifts: 100 sold, 20 returned and 10 given away make 80. A part that was not read
  // adds 0.
  const int allBills = sold->bills + returned->bills + gifts->bills;
  const float goodsMoney = sold->sum - returned->sum;
  lines.push_back(" 商品总量:" + Format("%d单 %s元", allBills, L.amount(goodsMoney)));
  ret.ItemCount = gfunc::Round(static_cast<float>(allBills), L.qtyDecimals);
  ret.ItemMoney = gfunc::Round(goodsMoney, L.amountDecimals);
  lines.push_back(L.rule());
  lines.push_back(L.footer());
  ret.PrintList = std::move(lines);
  // For unreadable gifts the caller gets an error together with a finished statement in ret.
  // Unreadable sales or returns only lose their line.
  if (!gifts->read) return Status::Error("查询收银对账出错12!");
  return Status();
}

namespace {

// A section's sums: the count, the signed total, and the sales ("A") and returns ("B") pairs of
// count and unsigned amount.
struct SectionSums {
  // count and total take in every row kept, while the pairs cover sell ways A and B alone. Rows of
  // C and D therefore show in the total but in neither pair.
  int count = 0;
  float total = 0;
  int salesCount = 0, returnsCount = 0;
  float sales = 0, returns = 0;
};

template <class Keep>
SectionSums sectionOf(const std::vector<model::JYCashe>& rows, Keep&& keep) {
  SectionSums s;
  // Example: a sale row of 3 payments and 90, and a return row of 1 and 20, give count 4, total
  // 70, sales 3 and 90, returns 1 and 20, the last without a minus.
  for (const auto& r : rows) {
    if (!keep(r)) continue;
    s.count += r.Count;
    s.total += r.SignedAmount;
    if (r.SellWay == "A") {
      s.salesCount += r.Count;
      s.sales += r.Amount;
    } else if (r.SellWay == "B") {
      s.returnsCount += r.Count;
      s.returns += r.Amount;
    }
  }
  return s;
}

}  // namespace

// Builds the statement by pay way, each way split by memo class into sections, followed by
// repayments and goods. Unlike the cashier statement it does not clear ret and writes only
// PrintList and PrintTitle, so the caller's other fields stay as they were.
Status AccountPayWayServer(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret) {
  const Layout L = Layout::Current();
  const AccountIdentity who = CurrentAccountIdentity();
  const StatementFilter f = StatementFilter::Of(who, from, to);
  auto opened = SaleDbHandle();
  if (!opened.ok()) return failed("查询收银对账出错1!", opened.status());
  db::Database& h = **opened;
  const std::vector<model::TBdPaymentInfo> payList = GetPaymentInfo();

  auto first = firstBill(h, f);
  if (!first.ok()) return first.status();
  if (first->count <= 0) {
    ret.PrintList = L.noRecord("收银对帐", who.operId);
    return Status();
  }
  Lines lines{"", L.centred("   收银对帐单   "), L.rule()};
  // Kept apart from the lines because it is also handed back as PrintTitle, which happens only
  // once the whole statement is built.
  Lines title = titleLines(who, false);
  lines.insert(lines.end(), title.begin(), title.end());
  lines.push_back("  首笔： " + first->first);
  lines.push_back("  末笔： " + first->last);
  lines.push_back(L.rule());

  auto pays = readPayRows(h, f, payList, "查询收银对账出错3!", "查询收银对账出错4!");
  if (!pays.ok()) return pays.status();
  const auto& rows = *pays;

  auto amountLine = [&](const std::string& name, float amount) {
    return "  " + name + ":" + Format("%s元", L.amount(amount));
  };
  // Adds detail only if there were both sales and returns, as only then does the total differ from
  // what a single line says. A total of 70 is followed by sales 90 and returns 20; with sales
  // alone nothing is added.
  auto breakdown = [&](Lines& to, const SectionSums& s) {
    if ((s.salesCount != 0 || s.sales != 0) && (s.returnsCount != 0 || s.returns != 0)) {
      to.push_back("  销售:" + Format("%d笔 %s元", s.salesCount, L.amount(s.sales)));
      to.push_back("  退货:" + Format("%d笔 %s元", s.returnsCount, L.amount(s.returns)));
    }
  };
  // Gives the printing order, which the map of lists can't, as it sorts by the bytes of the keys.
  // A heading must match its key below character for character, or its section is collected and
  // never printed.
  const std::vector<std::string> headings = {
      "  [储值充值类]", "  [计次充值类]",     "  [订金收取类]", "  [订金返还类]",
      "  [券包销售类]", "  [Plus会员购买类]", "  [积分兑换类]", "  [非交易类(人民币)]"};
  Lines trade;
  std::map<std::string, Lines> lists;
  if (!rows.empty()) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> fixed = {
        {{"RMB"}, "  人民币:"},         {{"WZF", "WXF"}, "  微支付:"},
        {{"QWX"}, "  澜岳Pay-微信:"},   {{"QZF"}, "  澜岳Pay-支付宝:"},
        {{"QUP"}, "  澜岳Pay_云闪付:"}, {{"GZH"}, "  挂账:"},
        {{"VIP"}, "  积分付款:"},       {{"CHG"}, "  抹零金额:"}};
    for (const auto& [waysOfLabel, label] : fixed) {
      const std::vector<std::string>& ways = waysOfLabel;  // a lambda may not name a binding
      SectionSums s = sectionOf(rows, [&](const model::JYCashe& r) {
        // The fixed lines take ordinary trade only. Top-ups, deposits and the like paid in the
        // same way have another class and are not in these sums.
        return r.Memo == "0" && std::find(ways.begin(), ways.end(), r.PayWay) != ways.end();
      });
      // Tests the total alone, so a way whose sales and returns cancel out gets no line here.
      if (s.total == 0) continue;
      trade.push_back(label + Format("%s元", L.amount(s.total)));
      breakdown(trade, s);
    }
  }
  auto deposit = sumOf(h, kDepositUseSql, f.args(), "查询收银对账出错5!");
  if (!deposit.ok()) return deposit.status();
  if (!rows.empty()) {
    if (*deposit != 0) trade.push_back("  订金抵用金额:" + L.amount(*deposit));
    // The ways the loop below passes over. RMB, WZF, WXF, QWX, QZF, GZH, VIP and CHG had their
    // line from the fixed table; LEV, BZ and LEP get none in these sections. QUP is not in the
    // text and is tested by itself.
    const std::string_view passed = "RMB/LEV/BZ/WZF/WXF/QWX/QZF/LEP/GZH/VIP/CHG";
    // One rule of the split: rows of these classes, and of this sell way if one is given, go to
    // that list under the name of the pay way.
    struct ByClass {
      std::vector<std::string> classes;
      std::string sellWay;  // "" any
      std::string list;     // "" the trade list
      bool breakdown;
    };
    // Sections limited to one sell way have no breakdown, since it needs both sales and returns.
    // Non-trade texts and classes such as 1, 3, 4 and 77 are in no rule, so those rows add nothing
    // here.
    const std::vector<ByClass> table = {{{"0"}, "", "", true},
                                        {{"2"}, "A", "  [储值充值类]", false},
                                        {{"5", "50"}, "A", "  [订金收取类]", false},
                                        {{"6", "60"}, "B", "  [订金返还类]", false},
                                        {{"9"}, "", "  [券包销售类]", true},
                                        {{"7", "8"}, "", "  [计次充值类]", true},
                                        {{"10"}, "", "  [Plus会员购买类]", true},
                                        {{"14"}, "", "  [积分兑换类]", true}};
    for (const auto& p : payList) {
      if (p.PayWay == "QUP" || passed.find(p.PayWay) != std::string_view::npos) continue;
      // A cash-flagged way goes whole to the non-trade section, whatever its memo class, and skips
      // the class table, so its money is listed once.
      if (p.PayFlag == "1") {
        SectionSums s =
            sectionOf(rows, [&](const model::JYCashe& r) { return r.PayWay == p.PayWay; });
        if (s.count == 0 && s.total == 0) continue;
        Lines& to = lists["  [非交易类(人民币)]"];
        to.push_back(amountLine(p.PayName, s.total));
        breakdown(to, s);
        continue;
      }
      for (const auto& t : table) {
        SectionSums s = sectionOf(rows, [&](const model::JYCashe& r) {
          return r.PayWay == p.PayWay &&
                 std::find(t.classes.begin(), t.classes.end(), r.Memo) != t.classes.end() &&
                 (t.sellWay.empty() || r.SellWay == t.sellWay);
        });
        if (s.count == 0 && s.total == 0) continue;
        // Reached only with something to print, so no empty list is created. Class 0 lines are
        // appended to the trade list after the fixed ways and the deposit use.
        Lines& to = t.list.empty() ? trade : lists[t.list];
        to.push_back(amountLine(p.PayName, s.total));
        if (t.breakdown) breakdown(to, s);
      }
    }
    if (!trade.empty()) {
      lines.push_back("  [交易类]");
      lines.insert(lines.end(), trade.begin(), trade.end());
    }
    for (const auto& heading : headings) {
      auto it = lists.find(heading);
      // find and not the index operator, so that asking for a heading without lines doesn't add an
      // empty one.
      if (it == lists.end() || it->second.empty()) continue;
      lines.push_back("");
      lines.push_back(heading);
      lines.insert(lines.end(), it->second.begin(), it->second.end());
    }
  }

  // On-account repayments, per pay way in the order of the pay ways.
  auto repaid = h.Query(kRepaymentByWaySql, f.args());
  if (!repaid.ok()) return failed("查询收银对账出错6!", repaid.status());
  Lines repayments;
  for (const auto& r : *repaid) {
    // A null pay way can occur, as the query's "is not" lets it through. It matches no entry of
    // the payment list, so it is logged and skipped and the other repayments still print.
    if (!std::holds_alternative<std::string>(column(r, "pay_way"))) {
      (void)failed("查询收银对账出错7!", Status::Error("unreadable repayment row"));
      continue;
    }
    const std::string way = db::ValueText(column(r, "pay_way"));
    const float sum = static_cast<float>(number(column(r, "amount")));
    for (const auto& p : payList) {
      // Only ways flagged "0" in the payment list are shown; a code the list lacks has no name to
      // print and gets no line.
      if (p.PayFlag != "0" || p.PayWay != way || sum == 0) continue;
      repayments.push_back(amountLine(p.PayName, sum));
      breakdown(repayments,
                sectionOf(rows, [&](const model::JYCashe& x) { return x.PayWay == way; }));
    }
  }
  if (!repayments.empty()) {
    lines.push_back("");
    lines.push_back("  [挂账回款类]");
    lines.insert(lines.end(), repayments.begin(), repayments.end());
  }
  lines.push_back(L.rule());

  auto sold = goodsOf(h, kSalesSql, f, "查询收银对账出错8!", "查询收银对账出错9!");
  if (!sold.ok()) return sold.status();
  auto returned = goodsOf(h, kReturnsSql, f, "查询收银对账出错10!", "查询收银对账出错11!");
  if (!returned.ok()) return returned.status();
  auto gifts = goodsOf(h, kGiftsSql, f, "查询收银对账出错12!", "查询收银对账出错13!");
  if (!gifts.ok()) return gifts.status();
  if (sold->read)
    lines.push_back("  商品销售:" + Format("%d单 %s元", sold->bills, L.amount(sold->sum)));
  if (returned->read)
    lines.push_back("  商品退货:" + Format("%d单 %s元", returned->bills, L.amount(returned->sum)));
  if (gifts->read)
    lines.push_back("  商品赠送:" + Format("%d单 %s元", gifts->bills, L.amount(gifts->sum)));
  lines.push_back(L.rule());
  // Here the returns line above shows the sum as stored, without the forced minus of the cashier
  // statement; the total is computed the same way in both.
  lines.push_back("  商品总量:" + Format("%d单 %s元", sold->bills + returned->bills + gifts->bills,
                                         L.amount(sold->sum - returned->sum)));
  lines.push_back(L.rule());
  lines.push_back(L.footer());
  ret.PrintList = std::move(lines);
  ret.PrintTitle = std::move(title);
  if (!gifts->read) return Status::Error("查询收银对账出错13!");
  return Status();
}

namespace {

// One group of item, price and sell way, so an item both sold and returned at one price makes two
// rows.
struct GoodsRow {
  std::string itemNo;
  float price = 0;
  float qty = 0;  // signed
};

// The operator's sale lines of the period at the store, grouped by item, price and sell way.
std::vector<GoodsRow> goodsRows(const AccountIdentity& who, os::TimePoint from, os::TimePoint to) {
  auto opened = SaleDbHandle();
  // A database that can't be opened, like a failed query below, yields no rows. Both callers then
  // print the no-record statement and return success, so only the log can tell the cases apart.
  if (!opened.ok()) return {};
  // A parameter beginning with "0" sorts by item; any other value, or none, sorts by quantity.
  const bool byItem = startsWith(gfunc::FindPosParam("goods_account").value_or(""), "0");
  auto rows =
      (*opened)->Query(byItem ? kGoodsByItemSql : kGoodsByQtySql,
                       {who.storeNo, who.operId, gfunc::DateTimeText(from), gfunc::DateTimeText(to),
                        gfunc::DateTimeText(from), gfunc::DateTimeText(to)});
  if (!rows.ok()) {
    logger::Error("%s%+v", "查询商品对账出错!", WithStack(rows.status()));
    return {};
  }
  std::vector<GoodsRow> out;
  for (const auto& r : *rows) {
    GoodsRow g;
    g.itemNo = db::ValueText(column(r, "item_no"));
    g.price = static_cast<float>(number(column(r, "sale_price")));
    g.qty = static_cast<float>(number(column(r, "qty")));
    // Only "B" is turned negative here; gifts and sell way D keep their quantity, unlike in the
    // pay rows, where D is turned too.
    if (db::ValueText(column(r, "sell_way")) == "B") g.qty = -g.qty;
    out.push_back(g);
  }
  return out;
}

// The four column widths of the goods statements. An empty parameter takes the default (18, 8, 6
// and 8), while a text that is no number becomes 0 by way of readWidth.
struct GoodsWidths {
  int name, price, qty, amount;
  static GoodsWidths Current() {
    auto p = gfunc::CurPrintParams.Load();
    auto w = [](const std::string& v, const char* absent) {
      return readWidth(v.empty() ? std::string(absent) : v);
    };
    return {w(p->xp_item_len, "18"), w(p->xp_prc_len, "8"), w(p->xp_qty_len, "6"),
            w(p->xp_cnt_len, "8")};
  }
};

// A name of more than n characters cut to n display columns.
std::string cutName(const std::string& name, int n) {
  int chars = 0;
  // Counts characters, not bytes: in UTF-8 the following bytes of a character have the form
  // 10xxxxxx and are skipped. "品名A" has 7 bytes and counts as 3.
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++chars;
  return chars > n ? gfunc::Substring(name, 0, n) : name;
}

Lines goodsHead(const Layout& L, std::string_view title, const Lines& titles) {
  Lines lines{"", L.centred(title), L.centred("================"), L.rule()};
  lines.insert(lines.end(), titles.begin(), titles.end());
  lines.push_back(L.rule());
  return lines;
}

Lines goodsTitles(const AccountIdentity& who) {
  return {"  机构： " + GetBranchName(who.branchNo), "  仓库： " + GetBranchName(who.storeNo),
          "  收银机号： " + who.posNo,
          "  收 银 员： [" + who.operId + "] " + GetCashierName(who.operId),
          "  对账日期： " + gfunc::DateTimeText(gfunc::GetDefDateTime())};
}

}  // namespace

Status ItemAccountStatement(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret) {
  const Layout L = Layout::Current();
  const AccountIdentity who = CurrentAccountIdentity();
  const auto rows = goodsRows(who, from, to);
  if (rows.empty()) {
    ret.PrintList = L.noRecord("商品对账", who.operId);
    return Status();
  }
  const GoodsWidths W = GoodsWidths::Current();
  // Set before the head is built, because the head prints these very lines; a second call could
  // carry a later time.
  ret.PrintTitle = goodsTitles(who);
  Lines lines = goodsHead(L, "   商品对账单   ", ret.PrintTitle);
  lines.push_back(gfunc::PrintStrAlign("品名", W.name, "Left") +
                  gfunc::PrintStrAlign("售价", W.price, "Right") +
                  gfunc::PrintStrAlign("数量", W.qty, "Center") +
                  gfunc::PrintStrAlign("金额", W.amount, "Right"));
  float qty = 0, amount = 0;
  for (const auto& r : rows) {
    // The quantity is signed, so returns lower both totals: at a price of 5, 3 sold and 1 returned
    // print as 15 and -5 and add up to 2 pieces and 10.
    const float lineAmount = r.price * r.qty;
    qty += r.qty;
    amount += lineAmount;
    lines.push_back(gfunc::PrintStrAlign(cutName(GetItemName(r.itemNo), W.name), W.name, "Left") +
                    gfunc::PrintStrAlign(L.amount(r.price), W.price, "Right") +
                    gfunc::PrintStrAlign(L.qty(r.qty), W.qty, "Center") +
                    gfunc::PrintStrAlign(L.amount(lineAmount), W.amount, "Right"));
  }
  lines.push_back(L.rule());
  lines.push_back(gfunc::PrintStrAlign("合计：", W.name, "Left") +
                  gfunc::PrintStrAlign("", W.price, "Right") +
                  gfunc::PrintStrAlign(L.qty(qty), W.qty, "Center") +
                  gfunc::PrintStrAlign(L.amount(amount), W.amount, "Right"));
  lines.push_back(L.footer());
  ret.PrintList = std::move(lines);
  return Status();
}

Status ClsAccountStatement(os::TimePoint from, os::TimePoint to, model::AccountQueryRet& ret) {
  const Layout L = Layout::Current();
  const AccountIdentity who = CurrentAccountIdentity();
  const auto rows = goodsRows(who, from, to);
  if (rows.empty()) {
    ret.PrintList = L.noRecord("类别对账", who.operId);
    return Status();
  }
  const GoodsWidths W = GoodsWidths::Current();
  // The class statement has no price column, so its width is shared between the other two and the
  // line stays as long as in the item statement. With 8, 6 and 8 this gives 10 and 12, again 22;
  // an odd price width leaves its extra column to the subtotal.
  const int q2 = W.price / 2 + W.qty, a2 = W.price + W.amount - W.price / 2;
  ret.PrintTitle = goodsTitles(who);
  Lines lines = goodsHead(L, "   类别对账单   ", ret.PrintTitle);
  lines.push_back(gfunc::PrintStrAlign("类别名称", W.name, "Left") +
                  gfunc::PrintStrAlign("数量", q2, "Right") +
                  gfunc::PrintStrAlign("小计", a2, "Right"));
  // A vector and not a map, to keep the classes in the order in which their first item appears;
  // goods_account thus decides the order here too.
  std::vector<std::pair<std::string, std::pair<float, float>>> classes;
  float qty = 0, amount = 0;
  for (const auto& r : rows) {
    const std::string name = GetClsName(r.itemNo);
    auto it = std::find_if(classes.begin(), classes.end(),
                           [&](const auto& c) { return c.first == name; });
    // insert returns the position of the new entry, which stays usable even if the vector had to
    // move its storage. Items whose classes have the same name share one entry.
    if (it == classes.end()) it = classes.insert(classes.end(), {name, {0.0f, 0.0f}});
    const float lineAmount = r.price * r.qty;
    it->second.first += r.qty;
    it->second.second += lineAmount;
    qty += r.qty;
    amount += lineAmount;
  }
  for (const auto& [name, sums] : classes)
    lines.push_back(gfunc::PrintStrAlign(cutName(name, W.name), W.name, "Left") +
                    gfunc::PrintStrAlign(L.qty(sums.first), q2, "Right") +
                    gfunc::PrintStrAlign(L.amount(sums.second), a2, "Right"));
  lines.push_back(L.rule());
  lines.push_back(gfunc::PrintStrAlign("合计：", W.name, "Left") +
                  gfunc::PrintStrAlign(L.qty(qty), q2, "Right") +
                  gfunc::PrintStrAlign(L.amount(amount), a2, "Right"));
  // The class statement leaves a blank line before the footer; the item statement does not.
  lines.push_back("");
  lines.push_back(L.footer());
  ret.PrintList = std::move(lines);
  return Status();
}

}  // namespace zavropos::sale
