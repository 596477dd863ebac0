// The records of printing: one line for the system printer (`TPosPrinterOut`), prepared lines
// with the drawer flag (`PrintAccountReq`) and a stored-value recharge (`BillPayFlowItem`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/sale_tables.h"

namespace zavropos::model {

// One line for the system printer: a picture when FileName is set, else Text, in the big font
// when BigFont is set.
struct TPosPrinterOut {
  std::string Text;
  bool BigFont = false;
  std::string FileName;

  bool operator==(const TPosPrinterOut&) const = default;
};

template <>
struct Describe<TPosPrinterOut> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Text", &TPosPrinterOut::Text, "", "", "text"},
             Field{"BigFont", &TPosPrinterOut::BigFont, "", "", "bigFont"},
             Field{"FileName", &TPosPrinterOut::FileName, "", "", "fileName"});
};

// Lines prepared by the caller (each without a line end) and whether the drawer opens after them.
struct PrintAccountReq {
  std::vector<std::string> Liststr;
  bool Isopen = false;
};

template <>
struct Describe<PrintAccountReq> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Liststr", &PrintAccountReq::Liststr, "", "", "liststr"},
             Field{"Isopen", &PrintAccountReq::Isopen, "", "", "isopen"});
};

// One stored-value recharge as its slip prints it.
struct BillPayFlowItem {
  std::string FlowNo;
  std::string BranchNo;
  std::string CardNo;
  std::string VipName;
  std::string Mobile;
  std::string OperDate;
  std::string PayName;
  std::string SaleMan;
  float SaleAmount = 0;
  float RealAmt = 0;
  float GiveAmt = 0;
  float AccNum = 0;
  float RemainAmt = 0;
  std::vector<TRmPayflow> PayInfo;
};

template <>
struct Describe<BillPayFlowItem> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FlowNo", &BillPayFlowItem::FlowNo, "", "", "flowNo"},
             Field{"BranchNo", &BillPayFlowItem::BranchNo, "", "", "branchNo"},
             Field{"CardNo", &BillPayFlowItem::CardNo, "", "", "cardNo"},
             Field{"VipName", &BillPayFlowItem::VipName, "", "", "vipName"},
             Field{"Mobile", &BillPayFlowItem::Mobile, "", "", "mobile"},
             Field{"OperDate", &BillPayFlowItem::OperDate, "", "", "operDate"},
             Field{"PayName", &BillPayFlowItem::PayName, "", "", "payName"},
             Field{"SaleMan", &BillPayFlowItem::SaleMan, "", "", "saleMan"},
             Field{"SaleAmount", &BillPayFlowItem::SaleAmount, "", "", "saleAmount"},
             Field{"RealAmt", &BillPayFlowItem::RealAmt, "", "", "realAmt"},
             Field{"GiveAmt", &BillPayFlowItem::GiveAmt, "", "", "giveAmt"},
             Field{"AccNum", &BillPayFlowItem::AccNum, "", "", "accNum"},
             Field{"RemainAmt", &BillPayFlowItem::RemainAmt, "", "", "remainAmt"},
             Field{"PayInfo", &BillPayFlowItem::PayInfo, "", "", "payInfo"});
};

}  // namespace zavropos::model
