// Coupons of a bill: the routing of a scanned or typed code to the mall or to the back office's
// certificates, the checks of a mall coupon against the bill, a member's coupons, the write-off
// when the bill is paid and the give-back when a coupon payment is undone (each journalled, a
// lost answer asked again before anything is sent twice), and the count of coupons per type.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/vip/gift_cert.h"
#include "zavropos/app/vip/money_journal.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

// Journal kinds of coupon movements, each under the flow number of the bill it belongs to; Memo
// holds the coupon or certificate number, MainOrderNo a mall write-off's id (of a write-off, from
// its answer; of a give-back, the one given back).
inline constexpr const char* kMoveMallUse = "mall-use";
inline constexpr const char* kMoveMallBack = "mall-back";
inline constexpr const char* kMoveGiftUse = "gift-use";
inline constexpr const char* kMoveGiftBack = "gift-back";

// Where a code belongs: the mall (12 digits beginning with 5; "http…" of four or more
// characters; 12 or more characters not beginning with 5) or the back office's certificates.
bool MallShapedCode(const std::string& code);

// A mall coupon's checks against the bill read at `now`; 200 usable, else 400 and the reason.
model::ResultData CheckSHPBy(const Json& coupon, const CertBill& bill, os::TimePoint now);
model::ResultData CheckSHPBy(const Json& coupon);

// The mall's coupons of a code (type "0") or a member card (type "1"), each checked.
std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(const std::string& code,
                                                                 const std::string& type);

// The coupons of a code typed on the payment screen. `certificates` false (the cloud flavour):
// a mall-shaped code the mall refuses answers the mall's text, other codes find nothing.
model::ResultData GetPayCouponList1(const std::string& code, bool certificates = true);

// A member's coupons: certificates (fresh look-up or the kept answer) then the mall's, usable
// ones first by value from high to low. `certificates` false: the mall's only.
std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string& cardNo,
                                                                 bool fresh,
                                                                 bool certificates = true);

// Writes one coupon off for the bill in payment: 200 with the mall's write-off id or the
// certificate number as data.
model::ResultData HxCoupon(const Json& coupon);
// Writes several mall coupons off in one request.
std::pair<model::ResultData, std::vector<RetResult2>> HxDYCoupon(const std::vector<Json>& coupons);
// Kind 1: the mall coupons of `coupons` by write-off id; any other kind: certificate `certNo`;
// journalled under `flowNo`, the bill's flow number. A give-back sent before whose answer was lost
// is settled first and never sent twice. Mall: 200 given back; 400 not (a lost answer the coupon
// still listed used), or not known yet ("退回结果未知"). Certificate: a lost answer is sent
// again at once; 400 only when the back office said it did not release, else 200 (with a text
// when still unknown, sent again by the reconciler).
model::ResultData RefundALLCoupon(const RefundCoupon& coupons, int kind, const std::string& flowNo,
                                  const std::string& certNo);

// Counts a coupon about to be selected for the bill in payment against its type's limit;
// 200 when it may be selected (the count taken), else 400 and the reason.
model::ResultData CheckLimitUseCertNum(const Json& coupon);

// How the mall lists a coupon code now: usable (never written off, or given back), used, or not
// known (no answer, another refusal, not listed).
enum class MallListing { Usable, Used, Unknown };
MallListing ListMallCoupon(const std::string& code);

// An open mall give-back asked by listing its coupon: usable, it went through (applied); used,
// it did not (void); otherwise it stays open. The row's state after.
std::string SettleMallBack(const MoneyMove& back);
// The open give-backs of the bill `flowNo` asked before it is left or dropped (ICoupon's
// GiveBacksOpen): mall ones listed, certificate releases sent again.
model::ResultData GiveBacksOpen(const std::string& flowNo);
// Of the write-off ids on a bill's coupon rows, those given back and the text for one not known.
pay::CouponGiveBacks MallGiveBacks(const std::vector<std::string>& writeOffIds);

// The reconciler's coupon pass: write-offs ("applied" rows) whose payment ended without their
// coupon payment row are given back and the cashier told; those whose row is in sale.db are
// settled; those of the payment on the screen, of a held or pending bill, are left alone. Open
// rows (sent, no answer read) of an ended payment are asked at the mall (usable: void) or, for a
// certificate, released at the back office.
struct CouponReconcileReport {
  int givenBack = 0, stillOpen = 0;
};
CouponReconcileReport ReconcileCoupons();
bool CouponRowsOpen();

}  // namespace zavropos::vip
