// The cloud flavour's base-data download: the driver, the fourteen fetches into a temporary
// database (ten plain tables, items with their branch prices, combinations, barcodes, promotion
// plans) and the merge of that file into item.db.
//
// item.db is written only by the merge: a failed fetch, a faulty reply or a kill before the merge
// leaves it as it was, and the breakpoints of items and plans move on only in the transactions that
// store their rows, so changes that failed to merge are asked for again.
#include "zavropos/app/cloud/download.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <future>
#include <set>
#include <string_view>

#include "platform/os/clock.h"
#include "zavropos/app/cloud/item_page.h"
#include "zavropos/app/cloud/item_pictures.h"
#include "zavropos/app/cloud/trans_data.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/record_sql.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/guard.h"
#include "zavropos/app/initialize/dataexchange/import.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/merge.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::cloud {

using dataexchange::DownloadCallBack;
using dataexchange::DownloadCallBackLock;
using dataexchange::DownloadResult;
using dataexchange::kResultFailed;
using dataexchange::kResultGood;
using dataexchange::kResultMandatoryFailed;
using dataexchange::TransParam;
using sale::CloudReply;
using Json = nlohmann::ordered_json;

// One row of the table that members() builds for the plain fetches. `run` points at an
// instantiation of fetchMember, so the record type is fixed per row while the action, table and
// keys stay plain data. The flags at the end default to false, so a row that stops at `run` takes
// a list, is asked for once and may empty its table.
struct FetchMember {
  const char* code;    // ItemCode of its progress
  const char* action;  // the platform's action
  const char* name;    // the data name of its texts
  const char* table;
  std::vector<std::string> keys;
  void (TransDataCyImpl::*run)(const FetchMember&, int, db::Database*, TableMarks&, bool);
  bool single = false;        // Data is one record
  bool retryTimeout = false;  // one more request after a time-out
  bool critical = false;      // an empty answer keeps the till's table
};

namespace {

constexpr const char* kTempFolder = "tempDb";
// RequestCount of an item page and also the test for a full page: a page with fewer rows is the
// last one. 25000 items take pages of 10000, 10000 and 5000; exactly 20000 take a third request,
// whose empty answer ends the fetch.
constexpr int kItemPage = 10000;
constexpr int kListPage = 2000;

// Kind 2 is the mandatory download and has its own failure code; the other kinds share
// kResultFailed, so a kind 1 run that runDownload turns into kind 0 fails with the same code.
int failedResult(int kind) { return kind == 2 ? kResultMandatoryFailed : kResultFailed; }

// Set by a fetch's task when the fetch reported the end of its step.
thread_local bool stepEnded = false;

// Zero or less leaves the callers' timeouts as they are.
std::atomic<int> testTimeout{0};

bool timedOut(const CloudReply& r) {
  return r.kind == CloudReply::Kind::Transport && r.transport == http::TransportKind::TimeOut;
}

// One request of the download: the common fields, then `fields`, signed and sent with the
// session's renewal (and one renewal and resend after "session no longer valid").
CloudReply ask(const std::string& action, const Json& fields, int timeout,
               const sale::CloudReplyReader& read = nullptr) {
  // The test value replaces positive timeouts only: with 1 set, 15 and 60 become 1, while the 0
  // that item pages pass stays 0.
  if (const int t = testTimeout.load(); t > 0 && timeout > 0) timeout = t;
  // The record is built inside the callback because its common fields come from the session handed
  // to it; a record built beforehand could not follow a renewal of the session.
  return sale::PostCloudAction(
      action,
      [&](const sale::CloudSession& session) -> Result<Json> {
        Json record = sale::CloudRecord(session);
        // Written after the common fields, so a field of the same name in `fields` takes the place
        // of the common one.
        for (const auto& [k, v] : fields.items()) record[k] = v;
        return record;
      },
      timeout, true, read);
}

// Logs a reply that brought no data; false.
bool logFailure(const CloudReply& r, const std::string& name) {
  switch (r.kind) {
    case CloudReply::Kind::Accepted:
      // True means that the reply may be decoded, so callers use the call itself as the test: `if
      // (logFailure(r, name))` goes on with the data, and each other kind has already been logged
      // when it returns false.
      return true;
    case CloudReply::Kind::Refused:
      if (r.message.empty()) {
        logger::Error("%s", "下载" + name + "失败!");
      } else {
        logger::Error("%s", r.message);
      }
      return false;
    case CloudReply::Kind::Transport:
      logger::Error("%s%+v", "下载" + name + "出错!", WithStack(r.error));
      return false;
    default:
      // A reply can arrive here with an error status or with a message alone; the message is
      // wrapped in a Status when the error is ok, so the log line has a cause either way.
      logger::Error("%s%+v", "json反序列化出错!",
                    WithStack(r.error.ok() ? Status::Error(r.message) : r.error));
      return false;
  }
}

// The records of a list (or of one record with `single`); false when a value does not fit.
template <class R>
bool decodeRows(const Json& data, bool single, std::vector<R>& out, Status& misfit) {
  // Decoding stops at the first record that does not fit and leaves the reason in `misfit`.
  // Records decoded before it stay in `out`, so a false result means that `out` may be a partial
  // list.
  auto one = [&](const Json& j) {
    R r{};
    if (!j.is_object()) {
      misfit = Status::Error("not a record: " + j.dump());
      return false;
    }
    Status st = model::FromJson(j, r);
    if (!st.ok()) {
      misfit = st;
      return false;
    }
    out.push_back(std::move(r));
    return true;
  };
  // No Data at all is no answer: an empty table comes as an empty list (or record).
  if (single) return one(data);
  if (!data.is_array()) {
    misfit = Status::Error("not a list: " + data.dump().substr(0, 200));
    return false;
  }
  out.reserve(data.size());
  for (const auto& j : data)
    if (!one(j)) return false;
  return true;
}

// The stamp of this till's breakpoint of `table`; 0 when there is none or it is no number.
int64_t breakpointStamp(const std::vector<model::TSysCmBreakpoint>& rows, const std::string& table,
                        const char* error) {
  // A breakpoint belongs to one branch, one till and one table, and all three must match. The text
  // must be a decimal number to its last character: "1700" gives 1700, while "17a0" or an empty
  // text is logged and gives 0, the same stamp that a mandatory run sends.
  const std::string branch = gvar::CurBranchNo.Get(), pos = gvar::CurPosNo.Get();
  for (const auto& r : rows) {
    if (r.ComTable != table || r.BranchNo != branch || r.PosId != pos) continue;
    int64_t v = 0;
    const char* end = r.BkData.data() + r.BkData.size();
    auto [p, ec] = std::from_chars(r.BkData.data(), end, v);
    if (ec != std::errc() || p != end || r.BkData.empty()) {
      logger::Error(error, r.BkData, WithStack(Status::Error("not a decimal number")));
      return 0;
    }
    return v;
  }
  return 0;
}

model::TSysCmBreakpoint breakpointRow(const std::string& table, int64_t stamp) {
  model::TSysCmBreakpoint b;
  b.BranchNo = gvar::CurBranchNo.Get();
  b.PosId = gvar::CurPosNo.Get();
  b.ComTable = table;
  b.BkData = std::to_string(stamp);
  b.BkDatatime = gfunc::DateTimeText(os::Now());
  return b;
}

// The three columns that breakpointStamp matches a row on; the two must stay in step, or a stamp
// written here would not be the one read back.
const std::vector<std::string> kBreakpointKeys{"branch_no", "pos_id", "com_table"};

// The stamp goes into the temporary database, not into item.db. It reaches item.db when
// cyAttachDataToItemDb copies the breakpoint row in the transaction of the table it belongs to.
Status writeBreakpoint(db::Database* tmp, const std::string& table, int64_t stamp) {
  const model::TSysCmBreakpoint row = breakpointRow(table, stamp);
  return dataexchange::MergeDataToItemDb<model::TSysCmBreakpoint>(std::span(&row, 1),
                                                                  kBreakpointKeys, tmp);
}

// The date of `t` followed by `tail`.
std::string dateOnly(os::TimePoint t, const char* tail) {
  return gfunc::FormatLayout(t, "%Y-%m-%d") + tail;
}

}  // namespace

void SetDownloadTimeoutForTest(int seconds) { testTimeout.store(seconds); }

// ---- column helpers ------------------------------------------------------------------------

template <class R>
std::pair<std::string, std::string> getDbColumns() {
  // Returns the quoted column names and as many question marks, both joined by commas: three
  // columns a, b and c give their three names and "?,?,?". The loops leave a comma at the end,
  // which is taken off unless the record has no columns.
  const auto& info = db::detail::RecordSql<R>::Get();
  std::string names, marks;
  for (const auto& c : info.columns) {
    names += model::QuoteName(c) + ",";
    marks += "?,";
  }
  if (!names.empty()) names.pop_back();
  if (!marks.empty()) marks.pop_back();
  return {names, marks};
}

template <class R>
void getDbColumnsAndValues(const R& row, SQLite::Statement& st) {
  // SQLite numbers its parameters from 1. Fields that are not stored are skipped without advancing
  // the index, so the values bound must agree in number and order with the columns that
  // getDbColumns lists for the same record.
  int index = 1;
  model::VisitFlat<R>(row, [&](auto tag, const auto& v) {
    using Tag = decltype(tag);
    if constexpr (Tag::stored) db::detail::bindValue(st, index++, v);
  });
}

// The template's body is in this source file, so this instantiation is what lets other translation
// units link against the item version.
template std::pair<std::string, std::string> getDbColumns<model::TBdItemInfo>();

// ---- progress ------------------------------------------------------------------------------

void TransDataCyImpl::fail(int kind) { DownloadResult.store(failedResult(kind)); }

// Reports the start or end of a step and moves the progress counter on at an end. A plain run
// counts in DCurrent; a combined run counts in DUCurrent, which lies in dataexchange and has its
// own lock. `merge` marks the merge's own step, whose failure has been stored in DownloadResult
// before it reports.
void TransDataCyImpl::dstep(bool combined, int kind, const std::string& code,
                            const std::string& text, bool end, bool ok, bool merge) {
  TransParam p;
  p.TransType = "1";
  p.ExecCode = end ? "5" : "3";
  p.ItemCode = code;
  p.ItemCount = 0;
  p.ItemCurrent = 0;
  p.MsgType = end && !ok ? "1" : "0";
  p.Msg = text + (end ? (ok ? " 完成" : " 出错") : " 开始");
  p.CanClose = false;
  // Tells the wrapper in runDownload that the fetch closed its own step. The flag is per thread,
  // so this must run on the thread that runs the fetch, as it does when a fetch calls dstep
  // directly.
  if (end && !merge) stepEnded = true;
  if (combined) {
    std::lock_guard progress(dataexchange::DUCurrentLock);
    if (end) {
      // The failure is stored before TransResult is read below, so the closing report of a failed
      // fetch already carries the failed result.
      if (!ok && !merge) fail(kind);
      dataexchange::DUCurrent += DSpeed;
    }
    p.Count = DCount;
    p.Current = dataexchange::DUCurrent;
    p.TransResult = end ? DownloadResult.load() : 1;
    dataexchange::TransCallBack callBack;
    {
      // The callback is copied under its lock and called after the lock is released. DUCurrentLock
      // stays held through the call, so the reports of parallel fetches arrive one at a time and
      // with the counter in rising order.
      std::lock_guard lock(DownloadCallBackLock);
      callBack = DownloadCallBack;
    }
    if (callBack) callBack(p);
    return;
  }
  // Held through the callback as well, so in a plain run DownloadData cannot clear the callback
  // while a report is being delivered.
  std::lock_guard lock(DownloadCallBackLock);
  if (end) {
    if (!ok && !merge) fail(kind);
    // The end of the merge puts the counter at DCount whatever it had reached. A kind 1 run that
    // finds no changes starts two fetches only, and single steps would leave its progress short of
    // the total.
    DCurrent = merge ? DCount : DCurrent + DSpeed;
  }
  p.Count = DCount;
  p.Current = DCurrent;
  p.TransResult = end ? DownloadResult.load() : 1;
  if (DownloadCallBack) DownloadCallBack(p);
}

// ---- the ten table fetches -----------------------------------------------------------------

template <class R>
void TransDataCyImpl::fetchMember(const FetchMember& m, int kind, db::Database* tmp,
                                  TableMarks& marks, bool combined) {
  const std::string name = m.name;
  // From here `ok` stays false until the rows are stored or deliberately left alone, so each
  // failing path falls through to the closing report as a failed step without a return of its own.
  dstep(combined, kind, m.code, "下载" + name, false, true);
  Json fields = Json::object();
  if (std::string_view(m.action) == "item/categories") fields["DownloadType"] = 1;
  if (std::string_view(m.action) == "item/sellingquery") {
    // The sales window covers whole days, from the first second of the HistoryStart day to the
    // last second of the StartTime day.
    fields["StartTime"] = dateOnly(gvar::HistoryStart(), " 00:00:00");
    fields["EndTime"] = dateOnly(gvar::StartTime(), " 23:59:59");
    int top = 0;
    auto params = gvar::PosParams.Load();
    if (params) {
      if (auto it = params->find("plukey_top"); it != params->end()) {
        const std::string& v = it->second.SysVarValue;
        // A number and nothing after it: "10abc" is no number.
        auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), top);
        // For "10abc" from_chars has already put 10 into `top`, so it must be set back to 0. A
        // number too large for int sets `ec` and ends as 0 too, the same value a missing parameter
        // gives.
        if (ec != std::errc() || p != v.data() + v.size()) top = 0;
      }
    }
    fields["Top"] = top;
  }
  bool ok = false;
  CloudReply r = ask(m.action, fields, 15);
  // The second reply replaces the first in `r`, so the first time-out is logged here or it would
  // leave no trace. A second time-out is logged by logFailure and fails the step.
  if (m.retryTimeout && timedOut(r)) {
    logger::Error("%s%+v", "下载" + name + "出错!", WithStack(r.error));
    r = ask(m.action, fields, 15);
  }
  std::vector<R> rows;
  Status misfit;
  if (logFailure(r, name)) {
    if (!decodeRows(r.data, m.single, rows, misfit)) {
      logger::Error("%s%+v", "json反序列化出错!", WithStack(misfit));
    } else {
      if constexpr (std::is_same_v<R, model::TBdBranchInfo>) {
        // A branch record without a number counts as no record. Clearing it leads into the
        // critical case below, so the branch table in item.db is kept instead of taking a blank
        // row.
        if (!rows.empty() && rows.front().BranchNo.empty()) rows.clear();
      }
      logger::Trace(name + "%d条", static_cast<int>(rows.size()));
      // The fetches run in parallel and share one temporary database and one map of marks, so both
      // are touched under this lock.
      std::lock_guard lock(TempDbLock);
      if (rows.empty() && m.critical) {
        // Nobody logs in or pays without this table: one faulty reply must not empty it.
        logger::Error("%s", "下载" + name + "为空,保留本地数据");
        // "keep" outranks everything in the merge's wholesale(), a mandatory run included. The
        // step still counts as good, so one empty answer does not make the whole run unsound and
        // stop the other tables from being replaced.
        marks[m.table] = "keep";
        ok = true;
      } else {
        // An empty list for a table that is not critical comes through here too. When the merge
        // reports success the mark becomes "1", and cyAttachDataToItemDb then clears the table in
        // item.db: for these tables an empty list means that there are no rows.
        Status st = dataexchange::MergeDataToItemDb<R>(rows, m.keys, tmp);
        if (!st.ok()) logger::Error("导入" + name + "错误,%+v", WithStack(st));
        ok = st.ok();
        // "1" says that this table was fetched whole, so the merge may clear the old rows first.
        // "0" or no mark makes a run that is not a sound mandatory one only add and replace rows.
        marks[m.table] = ok ? "1" : "0";
      }
    }
    if constexpr (std::is_same_v<R, model::TSysOperator>) {
      // The record of the logged-in operator is renewed in memory as soon as the rows arrive,
      // without waiting for the merge into item.db. With nobody logged in the id is empty and no
      // row is taken.
      const std::string me = gvar::CurOperId.Get();
      for (const auto& row : rows) {
        if (!me.empty() && row.OperId == me) {
          gvar::CurOperator.Set(std::make_shared<const model::TSysOperator>(row));
          break;
        }
      }
    }
  }
  dstep(combined, kind, m.code, "下载" + name, true, ok);
}

namespace {

// The list is built once, on first use, and shared by the fetch threads, which only read it. After
// `run` the values are single, retryTimeout and critical, in that order.
const std::vector<FetchMember>& members() {
  static const std::vector<FetchMember> all = [] {
    std::vector<FetchMember> v;
    auto add = [&](FetchMember m) { v.push_back(std::move(m)); };
    add({"SYS",
         "system/systeminfos",
         "系统参数数据",
         "t_sys_system",
         {"sys_var_id"},
         &TransDataCyImpl::fetchMember<model::CySysSystem>,
         false,
         true,
         true});
    // The one row with `single` set: Data is an object here, and decodeRows would refuse a list.
    add({"BranchInfo",
         "item/branchinfo",
         "门店数据",
         "t_bd_branch_info",
         {"branch_no"},
         &TransDataCyImpl::fetchMember<model::TBdBranchInfo>,
         true,
         false,
         true});
    add({"Operator",
         "item/operatorinfos",
         "操作员数据",
         "t_sys_operator",
         {"oper_id"},
         &TransDataCyImpl::fetchMember<model::TSysOperator>,
         false,
         false,
         true});
    add({"PaymentInfo",
         "item/paymentinfos",
         "付款方式数据",
         "t_bd_payment_info",
         {"pay_way", "pay_flag"},
         &TransDataCyImpl::fetchMember<model::TBdPaymentInfo>,
         false,
         false,
         true});
    // From this row on the flags keep their defaults, so an empty list from the platform empties
    // the table instead of keeping the till's rows.
    add({"BaseCode",
         "item/basecodes",
         "基础代码数据",
         "t_bd_base_code",
         {"type_no", "code_id"},
         &TransDataCyImpl::fetchMember<model::TBdBaseCode>});
    add({"ItemCls",
         "item/categories",
         "商品类别数据",
         "t_bd_item_cls",
         {"item_clsno"},
         &TransDataCyImpl::fetchMember<model::TbdItemCls>});
    add({"ItemBrand",
         "item/brands",
         "商品品牌数据",
         "t_bd_item_brand",
         {"item_brand"},
         &TransDataCyImpl::fetchMember<model::TBdItemBrand>});
    add({"VipType",
         "member/categories",
         "会员类别数据",
         "t_rm_vip_type",
         {"type_id"},
         &TransDataCyImpl::fetchMember<model::TRmVipType>});
    add({"SaleMan",
         "item/salemans",
         "营业员数据",
         "t_rm_saleman",
         {"sale_id"},
         &TransDataCyImpl::fetchMember<model::TRmSaleman>});
    add({"PluKey",
         "item/sellingquery",
         "畅销商品数据",
         "t_sys_plukey",
         {"item_no"},
         &TransDataCyImpl::fetchMember<model::CyTSysPluKey>});
    return v;
  }();
  return all;
}

}  // namespace

// Looks the code up and calls the row's fetchMember. An unknown code returns without reporting an
// end, which the wrapper in runDownload then turns into a failed step.
void TransDataCyImpl::fetchTable(const std::string& code, int kind, db::Database* tmp,
                                 TableMarks& marks, bool combined) {
  for (const auto& m : members()) {
    if (code == m.code) {
      (this->*m.run)(m, kind, tmp, marks, combined);
      return;
    }
  }
}

namespace {

// The data name of a plain table fetch by its ItemCode.
std::string fetchName(const std::string& code) {
  // The name must be the one fetchMember uses in its own texts, because runDownload builds the
  // closing text of a broken-off fetch from it. An unknown code stands for its own name.
  for (const auto& m : members())
    if (code == m.code) return m.name;
  return code;
}

}  // namespace

const std::vector<std::string>& FetchCodes() {
  static const std::vector<std::string> codes = [] {
    std::vector<std::string> out;
    for (const auto& m : members()) out.emplace_back(m.code);
    return out;
  }();
  return codes;
}

// ---- items, combinations, barcodes ---------------------------------------------------------

namespace {

// A full page asks for the rows after its last PkId; a last PkId that does not lie beyond the
// page's StartId would ask for the same rows for ever, so such a page fails its fetch.
bool pagingMoves(const std::string& data, int64_t startId, int64_t lastId) {
  // Asked from 10000, a full page ending at PkId 20000 goes on; one ending at 10000 or lower does
  // not.
  if (lastId > startId) return true;
  logger::Error("%s分页出错:末行PkId[%d]不大于StartId[%d]", data, lastId, startId);
  return false;
}

}  // namespace

// Reads the changed items page by page and stores each page in a transaction of its own, with a
// branch price beside each item. While one page is being stored the next is already requested on
// another thread. Deleted ids are only collected here, and the merge applies them. The breakpoint
// is written once, after the last page, so a fetch that fails halfway leaves the old stamp in
// force and the same changes are sent again next time.
void TransDataCyImpl::cyGetItemInfo(int kind, db::Database* tmp,
                                    const std::vector<model::TSysCmBreakpoint>& breakpoints,
                                    TableMarks& marks, bool combined, const std::string& tmpPath) {
  const std::string text = "下载商品数据";
  dstep(combined, kind, "ItemInfo", text, false, true);
  // A mandatory run asks from 0, that is for all items, whatever breakpoint is stored.
  const int64_t stamp = kind == 2 ? 0
                                  : breakpointStamp(breakpoints, "t_bd_item_info",
                                                    "商品表的断点数据[%s]转换出错:%+v");
  bool ok = false;
  std::unique_ptr<SQLite::Database> plain;
  try {
    plain = std::make_unique<SQLite::Database>(tmpPath, SQLite::OPEN_READWRITE);
    // `plain` and `tmp` are two connections to one file, so a write on one can meet the other's
    // lock; SQLite then retries for up to 5000 milliseconds before it gives up.
    plain->setBusyTimeout(5000);
  } catch (const std::exception& e) {
    logger::Error("打开数据库出错:%+v", WithStack(Status::Error(e.what())));
  }
  if (plain) {
    const auto [itemCols, itemMarks] = getDbColumns<model::TBdItemInfo>();
    const auto [priceCols, priceMarks] = getDbColumns<model::TPcBranchPrice>();
    const std::string itemSql =
        "replace into t_bd_item_info (" + itemCols + ") values (" + itemMarks + ")";
    const std::string priceSql =
        "replace into t_pc_branch_price (" + priceCols + ") values (" + priceMarks + ")";
    const std::string branch = gvar::CurBranchNo.Get();
    // Starts from the stamp asked with, so replies that bring no Timestamp write the old stamp
    // back instead of losing it.
    int64_t lastStamp = stamp;
    // Tells an empty page after stored pages from an empty first page. Only the former may set the
    // marks, since a kind 1 run reads them as "something changed".
    bool stored = false;
    // A page's rows are decoded as its reply is parsed (ReadItemPage); the list is left empty.
    struct Page {
      CloudReply r;
      std::vector<model::TBdItemInfo> items;
      Status misfit;
    };
    // Runs on the asking thread for the first page and on a thread of its own for the later ones,
    // so it captures nothing but a copy of `stamp`. All pages are asked for with that same stamp,
    // even after a page has brought a newer one, so StartId alone moves the paging on.
    auto page = [stamp](int64_t startId) {
      Page p;
      p.r = ask("item/infos",
                Json{{"StartId", startId}, {"RequestCount", kItemPage}, {"Timestamp", stamp}}, 0,
                [&p](const std::string& body) { return ReadItemPage(body, p.items, p.misfit); });
      return p;
    };
    // The next page is asked for as soon as this one is read (it starts after this page's last
    // PkId), so the platform and the transfer work on it while this page is stored.
    std::future<Page> next;
    int64_t askedFrom = 0;
    Page current = page(askedFrom);
    for (;;) {
      CloudReply& r = current.r;
      if (!logFailure(r, "商品数据")) break;
      ClearUnspecified(r.data);
      std::vector<model::TBdItemInfo> items = std::move(current.items);
      std::vector<model::TBdItemInfo> listed;  // the list itself, left empty by the reader
      std::vector<int64_t> deleted;
      Status misfit;
      const Json empty;
      const Json& data = r.data.is_object() ? r.data : empty;
      // The rows were taken out by ReadItemPage, but the emptied list is still decoded to check
      // the shape of the reply: without Data, or with Data that is no array, the page fails
      // instead of passing for "no changes".
      bool decoded = r.data.is_object() && decodeRows(data.contains("Data") ? data["Data"] : empty,
                                                      false, listed, misfit);
      if (decoded && !current.misfit.ok()) {
        decoded = false;
        misfit = current.misfit;
      }
      // A missing or null list means no deletions. One id that is not an integer fails the whole
      // page, before any of its rows or deletions are taken over.
      if (decoded && data.contains("DeletedItemIds") && !data["DeletedItemIds"].is_null()) {
        if (!data["DeletedItemIds"].is_array()) {
          decoded = false;
        } else {
          for (const auto& id : data["DeletedItemIds"]) {
            if (!id.is_number_integer()) {
              decoded = false;
              break;
            }
            deleted.push_back(id.get<int64_t>());
          }
        }
      }
      if (decoded && data.contains("Timestamp")) {
        if (!data["Timestamp"].is_number_integer()) {
          decoded = false;
        } else {
          // Each page overwrites the value, so the stamp of the last page read becomes the
          // breakpoint.
          lastStamp = data["Timestamp"].get<int64_t>();
        }
      }
      if (!decoded) {
        logger::Error("%s%+v", "json反序列化出错!",
                      WithStack(misfit.ok() ? Status::Error("unexpected item page") : misfit));
        break;
      }
      logger::Trace("商品数据%d条", static_cast<int>(items.size()));
      const bool full = static_cast<int>(items.size()) >= kItemPage;
      // Checked before the next page is requested and before this one is stored; a page that does
      // not move on ends the fetch with `ok` still false, and no breakpoint is written.
      if (full && !pagingMoves("商品数据", askedFrom, items.back().PkId)) break;
      if (full) {
        askedFrom = items.back().PkId;
        next = std::async(std::launch::async, page, askedFrom);
      }
      // A page with deletions but no items does not end here: it passes through the transaction
      // with no rows and sets the marks to "1", so deletions alone also count as a change.
      if (items.empty() && deleted.empty()) {
        if (stored) {
          std::lock_guard lock(TempDbLock);
          marks["t_bd_item_info"] = "1";
          marks["t_pc_branch_price"] = "1";
        }
        ok = true;
        break;
      }
      std::lock_guard lock(TempDbLock);
      // A mandatory run needs no deletions, because a sound one clears the item table in item.db
      // before copying.
      if (kind != 2) deletedItems_.insert(deletedItems_.end(), deleted.begin(), deleted.end());
      // Set after BEGIN has succeeded, so that ROLLBACK is sent only when a transaction is open.
      bool begun = false;
      Status st = db::detail::Guard([&]() -> Status {
        plain->exec("BEGIN");
        begun = true;
        SQLite::Statement item(*plain, itemSql);
        SQLite::Statement price(*plain, priceSql);
        for (const auto& it : items) {
          getDbColumnsAndValues(it, item);
          item.exec();
          item.reset();
          // The item reply carries the prices valid for this till's branch, so each item also
          // yields one branch price row under the current branch number. Both rows are written in
          // the same transaction and cannot drift apart.
          model::TPcBranchPrice bp;
          bp.BranchNo = branch;
          bp.ItemNo = it.ItemNo;
          bp.Price = it.Price;
          bp.BasePrice = it.BasePrice;
          bp.SalePrice = it.SalePrice;
          bp.VipPrice = it.VipPrice;
          bp.SchemePrice = it.SchemePrice;
          bp.VipPrice2 = it.VipPrice2;
          bp.VipPrice3 = it.VipPrice3;
          bp.VipPrice4 = it.VipPrice4;
          bp.VipPrice5 = it.VipPrice5;
          bp.SaleFlag = it.SaleFlag;
          getDbColumnsAndValues(bp, price);
          price.exec();
          price.reset();
        }
        plain->exec("COMMIT");
        return Status();
      });
      if (!st.ok()) {
        logger::Error("执行sql语句出错:%+v", WithStack(st));
        if (begun) {
          try {
            plain->exec("ROLLBACK");
          } catch (const std::exception&) {
          }
        }
        // Pages committed earlier stay in the temporary database and are still merged, but as
        // additions only. With no breakpoint written, the next run asks for them again.
        marks["t_bd_item_info"] = "0";
        marks["t_pc_branch_price"] = "0";
        // A request started for the next page may still be running. The future comes from
        // std::async, so its destructor waits for that request before the step's end is reported;
        // the page it brings is dropped.
        break;
      }
      stored = true;
      // The pictures come behind, one downloader at a time; the page is not waited for.
      if (std::any_of(items.begin(), items.end(),
                      [](const model::TBdItemInfo& i) { return !i.ImagePath.empty(); })) {
        // The task gets its own copy of the page, because the loop moves on and destroys `items`
        // while the pictures are still being fetched.
        dataexchange::Go([page = items] { AddItemPicToDownArr(page); });
      }
      if (full) {
        // The wait for the next page happens with TempDbLock held, so the `page` lambda must not
        // take that lock.
        current = next.get();
        continue;
      }
      marks["t_bd_item_info"] = "1";
      marks["t_pc_branch_price"] = "1";
      ok = true;
      break;
    }
    if (ok) {
      // The lock taken in the loop body was released on leaving the loop, so it is taken again
      // here for the write through `tmp`.
      std::lock_guard lock(TempDbLock);
      if (Status st = writeBreakpoint(tmp, "t_bd_item_info", lastStamp); !st.ok())
        logger::Error("商品表记录断点数据出错:%+v", WithStack(st));
    }
  }
  dstep(combined, kind, "ItemInfo", text, true, ok);
}

template <class R>
void TransDataCyImpl::fetchPaged(const char* action, const char* code, const char* name,
                                 const char* table, std::vector<std::string> keys, int timeout,
                                 int kind, db::Database* tmp, TableMarks& marks, bool combined) {
  // Fetches a whole list without a stamp, page after page, and stores each page before asking for
  // the next. 4700 rows take pages of 2000, 2000 and 700; exactly 4000 take a third request that
  // comes back empty and ends the fetch as good.
  const std::string data = name;
  dstep(combined, kind, code, "下载" + data, false, true);
  bool ok = false, answered = false;
  int64_t startId = 0;
  for (;;) {
    CloudReply r = ask(action, Json{{"StartId", startId}, {"RequestCount", kListPage}}, timeout);
    if (!logFailure(r, data)) break;
    std::vector<R> rows;
    Status misfit;
    if (!decodeRows(r.data, false, rows, misfit)) {
      logger::Error("%s%+v", "json反序列化出错!", WithStack(misfit));
      break;
    }
    answered = true;
    logger::Trace(data + "%d条", static_cast<int>(rows.size()));
    if (rows.empty()) {
      ok = true;
      break;
    }
    Status st;
    {
      std::lock_guard lock(TempDbLock);
      st = dataexchange::MergeDataToItemDb<R>(rows, keys, tmp);
    }
    if (!st.ok()) {
      logger::Error("导入" + data + "错误,%+v", WithStack(st));
      break;
    }
    if (static_cast<int>(rows.size()) < kListPage) {
      ok = true;
      break;
    }
    if (!pagingMoves(data, startId, rows.back().PkId)) break;
    startId = rows.back().PkId;
  }
  {
    std::lock_guard lock(TempDbLock);
    // A fetch that never got a readable page leaves no mark. One that broke off after at least one
    // page is marked "0", so the merge does not clear the old rows in favour of a partial list.
    if (ok || answered) marks[table] = ok ? "1" : "0";
  }
  dstep(combined, kind, code, "下载" + data, true, ok);
}

void TransDataCyImpl::cyGetItemCombsplit(int kind, db::Database* tmp, TableMarks& marks,
                                         bool combined) {
  fetchPaged<model::TBdItemCombsplit>("item/itemdetails", "Combsplit", "捆绑商品数据",
                                      "t_bd_item_combsplit", {"comb_item_no", "item_no"}, 60, kind,
                                      tmp, marks, combined);
}

void TransDataCyImpl::cyGetItemBarCode(int kind, db::Database* tmp, TableMarks& marks,
                                       bool combined) {
  fetchPaged<model::TBdItemBarcode>("item/barcodes", "BarCode", "一品多码数据", "t_bd_item_barcode",
                                    {"item_no", "item_barcode"}, 15, kind, tmp, marks, combined);
}

// ---- promotion plans -----------------------------------------------------------------------

void TransDataCyImpl::cyGetPlanData(int kind, db::Database* tmp,
                                    const std::vector<model::TSysCmBreakpoint>& breakpoints,
                                    TableMarks& marks, bool combined) {
  const std::string text = "下载促销数据";
  dstep(combined, kind, "PlanData", text, false, true);
  int64_t stamp = 0;
  // As long as PubPlanFullLoaded is not set the stamp stays 0 and all plans are asked for, even in
  // a kind 1 run. The merge relies on this when it replaces the plan tables before the flag is
  // set.
  if (kind != 2 && dataexchange::PubPlanFullLoaded.load())
    stamp = breakpointStamp(breakpoints, "t_pub_plan_master", "促销主表的断点数据[%s]转换出错:%+v");
  const Json fields{{"DownloadTimeStamp", stamp}};
  CloudReply r = ask("item/promotions", fields, 15);
  if (timedOut(r)) {
    logger::Error("%s%+v", "下载促销数据出错!", WithStack(r.error));
    r = ask("item/promotions", fields, 15);
  }
  bool ok = false;
  std::vector<model::TPubPlanMaster> plans;
  int64_t newStamp = 0;
  if (logFailure(r, "促销数据")) {
    Status misfit;
    const Json empty;
    bool decoded = r.data.is_object();
    if (decoded) {
      // A reply without Promotions is decoded as null and therefore fails as "not a list"; an
      // empty list is a valid answer and means no plans.
      const Json& list = r.data.contains("Promotions") ? r.data["Promotions"] : empty;
      decoded = decodeRows(list, false, plans, misfit);
      if (decoded && r.data.contains("DownloadTimeStamp")) {
        decoded = r.data["DownloadTimeStamp"].is_number_integer();
        if (decoded) newStamp = r.data["DownloadTimeStamp"].get<int64_t>();
      }
    }
    if (!decoded) {
      logger::Error("%s%+v", "json反序列化出错!",
                    WithStack(misfit.ok() ? Status::Error("unexpected plan reply") : misfit));
      logger::Error("促销数据：%s", r.data.dump());
    } else {
      {
        std::lock_guard lock(TempDbLock);
        // Done even when no plans came: the merge clears t_pub_plan_rule together with the other
        // plan tables and refills it from the temporary database.
        dataexchange::InsertPlanRule(tmp);
        marks["t_pub_plan_rule"] = "1";
      }
      logger::Trace("促销主表数据%d条", static_cast<int>(plans.size()));
      // No plans is a good result, but it sets no mark on the master table and writes no
      // breakpoint, so a kind 1 run does not take it for a change and the next run asks with the
      // old stamp.
      if (plans.empty()) {
        ok = true;
      } else {
        std::vector<model::TPubPlanDetail> details;
        std::vector<model::TPubPlanSendext> gifts;
        std::vector<model::TPubPlanMulTime> slots;
        // Each plan carries its details, gifts and time slots inside its own record; they are
        // gathered into one list per table so that each table is stored with one call.
        for (const auto& p : plans) {
          details.insert(details.end(), p.CyPlanDetails.begin(), p.CyPlanDetails.end());
          gifts.insert(gifts.end(), p.CyPlanSendexts.begin(), p.CyPlanSendexts.end());
          slots.insert(slots.end(), p.CyPlanMulTime.begin(), p.CyPlanMulTime.end());
        }
        std::lock_guard lock(TempDbLock);
        ok = true;
        // Stores one list and records its mark. After the first failure the remaining calls return
        // at once through `ok`, and an empty list leaves its table without a mark.
        auto store = [&](auto rows, std::vector<std::string> keys, const char* table,
                         const char* count, const char* error) {
          if (!ok) return;
          using R = typename decltype(rows)::value_type;
          if (count) logger::Trace(count, static_cast<int>(rows.size()));
          if (rows.empty()) return;
          Status st = dataexchange::MergeDataToItemDb<R>(rows, keys, tmp);
          marks[table] = st.ok() ? "1" : "0";
          if (!st.ok()) {
            logger::Error(error, WithStack(st));
            ok = false;
          }
        };
        // The mark set here is provisional: it is rewritten after all four lists, so master rows
        // that were stored but lack their details end up as "0".
        store(plans, {"plan_no"}, "t_pub_plan_master", nullptr, "导入促销主表数据错误,%+v");
        store(details, {"plan_no", "row_id", "rule_para"}, "t_pub_plan_detail",
              "促销明细表数据%d条", "导入促销明细数据错误,%+v");
        store(gifts, {"flow_id"}, "t_pub_plan_sendext", "促销赠送数据%d条",
              "导入促销赠送数据错误,%+v");
        store(slots, {"plan_no", "begin_time", "end_time"}, "t_pub_plan_multime",
              "促销多时段折扣明细数据%d条", "导入促销多时段折扣明细数据错误,%+v");
        // The set counts as taken whole only with every list: otherwise the merge only upserts.
        marks["t_pub_plan_master"] = ok ? "1" : "0";
        if (ok) {
          if (Status st = writeBreakpoint(tmp, "t_pub_plan_master", newStamp); !st.ok())
            logger::Error("促销主表记录断点数据出错:%+v", WithStack(st));
        }
      }
    }
  }
  dstep(combined, kind, "PlanData", text, true, ok);
}

// ---- the merge -----------------------------------------------------------------------------

namespace {

template <class R>
std::string columnList() {
  return getDbColumns<R>().first;
}

// Builds the statement that copies a table from the attached file into item.db, replacing rows
// with the same key. The columns are named on both sides, so a different column order in the two
// files does no harm. `where` is appended as it stands and must begin with a space.
template <class R>
std::string copyText(const std::string& where = "") {
  const std::string table(R::TableName());
  const std::string cols = columnList<R>();
  return "replace into main." + table + " (" + cols + ") select " + cols + " from tempDB." + table +
         where;
}

}  // namespace

// Attaches the temporary file to a connection on item.db and copies table group by table group,
// each in its own transaction. A group that fails keeps its old contents and marks the run as
// failed, while the groups after it still run.
void TransDataCyImpl::cyAttachDataToItemDb(const std::string& tmpPath, int kind, TableMarks& marks,
                                           bool combined) {
  dstep(combined, kind, "Attach", "合并数据", false, true);
  logger::Trace("%s", "合并数据 开始");
  auto itemDb = dataexchange::detail::OpenItemDbForMerge();
  if (!itemDb.ok()) {
    fail(kind);
    logger::Error("打开item.db出错!%+v", WithStack(itemDb.status()));
  } else {
    // Read once, before any group runs, so a group that fails during the merge does not change how
    // the later ones decide between clearing and adding.
    const bool sound = DownloadResult.load() == kResultGood;
    auto mark = [&](const char* table) {
      auto it = marks.find(table);
      return it == marks.end() ? std::string() : it->second;
    };
    // Decides whether a table is cleared before the copy. In a sound mandatory run it is, unless
    // the mark is "keep"; in other runs only the mark "1" clears it. A kind 1 table marked "0"
    // thus keeps its rows and gains those that were fetched.
    auto wholesale = [&](const char* table) {
      const std::string m = mark(table);
      if (m == "keep") return false;
      return (kind == 2 && sound) || m == "1";
    };
    (void)(*itemDb)->With([&](db::Conn& c) -> Status {
      // A failed attach is only logged here; the copies then fail because tempDB does not exist,
      // and each such group rolls back, its clearing included, and marks the run.
      if (auto a = c.Exec("attach database ? as tempDB", {tmpPath}); !a.ok())
        logger::Error("附加临时数据库出错%+v", WithStack(a.status()));
      // One table group in one transaction; a failure rolls the group back and marks the run.
      auto group = [&](const std::string& name, const std::function<Status(db::Conn&)>& body) {
        Status st = c.Transaction(body);
        if (!st.ok()) {
          fail(kind);
          logger::Error("更新[%s]的数据时出错!%+v", name, WithStack(st));
        }
        return st.ok();
      };
      auto run = [](db::Conn& tx, const std::string& sql, const db::Args& args = {}) -> Status {
        auto r = tx.Exec(sql, args);
        return r.ok() ? Status() : r.status();
      };
      // The null pointer is never read; it only passes the record type to the lambda. The result
      // is true only when the table was cleared and refilled, not when rows were merely added.
      auto plain = [&]<class R>(R*, const char* table) {
        const bool clear = wholesale(table);
        const bool done = group(table, [&](db::Conn& tx) -> Status {
          // A clear that fails fails the table: a replaced table must not keep stale rows.
          if (clear)
            if (Status st = run(tx, std::string("delete from main.") + table); !st.ok()) return st;
          return run(tx, copyText<R>());
        });
        return done && clear;
      };
      plain(static_cast<model::TSysSystem*>(nullptr), "t_sys_system");
      plain(static_cast<model::TBdBranchInfo*>(nullptr), "t_bd_branch_info");
      plain(static_cast<model::TSysOperator*>(nullptr), "t_sys_operator");
      plain(static_cast<model::TBdBaseCode*>(nullptr), "t_bd_base_code");
      plain(static_cast<model::TBdPaymentInfo*>(nullptr), "t_bd_payment_info");
      if (plain(static_cast<model::TbdItemCls*>(nullptr), "t_bd_item_cls")) {
        std::lock_guard lock(sale::RefreshFlagsLock);
        sale::ClsRefreshPending = true;
      }
      plain(static_cast<model::TBdItemBrand*>(nullptr), "t_bd_item_brand");
      plain(static_cast<model::TRmVipType*>(nullptr), "t_rm_vip_type");
      plain(static_cast<model::TRmSaleman*>(nullptr), "t_rm_saleman");
      plain(static_cast<model::TBdItemBarcode*>(nullptr), "t_bd_item_barcode");
      // Items, their branch prices, the deletions and the item breakpoint stand or fall together.
      {
        // wholesale() does not fit here: a "1" on the items says that changes were stored, not
        // that the full list came. Clearing on it would leave the till with nothing but the
        // changed items.
        const bool clear = kind == 2 && sound;
        std::vector<int64_t> deleted;
        {
          std::lock_guard lock(TempDbLock);
          // Copied under the lock and cleared further down only after the transaction has
          // committed.
          deleted = deletedItems_;
        }
        const bool done = group("t_bd_item_info", [&](db::Conn& tx) -> Status {
          if (clear) {
            for (const char* t : {"t_bd_item_info", "t_pc_branch_price"})
              if (Status st = run(tx, std::string("delete from main.") + t); !st.ok()) return st;
          }
          // Deletes in batches so that the number of bound parameters per statement stays limited:
          // 1200 ids make batches of 500, 500 and 200. The deletions come before the copy, so an
          // item that was deleted and sent again in the same run is present afterwards.
          for (size_t i = 0; i < deleted.size(); i += 500) {
            const size_t n = std::min<size_t>(500, deleted.size() - i);
            std::string in;
            db::Args args;
            for (size_t k = 0; k < n; ++k) {
              in += k ? ",?" : "?";
              args.emplace_back(deleted[i + k]);
            }
            if (Status st =
                    run(tx, "delete from main.t_bd_item_info where PkId in (" + in + ")", args);
                !st.ok())
              return st;
          }
          if (Status st = run(tx, copyText<model::TBdItemInfo>()); !st.ok()) return st;
          if (Status st = run(tx, copyText<model::TPcBranchPrice>()); !st.ok()) return st;
          return run(tx, copyText<model::TSysCmBreakpoint>(" where com_table = 't_bd_item_info'"));
        });
        if (done) {
          std::lock_guard lock(TempDbLock);
          deletedItems_.clear();
        }
      }
      plain(static_cast<model::TBdItemCombsplit*>(nullptr), "t_bd_item_combsplit");
      // The five plan tables and the plan breakpoint: one decision, one transaction.
      {
        const bool loaded = dataexchange::PubPlanFullLoaded.load();
        // The plans are replaced whole in three cases: a sound mandatory run, the first sound run
        // before PubPlanFullLoaded is set, or a reply whose lists were all stored. Otherwise rows
        // are only added or replaced, so a partial set does not wipe the plans in force.
        const bool clear = (sound && (kind == 2 || !loaded)) || mark("t_pub_plan_master") == "1";
        const bool done = group("t_pub_plan_master", [&](db::Conn& tx) -> Status {
          for (const char* t : {"t_pub_plan_master", "t_pub_plan_detail", "t_pub_plan_sendext",
                                "t_pub_plan_rule", "t_pub_plan_multime"})
            if (clear)
              if (Status st = run(tx, std::string("delete from main.") + t); !st.ok()) return st;
          if (Status st = run(tx, copyText<model::TPubPlanMaster>()); !st.ok()) return st;
          if (Status st = run(tx, copyText<model::TPubPlanDetail>()); !st.ok()) return st;
          if (Status st = run(tx, copyText<model::TPubPlanSendext>()); !st.ok()) return st;
          if (Status st = run(tx, copyText<model::TPubPlanRule>()); !st.ok()) return st;
          if (Status st = run(tx, copyText<model::TPubPlanMulTime>()); !st.ok()) return st;
          return run(tx,
                     copyText<model::TSysCmBreakpoint>(" where com_table = 't_pub_plan_master'"));
        });
        // Set after the commit, so a failed merge leaves it false and the next run again asks for
        // all plans from stamp 0.
        if (done && sound && !loaded) dataexchange::PubPlanFullLoaded.store(true);
      }
      // The till's own PLU keys (item_type "1") win over downloaded keys of the same item.
      {
        // Read before anything is cleared or copied, because the copy may replace an own key by a
        // downloaded one for the same item. If the read fails the table is left untouched, since
        // the own keys could not be put back.
        auto own =
            c.Select<model::TSysPluKey>("select * from main.t_sys_plukey where item_type = '1'");
        if (!own.ok()) {
          logger::Error("更新[%s]的数据时出错:读取原数据失败!%+v", "t_sys_plukey",
                        WithStack(own.status()));
        } else {
          const bool clear = wholesale("t_sys_plukey");
          const bool done = group("t_sys_plukey", [&](db::Conn& tx) -> Status {
            // Only the downloaded keys (an empty item_type) are cleared.
            if (clear)
              if (Status st =
                      run(tx, "delete from main.t_sys_plukey where ifnull(item_type, '') = ''");
                  !st.ok())
                return st;
            if (Status st = run(tx, copyText<model::TSysPluKey>()); !st.ok()) return st;
            const std::vector<std::string> keys{"item_no"};
            // Comes last on purpose: when item 1001 has both an own and a downloaded key, the copy
            // above may have put the downloaded one in place, and this step writes the own one
            // back.
            return dataexchange::MergeRows<model::TSysPluKey>(tx, *own, keys, 50);
          });
          if (done && clear) {
            std::lock_guard lock(sale::RefreshFlagsLock);
            sale::PluKeyRefreshPending = true;
          }
        }
      }
      // Any other breakpoint the run wrote replaces its own row; none is removed.
      group("t_sys_cm_breakpoint", [&](db::Conn& tx) -> Status {
        // The two excluded rows were copied with their data. Copying them here as well would move
        // a breakpoint on even when the group that stores its rows was rolled back.
        return run(tx, copyText<model::TSysCmBreakpoint>(
                           " where com_table not in ('t_bd_item_info', 't_pub_plan_master')"));
      });
      (void)c.Exec("detach database tempDB");
      return Status();
    });
    // The goods query's index follows the items and barcodes the merge wrote.
    if (Status st = dataexchange::RefreshItemSearch(**itemDb); !st.ok())
      logger::Error("RefreshItemSearch err: %+v", WithStack(st));
  }
  // Read again, because a group may have failed since the first reading.
  const bool sound = DownloadResult.load() == kResultGood;
  logger::Trace("%s", sound ? "合并数据 完成" : "合并数据 出错");
  dstep(combined, kind, "Attach", "合并数据", true, sound, true);
}

// ---- the driver ----------------------------------------------------------------------------

void TransDataCyImpl::DownloadData(int kind, bool combined) {
  bool finished = false;
  dataexchange::Guarded(3, [&] {
    runDownload(kind, combined);
    // Not reached when runDownload is left by an exception. Its early returns do reach it, but
    // they have stored a failed result themselves.
    finished = true;
  });
  // A run cut short by an unexpected failure did not merge what it fetched: never reported good.
  if (!finished) DownloadResult.store(failedResult(kind));
  // The closing steps run on every way out, a failure caught by the guard included, so that
  // whoever waits on the run is released.
  {
    std::lock_guard lock(DownloadCallBackLock);
    DownloadCallBack = nullptr;
  }
  {
    std::lock_guard lock(dataexchange::DownloadStateLock);
    dataexchange::DownloadIdle = true;
  }
  // Until one run has ended good, runDownload treats a kind 1 request as a full one.
  if (DownloadResult.load() == kResultGood) FirstFullDownload.store(false);
  // Comes last, so that a waiter it releases finds the callback cleared and DownloadIdle already
  // true.
  dataexchange::DownloadWait.Done();
}

// Prepares a temporary database with the tables of item.db, runs the fetches in parallel into it,
// waits for them, merges, removes the folder and reloads the system parameters. The early returns
// all come before the first fetch is started, so nothing is left running behind them.
void TransDataCyImpl::runDownload(int kind, bool combined) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(gvar::AppDir()) / kTempFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) ::chmod(folder.c_str(), 0700);
  if (ec) {
    logger::Error("创建tempDb目录出错:%+v", WithStack(Status::Error(ec.message())));
    DownloadResult.store(failedResult(kind));
    return;
  }
  // A fresh name for each run, so a file left behind by a run that was cut short is not opened
  // again.
  const std::string fileName = gfunc::GetGuid() + ".db";
  const std::string path = (folder / fileName).string();
  std::shared_ptr<db::Database> tmp;
  {
    auto opened = db::Database::Open(path);
    if (!opened.ok()) {
      logger::Error("创建临时数据库[%s]出错%+v", fileName, WithStack(opened.status()));
      DownloadResult.store(failedResult(kind));
      return;
    }
    tmp = *opened;
  }
  if (Status st = dataexchange::CreateItemDb(tmp.get()); !st.ok()) {
    logger::Error("创建临时数据库[%s]各表结构出错%+v", fileName, WithStack(st));
    DownloadResult.store(failedResult(kind));
    return;
  }
  if (Status st = dataexchange::UpdateItemDb(0, tmp.get()); !st.ok()) {
    logger::Error("更新临时数据库[%s]各表结构出错%+v", fileName, WithStack(st));
    DownloadResult.store(failedResult(kind));
    return;
  }
  {
    std::lock_guard lock(DownloadCallBackLock);
    // `kind` is this function's own copy: the fetches and the merge then work as kind 0, which
    // runs all fourteen fetches, while the caller's value stays 1.
    if (kind == 1 && FirstFullDownload.load()) kind = 0;
    DCount = TotalDCount + (combined ? TotalUCount : 0);
    DCurrent = 0;
    DSpeed = 1;
    // Must be set before the first fetch starts; from then on the steps of this run change it only
    // to a failure, and the merge takes "still good" as its sign that the run is sound.
    DownloadResult.store(kResultGood);
  }
  std::vector<model::TSysCmBreakpoint> breakpoints;
  // When the breakpoints cannot be read the list stays empty, each stamp comes out as 0 and the
  // run asks for everything instead of stopping.
  if (auto itemDb = db::ItemDb()) {
    auto rows = itemDb->Select<model::TSysCmBreakpoint>("select * from t_sys_cm_breakpoint");
    if (rows.ok()) {
      breakpoints = std::move(*rows);
    } else {
      logger::Error("读取断点数据出错:%+v", WithStack(rows.status()));
    }
  } else {
    logger::Error("读取断点数据出错:%+v", WithStack(Status::Error("item.db is not open")));
  }
  // The fetch tasks hold references to this map and to `breakpoints`, so the function must not
  // return before DwNece.Wait() has seen all of them end.
  TableMarks marks;
  {
    std::lock_guard lock(TempDbLock);
    // Drops ids left over from a run whose merge failed. The item breakpoint did not move in that
    // run, so the platform is asked for those changes again.
    deletedItems_.clear();
  }
  db::Database* handle = tmp.get();
  // A fetch ended by an unexpected failure (which the guard catches) still ends its step, as a
  // failed one: the run is then not taken as sound (a sound mandatory merge replaces the tables
  // whole) and the step counter reaches its end. Its count of DwNece is released either way.
  auto start = [&](const char* code, std::string text, int k, std::function<void()> fetch) {
    // Counted before the task is started; counted inside the task, Wait() could find zero and
    // return before the fetch had begun.
    DwNece.Add(1);
    dataexchange::Go([this, code, text = std::move(text), k, combined, fetch = std::move(fetch)] {
      stepEnded = false;
      dataexchange::Guarded(3, fetch);
      if (!stepEnded) {
        logger::Error("%s", text + "出错!");
        // Guarded on its own, so that an exception thrown while reporting cannot skip the Done()
        // below and leave the driver waiting.
        dataexchange::Guarded(3, [&] { dstep(combined, k, code, text, true, false); });
      }
      DwNece.Done();
    });
  };
  auto table = [&](const char* code, int k) {
    start(code, "下载" + fetchName(code), k, [this, code, k, handle, &marks, combined] {
      fetchTable(code, k, handle, marks, combined);
    });
  };
  auto items = [&](int k) {
    start("ItemInfo", "下载商品数据", k, [this, k, handle, &breakpoints, &marks, combined, path] {
      cyGetItemInfo(k, handle, breakpoints, marks, combined, path);
    });
  };
  auto plans = [&](int k) {
    start("PlanData", "下载促销数据", k, [this, k, handle, &breakpoints, &marks, combined] {
      cyGetPlanData(k, handle, breakpoints, marks, combined);
    });
  };
  auto combs = [&](int k) {
    start("Combsplit", "下载捆绑商品数据", k,
          [this, k, handle, &marks, combined] { cyGetItemCombsplit(k, handle, marks, combined); });
  };
  auto codes = [&](int k) {
    start("BarCode", "下载一品多码数据", k,
          [this, k, handle, &marks, combined] { cyGetItemBarCode(k, handle, marks, combined); });
  };
  // A kind 1 run first fetches the two sets that have breakpoints. The other twelve tables come
  // without a stamp and would be sent whole each time, so they are asked for only when items or
  // plans brought a change.
  if (kind == 1) {
    items(1);
    plans(1);
    DwNece.Wait();
    bool changed;
    {
      std::lock_guard lock(TempDbLock);
      changed = marks["t_bd_item_info"] == "1" || marks["t_pub_plan_master"] == "1";
    }
    if (changed) {
      table("ItemCls", 1);
      table("ItemBrand", 1);
      combs(1);
      table("BaseCode", 1);
      table("SYS", 1);
      table("BranchInfo", 1);
      table("Operator", 1);
      table("PaymentInfo", 1);
      table("VipType", 1);
      table("SaleMan", 1);
      codes(1);
      table("PluKey", 1);
    }
  } else {
    for (const char* code : {"SYS", "BranchInfo", "Operator", "PaymentInfo", "BaseCode", "ItemCls",
                             "ItemBrand", "VipType", "SaleMan"})
      table(code, kind);
    codes(kind);
    items(kind);
    combs(kind);
    plans(kind);
    table("PluKey", kind);
  }
  DwNece.Wait();
  // Every fetch has ended: the temporary file is closed before the merge attaches it.
  tmp.reset();
  cyAttachDataToItemDb(path, kind, marks, combined);
  // Removes the whole folder, files left over from earlier runs included.
  fs::remove_all(folder, ec);
  if (ec) logger::Error("删除tempDb目录出错%+v", WithStack(Status::Error(ec.message())));
  // The parameters in memory are reloaded only when their table was replaced, and they are read
  // from item.db, so they match what the merge really left there.
  const bool params = (kind == 2 && DownloadResult.load() == kResultGood) ||
                      (marks.count("t_sys_system") && marks["t_sys_system"] == "1");
  if (params) {
    if (auto itemDb = db::ItemDb()) {
      auto rows = itemDb->Select<model::TSysSystem>("select * from t_sys_system");
      if (rows.ok()) {
        gfunc::StoreSysParams(*rows);
        (void)gfunc::InitSysParams("0");
      } else {
        logger::Error("读取系统参数出错:%+v", WithStack(rows.status()));
      }
    }
  }
}

}  // namespace zavropos::cloud
