// The records of printing: one line for the system printer (`TPosPrinterOut`), prepared lines
// with the drawer flag (`PrintAccountReq`), and the bills of the transaction query
// (`BillPayFlowItem`, also the stored-value recharge slip's record) with their lines.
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

// One sale line of a bill as the transaction query shows it: the stored line, with the item's
// name, the returnable quantity and the discount completed.
struct BillSaleFlowItem {
  std::string CardID;
  std::string FlowNo;
  std::string ItemBarcode;
  std::string ItemNo;
  std::string ItemSn;
  std::string ItemName;
  std::string Memo;
  std::string SaleMan;
  float SaleMoney = 0;
  float SalePrice = 0;
  float SaleQnty = 0;
  float ReturnableQty = 0;
  std::string SellWay;
  float SourcePrice = 0;
  float DiscountAmount = 0;
  float DiscountRate = 0;
  float FlowId = 0;
  int32_t PosSaleNumPoint = 0;
  int32_t PosSaleAmtPoint = 0;
};

template <>
struct Describe<BillSaleFlowItem> {
  using R = BillSaleFlowItem;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"CardID", &R::CardID, "card_id", "", "card_id"},
             Field{"FlowNo", &R::FlowNo, "flow_no", "", "flow_no"},
             Field{"ItemBarcode", &R::ItemBarcode, "item_barcode", "", "item_barcode"},
             Field{"ItemNo", &R::ItemNo, "item_no", "", "item_no"},
             Field{"ItemSn", &R::ItemSn, "item_sn", "", "item_sn"},
             Field{"ItemName", &R::ItemName, "", "", "item_name"},
             Field{"Memo", &R::Memo, "memo", "", "memo"},
             Field{"SaleMan", &R::SaleMan, "sale_man", "", "sale_man"},
             Field{"SaleMoney", &R::SaleMoney, "sale_money", "", "sale_money"},
             Field{"SalePrice", &R::SalePrice, "sale_price", "", "sale_price"},
             Field{"SaleQnty", &R::SaleQnty, "sale_qnty", "", "sale_qnty"},
             Field{"ReturnableQty", &R::ReturnableQty, "", "", "returnable_qty"},
             Field{"SellWay", &R::SellWay, "sell_way", "", "sell_way"},
             Field{"SourcePrice", &R::SourcePrice, "source_price", "", "source_price"},
             Field{"DiscountAmount", &R::DiscountAmount, "", "", "discount_amount"},
             Field{"DiscountRate", &R::DiscountRate, "", "", "discount_rate"},
             Field{"FlowId", &R::FlowId, "flow_id", "", "flow_id"},
             Field{"PosSaleNumPoint", &R::PosSaleNumPoint, "", "", "posSaleNumPoint"},
             Field{"PosSaleAmtPoint", &R::PosSaleAmtPoint, "", "", "posSaleAmtPoint"});
};

// One bill of the transaction query (a row of the page, the detail answer) and the record a
// stored-value recharge slip prints. The list fields are filled by the details only; the other
// fields come from query columns of the same name.
struct BillPayFlowItem {
  std::string FlowNo;
  std::string RdmNo;
  std::string BranchNo;
  std::string SellWay;
  float SaleAmount = 0;
  std::string PayCard;
  float PayAmount = 0;
  std::string CardID;
  std::string CardNo;
  std::string OperDate;
  std::string OperDateString;
  std::string PayName;
  std::vector<BillSaleFlowItem> BillSaleFlow;
  std::string PayWay;
  std::vector<TRmPayflow> PayInfo;
  std::string FlowLabel;
  std::string OperId;
  std::string OperName;
  std::string PosId;
  std::string VipName;
  std::string Mobile;
  float RealAmt = 0;
  float GiveAmt = 0;
  float RemainAmt = 0;
  float AccNum = 0;
  float ReaminAcc = 0;
  std::string SaleMan;
};

template <>
struct Describe<BillPayFlowItem> {
  using R = BillPayFlowItem;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FlowNo", &R::FlowNo, "flow_no", "", "flow_no"},
             Field{"RdmNo", &R::RdmNo, "rdm_no", "", "rdm_no"},
             Field{"BranchNo", &R::BranchNo, "branch_no", "", "branch_no"},
             Field{"SellWay", &R::SellWay, "sell_way", "", "sell_way"},
             Field{"SaleAmount", &R::SaleAmount, "sale_amount", "", "sale_amount"},
             Field{"PayCard", &R::PayCard, "pay_card", "", "pay_card"},
             Field{"PayAmount", &R::PayAmount, "pay_amount", "", "pay_amount"},
             Field{"CardID", &R::CardID, "card_id", "", "card_id"},
             Field{"CardNo", &R::CardNo, "card_no", "", "card_no"},
             Field{"OperDate", &R::OperDate, "oper_date", "", "oper_date"},
             Field{"OperDateString", &R::OperDateString, "", "", "oper_date_string"},
             Field{"PayName", &R::PayName, "", "", "pay_name"},
             Field{"BillSaleFlow", &R::BillSaleFlow, "", "", "bill_sale_flow"},
             Field{"PayWay", &R::PayWay, "pay_way", "", "pay_way"},
             Field{"PayInfo", &R::PayInfo, "", "", "pay_info"},
             Field{"FlowLabel", &R::FlowLabel, "", "", "flow_label"},
             Field{"OperId", &R::OperId, "oper_id", "", "oper_id"},
             Field{"OperName", &R::OperName, "", "", "oper_name"},
             Field{"PosId", &R::PosId, "", "", "pos_id"},
             Field{"VipName", &R::VipName, "", "", "vip_name"},
             Field{"Mobile", &R::Mobile, "", "", "mobile"},
             Field{"RealAmt", &R::RealAmt, "", "", "real_amt"},
             Field{"GiveAmt", &R::GiveAmt, "", "", "give_amt"},
             Field{"RemainAmt", &R::RemainAmt, "", "", "remain_amt"},
             Field{"AccNum", &R::AccNum, "", "", "acc_num"},
             Field{"ReaminAcc", &R::ReaminAcc, "", "", "reamin_acc"},
             Field{"SaleMan", &R::SaleMan, "sale_man", "", "sale_man"});
};

}  // namespace zavropos::model
