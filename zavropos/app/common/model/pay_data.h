// The payment state of the bill in payment (`PayData`) and the records its fields use.
// `NewPayData` gives the state a new bill starts with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"

namespace zavropos::model {

// A function key to run automatically when the payment screen opens.
struct AutoExecData {
  // Both members start empty, so a default-built entry names no function. Neither text is checked
  // here.
  std::string FuncId;
  std::string Param;

  // Both strings must match exactly, so entries that differ only in letter case are different. A
  // member added later joins the comparison without any change to this line.
  bool operator==(const AutoExecData&) const = default;
};

// This is a full specialization, so it has to be visible before any code uses
// `Describe<AutoExecData>`. Keeping it in the same header as the struct guarantees that for
// whoever includes the record.
template <>
struct Describe<AutoExecData> {
  static constexpr std::string_view table = "";
  // The compiler checks the member pointers but not the strings beside them. A renamed member
  // breaks the build here, while a mistyped key compiles and only shows up as a field that no
  // longer matches its JSON.
  static constexpr auto fields = Fields(Field{"FuncId", &AutoExecData::FuncId, "", "", "FuncId"},
                                        Field{"Param", &AutoExecData::Param, "", "", "Param"});
};

// A credit customer of the bill.
struct TRmGzcustomer {
  // A float holds whole numbers exactly only up to 16777216. An id of 16777217 is stored as
  // 16777216 and then compares equal to its neighbour, so large ids must not rely on this field to
  // stay distinct.
  float FlowId = 0;
  std::string FlowNo;
  std::string BranchNo;
  std::string CustName;
  std::string CustMan;
  std::string CustAddr;
  std::string CustTel;
  std::string CustOther1;
  std::string CustOther2;

  // FlowId is compared as an exact float with no tolerance, and the texts must match character for
  // character.
  bool operator==(const TRmGzcustomer&) const = default;
};

template <>
struct Describe<TRmGzcustomer> {
  static constexpr std::string_view table = "";
  // The last string of an entry is the JSON key, and here it starts with a small letter: the
  // member `CustName` travels as "custName". The first string keeps the C++ spelling, so the two
  // must not be swapped.
  static constexpr auto fields =
      Fields(Field{"FlowId", &TRmGzcustomer::FlowId, "", "", "flowId"},
             Field{"FlowNo", &TRmGzcustomer::FlowNo, "", "", "flowNo"},
             Field{"BranchNo", &TRmGzcustomer::BranchNo, "", "", "branchNo"},
             Field{"CustName", &TRmGzcustomer::CustName, "", "", "custName"},
             Field{"CustMan", &TRmGzcustomer::CustMan, "", "", "custMan"},
             Field{"CustAddr", &TRmGzcustomer::CustAddr, "", "", "custAddr"},
             Field{"CustTel", &TRmGzcustomer::CustTel, "", "", "custTel"},
             Field{"CustOther1", &TRmGzcustomer::CustOther1, "", "", "custOther1"},
             Field{"CustOther2", &TRmGzcustomer::CustOther2, "", "", "custOther2"});
};

// A payment line of an online mall order. It names the table "t_wxsf_pay_list" and its columns,
// but neither database has that table: the record is only filled from JSON.
struct TWxsfPayList {
  // The same name is written again as `table` in the Describe below. The two are separate
  // literals, so a change to one has to be repeated in the other.
  static constexpr std::string_view TableName() { return "t_wxsf_pay_list"; }

  int32_t Id = 0;
  std::string OrderNo;
  std::string PaymodeName;
  std::string PayMode;
  // Single precision: 19.99 is stored as about 19.98999977. Widening it to double keeps that
  // error, so round to cents before comparing it with the double amounts of `PayData`.
  float Amount = 0;
  std::string Remark;

  // Amount is compared exactly, so two lines whose amounts print alike after rounding can still be
  // unequal.
  bool operator==(const TWxsfPayList&) const = default;
};

template <>
struct Describe<TWxsfPayList> {
  static constexpr std::string_view table = "t_wxsf_pay_list";
  // These entries also carry a column name as the third string. For OrderNo the column is
  // "orderno" and the JSON key is "OrderNo"; both are plain strings, so putting them in the wrong
  // places would still compile.
  static constexpr auto fields =
      Fields(Field{"Id", &TWxsfPayList::Id, "id", "", "Id"},
             Field{"OrderNo", &TWxsfPayList::OrderNo, "orderno", "", "OrderNo"},
             Field{"PaymodeName", &TWxsfPayList::PaymodeName, "paymodename", "", "PaymodeName"},
             Field{"PayMode", &TWxsfPayList::PayMode, "paymode", "", "PayMode"},
             Field{"Amount", &TWxsfPayList::Amount, "amount", "", "Amount"},
             Field{"Remark", &TWxsfPayList::Remark, "remark", "", "Remark"});
};

// A member recharge being paid (membership fills it; the payment core adds its payment lines).
struct SavCardAddAmtDTO {
  // Unlike the records above, this one declares no equality operator, so two recharges cannot be
  // compared with `==`. `PayData` holds one by value and could not default its own comparison for
  // the same reason.
  std::string FlowId;
  std::string BranchNo;
  std::string CashierNO;
  std::string ShiftNumber;
  std::string FlowNO;
  std::string CardId;
  std::string CardNo;
  // The money fields of this record are doubles, unlike the float amounts of the records above.
  // Nothing here ties them together: changing AddAmt leaves RemainAmt and PayAmt as they were.
  double AddAmt = 0;
  double AddAcc = 0;
  double RemainAmt = 0;
  double PayAmt = 0;
  std::string PayType;
  int32_t SendCnt = 0;
  double SendAmt = 0;
  std::string MemoType;
  std::string SenddCode;
  int32_t SendGiftQty = 0;
  int32_t SendGiftCnt = 0;
  std::string SaleId;
  // IsSpecSav is text, not a bool, so it has to be compared with a string value. It and the three
  // Spec fields after it are repeated below with the suffix `Send`, and the two groups are stored
  // independently.
  std::string IsSpecSav;
  std::string SpecAccNum;
  std::string SpecCheckFlag;
  std::string SpecCheckItems;
  std::string IsSpecSavSend;
  std::string SpecAccNumSend;
  std::string SpecCheckFlagSend;
  std::string SpecCheckItemsSend;
  std::string StrMemoNew;
  std::string SendCertBagId;
  int32_t SendCertBagCnt = 0;
  int32_t SendCertBagPerQty = 0;
  std::string SendJcList;
  std::string SendGoodList;
  // Both dates are kept as text and start empty. Nothing here parses them or checks that the start
  // comes before the end.
  std::string SendStartDate;
  std::string SendEndDate;
  std::string CardName;
  std::string Mobile;
  std::string PayCardNum;
  std::string ShiftDate;
  std::string CardType;
  // The vector owns its own copies of the payment lines. They are separate from
  // `PayData::PayList`, so a line changed in one list does not change in the other.
  std::vector<TRmPayflow> PayInfo;
};

template <>
struct Describe<SavCardAddAmtDTO> {
  static constexpr std::string_view table = "";
  // The keys follow no single style and must be kept letter for letter. Most start with a small
  // letter, but CardName, Mobile and PayInfo keep the capital, ShiftDate travels as "shift_date",
  // CardType as "card_type", and "cashierNO" and "senddCode" keep their unusual spelling.
  static constexpr auto fields = Fields(
      Field{"FlowId", &SavCardAddAmtDTO::FlowId, "", "", "flowId"},
      Field{"BranchNo", &SavCardAddAmtDTO::BranchNo, "", "", "branchNo"},
      Field{"CashierNO", &SavCardAddAmtDTO::CashierNO, "", "", "cashierNO"},
      Field{"ShiftNumber", &SavCardAddAmtDTO::ShiftNumber, "", "", "shiftNumber"},
      Field{"FlowNO", &SavCardAddAmtDTO::FlowNO, "", "", "flowNO"},
      Field{"CardId", &SavCardAddAmtDTO::CardId, "", "", "cardId"},
      Field{"CardNo", &SavCardAddAmtDTO::CardNo, "", "", "cardNo"},
      Field{"AddAmt", &SavCardAddAmtDTO::AddAmt, "", "", "addAmt"},
      Field{"AddAcc", &SavCardAddAmtDTO::AddAcc, "", "", "addAcc"},
      Field{"RemainAmt", &SavCardAddAmtDTO::RemainAmt, "", "", "remainAmt"},
      Field{"PayAmt", &SavCardAddAmtDTO::PayAmt, "", "", "payAmt"},
      Field{"PayType", &SavCardAddAmtDTO::PayType, "", "", "payType"},
      Field{"SendCnt", &SavCardAddAmtDTO::SendCnt, "", "", "sendCnt"},
      Field{"SendAmt", &SavCardAddAmtDTO::SendAmt, "", "", "sendAmt"},
      Field{"MemoType", &SavCardAddAmtDTO::MemoType, "", "", "memoType"},
      Field{"SenddCode", &SavCardAddAmtDTO::SenddCode, "", "", "senddCode"},
      Field{"SendGiftQty", &SavCardAddAmtDTO::SendGiftQty, "", "", "sendGiftQty"},
      Field{"SendGiftCnt", &SavCardAddAmtDTO::SendGiftCnt, "", "", "sendGiftCnt"},
      Field{"SaleId", &SavCardAddAmtDTO::SaleId, "", "", "saleId"},
      Field{"IsSpecSav", &SavCardAddAmtDTO::IsSpecSav, "", "", "isSpecSav"},
      Field{"SpecAccNum", &SavCardAddAmtDTO::SpecAccNum, "", "", "specAccNum"},
      Field{"SpecCheckFlag", &SavCardAddAmtDTO::SpecCheckFlag, "", "", "specCheckFlag"},
      Field{"SpecCheckItems", &SavCardAddAmtDTO::SpecCheckItems, "", "", "specCheckItems"},
      Field{"IsSpecSavSend", &SavCardAddAmtDTO::IsSpecSavSend, "", "", "isSpecSavSend"},
      Field{"SpecAccNumSend", &SavCardAddAmtDTO::SpecAccNumSend, "", "", "specAccNumSend"},
      Field{"SpecCheckFlagSend", &SavCardAddAmtDTO::SpecCheckFlagSend, "", "", "specCheckFlagSend"},
      Field{"SpecCheckItemsSend", &SavCardAddAmtDTO::SpecCheckItemsSend, "", "",
            "specCheckItemsSend"},
      Field{"StrMemoNew", &SavCardAddAmtDTO::StrMemoNew, "", "", "strMemoNew"},
      Field{"SendCertBagId", &SavCardAddAmtDTO::SendCertBagId, "", "", "sendCertBagId"},
      Field{"SendCertBagCnt", &SavCardAddAmtDTO::SendCertBagCnt, "", "", "sendCertBagCnt"},
      Field{"SendCertBagPerQty", &SavCardAddAmtDTO::SendCertBagPerQty, "", "", "sendCertBagPerQty"},
      Field{"SendJcList", &SavCardAddAmtDTO::SendJcList, "", "", "sendJcList"},
      Field{"SendGoodList", &SavCardAddAmtDTO::SendGoodList, "", "", "sendGoodList"},
      Field{"SendStartDate", &SavCardAddAmtDTO::SendStartDate, "", "", "sendStartDate"},
      Field{"SendEndDate", &SavCardAddAmtDTO::SendEndDate, "", "", "sendEndDate"},
      Field{"CardName", &SavCardAddAmtDTO::CardName, "", "", "CardName"},
      Field{"Mobile", &SavCardAddAmtDTO::Mobile, "", "", "Mobile"},
      Field{"PayCardNum", &SavCardAddAmtDTO::PayCardNum, "", "", "payCardNum"},
      Field{"ShiftDate", &SavCardAddAmtDTO::ShiftDate, "", "", "shift_date"},
      Field{"CardType", &SavCardAddAmtDTO::CardType, "", "", "card_type"},
      Field{"PayInfo", &SavCardAddAmtDTO::PayInfo, "", "", "PayInfo"});
};

// The payment state of the bill in payment. JSON keys are the field names.
struct PayData {
  // The payment lines stay in the order they are added. The totals below are plain stored numbers,
  // not computed from this list, so code that adds or removes a line must also bring them up to
  // date.
  std::vector<TRmPayflow> PayList;
  // A vector keeps insertion order and duplicates, so the same function with the same parameter
  // can appear twice.
  std::vector<AutoExecData> FirstExecFunc;
  std::vector<std::string> DisableFunc;
  // The amounts from here to ChgAmt are independent doubles. No method keeps them consistent with
  // one another, so a change to one has to be carried to the others by the code that makes it.
  double RealBalancePayAmt = 0;
  double BalancePayAmt = 0;
  double TotalRemainAmt = 0;
  double RemainAmt = 0;
  double DctAmt = 0;
  double PaedAmt = 0;
  double ChgAmt = 0;
  int32_t PayModel = 0;
  std::vector<TRmPayflow> ReturnSrcPayList;
  int32_t ReturnALLPayIndex = 0;
  // The flags in this record are separate bools rather than one status value, so nothing here
  // rules out combinations such as IsBusy and PayFinished both being true.
  bool RealAmtPay = false;
  int32_t PayDataFlag = 0;
  int32_t Caller = 0;
  bool IsShown = false;
  bool IsBusy = false;
  bool IsWPayed = false;
  bool PayFinished = false;
  std::string OtherPayMemo;
  bool BIsPrintAgaint = false;
  // This and ZfbdiscountAmt are floats among double amounts. Mixing them in a sum promotes the
  // float with its rounding error: 0.1 arrives as about 0.10000000149.
  float SaleTotalPreAmt = 0;
  float ZfbdiscountAmt = 0;
  // Held by value, so it exists even for a bill without a credit customer; there is no null to
  // test, only its empty fields.
  TRmGzcustomer GzcustomerInfo;
  std::vector<TRmTendVipInfo> LstTendVipInfo;
  // One count per key. Reading with `operator[]` inserts a missing key with count 0, which would
  // then be part of the stored state, so use `find` just to ask.
  std::map<std::string, int32_t> CertUseNum;
  int32_t PayUIStatus = 0;
  // Present in every payment state, including that of an ordinary bill. Its existence says nothing
  // about whether a recharge is being paid; `Caller` tells that.
  SavCardAddAmtDTO SavCardAddAmtInfo;
  TWxsfPayList WxPayInfo;
  std::string FlowNo;  // the payment's flow number, taken by its first tender
};

template <>
struct Describe<PayData> {
  static constexpr std::string_view table = "";
  // Adding a member to `PayData` does not add it here. A field left out still compiles, but code
  // that walks this list will not see it. Keys inside nested records follow their own Describe, so
  // the customer name sits under "GzcustomerInfo" as "custName".
  static constexpr auto fields =
      Fields(Field{"PayList", &PayData::PayList, "", "", "PayList"},
             Field{"FirstExecFunc", &PayData::FirstExecFunc, "", "", "FirstExecFunc"},
             Field{"DisableFunc", &PayData::DisableFunc, "", "", "DisableFunc"},
             Field{"RealBalancePayAmt", &PayData::RealBalancePayAmt, "", "", "RealBalancePayAmt"},
             Field{"BalancePayAmt", &PayData::BalancePayAmt, "", "", "BalancePayAmt"},
             Field{"TotalRemainAmt", &PayData::TotalRemainAmt, "", "", "TotalRemainAmt"},
             Field{"RemainAmt", &PayData::RemainAmt, "", "", "RemainAmt"},
             Field{"DctAmt", &PayData::DctAmt, "", "", "DctAmt"},
             Field{"PaedAmt", &PayData::PaedAmt, "", "", "PaedAmt"},
             Field{"ChgAmt", &PayData::ChgAmt, "", "", "ChgAmt"},
             Field{"PayModel", &PayData::PayModel, "", "", "PayModel"},
             Field{"ReturnSrcPayList", &PayData::ReturnSrcPayList, "", "", "ReturnSrcPayList"},
             Field{"ReturnALLPayIndex", &PayData::ReturnALLPayIndex, "", "", "ReturnALLPayIndex"},
             Field{"RealAmtPay", &PayData::RealAmtPay, "", "", "RealAmtPay"},
             Field{"PayDataFlag", &PayData::PayDataFlag, "", "", "PayDataFlag"},
             Field{"Caller", &PayData::Caller, "", "", "Caller"},
             Field{"IsShown", &PayData::IsShown, "", "", "IsShown"},
             Field{"IsBusy", &PayData::IsBusy, "", "", "IsBusy"},
             Field{"IsWPayed", &PayData::IsWPayed, "", "", "IsWPayed"},
             Field{"PayFinished", &PayData::PayFinished, "", "", "PayFinished"},
             Field{"OtherPayMemo", &PayData::OtherPayMemo, "", "", "OtherPayMemo"},
             Field{"BIsPrintAgaint", &PayData::BIsPrintAgaint, "", "", "BIsPrintAgaint"},
             Field{"SaleTotalPreAmt", &PayData::SaleTotalPreAmt, "", "", "SaleTotalPreAmt"},
             Field{"ZfbdiscountAmt", &PayData::ZfbdiscountAmt, "", "", "ZfbdiscountAmt"},
             Field{"GzcustomerInfo", &PayData::GzcustomerInfo, "", "", "GzcustomerInfo"},
             Field{"LstTendVipInfo", &PayData::LstTendVipInfo, "", "", "LstTendVipInfo"},
             Field{"CertUseNum", &PayData::CertUseNum, "", "", "CertUseNum"},
             Field{"PayUIStatus", &PayData::PayUIStatus, "", "", "PayUIStatus"},
             Field{"SavCardAddAmtInfo", &PayData::SavCardAddAmtInfo, "", "", "SavCardAddAmtInfo"},
             Field{"WxPayInfo", &PayData::WxPayInfo, "", "", "WxPayInfo"},
             Field{"FlowNo", &PayData::FlowNo, "", "", "FlowNo"});
};
// The payment state of a new bill: no return line chosen (-1), no coupon used, everything else
// zero or empty. A member recharge starts the same state with `Caller` 1 (and `PayModel` 0).
inline PayData NewPayData() {
  // The member initializers make the numbers zero and the flags false; strings, lists and the map
  // construct empty. Without those initializers the numbers of this local would be indeterminate.
  PayData d;
  // This must stay after the construction above, since it replaces the 0 set by the member
  // initializer. It is the only difference between this state and `PayData{}`.
  d.ReturnALLPayIndex = -1;
  return d;
}

}  // namespace zavropos::model
