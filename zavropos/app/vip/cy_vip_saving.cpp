// The cloud platform's member recharge: the member's recharge offers, the checks of a recharge
// that park the bill and hand the recharge bill to the payment core, the credit of a paid
// recharge (sent again under the same number when its answer was lost) and the slip's reprint.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/points_params.h"
#include "zavropos/app/vip/recharge.h"
#include "zavropos/app/vip/vip_api.h"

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

// The recharged member's figures on the bills the cashier goes back to, each bill once (the bill
// on screen and the one parked by the recharge are often the same) and only when its member has
// the recharged card. Under BillLock.
void creditBills(const std::string& cardNo, double balance, double points) {
  std::vector<model::SaleData*> bills;
  auto add = [&](const std::shared_ptr<model::SaleData>& b) {
    if (b && std::find(bills.begin(), bills.end(), b.get()) == bills.end())
      bills.push_back(b.get());
  };
  if (sale::ParkedPaySaleData && !sale::ParkedPaySaleData->SaleList.empty())
    add(sale::ParkedPaySaleData);
  if (gvar::ParkedSaleData && !gvar::ParkedSaleData->SaleList.empty()) add(gvar::ParkedSaleData);
  add(gvar::CurSaleData);
  for (model::SaleData* bill : bills) {
    if (!bill->VipSaleState || bill->CurVipData.CardNo != cardNo) continue;
    bill->CurVipData.ResidualAmt = balance;
    bill->CurVipData.NowAccNum += points;
  }
}

model::ResultData refuse(const std::string& text) {
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
  return {400, text, nullptr};
}
std::string param(const char* id) { return gfunc::FindSysParam(id).value_or(""); }

// "SV", the till, the local time to the second and five random digits (10000 to 99998).
std::string rechargeNumber() {
  static std::mutex mu;
  static std::mt19937 random{std::random_device{}()};
  int tail = 0;
  {
    std::lock_guard lock(mu);
    tail = std::uniform_int_distribution<int>(10000, 99998)(random);
  }
  return "SV" + gvar::CurPosNo.Get() + gfunc::FormatLayout(os::Now(), "%y%m%d%H%M%S") +
         std::to_string(tail);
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
  // The account line is stored once; a completion that repeats its stage sets the balance again
  // but adds the points only the first time.
  const auto [stored, why] = SavePointsLine(line);
  if (!stored && why != "exists") logger::Error("充值流水保存失败:%s", why);
  if (recharging) {
    std::lock_guard lock(gvar::BillLock);
    creditBills(record.CardNo, r.balance, why == "exists" ? 0 : record.AddAcc);
  }
  if (sale::Pages)
    sale::Pages->CallUIFunc("Recharge", "CallRechargeFunc", Json(record.FlowNO), false);
  return {true, ""};
}

model::ResultData CyGetSaveDiscountList(const std::string& cardNo) {
  // The member of the bill in payment, else of the bill on screen, else the number passed in.
  std::string id = cardNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData && gvar::CurSaleData->VipSaleState &&
        !gvar::CurSaleData->CurVipData.CardId.empty())
      id = gvar::CurSaleData->CurVipData.CardId;
    if (gvar::CurSaleData && gvar::CurSaleData->PosState == "PAY" && gvar::PaySaleData &&
        gvar::PaySaleData->VipSaleState && !gvar::PaySaleData->CurVipData.CardId.empty())
      id = gvar::PaySaleData->CurVipData.CardId;
  }
  return CyTopGift(id);
}

model::ResultData CySaveCardAmt(const std::string& cardNo, double amount, double paid,
                                const std::string& memo, const RechargeGift& offer) {
  // 1. The member as the platform has it now; the bill on screen learns its balance.
  auto [found, m] = VipInfo(cardNo);
  if (found.Code != 200) return refuse(found.Msg);
  {
    std::lock_guard lock(gvar::BillLock);
    if (gvar::CurSaleData && gvar::CurSaleData->VipSaleState &&
        gvar::CurSaleData->CurVipData.CardNo == m.CardNo)
      gvar::CurSaleData->CurVipData.ResidualAmt = m.ResidualAmt;
  }
  // 2.–7. The card and the amounts, compared in whole fen.
  if (m.SavFlag != 1) return refuse("此会员卡没有储值功能！");
  if (auto stop = CheckRechargeAmounts(amount, paid, m.ResidualAmt)) return *stop;
  const int64_t r = gfunc::Cents(amount), pd = gfunc::Cents(paid);
  const int64_t total = r + gfunc::Cents(offer.SendAmt);
  if (total == 0) return refuse("充值金额不能等于0");
  if (offer.PkId > 0 && m.NowAccNum < 0) return refuse("当前会员积分为负，不能充值！");
  // 8.–9. The right to recharge and the branch's grant.
  if (!gfunc::PosCheckGrantALL(gvar::CurOperId.Get(), 25).Granted) return {0, "", nullptr};
  const double credit = gfunc::FromCents(total);
  if (param("saving_grant_set") == "1")
    if (auto ended = CheckRechargeGrant(credit)) return *ended;
  // 10.–11. The till's limits, on the amount recharged without the bonus.
  const double single = gfunc::ToFloat64(param("vip_save_toplimit"));
  if (single > 0 && gfunc::Cents(single) < r)
    return refuse(
        logger::Format("会员%s 充值金额不能大于储值卡单次充值上限%.2f !", cardNo, single));
  const double ceiling = gfunc::ToFloat64(param("vip_savamt_toplimit"));
  if (ceiling > 0 && gfunc::Cents(ceiling) < gfunc::Cents(m.ResidualAmt) + r)
    return refuse(
        logger::Format("会员%s 充值后余额大于储值卡余额上限%.2f,不能进行充值 !", cardNo, ceiling));
  // 12. A recharge that an offer would reward, typed without choosing it: the cashier may go
  // back and choose it. Only the first offer within the amount asks.
  if (offer.PkId <= 0) {
    model::ResultData offers = CyGetSaveDiscountList(cardNo);
    if (offers.Code == 200 && offers.Data.is_array())
      for (const Json& o : offers.Data) {
        RechargeGift g;
        if (!o.is_object() || !model::FromJson(o, g).ok()) continue;
        if (gfunc::Cents(g.StartAmt) > pd) continue;
        const std::string a =
            sale::Pages ? sale::Pages->MsgBox(
                              "充值金额满足充值优惠方案，\r\n请手动选择优惠方案，否则无法赠送！",
                              "Yes|No", "Yes")
                        : "No";
        if (a == "Yes") return {0, "", nullptr};
        break;
      }
  }
  // 13. The recharge record.
  model::SavCardAddAmtDTO rec;
  rec.FlowId = offer.PkId > 0 ? offer.FlowId : "";
  rec.BranchNo = gvar::CurBranchNo.Get();
  rec.ShiftNumber = gvar::CurShiftNo.Get();
  rec.FlowNO = rechargeNumber();
  rec.CardId = m.CardId;
  rec.CardNo = cardNo;
  rec.AddAmt = credit;
  rec.RemainAmt = gfunc::Round64(m.ResidualAmt + credit, 2);
  rec.AddAcc = offer.SendAcc > 0 && m.AccFlag != 1 ? 0 : offer.SendAcc;
  rec.PayAmt = gfunc::FromCents(pd);
  rec.SendAmt = offer.SendAmt;
  rec.SaleId = CurrentSalesperson();
  rec.StrMemoNew = memo;
  rec.CardName = m.VipName;
  rec.Mobile = m.Mobile;
  logger::Info("充值单号%s,储值卡[%s]准备充值，总充值金额%s 赠送金额%s 充值活动ID%s", rec.FlowNO,
               cardNo, gfunc::ToString(credit), gfunc::ToString(offer.SendAmt), rec.FlowId);
  // 14. A negative paid amount makes the recharge bill a return bill of the absolute amount.
  StartRechargeBill(rec, m, gfunc::Round64(std::fabs(rec.PayAmt), 2), pd < 0 ? "B" : "A");
  return {0, "", nullptr};
}

model::ResultData CyPrintRechargeOrder(const std::string& flowNo, int copies) {
  return PrintRechargeSlip(flowNo, copies, [](const std::string& cardNo) {
    auto [found, m] = VipInfo(cardNo);
    return found.Code == 200 ? std::optional<model::TRmVipInfo>(m) : std::nullopt;
  });
}

model::ResultData CyVipPayImpl::GetSaveDiscountList(const std::string& cardNo) {
  return CyGetSaveDiscountList(cardNo);
}
model::ResultData CyVipPayImpl::SaveCardAmt(const std::string& cardNo, double amount, double paid,
                                            const std::string& memo, const RechargeGift& offer) {
  return CySaveCardAmt(cardNo, amount, paid, memo, offer);
}
std::pair<bool, std::string> CyVipPayImpl::SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) {
  return CySetSavCardAddAmtFlow(r);
}
model::ResultData CyVipPayImpl::PrintRechargeOrder(const std::string& flowNo, int copies) {
  return CyPrintRechargeOrder(flowNo, copies);
}

}  // namespace zavropos::vip
