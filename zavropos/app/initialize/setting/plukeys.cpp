// The preset PLU keys of the sale screen: rows of t_sys_plukey of item_type "1", listed, saved as
// a whole set, and the item search of the preset page.
#include <map>
#include <mutex>

#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/setting/internal.h"
#include "zavropos/app/initialize/setting/setting.h"

namespace zavropos::setting {
namespace {

using Json = nlohmann::ordered_json;

// The preset keys as last read or saved; SavePLUKey removes those missing from a new set.
std::mutex PluKeyLock;
// Guarded by PluKeyLock. It begins empty, so a save before the first GetPLUKey adds or updates
// keys but deletes none.
std::vector<model::TSysPluKey> PluKeyList;

// Separate from PluKeyLock, so setting the callback need not wait for a running save. SavePLUKey
// takes this one while holding PluKeyLock; taking them the other way round elsewhere could
// deadlock.
std::mutex callbackMu;
std::function<void()> pluKeyCallback;

// The columns of an item the search answers.
struct FoundItem {
  std::string ItemNo;
  std::string ItemSubno;
  std::string ItemName;
};

}  // namespace
}  // namespace zavropos::setting

namespace zavropos::model {
// Ties the members to the column names, so Select can fill a FoundItem and ToJson can answer it
// under the same names. A specialisation has to stand in the template's own or an enclosing
// namespace, hence the break in zavropos::setting.
template <>
struct Describe<setting::FoundItem> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &setting::FoundItem::ItemNo, "item_no", "", "item_no"},
             Field{"ItemSubno", &setting::FoundItem::ItemSubno, "item_subno", "", "item_subno"},
             Field{"ItemName", &setting::FoundItem::ItemName, "item_name", "", "item_name"});
};
}  // namespace zavropos::model

namespace zavropos::setting {

// Passing nullptr removes the callback, but a save that has already copied the old one may still
// run it afterwards.
void SetPluKeyCallback(std::function<void()> callback) {
  std::lock_guard lock(callbackMu);
  pluKeyCallback = std::move(callback);
}

model::ResultData GetPLUKey() {
  std::vector<model::TSysPluKey> rows;
  model::ResultData out;
  auto db = db::ItemDb();
  if (!db) {
    logger::Error("%s", "数据库连接未初始化,读取预设商品数据失败!");
    out = model::ResultData::Fail(400, "数据库连接未初始化,读取预设商品数据失败!");
  } else {
    auto read = db->Select<model::TSysPluKey>(
        "select * from t_sys_plukey where item_type = ? order by item_sort, item_no", {"1"});
    if (!read.ok()) {
      logger::Error("读取预设商品数据出错:%+v", WithStack(read.status()));
      out = model::ResultData::Fail(400, "读取预设商品数据失败!");
    } else {
      rows = std::move(*read);
      Json list = Json::array();
      for (const auto& r : rows) list.push_back(model::ToJson(r));
      out = model::ResultData::Ok(std::move(list));
    }
  }
  std::lock_guard lock(PluKeyLock);
  // After a failed read rows is still empty, so the list is cleared and the next save deletes
  // nothing on the strength of old data.
  PluKeyList = std::move(rows);
  return out;
}

model::ResultData SavePLUKey(std::vector<model::TSysPluKey> keys) {
  std::lock_guard lock(PluKeyLock);
  // Marks the known keys as removed, then unmarks those in the new set. With A and B known and B
  // and C saved, A stays true while B and C are false, so A alone is deleted.
  std::map<std::string, bool> removed;
  for (const auto& k : PluKeyList) removed[k.ItemNo] = true;
  for (auto& k : keys) {
    k.ItemType = "1";
    removed[k.ItemNo] = false;
  }
  auto db = db::ItemDb();
  if (!db) {
    logger::Error("%s", "数据库连接未初始化,保存失败!");
    return model::ResultData::Fail(400, "数据库连接未初始化,保存失败!");
  }
  // Upserts and deletes share one transaction, so a failed delete also takes back the keys just
  // written.
  Status st = db->Transaction([&](db::Conn& tx) -> Status {
    // The key is item_no, so a best-seller row of the same item becomes this preset key.
    if (!keys.empty()) {
      if (Status s = tx.UpsertBatch(std::span<const model::TSysPluKey>(keys)); !s.ok()) return s;
    }
    for (const auto& [itemNo, gone] : removed) {
      if (!gone) continue;
      // The type is checked as well, so an item whose row has since changed to another type is
      // left alone.
      auto r =
          tx.Exec("delete from t_sys_plukey where item_no = @item_no and item_type = @item_type",
                  {itemNo, "1"});
      if (!r.ok()) return r.status();
    }
    return Status();
  });
  if (!st.ok()) {
    logger::Error("保存预设商品数据失败:%+v", WithStack(st));
    return model::ResultData::Fail(400, "保存失败!");
  }
  std::function<void()> callback;
  {
    std::lock_guard cb(callbackMu);
    callback = pluKeyCallback;
  }
  if (callback) {
    // Run as a task because PluKeyLock is still held here and is not recursive: a callback that
    // called GetPLUKey on this thread would deadlock.
    internal::Background().Spawn([callback] { gfunc::CatchPanic(3, callback); });
  }
  // Moved only after the commit: the transaction reads keys, and a failed save must keep the old
  // list for the next try.
  PluKeyList = std::move(keys);
  return model::ResultData::Ok(nullptr, "保存成功!");
}

model::ResultData SearchItemInfo(const std::string& text) {
  if (text.empty()) return model::ResultData::Fail(400, "查找内容不能为空!");
  auto db = db::ItemDb();
  if (!db) {
    logger::Error("%s", "数据库连接未初始化,查找失败!");
    return model::ResultData::Fail(400, "数据库连接未初始化,查找失败!");
  }
  auto rows = db->Select<FoundItem>(
      "select item_no, item_subno, item_name from t_bd_item_info "
      "where item_no=@item_no or item_subno=@item_no limit 2",
      {text});
  if (!rows.ok()) {
    logger::Error("查找商品信息出错:%+v", WithStack(rows.status()));
    return model::ResultData::Fail(400, "查找商品信息失败!");
  }
  if (rows->empty()) return model::ResultData::Fail(400, "未查找到商品信息!");
  // A text can be one item's number and another's sub-number. For S1, with rows X1 (sub-number S1)
  // and S1, the second row is picked because its number equals the text. Otherwise the first row
  // stands.
  const FoundItem* pick = &rows->front();
  if (rows->size() == 2 && (*rows)[0].ItemNo != text && (*rows)[1].ItemNo == text) {
    pick = &(*rows)[1];
  }
  return model::ResultData::Ok(model::ToJson(*pick));
}

}  // namespace zavropos::setting
