// The platform fake's base-data actions, answered from the sample store's rows.
#include "tests/fakes/cloud/fake_cloud_download.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "tests/fakes/cloud/sample_cloud.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::fakes {
namespace {

using Json = FakeCloudBaseData::Json;

// Reads a sample store's rows from a temporary database into memory once, then answers base-data
// requests from those copies. Install() registers handlers that lead to answer(), which counts the
// attempt, tries planted faults, then the fixed tables, then the paged items, barcodes and
// combinations and the plans. Items and deletions carry the stamp at which they changed, so a
// request with an older stamp gets just the later changes. The calls that change items raise that
// stamp under the mutex answer() holds. The handlers keep a bare pointer to this object, so it
// must outlive the requests.
std::string reply(int code, const std::string& message, Json data) {
  return Json{{"ErrorCode", ""},
              {"ModifyTime", ""},
              {"Code", code},
              {"Message", message},
              {"Data", std::move(data)}}
      .dump();
}

// The reply around a Data text made already: an item page runs to megabytes, and its rows are
// kept as text, so a page is joined, not built and dumped.
std::string replyAround(const std::string& data) {
  std::string text = reply(0, "", nullptr);  // ends in "null}"
  // Starting five from the end and replacing four characters swaps the null and leaves the closing
  // brace. This relies on Data being the last key, an order that ordered_json keeps.
  text.replace(text.size() - 5, 4, data);
  return text;
}

// A failed select gives an empty list, just as an empty table does. The text in `where` is
// appended right after the table name, so it needs its own leading space.
template <class R>
std::vector<Json> rowsOf(db::Database& item, const std::string& where = "") {
  std::vector<Json> out;
  auto rows = item.Select<R>("select * from " + std::string(R::TableName()) + where);
  if (!rows.ok()) return out;
  for (const auto& r : *rows) out.push_back(model::ToJson(r));
  return out;
}

Json arrayOf(std::vector<Json> rows) {
  Json a = Json::array();
  for (auto& r : rows) a.push_back(std::move(r));
  return a;
}

// A missing key or a value that is not an integer, such as the text "5", reads as 0, which the
// paging code takes as "from the start" or "default page size". The contains() check has to come
// first, because a const object must not be indexed by a key it lacks.
int64_t intOf(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key)) return 0;
  const Json& v = body[key];
  return v.is_number_integer() ? v.get<int64_t>() : 0;
}

// The base actions and the record type of their rows.
constexpr const char* kBaseActions[] = {
    "system/systeminfos", "item/branchinfo",  "item/operatorinfos", "item/paymentinfos",
    "item/basecodes",     "item/categories",  "item/brands",        "member/categories",
    "item/salemans",      "item/sellingquery"};

}  // namespace

FakeCloudBaseData::FakeCloudBaseData(const SampleStore& store, const SampleCloudAccount& account)
    : branchNo_(store.branchNo) {
  static std::atomic<int> serial{0};
  // The process id keeps parallel test processes apart, and the serial keeps several instances
  // within one process apart.
  const auto path =
      std::filesystem::temp_directory_path() /
      ("zavro-cloud-base-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".db");
  error_ = SeedCloudItemDb(path.string(), store, account);
  if (error_.empty()) {
    auto opened = db::Database::Open(path.string());
    if (!opened.ok()) {
      error_ = opened.status().message();
    } else {
      db::Database& item = **opened;
      base_["system/systeminfos"] = arrayOf(rowsOf<model::CySysSystem>(item));
      auto branches = rowsOf<model::TBdBranchInfo>(item);
      // The branch is a single record, not a list. answer() later reads this shape to choose
      // between an empty object and an empty array.
      base_["item/branchinfo"] = branches.empty() ? Json::object() : branches.front();
      base_["item/operatorinfos"] = arrayOf(rowsOf<model::TSysOperator>(item));
      base_["item/paymentinfos"] = arrayOf(rowsOf<model::TBdPaymentInfo>(item));
      base_["item/basecodes"] = arrayOf(rowsOf<model::TBdBaseCode>(item));
      base_["item/categories"] = arrayOf(rowsOf<model::TbdItemCls>(item));
      base_["item/brands"] = arrayOf(rowsOf<model::TBdItemBrand>(item));
      base_["member/categories"] = arrayOf(rowsOf<model::TRmVipType>(item));
      base_["item/salemans"] = arrayOf(rowsOf<model::TRmSaleman>(item));
      // Without ifnull a row whose item_type is null would be dropped, since comparing null with
      // '1' is not true in SQL.
      base_["item/sellingquery"] =
          arrayOf(rowsOf<model::CyTSysPluKey>(item, " where ifnull(item_type, '') <> '1'"));
      // Items go first because this moves nextPkId_ past their ids; the barcodes and then the
      // combinations go on from there. If the highest item id is 50, the first barcode gets 51.
      // The ascending numbers are what paged() searches by.
      loadItemsLocked(rowsOf<model::TBdItemInfo>(item));
      for (auto& r : rowsOf<model::TBdItemBarcode>(item)) {
        r["PkId"] = nextPkId_++;
        barcodes_.push_back(std::move(r));
      }
      for (auto& r : rowsOf<model::TBdItemCombsplit>(item)) {
        r["PkId"] = nextPkId_++;
        combinations_.push_back(std::move(r));
      }
      auto masters = item.Select<model::TPubPlanMaster>("select * from t_pub_plan_master");
      if (masters.ok()) {
        for (auto& m : *masters) {
          const db::Args key{m.PlanNo};
          if (auto d = item.Select<model::TPubPlanDetail>(
                  "select * from t_pub_plan_detail where plan_no = ?", key);
              d.ok())
            m.CyPlanDetails = *d;
          if (auto s = item.Select<model::TPubPlanSendext>(
                  "select * from t_pub_plan_sendext where plan_no = ?", key);
              s.ok())
            m.CyPlanSendexts = *s;
          if (auto t = item.Select<model::TPubPlanMulTime>(
                  "select * from t_pub_plan_multime where plan_no = ?", key);
              t.ok())
            m.CyPlanMulTime = *t;
          // Converted after the three child lists are filled, since later changes to the record
          // would not reach the JSON. A child select that fails leaves its list unfilled, and the
          // plan is still served.
          plans_.push_back(model::ToJson(m));
        }
      }
    }
  }
  std::error_code ec;
  // The rows are in memory now, so the database file and its side files can go. The error_code
  // overload keeps a side file that does not exist from throwing.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path.string() + suffix, ec);
}

void FakeCloudBaseData::loadItemsLocked(const std::vector<Json>& rows) {
  items_.clear();
  for (const auto& r : rows) {
    Json row = r;
    int64_t id = row.value("PkId", int64_t{0});
    // nextPkId_ stays above every id stored so far, so it is free to replace an id that is
    // missing, not positive or a duplicate: rows with ids 3, 3 and 0 are stored as 3, 4 and 5.
    if (id <= 0 || items_.count(id)) id = nextPkId_;
    nextPkId_ = std::max(nextPkId_, id + 1);
    row["PkId"] = id;
    // The text is dumped after PkId is set, so that the id inside a page agrees with the map key
    // that paging runs by.
    items_[id] = Item{row, stamp_, row.dump()};
  }
}

void FakeCloudBaseData::Install(FakeCloudPlatform& platform) {
  std::vector<std::string> actions(std::begin(kBaseActions), std::end(kBaseActions));
  for (const char* a : {"item/infos", "item/itemdetails", "item/barcodes", "item/promotions"})
    actions.emplace_back(a);
  for (const auto& action : actions) {
    // The action is captured by value, as the loop's vector is gone by the time a request arrives.
    platform.Serve(action, [this, action](const CloudRequest& r) {
      return Reply{200, answer(action, r.body), "application/json"};
    });
  }
}

std::string FakeCloudBaseData::answer(const std::string& action, const Json& body) {
  std::lock_guard lock(mutex_);
  const int attempt = ++attempts_[action];
  if (auto f = faults_.find(action); f != faults_.end()) {
    if (auto a = f->second.find(attempt); a != f->second.end()) return a->second;
  }
  const bool empty = empty_.count(action) > 0;
  if (auto b = base_.find(action); b != base_.end()) {
    // The empty answer keeps the table's shape: {} for the branch record, [] for the lists.
    if (empty) return reply(0, "", b->second.is_object() ? Json::object() : Json::array());
    return reply(0, "", b->second);
  }
  if (action == "item/infos") {
    if (!empty) return replyAround(items(body));
    return reply(
        0, "",
        Json{{"Data", Json::array()}, {"Timestamp", stamp_}, {"DeletedItemIds", Json::array()}});
  }
  if (action == "item/barcodes")
    return reply(0, "", empty ? Json::array() : paged(barcodes_, body));
  if (action == "item/itemdetails")
    return reply(0, "", empty ? Json::array() : paged(combinations_, body));
  if (action == "item/promotions") {
    const int64_t asked = intOf(body, "DownloadTimeStamp");
    // The plans go out as a whole set or not at all. At planStamp_ 1, a request from 0 gets them
    // and a request from 1 gets an empty list until TouchPlans() makes the stamp 2.
    Json data{{"DownloadTimeStamp", planStamp_},
              {"Promotions", empty || asked >= planStamp_ ? Json::array() : plans_}};
    return reply(0, "", data);
  }
  return reply(0, "", nullptr);
}

std::string FakeCloudBaseData::items(const Json& body) {
  const int64_t start = intOf(body, "StartId");
  const int64_t from = intOf(body, "Timestamp");
  int64_t count = intOf(body, "RequestCount");
  if (count <= 0) count = 10000;
  std::string page = "[";
  int64_t n = 0;
  // StartId is the last id the caller already has, so the page begins at the first greater one.
  // With ids 1 to 5, all newer than the stamp asked for, and a count of 2, StartId 0 gives 1 and
  // 2, and StartId 2 gives 3 and 4.
  for (auto it = items_.upper_bound(start); it != items_.end(); ++it) {
    // Items not changed since the stamp asked for are passed over before the count is checked, so
    // they take no room in the page.
    if (it->second.stamp <= from) continue;
    if (n >= count) break;
    if (n++ > 0) page += ',';
    page += it->second.text;
  }
  page += ']';
  Json deleted = Json::array();
  // A first page lists the deletions since the stamp asked for; later pages only items.
  if (start == 0)
    for (const auto& [id, stamp] : deleted_)
      if (stamp > from) deleted.push_back(id);
  // Joined by hand because the rows are JSON text already; replayAround() then puts the result in
  // place as it is.
  return "{\"Data\":" + page + ",\"Timestamp\":" + std::to_string(stamp_) +
         ",\"DeletedItemIds\":" + deleted.dump() + "}";
}

// The binary search needs rows in ascending PkId order, which both the constructor and SetItems()
// provide. Change stamps play no part here: the whole list is walked page by page until an empty
// one.
Json FakeCloudBaseData::paged(const std::vector<Json>& rows, const Json& body) const {
  const int64_t start = intOf(body, "StartId");
  int64_t count = intOf(body, "RequestCount");
  if (count <= 0) count = 2000;
  // The rows run by PkId: the page starts after the last one asked for.
  auto it = std::partition_point(rows.begin(), rows.end(), [&](const Json& r) {
    return r.value("PkId", int64_t{0}) <= start;
  });
  Json page = Json::array();
  for (; it != rows.end() && static_cast<int64_t>(page.size()) < count; ++it) page.push_back(*it);
  return page;
}

void FakeCloudBaseData::SetItems(int n) {
  std::lock_guard lock(mutex_);
  ++stamp_;
  items_.clear();
  barcodes_.clear();
  // Ids start again at 1, so old deletions must go too; otherwise a first page could list an id as
  // deleted that now belongs to a generated item.
  deleted_.clear();
  nextPkId_ = 1;
  Json cls = base_["item/categories"];
  const std::string clsNo = cls.is_array() && !cls.empty() ? cls[0].value("item_clsno", "") : "";
  for (int i = 1; i <= n; ++i) {
    char no[16];
    std::snprintf(no, sizeof no, "G%06d", i);
    model::TBdItemInfo item;
    item.ItemNo = no;
    item.ItemSubno = no;
    item.ItemName = std::string("生成商品") + no;
    item.ItemClsno = clsNo;
    item.UnitNo = "个";
    item.Price = 5;
    // Prices cycle through 8 to 57: item 7 costs 15 and item 50 is back at 8. The member price
    // below is one less.
    item.SalePrice = static_cast<float>(8 + i % 50);
    item.VipPrice = item.SalePrice - 1;
    item.BasePrice = 6;
    item.SaleFlag = "0";
    item.PkId = nextPkId_++;
    Json itemRow = model::ToJson(item);
    std::string text = itemRow.dump();
    items_[item.PkId] = Item{std::move(itemRow), stamp_, std::move(text)};
    model::TBdItemBarcode code;
    code.ItemNo = no;
    char bar[24];
    // Two fixed digits and eleven padded ones make 13 characters: item 7 gets "6900000000007".
    std::snprintf(bar, sizeof bar, "69%011d", i);
    code.ItemBarcode = bar;
    Json row = model::ToJson(code);
    // These ids repeat the items' ids, which does no harm because the two lists are paged
    // separately; they only have to ascend.
    row["PkId"] = i;
    barcodes_.push_back(std::move(row));
  }
}

void FakeCloudBaseData::ChangePrice(const std::string& itemNo, double price) {
  std::lock_guard lock(mutex_);
  ++stamp_;
  for (auto& [id, item] : items_) {
    if (item.row.value("item_no", "") != itemNo) continue;
    item.row["sale_price"] = price;
    // Pages are joined from this text, not from the row, so without a new dump the old price would
    // still be sent.
    item.text = item.row.dump();
    item.stamp = stamp_;
  }
}

void FakeCloudBaseData::DeleteItem(const std::string& itemNo) {
  std::lock_guard lock(mutex_);
  ++stamp_;
  for (auto it = items_.begin(); it != items_.end(); ++it) {
    if (it->second.row.value("item_no", "") != itemNo) continue;
    // Noted before the erase, which invalidates the iterator; the return right after keeps the
    // loop from advancing it. A deletion at stamp 3 is listed for a request from 2 but not for one
    // from 3.
    deleted_[it->first] = stamp_;
    items_.erase(it);
    return;
  }
}

void FakeCloudBaseData::TouchPlans() {
  std::lock_guard lock(mutex_);
  ++planStamp_;
}

void FakeCloudBaseData::Fail(const std::string& action, int attempt, std::string body) {
  std::lock_guard lock(mutex_);
  // The requests already received are added, so the attempt counts from now: after four requests,
  // attempt 1 plants the fault on the fifth.
  faults_[action][attempts_[action] + attempt] = std::move(body);
}

void FakeCloudBaseData::AnswerEmpty(const std::string& action, bool on) {
  std::lock_guard lock(mutex_);
  if (on) {
    empty_.insert(action);
  } else {
    empty_.erase(action);
  }
}

int FakeCloudBaseData::Asked(const std::string& action) const {
  std::lock_guard lock(mutex_);
  auto it = attempts_.find(action);
  return it == attempts_.end() ? 0 : it->second;
}

Json FakeCloudBaseData::Rows(const std::string& action) const {
  std::lock_guard lock(mutex_);
  auto it = base_.find(action);
  // Null when the action has no table in base_, which is also the case after a failed load.
  return it == base_.end() ? Json() : it->second;
}

int64_t FakeCloudBaseData::ItemStamp() const {
  std::lock_guard lock(mutex_);
  return stamp_;
}

std::string FakeCloudBaseData::ItemName(const std::string& itemNo) const {
  std::lock_guard lock(mutex_);
  for (const auto& [id, item] : items_)
    if (item.row.value("item_no", std::string()) == itemNo)
      return item.row.value("item_name", std::string());
  return "";
}

void FakeCloudBaseData::SetSystemParam(const std::string& id, const std::string& value) {
  model::CySysSystem param;
  param.SysVarId = id;
  param.SysVarValue = value;
  Json row = model::ToJson(param);
  // The id column's name is taken from the first key of the record's JSON, so this depends on
  // model::ToJson writing SysVarId first.
  const std::string key = row.begin().key();
  std::lock_guard lock(mutex_);
  Json& rows = base_["system/systeminfos"];
  if (!rows.is_array()) rows = Json::array();
  for (Json& r : rows) {
    if (r.is_object() && r.contains(key) && r[key] == id) {
      // The whole row is replaced, so its other fields take the values of a freshly made record.
      r = std::move(row);
      return;
    }
  }
  rows.push_back(std::move(row));
}

}  // namespace zavropos::fakes
