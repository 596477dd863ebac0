// The member roles: members, stored value and points, coupons; one flavour for the back office
// and one (Cy) for the cloud platform, bound once by the entry point by the product type. The
// back office's member base, its stored-value and points payments, its recharge and its points
// orders are real, so are the cloud platform's members, stored-value tenders and recharges, and
// so are the coupons of both; the slots whose work is not in the program yet
// do only what is true without it: nothing is charged or refunded, and each asked operation says
// "[会员]功能尚未提供!".
// A coupon is kept as the pages and services hand it over: the mall's coupon record (JSON keys
// "coupon_code", "discountmoney", "voucherid", … with "Form", "IsAvailable", "IsAvailableMemo").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/vip/recharge_records.h"

namespace zavropos::vip {

using Json = nlohmann::ordered_json;

// The member service's answer: its code (200 done) and message.
struct VipAnswer {
  int Code = 0;
  std::string Msg;
};

// The Douyin order a written-off Douyin voucher was redeemed under (empty for other coupons).
struct RetDouyin {
  std::string OrderId;
};

// One write-off of the batch of online coupons.
struct RetResult2 {
  int64_t Id = 0;
  std::string CouponCode;
  RetDouyin Douyin = {};  // a Douyin voucher's order
};

// The online coupons to give back to the mall, by write-off id.
struct RefundCoupon {
  std::vector<int64_t> Refcoupon;
};

// The cloud member service's answer (returnCode, message, dataInfo; 1000 success, 1001 a failure
// of the till's own). Unknown: the request may have taken effect although no answer was read.
struct YunVipDTOBase {
  int Code = 0;
  std::string Msg;
  Json Data;
  bool Unknown = false;
};

inline std::string NotBuiltMember() { return "[会员]功能尚未提供!"; }
inline model::ResultData NotBuiltAnswer() { return {400, NotBuiltMember(), nullptr}; }

// The member base. Slots not overridden answer "[会员]功能尚未提供!" (the points of a bill: no
// points with that text).
class IVipBase {
 public:
  virtual ~IVipBase() = 0;
  // A new member: mobile, member type, name, sex (1 female, 2 male), birthday "yyyy-mm-dd".
  virtual model::ResultData BatchCreateVipInfo(const std::string&, const std::string&,
                                               const std::string&, int, const std::string&) {
    return NotBuiltAnswer();
  }
  // The points the bill in payment earns; the failure text when they cannot be computed.
  virtual std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                               const model::PayData&) {
    return {0, NotBuiltMember()};
  }
  // One member by code: Code 200 with the member, else 400 and the service's message.
  virtual std::pair<YunVipDTOBase, model::TRmVipInfo> GetVipInfo(const std::string&) {
    return {{400, NotBuiltMember(), nullptr}, {}};
  }
  virtual model::ResultData GetVipIntegralList(const std::string&) { return NotBuiltAnswer(); }
  // The member dialog's search: 200 with a list of members.
  virtual model::ResultData GetVipList(const std::string&) { return NotBuiltAnswer(); }
  // Loads (flag set) or resets the points parameters of the member type.
  virtual void GetVipReferParm(const std::string& cardType, bool flag) = 0;
  // Every member type of t_rm_vip_type.
  virtual model::ResultData GetVipTypeList() { return NotBuiltAnswer(); }
  // Stores one points line of a bill; false with the reason when nothing was stored.
  virtual std::pair<bool, std::string> SaveScroeToSqlite(const model::TRmVipAcclist&) {
    return {false, ""};
  }
  virtual model::ResultData UpdateVipPwd(const std::string&, const std::string&,
                                         const std::string&) {
    return NotBuiltAnswer();
  }
  virtual model::ResultData VipIntegralExchange(const std::string&, const std::string&,
                                                const Json&) {
    return NotBuiltAnswer();
  }
  virtual model::ResultData VipIntegralOffsetting(const std::string&, double, const std::string&) {
    return NotBuiltAnswer();
  }
  virtual model::ResultData VipIntegralReward(const std::string&, double, const std::string&) {
    return NotBuiltAnswer();
  }
};
inline IVipBase::~IVipBase() = default;

class IVipPay {
 public:
  virtual ~IVipPay() = 0;
  // One stored-value tender of the stored-value dialog: card key, amount typed, amount due,
  // password, business kind, full payment required; 200 with the SavTempDTO.
  virtual model::ResultData PaySavCard(const std::string&, float, float, const std::string&,
                                       const std::string&, bool) {
    return NotBuiltAnswer();
  }
  // The points-payment limits of a card (a PayScore record) and a points tender: card key,
  // amount, points per yuan, "Cancel" to give points back, memo; 200 with the order number.
  virtual model::ResultData PayScoreLoad(const std::string&) { return NotBuiltAnswer(); }
  virtual model::ResultData PayVipScore(const std::string&, float, float, const std::string&,
                                        const std::string&) {
    return NotBuiltAnswer();
  }
  // Refunds ("BackAmt") or cancels ("") a stored-value payment; the answer and the new
  // operation number.
  virtual std::pair<VipAnswer, std::string> PaySavCancel(const std::string& card, double amount,
                                                         const std::string& operOrderNo,
                                                         const std::string& kind,
                                                         const std::string& memo) = 0;
  // The stored-value refunds of the return bill `flowNo` whose answer was lost, asked by their
  // numbers before it takes another tender or is left. Code 0 when none binds it (one the service
  // never had is void); 200 when one went through that no row records yet (the stored-value key
  // takes it as the return's row); otherwise why it waits (still unknown: the stored-value key
  // settles it).
  virtual model::ResultData SavRefundOpen(const std::string&) { return {0, "", nullptr}; }
  // A sale bill `flowNo` about to be left or dropped: its stored-value deductions whose answer
  // was lost, asked by their numbers. Code 0 when it may go; 200 with the SavTempDTO of one the
  // card paid, which the bill takes as its row; otherwise why it stays.
  virtual model::ResultData SavDeductionOpen(const std::string&) { return {0, "", nullptr}; }
  // A points order of a bill (sub type `kind`), the consume order that earns a bill's points and
  // the points taken back with a returned bill, at the member service.
  virtual YunVipDTOBase AddScored(const std::string&, const std::string&, const std::string&, int,
                                  double, const std::string&, const std::string&) {
    return {0, "", nullptr};
  }
  virtual YunVipDTOBase SaveScored(const std::string&, const std::string&, const std::string&,
                                   double, double) {
    return {0, "", nullptr};
  }
  // The consume order of a bill asked again after a restart, by its numbers: an answer saying it
  // is kept, or the order sent again. Unknown where nothing keeps consume orders to ask.
  virtual YunVipDTOBase ResumeScored(const std::string&, const std::string&, const std::string&,
                                     double, double) {
    return {0, "", nullptr, true};
  }
  virtual YunVipDTOBase RefundSheetScored(const std::string&, const std::string&) {
    return {0, "", nullptr};
  }
  // Recharge: the offers of the current member's type (200 with the RechargeGift list); a
  // recharge of card key, amount, amount paid, memo and offer (all zero for none), which parks
  // the bill and starts its payment; the credit of a paid recharge (credited, message); the
  // reprint of the last recharge's slip by its number and copies.
  virtual model::ResultData GetSaveDiscountList(const std::string&) { return NotBuiltAnswer(); }
  virtual model::ResultData SaveCardAmt(const std::string&, double, double, const std::string&,
                                        const RechargeGift&) {
    return NotBuiltAnswer();
  }
  virtual std::pair<bool, std::string> SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO&) {
    return {false, NotBuiltMember()};
  }
  virtual model::ResultData PrintRechargeOrder(const std::string&, int) { return NotBuiltAnswer(); }
};
inline IVipPay::~IVipPay() = default;

class ICoupon {
 public:
  virtual ~ICoupon() = 0;
  // The online coupon of a 12-digit code; Code 200 when the service answered.
  virtual std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(
      const std::string& code, const std::string& kind) = 0;
  // The member's coupons.
  virtual std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(
      const std::string& cardNo, bool flag) = 0;
  // Writes off one coupon; on 200 Data holds the write-off id.
  virtual model::ResultData HxCoupon(const Json& coupon) = 0;
  // Writes off several online coupons in one call.
  virtual std::pair<model::ResultData, std::vector<RetResult2>> HxDYCoupon(
      const std::vector<Json>& coupons) = 0;
  // Kind 1 gives the listed online coupons back; any other kind releases a gift certificate.
  virtual model::ResultData RefundALLCoupon(const RefundCoupon& coupons, int kind,
                                            const std::string& flowNo,
                                            const std::string& certNo) = 0;
  // The bill `flowNo` about to be left or dropped: its coupon give-backs whose answer was lost,
  // asked (a mall coupon listed at the mall, a certificate's release sent again under the bill's
  // number). Code 0 when it may go; 200 with the list of the bill's mall write-off ids given
  // back, which a return by bill takes as its rows; otherwise why it stays.
  virtual model::ResultData GiveBacksOpen(const std::string&) { return {0, "", nullptr}; }
  // The online mall's access token (200 with the token).
  virtual model::ResultData Access_token() { return NotBuiltAnswer(); }
  // The coupons of a code typed on the payment screen: 200 with the list.
  virtual model::ResultData GetPayCouponList(const std::string&) { return NotBuiltAnswer(); }
};
inline ICoupon::~ICoupon() = default;

// Both flavours while membership is missing.
class NoVipBase : public IVipBase {
 public:
  void GetVipReferParm(const std::string&, bool) override {}
};
class NoVipPay : public IVipPay {
 public:
  std::pair<VipAnswer, std::string> PaySavCancel(const std::string&, double, const std::string&,
                                                 const std::string&, const std::string&) override {
    return {{400, NotBuiltMember()}, ""};
  }
};
class NoCoupons : public ICoupon {
 public:
  std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(const std::string&,
                                                                   const std::string&) override {
    return {{400, NotBuiltMember(), nullptr}, {}};
  }
  std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string&,
                                                                   bool) override {
    return {{200, "", nullptr}, {}};
  }
  model::ResultData HxCoupon(const Json&) override { return {400, NotBuiltMember(), nullptr}; }
  std::pair<model::ResultData, std::vector<RetResult2>> HxDYCoupon(
      const std::vector<Json>&) override {
    return {{400, NotBuiltMember(), nullptr}, {}};
  }
  model::ResultData RefundALLCoupon(const RefundCoupon&, int, const std::string&,
                                    const std::string&) override {
    return {400, NotBuiltMember(), nullptr};
  }
};

// The back office's member base: members in the cloud member service, points records in the
// back office (defined in vip_base.cpp).
class VipBaseImpl final : public NoVipBase {
 public:
  model::ResultData BatchCreateVipInfo(const std::string& mobile, const std::string& type,
                                       const std::string& name, int sex,
                                       const std::string& birthday) override;
  std::pair<YunVipDTOBase, model::TRmVipInfo> GetVipInfo(const std::string& code) override;
  model::ResultData GetVipList(const std::string& key) override;
  model::ResultData GetVipTypeList() override;
  void GetVipReferParm(const std::string& cardType, bool flag) override;
  std::pair<bool, std::string> SaveScroeToSqlite(const model::TRmVipAcclist& row) override;
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData& bill,
                                                       const model::PayData& pay) override;
  model::ResultData UpdateVipPwd(const std::string& cardNo, const std::string& newPassword,
                                 const std::string& oldPassword) override;
  model::ResultData VipIntegralReward(const std::string& cardNo, double points,
                                      const std::string& memo) override;
  model::ResultData VipIntegralOffsetting(const std::string& cardNo, double points,
                                          const std::string& memo) override;
  model::ResultData GetVipIntegralList(const std::string& cardNo) override;
  model::ResultData VipIntegralExchange(const std::string& cardNo, const std::string& memo,
                                        const Json& gifts) override;
};
// The cloud platform's member base: no new members or password changes, no points operations.
class CyVipBaseImpl final : public NoVipBase {
 public:
  model::ResultData BatchCreateVipInfo(const std::string&, const std::string&, const std::string&,
                                       int, const std::string&) override {
    return {400, "暂不支持新增会员！", nullptr};
  }
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                       const model::PayData&) override {
    return {0, ""};
  }
  model::ResultData GetVipIntegralList(const std::string&) override { return {0, "", nullptr}; }
  // The platform's member look-up and the member dialog's search (cy_vip_base.cpp).
  std::pair<YunVipDTOBase, model::TRmVipInfo> GetVipInfo(const std::string& code) override;
  model::ResultData GetVipList(const std::string& key) override;
  model::ResultData GetVipTypeList() override;
  model::ResultData UpdateVipPwd(const std::string&, const std::string&,
                                 const std::string&) override {
    return {400, "暂不支持修改密码！", nullptr};
  }
  model::ResultData VipIntegralExchange(const std::string&, const std::string&,
                                        const Json&) override {
    return {0, "", nullptr};
  }
  model::ResultData VipIntegralOffsetting(const std::string&, double, const std::string&) override {
    return {0, "", nullptr};
  }
  model::ResultData VipIntegralReward(const std::string&, double, const std::string&) override {
    return {0, "", nullptr};
  }
};
// The back office's member payment: stored value at the member service (vip_pay.cpp), its
// points orders the member service's.
class VipPayImpl final : public NoVipPay {
 public:
  model::ResultData PaySavCard(const std::string& key, float typed, float due,
                               const std::string& password, const std::string& kind,
                               bool full) override;
  std::pair<VipAnswer, std::string> PaySavCancel(const std::string& card, double amount,
                                                 const std::string& operOrderNo,
                                                 const std::string& kind,
                                                 const std::string& memo) override;
  model::ResultData SavRefundOpen(const std::string& flowNo) override;
  model::ResultData SavDeductionOpen(const std::string& flowNo) override;
  model::ResultData PayScoreLoad(const std::string& key) override;
  model::ResultData PayVipScore(const std::string& key, float amount, float rate,
                                const std::string& text, const std::string& memo) override;
  YunVipDTOBase AddScored(const std::string& mainOrderNo, const std::string& orderNo,
                          const std::string& cardNo, int kind, double points,
                          const std::string& description, const std::string& refundNo) override;
  YunVipDTOBase SaveScored(const std::string& mainOrderNo, const std::string& orderNo,
                           const std::string& cardNo, double amount, double points) override;
  YunVipDTOBase ResumeScored(const std::string& mainOrderNo, const std::string& orderNo,
                             const std::string& cardNo, double amount, double points) override;
  YunVipDTOBase RefundSheetScored(const std::string& srcFlowNo, const std::string& flowNo) override;
  // Recharge (recharge.cpp).
  model::ResultData GetSaveDiscountList(const std::string& cardNo) override;
  model::ResultData SaveCardAmt(const std::string& key, double amount, double paid,
                                const std::string& memo, const RechargeGift& offer) override;
  std::pair<bool, std::string> SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) override;
  model::ResultData PrintRechargeOrder(const std::string& flowNo, int copies) override;
};
// The cloud platform's member payment: stored value checked with the platform when tendered and
// taken at the bill's commit (cy_vip_pay.cpp), recharges through the platform
// (cy_vip_saving.cpp); no points payment.
class CyVipPayImpl final : public NoVipPay {
 public:
  model::ResultData PaySavCard(const std::string& card, float typed, float due,
                               const std::string& password, const std::string& kind,
                               bool full) override;
  // Gives the amount back to the bill's copy of the balance; the platform is not asked.
  std::pair<VipAnswer, std::string> PaySavCancel(const std::string& card, double amount,
                                                 const std::string& operOrderNo,
                                                 const std::string& kind,
                                                 const std::string& memo) override;
  model::ResultData PayScoreLoad(const std::string&) override { return {0, "", nullptr}; }
  model::ResultData PayVipScore(const std::string&, float, float, const std::string&,
                                const std::string&) override {
    return {0, "", nullptr};
  }
  model::ResultData GetSaveDiscountList(const std::string& cardNo) override;
  model::ResultData SaveCardAmt(const std::string& cardNo, double amount, double paid,
                                const std::string& memo, const RechargeGift& offer) override;
  std::pair<bool, std::string> SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) override;
  model::ResultData PrintRechargeOrder(const std::string& flowNo, int copies) override;
};
// What both coupon flavours share (coupon.cpp): the mall's list of a code, the write-offs and
// give-backs.
class MallCouponsBase : public ICoupon {
 public:
  std::pair<model::ResultData, std::vector<Json>> OnlineCouponList(
      const std::string& code, const std::string& kind) override;
  model::ResultData HxCoupon(const Json& coupon) override;
  std::pair<model::ResultData, std::vector<RetResult2>> HxDYCoupon(
      const std::vector<Json>& coupons) override;
  model::ResultData RefundALLCoupon(const RefundCoupon& coupons, int kind,
                                    const std::string& flowNo, const std::string& certNo) override;
  model::ResultData GiveBacksOpen(const std::string& flowNo) override;
};
// The back office's coupons: the online mall's and the back office's gift certificates.
class CouponImpl final : public MallCouponsBase {
 public:
  std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string& cardNo,
                                                                   bool flag) override;
  model::ResultData Access_token() override;
  model::ResultData GetPayCouponList(const std::string& code) override;
};
// The cloud platform's coupons: the online mall's only (it knows no gift certificates).
class CyCouponImpl final : public MallCouponsBase {
 public:
  std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string& cardNo,
                                                                   bool flag) override;
  model::ResultData Access_token() override;
  model::ResultData GetPayCouponList(const std::string& code) override;
};

inline gvar::Role<IVipBase> iVipBase;
inline gvar::Role<IVipPay> iVipPay;
inline gvar::Role<ICoupon> iCoupon;

}  // namespace zavropos::vip
