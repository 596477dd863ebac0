// The test receipt's argument: the layout settings as the settings page holds them and a fixed
// sample bill, all texts printed unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

struct TestPrintSet {
  std::string SysVarId;
  std::string SysVarValue;
  bool IsChanged = false;
};

template <>
struct Describe<TestPrintSet> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"SysVarId", &TestPrintSet::SysVarId, "", "", "SysVarId"},
             Field{"SysVarValue", &TestPrintSet::SysVarValue, "", "", "SysVarValue"},
             Field{"IsChanged", &TestPrintSet::IsChanged, "", "", "IsChanged"});
};

struct TestPrintGood {
  std::string Name;
  std::string OriginPrice;
  std::string SalePrice;
  std::string SaleQty;
  std::string SaleMoney;
  std::string Code;
  std::string SubNo;
};

template <>
struct Describe<TestPrintGood> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Name", &TestPrintGood::Name, "", "", "Name"},
             Field{"OriginPrice", &TestPrintGood::OriginPrice, "", "", "OriginPrice"},
             Field{"SalePrice", &TestPrintGood::SalePrice, "", "", "SalePrice"},
             Field{"SaleQty", &TestPrintGood::SaleQty, "", "", "SaleQty"},
             Field{"SaleMoney", &TestPrintGood::SaleMoney, "", "", "SaleMoney"},
             Field{"Code", &TestPrintGood::Code, "", "", "Code"},
             Field{"SubNo", &TestPrintGood::SubNo, "", "", "SubNo"});
};

struct TestPrintData {
  std::string TenantName;
  std::string BranchName;
  std::string SalesmanName;
  std::string OperName;
  std::string FlowNo;
  std::string OperDate;
  std::vector<TestPrintGood> GoodsList;
  std::string TotalQty;
  std::string TotalMoney;
  std::string PayableMoney;
  std::string DiscountMoney;
  std::string WxMoney;
};

template <>
struct Describe<TestPrintData> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"TenantName", &TestPrintData::TenantName, "", "", "tenantName"},
             Field{"BranchName", &TestPrintData::BranchName, "", "", "branchName"},
             Field{"SalesmanName", &TestPrintData::SalesmanName, "", "", "salesmanName"},
             Field{"OperName", &TestPrintData::OperName, "", "", "operName"},
             Field{"FlowNo", &TestPrintData::FlowNo, "", "", "flowNo"},
             Field{"OperDate", &TestPrintData::OperDate, "", "", "operDate"},
             Field{"GoodsList", &TestPrintData::GoodsList, "", "", "goodsList"},
             Field{"TotalQty", &TestPrintData::TotalQty, "", "", "totalQty"},
             Field{"TotalMoney", &TestPrintData::TotalMoney, "", "", "totalMoney"},
             Field{"PayableMoney", &TestPrintData::PayableMoney, "", "", "payableMoney"},
             Field{"DiscountMoney", &TestPrintData::DiscountMoney, "", "", "discountMoney"},
             Field{"WxMoney", &TestPrintData::WxMoney, "", "", "wxMoney"});
};

struct TestPrintReQ {
  std::vector<TestPrintSet> Setting;
  TestPrintData Data;
};

template <>
struct Describe<TestPrintReQ> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Setting", &TestPrintReQ::Setting, "", "", "setting"},
                                        Field{"Data", &TestPrintReQ::Data, "", "", "data"});
};

}  // namespace zavropos::model
