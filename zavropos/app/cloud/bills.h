// The bill actions of the cloud platform: the commit of a bill's stored-value and coupon tenders
// before it completes ("bill/commitpay" then "bill/confirmpay"), the commit of a return against an
// earlier bill, the upload of a page of bills, the online-order write-off check, and the
// platform's discount type of a promotion kind. Each answers the message its caller shows; a
// failure changes nothing on the till.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/pay/completion.h"

namespace zavropos::cloud {

using Json = nlohmann::ordered_json;

struct BillAnswer {
  bool ok = false;
  std::string message;
  Json data;  // commitpay: its Data; Commit: SuccessBillNo as text
  // The commits of a bill's tenders: what they left at the platform.
  pay::CommitCharge charge = pay::CommitCharge::NotBegun;
};

// "bill/commitpay" then, when it was accepted, "bill/confirmpay" for the same bill, both with the
// session's renewal and one resend after code 103. An empty list answers "付款数据为空！" with
// nothing sent. Sent again for the same bill number after a lost answer, the platform charges
// once (it keys the commit by BillNo). The charge is Refused when the platform answered the commit
// with a refusal, Charged once it accepted it (whatever the confirmation answers), else Unknown.
BillAnswer CommitForePay(const std::string& billNo, const std::string& memberId,
                         const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn);

// "bill/commitreturnpay": the return of `lines` of the bill `sourceBillNo` (the list of tenders
// may be empty); its charge as for CommitForePay.
BillAnswer CommitReturnPay(
    const std::string& billNo, const std::string& memberId,
    const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn,
    const std::string& sourceBillNo,
    const std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem>& lines, bool wholeReturn);

// "bill/commit" of one page of bills (each a CyBillData record): ok with the numbers the platform
// took, comma-separated, in `data`.
BillAnswer Commit(const Json& bills);

// Whether the online order may be written off at the till: 0 when the platform does not know it,
// -1 when it does or the question failed, with the message to show. Sent without renewal; a
// TenantCode that does not encrypt is sent empty. Callable from any task.
std::pair<int, std::string> CheckWriteOffBill(const std::string& orderNo);

// The platform's discount type of a sale line's promotion kind (SpecFlag): "^" dropped once,
// case ignored, two letters or 0.
int CyGetDiscountType(const std::string& kind);

// The payment core's cloud commit bound to the functions above.
class PlatformCommit final : public pay::ICloudCommit {
 public:
  pay::Outcome CommitForePay(const std::string& flowNo, const std::string& memberId,
                             const std::vector<pay::CyCommitPayRequestItem>& items,
                             bool retry) override;
  pay::CommitAnswer CommitForePayCharged(const std::string& flowNo, const std::string& memberId,
                                         const std::vector<pay::CyCommitPayRequestItem>& items,
                                         bool retry) override;
  pay::Outcome CommitReturnPay(
      const std::string& flowNo, const std::string& memberId,
      const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn,
      const std::string& sourceFlowNo,
      const std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem>& lines,
      bool whole) override;
  pay::CommitAnswer CommitReturnPayCharged(
      const std::string& flowNo, const std::string& memberId,
      const std::vector<pay::CyCommitPayRequestItem>& items, bool isReturn,
      const std::string& sourceFlowNo,
      const std::vector<pay::CommitReturnPayBySourceOrderRequestSaleItem>& lines,
      bool whole) override;
};

// The whole decimal number a text holds (ids the platform sends as numbers), 0 when it holds
// anything else.
int64_t WholeOf(const std::string& text);

}  // namespace zavropos::cloud
