// The payment's own arithmetic, without locks or calls out: the figures of a bill in payment,
// the till's total rounding, the pieces count, the classification of a tender, the
// payment rows a tender writes, and the routing of a scanned payment code. Every comparison,
// sum and limit of money is made on integer cents (gfunc/money.h). The payment core runs these
// under BillLock.
#pragma once

#include <optional>
#include <string>

#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"

namespace zavropos::pay {

// The settings the figures depend on.
struct FigureRules {
  float RoundStep = 0;  // the till's total-rounding step (0.1, 1, 0.05, 0.5, 0.9; else none)
  bool PromotionGoods = false;  // a return's remainder counts on its magnitude
};

// The bill total after the till's total rounding: 0.1 and 1 cut whole cents to the tenth or the
// unit, 0.05 rounds to one decimal, 0.5 to a unit, 0.9 to the nearest half below or above by
// the fraction's half (sign kept); any other step, or `noRounding`, leaves it unchanged.
double SaleAmountPosDctMax(double amount, bool noRounding, float step);

// Recomputes PaedAmt (rows of way "SHC" and change rows "D" skipped; "LEV" rows subtract and are
// taken off the change when it covers them), RealBalancePayAmt, BalancePayAmt, DctAmt
// (recharges keep theirs), TotalRemainAmt, RemainAmt and ChgAmt of `pay` for `bill`. A return
// total is kept positive (the sale core's TotalAmt), so RemainAmt is its positive remainder.
void CalcPayAmounts(const model::SaleData& bill, model::PayData& pay, const FigureRules& rules);

// The pieces of the bill: 1 per weighed line, else its quantity rounded up.
int PiecesOf(const model::SaleData& bill);

// The tender's pay-way groups (codes upper case).
bool IsOwnChannel(const std::string& payWay);   // QWX QZF QUP QPAY
bool IsBankChannel(const std::string& payWay);  // CRD YLA YLB YLC
// The online and account ways: own channel, ZFB, WXF, bank, SAV, VIP.
bool IsOnlineOrAccount(const std::string& payWay);
// Rows of these ways are online payments: deleting them would forget money taken.
bool IsOnlineRow(const std::string& payWay);

// What a tender knows when its row is to be written.
struct TenderValues {
  std::string PayWay;  // upper case
  std::string PayName;
  std::string Memo;
  std::string PayCard;
  std::string OperOrderNo;
  std::string VoucherId;
  std::string OrderNo;  // micro-order number, else the row takes ReturnSrcFlowNo
  std::string FlowNo;
  double Amount = 0;  // in the tender's own currency, a whole number of cents
  float Rate = 1;
  double Chg = 0;  // overpayment: paid + converted tender - |due|
};

// The settings of the row step and who writes the row.
struct RowRules {
  bool ChgSav = false;     // pos_chg_sav: an overpayment gets a change row of its own
  bool GetNumGwj = false;  // pos_getnum_gwj: a coupon may give change
  std::string OperId;
  int64_t OperPkId = 0;
};

// Appends the tender's payment row to pay.PayList, with its change row when the settings ask for
// one, or cuts the row down to the amount due; then the rounding-off row when the tender covers a
// bill whose total was rounded. Reads the figures of `pay` (call CalcPayAmounts before).
void WriteTenderRows(const model::SaleData& bill, model::PayData& pay, const TenderValues& t,
                     const RowRules& rules);

// The channels a scanned payment code may go to, and what the till has set up.
struct RouteInputs {
  bool OtherScan = false;    // till parameter other_scan is "1"
  std::string MchType;       // the bank merchant's type
  std::string MchNo;         // the bank merchant's number
  int BankInfoState = 0;     // 0 none, 1 loaded, 2 loading
  int FlowCounter = 0;       // the bill counter
  bool SaleScreen = false;   // scanned on the sale screen
  bool OwnChannel = false;   // vrelpay_shopno set
  bool WeChatRelay = false;  // wzf_sub_mch_id set
  bool AlipayRelay = false;  // the Alipay relay is configured
};

struct Route {
  bool Ok = false;
  std::string FuncId;  // "crd", "qpay", "wxf" or "zfb"
  std::string Msg;
};

// The channel of a scanned payment code by its digits (WeChat, Alipay, UnionPay, digital
// renminbi, in this order), or the refusal.
Route RoutePaymentCode(const std::string& code, const RouteInputs& in);

}  // namespace zavropos::pay
