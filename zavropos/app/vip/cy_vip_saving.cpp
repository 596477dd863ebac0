// The cloud platform's side of a member recharge: the member's recharge offers and the credit of
// a paid recharge, sent again under the same number when its answer was lost.
#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/points_params.h"

namespace zavropos::vip {
namespace {

const CyFailureTexts kTopGiftTexts{"", "获取充值优惠异常：请检查网络，稍后重试！",
                                   "获取充值优惠异常：请检查网络，稍后重试！",
                                   "获取充值优惠异常：数据异常，请稍后重试！"};
const CyFailureTexts kSavingTexts{"", "付款检验余额异常：连接不上会员服务器，请等网络稳定后重试！",
                                  "付款检验余额异常：请检查网络，稍后重试！",
                                  "付款检验异常：数据异常，请稍后重试！"};

// The platform's id of the salesperson; 0 when there is none.
int64_t salesmanPkId(const std::string& saleId) {
  if (saleId.empty()) return 0;
  auto item = db::ItemDb();
  if (!item) return 0;
  auto v = item->QueryValue("select PkId from t_rm_saleman where sale_id = ? limit 1", {saleId});
  if (!v.ok()) {
    logger::Error("获取营业员名称出错!%+v", WithStack(v.status()));
    return 0;
  }
  if (const auto* n = std::get_if<int64_t>(&*v)) return *n;
  return 0;
}

// The recharged member's figures on a bill's copy of the member, when it is that member.
void credit(model::SaleData* bill, const std::string& cardNo, double balance, double points) {
  if (!bill || !bill->VipSaleState || bill->CurVipData.CardNo != cardNo) return;
  bill->CurVipData.ResidualAmt = balance;
  bill->CurVipData.NowAccNum += points;
}

}  // namespace

model::ResultData CyTopGift(const std::string& cardId) {
  const int64_t id = gfunc::ToInt64(cardId).first;
  CyCallResult c = CyMemberCall(
      "member/topgift", "topgift",
      [&](Json& r, const std::string&) {
        r["MemberId"] = id;
        return Status();
      },
      kTopGiftTexts, 15, false);
  if (!c.ok) return {400, c.msg, nullptr};
  Json list = Json::array();
  if (c.data.is_array())
    for (Json offer : c.data) {
      if (offer.is_object()) {
        const Json& pk = offer.contains("PkId") ? offer["PkId"] : Json();
        offer["flow_id"] = std::to_string(pk.is_number() ? pk.get<int64_t>() : 0);
      }
      list.push_back(std::move(offer));
    }
  return {200, "", list};
}

CySavingResult CyMemberSaving(const model::SavCardAddAmtDTO& record, int64_t paymentId,
                              int64_t salesmanId) {
  const std::string hex = CyHexMemberId(record.CardId);
  const int64_t offer = gfunc::ToInt64(record.FlowId).first;
  auto fields = [&](Json& r, const std::string& key) -> Status {
    auto paid = crypto::AesEncrypt(gfunc::ToString(record.PayAmt), key, key);
    if (!paid.ok()) return paid.status();
    auto credit = crypto::AesEncrypt(gfunc::ToString(record.AddAmt), key, key);
    if (!credit.ok()) return credit.status();
    const std::string now = gfunc::DateTimeText(os::Now());
    r["HexMemberId"] = hex;
    r["PaymentId"] = paymentId;
    r["MemberTopUpGiftId"] = offer;
    r["BillNo"] = record.FlowNO;
    r["PayCardNo"] = "";
    r["RealAmount"] = *paid;
    r["SavingRemainAmt"] = *credit;
    r["Memo"] = record.StrMemoNew;
    r["PayCardType"] = "";
    r["ShiftNo"] = record.ShiftNumber;
    r["RealDate"] = now;
    r["OperDate"] = now;
    r["SourceSavingFlowId"] = int64_t{0};
    r["SalesmanId"] = salesmanId;
    return Status();
  };
  CyCallResult c;
  for (int attempt = 0; attempt < 2; ++attempt) {
    c = CyMemberCall("member/membersaving", "member/membersaving", fields, kSavingTexts);
    // A refusal is the platform's answer; after any other failure the credit may have been made,
    // and the platform tells by the number whether it was.
    const bool lost = !c.ok && c.kind != sale::CloudReply::Kind::Refused;
    if (!lost) break;
  }
  CySavingResult out;
  if (!c.ok) {
    out.msg = c.msg;
    return out;
  }
  const Json sealed = c.data.is_object() ? c.data.value("SavingRemainAmt", Json()) : Json();
  auto opened = sealed.is_string() ? crypto::AesDecrypt(sealed.get<std::string>(), c.key, c.key)
                                   : Result<std::string>(Status::Error("余额不是文本"));
  if (!opened.ok()) {
    logger::Error("付款检验余额解密失败:%+v", WithStack(opened.status()));
    out.msg = "付款检验余额解密失败!";
    return out;
  }
  out.ok = true;
  out.balance = gfunc::ToFloat64(*opened);
  return out;
}

std::pair<bool, std::string> CySetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& record) {
  // A recharge paid without any payment line (a gift-only credit) names no pay way: 0.
  int64_t paymentId = 0;
  bool recharging = false;
  double pointsBefore = 0;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::PayPayData) {
      if (!gvar::PayPayData->PayList.empty())
        paymentId = gvar::PayPayData->PayList.front().PayWayPkId;
      recharging = gvar::PayPayData->Caller == 1;
    }
    // The account line takes the recharged member's points: the recharge bill carries them.
    if (gvar::PaySaleData && gvar::PaySaleData->CurVipData.CardNo == record.CardNo)
      pointsBefore = gvar::PaySaleData->CurVipData.NowAccNum;
  }
  CySavingResult r = CyMemberSaving(record, paymentId, salesmanPkId(record.SaleId));
  if (!r.ok) {
    if (sale::Pages)
      sale::Pages->MsgBox("充值异常：" + r.msg + "\n请删除付款方式自行退款！", "OK", "OK");
    return {false, r.msg};
  }
  model::TRmVipAcclist line;
  line.FlowNo = record.FlowNO;
  line.CardId = record.CardNo;
  line.AccNum = static_cast<float>(gfunc::Round64(pointsBefore, 2));
  line.DecNum = static_cast<float>(record.PayAmt + record.SendAmt);
  line.CurNum = static_cast<float>(gfunc::Round64(record.AddAcc, 2));
  line.ResidualAmt = static_cast<float>(gfunc::Round64(r.balance, 2));
  line.UseNum = 1;
  line.VipAcc = 0;
  line.RemainAcc = line.AccNum + line.CurNum;
  if (recharging) {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::ParkedSaleData && !gvar::ParkedSaleData->SaleList.empty())
      credit(gvar::ParkedSaleData.get(), record.CardNo, r.balance, record.AddAcc);
    credit(gvar::CurSaleData.get(), record.CardNo, r.balance, record.AddAcc);
  }
  (void)SavePointsLine(line);
  if (sale::Pages)
    sale::Pages->CallUIFunc("Recharge", "CallRechargeFunc", Json(record.FlowNO), false);
  return {true, ""};
}

}  // namespace zavropos::vip
