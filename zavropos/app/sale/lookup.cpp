// Barcode confirmation and item look-ups in item.db: the exact look-up through the item table,
// the extra barcodes and the branch prices; the fuzzy and mnemonic searches; the data grant.
// Every outside text is a bound value; LIKE patterns escape "%" and "_".
#include "zavropos/app/sale/lookup.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <set>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/db/commits.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/barcode.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {
namespace {

using model::TBdItemInfo;

// The first column of the first row as text; nullopt when there is no row (or it is NULL).
Result<std::optional<std::string>> firstText(db::Database& db, std::string_view sql,
                                             const db::Args& args) {
  // A stored empty text is still a value here; only a missing row or NULL becomes nullopt. Callers
  // that can't use an empty text therefore test for it themselves, as the item look-up does with
  // the number it resolved.
  auto v = db.QueryValue(sql, args);
  if (!v.ok()) return v.status();
  if (std::holds_alternative<std::monostate>(*v)) return std::optional<std::string>();
  return std::optional<std::string>(db::ValueText(*v));
}

// The branch sale flag of the item for the branch, "0" without a row or with an empty flag.
constexpr const char* kBranchFlag =
    "coalesce((select nullif(p.sale_flag, '') from t_pc_branch_price p where p.branch_no = ? "
    "and p.item_no = t_bd_item_info.item_no), '0')";

// Read on each call and not kept, so a changed product type takes effect at the next look-up.
bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }

}  // namespace

// The caller gets a shared handle, so the database object stays alive through its queries even
// when SetItemDb replaces the global one meanwhile.
Result<std::shared_ptr<db::Database>> ItemDbHandle() {
  auto db = db::ItemDb();
  if (!db) return Status::Error("item.db未打开");
  return db;
}

Result<std::shared_ptr<db::Database>> SaleDbHandle() {
  auto db = db::SaleDb();
  if (!db) return Status::Error("sale.db未打开");
  return db;
}

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  // Text made of blanks alone has no first character to keep; without this return, substr would be
  // called with npos as its start and throw.
  if (b == std::string_view::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string Upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is required: toupper is undefined for negative values, which the
  // bytes of a UTF-8 character become where char is signed.
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string CutBytes(std::string_view s, size_t bytes) {
  if (s.size() <= bytes) return std::string(s);
  // The text is longer than the limit at this point, so s[n] is a valid byte: the first one to be
  // dropped. With 60 bytes of three-byte characters and a limit of 40, byte 40 is a continuation
  // byte and byte 39 a lead byte, so 39 bytes remain.
  size_t n = bytes;
  // Back off over continuation bytes so the cut falls before a character's lead byte.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return std::string(s.substr(0, n));
}

std::string EscapeLike(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    // The backslash needs escaping as well, or one typed by the cashier would act as the escape of
    // the character after it. "AB_1" becomes "AB\_1", which matches only a real underscore. The
    // query has to name the same character in its escape clause.
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// A parameter that is not found counts as off, as does any text other than "1".
bool SysFlag(std::string_view key) {
  auto v = gfunc::FindSysParam(key);
  return v && *v == "1";
}

bool PosFlag(std::string_view key) {
  auto v = gfunc::FindPosParam(key);
  return v && *v == "1";
}

// The condition is cleared first, so every early return leaves the query unrestricted. Values go
// to the end of args, so the caller must have bound everything that stands before the condition in
// its SQL, and must place the condition ahead of any later placeholder such as a limit.
Outcome setItemInfoGrant(std::string& condition, db::Args& args, const std::string& table) {
  condition.clear();
  if (!SysFlag("is_account_item_grant") || !SysFlag("price_data_grant")) return Outcome::Ok();
  auto oper = gvar::CurOperator.Get();
  // Only an operator whose DataGrant is "0" is restricted; without a logged-in operator or with
  // another value no condition is added.
  if (!oper || oper->DataGrant != "0") return Outcome::Ok();
  auto db = ItemDbHandle();
  if (!db.ok()) return DbFailure("查询操作员的数据权限出错", db.status());
  // One data type is picked for the operator, and only the rows of that type are read below, so
  // brand and class grants are never mixed in one condition.
  auto type = firstText(**db,
                        "select data_type from t_sys_oper_data_grant where oper_id = ? "
                        "group by data_type limit 1",
                        {oper->OperId});
  if (!type.ok()) return DbFailure("查询操作员的数据权限出错", type.status());
  if (!type->has_value()) return Outcome::Ok();
  const std::string dataType = **type;
  const bool brand = dataType == "1";
  auto rows = (*db)->Query(
      brand ? "select data_no from t_sys_oper_data_grant where oper_id = ? and data_type = ?"
            : "select data_no from t_sys_oper_data_grant where oper_id = ? and data_type = ? "
              "group by substr(data_no, 1, 2)",
      {oper->OperId, dataType});
  if (!rows.ok()) return DbFailure("查询操作员的数据权限出错", rows.status());
  std::vector<std::string> values;
  for (const auto& row : *rows) {
    auto it = row.find("data_no");
    if (it == row.end()) continue;
    std::string v = Upper(Trim(db::ValueText(it->second)));
    // Classes are compared by their first two characters, so a grant on "0101" is cut to "01" and
    // covers each class that starts with "01". Brands keep their full text.
    if (!brand) v = v.substr(0, std::min<size_t>(2, v.size()));
    values.push_back(v);
  }
  if (values.empty()) return Outcome::Ok();
  std::string prefix = table.empty() ? "" : table + ".";
  std::string marks;
  // One placeholder per value, so two values give "?, ?". Only these marks and the fixed column
  // names enter the SQL text; the values themselves are bound.
  for (size_t i = 0; i < values.size(); ++i) marks += i ? ", ?" : "?";
  if (brand) {
    condition = " and (upper(" + prefix + "item_brand) in (" + marks + ")";
    for (const auto& v : values) args.emplace_back(v);
    // Unless brands are a single six-character level, an item also passes when the first two
    // characters of its brand are granted. The second list has its own placeholders, so the values
    // are bound again: two brands append four values. The outer brackets keep the "or" from
    // loosening the rest of the where clause.
    if (!gfunc::CurSaleParams.Load()->brand_one_level_6bit) {
      condition += " or upper(substr(" + prefix + "item_brand, 1, 2)) in (" + marks + ")";
      for (const auto& v : values) args.emplace_back(v);
    }
    condition += ")";
  } else {
    condition = " and upper(substr(" + prefix + "item_clsno, 1, 2)) in (" + marks + ")";
    for (const auto& v : values) args.emplace_back(v);
  }
  return Outcome::Ok();
}

// A NULL unit also gives the empty text, so the caller cannot tell a missing unit from an unknown
// item or a failed read.
std::string ItemUnitNo(const std::string& itemNo) {
  auto db = ItemDbHandle();
  if (!db.ok()) return "";
  auto v =
      firstText(**db, "select unit_no from t_bd_item_info where item_no = ? limit 1", {itemNo});
  if (!v.ok() || !v->has_value()) return "";
  return **v;
}

// ---- SaleCommonImpl: barcodes and look-ups ----

std::pair<Outcome, BarCodeResult> SaleCommonImpl::parseBarcode(const std::string& code) {
  // The scale rules are built from the current settings on each call, so changed settings apply to
  // the next scan.
  return ParseBarcode(code, ScaleCodeRulesFrom(*gfunc::CurSaleParams.Load()));
}

// Decides whether a code cut by the scale rules really belongs to a scale item. Measure flags "1"
// and "2" keep the parsed quantity and amount; for another flag, or when no item or extra barcode
// matches, the result falls back to quantity 1, amount 0 and not fresh. ItemNo is left alone in
// that fallback, and the outcome is not ok only when the database fails.
Outcome SaleCommonImpl::checkBarCodeResult(BarCodeResult& result) {
  auto reset = [&] {
    result.ItemQnty = 1;
    result.ItemAmt = 0;
    result.IsFreshCode = false;
  };
  auto db = ItemDbHandle();
  if (!db.ok()) return DbFailure("查询商品计价方式出错", db.status());
  auto rows = (*db)->Query("select measure_flag from t_bd_item_info where item_no = ? limit 1",
                           {result.ItemNo});
  if (!rows.ok()) return DbFailure("查询商品计价方式出错", rows.status());
  if (!rows->empty()) {
    auto it = rows->front().find("measure_flag");
    std::string flag = it == rows->front().end() ? "" : db::ValueText(it->second);
    if (flag != "1" && flag != "2") reset();
    return Outcome::Ok();
  }
  // Reached only when the item table has no such number. A match replaces ItemNo with the owning
  // item's number and leaves the scale quantity and amount as parsed.
  auto owner =
      firstText(**db, "select item_no from t_bd_item_barcode where item_barcode = ? limit 1",
                {result.ItemNo});
  if (!owner.ok()) return DbFailure("按附加条码查询商品出错", owner.status());
  if (owner->has_value()) {
    result.ItemNo = **owner;
  } else {
    reset();
  }
  return Outcome::Ok();
}

// Works in two stages: the scanned code is first resolved to an item number, then the item and its
// branch price are read by that number. An unknown, blocked or not granted item is no failure: the
// outcome is ok and ItemNo is empty, with the defaults below still in the line. Callers must check
// both.
std::pair<Outcome, SaleFlow> SaleCommonImpl::getSaleflowByItemNo(const std::string& branchNo,
                                                                 const std::string& code) {
  SaleFlow line;
  line.CombineSta = "0";
  line.MeasureType = "0";
  line.ItemStatus = "1";
  line.ItemStock = "0";
  line.AllowDiscount = "0";
  line.AllowChgPrice = "0";
  line.BranchSale = "1";
  line.StockType = "B";
  line.PurchaseSpec = 1;
  line.BranchPrice = "0";
  line.ItemSaleFlag = "0";

  const std::string key = Upper(Trim(code));
  auto s = gfunc::CurSaleParams.Load();
  auto db = ItemDbHandle();
  if (!db.ok()) return {DbFailure("查询商品信息出错", db.status()), line};

  // The item number first, then (by option) each further column on its own, so every query
  // can use its column's index instead of one OR that scans the whole table.
  std::optional<std::string> resolved;
  // The order of this list is the priority: the loop stops at the first column that gives a row,
  // so an item number wins over another item's name or remark with the same text.
  std::vector<std::string> columns = {"item_no"};
  if (s->isItemExactMatch && s->isContainItemPreciseFuzzy) {
    if (s->isContainItemSubNo) columns.push_back("item_subno");
    if (s->isContainItemName) columns.push_back("item_name");
    if (s->isContainItemRem) columns.push_back("item_rem");
    if (s->isContainItemSupcust) columns.push_back("item_supcust");
  }
  for (const auto& column : columns) {
    auto found = firstText(
        **db, "select item_no from t_bd_item_info where " + column + " = ? limit 1", {key});
    if (!found.ok()) return {DbFailure("查询商品信息出错", found.status()), line};
    if (found->has_value()) {
      resolved = Upper(Trim(**found));
      break;
    }
  }
  // Extra barcodes come last, so a code that is both an item number and another item's barcode
  // finds the item with that number.
  if (!resolved) {
    auto found = firstText(
        **db, "select item_no from t_bd_item_barcode where item_barcode = ? limit 1", {key});
    if (!found.ok()) return {DbFailure("查询商品信息出错", found.status()), line};
    if (found->has_value()) resolved = Upper(Trim(**found));
  }
  if (!resolved || resolved->empty()) return {Outcome::Ok(), line};

  std::string grant;
  // Bound in the order of the placeholders: the branch for the sale flag subquery, then the item
  // number, then whatever the grant appends.
  db::Args args = {branchNo, *resolved};
  if (Outcome g = setItemInfoGrant(grant, args, "t_bd_item_info"); !g.ok) return {g, line};
  auto items = (*db)->Select<TBdItemInfo>(
      std::string("select t_bd_item_info.* from t_bd_item_info where ") + kBranchFlag +
          " in ('0', '1', '2', '3') and t_bd_item_info.item_no = ?" + grant + " limit 1",
      args);
  if (!items.ok()) return {DbFailure("查询商品信息出错", items.status()), line};
  // The item exists but its sale flag lies outside "0" to "3", or the operator's grant excludes
  // it. ItemNo has not been set yet, so the caller sees the same answer as for an unknown code.
  if (items->empty()) return {Outcome::Ok(), line};
  const TBdItemInfo& item = items->front();
  const bool cloud = cloudFlavour();

  // The number that was resolved is stored, not the scanned text, so a line found through an extra
  // barcode or a name still carries the item's own number.
  line.ItemNo = *resolved;
  line.ItemPkId = item.PkId;
  line.ItemName = Trim(item.ItemName);
  line.ItemEnglishName = Trim(item.ItemEnglishname);
  line.ItemSubNo = Trim(item.ItemSubno);
  line.ItemSubName = Trim(item.ItemSubname);
  line.ItemBrand = Trim(item.ItemBrand);
  line.ItemClsNo = Trim(item.ItemClsno);
  line.UnitNo = Trim(item.UnitNo);
  line.ItemSize = Trim(item.ItemSize);
  line.CombineSta = Trim(item.CombineSta);
  line.MeasureType = item.MeasureFlag.empty() ? "0" : item.MeasureFlag;
  line.ItemStatus = Trim(item.Status);
  line.ItemStock = Trim(item.ItemStock);
  line.AllowDiscount = Trim(item.EnDis);
  line.AllowChgPrice = Trim(item.ChangePrice);
  // For product type "3" the member discount has its own column, and anything but "0" allows it;
  // for the others it follows the general discount flag.
  line.AllowVipDiscount = cloud ? (Trim(item.VipDis) == "0" ? "0" : "1") : Trim(item.EnDis);
  if (cloud) line.PromoteFlag = Trim(item.AllowPro) == "0" ? "N" : "Y";
  line.BranchSale = "";
  line.ItemSnFlag = item.BaseSnFlag.empty() ? "0" : item.BaseSnFlag;
  line.IsGive = Trim(item.EnGift);
  line.StockType = Trim(item.StockType);
  line.ValidDays = item.ValidDays;
  line.PurchaseSpec = item.PurchaseSpec;
  line.SaleTax = item.SaleTax;
  line.SaleMinPrice = item.SaleMinPrice;
  // The line's memo column holds 40 bytes; a cut inside a character would store broken text.
  line.Memo = CutBytes(Trim(item.Memo), 40);
  line.ItemRem = Trim(item.ItemRem);
  line.BranchPrice = Trim(item.BranchPrice);
  line.ItemSupcust = Trim(item.ItemSupcust);
  line.ProCode1 = "";

  auto prices = (*db)->Select<model::TPcBranchPrice>(
      "select * from t_pc_branch_price where branch_no = ? and item_no = ? limit 1",
      {branchNo, *resolved});
  if (!prices.ok()) return {DbFailure("查询商品价格信息出错", prices.status()), line};
  // An item without a price row for the branch is still found and keeps price 0 and sale flag "0",
  // so a zero price does not mean that the look-up failed.
  line.SalePrice = 0;
  line.SourcePrice = 0;
  if (!prices->empty() && !Trim(prices->front().ItemNo).empty()) {
    const auto& p = prices->front();
    line.InPrice = p.Price;
    // Zero or negative PriceDecimals means four decimals here, not rounding to whole units.
    // SourcePrice takes the rounded value, so both prices start out equal.
    line.SalePrice = gfunc::Round(p.SalePrice, s->PriceDecimals > 0 ? s->PriceDecimals : 4);
    line.SourcePrice = line.SalePrice;
    line.TablevipPrice1 = p.VipPrice;
    // Without a positive member price the member pays the sale price: 5.5 with a member price of 0
    // gives VipPrice 5.5. TablevipPrice1 keeps the table's own value, so the two can differ.
    line.VipPrice = gfunc::CompareMoney(p.VipPrice, 0) > 0 ? p.VipPrice : line.SalePrice;
    line.VipPrice2 = p.VipPrice2;
    line.VipPrice3 = p.VipPrice3;
    line.VipPrice4 = p.VipPrice4;
    line.VipPrice5 = p.VipPrice5;
    line.ItemSaleFlag = p.SaleFlag.empty() ? "0" : p.SaleFlag;
  }

  // The code's name is read only for stock type "P" with a code present and the parameter on,
  // which spares other scans the extra query. When no name is found ProCode1 stays empty.
  if (line.StockType == "P" && !Trim(item.ProCode1).empty() && SysFlag("pos_qz_batchitem_print")) {
    auto name = firstText(**db,
                          "select code_name from t_bd_base_code where type_no = 'S1' and "
                          "trim(code_id) = ? limit 1",
                          {Trim(item.ProCode1)});
    if (!name.ok()) return {DbFailure("查询商品信息出错", name.status()), line};
    if (name->has_value()) line.ProCode1 = **name;
  }
  return {Outcome::Ok(), line};
}

// Returns item numbers only. "ab_" becomes the pattern "%AB\_%", and the same pattern is bound
// once for each column that takes part. Unlike the exact look-up, only sale flags "0" and "3" are
// listed, so an item with flag "1" or "2" can be found by its full number yet is missing here.
std::pair<Outcome, std::vector<std::string>> SaleCommonImpl::getItemNoLikeCode(
    const std::string& branchNo, const std::string& code, int limit) {
  std::vector<std::string> out;
  auto s = gfunc::CurSaleParams.Load();
  const std::string pattern = "%" + EscapeLike(Upper(Trim(code))) + "%";
  std::string where = "(item_no like ? escape '\\'";
  db::Args args = {pattern};
  if (s->isItemExactMatch) {
    // Text and value are added together, which keeps the number of placeholders equal to the
    // number of bound patterns whichever options are on.
    auto orLike = [&](bool on, const char* column) {
      if (!on) return;
      where += std::string(" or ") + column + " like ? escape '\\'";
      args.emplace_back(pattern);
    };
    orLike(s->isContainItemSubNo, "item_subno");
    orLike(s->isContainItemName, "item_name");
    orLike(s->isContainItemRem, "item_rem");
    orLike(s->isContainItemSupcust, "item_supcust");
    if (s->isContainItemBarcode) {
      where +=
          " or item_no in (select item_no from t_bd_item_barcode where item_barcode like ? "
          "escape '\\')";
      args.emplace_back(pattern);
    }
  }
  where += ")";
  // The branch is bound after all patterns because its placeholder follows the bracketed group;
  // the grant values and then the limit come after it.
  args.emplace_back(branchNo);
  std::string grant;
  if (Outcome g = setItemInfoGrant(grant, args, "t_bd_item_info"); !g.ok) return {g, out};
  std::string sql = "select item_no from t_bd_item_info where " + where + " and " + kBranchFlag +
                    " in ('0', '3')" + grant;
  // Zero or a negative limit returns every match.
  if (limit > 0) {
    sql += " limit ?";
    args.emplace_back(limit);
  }
  auto db = ItemDbHandle();
  if (!db.ok()) return {DbFailure("查询商品货号出错", db.status()), out};
  auto rows = (*db)->Query(sql, args);
  if (!rows.ok()) return {DbFailure("查询商品货号出错", rows.status()), out};
  for (const auto& row : *rows) {
    auto it = row.find("item_no");
    if (it != row.end()) out.push_back(db::ValueText(it->second));
  }
  return {Outcome::Ok(), out};
}

namespace {

// Shared by both mnemonic searches, which differ only in the comparison and the failure text. The
// text is used as given, without trimming or a change of case, and it is escaped only for the LIKE
// form, since in an equality a backslash would be an ordinary character.
std::pair<Outcome, std::vector<TBdItemInfo>> itemsByRem(const std::string& text, bool like,
                                                        const char* failure) {
  std::vector<TBdItemInfo> out;
  db::Args args = {like ? "%" + EscapeLike(text) + "%" : text, gvar::CurBranchNo.Get()};
  std::string grant;
  if (Outcome g = setItemInfoGrant(grant, args, "t_bd_item_info"); !g.ok) return {g, out};
  auto db = ItemDbHandle();
  if (!db.ok()) return {DbFailure(failure, db.status()), out};
  auto rows = (*db)->Select<TBdItemInfo>(
      std::string("select t_bd_item_info.* from t_bd_item_info where item_rem ") +
          (like ? "like ? escape '\\'" : "= ?") + " and " + kBranchFlag + " in ('0', '3')" + grant +
          " order by item_no",
      args);
  if (!rows.ok()) return {DbFailure(failure, rows.status()), out};
  return {Outcome::Ok(), std::move(*rows)};
}

}  // namespace

std::pair<Outcome, std::vector<TBdItemInfo>> SaleCommonImpl::getItemByZJM(const std::string& text,
                                                                          int) {
  return itemsByRem(text, true, "根据助记码模糊查询商品出错!");
}

std::pair<Outcome, std::vector<TBdItemInfo>> SaleCommonImpl::getItemByZJMNoLike(
    const std::string& text, int) {
  return itemsByRem(text, false, "根据助记码查询商品出错!");
}

// Answers ok when the price table has at least one row with an item number, whatever its branch.
// Only that positive answer is remembered; a failure or an empty table is asked again on the next
// call, so a finished download is noticed at once.
Outcome SaleCommonImpl::branchPriceExistsData(const std::string&) {
  auto db = ItemDbHandle();
  if (!db.ok()) return DbFailure("检查本地商品价格信息出错", db.status());
  // A file found holding prices holds them until it is written again: that answer is kept for
  // the file and its commit count (taken before the query), and each scan after it asks nothing.
  struct Found {
    std::mutex mutex;
    std::weak_ptr<db::Database> file;
    const db::Database* identity = nullptr;
    uint64_t commits = 0;
  };
  static Found& found = *new Found();  // never destroyed: a scan may run at exit
  const uint64_t commits = db::Commits(**db);
  {
    std::lock_guard lock(found.mutex);
    // The pointer alone is not enough, as a new database object could be given the address of a
    // destroyed one. The weak pointer expires with the old object, so a stale answer cannot match,
    // and it does not keep a replaced database alive.
    if (found.identity == db->get() && found.file.lock() == *db && found.commits == commits)
      return Outcome::Ok();
  }
  auto any = firstText(**db, "select item_no from t_pc_branch_price limit 1", {});
  if (!any.ok()) return DbFailure("检查本地商品价格信息出错", any.status());
  if (!any->has_value() || Trim(**any).empty())
    return Outcome::Fail("本地商品价格信息没有下载,不能销售!");
  // The mutex is not held during the query, so a slow read does not block other scans; two of them
  // may both ask, and the later one stores its answer. The count stored is the one from before the
  // query, so a commit made meanwhile causes a new check.
  std::lock_guard lock(found.mutex);
  found.file = *db;
  found.identity = db->get();
  found.commits = commits;
  return Outcome::Ok();
}

// Reads the item by its exact number with neither sale flag nor data grant applied, so it also
// returns items that the sale look-up hides. A blank record stands for both "not found" and a
// failed read.
TBdItemInfo SaleCommonImpl::GetItemInfo(const std::string& itemNo) {
  auto db = ItemDbHandle();
  if (!db.ok()) return {};
  auto rows = (*db)->Select<TBdItemInfo>("select * from t_bd_item_info where item_no = ? limit 1",
                                         {itemNo});
  if (!rows.ok() || rows->empty()) return {};
  return rows->front();
}

ResultData SaleCommonImpl::FunKeyZJM() {
  // The page's own code and message are passed on when it does not answer 200, so the caller sees
  // why the window did not open.
  PageAnswer a = Pages->CallUIFunc("zjm", "CallFunc", Json(""), false);
  if (a.Code == 200) return ResultData{200, "", nullptr};
  logger::Error("发送提示信息出错:%+v", a.Msg);
  return ResultData{a.Code, a.Msg, nullptr};
}

ResultData SaleCommonImpl::FuncKeyZJM(const std::string&) { return ResultData{400, "", nullptr}; }

}  // namespace zavropos::sale
