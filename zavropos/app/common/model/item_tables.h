// Record types of the item master, classes, brands, barcodes, branch prices, combinations,
// base codes, branches, payment ways and special-price sheets of item.db.
// Every type's static TableName() returns the name of the table it maps; Describe<T> gives its
// columns, keys and JSON keys.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

// The item master, one row per item number.
struct TBdItemInfo {  // "t_bd_item_info"
  static constexpr std::string_view TableName() { return "t_bd_item_info"; }

  std::string ItemNo;
  std::string ItemSubno;
  std::string ItemName;
  std::string ItemSubname;
  std::string ItemClsno;
  std::string ItemBrand;
  std::string ItemBrandName;
  std::string UnitNo;
  std::string ItemSize;
  float Price = 0;
  float BasePrice = 0;
  float SalePrice = 0;
  float VipPrice = 0;
  std::string CombineSta;
  std::string MeasureFlag;
  std::string Status;
  std::string SaleFlag;
  std::string DisplayFlag;
  int32_t PoCycle = 0;
  int32_t SoCycle = 0;
  std::string AutominFlag;
  std::string EnGift;
  std::string ChangePrice;
  std::string EnDis;
  std::string BranchPrice;
  std::string ItemCom;
  float PurchaseTax = 0;
  float SaleTax = 0;
  float PurchaseSpec = 0;
  float ShipmentSpec = 0;
  std::string ItemSupcust;
  std::string MainSupcust;
  std::string ItemSupFlag;
  float SupRate = 0;
  std::string ItemStock;
  std::string BuildDate;
  std::string Abc;
  std::string ItemRem;
  float SaleMinPrice = 0;
  std::string VipAccFlag;
  float VipAccNum = 0;
  std::string DpfmType;
  float ReturnRate = 0;
  float SchemePrice = 0;
  float VipPrice2 = 0;
  float VipPrice3 = 0;
  float VipPrice4 = 0;
  float VipPrice5 = 0;
  float ValidDays = 0;
  std::string ProductArea;
  std::string Memo;
  float BasePrice1 = 0;
  float BasePrice2 = 0;
  float BasePrice3 = 0;
  float BasePrice4 = 0;
  float BasePrice5 = 0;
  float BasePrice6 = 0;
  float BasePrice7 = 0;
  float BasePrice8 = 0;
  std::string BaseSnFlag;
  std::string StockType;
  std::string ItemEnglishname;
  std::string ProCode1;
  std::string ProCode2;
  std::string ProCode3;
  std::string ProCode4;
  std::string ProCode5;
  std::string ProCode6;
  int32_t ItemOrder = 0;
  float PackageRatio = 0;
  int64_t PkId = 0;
  std::string VipDis;
  std::string AllowPro;
  int64_t SupPkId = 0;
  std::string ImagePath;
};

template <>
struct Describe<TBdItemInfo> {
  static constexpr std::string_view table = TBdItemInfo::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_BD_ITEM_INFO primary key (item_no)";
  static constexpr auto fields = Fields(
      Field{"ItemNo", &TBdItemInfo::ItemNo, "item_no", "varchar(40) NOT NULL collate nocase",
            "item_no", Key},
      Field{"ItemSubno", &TBdItemInfo::ItemSubno, "item_subno",
            "varchar(30) NOT NULL DEFAULT (0) collate nocase", "item_subno"},
      Field{"ItemName", &TBdItemInfo::ItemName, "item_name", "varchar(60) NULL collate nocase",
            "item_name"},
      Field{"ItemSubname", &TBdItemInfo::ItemSubname, "item_subname",
            "varchar(60) NULL collate nocase", "item_subname"},
      Field{"ItemClsno", &TBdItemInfo::ItemClsno, "item_clsno", "varchar(20) collate nocase",
            "item_clsno"},
      Field{"ItemBrand", &TBdItemInfo::ItemBrand, "item_brand", "varchar(20) collate nocase",
            "item_brand"},
      Field{"ItemBrandName", &TBdItemInfo::ItemBrandName, "item_brandname",
            "varchar(20) NULL collate nocase", "item_brandname"},
      Field{"UnitNo", &TBdItemInfo::UnitNo, "unit_no", "varchar(4) NULL collate nocase", "unit_no"},
      Field{"ItemSize", &TBdItemInfo::ItemSize, "item_size", "varchar(20) NULL collate nocase",
            "item_size"},
      Field{"Price", &TBdItemInfo::Price, "price", "numeric(16, 4) NOT NULL DEFAULT (0)", "price"},
      Field{"BasePrice", &TBdItemInfo::BasePrice, "base_price",
            "numeric(16, 4) NOT NULL DEFAULT (0)", "base_price"},
      Field{"SalePrice", &TBdItemInfo::SalePrice, "sale_price", "numeric(16, 4) NULL DEFAULT (0)",
            "sale_price"},
      Field{"VipPrice", &TBdItemInfo::VipPrice, "vip_price", "numeric(16, 4) NULL DEFAULT (0)",
            "vip_price"},
      Field{"CombineSta", &TBdItemInfo::CombineSta, "combine_sta",
            "varchar(1) NOT NULL DEFAULT (0) collate nocase", "combine_sta"},
      Field{"MeasureFlag", &TBdItemInfo::MeasureFlag, "measure_flag",
            "varchar(1) NULL collate nocase", "measure_flag"},
      Field{"Status", &TBdItemInfo::Status, "status",
            "varchar(1) NOT NULL DEFAULT (1) collate nocase", "status"},
      Field{"SaleFlag", &TBdItemInfo::SaleFlag, "sale_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "sale_flag"},
      Field{"DisplayFlag", &TBdItemInfo::DisplayFlag, "display_flag",
            "varchar(1) NULL DEFAULT (1) collate nocase", "display_flag"},
      Field{"PoCycle", &TBdItemInfo::PoCycle, "po_cycle", "smallint NULL DEFAULT (0)", "po_cycle"},
      Field{"SoCycle", &TBdItemInfo::SoCycle, "so_cycle", "smallint NULL DEFAULT (0)", "so_cycle"},
      Field{"AutominFlag", &TBdItemInfo::AutominFlag, "automin_flag",
            "varchar(1) NULL DEFAULT (1) collate nocase", "automin_flag"},
      Field{"EnGift", &TBdItemInfo::EnGift, "en_gift", "varchar(1) NULL DEFAULT (0) collate nocase",
            "en_gift"},
      Field{"ChangePrice", &TBdItemInfo::ChangePrice, "change_price",
            "varchar(1) NULL DEFAULT (0) collate nocase", "change_price"},
      Field{"EnDis", &TBdItemInfo::EnDis, "en_dis", "varchar(1) NULL DEFAULT (0) collate nocase",
            "en_dis"},
      Field{"BranchPrice", &TBdItemInfo::BranchPrice, "branch_price",
            "varchar(1) NULL DEFAULT (0) collate nocase", "branch_price"},
      Field{"ItemCom", &TBdItemInfo::ItemCom, "item_com",
            "varchar(1) NULL DEFAULT (0) collate nocase", "item_com"},
      Field{"PurchaseTax", &TBdItemInfo::PurchaseTax, "purchase_tax",
            "numeric(4, 2) NULL DEFAULT (0.17)", "purchase_tax"},
      Field{"SaleTax", &TBdItemInfo::SaleTax, "sale_tax", "numeric(4, 2) NULL DEFAULT (0.17)",
            "sale_tax"},
      Field{"PurchaseSpec", &TBdItemInfo::PurchaseSpec, "purchase_spec",
            "numeric(8, 2) NULL DEFAULT (1)", "purchase_spec"},
      Field{"ShipmentSpec", &TBdItemInfo::ShipmentSpec, "shipment_spec",
            "numeric(8, 2) NULL DEFAULT (1)", "shipment_spec"},
      Field{"ItemSupcust", &TBdItemInfo::ItemSupcust, "item_supcust",
            "varchar(60) NULL collate nocase", "item_supcust"},
      Field{"MainSupcust", &TBdItemInfo::MainSupcust, "main_supcust",
            "varchar(8) NULL DEFAULT (0) collate nocase", "main_supcust"},
      Field{"ItemSupFlag", &TBdItemInfo::ItemSupFlag, "item_sup_flag",
            "varchar(1) NULL collate nocase", "item_sup_flag"},
      Field{"SupRate", &TBdItemInfo::SupRate, "sup_rate", "numeric(16, 4) NULL", "sup_rate"},
      Field{"ItemStock", &TBdItemInfo::ItemStock, "item_stock", "varchar(1) NULL DEFAULT (0)",
            "item_stock"},
      Field{"BuildDate", &TBdItemInfo::BuildDate, "build_date", "datetime NULL", "build_date"},
      Field{"Abc", &TBdItemInfo::Abc, "abc", "varchar(1)", "abc"},
      Field{"ItemRem", &TBdItemInfo::ItemRem, "item_rem", "varchar(10) NULL collate nocase",
            "item_rem"},
      Field{"SaleMinPrice", &TBdItemInfo::SaleMinPrice, "sale_min_price",
            "numeric(16, 4) NULL DEFAULT (0)", "sale_min_price"},
      Field{"VipAccFlag", &TBdItemInfo::VipAccFlag, "vip_acc_flag",
            "varchar(1) NULL collate nocase", "vip_acc_flag"},
      Field{"VipAccNum", &TBdItemInfo::VipAccNum, "vip_acc_num", "numeric(16, 4) NULL",
            "vip_acc_num"},
      Field{"DpfmType", &TBdItemInfo::DpfmType, "dpfm_type", "varchar(1) NULL DEFAULT (0)",
            "dpfm_type"},
      Field{"ReturnRate", &TBdItemInfo::ReturnRate, "return_rate", "numeric(16, 4) NULL",
            "return_rate"},
      Field{"SchemePrice", &TBdItemInfo::SchemePrice, "scheme_price",
            "numeric(16, 4) NULL DEFAULT (0)", "scheme_price"},
      Field{"VipPrice2", &TBdItemInfo::VipPrice2, "vip_price2", "numeric(16, 4) NULL",
            "vip_price2"},
      Field{"VipPrice3", &TBdItemInfo::VipPrice3, "vip_price3", "numeric(16, 4) NULL",
            "vip_price3"},
      Field{"VipPrice4", &TBdItemInfo::VipPrice4, "vip_price4", "numeric(16, 4) NULL",
            "vip_price4"},
      Field{"VipPrice5", &TBdItemInfo::VipPrice5, "vip_price5", "numeric(16, 4) NULL",
            "vip_price5"},
      Field{"ValidDays", &TBdItemInfo::ValidDays, "valid_days", "numeric(16, 4) NULL",
            "valid_days"},
      Field{"ProductArea", &TBdItemInfo::ProductArea, "product_area",
            "varchar(18) NULL collate nocase", "product_area"},
      Field{"Memo", &TBdItemInfo::Memo, "memo", "varchar(200) NULL collate nocase", "memo"},
      Field{"BasePrice1", &TBdItemInfo::BasePrice1, "base_price1", "numeric(16, 4) NULL",
            "base_price1"},
      Field{"BasePrice2", &TBdItemInfo::BasePrice2, "base_price2", "numeric(16, 4) NULL",
            "base_price2"},
      Field{"BasePrice3", &TBdItemInfo::BasePrice3, "base_price3", "numeric(16, 4) NULL",
            "base_price3"},
      Field{"BasePrice4", &TBdItemInfo::BasePrice4, "base_price4", "numeric(16, 4) NULL",
            "base_price4"},
      Field{"BasePrice5", &TBdItemInfo::BasePrice5, "base_price5", "numeric(16, 4) NULL",
            "base_price5"},
      Field{"BasePrice6", &TBdItemInfo::BasePrice6, "base_price6", "numeric(16, 4) NULL",
            "base_price6"},
      Field{"BasePrice7", &TBdItemInfo::BasePrice7, "base_price7", "numeric(16, 4) NULL",
            "base_price7"},
      Field{"BasePrice8", &TBdItemInfo::BasePrice8, "base_price8", "numeric(16, 4) NULL",
            "base_price8"},
      Field{"BaseSnFlag", &TBdItemInfo::BaseSnFlag, "base_sn_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "base_sn_flag"},
      Field{"StockType", &TBdItemInfo::StockType, "stock_type", "varchar(40) NULL collate nocase",
            "stock_type"},
      Field{"ItemEnglishname", &TBdItemInfo::ItemEnglishname, "item_englishname",
            "varchar(200) NULL collate nocase", "item_englishname"},
      Field{"ProCode1", &TBdItemInfo::ProCode1, "pro_code1",
            "varchar(6) NOT NULL DEFAULT '' collate nocase", "pro_code1"},
      Field{"ProCode2", &TBdItemInfo::ProCode2, "pro_code2",
            "varchar(6) NOT NULL DEFAULT '' collate nocase", "pro_code2"},
      Field{"ProCode3", &TBdItemInfo::ProCode3, "pro_code3",
            "varchar(6) NOT NULL DEFAULT '' collate nocase", "pro_code3"},
      Field{"ProCode4", &TBdItemInfo::ProCode4, "pro_code4",
            "varchar(6) NOT NULL DEFAULT '' collate nocase", "pro_code4"},
      Field{"ProCode5", &TBdItemInfo::ProCode5, "pro_code5",
            "varchar(6) NOT NULL DEFAULT '' collate nocase", "pro_code5"},
      Field{"ProCode6", &TBdItemInfo::ProCode6, "pro_code6",
            "varchar(6) NOT NULL DEFAULT '' collate nocase", "pro_code6"},
      Field{"ItemOrder", &TBdItemInfo::ItemOrder, "item_order", "int default(9999)", "item_order"},
      Field{"PackageRatio", &TBdItemInfo::PackageRatio, "package_ratio",
            "numeric(16,4) null collate nocase", "package_ratio"},
      Field{"PkId", &TBdItemInfo::PkId, "PkId", "long default(0)", "PkId"},
      Field{"VipDis", &TBdItemInfo::VipDis, "vip_dis",
            "varchar(2) NULL DEFAULT ('0') collate nocase", "vip_dis"},
      Field{"AllowPro", &TBdItemInfo::AllowPro, "allow_pro",
            "varchar(2) NULL DEFAULT ('0') collate nocase", "allow_pro"},
      Field{"SupPkId", &TBdItemInfo::SupPkId, "sup_pkid", "long default(0)", "sup_pkid"},
      Field{"ImagePath", &TBdItemInfo::ImagePath, "ImagePath", "varchar(255) collate nocase",
            "ImagePath"});
};

// Item classes, a tree through cls_parent.
struct TbdItemCls {  // "t_bd_item_cls"
  static constexpr std::string_view TableName() { return "t_bd_item_cls"; }

  std::string ItemClsno;
  std::string ItemClsname;
  std::string ItemFlag;
  std::string ClsParent;
  std::string DisplayFlag;
  float ReturnRate = 0;
  float CompRate = 0;
  int32_t ItemOrder = 0;
  int64_t PKId = 0;
};

template <>
struct Describe<TbdItemCls> {
  static constexpr std::string_view table = TbdItemCls::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_item_cls primary key (item_clsno)";
  static constexpr auto fields = Fields(
      Field{"ItemClsno", &TbdItemCls::ItemClsno, "item_clsno",
            "varchar(20) not NULL collate nocase", "item_clsno", Key},
      Field{"ItemClsname", &TbdItemCls::ItemClsname, "item_clsname", "varchar(20) collate nocase",
            "item_clsname"},
      Field{"ItemFlag", &TbdItemCls::ItemFlag, "item_flag", "varchar(1) collate nocase",
            "item_flag"},
      Field{"ClsParent", &TbdItemCls::ClsParent, "cls_parent", "varchar(12) collate nocase",
            "cls_parent"},
      Field{"DisplayFlag", &TbdItemCls::DisplayFlag, "display_flag", "varchar(1) collate nocase",
            "display_flag"},
      Field{"ReturnRate", &TbdItemCls::ReturnRate, "return_rate", "numeric(5,4) default(0)",
            "return_rate"},
      Field{"CompRate", &TbdItemCls::CompRate, "comp_rate", "numeric(16,4) default(1)",
            "comp_rate"},
      Field{"ItemOrder", &TbdItemCls::ItemOrder, "item_order", "int default(9999)", "item_order"},
      Field{"PKId", &TbdItemCls::PKId, "PKId", "long default(0)", "PKId"});
};

// Item brands.
struct TBdItemBrand {  // "t_bd_item_brand"
  static constexpr std::string_view TableName() { return "t_bd_item_brand"; }

  std::string ItemBrand;
  std::string ItemBrandname;
  std::string ItemFlag;
  std::string BrandParent;
  std::string DisplayFlag;
  float ReturnRate = 0;
  float CompRate = 0;
  std::string TransFlag;
  int64_t PkId = 0;
};

template <>
struct Describe<TBdItemBrand> {
  static constexpr std::string_view table = TBdItemBrand::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_item_brand primary key (item_brand)";
  static constexpr auto fields = Fields(
      Field{"ItemBrand", &TBdItemBrand::ItemBrand, "item_brand",
            "varchar(20) not NULL collate nocase", "item_brand", Key},
      Field{"ItemBrandname", &TBdItemBrand::ItemBrandname, "item_brandname",
            "varchar(20) NULL collate nocase", "item_brandname"},
      Field{"ItemFlag", &TBdItemBrand::ItemFlag, "item_flag", "varchar(1) NULL collate nocase",
            "item_flag"},
      Field{"BrandParent", &TBdItemBrand::BrandParent, "brand_parent",
            "varchar(6) NULL collate nocase", "brand_parent"},
      Field{"DisplayFlag", &TBdItemBrand::DisplayFlag, "display_flag",
            "varchar(1) NULL collate nocase", "display_flag "},
      Field{"ReturnRate", &TBdItemBrand::ReturnRate, "return_rate", "numeric(5, 4) null",
            "return_rate"},
      Field{"CompRate", &TBdItemBrand::CompRate, "comp_rate", "numeric(16, 4) null", "comp_rate"},
      Field{"TransFlag", &TBdItemBrand::TransFlag, "trans_flag", "varchar(1) NULL collate nocase",
            "trans_flag"},
      Field{"PkId", &TBdItemBrand::PkId, "PkId", "long default(0)", "PkId"});
};

// Further barcodes of an item.
struct TBdItemBarcode {  // "t_bd_item_barcode"
  static constexpr std::string_view TableName() { return "t_bd_item_barcode"; }

  std::string ItemNo;
  std::string ItemBarcode;
  int64_t PkId = 0;
};

template <>
struct Describe<TBdItemBarcode> {
  static constexpr std::string_view table = TBdItemBarcode::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_item_barcode primary key (item_no, item_barcode)";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &TBdItemBarcode::ItemNo, "item_no",
                   "varchar(40) not NULL collate nocase", "item_no", Key},
             Field{"ItemBarcode", &TBdItemBarcode::ItemBarcode, "item_barcode",
                   "varchar(40) not NULL collate nocase", "item_barcode", Key},
             Field{"PkId", &TBdItemBarcode::PkId, "PkId", "long default(0)", "PkId"});
};

// Prices of an item for one branch, overriding those of the item master.
struct TPcBranchPrice {  // "t_pc_branch_price"
  static constexpr std::string_view TableName() { return "t_pc_branch_price"; }

  std::string BranchNo;
  std::string ItemNo;
  float Price = 0;
  float BasePrice = 0;
  float SalePrice = 0;
  float VipPrice = 0;
  float SchemePrice = 0;
  float VipPrice2 = 0;
  float VipPrice3 = 0;
  float VipPrice4 = 0;
  float VipPrice5 = 0;
  std::string PriceList;
  std::string SaleFlag;
};

template <>
struct Describe<TPcBranchPrice> {
  static constexpr std::string_view table = TPcBranchPrice::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_pc_branch_price primary key (branch_no, item_no)";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TPcBranchPrice::BranchNo, "branch_no",
            "varchar(8) not NULL collate nocase", "branch_no", Key},
      Field{"ItemNo", &TPcBranchPrice::ItemNo, "item_no", "varchar(40) not NULL collate nocase",
            "item_no", Key},
      Field{"Price", &TPcBranchPrice::Price, "price", "numeric(16,4) default(0)", "price"},
      Field{"BasePrice", &TPcBranchPrice::BasePrice, "base_price", "numeric(16,4) default(0)",
            "base_price"},
      Field{"SalePrice", &TPcBranchPrice::SalePrice, "sale_price", "numeric(16,4) default(0)",
            "sale_price"},
      Field{"VipPrice", &TPcBranchPrice::VipPrice, "vip_price", "numeric(16,4) default(0)",
            "vip_price"},
      Field{"SchemePrice", &TPcBranchPrice::SchemePrice, "scheme_price", "numeric(16,4) default(0)",
            "scheme_price"},
      Field{"VipPrice2", &TPcBranchPrice::VipPrice2, "vip_price2", "numeric(16,4) default(0)",
            "vip_price2"},
      Field{"VipPrice3", &TPcBranchPrice::VipPrice3, "vip_price3", "numeric(16,4) default(0)",
            "vip_price3"},
      Field{"VipPrice4", &TPcBranchPrice::VipPrice4, "vip_price4", "numeric(16,4) default(0)",
            "vip_price4"},
      Field{"VipPrice5", &TPcBranchPrice::VipPrice5, "vip_price5", "numeric(16,4) default(0)",
            "vip_price5"},
      Field{"PriceList", &TPcBranchPrice::PriceList, "price_list", "varchar(20) collate nocase",
            "price_list"},
      Field{"SaleFlag", &TPcBranchPrice::SaleFlag, "sale_flag", "varchar(1) collate nocase",
            "sale_flag"});
};

// Components of a combination item (comb_item_no) with their quantity.
struct TBdItemCombsplit {  // "t_bd_item_combsplit"
  static constexpr std::string_view TableName() { return "t_bd_item_combsplit"; }

  std::string CombItemNo;
  std::string ItemNo;
  float ItemQty = 0;
  std::string RelationPx;
  int64_t PkId = 0;
};

template <>
struct Describe<TBdItemCombsplit> {
  static constexpr std::string_view table = TBdItemCombsplit::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_item_combsplit primary key (comb_item_no, item_no)";
  static constexpr auto fields = Fields(
      Field{"CombItemNo", &TBdItemCombsplit::CombItemNo, "comb_item_no",
            "varchar(40) not NULL collate nocase", "comb_item_no", Key},
      Field{"ItemNo", &TBdItemCombsplit::ItemNo, "item_no", "varchar(40) not NULL collate nocase",
            "item_no", Key},
      Field{"ItemQty", &TBdItemCombsplit::ItemQty, "item_qty", "numeric(16,4)", "item_qty"},
      Field{"RelationPx", &TBdItemCombsplit::RelationPx, "relation_px", "varchar(1) collate nocase",
            "relation_px"},
      Field{"PkId", &TBdItemCombsplit::PkId, "PkId", "long default(0)", "PkId"});
};

// Components of an item per branch.
struct TBdItemElement {  // "t_bd_item_element"
  static constexpr std::string_view TableName() { return "t_bd_item_element"; }

  std::string BranchNo;
  std::string CombItemNo;
  std::string ItemNo;
  float ItemQty = 0;
  std::string Memo;
  std::string RelationPx;
  int64_t PkId = 0;
};

template <>
struct Describe<TBdItemElement> {
  static constexpr std::string_view table = TBdItemElement::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_item_combsplit primary key (branch_no, comb_item_no, item_no)";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TBdItemElement::BranchNo, "branch_no",
            "varchar(8) NOT NULL collate nocase", "branch_no", Key},
      Field{"CombItemNo", &TBdItemElement::CombItemNo, "comb_item_no",
            "varchar(40) NOT NULL collate nocase", "comb_item_no", Key},
      Field{"ItemNo", &TBdItemElement::ItemNo, "item_no", "varchar(40) NOT NULL collate nocase",
            "item_no", Key},
      Field{"ItemQty", &TBdItemElement::ItemQty, "item_qty", "numeric(16,4)", "item_qty"},
      Field{"Memo", &TBdItemElement::Memo, "memo", "varchar(200) collate nocase", "memo"},
      Field{"RelationPx", &TBdItemElement::RelationPx, "relation_px", "varchar(1) collate nocase",
            "relation_px"},
      Field{"PkId", &TBdItemElement::PkId, "PkId", "long default(0)", "PkId"});
};

// Label and kitchen printing flags of an item.
struct TBdItemPrintSetup {  // "t_bd_item_print_setup"
  static constexpr std::string_view TableName() { return "t_bd_item_print_setup"; }

  std::string ItemNo;
  std::string LabelPrint;
  std::string KitchenPrint1;
  std::string KitchenPrint2;
  std::string KitchenPrint3;
  std::string KitchenPrint4;
};

template <>
struct Describe<TBdItemPrintSetup> {
  static constexpr std::string_view table = TBdItemPrintSetup::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_t_bd_item_print_setup primary key (item_no)";
  static constexpr auto fields =
      Fields(Field{"ItemNo", &TBdItemPrintSetup::ItemNo, "item_no",
                   "varchar(20) NOT NULL collate nocase", "ItemNo", Key},
             Field{"LabelPrint", &TBdItemPrintSetup::LabelPrint, "Label_print",
                   "char(1) NULL collate nocase", "LabelPrint"},
             Field{"KitchenPrint1", &TBdItemPrintSetup::KitchenPrint1, "Kitchen_print1",
                   "char(1) NULL collate nocase", "KitchenPrint1"},
             Field{"KitchenPrint2", &TBdItemPrintSetup::KitchenPrint2, "Kitchen_print2",
                   "char(1) NULL collate nocase", "KitchenPrint2"},
             Field{"KitchenPrint3", &TBdItemPrintSetup::KitchenPrint3, "Kitchen_print3",
                   "char(1) NULL collate nocase", "KitchenPrint3"},
             Field{"KitchenPrint4", &TBdItemPrintSetup::KitchenPrint4, "Kitchen_print4",
                   "char(1) NULL collate nocase", "KitchenPrint4"});
};

// Base codes grouped by type_no.
struct TBdBaseCode {  // "t_bd_base_code"
  static constexpr std::string_view TableName() { return "t_bd_base_code"; }

  std::string TypeNo;
  std::string CodeId;
  std::string CodeName;
  std::string EnglishName;
  std::string CodeType;
  std::string Memo;
  int64_t PkId = 0;
};

template <>
struct Describe<TBdBaseCode> {
  static constexpr std::string_view table = TBdBaseCode::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_bd_base_code primary key (type_no, code_id)";
  static constexpr auto fields = Fields(
      Field{"TypeNo", &TBdBaseCode::TypeNo, "type_no", "varchar(2) not null collate nocase",
            "type_no", Key},
      Field{"CodeId", &TBdBaseCode::CodeId, "code_id", "varchar(4) not null collate nocase",
            "code_id", Key},
      Field{"CodeName", &TBdBaseCode::CodeName, "code_name", "varchar(30) collate nocase",
            "code_name"},
      Field{"EnglishName", &TBdBaseCode::EnglishName, "english_name", "varchar(30) collate nocase",
            "english_name"},
      Field{"CodeType", &TBdBaseCode::CodeType, "code_type", "varchar(20) collate nocase",
            "code_type"},
      Field{"Memo", &TBdBaseCode::Memo, "memo", "varchar(255) collate nocase", "memo"},
      Field{"PkId", &TBdBaseCode::PkId, "PkId", "long default(0)", "PkId"});
};

// Branches (stores).
struct TBdBranchInfo {  // "t_bd_branch_info"
  static constexpr std::string_view TableName() { return "t_bd_branch_info"; }

  std::string BranchNo;
  std::string BranchName;
  std::string BranchMan;
  std::string Property;
  std::string BranchClsno;
  std::string Address;
  std::string Zip;
  std::string BranchEmail;
  std::string BranchTel;
  std::string BranchFax;
  float Area = 0;
  std::string DisplayFlag;
  std::string TradeType;
  std::string Account;
  std::string IndepBal;
  std::string DcNo;
  std::string ComDateUp;
  std::string ComDateDown;
  std::string ComOperUp;
  std::string ComOperDown;
  float PiLimited = 0;
  float DecRate = 0;
  float PriceRatio = 0;
  std::string PriceOption;
  std::string VipFlag;
  float VipQuota = 0;
  std::string VipType;
  std::string AccFlag;
  std::string QueryLocalFlag;
  std::string OperatorFlag;
  std::string ZbtgFlag;
  std::string ComInit;
  std::string InitDate;
  std::string ComGrant;
  std::string SysBranchNo;
  std::string BranchUp;
  std::string BranchHeader;
  std::string BranchZno;
  std::string IsVipOnly;
  int64_t PkId = 0;
};

template <>
struct Describe<TBdBranchInfo> {
  static constexpr std::string_view table = TBdBranchInfo::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_BD_BRANCH_INFO primary key (branch_no)";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &TBdBranchInfo::BranchNo, "branch_no", "varchar(8) NOT NULL collate nocase",
            "branch_no", Key},
      Field{"BranchName", &TBdBranchInfo::BranchName, "branch_name",
            "varchar(30) NOT NULL collate nocase", "branch_name"},
      Field{"BranchMan", &TBdBranchInfo::BranchMan, "branch_man", "varchar(16) NULL collate nocase",
            "branch_man"},
      Field{"Property", &TBdBranchInfo::Property, "property", "varchar(1) NULL collate nocase",
            "property"},
      Field{"BranchClsno", &TBdBranchInfo::BranchClsno, "branch_clsno",
            "varchar(6) NULL collate nocase", "branch_clsno"},
      Field{"Address", &TBdBranchInfo::Address, "address", "varchar(40) NULL collate nocase",
            "address"},
      Field{"Zip", &TBdBranchInfo::Zip, "zip", "varchar(10) NULL collate nocase", "zip"},
      Field{"BranchEmail", &TBdBranchInfo::BranchEmail, "branch_email",
            "varchar(40) NULL collate nocase", "branch_email"},
      Field{"BranchTel", &TBdBranchInfo::BranchTel, "branch_tel", "varchar(18) NULL collate nocase",
            "branch_tel"},
      Field{"BranchFax", &TBdBranchInfo::BranchFax, "branch_fax", "varchar(18) NULL collate nocase",
            "branch_fax"},
      Field{"Area", &TBdBranchInfo::Area, "area", "numeric(10, 2) NULL", "area"},
      Field{"DisplayFlag", &TBdBranchInfo::DisplayFlag, "display_flag",
            "varchar(1) NOT NULL DEFAULT (1) collate nocase", "display_flag"},
      Field{"TradeType", &TBdBranchInfo::TradeType, "trade_type",
            "varchar(1) NULL DEFAULT (1) collate nocase", "trade_type"},
      Field{"Account", &TBdBranchInfo::Account, "account",
            "varchar(1) NULL DEFAULT (0) collate nocase", "account"},
      Field{"IndepBal", &TBdBranchInfo::IndepBal, "indep_bal",
            "varchar(1) NULL DEFAULT (0) collate nocase", "indep_bal"},
      Field{"DcNo", &TBdBranchInfo::DcNo, "dc_no", "varchar(8) NULL collate nocase", "dc_no"},
      Field{"ComDateUp", &TBdBranchInfo::ComDateUp, "com_date_up", "datetime NULL", "com_date_up"},
      Field{"ComDateDown", &TBdBranchInfo::ComDateDown, "com_date_down", "datetime NULL",
            "com_date_down"},
      Field{"ComOperUp", &TBdBranchInfo::ComOperUp, "com_oper_up", "varchar(6) NULL collate nocase",
            "com_oper_up"},
      Field{"ComOperDown", &TBdBranchInfo::ComOperDown, "com_oper_down",
            "varchar(6) NULL collate nocase", "com_oper_down"},
      Field{"PiLimited", &TBdBranchInfo::PiLimited, "pi_limited", "numeric(18, 2) NULL",
            "pi_limited"},
      Field{"DecRate", &TBdBranchInfo::DecRate, "dec_rate", "numeric(18, 4) NULL DEFAULT (0)",
            "dec_rate"},
      Field{"PriceRatio", &TBdBranchInfo::PriceRatio, "price_ratio", "numeric(18, 4) NULL",
            "price_ratio"},
      Field{"PriceOption", &TBdBranchInfo::PriceOption, "price_option",
            "varchar(1) NULL collate nocase", "price_option"},
      Field{"VipFlag", &TBdBranchInfo::VipFlag, "vip_flag", "varchar(1) NULL collate nocase",
            "vip_flag"},
      Field{"VipQuota", &TBdBranchInfo::VipQuota, "vip_quota", "numeric(16, 4) NULL collate nocase",
            "vip_quota"},
      Field{"VipType", &TBdBranchInfo::VipType, "vip_type",
            "varchar(1) NULL DEFAULT (0) collate nocase", "vip_type"},
      Field{"AccFlag", &TBdBranchInfo::AccFlag, "acc_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "acc_flag"},
      Field{"QueryLocalFlag", &TBdBranchInfo::QueryLocalFlag, "query_local_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "query_local_flag"},
      Field{"OperatorFlag", &TBdBranchInfo::OperatorFlag, "operator_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "operator_flag"},
      Field{"ZbtgFlag", &TBdBranchInfo::ZbtgFlag, "zbtg_flag",
            "varchar(1) NULL DEFAULT (0) collate nocase", "zbtg_flag"},
      Field{"ComInit", &TBdBranchInfo::ComInit, "com_init",
            "varchar(1) NULL DEFAULT (0) collate nocase", "com_init"},
      Field{"InitDate", &TBdBranchInfo::InitDate, "init_date", "datetime NULL", "init_date"},
      Field{"ComGrant", &TBdBranchInfo::ComGrant, "com_grant",
            "varchar(1) NULL DEFAULT (1) collate nocase", "com_grant"},
      Field{"SysBranchNo", &TBdBranchInfo::SysBranchNo, "sysBranch_no",
            "varchar(4) NULL collate nocase", "sysBranch_no"},
      Field{"BranchUp", &TBdBranchInfo::BranchUp, "branch_up", "varchar(8) NULL collate nocase",
            "branch_up"},
      Field{"BranchHeader", &TBdBranchInfo::BranchHeader, "branch_header",
            "varchar(6) not null default('0000') collate nocase", "branch_header"},
      Field{"BranchZno", &TBdBranchInfo::BranchZno, "branch_zno",
            "varchar(200) null collate nocase", "branch_zno"},
      Field{"IsVipOnly", &TBdBranchInfo::IsVipOnly, "IsVipOnly", "varchar(1) null collate nocase",
            "IsVipOnly"},
      Field{"PkId", &TBdBranchInfo::PkId, "PkId", "long default(0)", "PkId"});
};

// Payment ways.
struct TBdPaymentInfo {  // "t_bd_payment_info"
  static constexpr std::string_view TableName() { return "t_bd_payment_info"; }

  std::string PayWay;
  std::string PayFlag;
  std::string PayName;
  float Rate = 0;
  float DefaultAmt = 0;
  std::string AccFlag;
  std::string JfFlag;
  std::string PayMemo;
  std::string OpenDrawerFalg;
  int64_t CurrId = 0;
  std::string CurrCode;
  std::string CurrName;
  int64_t PkId = 0;
  std::string PayCode;      // working field, JSON only
  std::string PayCardType;  // working field, JSON only
};

template <>
struct Describe<TBdPaymentInfo> {
  static constexpr std::string_view table = TBdPaymentInfo::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_BD_PAYMENT_INFO primary key (pay_way, pay_flag)";
  static constexpr auto fields = Fields(
      Field{"PayWay", &TBdPaymentInfo::PayWay, "pay_way", "varchar(3) NOT NULL collate nocase",
            "pay_way", Key},
      Field{"PayFlag", &TBdPaymentInfo::PayFlag, "pay_flag",
            "varchar(1) NOT NULL DEFAULT (0) collate nocase", "pay_flag", Key},
      Field{"PayName", &TBdPaymentInfo::PayName, "pay_name", "varchar(20) NOT NULL collate nocase",
            "pay_name"},
      Field{"Rate", &TBdPaymentInfo::Rate, "rate", "numeric(10, 4) NULL DEFAULT (1)", "rate"},
      Field{"DefaultAmt", &TBdPaymentInfo::DefaultAmt, "default_amt",
            "numeric(16, 4) NULL DEFAULT (0)", "default_amt"},
      Field{"AccFlag", &TBdPaymentInfo::AccFlag, "acc_flag", "varchar(1) NULL collate nocase",
            "acc_flag"},
      Field{"JfFlag", &TBdPaymentInfo::JfFlag, "jf_flag", "varchar(1) NULL collate nocase",
            "jf_flag"},
      Field{"PayMemo", &TBdPaymentInfo::PayMemo, "pay_memo", "varchar(30) NULL collate nocase",
            "pay_memo"},
      Field{"OpenDrawerFalg", &TBdPaymentInfo::OpenDrawerFalg, "open_drawer_flag",
            "varchar(1) null collate nocase", "open_drawer_flag"},
      Field{"CurrId", &TBdPaymentInfo::CurrId, "curr_id", "long default(0)", "curr_id"},
      Field{"CurrCode", &TBdPaymentInfo::CurrCode, "curr_code", "varchar(20) default('')",
            "curr_code"},
      Field{"CurrName", &TBdPaymentInfo::CurrName, "curr_name", "varchar(20) default('')",
            "curr_name"},
      Field{"PkId", &TBdPaymentInfo::PkId, "PkId", "long default(0)", "PkId"},
      Field{"PayCode", &TBdPaymentInfo::PayCode, "", "", "PayCode"},
      Field{"PayCardType", &TBdPaymentInfo::PayCardType, "", "", "PayCardType"});
};

// Special-price sheets: validity, member types (a list in vip_type, "ALL" for every type) and the
// points flag jf_flag. No code maps this table to a record; the type carries its layout for the
// creation statement.
struct TDmSheetMaster {  // "t_dm_sheet_master"
  static constexpr std::string_view TableName() { return "t_dm_sheet_master"; }

  std::string SheetNo;
  std::string BranchNo;
  std::string TransNo;
  std::string StartDate;
  std::string EndDate;
  std::string VipType;
  std::string OperDate;
  std::string OperMan;
  std::string ConfirmDate;
  std::string ConfirmMan;
  std::string Memo;
  std::string ApproveFlag;
  std::string AuditStatus;
  std::string JfFlag;
};

template <>
struct Describe<TDmSheetMaster> {
  static constexpr std::string_view table = TDmSheetMaster::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_DM_SHEET_MASTER primary key (sheet_no)";
  static constexpr auto fields = Fields(
      Field{"SheetNo", &TDmSheetMaster::SheetNo, "sheet_no", "varchar(20) NOT NULL collate nocase",
            "", Key},
      Field{"BranchNo", &TDmSheetMaster::BranchNo, "branch_no", "varchar(8) NULL collate nocase",
            ""},
      Field{"TransNo", &TDmSheetMaster::TransNo, "trans_no", "varchar(2) NOT NULL collate nocase",
            ""},
      Field{"StartDate", &TDmSheetMaster::StartDate, "start_date", "datetime NOT NULL", ""},
      Field{"EndDate", &TDmSheetMaster::EndDate, "end_date", "datetime NOT NULL", ""},
      Field{"VipType", &TDmSheetMaster::VipType, "vip_type", "varchar(100) NULL collate nocase",
            ""},
      Field{"OperDate", &TDmSheetMaster::OperDate, "oper_date", "datetime NOT NULL", ""},
      Field{"OperMan", &TDmSheetMaster::OperMan, "oper_man", "varchar(6) NULL collate nocase", ""},
      Field{"ConfirmDate", &TDmSheetMaster::ConfirmDate, "confirm_date", "datetime NULL", ""},
      Field{"ConfirmMan", &TDmSheetMaster::ConfirmMan, "confirm_man",
            "varchar(6) NULL collate nocase", ""},
      Field{"Memo", &TDmSheetMaster::Memo, "memo", "nvarchar(100) NULL collate nocase", ""},
      Field{"ApproveFlag", &TDmSheetMaster::ApproveFlag, "approve_flag",
            "varchar(1) NOT NULL collate nocase", ""},
      Field{"AuditStatus", &TDmSheetMaster::AuditStatus, "audit_status",
            "varchar(1) NOT NULL collate nocase", ""},
      Field{"JfFlag", &TDmSheetMaster::JfFlag, "jf_flag", "varchar(1) NOT NULL default('0')", ""});
};

// Items of a special-price sheet with their special price and limits.
// No code maps this table to a record; the type carries its layout for the creation statement.
struct TDmSheetDetail {  // "t_dm_sheet_detail"
  static constexpr std::string_view TableName() { return "t_dm_sheet_detail"; }

  int64_t FlowId = 0;
  float RowId = 0;
  std::string SheetNo;
  std::string ItemNo;
  float SpecSaleprice = 0;
  float LimitQty = 0;
  std::string RateFlag;
  float SupRate = 0;
  float PreSaleqty = 0;
  float SubAmt = 0;
  float RealQty = 0;
};

template <>
struct Describe<TDmSheetDetail> {
  static constexpr std::string_view table = TDmSheetDetail::TableName();
  static constexpr std::string_view constraints =
      "constraint PK_T_DM_SHEET_DETAIL primary key (flow_id)";
  static constexpr auto fields = Fields(
      Field{"FlowId", &TDmSheetDetail::FlowId, "flow_id", "numeric(14, 0) NOT NULL collate nocase",
            "", Key},
      Field{"RowId", &TDmSheetDetail::RowId, "row_id", "numeric(16, 4) NULL collate nocase", ""},
      Field{"SheetNo", &TDmSheetDetail::SheetNo, "sheet_no", "varchar(20) NULL collate nocase", ""},
      Field{"ItemNo", &TDmSheetDetail::ItemNo, "item_no", "varchar(40) NULL collate nocase", ""},
      Field{"SpecSaleprice", &TDmSheetDetail::SpecSaleprice, "spec_saleprice",
            "numeric(16, 4) NULL collate nocase", ""},
      Field{"LimitQty", &TDmSheetDetail::LimitQty, "limit_qty",
            "numeric(16, 4) NULL collate nocase", ""},
      Field{"RateFlag", &TDmSheetDetail::RateFlag, "rate_flag", "char(1) NOT NULL collate nocase",
            ""},
      Field{"SupRate", &TDmSheetDetail::SupRate, "sup_rate", "numeric(16, 4) NULL collate nocase",
            ""},
      Field{"PreSaleqty", &TDmSheetDetail::PreSaleqty, "pre_saleqty",
            "numeric(16, 4) NULL collate nocase", ""},
      Field{"SubAmt", &TDmSheetDetail::SubAmt, "sub_amt", "numeric(16, 4) NULL collate nocase", ""},
      Field{"RealQty", &TDmSheetDetail::RealQty, "real_qty", "numeric(16, 4) NULL collate nocase",
            ""});
};

}  // namespace zavropos::model
