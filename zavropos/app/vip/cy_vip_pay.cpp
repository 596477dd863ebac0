// The cloud platform's stored-value payment: a tender is checked against the member's platform
// balance and payment password when it is taken (the platform takes the amount when the bill's
// payment lines are committed), and the bill's copy of the balance follows the tenders.
#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {
namespace {

using logger::Format;
using model::ResultData;

// One flag for the whole process, so a second tender is turned away whichever CyVipPayImpl object
// or card it comes through.
std::atomic<bool> cyTenderRunning{false};

struct TenderGuard {
  bool took;
  // exchange sets the flag and returns its old value in one step, so of two calls arriving
  // together just one sees false and gets took. A separate read and write would let both pass.
  TenderGuard() : took(!cyTenderRunning.exchange(true)) {}
  ~TenderGuard() {
    // A guard that did not take the flag leaves it alone; clearing it here would let a third call
    // in while the first tender is still running.
    if (took) cyTenderRunning = false;
  }
};

ResultData boxed(const std::string& text) {
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
  return {400, text, nullptr};
}

const CyFailureTexts kRemainTexts{"", "获取会员余额异常：连接不上会员服务器，请等网络稳定后重试！",
                                  "获取会员余额异常：请检查网络，稍后重试！",
                                  "获取会员余额异常：数据异常，请稍后重试！"};
const CyFailureTexts kCheckTexts{"", "付款检验异常：连接不上会员服务器，请等网络稳定后重试！",
                                 "付款检验异常：请检查网络，稍后重试！",
                                 "付款检验异常：数据异常，请稍后重试！"};

// The fields of both stored-value actions.
Status payRequest(Json& r, const std::string& hexId, bool checkScore, const std::string& password,
                  float amount, const std::string& webCode) {
  r["HexMemberId"] = hexId;
  r["IsCheckScore"] = checkScore;
  r["Password"] = password;
  r["PayAmount"] = static_cast<double>(amount);
  r["PayScore"] = 0.0;
  r["SaleWay"] = 0;
  r["IsWebCode"] = webCode;
  r["IsScoreChangeMoneySet"] = false;
  // Filling plain fields cannot fail. The OK status lets both callers end their field callback
  // with this call.
  return Status();
}

// The member of the bill in payment, and the stored-value lines already on its payment.
struct BillMember {
  bool present = false;
  model::TRmVipInfo member;
  int64_t savPaidFen = 0;
};
// Returns copies taken under BillLock, so PaySavCard can make its platform calls without holding
// the lock.
BillMember billMember() {
  BillMember b;
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PaySaleData && gvar::PaySaleData->VipSaleState &&
      !gvar::PaySaleData->CurVipData.CardId.empty()) {
    b.present = true;
    b.member = gvar::PaySaleData->CurVipData;
  }
  // The lines are summed in whole fen, each converted by itself: SAV lines of 60 and 30.5 give
  // 6000 + 3050 = 9050. Other pay ways do not count.
  if (gvar::PayPayData)
    for (const auto& r : gvar::PayPayData->PayList)
      if (r.PayWay == "SAV") b.savPaidFen += gfunc::YuanToFen(r.PayAmount);
  return b;
}

// A tender passes a negative delta and a cancelled one a positive delta: 100 with -30.5 becomes
// 69.5. The lock is taken anew and the bill looked up again, because it may have gone since
// billMember() read it; then nothing is changed.
void moveBillBalance(double delta) {
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PaySaleData) {
    auto& m = gvar::PaySaleData->CurVipData;
    // Rounding at each step keeps binary remainders from piling up over several tenders.
    m.ResidualAmt = gfunc::Round64(m.ResidualAmt + delta, 2);
  }
}

}  // namespace

// Lower-case hexadecimal without prefix or padding: "4660" becomes "1234".
std::string CyHexMemberId(const std::string& cardId) {
  const int64_t id = gfunc::ToInt64(cardId).first;
  // The longest result is a sign, 16 digits and the terminator, 18 characters.
  char buf[24];
  if (id < 0) {
    // The magnitude is taken in unsigned arithmetic, since negating the smallest int64_t would
    // overflow. -255 gives "-ff".
    std::snprintf(buf, sizeof buf, "-%" PRIx64,
                  static_cast<uint64_t>(0) - static_cast<uint64_t>(id));
  } else {
    std::snprintf(buf, sizeof buf, "%" PRIx64, static_cast<uint64_t>(id));
  }
  return buf;
}

// On success the result's Data keeps the balance sealed as it came, and the second value is the
// same answer with the balance opened. On failure the second value is null.
std::pair<ResultData, Json> GetMemberRemainAmount(const std::string& cardId) {
  const std::string hex = CyHexMemberId(cardId);
  CyCallResult c = CyMemberCall(
      "member/getmemberremainamount", "getmemberremainamount",
      [&](Json& r, const std::string&) { return payRequest(r, hex, false, "", 0, ""); },
      kRemainTexts);
  if (!c.ok) return {{400, c.msg, nullptr}, nullptr};
  Json opened = c.data;
  // An answer without a balance, or with a null one, is not a failure: the opened text stays empty
  // and PaySavCard counts it as 0. A balance of another type than text is refused below.
  const Json sealed = c.data.is_object() ? c.data.value("MemberRemainAmount", Json()) : Json();
  std::string plain;
  if (sealed.is_string()) {
    auto o = crypto::AesDecrypt(sealed.get<std::string>(), c.key, c.key);
    if (!o.ok()) {
      logger::Error("会员余额解密出错:%+v", WithStack(o.status()));
      return {{400, "会员余额解密出错，请稍后重试！", nullptr}, nullptr};
    }
    plain = *o;
  } else if (!sealed.is_null()) {
    logger::Error("会员余额解密出错:%+v", "余额不是文本");
    return {{400, "会员余额解密出错，请稍后重试！", nullptr}, nullptr};
  }
  if (opened.is_object()) opened["MemberRemainAmount"] = plain;
  return {{200, "", c.data}, opened};
}

ResultData MemberPayCheck(const std::string& cardId, float amount, float points,
                          const std::string& password) {
  const std::string hex = CyHexMemberId(cardId);
  CyCallResult c = CyMemberCall(
      "member/memberpaycheck", "memberpaycheck",
      [&](Json& r, const std::string& key) -> Status {
        // The password is sealed inside the callback because the key belongs to the request being
        // built; a resend after a lapsed session has a new key.
        std::string sealed;
        if (!password.empty()) {
          auto s = crypto::AesEncrypt(password, key, key);
          if (!s.ok()) return s.status();
          sealed = *s;
        }
        return payRequest(r, hex, points > 0, sealed, amount, "N");
      },
      kCheckTexts);
  if (!c.ok) return {400, c.msg, nullptr};
  return {200, "", c.data};
}

ResultData CyVipPayImpl::PaySavCard(const std::string& card, float typed, float due,
                                    const std::string& password, const std::string&, bool) {
  TenderGuard guard;
  // This refusal is returned without the message box that boxed() shows for the others.
  if (!guard.took) return {400, "功能正在执行中!", nullptr};
  // The tender is the bill's member's: a card other than the one entered is not asked for.
  BillMember bill = billMember();
  // The bill is matched by card number, but the platform is asked by CardId, the number
  // CyHexMemberId turns into hexadecimal.
  if (!bill.present || bill.member.CardNo != card) return boxed("先录入会员！");
  const std::string id = bill.member.CardId;
  auto [remain, opened] = GetMemberRemainAmount(id);
  if (remain.Code != 200) return boxed(remain.Msg);
  const std::string balanceText =
      opened.is_object() ? opened.value("MemberRemainAmount", std::string()) : std::string();
  // Stored-value lines already on the bill are not yet taken from the platform's balance, so they
  // are subtracted here: a balance of 100 with a line of 60 leaves 40, and a tender of 50 is
  // refused.
  const int64_t availableFen =
      (balanceText.empty() ? 0 : gfunc::YuanToFen(gfunc::ToFloat32(balanceText))) - bill.savPaidFen;
  const int64_t amountFen = gfunc::YuanToFen(typed);
  // The second test stops a positive amount below one fen, such as 0.001; the negated comparison
  // also stops NaN.
  if (!(typed > 0) || amountFen <= 0) return boxed("付款金额必须大于0。");
  if (amountFen > gfunc::YuanToFen(due)) return boxed("付款金额不能大于应付金额。");
  if (amountFen > availableFen) return boxed("余额不足，请先进行储值卡充值");
  // The cloud flavour's per-bill limit is an amount in yuan.
  const float limit = gfunc::ToFloat32(gfunc::FindSysParam("vip_ratamt_toplimit").value_or(""));
  if (limit > 0) {
    const int64_t limitFen = gfunc::YuanToFen(limit);
    // With a limit of 100 and 60 already paid, 40 is left for this tender.
    if (amountFen > limitFen - bill.savPaidFen)
      return boxed(Format("每单消费金额不能超过%s,已付储值金额 %s,剩余可用金额为 %s",
                          gfunc::FloatText(limit),
                          gfunc::DoubleText(gfunc::FromCents(bill.savPaidFen)),
                          gfunc::DoubleText(gfunc::FromCents(limitFen - bill.savPaidFen))));
  }
  ResultData checked = MemberPayCheck(id, typed, 0, password);
  if (checked.Code != 200) return boxed(checked.Msg);
  // Checked, not taken: the tender's row is what the bill's commit charges later.
  pay::Fault("cy.sav.checked");
  model::SavTempDTO t;
  // Widening a float shows its binary remainder (30.1 becomes 30.1000003...); rounding to two
  // places gives 30.1 again.
  t.PayAmt = gfunc::Round64(static_cast<double>(typed), 2);
  t.OperOrderNo = card;
  t.Memo = "前台储值付款";
  t.IsOffline = false;
  // Reached after every check has passed, so a refused tender leaves the bill's balance as it was.
  moveBillBalance(-t.PayAmt);
  return {200, "储值卡付款成功！", model::ToJson(t)};
}

// The platform is not called, because the check took nothing from its balance; the amount goes
// back to the bill's copy alone.
std::pair<VipAnswer, std::string> CyVipPayImpl::PaySavCancel(const std::string&, double amount,
                                                             const std::string&, const std::string&,
                                                             const std::string&) {
  moveBillBalance(amount);
  return {{200, ""}, ""};
}

}  // namespace zavropos::vip
