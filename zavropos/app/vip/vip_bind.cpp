// The bound member object and membership's roles for the sale core and the payment core.
#include "zavropos/app/vip/vip_bind.h"

#include <atomic>
#include <functional>
#include <mutex>

#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/utils/logger/stack.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/pay/pay_state.h"
#include "zavropos/app/sale/member_coupons.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/coupon_select.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/points_params.h"
#include "zavropos/app/vip/recharge.h"
#include "zavropos/app/vip/vip_pay.h"
#include "zavropos/app/vip/vip_state.h"

namespace zavropos::vip {

namespace {

using model::ResultData;
using model::TRmVipInfo;

// Guards the three callbacks below. Callers copy the function under this lock and run the copy
// after letting go of it, so a callback that takes long, or that sets callbacks again, does not
// block on this mutex.
std::mutex callbacksLock;
std::function<sale::Outcome()> startPay, vipRefreshPayData;
std::function<void(const model::SaleFlow&, bool)> vipPriceShow;

// A permit for one use: GrantPasswordChange sets it and TakePasswordChangeGrant uses it up.
std::atomic<bool> passwordGrant{false};

// Tells the sale core whether prices are now shown for a member. The flow passed is an empty one,
// so only the flag carries information; before InitVipSale has run, nothing happens.
void priceShow(bool member) {
  std::function<void(const model::SaleFlow&, bool)> f;
  {
    std::lock_guard lock(callbacksLock);
    f = vipPriceShow;
  }
  if (f) f(model::SaleFlow{}, member);
}
// The callback's outcome is dropped, so VipCancel reports success whatever the refresh returns.
void refreshPay() {
  std::function<sale::Outcome()> f;
  {
    std::lock_guard lock(callbacksLock);
    f = vipRefreshPayData;
  }
  if (f) (void)f();
}

void watch(const std::string& name) {
  if (sale::SharedFuncs) sale::SharedFuncs->WatchFunc(name);
}
void sendVipData() {
  if (sale::Display) sale::Display->SendVipData();
}

// The member dialog record; the member given to the pages never holds the payment password.
Json dialogRecord(const TRmVipInfo& member) {
  model::SelectVipInfoReq r;
  r.TRmVipInfo = WithoutPassword(member);
  r.VipType = "posvip";
  return model::ToJson(r);
}

// The bill in payment is being paid by quick pay while the current bill is another one.
bool quickPay() {
  // Reads the shared bill and payment pointers, so the caller must hold BillLock. A null pointer
  // on either side gives false, which sends callers down the path for the current bill.
  return gvar::CurSaleData && gvar::CurSaleData->PosState == "PAY" && gvar::PayPayData &&
         gvar::PayPayData->PayModel == 1 && gvar::PayPayData->PayDataFlag == 1;
}

// The caller holds BillLock. The password is dropped before the record is stored on the bill.
// VipHaveSaleMan becomes true only for a salesman other than the default: with default "01", a
// SaleId of "02" gives true, while "01" or an empty one gives false.
void putOn(model::SaleData& bill, const TRmVipInfo& member) {
  bill.CurVipData = WithoutPassword(member);
  bill.VipSaleState = true;
  bill.VipHaveSaleMan = !member.SaleId.empty() && member.SaleId != gvar::DefaultSaleMan.Get();
}
// Under BillLock. The coupons chosen on the payment screen go with the member.
void takeOff(model::SaleData& bill) {
  // Record and flags are cleared together because readers test both VipSaleState and the card
  // number. SelectedCoupons is not kept per bill, so taking the member off either bill empties the
  // one shared selection.
  bill.CurVipData = TRmVipInfo{};
  bill.VipSaleState = false;
  bill.VipHaveSaleMan = false;
  pay::SelectedCoupons.clear();
}

}  // namespace

// The member's coupons after the member key, read for the card the member had when the task
// started and stored only while the current bill still has that member.
void StartMemberCouponTask(const std::string& cardNo) {
  if (cardNo.empty()) return;
  // The card number is captured by value, since the task can outlive the caller's string. The
  // caller does not wait for the coupon service.
  sale::Spawn([cardNo] {
    if (!iCoupon) return;
    auto [answer, coupons] = iCoupon->GetVipCouponList(cardNo, true);
    // The address of the bill pointer is passed, not the bill, so the check looks at whichever
    // bill is current when the answer arrives. An empty result means there is nothing to show, and
    // the page is left alone.
    if (auto kept = sale::KeepMemberCoupons(&gvar::CurSaleData, cardNo, coupons))
      InputVipMember(*kept);
  });
}

namespace {

// Adapter that hands the sale core's calls to the functions of this namespace and to iVipBase,
// iVipPay and iCoupon. It has no fields: callbacks given to one instance are stored at namespace
// scope and replace those given through another.
class Membership final : public sale::IMembership {
 public:
  // Type "3" selects the Cy objects; any other value, an empty one included, selects the plain
  // ones. An object whose type already fits is left in place, so a repeated call does not discard
  // it. A null pointer fails the cast, so the first call creates all three. Several methods below
  // use these objects without a null test and need them set by then.
  void SelectFlavour(const std::string& productType) override {
    if (productType == "3") {
      if (!dynamic_cast<CyVipBaseImpl*>(iVipBase.Get()))
        iVipBase.Set(std::make_unique<CyVipBaseImpl>());
      if (!dynamic_cast<CyVipPayImpl*>(iVipPay.Get()))
        iVipPay.Set(std::make_unique<CyVipPayImpl>());
      if (!dynamic_cast<CyCouponImpl*>(iCoupon.Get()))
        iCoupon.Set(std::make_unique<CyCouponImpl>());
    } else {
      if (!dynamic_cast<VipBaseImpl*>(iVipBase.Get()))
        iVipBase.Set(std::make_unique<VipBaseImpl>());
      if (!dynamic_cast<VipPayImpl*>(iVipPay.Get())) iVipPay.Set(std::make_unique<VipPayImpl>());
      if (!dynamic_cast<CouponImpl*>(iCoupon.Get())) iCoupon.Set(std::make_unique<CouponImpl>());
    }
  }
  // The last field is true only for a failed lookup whose outcome is unknown; with code 200 it is
  // false whatever Unknown says.
  sale::VipLookup GetVipInfo(const std::string& code) override {
    auto [a, m] = iVipBase->GetVipInfo(code);
    return {a.Code, a.Msg, WithoutPassword(m), a.Code != 200 && a.Unknown};
  }
  void GetVipReferParm(const std::string& cardType, bool flag) override {
    if (iVipBase) iVipBase->GetVipReferParm(cardType, flag);
  }
  // The text is the answer's data when that is a string and its message otherwise, so the caller
  // must look at the code before using it as a card number.
  std::pair<int, std::string> GetCodePayInfo(const std::string& code) override {
    YunVipDTOBase a = vip::GetCodePayInfo(code);
    return {a.Code, a.Data.is_string() ? a.Data.get<std::string>() : a.Msg};
  }
  bool JudgeWeiXinCardNo(const std::string& code) override { return vip::JudgeWeiXinCardNo(code); }
  std::vector<Json> GetVipCouponList(const std::string& cardNo) override {
    return iCoupon->GetVipCouponList(cardNo, true).second;
  }
  void InputVip(const TRmVipInfo& member) override { InputVipMember(member); }
  // The vip:: prefix is needed here: inside the class the plain name finds this method itself, and
  // the call would recurse without end. The same holds for FunKeyVip and JudgeWeiXinCardNo.
  ResultData VipCancel(bool count) override { return vip::VipCancel(count); }
  ResultData FunKeyVip() override { return vip::FunKeyVip(); }
  sale::Outcome AccessToken() override {
    ResultData r = iCoupon->Access_token();
    return r.Code == 200 ? sale::Outcome::Ok() : sale::Outcome::Fail(r.Msg);
  }
  // Replaces both callbacks under one lock. An empty function is accepted and later treated as not
  // set: StartRechargePayment then fails with the NotBuiltMember text and refreshPay does nothing.
  void InitVipPay(std::function<sale::Outcome()> start,
                  std::function<sale::Outcome()> refresh) override {
    std::lock_guard lock(callbacksLock);
    startPay = std::move(start);
    vipRefreshPayData = std::move(refresh);
  }
  void InitVipSale(std::function<void(const model::SaleFlow&, bool)> show) override {
    std::lock_guard lock(callbacksLock);
    vipPriceShow = std::move(show);
  }
  void ClearSelectedCoupons() override { ClearCouponSelection(); }
};

// The member roles' part of a bill's completion.
class BillMembers final : public pay::IBillMembers {
 public:
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData& bill,
                                                       const model::PayData& pay) override {
    return iVipBase->GetVipCurConsumeAccPos(bill, pay);
  }
  // Unknown is passed on beside the code and message, here and in ResumeScored, so the payment
  // core can tell an unclear outcome from a plain refusal.
  pay::PointsAnswer SaveScored(const std::string& flowNo, const std::string& sheetNo,
                               const std::string& cardNo, double amount, double points) override {
    YunVipDTOBase a = iVipPay->SaveScored(flowNo, sheetNo, cardNo, amount, points);
    return {a.Code, a.Msg, a.Unknown};
  }
  pay::PointsAnswer ResumeScored(const std::string& flowNo, const std::string& sheetNo,
                                 const std::string& cardNo, double amount, double points) override {
    YunVipDTOBase a = iVipPay->ResumeScored(flowNo, sheetNo, cardNo, amount, points);
    return {a.Code, a.Msg, a.Unknown};
  }
  pay::PointsAnswer AddScored(const std::string& flowNo, const std::string& sheetNo,
                              const std::string& cardNo, int kind, double points,
                              const std::string& note, const std::string& memo) override {
    YunVipDTOBase a = iVipPay->AddScored(flowNo, sheetNo, cardNo, kind, points, memo, note);
    return {a.Code, a.Msg};
  }
  pay::PointsAnswer RefundSheetScored(const std::string& srcFlowNo,
                                      const std::string& flowNo) override {
    YunVipDTOBase a = iVipPay->RefundSheetScored(srcFlowNo, flowNo);
    return {a.Code, a.Msg};
  }
  void SaveScroeToSqlite(const model::TRmVipAcclist& row) override {
    (void)iVipBase->SaveScroeToSqlite(row);
  }
  // The first value of the pair alone decides between success and failure; the message is kept in
  // both cases.
  sale::Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) override {
    auto [credited, msg] = iVipPay->SetSavCardAddAmtFlow(r);
    return credited ? sale::Outcome::Ok(msg) : sale::Outcome::Fail(msg);
  }
};

}  // namespace

// Runs the payment start registered through InitVipPay, outside the callback lock.
sale::Outcome StartRechargePayment() {
  std::function<sale::Outcome()> f;
  {
    std::lock_guard lock(callbacksLock);
    f = startPay;
  }
  return f ? f() : sale::Outcome::Fail(NotBuiltMember());
}

// Grants do not add up and are not tied to a card or cashier: after two grants in a row, the first
// take gives true and the next gives false.
void GrantPasswordChange() { passwordGrant = true; }
// Reading and clearing are one atomic step, so two threads asking at once cannot both be given the
// same grant.
bool TakePasswordChangeGrant() { return passwordGrant.exchange(false); }

// Shows the member on the page without waiting for an answer. It does nothing for a record without
// a card number or while no page object is set.
void InputVipMember(const TRmVipInfo& member) {
  if (member.CardNo.empty() || !sale::Pages) return;
  Json r = dialogRecord(member);
  r["viptype"] = "";
  sale::Pages->CallUIFunc("InputVip", "CallCommonFunc", r, false);
}

// Opens the member dialog, waits for the cashier's choice and puts the chosen member on the
// current bill. Code 200 does not mean that a member was chosen: a dialog error and a cancelled
// dialog return it too, with the page call that was sent as data.
ResultData FunKeyVip() {
  // The destructor sends the member data on every way out, the offline one included. The bill
  // locks below sit in inner blocks, so none of them is still held at that point.
  struct SendOnExit {
    ~SendOnExit() { sendVipData(); }
  } onExit;
  if (!gvar::IsOnline) {
    if (sale::Pages) sale::Pages->ShowMessage("断网状态，操作取消！");
    return {400, "", nullptr};
  }
  // The bill's member is shown first, so that the cashier sees whom the bill has.
  TRmVipInfo onBill;
  {
    // The lock covers only the copy. The dialog call below waits for the cashier, and holding
    // BillLock that long would stall all other work on the bill.
    std::lock_guard lock(gvar::BillLock);
    const bool had = gvar::CurSaleData && gvar::CurSaleData->VipSaleState &&
                     !gvar::CurSaleData->CurVipData.CardNo.empty();
    // Lets GetVipList answer the dialog's query for this card from the bill, without asking the
    // service.
    pay::ShowCurrentVip = had;
    if (had) onBill = gvar::CurSaleData->CurVipData;
  }
  Json record = dialogRecord(onBill);
  Json sent = {
      {"FuncId", "vip"}, {"EventName", "CallFunc"}, {"Data", record}, {"WaitCallBack", true}};
  sale::PageAnswer a = sale::Pages->CallUIFunc("vip", "CallFunc", record, true);
  if (a.Code != 200) {
    logger::Error("%s%+v", "会员查询界面出错!", "会员查询界面出错: " + a.Msg);
    return {200, "", sent};
  }
  model::SelectVipInfoReq answer;
  if (a.Data.is_object()) (void)model::FromJson(a.Data, answer);
  // Any result other than "OK" leaves the bill and its member as they were.
  if (answer.DialogResult != "OK") return {200, "", sent};
  const TRmVipInfo member = answer.TRmVipInfo;
  bool quick = false;
  {
    std::lock_guard lock(gvar::BillLock);
    // Asked only after the dialog has closed, because the bill may have moved into or out of
    // payment while the cashier was choosing.
    quick = quickPay();
  }
  if (!quick) {
    if (iVipBase) iVipBase->GetVipReferParm(member.CardType, true);
    {
      std::lock_guard lock(gvar::BillLock);
      // Tested again under a new lock: the bill seen before the dialog may be gone by now.
      if (gvar::CurSaleData) {
        putOn(*gvar::CurSaleData, member);
        // Takes the record back from the bill, so the page gets the member as stored, without the
        // password.
        record["trmvipInfo"] = model::ToJson(gvar::CurSaleData->CurVipData);
      }
    }
    priceShow(true);
    // Must follow putOn: the task keeps its coupons only if the bill has this member, so if
    // started earlier it could find the former member and drop them.
    StartMemberCouponTask(member.CardNo);
  }
  sale::Pages->CallUIFunc("OKVip", "CallFunc", record, false);
  sent = {
      {"FuncId", "OKVip"}, {"EventName", "CallFunc"}, {"Data", record}, {"WaitCallBack", false}};
  return {200, "", sent};
}

// Takes the member off the bill. In quick pay only the bill in payment is changed; otherwise the
// current bill is cleared, and the bill in payment as well if the current one is in state "PAY".
// Every path answers 200 with the same text, also when there was no member. The count flag only
// decides whether the use is reported to WatchFunc.
ResultData VipCancel(bool count) {
  struct SendOnExit {
    ~SendOnExit() { sendVipData(); }
  } onExit;
  if (count) watch("取消会员");
  bool quick = false, had = false;
  {
    std::lock_guard lock(gvar::BillLock);
    quick = quickPay();
    if (quick && gvar::PaySaleData) takeOff(*gvar::PaySaleData);
    // Stays false in quick pay, so the current bill's member is never touched on that path.
    had = !quick && gvar::CurSaleData && gvar::CurSaleData->VipSaleState;
  }
  if (quick) {
    // Called after the block above has ended, so the callback does not run while BillLock is held.
    refreshPay();
    return {200, "取消会员成功！", nullptr};
  }
  if (!had) return {200, "取消会员成功！", nullptr};
  if (sale::Pages) sale::Pages->CallUIFunc("EmptyVip", "CallCommonFunc", Json(""), false);
  {
    std::lock_guard lock(gvar::BillLock);
    // The lock was released for the page call, so the pointer is tested again before use.
    if (gvar::CurSaleData) takeOff(*gvar::CurSaleData);
  }
  priceShow(false);
  bool inPay = false;
  {
    std::lock_guard lock(gvar::BillLock);
    inPay = gvar::CurSaleData && gvar::CurSaleData->PosState == "PAY";
    if (inPay) {
      // Set before refreshPay is called below, so the refresh already finds the flag up and the
      // member gone from both bills.
      sale::MemberRemovedInPay = true;
      if (gvar::PaySaleData) takeOff(*gvar::PaySaleData);
    }
  }
  if (inPay) refreshPay();
  return {200, "取消会员成功！", nullptr};
}

// Looks up members by card number or other key. A scanned code is first turned into a card number,
// then the bill's own member is tried, and only then is the service asked. A single hit that is
// the bill's member also refreshes the bill.
ResultData GetVipList(const std::string& given) {
  watch("会员查询");
  std::string key = given;
  if (JudgeWeiXinCardNo(key)) {
    YunVipDTOBase c = GetCodePayInfo(key);
    // Only code 1000 with non-empty text replaces the key. In any other case the scanned code
    // itself is looked up.
    if (c.Code == 1000 && c.Data.is_string() && !c.Data.get<std::string>().empty())
      key = c.Data.get<std::string>();
  }
  // Strips blanks for the comparison with the bill only; the service gets the key as it is. For "
  // 8001\r\n" the first kept position is 1 and the last is 4, so 4 - 1 + 1 = 4 characters remain,
  // "8001". Text made of blanks alone gives an empty string.
  auto trimmed = [](std::string s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
  };
  {
    std::lock_guard lock(gvar::BillLock);
    if (pay::ShowCurrentVip && gvar::CurSaleData && gvar::CurSaleData->VipSaleState &&
        !gvar::CurSaleData->CurVipData.CardNo.empty() &&
        trimmed(key) == gvar::CurSaleData->CurVipData.CardNo) {
      // The shortcut works once per dialog: a second query for the same card goes to the service
      // and brings a fresh record. A query for another card leaves the flag up.
      pay::ShowCurrentVip = false;
      Json list = Json::array({model::ToJson(gvar::CurSaleData->CurVipData)});
      return {200, "", list};
    }
  }
  ResultData r = iVipBase->GetVipList(key);
  // Several hits, or one hit for a card that is not on the bill, are returned as the service gave
  // them, and no bill is changed.
  if (r.Code == 200 && r.Data.is_array() && r.Data.size() == 1) {
    TRmVipInfo found;
    if (model::FromJson(r.Data[0], found).ok()) {
      // Held from the comparison to the last putOn, so the member cannot be exchanged between the
      // check and the write.
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurSaleData && gvar::CurSaleData->VipSaleState &&
          !gvar::CurSaleData->CurVipData.CardNo.empty() &&
          gvar::CurSaleData->CurVipData.CardNo == found.CardNo) {
        // The fresh record keeps what only the till knows of the member: its coupons and
        // certificates.
        found.VipCouponList = gvar::CurSaleData->CurVipData.VipCouponList;
        found.GiftInfo = gvar::CurSaleData->CurVipData.GiftInfo;
        putOn(*gvar::CurSaleData, found);
        // The bill in payment gets the same record, so that both bills agree on the member.
        if (gvar::PaySaleData && gvar::PaySaleData->PosState == "PAY")
          putOn(*gvar::PaySaleData, found);
        // The page receives the merged record, with the coupons kept from the bill and without the
        // password.
        r.Data[0] = model::ToJson(WithoutPassword(found));
      }
    }
  }
  return r;
}

// Returns the member of the bill being worked on: the one in payment if the current bill is in
// state "PAY" and such a bill exists, otherwise the current one. Without a member it answers 400.
ResultData GetVipInfo() {
  Json answer;
  std::string reloadCard;
  {
    std::lock_guard lock(gvar::BillLock);
    // A shared pointer copy, so choosing the other bill below changes only this local variable and
    // not the global one.
    std::shared_ptr<model::SaleData> bill = gvar::CurSaleData;
    const bool inPay = bill && bill->PosState == "PAY";
    if (inPay && gvar::PaySaleData) bill = gvar::PaySaleData;
    if (!bill || !bill->VipSaleState || bill->CurVipData.CardNo.empty())
      return {400, "先录入会员！", nullptr};
    answer = model::ToJson(WithoutPassword(bill->CurVipData));
    // Stays empty outside payment, and that is what skips the coupon task below.
    if (inPay) reloadCard = bill->CurVipData.CardNo;
  }
  // In payment the member's coupons are read again for the bill in payment; the page gets the
  // record as it was and does not wait for the coupon service.
  if (!reloadCard.empty() && iCoupon) {
    sale::Spawn([reloadCard] {
      auto [a, coupons] = iCoupon->GetVipCouponList(reloadCard, false);
      (void)sale::KeepMemberCoupons(&gvar::PaySaleData, reloadCard, coupons);
    });
  }
  return {200, "", answer};
}

// Does not change the password itself. It checks training mode first and then the cashier's right,
// and leaves a grant for one use only when both pass; a refusal returns before any grant is set.
ResultData ChangeVipPw() {
  watch("修改会员密码");
  if (gfunc::CurSaleParams.Load()->studydisplay)
    return {400, "培训模式下，修改会员密码不可用", nullptr};
  if (!sale::SharedFuncs) return {400, "没有权限", nullptr};
  sale::GrantResult g = sale::SharedFuncs->PosCheckGrant(gvar::CurOperId.Get(), 64);
  if (!g.granted) return {400, g.msg, nullptr};
  GrantPasswordChange();
  return {200, "", nullptr};
}

std::unique_ptr<sale::IMembership> NewMembership() { return std::make_unique<Membership>(); }

std::unique_ptr<pay::IBillMembers> NewBillMembers() { return std::make_unique<BillMembers>(); }

// Gives the payment core its hooks into membership. No lock is taken here, so this belongs before
// the point where another thread may call the hooks.
void BindMembership() {
  pay::PaymentClosed = [] { WakeStoredValueReconciler(); };
  pay::CardRefundOpen = [](const std::string& flowNo) { return CardRefundUnrecorded(flowNo); };
  pay::AskCouponGiveBacks = [](const std::vector<std::string>& ids) { return MallGiveBacks(ids); };
}

// Builds the table of methods the page can call by name. The handlers read iVipBase, iVipPay and
// iCoupon when they are called, not when the table is built, so a later SelectFlavour takes effect
// without building it again.
webshell::Methods VipMethods() {
  using webshell::ArgType;
  webshell::Methods m;
  // These helpers are captured by value in the handlers, because the handlers outlive this
  // function; a reference would dangle.
  auto out = [](const ResultData& r) { return Json(r.ToJson()); };
  // A value of another type becomes an empty string, and in num it becomes 0, where a direct get
  // would throw on a mismatch.
  auto str = [](const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); };
  auto num = [](const Json& v) { return v.is_number() ? v.get<double>() : 0.0; };
  m["GetSelectedCouponList"] = webshell::Method{{}, [out](const Json&) {
                                                  return out({200, "", Json::array()});
                                                }};
  // The coupon selection: select flag, one coupon or a list of them.
  m["RefreshSAVPayData"] = webshell::Method{{ArgType::Bool, ArgType::Any}, [out](const Json& a) {
                                              ResultData r = RefreshSAVPay(a[0].get<bool>(), a[1]);
                                              // Narrows the code to two values for the page: 500,
                                              // for example, becomes 400. The message is kept.
                                              r.Code = r.Code == 200 ? 200 : 400;
                                              return out(r);
                                            }};
  m["RefreshSAVPayDataList"] =
      webshell::Method{{ArgType::Bool, ArgType::Any}, [out](const Json& a) {
                         std::vector<Json> list;
                         // An argument that is not an array leaves the list empty, and the call
                         // still goes ahead with no coupons.
                         if (a[1].is_array())
                           for (const auto& c : a[1]) list.push_back(c);
                         ResultData r = RefreshSAVPayList(a[0].get<bool>(), list);
                         r.Code = r.Code == 200 ? 200 : 400;
                         return out(r);
                       }};
  m["GetPayCouponList"] = webshell::Method{{ArgType::String}, [out, str](const Json& a) {
                                             return out(iCoupon->GetPayCouponList(str(a[0])));
                                           }};
  m["GetSaveDiscountList"] = webshell::Method{{ArgType::String}, [out, str](const Json& a) {
                                                return out(iVipPay->GetSaveDiscountList(str(a[0])));
                                              }};
  // The recharge page: card number, amount, amount paid, memo, the offer chosen (or none).
  m["SaveCardAmt"] = webshell::Method{
      {ArgType::String, ArgType::Any, ArgType::Any, ArgType::String, ArgType::Any},
      [out, str](const Json& a) {
        // The page may send an amount as a number or as text, so both forms are accepted; 50 and
        // "50" end up as the same amount.
        auto amount = [&](const Json& v) {
          return v.is_number() ? v.get<double>() : gfunc::ToFloat64(str(v));
        };
        RechargeGift offer;
        // Without an object here the offer keeps its default values, which stands for no offer
        // chosen.
        if (a[4].is_object()) (void)model::FromJson(a[4], offer);
        return out(BoundSaveCardAmt(str(a[0]), amount(a[1]), amount(a[2]), str(a[3]), offer));
      }};
  m["PayScoreLoad"] = webshell::Method{{ArgType::String}, [out, str](const Json& a) {
                                         return out(iVipPay->PayScoreLoad(str(a[0])));
                                       }};
  m["PayVipScore"] = webshell::Method{
      {ArgType::String, ArgType::Number, ArgType::Number, ArgType::String, ArgType::String},
      [out, str](const Json& a) {
        return out(iVipPay->PayVipScore(str(a[0]), a[1].get<float>(), a[2].get<float>(), str(a[3]),
                                        str(a[4])));
      }};
  m["PrintRechargeOrder"] = webshell::Method{
      {ArgType::String, ArgType::Any}, [out, str](const Json& a) {
        if (sale::SharedFuncs) sale::SharedFuncs->WatchFunc("会员补打小票");
        const int copies = a[1].is_number() ? a[1].get<int>() : gfunc::ToInt(str(a[1]));
        return out(iVipPay->PrintRechargeOrder(str(a[0]), copies));
      }};
  // The stored-value dialog's tender: card number, amount, amount due, password, kind, full.
  m["PaySavCard"] = webshell::Method{
      {ArgType::String, ArgType::Any, ArgType::Any, ArgType::String, ArgType::String, ArgType::Any},
      [out, str](const Json& a) {
        auto amount = [&](const Json& v) {
          return v.is_number() ? v.get<float>() : gfunc::ToFloat32(str(v));
        };
        // The last argument counts only if it is a JSON true; 1 or "true" is taken as false.
        return out(iVipPay->PaySavCard(str(a[0]), amount(a[1]), amount(a[2]), str(a[3]), str(a[4]),
                                       a[5].is_boolean() && a[5].get<bool>()));
      }};
  m["FunKeyVip"] = webshell::Method{{}, [out](const Json&) { return out(FunKeyVip()); }};
  m["VipCancel"] =
      webshell::Method{{ArgType::Bool}, [out](const Json& a) { return out(VipCancel(a[0])); }};
  m["GetVipList"] = webshell::Method{
      {ArgType::String}, [out, str](const Json& a) { return out(GetVipList(str(a[0]))); }};
  // One argument is declared and accepted, but its value is ignored.
  m["GetVipInfo"] =
      webshell::Method{{ArgType::Any}, [out](const Json&) { return out(GetVipInfo()); }};
  m["ChangeVipPw"] = webshell::Method{{}, [out](const Json&) { return out(ChangeVipPw()); }};
  // The password page's member form: card number, new and old password.
  m["UpdateVipPwd"] = webshell::Method{
      {ArgType::String, ArgType::String, ArgType::String}, [out, str](const Json& a) {
        return out(iVipBase->UpdateVipPwd(str(a[0]), str(a[1]), str(a[2])));
      }};
  m["BatchCreateVipInfo"] = webshell::Method{
      {ArgType::String, ArgType::String, ArgType::String, ArgType::Any, ArgType::String},
      [out, str](const Json& a) {
        // Takes an integer or text. Text that does not start with a number gives 0, as do null and
        // a fractional number such as 1.5.
        int sex = a[3].is_number_integer() ? a[3].get<int>() : std::atoi(str(a[3]).c_str());
        return out(iVipBase->BatchCreateVipInfo(str(a[0]), str(a[1]), str(a[2]), sex, str(a[4])));
      }};
  m["GetVipTypeList"] =
      webshell::Method{{}, [out](const Json&) { return out(iVipBase->GetVipTypeList()); }};
  m["GetVipIntegralList"] = webshell::Method{{ArgType::String}, [out, str](const Json& a) {
                                               return out(iVipBase->GetVipIntegralList(str(a[0])));
                                             }};
  m["VipIntegralReward"] = webshell::Method{
      {ArgType::String, ArgType::Number, ArgType::String}, [out, str, num](const Json& a) {
        return out(iVipBase->VipIntegralReward(str(a[0]), num(a[1]), str(a[2])));
      }};
  m["VipIntegralOffsetting"] = webshell::Method{
      {ArgType::String, ArgType::Number, ArgType::String}, [out, str, num](const Json& a) {
        return out(iVipBase->VipIntegralOffsetting(str(a[0]), num(a[1]), str(a[2])));
      }};
  m["VipIntegralExchange"] =
      webshell::Method{{ArgType::String, ArgType::String, ArgType::Any}, [out, str](const Json& a) {
                         return out(iVipBase->VipIntegralExchange(str(a[0]), str(a[1]), a[2]));
                       }};
  // The calls that move a member's money or points need the cashier they are booked to.
  for (const char* name : {"SaveCardAmt", "PaySavCard", "PayVipScore", "VipIntegralReward",
                           "VipIntegralOffsetting", "VipIntegralExchange"}) {
    // Uses find because indexing with a name not in the table would add an empty method under it.
    auto it = m.find(name);
    if (it == m.end()) continue;
    // The handler is moved into the wrapper before the wrapper takes its place, so the original
    // survives as inner. Whether selling is refused is asked on every call, and a reason given
    // stops the call before inner runs. This loop must stay behind the registrations above: a name
    // assigned afterwards would replace the wrapper and lose the check. A new method that moves
    // money or points has to be added to the list of names.
    it->second.run = [inner = std::move(it->second.run), out](const Json& args) {
      if (std::string why = sale::SellingRefused(); !why.empty())
        return out({400, std::move(why), nullptr});
      return inner(args);
    };
  }
  return m;
}

}  // namespace zavropos::vip
