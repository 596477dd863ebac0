// The goods query: the items of the till's branch that a keyword finds in their number, secondary
// number, remark, name or any barcode, with the branch's prices; at most 100, the 13-character
// "69…" codes last.
#include <algorithm>
#include <memory>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/query_roles.h"

namespace zavropos::sale {
namespace {

// Only items with a branch-price row of this branch that may be sold ("0") or sold without
// stock ("3") are found, so the branch prices join as an inner join; CROSS JOIN keeps the
// catalogue the outer loop, so a keyword filters the items before any branch price is looked up
// (the other order looks up every item's price first, twice as slow). The keyword pattern is
// bound five times.
constexpr const char* kGoodsSelect =
    "select A.item_no, A.item_subno, A.item_name, A.item_subname, A.item_clsno, A.item_brand, "
    "A.unit_no, A.item_size, ifnull(B.price, A.price) as price, "
    "ifnull(B.base_price, A.base_price) as base_price, "
    "ifnull(B.sale_price, A.sale_price) as sale_price, "
    "ifnull(B.vip_price, A.vip_price) as vip_price, A.combine_sta, A.measure_flag, A.item_rem, "
    "A.main_supcust, A.valid_days, A.product_area, A.purchase_spec, B.sale_flag, C.item_clsname "
    "from t_bd_item_info A cross join t_pc_branch_price B on A.item_no = B.item_no "
    "left join t_bd_item_cls C on A.item_clsno = C.item_clsno "
    "where B.branch_no = ? and B.sale_flag in ('0', '3')";
constexpr const char* kGoodsKeyword =
    " and (A.item_no like ? or A.item_subno like ? or A.item_rem like ? or A.item_no in "
    "(select item_no from t_bd_item_barcode where item_barcode like ?) or A.item_name like ?)";

// A national article number of this country: 13 characters beginning with "69".
bool nationalCode(const std::string& itemNo) {
  return itemNo.size() == 13 && itemNo.compare(0, 2, "69") == 0;
}

class SaleGoodsQueryImpl final : public ISaleGoodsQuery {
 public:
  ResultData GetGoodsPager(const GoodsPagerReq& req) override {
    std::vector<GoodsItem> items = find(req.Keywords);
    std::stable_partition(items.begin(), items.end(),
                          [](const GoodsItem& g) { return !nationalCode(g.ItemNo); });
    return ResultData{200, "", model::ToJson(items)};
  }

 private:
  static std::vector<GoodsItem> find(const std::string& keywords) {
    auto db = ItemDbHandle();
    if (!db.ok()) {
      logger::Error("商品查询出错:%s", db.status().message());
      return {};
    }
    std::string sql = kGoodsSelect;
    db::Args args = {gvar::CurBranchNo.Get()};
    if (!keywords.empty()) {
      sql += kGoodsKeyword;
      const std::string pattern = "%" + keywords + "%";
      for (int i = 0; i < 5; ++i) args.push_back(pattern);
    }
    sql += " limit 100";
    auto rows = (*db)->Select<GoodsItem>(sql, args);
    if (!rows.ok()) {
      logger::Error("商品查询出错:%s", rows.status().message());
      return {};
    }
    return std::move(*rows);
  }
};

}  // namespace

std::unique_ptr<ISaleGoodsQuery> NewGoodsQuery() { return std::make_unique<SaleGoodsQueryImpl>(); }

}  // namespace zavropos::sale
