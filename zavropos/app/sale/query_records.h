// The records of the goods query and the stock query: the pages' requests, the rows they show,
// and the cloud platform's stock request and rows. JSON keys are the pages' and the servers' own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::sale {

// The goods query page's request; other members the page sends are ignored.
struct GoodsPagerReq {
  // The page sends this under the key "keywords". An empty text is a valid request: it lists the
  // items without narrowing them, up to the look-up's limit of 100 rows.
  std::string Keywords;
};

// One item found by the goods query; the columns are those of the look-up's result.
struct GoodsItem {
  float BasePrice = 0;
  std::string CombineSta;
  std::string ItemBrand;
  // The name is found through ItemClsno in the class table, so an item of class "01" shows "水果"
  // when that table names the class so.
  std::string ItemClsname;
  std::string ItemClsno;
  std::string ItemName;
  std::string ItemNo;
  std::string ItemRem;
  std::string ItemSize;
  std::string ItemSubname;
  // The keyword is matched against this number too: "S-7" finds an item whose second number is
  // "S-77".
  std::string ItemSubno;
  std::string MainSupcust;
  float Price = 0;
  std::string ProductArea;
  float PurchaseSpec = 0;
  std::string SaleFlag;
  // The branch's own price wins and the catalogue's fills in for a missing one: a branch price of
  // 4.5 shows 4.5, while a NULL branch price over a catalogue price of 7.25 shows 7.25.
  float SalePrice = 0;
  std::string UnitNo;
  float ValidDays = 0;
  float VipPrice = 0;
};

// The stock page's request.
struct StockPagerReq {
  // Across stores an empty text is refused before anything is sent; for this branch alone it is
  // sent as it is.
  std::string KeyQuery;
  // True asks for every branch and needs right 21. The back office then receives "ALL" in place of
  // the branch number, and the cloud platform receives IsFilterBranch as false.
  bool IsCrossStore = false;
};

// One stock row as the page shows it and as the back office sends it.
struct StockItem {
  std::string ItemNo;
  std::string ItemName;
  std::string ItemSize;
  // The quantity can be fractional, such as 12.5.
  float StockQty = 0;
  std::string BranchNo;
  std::string BranchName;
  std::string ItemClsno;  // the class name in the cloud flavour
  std::string ItemBrand;  // empty in the cloud flavour
  // For back-office rows the catalogue's value replaces the one received as soon as the catalogue
  // knows at least one item of the answer. For cloud rows it is the platform's SelfCode.
  std::string ItemSubno;
  std::string UnitNo;
};

// One stock row of the cloud platform's "item/stockqty" answer.
struct CyStockRemain {
  // The platform's answer carries this value under the key "BillNo", not under the member's name.
  int64_t ItemId = 0;
  // In the stock row ItemCode becomes the item number, UnitName the unit, CategoryName the class
  // and Specification the size.
  std::string ItemCode, ItemName, UnitName, CategoryName, Specification;
  float SalePrice = 0, VipPrice = 0;
  std::string SpecialPrice;
  float Qty = 0;
  // The one-item stock compares BranchCode with the branch asked for, so rows of other branches do
  // not count.
  std::string BranchCode, BranchName;
  float CostAmount = 0, SaleAmount = 0, PurcCountPric = 0, SaleCountPric = 0;
  int64_t BranchId = 0;
  std::string Status;
  int Count = 0;
  std::string SelfCode;
};

}  // namespace zavropos::sale

namespace zavropos::model {

// A specialisation has to stand in the namespace of its primary template, which is why the file
// closes the sale namespace and reopens the model's for the descriptions.
template <>
struct Describe<sale::GoodsPagerReq> {
  using R = sale::GoodsPagerReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Keywords", &R::Keywords, "", "", "keywords"});
};

template <>
struct Describe<sale::GoodsItem> {
  using R = sale::GoodsItem;
  static constexpr std::string_view table = "";
  // Column and JSON key are given separately: the look-up's column item_no reaches the page as
  // "itemNo". A member added to the struct needs its entry here too, since this list is what ties
  // it to both names.
  static constexpr auto fields =
      Fields(Field{"BasePrice", &R::BasePrice, "base_price", "", "basePrice"},
             Field{"CombineSta", &R::CombineSta, "combine_sta", "", "combineSta"},
             Field{"ItemBrand", &R::ItemBrand, "item_brand", "", "itemBrand"},
             Field{"ItemClsname", &R::ItemClsname, "item_clsname", "", "itemClsname"},
             Field{"ItemClsno", &R::ItemClsno, "item_clsno", "", "itemClsno"},
             Field{"ItemName", &R::ItemName, "item_name", "", "itemName"},
             Field{"ItemNo", &R::ItemNo, "item_no", "", "itemNo"},
             Field{"ItemRem", &R::ItemRem, "item_rem", "", "itemRem"},
             Field{"ItemSize", &R::ItemSize, "item_size", "", "itemSize"},
             Field{"ItemSubname", &R::ItemSubname, "item_subname", "", "itemSubname"},
             Field{"ItemSubno", &R::ItemSubno, "item_subno", "", "itemSubno"},
             Field{"MainSupcust", &R::MainSupcust, "main_supcust", "", "mainSupcust"},
             Field{"Price", &R::Price, "price", "", "price"},
             Field{"ProductArea", &R::ProductArea, "product_area", "", "productArea"},
             Field{"PurchaseSpec", &R::PurchaseSpec, "purchase_spec", "", "purchaseSpec"},
             Field{"SaleFlag", &R::SaleFlag, "sale_flag", "", "saleFlag"},
             Field{"SalePrice", &R::SalePrice, "sale_price", "", "salePrice"},
             Field{"UnitNo", &R::UnitNo, "unit_no", "", "unitNo"},
             Field{"ValidDays", &R::ValidDays, "valid_days", "", "validDays"},
             Field{"VipPrice", &R::VipPrice, "vip_price", "", "vipPrice"});
};

template <>
struct Describe<sale::StockPagerReq> {
  using R = sale::StockPagerReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"KeyQuery", &R::KeyQuery, "", "", "keyQuery"},
             Field{"IsCrossStore", &R::IsCrossStore, "", "", "isCrossStore"});
};

template <>
struct Describe<sale::StockItem> {
  using R = sale::StockItem;
  static constexpr std::string_view table = "";
  // Here the key is spelled like the column, because the same record is decoded from the back
  // office's rows and encoded for the page. Changing a key changes both sides at once.
  static constexpr auto fields =
      Fields(Field{"ItemNo", &R::ItemNo, "item_no", "", "item_no"},
             Field{"ItemName", &R::ItemName, "item_name", "", "item_name"},
             Field{"ItemSize", &R::ItemSize, "item_size", "", "item_size"},
             Field{"StockQty", &R::StockQty, "stock_qty", "", "stock_qty"},
             Field{"BranchNo", &R::BranchNo, "branch_no", "", "branch_no"},
             Field{"BranchName", &R::BranchName, "branch_name", "", "branch_name"},
             Field{"ItemClsno", &R::ItemClsno, "item_clsno", "", "item_clsno"},
             Field{"ItemBrand", &R::ItemBrand, "item_brand", "", "item_brand"},
             Field{"ItemSubno", &R::ItemSubno, "item_subno", "", "item_subno"},
             Field{"UnitNo", &R::UnitNo, "unit_no", "", "unit_no"});
};

template <>
struct Describe<sale::CyStockRemain> {
  using R = sale::CyStockRemain;
  static constexpr std::string_view table = "";
  // The column slots stay empty because these rows arrive as JSON only. The keys must match the
  // platform's spelling, which starts with a capital, unlike those of the stock row they are
  // turned into.
  static constexpr auto fields = Fields(
      Field{"ItemId", &R::ItemId, "", "", "BillNo"},
      Field{"ItemCode", &R::ItemCode, "", "", "ItemCode"},
      Field{"ItemName", &R::ItemName, "", "", "ItemName"},
      Field{"UnitName", &R::UnitName, "", "", "UnitName"},
      Field{"CategoryName", &R::CategoryName, "", "", "CategoryName"},
      Field{"Specification", &R::Specification, "", "", "Specification"},
      Field{"SalePrice", &R::SalePrice, "", "", "SalePrice"},
      Field{"VipPrice", &R::VipPrice, "", "", "VipPrice"},
      Field{"SpecialPrice", &R::SpecialPrice, "", "", "SpecialPrice"},
      Field{"Qty", &R::Qty, "", "", "Qty"},
      Field{"BranchCode", &R::BranchCode, "", "", "BranchCode"},
      Field{"BranchName", &R::BranchName, "", "", "BranchName"},
      Field{"CostAmount", &R::CostAmount, "", "", "CostAmount"},
      Field{"SaleAmount", &R::SaleAmount, "", "", "SaleAmount"},
      Field{"PurcCountPric", &R::PurcCountPric, "", "", "PurcCountPric"},
      Field{"SaleCountPric", &R::SaleCountPric, "", "", "SaleCountPric"},
      Field{"BranchId", &R::BranchId, "", "", "BranchId"},
      Field{"Status", &R::Status, "", "", "Status"}, Field{"Count", &R::Count, "", "", "Count"},
      Field{"SelfCode", &R::SelfCode, "", "", "SelfCode"});
};

}  // namespace zavropos::model
