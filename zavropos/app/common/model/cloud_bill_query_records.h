// The platform's answer to the till's bill look-ups: one bill with the return bills already made
// against it. JSON only (no table); the JSON keys are the field names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/cloud_bill_records.h"
#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/fields.h"

namespace zavropos::model {

// The summary of one return bill made against a platform bill.
struct CyBillTotalQuery {
  std::string BillNo;
  int32_t SaleWay = 0;  // 8-bit unsigned on the platform
  std::string OperDate;
  std::string OperatorCode;
  float SaleMoney = 0;
  float ItemCount = 0;
  std::map<std::string, float> PayKeyValuePair;
};

template <>
struct Describe<CyBillTotalQuery> {
  using T = CyBillTotalQuery;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"BillNo", &T::BillNo, "", "", "BillNo"},
             Field{"SaleWay", &T::SaleWay, "", "", "SaleWay"},
             Field{"OperDate", &T::OperDate, "", "", "OperDate"},
             Field{"OperatorCode", &T::OperatorCode, "", "", "OperatorCode"},
             Field{"SaleMoney", &T::SaleMoney, "", "", "SaleMoney"},
             Field{"ItemCount", &T::ItemCount, "", "", "ItemCount"},
             Field{"PayKeyValuePair", &T::PayKeyValuePair, "", "", "PayKeyValuePair"});
};

// One bill of the platform as "bill/query" lists it and "bill/returnquery" answers it.
struct CyBillInfo {
  CyBillData Bill;
  std::vector<CyBillTotalQuery> RefReturnBills;
  float MemberAccountScore = 0;
};

template <>
struct Describe<CyBillInfo> {
  using T = CyBillInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Bill", &T::Bill, "", "", "Bill"},
             Field{"RefReturnBills", &T::RefReturnBills, "", "", "RefReturnBills"},
             Field{"MemberAccountScore", &T::MemberAccountScore, "", "", "MemberAccountScore"});
};

}  // namespace zavropos::model
