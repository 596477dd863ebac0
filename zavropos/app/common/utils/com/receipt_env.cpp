// The running till's receipt inputs: its settings and session values, and the look-ups on its
// open item.db and sale.db.
#include <optional>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/com/layout_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::com {
namespace {

// Tells three outcomes apart: a text; no text with `failed` false, when the query gave no value;
// and no text with `failed` true, when the database is not open or the query failed. Only the last
// is logged, with `errorLog` as its format.
std::optional<std::string> firstText(const std::shared_ptr<db::Database>& h, std::string_view sql,
                                     const db::Args& args, const char* errorLog, bool& failed) {
  failed = false;
  if (!h) {
    failed = true;
    logger::Error(errorLog, "item.db未打开");
    return std::nullopt;
  }
  auto v = h->QueryValue(sql, args);
  if (!v.ok()) {
    failed = true;
    logger::Error(errorLog, WithStack(v.status()));
    return std::nullopt;
  }
  if (std::holds_alternative<std::monostate>(*v)) return std::nullopt;
  return db::ValueText(*v);
}

// Holds no state: each look-up fetches the database handle anew and keeps it just for the call, so
// one object can serve all callers.
class Lookups final : public ReceiptLookups {
 public:
  std::string SalerName(const std::string& saleId, bool cloud) override {
    bool failed = false;
    auto r = firstText(db::ItemDb(),
                       "select sale_name from t_rm_saleman where sale_id = ? and sale_status = '0'",
                       {saleId}, "查询营业员名称出错!%+v", failed);
    if (failed) return cloud ? "" : "默认营业员";
    return r.value_or("");
  }
  std::string BranchName(const std::string& branchNo) override {
    bool failed = false;
    // Trailing blanks are stripped from the column but not from the argument, so the caller passes
    // the number without them.
    return firstText(db::ItemDb(),
                     "select branch_name from t_bd_branch_info where rtrim(branch_no) = ?",
                     {branchNo}, "查询门店名称出错!%+v", failed)
        .value_or("");
  }
  std::string CashierName(const std::string& operId) override {
    bool failed = false;
    return firstText(db::ItemDb(), "select oper_name from t_sys_operator where oper_id = ?",
                     {operId}, "查询收银员名称出错!%+v", failed)
        .value_or("");
  }
  std::string MeasureFlag(const std::string& itemNo) override {
    auto h = db::ItemDb();
    // A closed database, a failed query and an item without a flag all give "", and none is
    // logged.
    if (!h) return "";
    auto v = h->QueryValue("select measure_flag from t_bd_item_info where item_no = ? limit 1",
                           {itemNo});
    if (!v.ok() || std::holds_alternative<std::monostate>(*v)) return "";
    return db::ValueText(*v);
  }
  std::vector<model::TBdItemCombsplit> Combsplit(const std::string& combItemNo) override {
    auto h = db::ItemDb();
    if (!h) return {};
    // The inner join leaves out components that have no row in t_bd_item_info.
    auto rows = h->Select<model::TBdItemCombsplit>(
        "select c.comb_item_no, c.item_no, c.item_qty, c.relation_px from t_bd_item_combsplit c "
        "inner join t_bd_item_info i on i.item_no = c.item_no where c.comb_item_no = ?",
        {combItemNo});
    if (!rows.ok()) {
      logger::Error("%s:%+v", "查询成分商品信息出错", WithStack(rows.status()));
      return {};
    }
    return *rows;
  }
  std::string ItemSubName(const std::string& itemNo) override {
    auto h = db::ItemDb();
    if (!h) return "";
    auto v = h->QueryValue("select item_subname from t_bd_item_info where item_no = ?",
                           {layout::Trim(itemNo)});
    if (!v.ok()) {
      logger::Error("查询商品简称出错!%+v", WithStack(v.status()));
      return "";
    }
    if (std::holds_alternative<std::monostate>(*v)) return "";
    return db::ValueText(*v);
  }
  std::optional<float> AccListSum(const std::string& cardId) override {
    auto h = db::SaleDb();
    // No value means the sum is unknown: no card, no open database or a failed query. A card
    // without matching rows gives 0 instead, because SQL's sum over no rows is NULL.
    if (cardId.empty() || !h) return std::nullopt;
    // The inner select finds the card's bills by their payments. Using "in" counts each points row
    // once, even when several payment rows share a flow number. Payments with com_flag 1 are left
    // out, and so are those where it is NULL.
    auto v = h->QueryValue(
        "select sum(cur_num) as cur_num from t_rm_vip_acclist where flow_no in (select flow_no "
        "from t_rm_payflow as p where p.card_id = ? and p.com_flag <> 1 )",
        {cardId});
    if (!v.ok()) return std::nullopt;
    if (std::holds_alternative<std::monostate>(*v)) return 0.0f;
    return gfunc::ToFloat32(gfunc::Loose(db::ValueText(*v)));
  }
  float BillPoints(const std::string& flowNo) override {
    auto h = db::SaleDb();
    if (!h) return 0;
    auto v =
        h->QueryValue("select cur_num from t_rm_vip_acclist where flow_no = ? limit 1", {flowNo});
    // Unlike AccListSum, this returns 0 for a failure as well as for a bill without points, so a
    // caller cannot tell them apart.
    if (!v.ok() || std::holds_alternative<std::monostate>(*v)) return 0;
    return gfunc::ToFloat32(gfunc::Loose(db::ValueText(*v)));
  }
};

}  // namespace

ReceiptLookups& DbLookups() {
  // Built on the first call, safely across threads, and kept until the program ends, so the
  // reference stays valid.
  static Lookups lookups;
  return lookups;
}

// Gathers settings and session values once; the header and footer code then reads these fields and
// not the globals.
ReceiptEnv CurrentReceiptEnv() {
  ReceiptEnv env;
  env.print = gfunc::CurPrintParams.Load();
  env.sale = gfunc::CurSaleParams.Load();
  env.productType = gvar::CurProductType.Get();
  env.branchNo = gvar::CurBranchNo.Get();
  env.branchName = gvar::CurBranchName.Get();
  // Only product type "3" has a store number here; for the others the field is empty.
  env.storeNo = env.productType == "3" ? env.branchNo : "";
  env.cashierBindSaleMan = gvar::CashierBindSaleMan.Get();
  env.defaultSaleMan = gvar::DefaultSaleMan.Get();
  // A salesman bound to the cashier takes precedence over the default one.
  env.saleMan = env.cashierBindSaleMan.empty() ? env.defaultSaleMan : env.cashierBindSaleMan;
  env.operId = gvar::CurOperId.Get();
  // PrintHeader prints this number when it has no sale rows or no payments to take one from.
  env.nextFlowNo = gfunc::GetFlowNo("");
  // The layout must keep this 19-character shape, or the header's timeText replaces it with the
  // zero time.
  env.businessTime = gfunc::FormatLayout(gfunc::GetDefDateTime(), "%Y-%m-%d %H:%M:%S");
  env.online = gvar::IsOnline.load();
  // A missing parameter counts as off; just the value "1" switches it on.
  env.itemBrandPrint = gfunc::FindPosParam("pos_item_brandprint").value_or("") == "1";
  env.openSprint = gfunc::FindSysParam("pos_open_sprint").value_or("") == "1";
  return env;
}

}  // namespace zavropos::com
