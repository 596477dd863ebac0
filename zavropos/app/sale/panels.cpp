// The touch panels of the sale screen: the class bar (with the AI and preset pseudo classes), the
// goods of a class a page at a time, the quick-code search, the preset keys, and the refresh of
// the bar and the keys after the settings saved new keys. Every query reads item.db with bound
// values; a class number or search text is a LIKE literal, its "%" and "_" escaped.
#include "zavropos/app/sale/panels.h"

#include <atomic>
#include <mutex>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {

// One row of the panels' joins: an item button, with the preset key's own columns.
struct PanelRow {
  std::string ItemNo;
  std::string ItemName;
  std::string UnitNo;
  float SalePrice = 0;
  std::string ItemClsno;
  std::string ItemType;
  int32_t ItemSort = 0;
  std::string PluKey;
  std::string Memo;
};

}  // namespace zavropos::sale

namespace zavropos::model {
template <>
struct Describe<sale::PanelRow> {
  using R = sale::PanelRow;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"ItemNo", &R::ItemNo, "item_no", "", ""},
                                        Field{"ItemName", &R::ItemName, "item_name", "", ""},
                                        Field{"UnitNo", &R::UnitNo, "unit_no", "", ""},
                                        Field{"SalePrice", &R::SalePrice, "sale_price", "", ""},
                                        Field{"ItemClsno", &R::ItemClsno, "item_clsno", "", ""},
                                        Field{"ItemType", &R::ItemType, "item_type", "", ""},
                                        Field{"ItemSort", &R::ItemSort, "item_sort", "", ""},
                                        Field{"PluKey", &R::PluKey, "plu_key", "", ""},
                                        Field{"Memo", &R::Memo, "memo", "", ""});
};
}  // namespace zavropos::model

namespace zavropos::sale {
namespace {

using model::ItemBtn;
using model::PluKeyBtn;

constexpr const char* kAiClass = "aimatch";
constexpr const char* kPresetClass = "yushe";

// Requests of the AI class in this run: the first answers an empty panel, since nothing can have
// been recognised before the screen showed.
std::atomic<int64_t> aiClassRequests{0};

ItemBtn itemButton(const PanelRow& r, bool withClass) {
  ItemBtn b;
  b.ItemNo = r.ItemNo;
  b.ItemName = r.ItemName;
  b.UnitNo = r.UnitNo;
  b.SalePrice = r.SalePrice;
  if (withClass) b.Clsno = r.ItemClsno;
  return b;
}

PluKeyBtn keyButton(const PanelRow& r) {
  PluKeyBtn b;
  b.ItemNo = r.ItemNo;
  b.ItemName = r.ItemName;
  b.ItemType = r.ItemType;
  b.ItemSort = r.ItemSort;
  b.PluKey = r.PluKey;
  b.Memo = r.Memo;
  b.UnitNo = r.UnitNo;
  b.SalePrice = r.SalePrice;
  return b;
}

// A branch-price row that allows the sale: its flag neither "1" nor "2".
constexpr const char* kSaleAllowed = "coalesce(p.sale_flag, '') not in ('1', '2')";

// The preset keys priced for the branch, in their order.
Result<std::vector<PanelRow>> presetRows() {
  auto db = ItemDbHandle();
  if (!db.ok()) return db.status();
  return (*db)->Select<PanelRow>(
      std::string("select k.item_no, coalesce(nullif(k.item_name, ''), i.item_name) as item_name, "
                  "k.item_type, k.item_sort, k.plu_key, k.memo, i.unit_no, p.sale_price, "
                  "i.item_clsno from t_sys_plukey k "
                  "inner join t_pc_branch_price p on p.branch_no = ? and p.item_no = k.item_no "
                  "inner join t_bd_item_info i on i.item_no = k.item_no where ") +
          kSaleAllowed + " order by k.item_sort, k.item_no",
      {gvar::CurBranchNo.Get()});
}

// A page of `size` rows from row `page` x `size` (both below zero count as zero).
struct Page {
  int64_t limit = 0, offset = 0;
};
Page pageOf(int pageSize, int page) {
  Page p;
  p.limit = pageSize > 0 ? pageSize : 0;
  p.offset = page > 0 ? p.limit * page : 0;
  return p;
}

// The items behind a panel's condition (on t_bd_item_info i and t_pc_branch_price p, which the
// condition's values `args` fill): a page of them in item order and the count of all.
std::tuple<Outcome, std::vector<PanelRow>, int> pagedItems(const std::string& condition,
                                                           db::Args args, int pageSize, int page) {
  std::string grant;
  if (Outcome g = setItemInfoGrant(grant, args, "i"); !g.ok) return {g, {}, 0};
  auto db = ItemDbHandle();
  if (!db.ok()) return {DbFailure("查询指定类别的商品信息出错!", db.status()), {}, 0};
  // The items lead the join (SQLite keeps the left table of a cross join outside): the
  // conditions are on them, and each one's price is then a look-up by key. Led by the branch's
  // prices instead, a count would visit every item of the branch through its key.
  const std::string from =
      " from t_bd_item_info i cross join t_pc_branch_price p on p.branch_no = ? and "
      "p.item_no = i.item_no where " +
      condition + grant;
  db::Args withBranch = {gvar::CurBranchNo.Get()};
  withBranch.insert(withBranch.end(), args.begin(), args.end());
  const Page p = pageOf(pageSize, page);
  db::Args paged = withBranch;
  paged.emplace_back(p.limit);
  paged.emplace_back(p.offset);
  paged.emplace_back(gvar::CurBranchNo.Get());
  // The page's numbers first, so that only its own item rows are read.
  auto rows = (*db)->Select<PanelRow>(
      "select i.item_no, i.item_name, i.unit_no, p.sale_price, i.item_clsno from (select "
      "i.item_no" +
          from +
          " order by i.item_no limit ? offset ?) k cross join t_bd_item_info i on i.item_no = "
          "k.item_no cross join t_pc_branch_price p on p.branch_no = ? and p.item_no = "
          "i.item_no order by i.item_no",
      paged);
  if (!rows.ok()) return {DbFailure("查询指定类别的商品信息出错!", rows.status()), {}, 0};
  auto count = (*db)->QueryValue("select count(*)" + from, withBranch);
  if (!count.ok()) return {DbFailure("查询指定类别的商品总数出错!", count.status()), {}, 0};
  const auto* n = std::get_if<int64_t>(&*count);
  return {Outcome::Ok(), std::move(*rows), n ? static_cast<int>(*n) : 0};
}

Json itemPage(const std::vector<ItemBtn>& items, int count) {
  return Json{{"ItemList", model::ToJson(items)}, {"ItemCount", count}};
}

// The goods the AI recognised, as its answer's data lists them (a JSON text, or the list).
std::vector<ItemBtn> recognisedItems(const Json& data) {
  Json list = data;
  if (data.is_string()) list = base::ParseJson<Json>(data.get<std::string>());
  std::vector<ItemBtn> out;
  if (!list.is_array()) return out;
  for (const auto& j : list) {
    if (!j.is_object()) continue;
    ItemBtn b;
    (void)model::FromJson(j, b);
    out.push_back(std::move(b));
  }
  return out;
}

bool isShopCode(const std::string& itemNo) {
  return itemNo.size() == 13 && itemNo.compare(0, 2, "69") == 0;
}

}  // namespace

std::pair<Outcome, std::vector<model::TbdItemCls>> SaleCommonImpl::loadItemClsList() {
  std::vector<model::TbdItemCls> out;
  Outcome result = Outcome::Ok();
  auto db = ItemDbHandle();
  Result<std::vector<model::TbdItemCls>> rows =
      db.ok() ? (*db)->Select<model::TbdItemCls>(
                    "select c.item_clsno, c.item_clsname, c.item_flag, c.cls_parent, "
                    "c.display_flag, c.return_rate, c.comp_rate, c.item_order, c.PKId "
                    "from t_bd_item_cls c where coalesce(trim(c.cls_parent), '') = '' and "
                    "c.display_flag = '1' and exists (select 1 from t_bd_item_info i where "
                    "i.item_clsno = c.item_clsno) "
                    "union "
                    "select s.item_clsno, s.item_clsname, s.item_flag, s.cls_parent, "
                    "s.display_flag, s.return_rate, s.comp_rate, "
                    "s.item_order + t.item_order as item_order, s.PKId "
                    "from t_bd_item_cls s inner join t_bd_item_cls t on t.item_clsno = "
                    "s.cls_parent where s.display_flag = '1' and "
                    "coalesce(trim(t.cls_parent), '') = '' "
                    "order by item_order, item_clsno",
                    {})
              : Result<std::vector<model::TbdItemCls>>(db.status());
  if (rows.ok()) {
    out = std::move(*rows);
  } else {
    result = DbFailure("查询所有可以显示的商品类别信息出错!", rows.status());
  }
  auto pseudo = [](const char* no, const char* name) {
    model::TbdItemCls c;
    c.ItemClsno = no;
    c.ItemClsname = name;
    return c;
  };
  if (getPluKeyCount() > 0) out.insert(out.begin(), pseudo(kPresetClass, "预设"));
  if (Ai->Enabled()) out.insert(out.begin(), pseudo(kAiClass, "Ai识别"));
  return {result, std::move(out)};
}

std::pair<Outcome, Json> SaleCommonImpl::loadItemsByClsNo(const std::string& clsNo, int pageSize,
                                                          int page) {
  if (model::EqualFoldAscii(clsNo, kAiClass)) {
    if (aiClassRequests.fetch_add(1) == 0) return {Outcome::Ok(), itemPage({}, 0)};
    ResultData r = Ai->AiMatching();
    std::vector<ItemBtn> items = recognisedItems(r.Data);
    const int n = static_cast<int>(items.size());
    return {Outcome{r.Code == 200, r.Msg}, itemPage(items, n)};
  }
  if (model::EqualFoldAscii(clsNo, kPresetClass)) {
    auto rows = presetRows();
    if (!rows.ok()) return {DbFailure("查询指定预设商品信息出错!", rows.status()), itemPage({}, 0)};
    std::vector<ItemBtn> items;
    for (const auto& r : *rows) items.push_back(itemButton(r, false));
    return {Outcome::Ok(), itemPage(items, 0)};
  }
  auto [ok, rows, count] =
      pagedItems("i.item_clsno like ? escape '\\' and " + std::string(kSaleAllowed),
                 {EscapeLike(clsNo) + "%"}, pageSize, page);
  if (!ok.ok) return {ok, itemPage({}, 0)};
  std::vector<ItemBtn> items;
  for (const auto& r : rows) items.push_back(itemButton(r, false));
  return {Outcome::Ok(), itemPage(items, count)};
}

std::tuple<Outcome, std::vector<ItemBtn>, int> SaleCommonImpl::getItemsByRem(
    const std::string& text, int pageSize, int page) {
  const std::string pattern = "%" + EscapeLike(text) + "%";
  auto [ok, rows, count] = pagedItems(
      "(i.item_rem like ? escape '\\' or i.item_no like ? escape '\\' or i.item_subno like ? "
      "escape '\\')",
      {pattern, pattern, pattern}, pageSize, page);
  if (!ok.ok) return {ok, {}, 0};
  std::vector<ItemBtn> items;
  for (const auto& r : rows) items.push_back(itemButton(r, true));
  return {Outcome::Ok(), std::move(items), count};
}

std::tuple<Outcome, std::vector<PluKeyBtn>, int> SaleCommonImpl::loadPluKeyData(const std::string&,
                                                                                int, int) {
  auto rows = presetRows();
  if (!rows.ok()) return {DbFailure("查询指定预设商品信息出错!", rows.status()), {}, 0};
  std::vector<PluKeyBtn> keys;
  for (const auto& r : *rows) keys.push_back(keyButton(r));
  const int n = static_cast<int>(keys.size());
  return {Outcome::Ok(), std::move(keys), n};
}

std::pair<Outcome, Json> SaleCommonImpl::getPluKeyData() {
  auto rows = presetRows();
  if (!rows.ok()) {
    logger::Error("获取预设/畅销商品数据出错:%+v", WithStack(rows.status()));
    return {Outcome::Fail("获取预设/畅销商品数据出错"), Json::array()};
  }
  std::vector<PluKeyBtn> keys;
  for (const auto& r : *rows) keys.push_back(keyButton(r));
  return {Outcome::Ok(), model::ToJson(keys)};
}

int SaleCommonImpl::getPluKeyCount() {
  auto db = ItemDbHandle();
  Result<db::Value> n = db.ok() ? (*db)->QueryValue("select count(*) from t_sys_plukey", {})
                                : Result<db::Value>(db.status());
  if (!n.ok()) {
    logger::Error("获取预设/畅销商品数量出错:%+v", WithStack(n.status()));
    return 0;
  }
  const auto* v = std::get_if<int64_t>(&*n);
  return v ? static_cast<int>(*v) : 0;
}

void SaleCommonImpl::pluKeyDataChanged() {
  SharedFuncs->CatchPanic(3, [this] {
    {
      std::lock_guard lock(RefreshFlagsLock);
      ClsRefreshPending = false;
      PluKeyRefreshPending = false;
    }
    if (auto [ok, classes] = loadItemClsList(); ok.ok)
      Pages->CallUIFunc("ClsChanged", "CallFunc", model::ToJson(classes), false);
    if (auto [ok, keys] = getPluKeyData(); ok.ok)
      Pages->CallUIFunc("PLUKeyChanged", "CallFunc", keys, false);
  });
}

// The quick-code search's page with the current class first and the shop's own "69" codes of
// 13 characters last, each group in the query's order.
ResultData GetItemsByRemAnswer(const SaleLoadItemsParam& param) {
  std::string text, cls;
  if (auto hash = param.ClsNo.find('#'); hash != std::string::npos) {
    text = param.ClsNo.substr(0, hash);
    cls = param.ClsNo.substr(hash + 1);
    if (auto more = cls.find('#'); more != std::string::npos) cls.resize(more);
  }
  auto [ok, items, count] = iSaleCommon->getItemsByRem(text, param.PageSize, param.PageIndex);
  if (!ok.ok) return ResultData{400, ok.msg, nullptr};
  std::vector<ItemBtn> ordered;
  ordered.reserve(items.size());
  for (bool shopCode : {false, true}) {
    for (bool ofClass : {true, false}) {
      for (const auto& b : items) {
        if (isShopCode(b.ItemNo) == shopCode && (b.Clsno == cls) == ofClass) ordered.push_back(b);
      }
    }
  }
  return ResultData{200, "", itemPage(ordered, count)};
}

ResultData GetItemsByClsNoAnswer(const SaleLoadItemsParam& param) {
  if (param.ClsNo == kAiClass) return ResultData{200, "", itemPage({}, 0)};
  auto [ok, page] = iSaleCommon->loadItemsByClsNo(param.ClsNo, param.PageSize, param.PageIndex);
  if (!ok.ok) return ResultData{400, ok.msg, nullptr};
  return ResultData{200, "", page};
}

ResultData GetPluKeyDataAnswer(const SaleLoadItemsParam& param) {
  auto [ok, keys, count] =
      iSaleCommon->loadPluKeyData(param.ClsNo, param.PageSize, param.PageIndex);
  if (!ok.ok) return ResultData{400, ok.msg, nullptr};
  return ResultData{200, "", Json{{"ItemList", model::ToJson(keys)}, {"ItemCount", count}}};
}

void ResetPanelsForTest() { aiClassRequests = 0; }

}  // namespace zavropos::sale
