// The versioned base-data catalogue of the fake back office, and the sample store.
#include "tests/fakes/sample_store.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>
#include <tuple>

#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::fakes {

// How a request names the version its sender already has. Flow sends a plain number in minFlowId,
// Date a local time in minBkDateTime, and Ts a hexadecimal number in oldTS with an optional upper
// limit in targetTS. Behind all three stands the same counter per method; the kind decides how it
// is read and written, which breakpoint table goes into the file, and whether the exchange is told
// the newest version through SetMaxTs.
enum class Kind { Flow, Date, Ts };

struct BaseDataCatalogue::Method {
  std::string name;                // the version key: the method's name
  std::vector<std::string> paths;  // the paths it is asked under
  Kind kind;
  // These tables share one version counter and travel in one file, so a change to one of them
  // moves the version of all. A table belongs under one method, since methodOfTable stops at the
  // first match.
  std::vector<std::string> tables;
  // Handed on unchanged in the Offer. In the list below it is false for the three Ts methods and
  // true for the rest.
  bool prefixed;
};

namespace {

using Method = BaseDataCatalogue::Method;

// Built on the first call and kept for the life of the process. methodOfTable hands out pointers
// into this list and the handlers set by Install keep references to its entries, so it must stay
// unchanged once built.
const std::vector<BaseDataCatalogue::Method>& methods() {
  static const std::vector<BaseDataCatalogue::Method> list = [] {
    auto dl = [](const std::string& m) { return "api/DownLoad/" + m; };
    auto zp = [](const std::string& m) { return "api/ZavroPos/" + m; };
    std::vector<BaseDataCatalogue::Method> v;
    v.push_back({"GetZipCashierInfo",
                 {dl("GetZipCashierInfo")},
                 Kind::Flow,
                 {"t_sys_operator", "t_sys_oper_data_grant", "t_rm_saleman"},
                 true});
    v.push_back({"GetZipSysParam",
                 {dl("GetZipSysParam")},
                 Kind::Flow,
                 {"t_sys_system", "t_sys_system_branch_shift"},
                 true});
    v.push_back({"GetZipPosInfo", {dl("GetZipPosInfo")}, Kind::Flow, {"t_sys_pos_status"}, true});
    v.push_back(
        {"GetZipBranchInfo", {dl("GetZipBranchInfo")}, Kind::Flow, {"t_bd_branch_info"}, true});
    v.push_back(
        {"GetZipPayMentInfo", {dl("GetZipPayMentInfo")}, Kind::Flow, {"t_bd_payment_info"}, true});
    v.push_back({"GetZipItemCls", {dl("GetZipItemCls")}, Kind::Flow, {"t_bd_item_cls"}, true});
    v.push_back({"GetZipBaseCode", {dl("GetZipBaseCode")}, Kind::Flow, {"t_bd_base_code"}, true});
    // Two paths lead to the same entry, so they share one version and one count of files sent, and
    // a change is offered under either path.
    v.push_back({"GetZipItemInfo",
                 {dl("GetZipItemInfo"), dl("GetZipItemInfo_New")},
                 Kind::Ts,
                 {"t_bd_item_info"},
                 false});
    v.push_back(
        {"GetZipBranchPrice", {dl("GetZipBranchPrice")}, Kind::Date, {"t_pc_branch_price"}, true});
    v.push_back(
        {"GetZipItemBarCode", {dl("GetZipItemBarCode")}, Kind::Flow, {"t_bd_item_barcode"}, true});
    v.push_back({"GetZipPromotionInfo",
                 {dl("GetZipPromotionInfo")},
                 Kind::Flow,
                 {"t_rm_plan_master", "t_rm_plan_detail"},
                 true});
    v.push_back(
        {"GetZipItemComb", {dl("GetZipItemComb")}, Kind::Flow, {"t_bd_item_combsplit"}, true});
    v.push_back(
        {"GetZipItemElement", {dl("GetZipItemElement")}, Kind::Flow, {"t_bd_item_element"}, true});
    v.push_back({"GetZipItemKitchenPrintInfo",
                 {dl("GetZipItemKitchenPrintInfo")},
                 Kind::Flow,
                 {"t_bd_item_print_setup"},
                 true});
    v.push_back(
        {"GetZipVipTypeInfo",
         {dl("GetZipVipTypeInfo")},
         Kind::Flow,
         {"t_rm_vip_type", "t_rm_vip_cls_discount", "t_rm_vip_set", "t_rm_vip_reference",
          "t_sys_vipsendamt_useset", "t_rm_vipscoregift_branch", "t_rm_vipscoregift_master",
          "t_rm_vipscoregift_detail", "t_rm_vipscorerule_branch", "t_rm_vipscorerule_master",
          "t_rm_vipscorerule_detail", "t_rm_vipscorerule_saleflow"},
         true});
    v.push_back(
        {"GetVipSavePaySet", {zp("GetVipSavePaySet")}, Kind::Ts, {"t_rm_vip_save_pay_set"}, false});
    v.push_back({"GetZipVipBirthdayPlan",
                 {dl("GetZipVipBirthdayPlan")},
                 Kind::Date,
                 {"t_vip_birthday_plan_master", "t_vip_birthday_plan_detail"},
                 true});
    v.push_back({"GetZipVipSpecPrice",
                 {dl("GetZipVipSpecPrice")},
                 Kind::Date,
                 {"t_rm_vip_speprice_master", "t_rm_vip_speprice_detail"},
                 true});
    v.push_back({"GetZipWxShopAwardInfo",
                 {dl("GetZipWxShopAwardInfo")},
                 Kind::Date,
                 {"wxsf_pay_reward", "wxsf_prize_item"},
                 true});
    v.push_back(
        {"GetZipVipPlusInfo", {dl("GetZipVipPlusInfo")}, Kind::Ts, {"t_rm_vip_plusinfo"}, false});
    v.push_back({"GetZipVipSaveSet",
                 {zp("GetZipVipSaveSet")},
                 Kind::Flow,
                 {"t_sys_saving_grant", "t_rm_vip_good", "t_rm_giftcert_baseinfo",
                  "t_rm_vip_saveset", "t_vip_certbags_set"},
                 true});
    v.push_back(
        {"GetZipPubPlan",
         {zp("GetZipPubPlan")},
         Kind::Date,
         {"t_pub_plan_master", "t_pub_plan_branch", "t_pub_plan_detail", "t_pub_plan_detail_b",
          "t_pub_plan_flow", "t_pub_plan_rule", "t_pub_plan_sendext", "t_pub_plan_multime"},
         true});
    v.push_back({"GetZipInvoiceInfo",
                 {zp("GetZipInvoiceInfo")},
                 Kind::Date,
                 {"t_fp_group_info", "t_fp_branch_group", "t_fp_payment_set"},
                 true});
    v.push_back({"GetDataPic", {dl("GetDataPic")}, Kind::Flow, {"t_sys_cm_datapic"}, true});
    return v;
  }();
  return list;
}

// Returns nullptr for a table that no method carries; Put then drops the rows and MethodOf gives
// an empty string.
const Method* methodOfTable(const std::string& table) {
  for (const auto& m : methods()) {
    for (const auto& t : m.tables) {
      if (t == table) return &m;
    }
  }
  return nullptr;
}

// Reads the leading number of the text and gives 0 for an empty, unreadable or too large one,
// which answer takes as "has nothing yet" and so sends the whole history. "0x000000000000001F" in
// base 16 gives 31.
int64_t toInt(const std::string& s, int base = 10) {
  int64_t v = 0;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  // std::from_chars does not accept a "0x" prefix: without this step it would stop at the x and
  // return 0 for every version written by tsText.
  if (base == 16 && s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) b += 2;
  std::from_chars(b, e, v, base);
  return v;
}

// The process number keeps programs running side by side apart, and the atomic counter does the
// same for requests answered at the same time in one program. The file itself is not created here.
// A failure to make the directory is not reported; it shows when answer tries to write the file.
std::string scratchFile() {
  static std::atomic<int> n{0};
  auto dir = std::filesystem::temp_directory_path() / "zavro_catalogue";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return (dir / ("f" + std::to_string(::getpid()) + "_" + std::to_string(++n) + ".db")).string();
}

// The name of the store's i-th item (counted from 1), the catalogue's and the stock list's alike.
std::string SampleItemName(int i, bool scale) {
  return scale ? "散装苹果" : "样例商品" + std::to_string(i);
}

}  // namespace

// The start time is cut to whole seconds because Date versions are whole seconds counted from it
// and their text has no fractions. With a start at 10:00:00.6, version 3 would be written as
// 10:00:03 and read back as 2.4 seconds, thus as version 2, and its rows would be sent again.
BaseDataCatalogue::BaseDataCatalogue(std::string branchNo, std::string posId)
    : branchNo_(std::move(branchNo)),
      posId_(std::move(posId)),
      start_(std::chrono::time_point_cast<std::chrono::seconds>(os::Now())) {}

std::string BaseDataCatalogue::MethodOf(const std::string& table) {
  const Method* m = methodOfTable(table);
  return m ? m->name : "";
}

std::vector<std::string> BaseDataCatalogue::Tables() {
  std::vector<std::string> out;
  for (const auto& m : methods()) out.insert(out.end(), m.tables.begin(), m.tables.end());
  return out;
}

// Counts the files prepared for a method. Requests that found nothing new are not counted, and a
// method not yet asked for gives 0.
int BaseDataCatalogue::Sent(const std::string& method) const {
  std::lock_guard lock(mutex_);
  auto it = sent_.find(method);
  return it == sent_.end() ? 0 : it->second;
}

// Counts rows over the whole history of changes, so a row put twice counts twice, even when the
// second replaces the first in meaning.
size_t BaseDataCatalogue::Rows(const std::string& table) const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const auto& c : changes_)
    if (c.table == table) n += c.rows.size();
  return n;
}

// Gives copies, one entry per Put in the order they were made, so the caller can read them without
// the lock while further changes arrive.
std::vector<SqlTable> BaseDataCatalogue::Changes() const {
  std::lock_guard lock(mutex_);
  std::vector<SqlTable> out;
  for (const auto& c : changes_) out.push_back({c.table, c.columns, c.rows});
  return out;
}

// Writes "0x" and sixteen upper-case digits, so version 31 becomes 0x000000000000001F. The fixed
// width makes the texts sort in the same order as the numbers. toInt with base 16 reads them back.
std::string BaseDataCatalogue::tsText(int64_t v) const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
  return buf;
}

// The date is the start time plus one second per version, not the time of the change. With a start
// at 09:00:00 the third change is dated 09:00:03 even if it follows at once, so changes made
// within the same second still have different dates.
std::string BaseDataCatalogue::dateText(int64_t v) const {
  std::tm tm = os::LocalTime(start_ + std::chrono::seconds(v));
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// The reverse of dateText, but from fourteen digits without separators, such as 20260102100003.
// Text of another length, including the form dateText writes, gives 0, and so does a time before
// the start; from version 0 the whole history is sent.
int64_t BaseDataCatalogue::versionOfDate(const std::string& d) const {
  if (d.size() != 14) return 0;
  auto num = [&](size_t at, size_t n) { return static_cast<int>(toInt(d.substr(at, n))); };
  os::TimePoint t =
      os::FromLocal(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2));
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(t - start_).count();
  return secs < 0 ? 0 : secs;
}

// Appends to the history and replaces nothing: a later row for the same key is sent after the
// earlier one. The rows get the next version of the table's method, so three changes to the three
// tables of GetZipCashierInfo are versions 1, 2 and 3, and a request with minFlowId 2 gets the
// rows of the third.
void BaseDataCatalogue::Put(const std::string& table, const std::vector<std::string>& columns,
                            const std::vector<std::vector<Cell>>& rows) {
  const Method* m = methodOfTable(table);
  if (m == nullptr) return;
  FakeBackofficeExchange* fake = nullptr;
  std::string ts;
  {
    std::lock_guard lock(mutex_);
    int64_t v = ++versions_[m->name];
    changes_.push_back({v, table, columns, rows});
    // The exchange and the version text are copied under the lock but used after it is released.
    // The exchange calls back into answer, which takes the same mutex, so it is not called while
    // the mutex is held. Before Install the pointer is null and the change is just recorded.
    fake = fake_;
    ts = tsText(v);
  }
  if (fake && m->kind == Kind::Ts) {
    for (const auto& t : m->tables) fake->SetMaxTs(t, ts);
  }
}

// Can come before or after the first Put: earlier changes are kept in the history, and the loop
// below publishes the versions they reached. The handlers hold this catalogue by pointer, so it
// must outlive the exchange's use of them.
void BaseDataCatalogue::Install(FakeBackofficeExchange& fake) {
  {
    std::lock_guard lock(mutex_);
    fake_ = &fake;
  }
  for (const auto& m : methods()) {
    for (const auto& path : m.paths) {
      fake.SetSource(path,
                     [this, &m](const FakeBackofficeExchange::Params& p) { return answer(m, p); });
    }
    if (m.kind == Kind::Ts) {
      int64_t v = 0;
      {
        std::lock_guard lock(mutex_);
        // A Ts method without changes is published as version 0, so the exchange has a value for
        // its tables from the beginning.
        v = versions_[m.name];
      }
      for (const auto& t : m.tables) fake.SetMaxTs(t, tsText(v));
    }
  }
}

// Picks the changes after the version the request names, up to the current one, and packs them
// with a breakpoint table as a zipped SQLite file. Returns nullopt when there is nothing new or
// the file cannot be written. A request with isGetAll "true" starts from 0 and gets a file even if
// its tables are empty.
std::optional<Offer> BaseDataCatalogue::answer(const Method& m,
                                               const FakeBackofficeExchange::Params& p) {
  auto param = [&](const char* k) {
    auto it = p.find(k);
    return it == p.end() ? std::string() : it->second;
  };
  const bool all = param("isGetAll") == "true";
  std::vector<SqlTable> tables;
  int64_t to = 0;
  std::string base;
  {
    std::lock_guard lock(mutex_);
    // The upper limit is read once, under the same lock as the rows, so the breakpoint written
    // into the file matches the rows sent with it. A Put that comes later gets a higher version
    // and is left for the next request.
    to = versions_[m.name];
    int64_t from = 0;
    switch (m.kind) {
      case Kind::Flow:
        from = all ? 0 : toInt(param("minFlowId"));
        break;
      case Kind::Date:
        from = all ? 0 : versionOfDate(param("minBkDateTime"));
        break;
      case Kind::Ts:
        from = all ? 0 : toInt(param("oldTS"), 16);
        // The request may stop short of the newest version. At version 5, with oldTS 2 and
        // targetTS 4, the file has the rows of versions 3 and 4 and its breakpoint says 4, so
        // version 5 is still to be fetched. A target above the current version is cut down to it.
        if (!all && !param("targetTS").empty()) to = std::min(to, toInt(param("targetTS"), 16));
        break;
    }
    bool any = false;
    for (const auto& t : m.tables) {
      // Every table of the method goes into the file, those without new rows too. The columns are
      // gathered from the whole history and not just from the changes sent, so the table has the
      // same shape whether the request is for a few changes or for everything up to now.
      SqlTable st{t, {}, {}};
      // The file's columns: every column the table ever had.
      for (const auto& c : changes_) {
        if (c.table != t) continue;
        for (const auto& col : c.columns) {
          if (std::find(st.columns.begin(), st.columns.end(), col) == st.columns.end()) {
            st.columns.push_back(col);
          }
        }
      }
      for (const auto& c : changes_) {
        // The lower limit is excluded and the upper one included: a request that sends back the
        // version of its last file does not get those rows again.
        if (c.table != t || c.version <= from || c.version > to) continue;
        for (const auto& row : c.rows) {
          // Cells are placed by column name, since changes to one table may list different columns
          // or list them in another order. A column the change did not have keeps a default cell,
          // as does one for which its row is too short. The search below finds its column because
          // the list was gathered from these same changes.
          std::vector<Cell> cells(st.columns.size());
          for (size_t i = 0; i < c.columns.size() && i < row.size(); ++i) {
            auto at = std::find(st.columns.begin(), st.columns.end(), c.columns[i]);
            cells[static_cast<size_t>(at - st.columns.begin())] = row[i];
          }
          st.rows.push_back(std::move(cells));
          any = true;
        }
      }
      // SQLite cannot create a table without columns, so a table that was never filled gets a
      // placeholder.
      if (st.columns.empty()) st.columns.push_back("unused");
      tables.push_back(std::move(st));
    }
    if (!any && !all) return std::nullopt;
    if (m.kind == Kind::Ts) {
      // Each table of the method gets the same version, even one without rows here, because the
      // counter belongs to the method. The hexadecimal text is in the form that oldTS is read
      // from.
      SqlTable bp{"t_sys_cm_ts", {"com_table", "bk_ts"}, {}};
      for (const auto& t : m.tables) bp.rows.push_back({t, tsText(to)});
      tables.push_back(std::move(bp));
    } else {
      // Both other kinds share this table. Flow fills bk_flow with the number and Date fills
      // bk_datetime with the text; the column not used by the kind stays empty.
      SqlTable bp{"t_sys_cm_breakpoint",
                  {"branch_no", "pos_id", "com_table", "bk_datetime", "bk_flow"},
                  {}};
      for (const auto& t : m.tables) {
        if (m.kind == Kind::Flow) {
          bp.rows.push_back({branchNo_, posId_, t, std::monostate{}, to});
        } else {
          bp.rows.push_back({branchNo_, posId_, t, dateText(to), std::monostate{}});
        }
      }
      tables.push_back(std::move(bp));
    }
    ++sent_[m.name];
    // The counter runs across all methods, so no two files of a catalogue have the same name; the
    // seventh file might be GetZipItemCls_7.
    base = m.name + "_" + std::to_string(++files_);
  }
  // Writing and packing happen after the lock is released, as the chosen rows are copies by now. A
  // slow file therefore does not hold up Put or other requests.
  const std::string file = scratchFile();
  if (!WriteSqliteFile(file, tables).empty()) return std::nullopt;
  std::string bytes = ReadFileBytes(file);
  std::remove(file.c_str());
  return Offer{base + ".zip", MakeZip({{base + ".db", bytes}}, "kwob"), m.prefixed};
}

// The numbers run 100001, 100002 and so on, with the scale item last. Fill and StockListJson count
// along this list to name items, so the order matters. Five digits is the least width: item 100000
// becomes 1100000. The serial and bundle items are not in this list.
std::vector<std::string> SampleStore::ItemNos() const {
  std::vector<std::string> out;
  for (int i = 1; i <= items; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "1%05d", i);
    out.push_back(buf);
  }
  out.push_back(scaleItemNo);
  return out;
}

// The answers are fixed and no balance is kept, so a payment or recharge reported here changes no
// later answer.
void SampleStore::AnswerMemberMoney(FakeBackofficeExchange& fake) const {
  for (const char* path :
       {"api/ZavroPos/IsLimit", "api/ZavroPos/SavCardPlusAmtBySpecial",
        "api/ZavroPos/SavCardAddAmtBySpecial", "api/ZavroPos/SavCardRerutnAddAmtBySpecial",
        "api/ZavroPos/SavCardAddAmtByParamNewPos"})
    fake.SetNameReply(path, 200, R"({"success":true,"message":"","Result":null})");
  fake.SetNameReply("api/ZavroPos/GetSavAmt", 200, R"({"success":true,"message":"","Result":"0"})");
}

// Builds the text by joining strings without escaping, so names and numbers must not contain
// quotes or backslashes.
std::string SampleStore::StockListJson() const {
  std::string out = "[";
  int i = 0;
  for (const std::string& no : ItemNos()) {
    // Counted before the scale item is skipped, to keep step with Fill; otherwise the names could
    // drift from the catalogue's.
    ++i;
    if (no == scaleItemNo) continue;
    const std::string itemName = SampleItemName(i, false);
    // The store's own stock is 10 plus the last digit of the item number, so 100007 has 17 here
    // and 5 in the second branch.
    const int last = no.back() - '0';
    for (const auto& [branch, name, qty] :
         {std::tuple{branchNo, branchName, 10 + last},
          std::tuple{std::string("0002"), std::string("样例分店"), 5}}) {
      if (out.size() > 1) out += ",";
      out += R"({"item_no":")" + no + R"(","item_name":")" + itemName +
             R"(","item_size":"","stock_qty":)" + std::to_string(qty) + R"(,"branch_no":")" +
             branch + R"(","branch_name":")" + name +
             R"(","item_clsno":"","item_brand":"","item_subno":"","unit_no":""})";
    }
  }
  return out + "]";
}

// Six orders of two pieces at 5, so the amount is 10 in each. The first two have state "0" and
// count as new. WD1001 and WD1004 are unpaid with pay type 0; the other four are paid with pay
// type 2. The item is the first of ItemNos, and auto_no runs from 1 to 6.
std::string SampleStore::OrderRowsJson() const {
  const std::string item = ItemNos().front();
  struct Order {
    const char *no, *state;
    int deal, delivery, payType;
    const char* paid;
  } orders[] = {{"WD1001", "0", 0, 0, 0, "0"}, {"WD1002", "0", 1, 0, 2, "1"},
                {"WD1003", "1", 1, 0, 2, "1"}, {"WD1004", "1", 0, 0, 0, "0"},
                {"WD1005", "2", 1, 0, 2, "1"}, {"WD1006", "3", 1, 0, 2, "1"}};
  std::string out = "[";
  int n = 0;
  for (const Order& o : orders) {
    if (out.size() > 1) out += ",";
    out += std::string(R"({"sheet_no":")") + o.no + R"(","item_no":")" + item +
           R"(","item_name":"样例商品","price":5,"real_qty":2,"amt":10,"orderman":"王先生",)" +
           R"("ordertel":"13900000000","send_address":"幸福路1号","oper_date":"2030-01-01",)" +
           R"("IsDownload":")" + o.state + R"(","deal_type":)" + std::to_string(o.deal) +
           R"(,"delivery_type":)" + std::to_string(o.delivery) + R"(,"pay_type":)" +
           std::to_string(o.payType) + R"(,"paystatus":")" + o.paid + R"(","branch_no":")" +
           branchNo + R"(","auto_no":)" + std::to_string(++n) + "}";
  }
  return out + "]";
}

// Reads the store's settings as they stand, so the options must be set before the call. Each Put
// adds a version to the catalogue, and a second call would add the whole store again. Cells are
// matched to the column names by position, so a new column needs its value at the same place in
// each row. At least one cashier is needed.
void SampleStore::Fill(BaseDataCatalogue& c) const {
  c.Put("t_bd_branch_info", {"branch_no", "branch_name", "property", "display_flag"},
        {{branchNo, branchName, std::string("0"), std::string("1")}});
  c.Put("t_sys_pos_status", {"flow_id", "branch_no", "pos_id", "pos_desc", "status"},
        {{int64_t{1}, branchNo, posId, std::string("一号收银台"), std::string("0")}});
  // The first cashier holds every right of the till (one "1" per right number) and may take up
  // to 100.00 off a line; the others only the rights held without a grant.
  std::vector<std::vector<Cell>> opers;
  for (const auto& k : cashiers) {
    // Compares addresses, not names, so the loop variable has to stay a reference; with a copy no
    // cashier would count as the first.
    const bool first = &k == &cashiers.front();
    // The first cashier holds every right, a discount rate of 0 among them: no floor below
    // which a price or a discount needs another cashier's approval.
    opers.push_back({k.id, k.name, gfunc::Encrypt(k.password), std::string("正常"), branchNo,
                     std::string("1"), double{1}, double{first ? 0.0 : 1.0},
                     std::string(first ? 100 : 0, '1'), double{first ? 100.0 : 0.0}});
  }
  c.Put("t_sys_operator",
        {"oper_id", "oper_name", "oper_pw", "oper_status", "branch_no", "cashier_flag",
         "save_discount", "discount_rate", "cashier_grant", "cashier_dct_one"},
        opers);
  c.Put("t_sys_oper_data_grant", {"oper_id", "data_type", "data_no"},
        {{cashiers[0].id, std::string("2"), std::string("01")}});
  // The rows differ in status and in branch, with one salesman under "ALL", so a filter on either
  // column has rows to keep and rows to drop.
  c.Put("t_rm_saleman", {"branch_no", "sale_id", "sale_name", "sale_status"},
        {{branchNo, std::string("9999"), std::string("默认营业员"), std::string("0")},
         {branchNo, std::string("0101"), std::string("王五"), std::string("0")},
         {branchNo, std::string("0102"), std::string("赵六"), std::string("1")},
         {std::string("ALL"), std::string("0103"), std::string("钱七"), std::string("0")}});
  c.Put("t_sys_system", {"sys_var_id", "sys_var_value"},
        {{std::string("pos_prn_title1"), branchName},
         {std::string("cashier_all_use"), std::string("1")},
         {std::string("vrelpay_shopno"), std::string("S0001")},
         // The merchant's accounts at the WeChat Pay and Alipay relays (the relay fakes' own):
         // their write-off keys settle a pending order through them.
         {std::string("wzf_appid"), std::string("wx-app")},
         {std::string("wzf_mch_id"), std::string("wx-mch")},
         {std::string("wzf_sub_mch_id"), std::string("wx-sub")},
         {std::string("wzf_paternerkey"), std::string("wx-merchant-key")},
         {std::string("alipay_appid"), std::string("ali-app")},
         {std::string("alipay_key"), std::string("ali-private-key-of-some-length")},
         {std::string("alipay_public_key"), std::string("ali-public-key-of-more-than-16")},
         {std::string("pos_vip_dct_item"), std::string("1")},
         {std::string("Cloud_merchantId_bak"), std::to_string(memberMerchantId)},
         {std::string("Cloud_privateSecretKey_bak"), memberKey},
         {std::string("Cloud_privateSecretOffset_bak"), memberIv}});
  // Added as a further change to the table filled above, so the usual parameters stay and these
  // three join them.
  if (mallShop)
    c.Put("t_sys_system", {"sys_var_id", "sys_var_value"},
          {{std::string("wx_shopid"), mallShopId},
           {std::string("wxsf_privateSecretKey"), mallKey},
           {std::string("wxsf_privateSecretOffset"), mallIv}});
  // The history now has two rows for vrelpay_shopno, first S0001 and then the empty one. A full
  // download carries both in that order, so this change has to stay after the first.
  if (relaysOnly)
    c.Put("t_sys_system", {"sys_var_id", "sys_var_value"},
          {{std::string("vrelpay_shopno"), std::string("")}});
  if (likeSearch)
    c.Put("t_sys_system", {"sys_var_id", "sys_var_value"},
          {{std::string("pos_vip_IsLike"), std::string("1")}});
  // The type numbers 01 and 02 are repeated in the reference rows below and have to agree with
  // them.
  c.Put("t_rm_vip_type", {"type_id", "type_name", "sale_way", "branch_clsno", "acc_flag"},
        {{std::string("01"), std::string("普通会员"), std::string("1"), std::string("ALL"),
          std::string("1")},
         {std::string("02"), std::string("金卡会员"), std::string("1"), std::string("ALL"),
          std::string("1")}});
  c.Put("t_rm_vip_reference", {"vip_type", "sys_var_id", "sys_var_value"},
        {{std::string("01"), std::string("pos_consume_type"), std::string("4")},
         {std::string("02"), std::string("pos_consume_type"), std::string("4")},
         // One point for every ten yuan of a class that has no points rule of its own.
         {std::string("01"), std::string("pos_consume_score"), std::string("10")},
         {std::string("02"), std::string("pos_consume_score"), std::string("10")}});
  // A recharge offer of every member type: 20.00 more on a recharge from 100.00.
  c.Put("t_rm_vip_saveset",
        {"flow_id", "start_amt", "end_amt", "begin_date", "end_date", "send_amt", "branch_no",
         "viptype_list", "send_type", "acc_type", "send_acc", "sendg_timetype"},
        {{double{1}, double{100}, double{0}, std::string("2020-01-01 00:00:00"),
          std::string("2099-12-31 23:59:59"), double{20}, std::string("ALL"), std::string("ALL"),
          std::string("0"), std::string("0"), double{0}, std::string("1")}});
  // Three shifts around the clock, the night one ending on the next day; the cashier may choose.
  std::vector<std::vector<Cell>> shifts;
  // The last digit follows the time: 06:00:001 is 06:00:00 and a 1. The night shift's end is the
  // one value with a 2, for the next day. Each shift ends at the time the next one starts, so the
  // day has no gap.
  for (const auto& [id, name, value] :
       std::vector<std::array<std::string, 3>>{{"shift_ctrl", "班次控制", "1"},
                                               {"shift_manual", "手工选择班次", "1"},
                                               {"pos_m_starttime", "早班开始", "06:00:001"},
                                               {"pos_m_endtime", "早班结束", "14:00:001"},
                                               {"pos_a_starttime", "中班开始", "14:00:001"},
                                               {"pos_a_endtime", "中班结束", "22:00:001"},
                                               {"pos_n_starttime", "晚班开始", "22:00:001"},
                                               {"pos_n_endtime", "晚班结束", "06:00:002"}}) {
    shifts.push_back({branchNo, id, name, value});
  }
  c.Put("t_sys_system_branch_shift", {"branch_no", "sys_var_id", "sys_var_name", "sys_var_value"},
        shifts);
  c.Put("t_bd_payment_info", {"pay_way", "pay_flag", "pay_name", "rate", "acc_flag", "jf_flag"},
        // Every item earns a member points (vip_acc_flag); of the tenders only cash does (jf_flag).
        {{std::string("RMB"), std::string("0"), std::string("人民币"), double{1}, std::string("0"),
          std::string("1")},
         {std::string("QWX"), std::string("0"), std::string("微信扫码"), double{1},
          std::string("0"), std::string("0")},
         {std::string("QZF"), std::string("0"), std::string("支付宝扫码"), double{1},
          std::string("0"), std::string("0")},
         {std::string("QUP"), std::string("0"), std::string("云闪付"), double{1}, std::string("0"),
          std::string("0")},
         {std::string("CRD"), std::string("0"), std::string("银联扫码"), double{1},
          std::string("0"), std::string("0")},
         {std::string("WXF"), std::string("0"), std::string("微信"), double{1}, std::string("0"),
          std::string("0")},
         {std::string("ZFB"), std::string("0"), std::string("支付宝"), double{1}, std::string("0"),
          std::string("0")},
         {std::string("SAV"), std::string("0"), std::string("储值卡"), double{1}, std::string("0"),
          std::string("0")},
         {std::string("SHP"), std::string("0"), std::string("优惠券"), double{1}, std::string("0"),
          std::string("0")},
         // Two tenders of the payment screen's further keys: a cheque, and dollars at 0.92 yuan.
         {std::string("CHQ"), std::string("0"), std::string("支票"), double{1}, std::string("0"),
          std::string("0")},
         {std::string("USD"), std::string("0"), std::string("美元"), 0.92, std::string("0"),
          std::string("0")}});
  // The three classes have no parent. Their numbers are used again by the items and the plans
  // below: odd items are in 01, even ones in 02 and the scale item in 03.
  c.Put("t_bd_item_cls", {"item_clsno", "item_clsname", "item_flag", "cls_parent", "display_flag"},
        {{std::string("01"), std::string("饮料"), std::string("0"), std::string(""),
          std::string("1")},
         {std::string("02"), std::string("零食"), std::string("0"), std::string(""),
          std::string("1")},
         {std::string("03"), std::string("生鲜"), std::string("0"), std::string(""),
          std::string("1")}});
  // Every item's price may be changed at the till (with right 3).
  std::vector<std::vector<Cell>> items, barcodes, prices;
  int i = 0;
  for (const auto& no : ItemNos()) {
    ++i;
    const bool scale = no == scaleItemNo;
    // The price rises by 0.50 per item from 2.00 for the first. The plans below rely on this: item
    // 15 costs 1.5 + 7.5 = 9.00 and item 17 costs 1.5 + 8.5 = 10.00, and both are odd and so in
    // class 01.
    const double price = scale ? 12.80 : 1.5 + i * 0.5;
    const std::string cls = scale ? "03" : (i % 2 ? "01" : "02");
    const std::string name = SampleItemName(i, scale);
    items.push_back({no, no, name, name, cls, std::string(scale ? "千克" : "个"), price,
                     price * 0.7, price, price * 0.95, std::string(scale ? "1" : "0"),
                     std::string("1"), std::string("1"), int64_t{i}, std::string("1"),
                     std::string("0"), std::string("0"), std::string("1")});
    char code[32];
    // Thirteen digits for items up to 999999, the last six being the counter: item 7 has
    // 6900000000007. The scale item gets no barcode.
    std::snprintf(code, sizeof code, "6900000%06d", i);
    if (!scale) barcodes.push_back({no, std::string(code), int64_t{i}});
    // Items 40, 50, 60 and so on have a second barcode with another prefix, such as 6910000000040,
    // so looking up either code leads to the same item.
    if (!scale && i > 35 && i % 10 == 0) {
      std::snprintf(code, sizeof code, "6910000%06d", i);
      barcodes.push_back({no, std::string(code), int64_t{i}});
    }
    // The branch price repeats the prices of the item row, so both tables give the same price; a
    // change to one formula has to be made in the other.
    prices.push_back({branchNo, no, price, price * 0.7, price, price * 0.95, std::string("0")});
  }
  // A phone sold by serial number, and a gift box bundling one of the first item and two of the
  // second: sold by item number (no barcode), in the drinks class.
  for (const auto& [no, name, price, combine, serial] :
       std::vector<std::tuple<std::string, std::string, double, std::string, std::string>>{
           {SerialItemNo(), "序列号手机", 99.0, "0", "1"},
           {BundleItemNo(), "礼盒套装", 20.0, "1", "0"}}) {
    // Goes on counting after the scale item, which keeps PkId unique: in a store of 50 items the
    // scale item is 51, the phone 52 and the gift box 53.
    ++i;
    items.push_back({no, no, name, name, std::string("01"), std::string("个"), price, price * 0.7,
                     price, price * 0.95, std::string("0"), std::string("1"), std::string("1"),
                     int64_t{i}, std::string("1"), combine, serial, std::string("1")});
    prices.push_back({branchNo, no, price, price * 0.7, price, price * 0.95, std::string("0")});
  }
  c.Put("t_bd_item_info",
        {"item_no", "item_subno", "item_name", "item_subname", "item_clsno", "unit_no", "price",
         "base_price", "sale_price", "vip_price", "measure_flag", "status", "display_flag", "PkId",
         "change_price", "combine_sta", "base_sn_flag", "vip_acc_flag"},
        items);
  // The parts are named by fixed numbers, so the store needs at least two items for both to be in
  // the catalogue.
  c.Put("t_bd_item_combsplit", {"comb_item_no", "item_no", "item_qty", "relation_px", "PkId"},
        {{BundleItemNo(), std::string("100001"), double{1}, std::string("1"), int64_t{1}},
         {BundleItemNo(), std::string("100002"), double{2}, std::string("2"), int64_t{2}}});
  c.Put("t_bd_item_barcode", {"item_no", "item_barcode", "PkId"}, barcodes);
  c.Put("t_pc_branch_price",
        {"branch_no", "item_no", "price", "base_price", "sale_price", "vip_price", "sale_flag"},
        prices);
  // The till's plans: a special price of 10.00 less 15 % on the item sold at 10.00 (class 01),
  // 20 % off the class of snacks (02), which that item is not in, at the total 10.00 off fresh
  // goods (03) worth 100.00 or more, once, and at the total two pieces of item 100015 (9.00)
  // at 8.00.
  const std::string from = "2020-01-01 00:00:00", to = "2099-12-31 23:59:59";
  // The range flag has to suit the detail rows below: plans with "I" name an item in ITEM1, plans
  // with "C" name a class in CLS1. The approval date is the start date, so the plans are approved
  // from their first day.
  auto plan = [&](const char* no, const char* name, const char* rule, const char* range) {
    // The limited special price is sold up to its quantity (card limit "2").
    const std::string cardLimit = std::string(no) == "PS0002" ? "2" : "";
    return std::vector<Cell>{std::string(no),
                             std::string(name),
                             std::string(rule),
                             std::string(range),
                             std::string("1"),
                             std::string("1111111"),
                             from,
                             to,
                             std::string("ALL"),
                             from,
                             cardLimit};
  };
  c.Put("t_pub_plan_master",
        {"plan_no", "plan_name", "rule_no", "range_flag", "approve_flag", "week", "begin_date",
         "end_date", "vip_type", "confirm_date", "card_limit"},
        {plan("PS0001", "样例特价", "PS", "I"), plan("DD0001", "零食八折", "DD", "C"),
         plan("FR0001", "生鲜满100减10", "FR", "C"), plan("PS0002", "限量特价", "PS", "I")});
  auto detail = [](const char* no, const std::string& para, const std::string& val) {
    return std::vector<Cell>{std::string(no), int64_t{1}, para, val};
  };
  // The parameters of a plan are separate rows joined by its number, with values as text. PS0001
  // gives 10.00 x 0.85 = 8.50. DD0001 turns item 100002 from 2.50 into 2.00. For FR0001, 7 kg at
  // 12.80 is 89.60 and gets nothing, while 8 kg is 102.40 and comes down to 92.40.
  c.Put(
      "t_pub_plan_detail", {"plan_no", "row_id", "rule_para", "rule_val"},
      {detail("PS0001", "ITEM1", SpecialPriceItemNo()), detail("PS0001", "R1", "10"),
       detail("PS0001", "DIS1", "0.85"), detail("DD0001", "CLS1", "02"),
       detail("DD0001", "R1", "0.8"), detail("FR0001", "CLS1", "03"), detail("FR0001", "T1", "100"),
       detail("FR0001", "R1", "10"), detail("PS0002", "ITEM1", LimitedPriceItemNo()),
       detail("PS0002", "R1", "8"), detail("PS0002", "T1", "2")});
}

// This number and the next are tied to the price formula in Fill, and they exist in the catalogue
// from a store size of 17 and 15 items.
std::string SampleStore::SpecialPriceItemNo() const { return "100017"; }
std::string SampleStore::LimitedPriceItemNo() const { return "100015"; }
// The serial and bundle numbers begin with 3 and 4, so they cannot meet the numbers counted up by
// ItemNos, which begin with 1.
std::string SampleStore::SerialItemNo() const { return "300001"; }
std::string SampleStore::BundleItemNo() const { return "400001"; }

}  // namespace zavropos::fakes
