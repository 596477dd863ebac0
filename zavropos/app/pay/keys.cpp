// The key dispatcher of the payment screen: one call at a time, the member pages, the tender
// keys, and the code typed or scanned under "rmb" (cash, payment code, coupon or member).
#include <regex>

#include "platform/webshell/json.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/sale.h"

namespace zavropos::pay {
namespace {

using model::ResultData;
using sale::Format;

// Releases the guard on every way out, only when this call still owns it.
class GuardRelease {
 public:
  explicit GuardRelease(std::string owner) : owner_(std::move(owner)) {}
  // Runs on an exception too, so a key that throws does not leave the screen refusing later keys.
  ~GuardRelease() {
    std::lock_guard lock(KeyCallLock);
    if (KeyCallOwner == owner_) KeyCallRunning = false;
  }

 private:
  std::string owner_;
};

// A copy of the facts the keys decide on, so that no key holds BillLock while it shows a page or
// calls a service. It can be out of date as soon as it is returned; ask again after anything slow.
struct BillView {
  bool sale = false, pay = false;  // PaySaleData, CurPayData present
  bool saleWay = false;            // PaySaleData is a sale ("A")
  bool recharge = false;           // Caller 1 in CurPayData
  bool member = false, memberCard = false, wrd = false, paidRows = false;
  bool previousBill = false;  // PaySaleData is not CurSaleData and its PayDataFlag is 1
  int payDataFlag = 0;
  bool payRecharge = false;  // Caller 1 in PayPayData
  bool savSource = false;    // PaySaleData is a return by bill of a card payment
};

BillView view() {
  BillView v;
  std::lock_guard lock(gvar::BillLock);
  const auto& s = gvar::PaySaleData;
  v.sale = s != nullptr;
  v.pay = gvar::CurPayData != nullptr;
  // Read from CurPayData, while payRecharge below reads PayPayData. The two pointers can name
  // different bills, so the flags are not interchangeable.
  v.recharge = gvar::CurPayData && gvar::CurPayData->Caller == 1;
  v.payRecharge = gvar::PayPayData && gvar::PayPayData->Caller == 1;
  v.paidRows = gvar::PayPayData && !gvar::PayPayData->PayList.empty();
  if (s) {
    v.saleWay = s->CurSaleWay == "A";
    // Looks for the card payment among the source bill's payments, not among the rows of this
    // return, and only when the return is tied to a bill.
    if (s->CurSaleWay == "B" && (s->ReturnALL || s->IsReturnBySheet) && gvar::PayPayData)
      for (const auto& r : gvar::PayPayData->ReturnSrcPayList)
        if (r.PayWay == "SAV" || r.PayWay == "sav") v.savSource = true;
    v.member = s->VipSaleState;
    v.memberCard = s->VipSaleState && !s->CurVipData.CardNo.empty();
    v.wrd = s->IsWRD;
    v.payDataFlag = s->PayDataFlag;
    // Both parts are needed: another object alone, or the flag alone, does not make it a previous
    // bill.
    v.previousBill = s != gvar::CurSaleData && s->PayDataFlag == 1;
  }
  return v;
}

Outcome saleMissing() {
  logger::Error("销售数据未初始化,不执行功能。");
  return Outcome::Fail("销售数据未初始化!");
}
Outcome payMissing() {
  logger::Error("支付数据未初始化,不执行功能。");
  return Outcome::Fail("支付数据未初始化!");
}
Outcome busyRefusal(const std::string& text) {
  logger::Info("%s", text);
  return Outcome::Fail(text);
}

const char* kNotHere = "此支付方式不支持当前业务使用!";

bool training() { return gfunc::CurSaleParams.Load()->studydisplay; }

// The member keys and the help key open a page of the payment screen.
std::optional<Outcome> pageKey(CallFuncParam& c) {
  const std::string& k = c.FuncId;
  // nullopt means "not a page key" and lets dispatch go on; a returned Outcome, even a failed one,
  // ends the key.
  if (k != "help" && k != "vipxq" && k != "vipcz" && k != "ckyhq") return std::nullopt;
  if (k != "help") {
    if (!gvar::IsOnline) {
      sale::Pages->ShowMessage("断网状态，操作取消！");
      return Outcome::Fail("");
    }
    BillView v = view();
    if (!v.sale) {
      logger::Error("此状态不支持当前业务使用:销售数据对象未赋值!");
      return Outcome::Fail("此状态不支持当前业务使用!");
    }
    if (!v.member) {
      sale::Pages->ShowMessage("请先录入会员");
      return Outcome::Fail("");
    }
    if (v.payRecharge || v.wrd || v.previousBill) return Outcome::Fail("此状态不支持当前业务使用!");
    if (PaymentBusy()) {
      const char* why = k == "ckyhq"   ? ",不能查看优惠券"
                        : k == "vipcz" ? ",不能进行会员充值"
                                       : ",不能查看会员详情";
      return busyRefusal(Format("正在支付中%s!", why));
    }
    // Set before the page is called. It is false for a member without a card number, and the other
    // page keys leave it as it was.
    if (k == "vipxq") ShowCurrentVip = v.memberCard;
  }
  if (k == "help") sale::SharedFuncs->WatchFunc("结算帮助");
  if (k == "ckyhq") sale::SharedFuncs->WatchFunc("查询优惠券");
  // Sent without waiting, so the success returned next says only that the page was asked to open.
  CallPayFunc(k);
  return Outcome::Ok();
}

// A member entered by its code on the payment screen.
Outcome enterMember(const std::string& input, std::string message) {
  if (PaymentBusy()) return busyRefusal("正在支付中,不能录入会员!");
  std::string card = input;
  if (sale::Membership->JudgeWeiXinCardNo(input)) {
    auto [code, number] = sale::Membership->GetCodePayInfo(input);
    // Only answer 1000 yields a card number; any other code empties it, and the check below
    // refuses instead of looking up the raw scanned code.
    card = code == 1000 ? number : "";
  }
  if (card.empty()) return Outcome::Fail("解析的会员卡号为空，请在销售界面录入会员！");
  if (!gvar::IsOnline) return Outcome::Fail("断网状态不可录入会员");
  sale::VipLookup found = sale::Membership->GetVipInfo(card);
  if (found.Code != 200) return Outcome::Fail(found.Msg);

  bool previous = false, paidRows = false;
  {
    std::lock_guard lock(gvar::BillLock);
    previous = gvar::PaySaleData && gvar::PaySaleData->PayDataFlag == 1;
    // The member goes on the bill being paid when its PayDataFlag is 1, otherwise on the bill
    // being entered, which is the one RepriceForMember works from.
    auto target = previous ? gvar::PaySaleData : gvar::CurSaleData;
    if (target) {
      target->CurVipData = found.Member;
      target->VipSaleState = true;
    }
    paidRows = gvar::PayPayData && !gvar::PayPayData->PayList.empty();
  }
  // A bill still paid by a code scanned on the sale screen keeps its prices; the member is
  // shown all the same.
  if (previous) {
    (void)message;
    sale::Membership->InputVip(found.Member);
    return Outcome::Ok();
  }

  // Rows already paid were taken at the old prices, so the bill is not repriced; the member stays
  // on it and the cashier is told.
  if (paidRows) {
    sale::Pages->MsgBox("已存在部分付款，将无法享受会员价格优惠！", "OK", "OK");
  } else {
    RepriceForMember();
  }
  // Due and remainder are worked out before the screen is refreshed; the other order would show
  // the figures from before the member.
  PayCommon->CalcPayAmt();
  PayCommon->RefreshPayData();
  sale::Membership->InputVip(found.Member);
  return Outcome::Ok();
}

// Decides what the text under "rmb" is, in this order: a long payment code, an electronic coupon,
// a member, and otherwise an amount for the cash tender. The order matters because coupon codes
// and mobile numbers are digits and would also read as amounts.
Outcome cashKey(CallFuncParam& c) {
  // Twelve digits beginning with 5, such as 512345678901.
  static const std::regex couponCode(R"(^5\d{11}$)");
  std::string message;
  // Sixteen characters or more go to the router first. If it refuses, its message is kept, since
  // two of those messages must stop the key below; after any other refusal the text is treated
  // further.
  if (c.Input.size() > 15) {
    Outcome routed = PayCommon->CheckPayWay(c);
    message = routed.msg;
    if (routed.ok) return PayCommon->execPay(c);
  }
  const bool coupon = std::regex_match(c.Input, couponCode);
  if (message.find("请开通澜岳Pay后再扫码支付") != std::string::npos ||
      message.find("请先设置银行") != std::string::npos)
    return Outcome::Fail(message);
  BillView v = view();
  if (!v.sale) return saleMissing();
  // On a return or a recharge the same twelve digits fall through and end as an amount.
  if (coupon && v.saleWay && !v.recharge) {
    if (PaymentBusy()) return busyRefusal("正在支付中,不能使用电子券!");
    auto [answer, coupons] = vip::iCoupon->OnlineCouponList(c.Input, "0");
    if (answer.Code != 200) return Outcome::Fail(answer.Msg);
    // A scan can stand for one coupon only; with several the cashier has to choose on the coupon
    // page.
    if (coupons.size() > 1) return Outcome::Fail("存在多张优惠券，请在券核销处使用！");
    if (coupons.empty()) return Outcome::Fail("未找到优惠券，请确认优惠券有效期是否在使用范围！");
    const auto* available = webshell::Member(coupons[0], "IsAvailable");
    if (!available || !available->is_boolean() || !available->get<bool>())
      return Outcome::Fail(CouponText(coupons[0], "IsAvailableMemo"));
    // Rewrites the call into the coupon key with the coupon found as its data, so execPay gets a
    // "shp" call and no longer a cash one.
    c.TData = coupons[0].dump();
    c.FuncId = "shp";
    c.Code = "Fast";
    return PayCommon->execPay(c);
  }
  // 13800000000 is also a valid amount, so it counts as a member only on a sale with no member
  // yet, with the till parameter on.
  const bool mobile = c.Input.size() == 11 && c.Input[0] == '1';
  const bool memberCode = PosParam("pos_discern_vip") == "1" && v.saleWay && !v.wrd && !v.member &&
                          !v.recharge && (mobile || sale::Membership->JudgeWeiXinCardNo(c.Input));
  if (!memberCode) return PayCommon->execPay(c);
  return enterMember(c.Input, std::move(message));
}

Outcome dispatch(CallFuncParam& c) {
  if (c.FuncId.empty()) return Outcome::Fail("功能键无效!");
  // Comes before the page keys and the key names, so a call marked "Other" reaches the tender even
  // with a key this function doesn't know.
  if (c.Code == "Other") return PayCommon->execPay(c);
  if (auto page = pageKey(c)) return *page;
  // A copy, because c.FuncId is rewritten further down for "hyf" and "hxq"; a reference would
  // change with it.
  const std::string k = c.FuncId;
  if (k == "exit") return PayMain->exitPay("1");
  if (k == "rmb") return cashKey(c);
  if (k == "qpay" || k == "wxf" || k == "zfb" || k == "crd") {
    BillView v = view();
    if (!v.sale) return saleMissing();
    if (v.saleWay) {
      // A sale drops typed text and is marked "HX"; a return keeps its Input and Code for execPay.
      c.Input.clear();
      c.Code = "HX";
    }
    return PayCommon->execPay(c);
  }
  if (k == "otherscan") return PayCommon->OtherScan();
  if (k == "bank") {
    BillView v = view();
    if (!v.sale) return saleMissing();
    if (!v.saleWay) return Outcome::Fail("退货状态下此功能无效!");
    if (PaymentBusy()) return busyRefusal("正在支付中,不能打开扫码功能!");
    // The tender runs only after the channel's input step succeeded, on the same call object.
    Outcome o = Channels->BankInput(c);
    if (!o.ok) return o;
    return PayCommon->execPay(c);
  }
  if (k == "shp") return PayCommon->execPay(c);
  if (k == "csc") return Outcome::Fail(kNotHere);
  if (k == "sco") return Outcome::Fail("");
  if (k == "del") return PayMain->delPay();
  if (k == "aca") {
    BillView v = view();
    if (!v.pay) return payMissing();
    if (v.recharge) return Outcome::Fail(kNotHere);
    return PayMain->cancelPay();
  }
  if (k == "prc" || k == "dct" || k == "prc_pay" || k == "dct_pay") {
    BillView v = view();
    if (!v.pay) return payMissing();
    if (v.recharge) return Outcome::Fail(kNotHere);
    if (PaymentBusy()) return busyRefusal("正在支付中,不能进行议价!");
    return PayMain->callPrcOrDct(k);
  }
  if (k == "fkf") {
    if (PaymentBusy()) return busyRefusal("正在支付中,不能打开“更多”界面!");
    return PayMain->showOtherUI();
  }
  if (k == "hyf") {
    if (training()) return Outcome::Fail("培训模式下，会员付不可用！");
    if (!gvar::IsOnline) return Outcome::Fail("断网状态，操作取消！");
    BillView v = view();
    if (v.recharge) return Outcome::Fail(kNotHere);
    if (PaymentBusy()) return busyRefusal("正在支付中,会员付不可用!");
    if (!v.sale) return saleMissing();
    if (v.saleWay) {
      // Checked before SavInput, so the customer is not asked for a card the till has no pay way
      // to book.
      bool savRow = false;
      for (const auto& w : gfunc::PayWayList.Get())
        if (w.PayWay == "SAV") savRow = true;
      if (!savRow) return Outcome::Fail("付款方式数据不完整!");
      auto [o, answer] = PayCommon->SavInput(c);
      if (!o.ok) return o;
      c.FuncId = "sav";
      c.TData = model::ToJson(answer).dump();
      return PayCommon->execPay(c);
    }
    // On a return by bill the key refunds the source's card payment again (a refund whose
    // outcome was unknown is asked before anything is sent).
    if (c.Code == "ref" || v.savSource) {
      c.FuncId = "sav";
      return PayCommon->execPay(c);
    }
    return Outcome::Fail("退货退储值只能原路退!");
  }
  if (k == "hxq") {
    if (!gvar::IsOnline) return Outcome::Fail("断网状态，操作取消！");
    if (training()) return Outcome::Fail("培训状态下,核销券功能键无效!");
    BillView v = view();
    if (!v.pay) return payMissing();
    if (v.recharge) return Outcome::Fail(kNotHere);
    // From here the key is the coupon key; the online, training and recharge checks above had to
    // come first.
    c.FuncId = "shp";
    return PayCommon->execPay(c);
  }
  if (k == "wdd") {
    if (training()) return Outcome::Fail("培训状态下,微订单功能键无效!");
    return PayCommon->execPay(c);
  }
  return Outcome::Fail(Format("功能[%s]不存在!", k));
}

}  // namespace

void RepriceForMember() {
  sale::PayCallbacks cb = TakeCallbacks();
  std::vector<model::SaleFlow> lines;
  std::shared_ptr<model::SaleData> bill;
  {
    std::lock_guard lock(gvar::BillLock);
    bill = gvar::CurSaleData;
    if (bill) {
      // Starts from the lines as they were at total, so promotions are not applied on top of lines
      // already promoted.
      bill->SaleList = bill->BackupSaleList;
      // The loop walks this copy, since ExecPromotion may change or replace the bill whose list it
      // came from.
      lines = bill->SaleList;
    }
  }
  if (bill && cb.ExecPromotion) {
    for (const auto& line : lines) {
      // Each line is priced on the bill the previous one produced; a null answer keeps the bill as
      // it stood.
      auto priced = cb.ExecPromotion(line, bill);
      if (priced) bill = priced;
    }
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = bill;
    // The backup takes the per-line prices, before bundling and whole-bill promotions, so a later
    // repricing starts from here.
    bill->BackupSaleList = bill->SaleList;
  }
  if (gfunc::CurSaleParams.Load()->pos_auto_kb_sale && cb.AutoComb) cb.AutoComb();
  if (cb.ExecPromotionTOT) cb.ExecPromotionTOT();
  if (cb.RefreshSaleAmt) cb.RefreshSaleAmt();
  std::lock_guard lock(gvar::BillLock);
  // Switched last and together: the callbacks ran without the lock, and payment must not pair the
  // new bill with old payment data.
  gvar::PaySaleData = gvar::CurSaleData;
  gvar::PayPayData = gvar::CurPayData;
}

ResultData CallKeyFunc(const CallFuncParam& call) {
  ResultData out{400, "", nullptr};
  if (sale::ScreenLocked()) return ResultData{400, sale::ScreenLockedMsg, nullptr};
  sale::SharedFuncs->CatchPanic(0, [&] {
    // dispatch rewrites its argument, so it works on a copy of the caller's.
    CallFuncParam c = call;
    const std::string owner = gfunc::GetGuid();
    {
      // Held only to test and set the flag. Holding it during dispatch would make a second key
      // wait for the first instead of being refused.
      std::lock_guard lock(KeyCallLock);
      if (KeyCallRunning) {
        logger::Error("功能正在执行中,本次调用[%s]不执行", c.FuncId);
        out = ResultData{400, "功能正在执行中!", nullptr};
        return;
      }
      KeyCallRunning = true;
      KeyCallOwner = owner;
    }
    // Created after the busy return, so a refused call can't free the guard of the running one,
    // and outside the block above, since its destructor takes KeyCallLock again.
    GuardRelease release(owner);
    Outcome o = dispatch(c);
    out = ResultData{o.ok ? 200 : 400, o.msg, nullptr};
  });
  return out;
}

}  // namespace zavropos::pay
