// The transaction query of the back-office flavour (and the cloud flavour's sale.db-only form of
// the same flow): the page of the cashier's bills, one bill with its lines and payments or its
// recharge record, the reprint, and the bill-history methods the pages reach through Forward.
#include "zavropos/app/sale/bill_query.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/cloud_bill_query.h"
#include "zavropos/app/sale/decode_arg.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/salesperson.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {

// Folds payment lines of the same pay way into one, in order of first appearance. The map holds
// each way's position in `merged`; a later line adds only its PayAmount, so every other field
// comes from the first line of that way. Ways X 10, Y 5, X 3 give X 13, Y 5. Pay ways are compared
// exactly, letter case included.
std::vector<model::TRmPayflow> MergedByPayWay(const std::vector<model::TRmPayflow>& lines) {
  std::vector<model::TRmPayflow> merged;
  std::map<std::string, size_t> at;
  for (const auto& l : lines) {
    auto [it, fresh] = at.emplace(l.PayWay, merged.size());
    if (fresh) {
      merged.push_back(l);
    } else {
      merged[it->second].PayAmount += l.PayAmount;
    }
  }
  return merged;
}
namespace {

using model::BillPayFlowItem;
using model::BillSaleFlowItem;
using model::TRmPayflow;

// The reprint record, guarded by gvar::BillLock like the current bill it sits beside.
std::shared_ptr<model::BillPrint> reprintBill;

// Guards only `printer`; the reprint record has its own lock, gvar::BillLock.
std::mutex printerMu;
ReprintPrinter printer;

// Copies the printer under the lock and calls it after the lock is released, so a slow print does
// not block SetReprintPrinter and a printer may itself call it. With none set the job goes to
// com::PrintCommon.
void printJob(const std::string& type, com::PrintCommonReQ& job) {
  ReprintPrinter p;
  {
    std::lock_guard lock(printerMu);
    p = printer;
  }
  if (p) {
    p(type, job);
  } else {
    com::PrintCommon(type, job);
  }
}

// Read afresh at each call, so a changed setting applies from the next one. GetSaleFlowDetails
// takes it once and uses that value for the whole bill.
int qtyDecimals() { return gfunc::CurPrintParams.Load()->print_qty_dec_digit; }

float round2(double v) { return gfunc::RoundToDecimalPlace(static_cast<float>(v), 2); }

// The three masking helpers hand back what is below their length limit unchanged: a card number of
// up to three characters, a mobile number of fewer than ten, an empty name.
std::string maskedCard(const std::string& s) { return s.size() > 3 ? gfunc::HideMobileNum(s) : s; }
std::string maskedMobile(const std::string& s) {
  return s.size() >= 10 ? gfunc::HideMobileNum(s) : s;
}
std::string maskedName(const std::string& s) { return s.empty() ? s : gfunc::HideVipName(s); }

// The zero-padded year-month-day form makes text order the same as date order, which the text
// comparison of oper_date in GetBillPager relies on.
std::string day(const std::tm& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  return buf;
}

// The local date `days` days after the day of `t` (noon keeps summer-time changes away).
std::tm dayOffset(const std::tm& t, int days) {
  // The day may fall outside the month and os::FromLocal has to carry it over: one day before 1
  // March is passed as day 0 of March.
  return os::LocalTime(os::FromLocal(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + days, 12));
}

// The list decoded from a back-office reply; a failure is logged with `what` and gives the rows
// decoded so far (none for malformed text).
template <class T>
std::vector<T> decodeList(const std::string& text, const char* what) {
  std::vector<T> rows;
  auto parsed = base::ParseJson<nlohmann::ordered_json>(text);
  // Empty text also ends here, so a request that failed in askBackOffice comes out as an empty
  // list with a log entry.
  if (parsed.is_discarded() || !parsed.is_array()) {
    logger::Error("%s%+v", what, WithStack(Status::Error("不是JSON数组: " + text)));
    return rows;
  }
  for (const auto& j : parsed) {
    T row{};
    if (Status st = model::FromJson(j, row); !st.ok()) {
      logger::Error("%s%+v", what, WithStack(st));
      break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The reply text of a back-office request ("" after a transport failure, which is not examined).
std::string askBackOffice(const std::string& path, const QueryArgs& args) {
  auto r = BackOfficeQuery(path, args);
  return r.ok() ? ReplyText(*r) : "";
}

// Whole units of a line number, for matching line numbers stored as floats.
int64_t lineKey(float flowId) { return static_cast<int64_t>(flowId + (flowId < 0 ? -0.5f : 0.5f)); }

// The quantities given back so far per line number of the bill: the sale lines of the distinct
// return bills whose payment lines name this bill (a return refunded in two pay ways counts once),
// by its flow number or, for the bill of an online order, by the order number its own payment
// lines carry, as the returns of such a bill do.
// A return bill `except` is left out (the one being weighed, should it be saved already).
std::map<int64_t, float> returnedQuantities(db::Database& sdb, const std::string& flowNo,
                                            const std::string& except = "") {
  // The query's four values are, in order, the bill itself, the return to leave out, the bill as a
  // voucher number, and the bill whose own voucher numbers are gathered. With `except` empty, the
  // second condition excludes no numbered bill.
  std::map<int64_t, float> out;
  auto rows = sdb.Select<model::TRmSaleflow>(
      "select item_no, sale_qnty, old_flow_id from t_rm_saleflow where flow_no <> ? and flow_no "
      "<> ? and flow_no in (select distinct flow_no from t_rm_payflow where voucher_no = ? or "
      "voucher_no in (select voucher_no from t_rm_payflow where flow_no = ? and voucher_no <> ''))",
      {flowNo, except, flowNo, flowNo});
  // A failed read gives an empty map, which callers see as a bill with no returns yet.
  if (!rows.ok()) {
    logger::Error("%s%+v", "查询退货数量出错", WithStack(rows.status()));
    return out;
  }
  for (const auto& r : *rows) out[lineKey(r.OldFlowId)] += r.SaleQnty;
  return out;
}

// Packs a list into one text value for json_each, so a statement needs a single placeholder
// however many values there are.
std::string jsonList(const std::vector<std::string>& values) {
  nlohmann::json j = values;
  return j.dump();
}

// The flow numbers that can appear among the `wanted` newest bills meeting `where` (bound by
// `args`), read newest payment line first from the (cashier_no, oper_date) index so that a page
// never groups the whole period. A bill ranks by its newest line, so once `wanted` distinct bills
// are seen at date D every bill with a line after D is among them; the lines dated D itself are
// read to the end, since their bills tie on the date and the newest com_no decides. Flow numbers
// compare without ASCII case, as the column does. nullopt when the read fails.
std::optional<std::vector<std::string>> newestFlows(const std::string& where, const db::Args& args,
                                                    int64_t wanted) {
  auto h = SaleDbHandle();
  if (!h.ok()) return std::nullopt;
  const std::string sql =
      "select pp.flow_no as flow_no, pp.oper_date as oper_date from t_rm_payflow pp where "
      "pp.branch_no like ? escape '\\' and pp.cashier_no = ? and (" +
      where + ") order by pp.oper_date desc limit ?";
  // Values follow the placeholders: branch, cashier, those of `where`, then the limit. The limit
  // has to stay last because each round overwrites bound.back().
  db::Args bound = {LikeLiteral(gvar::CurBranchNo.Get()) + "%", CurrentAccountIdentity().operId};
  bound.insert(bound.end(), args.begin(), args.end());
  bound.push_back(int64_t{0});
  // One line more than the bills wanted tells whether the lines of the last one's date go on.
  for (int64_t limit = wanted + 1;; limit *= 4) {
    // Each round reads again from the newest line with four times the limit: for 20 bills 21, then
    // 84, then 336 lines. That is why `flows` and `seen` start empty every time.
    bound.back() = limit;
    auto rows = (*h)->Query(sql, bound);
    if (!rows.ok()) {
      logger::Error("%s%+v", "查询交易流水出错", WithStack(rows.status()));
      return std::nullopt;
    }
    std::vector<std::string> flows;
    std::set<std::string> seen;
    std::optional<std::string> lastDate;
    // Fewer lines than the limit means the period is read to its end, so the answer is complete
    // even with fewer than `wanted` bills.
    bool complete = static_cast<int64_t>(rows->size()) < limit;
    for (const auto& row : *rows) {
      const std::string date = db::ValueText(row.at("oper_date"));
      // Rows come newest first, so the first one older than lastDate proves that all lines of the
      // tied date have been seen.
      if (lastDate && date < *lastDate) {
        complete = true;
        break;
      }
      std::string flow = db::ValueText(row.at("flow_no"));
      std::string key = flow;
      // Only the key for comparing is lowered; the flow number returned keeps the spelling of its
      // newest line.
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!seen.insert(key).second) continue;
      flows.push_back(std::move(flow));
      // Equality fixes the date once, at the last wanted bill, while later bills of the same date
      // still join. With 2 wanted and bills P at 10:05, Q and R at 10:04, S at 10:03, the answer
      // is P, Q, R; the final paging picks between Q and R.
      if (static_cast<int64_t>(flows.size()) == wanted) lastDate = date;
    }
    if (complete) return flows;
  }
}

}  // namespace

// Answers with the refusal text, or "" when nothing speaks against the return. `left` starts at
// the quantity sold per line and loses what earlier returns and this one take. Sold 3, returned 1
// and now 2.5: 3000 - 1000 - 2500 = -500, refused. "" also comes back when there is no source
// number or the database does not open.
std::string OverReturned(const std::string& srcFlowNo,
                         const std::vector<model::SaleFlow>& returnLines,
                         const std::string& returnFlowNo) {
  if (srcFlowNo.empty()) return "";
  auto h = SaleDbHandle();
  if (!h.ok()) return "";
  auto sold = (*h)->Select<model::TRmSaleflow>(
      "select item_no, sale_qnty, flow_id from t_rm_saleflow where flow_no = ? and sell_way = 'A'",
      {srcFlowNo});
  if (!sold.ok() || sold->empty()) return "";  // a bill this till does not hold: not its to weigh
  // In thousandths, the finest step a quantity is entered in.
  auto units = [](double q) { return std::llround(q * 1000.0); };
  // Whole thousandths keep float remainders from refusing an exact return: 0.3 sold and given back
  // as 0.1 and 0.2 leaves 300 - 100 - 200 = 0.
  std::map<int64_t, int64_t> left;
  for (const auto& l : *sold) left[lineKey(l.FlowId)] += units(l.SaleQnty);
  // The return being weighed is excluded here because its lines are subtracted from returnLines
  // below; counting a saved copy as well would take them off twice.
  for (const auto& [line, qty] : returnedQuantities(**h, srcFlowNo, returnFlowNo)) {
    auto it = left.find(line);
    if (it != left.end()) it->second -= units(qty);
  }
  // A line named by an id this till's copy of the bill does not hold (a cloud bill's lines as the
  // platform numbers them) is weighed by the copy that names it, the platform's, which refuses an
  // over-return itself.
  for (const auto& l : returnLines) {
    // Uses find, not operator[], which would create an unknown line at 0 and let the subtraction
    // make it negative and refuse the return.
    auto it = left.find(lineKey(l.OldFlowId));
    // The absolute value makes a return line count the same whether its quantity is held positive
    // or negative.
    if (it != left.end()) it->second -= units(std::fabs(l.SaleQnty));
  }
  for (const auto& [line, rest] : left)
    if (rest < 0) return "退货数量不能大于原单销售数量!";
  return "";
}

// `where` and `from` are spliced into the statement and must use the alias pp; typed text belongs
// in the bound arguments. `tail` limits the bills inside the page step, so limits count bills and
// not payment lines. In the second step pay_amount is summed over all lines of a bill, while
// sale_amount is taken from one line and negated for a return bill.
std::vector<BillPayFlowItem> SelectBills(const std::string& where, db::Args args,
                                         const std::string& tail, const std::string& from,
                                         const db::Args& fromArgs) {
  // The bills are chosen and paged on their payment lines first, then only the page's bills are
  // summed.
  const std::string sql =
      "with page as (select pp.flow_no as f, max(pp.oper_date) as d, max(pp.com_no) as c from " +
      from + " where pp.branch_no like ? escape '\\' and pp.cashier_no = ?" +
      (where.empty() ? std::string() : " and (" + where + ")") +
      " group by pp.flow_no order by d desc, c desc" + (tail.empty() ? std::string() : " " + tail) +
      ") select p.flow_no as flow_no, p.com_no as com_no, p.oper_id as oper_id, case when "
      "ifnull(p.rdm_no, '') = '' then p.flow_no else p.rdm_no end as rdm_no, p.branch_no as "
      "branch_no, p.sell_way as sell_way, case when p.sell_way = 'B' then -p.sale_amount else "
      "p.sale_amount end as sale_amount, p.pay_card as pay_card, sum(p.pay_amount) as "
      "pay_amount, p.card_id as card_id, p.card_no as card_no, p.pay_way as pay_way, "
      "p.oper_date as oper_date, p.sale_man as sale_man from page join t_rm_payflow p on "
      "p.flow_no = page.f group by p.flow_no order by max(page.d) desc, max(page.c) desc";
  // The two inserts at the front run in reverse so that the values end up in statement order:
  // those of `from`, branch and cashier, then the ones for `where` and `tail`.
  args.insert(args.begin(),
              {LikeLiteral(gvar::CurBranchNo.Get()) + "%", CurrentAccountIdentity().operId});
  args.insert(args.begin(), fromArgs.begin(), fromArgs.end());
  auto h = SaleDbHandle();
  if (!h.ok()) return {};
  auto r = (*h)->Select<BillPayFlowItem>(sql, args);
  if (!r.ok()) {
    logger::Error("%s%+v", "查询交易流水出错", WithStack(r.status()));
    return {};
  }
  return std::move(*r);
}

// Tells which bills have goods lines in sale.db, by which GetBillPager separates sales from
// recharges. A failed read gives an empty set, the same answer as no goods lines at all.
std::set<std::string> FlowsWithSaleLines(const std::vector<BillPayFlowItem>& bills) {
  std::vector<std::string> flows;
  std::set<std::string> seen, out;
  for (const auto& b : bills)
    if (seen.insert(b.FlowNo).second) flows.push_back(b.FlowNo);
  if (flows.empty()) return out;
  auto h = SaleDbHandle();
  if (!h.ok()) return out;
  auto r = (*h)->Select<model::TRmSaleflow>(
      "select distinct flow_no from t_rm_saleflow where flow_no in (select value from "
      "json_each(?))",
      {jsonList(flows)});
  if (r.ok())
    for (const auto& l : *r) out.insert(l.FlowNo);
  return out;
}

// Reads all items of the bill in one query and copies their master data onto the lines. A line
// whose item is not found keeps what it had. True means that at least one item was found, not that
// every line was filled.
bool PutItemData(std::vector<model::SaleFlow>& lines) {
  std::vector<std::string> itemNos;
  for (const auto& l : lines) itemNos.push_back(l.ItemNo);
  auto ih = ItemDbHandle();
  if (!ih.ok()) return false;
  auto r = (*ih)->Select<model::TBdItemInfo>(
      "select * from t_bd_item_info where item_no in (select value from json_each(?))",
      {jsonList(itemNos)});
  if (!r.ok()) return false;
  std::map<std::string, const model::TBdItemInfo*> byNo;
  // The map points into the rows of `r`, so `r` must stay alive and unchanged until the lines are
  // filled.
  for (const auto& i : *r) byNo[i.ItemNo] = &i;
  for (auto& l : lines) {
    auto f = byNo.find(l.ItemNo);
    if (f == byNo.end()) continue;
    const auto& i = *f->second;
    l.ItemName = i.ItemName;
    l.ItemEnglishName = i.ItemEnglishname;
    l.ItemSubNo = i.ItemSubno;
    l.ItemSubName = i.ItemSubname;
    l.ItemBrand = i.ItemBrand;
    l.ItemClsNo = i.ItemClsno;
    l.UnitNo = i.UnitNo;
    l.ItemSize = i.ItemSize;
    l.ValidDays = i.ValidDays;
    l.ItemRem = i.ItemRem;
    l.ItemSupcust = i.ItemSupcust;
  }
  return !byNo.empty();
}

// Both settings must be "1" for bills to go by rdm_no. The page search and the key for
// GetSaleFlowDetails both depend on this answer.
bool ReceiptNumberMode() {
  auto p = gfunc::CurPrintParams.Load();
  return p->print_rdm_no == "1" && p->random_num == "1";
}

// Copies the values as stored. Signs, discount, returnable quantity and decimals are worked out
// afterwards in GetSaleFlowDetails.
BillSaleFlowItem ToBillItem(const model::SaleFlow& l) {
  BillSaleFlowItem it;
  it.CardID = l.CardId;
  it.FlowNo = l.FlowNo;
  it.ItemBarcode = l.ItemBarcode;
  it.ItemNo = l.ItemNo;
  it.ItemSn = l.ItemSn;
  it.ItemName = l.ItemName;
  it.Memo = l.Memo;
  it.SaleMan = l.SaleMan;
  it.SaleMoney = l.SaleMoney;
  it.SalePrice = l.SalePrice;
  it.SaleQnty = l.SaleQnty;
  it.SellWay = l.SellWay;
  it.SourcePrice = l.SourcePrice;
  it.FlowId = l.FlowId;
  return it;
}

// The inverse of ToBillItem for the same fields; the rest, such as OldFlowId and PrefAmt, stay at
// their defaults. It lets lines from the back office go through the same steps as local ones. A
// field added to one function is needed in the other too.
model::SaleFlow ToSaleLine(const BillSaleFlowItem& it) {
  model::SaleFlow l;
  l.CardId = it.CardID;
  l.FlowNo = it.FlowNo;
  l.ItemBarcode = it.ItemBarcode;
  l.ItemNo = it.ItemNo;
  l.ItemSn = it.ItemSn;
  l.ItemName = it.ItemName;
  l.Memo = it.Memo;
  l.SaleMan = it.SaleMan;
  l.SaleMoney = it.SaleMoney;
  l.SalePrice = it.SalePrice;
  l.SaleQnty = it.SaleQnty;
  l.SellWay = it.SellWay;
  l.SourcePrice = it.SourcePrice;
  l.FlowId = it.FlowId;
  return l;
}

void ReprintJob(const std::string& type, com::PrintCommonReQ& job) { printJob(type, job); }

// Typed text holding a NUL character cannot match a bill; GetBillPager answers it with an empty
// list before any query runs.
bool BillQueryCanMatch(const std::string& typed) { return typed.find('\0') == std::string::npos; }

// Puts a backslash before LIKE's wildcards and before the backslash itself, so "a_1" becomes
// "a\_1" and no longer finds "ab1". It works only where the statement says escape '\'; otherwise
// the backslashes would be searched for as text.
std::string LikeLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Gives the first and last day, both included, in local time. Any range it does not know, the
// empty one too, means today.
BillDays BillDateRange(const std::string& range, os::TimePoint now) {
  const std::tm t = os::LocalTime(now);
  if (range == "yesterday") {
    std::string d = day(dayOffset(t, -1));
    return {d, d};
  }
  if (range == "week") {
    // tm_wday counts from Sunday as 0, and the shift makes Monday 0: Wednesday 3 gives 2 and
    // Sunday 0 gives 6. Sunday thus closes the week begun six days earlier, and the range runs on
    // to the coming Sunday even when that lies ahead.
    const int sinceMonday = (t.tm_wday + 6) % 7;
    return {day(dayOffset(t, -sinceMonday)), day(dayOffset(t, 6 - sinceMonday))};
  }
  if (range == "month" || range == "lastMonth") {
    int year = t.tm_year + 1900, month = t.tm_mon + 1;
    // The decrement runs only for "lastMonth", since && stops early for "month". In January it
    // reaches 0, which becomes December of the year before.
    if (range == "lastMonth" && --month == 0) {
      month = 12;
      --year;
    }
    std::tm first = os::LocalTime(os::FromLocal(year, month, 1, 12));
    // Day 0 of the following month is the last day of this one, so month lengths and leap years
    // need no table. For December the month passed is 13, which must carry into January.
    std::tm last = os::LocalTime(os::FromLocal(year, month + 1, 0, 12));
    return {day(first), day(last)};
  }
  std::string d = day(t);
  return {d, d};
}

// Hands out a copy, so the caller can read it without the lock while the pages replace or refill
// the shared record.
std::shared_ptr<model::BillPrint> CurrentReprintBill() {
  std::lock_guard lock(gvar::BillLock);
  return reprintBill ? std::make_shared<model::BillPrint>(*reprintBill) : nullptr;
}

void ClearReprintBill() {
  std::lock_guard lock(gvar::BillLock);
  reprintBill.reset();
}

// The caller must already hold gvar::BillLock; this function and ReprintBillLocked do not take it.
void SetReprintBillLocked(std::shared_ptr<model::BillPrint> rec) { reprintBill = std::move(rec); }

// Creates an empty record when there is none, so the result is never null. It is the shared record
// itself, not a copy, and may be used only while the lock is held.
std::shared_ptr<model::BillPrint> ReprintBillLocked() {
  if (!reprintBill) reprintBill = std::make_shared<model::BillPrint>();
  return reprintBill;
}

// An empty printer brings back the default path through com::PrintCommon.
void SetReprintPrinter(ReprintPrinter p) {
  std::lock_guard lock(printerMu);
  printer = std::move(p);
}

// ---- look-ups ----

std::string SaleBillQueryImpl::GetFlowNo(const std::string& rdmNo) {
  // Every way of not finding a bill gives back the number passed in, so a plain flow number goes
  // through unchanged and can still be looked up.
  auto h = SaleDbHandle();
  if (!h.ok()) return rdmNo;
  auto v = (*h)->QueryValue("select flow_no from t_rm_payflow where rdm_no = ? limit 1", {rdmNo});
  if (!v.ok()) return rdmNo;
  std::string flowNo = db::ValueText(*v);
  return flowNo.empty() ? rdmNo : flowNo;
}

// A pay way counts with pay_flag '0'; LEV also counts with '1'. Without a match the record is
// empty, and callers that need a name test PayName and may fall back to the pay way's code.
model::TBdPaymentInfo SaleBillQueryImpl::GetPaymentInfo(const std::string& payWay) {
  auto h = ItemDbHandle();
  if (!h.ok()) return {};
  auto r = (*h)->Select<model::TBdPaymentInfo>(
      "select * from t_bd_payment_info where (pay_way = ?1 and pay_flag = '0') or (pay_way = ?1 "
      "and pay_way = 'LEV' and pay_flag = '1') limit 1",
      {payWay});
  if (!r.ok() || r->empty()) return {};
  return r->front();
}

std::vector<BillSaleFlowItem> SaleBillQueryImpl::GetSaleFlow(const std::string& flowNo) {
  // Without a back office, or while offline, the answer is empty at once and no request is made.
  if (!asksBackOffice() || !gvar::IsOnline) return {};
  return decodeList<BillSaleFlowItem>(
      askBackOffice("api/ZavroPos/GetSaleFlow", {{"flowNO", flowNo}}),
      "获取销售流水信息反序列化出错");
}

std::vector<model::RechargeFlowResp> SaleBillQueryImpl::GetRechargeFlow(
    const model::RechargeFlowReq& req) {
  std::vector<model::RechargeFlowResp> list;
  if (asksBackOffice() && gvar::IsOnline) {
    // The back office gets the first four characters of the branch number, or an empty text for a
    // shorter one, as substr could not give four.
    const std::string branch = req.BranchNo.size() >= 4 ? req.BranchNo.substr(0, 4) : "";
    auto r =
        BackOfficeQuery("api/ZavroPos/GetSaveListByFlowNo",
                        {{"card_id", req.CardID}, {"flow_no", req.FlowNo}, {"branch_no", branch}});
    if (!r.ok()) logger::Error("%s%+v", "获取充值单信息出错", WithStack(r.status()));
    list = decodeList<model::RechargeFlowResp>(r.ok() ? ReplyText(*r) : "",
                                               "获取充值单信息反序列化出错");
  }
  if (auto h = SaleDbHandle(); h.ok()) {
    auto acc = (*h)->Select<model::TRmVipAcclist>(
        "select * from t_rm_vip_acclist where flow_no = ?", {req.FlowNo});
    // The local member record's CurNum replaces AccNum on the first entry only, the one
    // localBillDetails reads. Without entries from the back office there is nothing to put it on.
    if (acc.ok() && !acc->empty() && !list.empty()) list.front().AccNum = acc->front().CurNum;
  }
  return list;
}

// ---- the page ----

ResultData SaleBillQueryImpl::GetBillPager(const model::BillPagerReq& req) {
  // Zero or negative paging values fall back to 20 bills and the first page, which also keeps the
  // offset below from going negative.
  const int pageSize = req.PageSize > 0 ? req.PageSize : 20;
  const int pageIndex = req.PageIndex > 0 ? req.PageIndex : 1;
  const std::string branchNo = gvar::CurBranchNo.Get();
  if (!BillQueryCanMatch(req.KeyQuery)) return {200, "", Json::array()};
  const std::string& key = req.KeyQuery;
  const BillDays days = BillDateRange(req.DateRange, os::Now());

  std::string memberCard;
  // The key may identify a member. If it does, the member's bills in the branch are found as well
  // as those matching by number or item.
  if (!key.empty() && Membership) {
    VipLookup v = Membership->GetVipInfo(key);
    if (v.Code == 200) memberCard = v.Member.CardId;
  }
  std::string where = "pp.oper_date between ? and ?";
  // Both ends are included. Times are compared as text, so the last day has to reach 23:59:59 or
  // its bills would drop out.
  db::Args args = {days.first + " 00:00:00", days.last + " 23:59:59"};
  // The bracket opened by the first piece is closed by the last, which keeps the alternatives
  // inside the date range. Arguments must be pushed in the order of the placeholders, including
  // the two that exist only when a member was found.
  if (!key.empty()) {
    where += ReceiptNumberMode() ? " and (pp.rdm_no like ? escape '\\'"
                                 : " and (pp.flow_no like ? escape '\\'";
    // A receipt number matches by its ending, while flowNoPattern lets the key stand anywhere in a
    // flow number.
    args.push_back(ReceiptNumberMode() ? "%" + LikeLiteral(key) : flowNoPattern(key));
    if (!memberCard.empty()) {
      where += " or (pp.card_id = ? and pp.branch_no like ? escape '\\')";
      args.push_back(memberCard);
      args.push_back(LikeLiteral(branchNo) + "%");
    }
    where +=
        " or exists (select 1 from t_rm_saleflow s where s.flow_no = pp.flow_no and s.item_no like "
        "? escape '\\'))";
    // Item numbers match by their ending: key 123 finds item 00123 but not 1234.
    args.push_back("%" + LikeLiteral(key));
  }
  std::vector<BillPayFlowItem> page;
  if (auto flows = newestFlows(where, args, int64_t{pageSize} * pageIndex);
      flows && !flows->empty()) {
    // Only the candidates' lines are read, by their flow numbers: the limit keeps the planner
    // from merging the conditions into this read and walking the whole period on the cashier's
    // index instead.
    args.push_back(int64_t{pageSize});
    // Appended only after newestFlows has used `args`, since that function adds a limit of its
    // own. For page 3 of 20 bills it looked for the 60 newest, and this read skips 40 and takes
    // 20.
    args.push_back(int64_t{pageSize} * (pageIndex - 1));
    page = SelectBills(where, args, "limit ? offset ?",
                       "(select * from t_rm_payflow where flow_no in (select value from "
                       "json_each(?)) limit -1) pp",
                       {jsonList(*flows)});
  }
  // Only a search that found nothing locally goes to the back office, and the key is then sent as
  // a bill number.
  if (!key.empty() && page.empty() && asksBackOffice()) {
    const std::string text =
        askBackOffice("api/ZavroPos/GetReturnPay", {{"branchNo", branchNo}, {"billNo", key}});
    auto parsed = base::ParseJson<nlohmann::ordered_json>(text);
    if (parsed.is_discarded() || !parsed.is_array()) {
      logger::Error("payFlowString=%s", text);
      logger::Error("%s%+v", "获取付款流水信息反序列化出错",
                    WithStack(Status::Error("不是JSON数组")));
    } else {
      auto rows = decodeList<BillPayFlowItem>(text, "获取付款流水信息反序列化出错");
      if (!rows.empty()) {
        BillPayFlowItem one = rows.front();
        // The rows are taken as payment lines of one bill: the first supplies the fields and the
        // amounts are added up, so 30 and 20 show as a single row of 50.
        one.PayAmount = 0;
        for (const auto& r : rows) one.PayAmount += r.PayAmount;
        page.push_back(std::move(one));
      }
    }
  }

  std::set<std::string> withLines = FlowsWithSaleLines(page);
  // Asked only when no bill of the page has local goods lines, and only for the first bill, which
  // covers the single row the back office gives.
  if (!page.empty() && withLines.empty())
    for (const auto& l : GetSaleFlow(page.front().FlowNo)) withLines.insert(l.FlowNo);
  Json list = Json::array();
  // Every row names its cashier as an opened bill does, so one cashier has one form on the page.
  std::map<std::string, std::string> names;
  for (auto& b : page) {
    if (!b.OperId.empty()) {
      auto n = names.find(b.OperId);
      // The map spares a name look-up for every further bill of the same cashier.
      if (n == names.end()) n = names.emplace(b.OperId, GetCashierName(b.OperId)).first;
      b.OperName = n->second;
    }
    if (b.SellWay == "A") {
      // A sale without goods lines is a recharge. For way "B" a missing goods line means a
      // refunded recharge only where no back office is asked; otherwise the bill is called a
      // return. localBillDetails applies the same rule, and the two must agree or a row would open
      // as another kind of bill.
      b.FlowLabel = withLines.count(b.FlowNo) ? "sale" : "recharge";
    } else if (b.SellWay == "B") {
      b.FlowLabel = !asksBackOffice() && !withLines.count(b.FlowNo) ? "recharge" : "return";
    }
    b.SaleAmount = round2(b.SaleAmount);
    b.BillSaleFlow.clear();
    b.PayInfo.clear();
    b.PayName = GetPaymentInfo(b.PayWay).PayName;
    // Name, card and mobile number are masked before the row becomes JSON, so the page does not
    // receive them in full.
    b.VipName = maskedName(b.VipName);
    b.CardNo = shownCardNo(b.CardNo);
    b.Mobile = maskedMobile(b.Mobile);
    b.OperDateString = b.OperDate;
    list.push_back(model::ToJson(b));
  }
  return {200, "", std::move(list)};
}

// ---- one bill ----

std::vector<TRmPayflow> SaleBillQueryImpl::GetPayInfo(const std::string& flowNo,
                                                      const std::string& label) {
  std::vector<TRmPayflow> lines;
  if (auto h = SaleDbHandle(); h.ok()) {
    auto r = (*h)->Select<TRmPayflow>(
        "select * from t_rm_payflow where flow_no = ? order by com_no", {flowNo});
    if (r.ok()) lines = std::move(*r);
  }
  // sale.db comes first; the back office is asked only for a bill that has no payment lines here.
  // The limits bound how long the page waits for it.
  if (lines.empty() && asksBackOffice() && gvar::IsOnline) {
    const QueryLimits bounds = BackOfficeQueryLimits();
    const std::string url =
        gvar::CurServiceUrl.Get() + "/api/ZavroPos/GetPayFlow?flowNO=" + UrlEscape(flowNo);
    auto r = http::PostOkWithin(url, "\"\"", bounds.connectSeconds, bounds.totalSeconds);
    lines = decodeList<TRmPayflow>(r.ok() ? ReplyText(*r) : "", "获取销售流水信息反序列化出错");
  }
  for (auto& l : lines) {
    // Where no back office is asked, a return's amounts are negated here. localBillDetails depends
    // on that when it turns them back to find what was paid.
    double amount = !asksBackOffice() && l.SellWay == "B" ? -l.PayAmount : l.PayAmount;
    l.PayAmount = gfunc::Round(static_cast<float>(amount), 2);
  }
  {
    // The lines are stored before merging, so a reprint has every payment of the bill, even the
    // zero change line left out below. The same lines become the return's payment source when a
    // sale is opened with a back office.
    std::lock_guard lock(gvar::BillLock);
    if (!reprintBill) reprintBill = std::make_shared<model::BillPrint>();
    reprintBill->PayList = lines;
    if (label == "sale" && gvar::CurPayData && asksBackOffice())
      gvar::CurPayData->ReturnSrcPayList = lines;
  }
  std::vector<TRmPayflow> merged = MergedByPayWay(lines);
  std::vector<TRmPayflow> out;
  // Rounds after the amounts of a pay way are added up, so cents are settled once. A pay way
  // without a known name shows its code.
  for (auto& m : merged) {
    m.PayAmount = round2(m.PayAmount);
    std::string name = GetPaymentInfo(m.PayWay).PayName;
    m.PayName = name.empty() ? m.PayWay : name;
    // Change of exactly zero tells the cashier nothing, so that row is left off the page; the test
    // follows the rounding, so a tiny remainder counts as zero.
    if (m.PayWay == "CHG" && m.PayAmount == 0 && asksBackOffice()) continue;
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<BillSaleFlowItem> SaleBillQueryImpl::GetSaleFlowDetails(const std::string& key,
                                                                    const std::string& labelIn) {
  // In receipt-number mode with a back office the key is a receipt number. localBillDetails picks
  // its key under the same condition, so both must change together.
  const std::string flowNo = ReceiptNumberMode() && asksBackOffice() ? GetFlowNo(key) : key;
  const int qd = qtyDecimals();
  std::vector<model::SaleFlow> lines;
  std::map<int64_t, float> returned;
  auto h = SaleDbHandle();
  if (h.ok()) {
    auto r = (*h)->Select<model::SaleFlow>(
        "select * from t_rm_saleflow where flow_no = ? order by flow_id", {flowNo});
    if (r.ok()) lines = std::move(*r);
    returned = returnedQuantities(**h, flowNo);
  }
  std::string label = labelIn;
  // Without a label the first line decides; a bill with no lines at all counts as a return.
  if (label.empty() && !asksBackOffice())
    label = !lines.empty() && lines.front().SellWay == "A" ? "sale" : "return";
  // The back office supplies lines only if sale.db has none. Returns counted locally above still
  // apply to them, matched by line number.
  if (lines.empty() && asksBackOffice()) {
    for (const auto& it : GetSaleFlow(flowNo)) lines.push_back(ToSaleLine(it));
  }

  std::vector<BillSaleFlowItem> items;
  for (const auto& l : lines) {
    BillSaleFlowItem it = ToBillItem(l);
    // Without iSaleCommon the stored item name and the configured decimals are used.
    if (iSaleCommon) {
      const auto item = iSaleCommon->GetItemInfo(it.ItemNo);
      it.ItemName = item.ItemName;
      // A weighed line keeps its grams on the page, as on the sale screen and the receipt.
      it.PosSaleNumPoint = item.MeasureFlag == "1" ? kWeightDecimals
                           : gfunc::CurSaleParams.Load()->pos_no_input_dec ? 0
                                                                           : qd;
    } else {
      it.PosSaleNumPoint = qd;
    }
    // Return lines show negative quantity and money. Only the copy for the page is turned; `lines`
    // keeps the stored signs for the reprint.
    if (it.SellWay == "B" || it.SellWay == "D") {
      it.SaleQnty = gfunc::RoundToDecimalPlace(-it.SaleQnty, qd);
      it.SaleMoney = round2(-it.SaleMoney);
    } else if (it.SellWay == "A") {
      // What can still be given back: 5 sold with 2 returned leaves 3, and the value does not go
      // below 0.
      auto r = returned.find(lineKey(it.FlowId));
      if (r == returned.end()) {
        it.ReturnableQty = it.SaleQnty;
      } else {
        float rest = gfunc::RoundToDecimalPlace(it.SaleQnty - r->second, qd);
        it.ReturnableQty = rest >= 0 ? rest : 0;
      }
    }
    if (!it.SaleMan.empty() && it.SaleMan != noSalesmanCode())
      it.SaleMan = GetSalerName(it.SaleMan).second;
    // Compares the line with its list price: 2 at 10 make 20, sold for 18, so DiscountAmount is 2
    // and, with two decimals, DiscountRate is 18 / 20 x 10 = 9, in tenths of the list price. On a
    // return line both values are negative, so the rate stays positive. A list amount of 0 gives
    // rate 0, avoiding a division by zero.
    const float before = it.SourcePrice * it.SaleQnty;
    if (it.SaleMoney != before) {
      it.DiscountAmount = round2(before - it.SaleMoney);
      it.DiscountRate = before == 0
                            ? 0
                            : gfunc::RoundToDecimalPlace(
                                  gfunc::RoundToDecimalPlace(it.SaleMoney / before, qd) * 10, qd);
      // A rate of 10 or more means sold at or above list price, which is no discount, so it is
      // shown as 0.
      if (!asksBackOffice() && it.DiscountRate >= 10) it.DiscountRate = 0;
    }
    items.push_back(std::move(it));
  }

  // The item data of item.db on the lines (for the reprint and the return).
  std::string sellWay;
  if (!lines.empty()) {
    // The bill's own way is read from its payment lines, since single lines may differ from it: a
    // sale bill can hold return lines.
    if (h.ok()) {
      auto v =
          (*h)->QueryValue("select sell_way from t_rm_payflow where flow_no = ? limit 1", {flowNo});
      if (v.ok()) sellWay = db::ValueText(*v);
    }
    // Runs after the page's items are built, so it affects only the reprint and the return source.
    PutItemData(lines);
  }

  // The return source holds what each line can still give back; the reprint keeps the lines as
  // they were sold.
  std::vector<model::SaleFlow> source = lines;
  // Uses the same subtraction and floor at 0 as ReturnableQty, so the quantity offered on the page
  // matches what the return starts from. Only lines sold with way "A" are reduced.
  for (auto& l : source) {
    if (l.SellWay != "A") continue;
    auto r = returned.find(lineKey(l.FlowId));
    if (r == returned.end()) continue;
    float rest = gfunc::RoundToDecimalPlace(l.SaleQnty - r->second, qd);
    l.SaleQnty = rest >= 0 ? rest : 0;
  }
  {
    // Label, way and lines change under one lock, so a reader sees them together. The return
    // source is replaced only for a sale; opening a return or a recharge leaves the previous one
    // in place.
    std::lock_guard lock(gvar::BillLock);
    if (!reprintBill) reprintBill = std::make_shared<model::BillPrint>();
    reprintBill->FlowLabel = label;
    if (!lines.empty()) reprintBill->SellWay = sellWay;
    reprintBill->SaleList = lines;
    if (label == "sale" && gvar::CurSaleData) gvar::CurSaleData->ReturnSrcSaleList = source;
  }
  return items;
}

std::string SaleBillQueryImpl::flowNoPattern(const std::string& key) const {
  return "%" + LikeLiteral(key) + "%";
}

std::string SaleBillQueryImpl::shownCardNo(const std::string& cardNo) const {
  return maskedCard(cardNo);
}

ResultData SaleBillQueryImpl::GetBillDetails(const model::BillDetailReq& req) {
  return localBillDetails(req);
}

ResultData SaleBillQueryImpl::localBillDetails(const model::BillDetailReq& req) {
  {
    // Must come before the calls below: GetPayInfo and GetSaleFlowDetails fill whatever record
    // exists, and an old one would mix the previous bill's lines into this reprint.
    std::lock_guard lock(gvar::BillLock);
    reprintBill = std::make_shared<model::BillPrint>();
  }
  BillPayFlowItem bill;
  std::string msg;
  bool hasLines = false;
  auto h = SaleDbHandle();
  if (h.ok()) {
    // The payment line with the lowest com_no stands for the bill. An empty receipt number is
    // replaced by the flow number, so RdmNo can be shown either way.
    auto r = (*h)->Select<BillPayFlowItem>(
        "select flow_no, oper_id, branch_no, pay_way, card_id, case when ifnull(rdm_no, '') = '' "
        "then flow_no else rdm_no end as rdm_no, sell_way, oper_date, case when sell_way = 'B' "
        "then -sale_amount else sale_amount end as sale_amount, sale_man from t_rm_payflow where "
        "flow_no = ? order by com_no limit 1",
        {req.FlowNo});
    if (r.ok() && !r->empty()) bill = r->front();
    auto v =
        (*h)->QueryValue("select count(*) from t_rm_saleflow where flow_no = ?", {bill.FlowNo});
    // An unknown bill leaves FlowNo empty, and the last test keeps stray lines without a number
    // from counting as its goods.
    hasLines = v.ok() && db::ValueText(*v) != "0" && !bill.FlowNo.empty();
  }
  // The reply stays 200 and carries this message beside an empty bill.
  if (bill.FlowNo.empty()) msg = "流水号[" + req.FlowNo + "]的交易商品数据不存在!";
  std::string label;
  if (bill.SellWay == "A") {
    label = hasLines ? "sale" : "recharge";
  } else if (bill.SellWay == "B") {
    label = !asksBackOffice() && !hasLines ? "recharge" : "return";
  }
  const std::string key = ReceiptNumberMode() && asksBackOffice() ? bill.RdmNo : bill.FlowNo;
  bill.SaleAmount = round2(bill.SaleAmount);
  bill.FlowLabel = label;
  bill.PosId = gvar::CurPosNo.Get();
  const std::string branchNo = gvar::CurBranchNo.Get();
  // The bill's own cashier, as its list row names it; a bill without one names who asks.
  if (!bill.OperId.empty()) bill.OperName = GetCashierName(bill.OperId);
  if (bill.OperName.empty()) {
    if (auto oper = gfunc::GetOperInfo(CurrentAccountIdentity().operId, branchNo);
        oper.Ok && !oper.Oper.OperId.empty())
      bill.OperName = oper.Oper.OperName;
  }
  bill.OperDateString = bill.OperDate;
  // The qualified names call this class's versions even if the object is of a derived class.
  bill.PayInfo = SaleBillQueryImpl::GetPayInfo(bill.FlowNo, label);
  if (label == "sale" || label == "return")
    bill.BillSaleFlow = SaleBillQueryImpl::GetSaleFlowDetails(key, label);
  if (label == "recharge") {
    std::string name = GetPaymentInfo(bill.PayWay).PayName;
    bill.PayName = name.empty() && !asksBackOffice() ? bill.PayWay : name;
    auto records = GetRechargeFlow({bill.CardID, bill.FlowNo, bill.BranchNo});
    if (!records.empty()) {
      const auto& rec = records.front();
      bill.VipName = maskedName(rec.VipName);
      bill.CardNo = asksBackOffice()
                        ? maskedCard(rec.CardNo)
                        : (rec.CardNo.size() > 10 ? gfunc::HideMobileNum(rec.CardNo) : rec.CardNo);
      bill.Mobile = maskedMobile(rec.Mobile);
      // GiveAmt is the part credited beyond what was paid: ConsumAmt 120 with RealAmt 100 gives
      // 20.
      bill.RealAmt = round2(rec.RealAmt);
      bill.GiveAmt = round2(rec.ConsumAmt - rec.RealAmt);
      bill.AccNum = round2(rec.AccNum);
      bill.ReaminAcc = round2(rec.RemainAcc);
      bill.RemainAmt = round2(rec.RemainAmt);
      if (!asksBackOffice()) {
        // Without a back office RealAmt holds the full ConsumAmt for the moment; the block below
        // splits it into the paid and given parts once the payment lines are added up.
        bill.RealAmt = rec.ConsumAmt;
        bill.GiveAmt = 0;
      }
    }
    if (!asksBackOffice() && !bill.PayInfo.empty()) {
      // A refund's lines come negated; paid is the amount of the stored lines.
      double paid = 0;
      for (const auto& p : bill.PayInfo) paid += p.PayAmount;
      if (bill.SellWay == "B") paid = -paid;
      // GiveAmt has to be worked out before RealAmt is overwritten. With 120 credited and 100
      // paid, GiveAmt becomes 20 and RealAmt 100; for a refund of 100, RealAmt becomes -100.
      bill.GiveAmt = round2(bill.RealAmt - paid);
      bill.RealAmt = static_cast<float>(bill.SellWay == "B" ? -paid : paid);
    }
    const std::string card = asksBackOffice()       ? bill.CardID
                             : bill.PayInfo.empty() ? ""
                                                    : bill.PayInfo.front().CardNo;
    if (!card.empty() && Membership) {
      VipLookup v = Membership->GetVipInfo(card);
      if (v.Code == 200) {
        // Replaces the balance from the recharge record with the member's present one.
        if (asksBackOffice()) bill.ReaminAcc = round2(v.Member.NowAccNum);
        // Member data fills in only when the recharge record gave no name, and it is masked just
        // the same.
        if (bill.VipName.empty()) {
          bill.VipName = gfunc::HideVipName(v.Member.VipName);
          bill.CardNo = gfunc::HideMobileNum(v.Member.CardNo);
          bill.Mobile = gfunc::HideMobileNum(v.Member.Mobile);
        }
      }
    }
    // The lock is taken only after the look-ups, so others do not wait on them. The record may
    // have been cleared in the meantime, hence the null test.
    std::lock_guard lock(gvar::BillLock);
    if (reprintBill) reprintBill->Recharge = bill;
  }
  return {200, msg, model::ToJson(bill)};
}

// ---- the reprint ----

ResultData SaleBillQueryImpl::BillPrint() {
  // Works on a copy, so opening another bill during the print does not change the receipt. The
  // cashier's right is checked before anything reaches the printer.
  std::shared_ptr<model::BillPrint> rec = CurrentReprintBill();
  if (!rec) return {400, "销售数据异常，打印出错", nullptr};
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 24);
  if (!g.granted) return {400, g.msg, nullptr};
  return printReprint(*rec);
}

ResultData SaleBillQueryImpl::printReprint(const model::BillPrint& recIn) {
  // The job takes pointers it could write through, so they must not point into the const argument.
  // They refer to locals of this function and are valid only until printJob returns.
  model::BillPrint copy = recIn;
  model::BillPrint* rec = &copy;
  com::PrintCommonReQ job;
  // Any label other than sale or return, an empty one too, prints as a recharge and needs only the
  // Recharge part.
  if (rec->FlowLabel != "sale" && rec->FlowLabel != "return") {
    job.BillPayFlowItem = &rec->Recharge;
    printJob("2", job);
    return {200, "", nullptr};
  }
  model::SaleData sale;
  model::PayData pay;
  sale.SaleList = rec->SaleList;
  // The reprint record holds no totals, so they are added up again from the lines. One line with a
  // card makes the whole bill a member sale.
  for (const auto& l : sale.SaleList) {
    sale.TotalAmt += l.SaleMoney;
    sale.TotalPreAmt += l.PrefAmt;
    if (!l.CardId.empty()) sale.VipSaleState = true;
  }
  sale.CurSaleWay = rec->SellWay;
  auto findMember = [&](const std::string& card) {
    // The first card that finds a member wins and later calls return at once. Cards on goods lines
    // are tried before those of SAV payments.
    if (card.empty() || !sale.CurVipData.CardId.empty() || !Membership) return;
    VipLookup v = Membership->GetVipInfo(card);
    if (v.Code == 200) sale.CurVipData = v.Member;
  };
  for (const auto& l : sale.SaleList) findMember(l.CardId);
  pay.PayList = rec->PayList;
  for (const auto& p : pay.PayList) {
    std::string way = p.PayWay;
    for (auto& c : way) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (way == "SAV") findMember(p.CardId);
    // Converts each payment by its rate before adding: 10 at rate 0.5 counts as 5.
    pay.RealBalancePayAmt += p.PayAmount * p.CoinRate;
  }
  pay.BalancePayAmt = pay.PayList.empty() ? 0 : pay.PayList.back().SaleAmount;
  pay.SaleTotalPreAmt = 0;
  job.SaleData = &sale;
  job.PayData = &pay;
  printJob("1", job);
  return {200, "", nullptr};
}

std::unique_ptr<ISaleBillQuery> NewSaleBillQuery(const std::string& productType) {
  // Every product type other than "3", an unknown one included, gets the base flow.
  if (productType == "3") return std::make_unique<SaleBillQueryCyImpl>();
  return std::make_unique<SaleBillQueryImpl>();
}

// ---- the methods of the pages ----

namespace {

// Maps method names to the current query and account objects, so both must be set before a page
// calls. Names are matched exactly.
class SaleBillQueries final : public IBillQueries {
 public:
  ResultData Forward(const std::string& method, const Json& arg) override {
    if (method == "GetBillPager")
      return iSaleBillQuery->GetBillPager(DecodeArg<model::BillPagerReq>(arg));
    if (method == "GetBillDetails")
      return iSaleBillQuery->GetBillDetails(DecodeArg<model::BillDetailReq>(arg));
    if (method == "BillPrint") return iSaleBillQuery->BillPrint();
    if (method == "GetSaleFlowDetails") {
      // The two fields are read by hand: a missing or non-string one stays empty instead of
      // failing. An empty Kind leaves it to GetSaleFlowDetails to find the label.
      std::string flowNo, kind;
      if (arg.is_object()) {
        if (auto it = arg.find("FlowNo"); it != arg.end() && it->is_string())
          flowNo = it->get<std::string>();
        if (auto it = arg.find("Kind"); it != arg.end() && it->is_string())
          kind = it->get<std::string>();
      }
      Json list = Json::array();
      for (const auto& l : iSaleBillQuery->GetSaleFlowDetails(flowNo, kind))
        list.push_back(model::ToJson(l));
      return {200, "", std::move(list)};
    }
    if (method == "AccountDetailQuery")
      return iSaleAccount->AccountDetailQuery(DecodeArg<model::AccountDetailReq>(arg));
    if (method == "AccountDetailPrint")
      return iSaleAccount->AccountDetailPrint(DecodeArg<model::AccountDetailPrintReq>(arg));
    return {400, NotBuilt(method), nullptr};
  }
};

}  // namespace

std::unique_ptr<IBillQueries> NewBillQueries() { return std::make_unique<SaleBillQueries>(); }

}  // namespace zavropos::sale
