// Coupons of a bill: code routing, the mall coupon's checks, a member's list, write-off and
// give-back with their journal rows, and the per-type count of a bill.
#include "zavropos/app/vip/coupon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <string_view>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/vip/coupon_fields.h"
#include "zavropos/app/vip/coupon_match.h"
#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/money_journal.h"

namespace zavropos::vip {

namespace {

using logger::Format;
using model::ResultData;

ResultData refuse(std::string text) { return {400, std::move(text), nullptr}; }

std::vector<std::string> splitComma(const std::string& s) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(',', from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return parts;
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" as local time; the earliest moment when unreadable.
os::TimePoint localMoment(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  bool ok = false;
  if (text.size() == 10)
    ok = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3;
  else if (text.size() == 19)
    ok = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) ==
         6;
  if (!ok || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
    return os::TimePoint::min();
  return os::FromLocal(y, mo, d, h, mi, s);
}

// The bill in payment's member and flow number (the payment's own, taken now when no tender
// took it yet).
struct PayingBill {
  std::string flowNo, cardNo, cardName;
};
PayingBill payingBill() {
  bool need = false;
  {
    std::lock_guard lock(gvar::BillLock);
    need = gvar::PayPayData && gvar::PayPayData->FlowNo.empty() && gvar::PayPayData->Caller != 1;
  }
  std::string fresh = need ? gfunc::GetFlowNo("") : "";
  PayingBill b;
  std::lock_guard lock(gvar::BillLock);
  if (gvar::PayPayData) {
    if (need && gvar::PayPayData->FlowNo.empty()) gvar::PayPayData->FlowNo = fresh;
    b.flowNo = gvar::PayPayData->FlowNo;
  }
  if (b.flowNo.empty()) b.flowNo = fresh.empty() ? gfunc::GetFlowNo("") : fresh;
  if (gvar::PaySaleData && gvar::PaySaleData->VipSaleState) {
    b.cardNo = gvar::PaySaleData->CurVipData.CardNo;
    b.cardName = gvar::PaySaleData->CurVipData.VipName;
  }
  return b;
}

// A journal row of a coupon movement, its number the flow number, the kind and the code (a
// suffix drawn when the same coupon moves again in one bill). Nullopt when sale.db refuses it.
std::optional<MoneyMove> openCouponMove(MoneyMove m) {
  for (int n = 1; n <= 50; ++n) {
    m.OrderNo = Format("%s-%s-%s", m.FlowNo, m.Kind, m.Memo) + (n > 1 ? Format("-%d", n) : "");
    if (OpenMove(m).ok()) return m;
    if (!FindMove(m.OrderNo)) break;  // not a clash: sale.db cannot be written
  }
  logger::Error("券[%s]流水记录写入失败", m.Memo);
  return std::nullopt;
}
std::optional<MoneyMove> openCouponMove(const char* kind, const std::string& flowNo,
                                        const std::string& cardNo, const std::string& code,
                                        double amount) {
  MoneyMove m;
  m.Kind = kind;
  m.FlowNo = flowNo;
  m.CardNo = cardNo;
  m.Fen = gfunc::Cents(amount);
  m.Memo = code;
  return openCouponMove(std::move(m));
}
// A failed write leaves the row as it was: the reconciler asks it again.
void closeMove(const std::optional<MoneyMove>& m, const char* state) {
  if (m) SettleMove(m->OrderNo, state);
}

mall::Coupon wireCoupon(const Json& c) {
  return {FieldText(c, "platform").empty() ? "0" : FieldText(c, "platform"), CouponCodeOf(c),
          static_cast<float>(FieldNumber(c, "discountmoney"))};
}

// After a write-off whose answer was lost: whether the mall still lists the coupon as usable
// (the write-off did not happen and may be sent once more).
bool stillUsable(const std::string& code) { return ListMallCoupon(code) == MallListing::Usable; }

// The back office's certificate answer {Success, Message}; nullopt when it does not decode.
struct Dto {
  bool success = false;
  std::string message;
};
std::optional<Dto> decodeDto(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (!j.is_object()) return std::nullopt;
  const Json* s = webshell::Member(j, "success");
  if (s && !s->is_boolean()) return std::nullopt;
  return Dto{s && s->get<bool>(), FieldText(j, "message")};
}

std::string backOffice(const std::string& path) {
  std::string base = gvar::CurServiceUrl.Get();
  if (!base.empty() && base.back() != '/') base += '/';
  return base + path;
}

// A certificate's release at the back office: released, refused (the back office said no,
// `text` its message) or unknown (no answer read, `text` why).
struct Release {
  enum { Released, Refused, Unknown } how = Unknown;
  std::string text;
};
Release releaseCertificate(const std::string& certNo, const std::string& flowNo) {
  auto posted = http::PostJson(
      backOffice(Format("api/ZavroPos/UpdateGift?branchNo=%s&cashierNo=%s&giftcertNo=%s&flowNo=%s"
                        "&isCertUse=true&IsUse=false",
                        gfunc::PercentEncode(gvar::CurBranchNo.Get()),
                        gfunc::PercentEncode(gvar::CurOperId.Get()), gfunc::PercentEncode(certNo),
                        gfunc::PercentEncode(flowNo))),
      http::HttpProxy(), Json(""));
  if (!posted.ok()) return {Release::Unknown, std::string(posted.status().message())};
  auto dto = decodeDto(*posted);
  if (!dto) return {Release::Unknown, *posted};
  if (dto->success) return {Release::Released, ""};
  return {Release::Refused, dto->message};
}

// The certificate's give-back for the bill `flowNo`, journalled; a lost answer is sent once more
// under the same flow number (a release frees the certificate however often it arrives) before
// the caller hears. An open give-back of the same certificate and bill is that request again.
// Released: 200; refused: 400 and the back office's text; still unknown: 200 with the text,
// the row left open for the reconciler to send again.
ResultData giveBackCertificate(const std::string& certNo, const std::string& flowNo) {
  std::optional<MoneyMove> move;
  for (const auto& m : MovesIn(kMoveGiftBack, {kMoveOpen}))
    if (m.Memo == certNo && m.FlowNo == flowNo) move = m;
  if (!move) {
    MoneyMove m;
    m.Kind = kMoveGiftBack;
    m.FlowNo = flowNo;
    m.Memo = certNo;
    for (const auto& use : MovesIn(kMoveGiftUse, {kMoveApplied, kMoveSettled, kMoveOpen}))
      if (use.Memo == certNo) m.Reverses = use.OrderNo;
    move = openCouponMove(std::move(m));
    if (!move) return refuse("退优惠券失败:流水记录写入失败");
  }
  Release r;
  for (int attempt = 0; attempt < 2 && r.how == Release::Unknown; ++attempt) {
    if (attempt > 0) logger::Error("券号[%s]退回结果未知:%s,再次发送", certNo, r.text);
    r = releaseCertificate(certNo, flowNo);
  }
  switch (r.how) {
    case Release::Released:
      closeMove(move, kMoveApplied);
      return {200, "", nullptr};
    case Release::Refused:
      closeMove(move, kMoveRefused);
      return refuse("退优惠券失败:" + r.text);
    case Release::Unknown:
      break;
  }
  const std::string text = Format("券号[%s]退回结果未知,稍后自动重发", certNo);
  logger::Error("%s:%s", text, r.text);
  return {200, text, nullptr};
}

// The open certificate give-back `m` (its answer lost) sent again under its bill's number; the
// cashier's text while it is still not known, empty once it is.
std::string resendCertificateBack(const MoneyMove& m) {
  (void)giveBackCertificate(m.Memo, m.FlowNo);
  auto now = FindMove(m.OrderNo);
  if (now && now->State == kMoveOpen) return Format("券号[%s]退回结果未知,请稍后重试!", m.Memo);
  return "";
}

// An open give-back of `certNo` (its answer lost) is sent again before the certificate is written
// off anew, so a late release never frees a write-off made after it. Empty when none is open.
std::string certificateBackPending(const std::string& certNo) {
  for (const auto& m : MovesIn(kMoveGiftBack, {kMoveOpen})) {
    if (m.Memo != certNo) continue;
    if (std::string open = resendCertificateBack(m); !open.empty()) return open;
  }
  return "";
}

ResultData writeOffCertificate(const Json& coupon, const PayingBill& bill) {
  const std::string certNo = CouponCodeOf(coupon);
  if (std::string pending = certificateBackPending(certNo); !pending.empty())
    return refuse(pending);
  auto move = openCouponMove(kMoveGiftUse, bill.flowNo, bill.cardNo, certNo,
                             FieldNumber(coupon, "discountmoney"));
  if (!move) return refuse("线下券核销失败：流水记录写入失败");
  auto posted = http::PostJson(
      backOffice(Format("api/ZavroPos/UpdateGiftInfo?branchNo=%s&flowNo=%s&payOper=%s"
                        "&giftcertNo=%s&isCertUse=true&useCardID=%s",
                        gfunc::PercentEncode(gvar::CurBranchNo.Get()),
                        gfunc::PercentEncode(bill.flowNo),
                        gfunc::PercentEncode(gvar::CurOperId.Get()), gfunc::PercentEncode(certNo),
                        gfunc::PercentEncode(bill.cardNo))),
      http::HttpProxy(), Json(""));
  std::string unknown;
  if (!posted.ok()) {
    unknown = "线下券核销失败：" + std::string(posted.status().message());
  } else if (auto dto = decodeDto(*posted); !dto) {
    unknown = "线下券核销失败json系列化出错";
  } else if (!dto->success) {
    logger::Error("%s%s", "线下券核销失败1:", dto->message);
    closeMove(move, kMoveRefused);
    return refuse("线下券核销失败1:" + dto->message);
  } else {
    closeMove(move, kMoveApplied);
    return {200, "", Json(certNo)};
  }
  // The back office may have written it off: released under the same flow number before the
  // cashier tries again, so a lost answer never leaves the certificate used by an unpaid bill.
  logger::Error("%s", unknown);
  const Release released = releaseCertificate(certNo, bill.flowNo);
  if (released.how == Release::Released) {
    closeMove(move, kMoveVoid);
    return refuse(unknown);
  }
  logger::Error("券号[%s]释放失败:%s", certNo, released.text);
  return refuse(unknown + "；券号[" + certNo + "]释放失败，请稍后重试！");
}

// The mall's write-off of the coupons, one row each; once more when every coupon of a lost
// answer is still listed usable.
mall::MallAnswer writeOffMall(const std::vector<Json>& coupons, const PayingBill& bill) {
  std::vector<mall::Coupon> wire;
  for (const auto& c : coupons) wire.push_back(wireCoupon(c));
  mall::MallAnswer a;
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::vector<std::optional<MoneyMove>> moves;
    for (const auto& c : coupons) {
      moves.push_back(openCouponMove(kMoveMallUse, bill.flowNo, bill.cardNo, CouponCodeOf(c),
                                     FieldNumber(c, "discountmoney")));
      if (!moves.back()) {
        for (auto& m : moves) closeMove(m, kMoveVoid);
        a = {};
        a.result = refuse("使用优惠券异常流水记录写入失败");
        return a;
      }
    }
    pay::Fault("coupon-journalled");
    a = mall::UseCoupon(gvar::CurBranchNo.Get(), bill.flowNo, bill.cardNo, bill.cardNo,
                        bill.cardName, wire);
    pay::Fault("coupon-answered");
    if (!a.unknown) {
      for (size_t i = 0; i < coupons.size(); ++i) {
        const RetResult2* used = nullptr;
        for (const auto& w : a.writeOffs)
          if (w.CouponCode == CouponCodeOf(coupons[i])) used = &w;
        if (a.result.Code == 200 && used && moves[i]) {
          // Without the id the reconciler finds the write-off by the coupon's listing.
          if (Status st = SetMoveMainOrder(moves[i]->OrderNo, std::to_string(used->Id)); !st.ok())
            logger::Error("券[%s]核销ID写入流水失败:%+v", moves[i]->Memo, st.message());
        }
        closeMove(moves[i], a.result.Code == 200 && used ? kMoveApplied : kMoveRefused);
      }
      return a;
    }
    for (size_t i = 0; i < coupons.size(); ++i) {
      const std::string code = CouponCodeOf(coupons[i]);
      if (!stillUsable(code)) {
        a.result = refuse(Format("券号%s 核销结果未知!", code));
        return a;
      }
      closeMove(moves[i], kMoveVoid);
    }
  }
  return a;
}

// A coupon whose value is no amount (negative, 0, not a number, not finite) pays nothing and
// must not be used up: refused before anything is sent.
std::optional<ResultData> valueRefused(const Json& coupon) {
  const std::string text = CouponValueRefusal(coupon, "discountmoney", CouponCodeOf(coupon));
  if (text.empty()) return std::nullopt;
  logger::Error("%s", text);
  return refuse(text);
}

// An answer to the look-up of a code is about that code or it is not believed: the other coupon
// it names would be written off. The cashier's text when it names another.
std::optional<std::string> namesAnother(const std::vector<Json>& found, const std::string& code) {
  for (const auto& c : found) {
    if (CouponCodeOf(c) == code) continue;
    const std::string text =
        Format("查询返回的券号[%s]与录入的券号[%s]不符!", CouponCodeOf(c), code);
    logger::Error("%s", text);
    return text;
  }
  return std::nullopt;
}

// The cashier's text for a mall give-back of unknown outcome.
std::string unknownBackText(const std::string& code, const std::string& id) {
  return Format("券号%s 退回结果未知,请稍后重试!", code.empty() ? id : code);
}

// The give-back of mall write-offs for the bill `flowNo`, one journal row each (its Memo the
// coupon code, its MainOrderNo the write-off id). A give-back of the same write-off sent before
// is asked first: through, nothing is sent again. A lost answer is asked by listing the coupon:
// usable, it went through; used, it did not; otherwise it stays open and the bill holds the row.
ResultData giveBackMall(const std::vector<int64_t>& ids, const std::string& flowNo) {
  std::vector<int64_t> send;
  std::vector<MoneyMove> uses;
  const auto written =
      MovesIn(kMoveMallUse, {kMoveApplied, kMoveSettled, kMoveReversed, kMoveOpen});
  for (int64_t id : ids) {
    const std::string idText = std::to_string(id);
    MoneyMove use;
    for (const auto& w : written)
      if (w.MainOrderNo == idText) use = w;
    bool given = false;
    for (const auto& m : MovesIn(kMoveMallBack, {kMoveOpen, kMoveApplied})) {
      if (m.MainOrderNo != idText) continue;
      const std::string state = SettleMallBack(m);
      if (state == kMoveOpen) return refuse(unknownBackText(m.Memo, idText));
      given = given || state == kMoveApplied;
    }
    if (given) continue;
    send.push_back(id);
    uses.push_back(use);
  }
  if (send.empty()) return {200, "", Json(true)};
  std::vector<MoneyMove> moves;
  for (size_t i = 0; i < send.size(); ++i) {
    MoneyMove m;
    m.Kind = kMoveMallBack;
    m.FlowNo = flowNo.empty() ? uses[i].FlowNo : flowNo;
    m.CardNo = uses[i].CardNo;
    m.Fen = uses[i].Fen;
    m.Memo = uses[i].Memo;
    m.MainOrderNo = std::to_string(send[i]);
    m.Reverses = uses[i].OrderNo;
    if (m.Memo.empty()) m.Memo = m.MainOrderNo;  // no write-off row: listed as not known
    auto opened = openCouponMove(m);
    if (!opened) {
      for (const auto& o : moves) SettleMove(o.OrderNo, kMoveVoid);
      return refuse("退优惠券异常流水记录写入失败");
    }
    moves.push_back(*opened);
  }
  pay::Fault("coupon-back-journalled");
  mall::MallAnswer a = mall::RefundCoupon(send);
  pay::Fault("coupon-back-answered");
  if (!a.unknown) {
    for (const auto& m : moves)
      SettleMove(m.OrderNo, a.result.Code == 200 ? kMoveApplied : kMoveRefused);
    return a.result;
  }
  logger::Error("退优惠券结果未知:%s", a.result.Msg);
  std::string unknown, refused;
  for (const auto& m : moves) {
    const std::string state = SettleMallBack(m);
    if (state == kMoveOpen && unknown.empty()) unknown = unknownBackText(m.Memo, m.MainOrderNo);
    if (state == kMoveVoid && refused.empty()) refused = a.result.Msg;
  }
  if (!unknown.empty()) return refuse(unknown);
  if (!refused.empty()) return refuse(refused);
  return {200, "", Json(true)};
}

}  // namespace

MallListing ListMallCoupon(const std::string& code) {
  mall::MallAnswer a = mall::GetCouponList(code, "0", gvar::CurBranchNo.Get());
  if (a.used) return MallListing::Used;
  if (a.result.Code != 200) return MallListing::Unknown;
  for (const auto& c : a.coupons)
    if (CouponCodeOf(c) == code)
      return FieldText(c, "useflag") == "1" ? MallListing::Used : MallListing::Usable;
  return MallListing::Unknown;
}

Json EmptyCoupon() {
  // Built once and copied: a member's list turns every certificate into one.
  static const Json empty = [] {
    Json douyin = {{"original_amount", 0.0},
                   {"pay_amount", 0.0},
                   {"payment_discount_amount", 0.0},
                   {"coupon_pay_amount", 0.0},
                   {"verify_token", ""},
                   {"encrypted_code", ""},
                   {"code", ""},
                   {"groupon_type", 0},
                   {"time_card", {{"times_count", 0}, {"times_used", 0}}}};
    return Json{{"shopid", ""},
                {"branchno", ""},
                {"fullmoney", 0.0},
                {"discountmoney", 0.0},
                {"starttime", ""},
                {"endtime", ""},
                {"operdate", ""},
                {"type", nullptr},
                {"useflag", ""},
                {"openid", ""},
                {"usedate", nullptr},
                {"useorderno", ""},
                {"voucherid", nullptr},
                {"vouchername", ""},
                {"phoneno", ""},
                {"vipname", ""},
                {"getorderno", ""},
                {"itemtypes", ""},
                {"itemsingletypes", ""},
                {"itembrandnos", ""},
                {"itemtypenames", nullptr},
                {"invited_openid", ""},
                {"isaccept", false},
                {"card_id", ""},
                {"sendvoucher_saleclerkno", ""},
                {"isdisable", nullptr},
                {"allow_offline_promotion", false},
                {"disabletime", nullptr},
                {"branchtypes", ""},
                {"branchtypesname", ""},
                {"ispointvoucher", false},
                {"fromorderno", ""},
                {"memo", ""},
                {"isdelete", false},
                {"itemselected", ""},
                {"platform", 0},
                {"coupon_code", ""},
                {"douyin", douyin},
                {"id", 0},
                {"LimitUseNum", 0},
                {"GiftType", ""},
                {"IsAvailable", false},
                {"IsAvailableMemo", ""},
                {"Form", ""},
                {"HxCouponId", 0}};
  }();
  return empty;
}

bool MallShapedCode(const std::string& code) {
  static const std::regex twelve(R"(^5\d{11}$)");
  if (std::regex_match(code, twelve)) return true;
  if (code.size() >= 4 && code.starts_with("http")) return true;
  return code.size() >= 12 && code[0] != '5';
}

ResultData CheckSHPBy(const Json& coupon, const CertBill& bill, os::TimePoint now) {
  const std::string code = CouponCodeOf(coupon);
  if (FieldTrue(coupon, "allow_offline_promotion") && !bill.lines.empty()) {
    for (const auto& l : bill.lines)
      if (!l.CurPlan.PlanModel.PlanNo.empty() || !l.SpecSheetNo.empty())
        return refuse(Format("存在线下促销，礼券[%s]不允许使用!", code));
  }
  std::string start = FieldText(coupon, "starttime").substr(0, 10);
  std::string end = FieldText(coupon, "endtime");
  std::replace(end.begin(), end.end(), 'T', ' ');
  end = end.size() >= 19 ? end.substr(0, 19) : end.substr(0, 10) + " 23:59:59";
  if (!(now > localMoment(start) && now < localMoment(end)))
    return refuse(Format("礼券[%s]不在有效日期范围内!", code));
  const std::string branches = FieldText(coupon, "branchtypes");
  if (!branches.empty()) {
    auto parts = splitComma(branches);
    if (std::find(parts.begin(), parts.end(), bill.branchNo) == parts.end())
      return refuse(Format("该劵只限于[%s]门店使用，无法使用该券！", branches));
  }
  const std::string selector = FieldText(coupon, "itemselected");
  const std::string items = FieldText(coupon, "itemsingletypes");
  const std::string classes = FieldText(coupon, "itemtypes");
  const std::string brands = FieldText(coupon, "itembrandnos");
  const std::string& list = (selector == "2" || selector == "3")   ? items
                            : (selector == "1" || selector == "5") ? classes
                                                                   : brands;
  const bool used = (selector == "1" || selector == "2" || selector == "3" || selector == "4" ||
                     selector == "5") &&
                    !list.empty();
  // The lines the selector admits: each listed code looked up among the lines' sorted keys (a
  // class listed admits the lines whose class is one of its leading parts).
  std::vector<bool> matched(bill.lines.size(), false);
  if (used) {
    LineKeys& lines = bill.Keys(selector == "1" || selector == "5" ? 'C'
                                : selector == "4"                  ? 'B'
                                                                   : 'I');
    auto mark = [&](size_t i) { matched[i] = true; };
    EachListed(list, [&](std::string_view code) {
      if (selector == "1" || selector == "5") {
        for (size_t n = 0; n <= code.size(); ++n) lines.Equal(code.substr(0, n), mark);
      } else {
        lines.Equal(code, mark);
      }
    });
  }
  const bool exclude = selector == "3" || selector == "5";
  double scope = 0;
  for (size_t i = 0; i < bill.lines.size(); ++i) {
    const auto& l = bill.lines[i];
    if (!(l.SaleMoney > 0)) continue;
    if (!used || matched[i] != exclude) scope += l.SaleMoney;
  }
  if (used && !bill.lines.empty() && scope == 0) {
    const char* text =
        selector == "2" ? "当前销售商品不在购物券限定单品内，无法使用该券！\n限定单品：%s"
        : selector == "3" ? "当前销售商品不在购物使用范围内，无法使用该券！\n指定不参加商品：%s"
        : selector == "1" ? "当前销售商品不在购物券限定类别内，无法使用该券！\n限定类别：%s"
        : selector == "5" ? "当前销售商品不在购物券限定类别内，无法使用该券！\n指定不参加类别：%s"
                          : "当前销售商品不在购物券限定品牌内，无法使用该券！\n限定品牌：%s";
    return refuse(Format(text, list));
  }
  const double full = FieldNumber(coupon, "fullmoney");
  if (std::fabs(full) > scope) {
    std::string text = Format("消费满%s才可使用该券！", gfunc::DoubleText(full));
    if (!items.empty()) {
      if (selector == "2") text += Format("\n购物券限制购买单品[%s]", items);
      if (selector == "3") text += Format("\n购物券不允许购买单品[%s]", items);
    } else if (!classes.empty()) {
      text += Format("\n购物券限制购买类别[%s]", classes);
    }
    return refuse(text);
  }
  return {200, "", nullptr};
}

ResultData CheckSHPBy(const Json& coupon) {
  return CheckSHPBy(coupon, CurrentCertBill(), os::Now());
}

std::pair<ResultData, std::vector<Json>> OnlineCouponList(const std::string& code,
                                                          const std::string& type) {
  mall::MallAnswer a = mall::GetCouponList(code, type, gvar::CurBranchNo.Get());
  if (a.result.Code != 200) {
    logger::Info("%s%s", "获取优惠券返回数据：", a.result.Msg);
    return {refuse(a.result.Msg), {}};
  }
  if (type == "0")
    if (auto other = namesAnother(a.coupons, code)) return {refuse(*other), {}};
  const CertBill bill = CurrentCertBill();
  const os::TimePoint now = os::Now();
  Json data = Json::array();
  for (auto& c : a.coupons) {
    c["Form"] = "线上券";
    ResultData check = CheckSHPBy(c, bill, now);
    if (check.Code == 200)
      if (auto bad = valueRefused(c)) check = *bad;
    c["IsAvailable"] = check.Code == 200;
    c["IsAvailableMemo"] = check.Code == 200 ? "" : check.Msg;
    data.push_back(c);
  }
  return {{200, "", data}, a.coupons};
}

ResultData GetPayCouponList1(const std::string& code, bool certificates) {
  std::vector<Json> found;
  if (MallShapedCode(code)) {
    auto [answer, list] = OnlineCouponList(code, "0");
    if (!certificates && answer.Code != 200) return refuse(answer.Msg);
    found = std::move(list);
  }
  if (found.empty() && certificates) {
    auto [answer, list] = OfflineCouponList(code, "0");
    if (answer.Code != 200) return refuse(answer.Msg);
    found = std::move(list);
  }
  if (found.empty()) return refuse("未找到优惠券，请确认优惠券在有效期内！");
  if (auto other = namesAnother(found, code)) return refuse(*other);
  Json data = Json::array();
  for (auto& c : found) data.push_back(std::move(c));
  return {200, "", data};
}

std::pair<ResultData, std::vector<Json>> GetVipCouponList(const std::string& cardNo, bool fresh,
                                                          bool certificates) {
  if (cardNo.empty()) return {refuse("请先录入会员！"), {}};
  std::vector<Json> all;
  if (certificates) {
    std::string memberCard;
    std::vector<model::TRmPayflow> rows;
    {
      std::lock_guard lock(gvar::BillLock);
      auto bill = gvar::PaySaleData && gvar::PaySaleData->PosState == "PAY" ? gvar::PaySaleData
                                                                            : gvar::CurSaleData;
      if (bill) memberCard = bill->CurVipData.CardNo;
      if (gvar::PayPayData) rows = gvar::PayPayData->PayList;
    }
    if (fresh) {
      auto [answer, list] = OfflineCouponList(cardNo, "1");
      if (answer.Code == 200) all = std::move(list);
    } else if (auto kept = KeptGiftAnswer(memberCard); kept && !kept->GetGiftInfo.empty()) {
      for (auto& c : OfflineCouponCheck(*kept, "1")) {
        const std::string code = CouponCodeOf(c);
        bool tendered = false;
        for (const auto& r : rows)
          tendered = tendered || (r.PayWay == "SHP" && !r.PayCard.empty() && r.PayCard == code &&
                                  r.Memo.find("线上优惠券") == std::string::npos);
        if (!tendered) all.push_back(std::move(c));
      }
    }
  }
  auto [answer, online] = OnlineCouponList(cardNo, "1");
  if (answer.Code == 200)
    for (auto& c : online) all.push_back(std::move(c));
  if (all.empty()) return {refuse("当前会员没有优惠券！"), {}};
  std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
    const bool ua = FieldTrue(a, "IsAvailable"), ub = FieldTrue(b, "IsAvailable");
    if (ua != ub) return ua;
    return ua && FieldNumber(a, "discountmoney") > FieldNumber(b, "discountmoney");
  });
  Json data = Json::array();
  for (const auto& c : all) data.push_back(c);
  return {{200, "", data}, all};
}

ResultData HxCoupon(const Json& coupon) {
  if (auto bad = valueRefused(coupon)) return *bad;
  const PayingBill bill = payingBill();
  if (FieldText(coupon, "Form") != "线上券") return writeOffCertificate(coupon, bill);
  mall::MallAnswer a = writeOffMall({coupon}, bill);
  if (a.result.Code != 200) return a.result;
  if (a.writeOffs.empty()) return refuse("核销失败，线上券未返回核销ID！");
  return {200, "", Json(a.writeOffs.front().Id)};
}

std::pair<ResultData, std::vector<RetResult2>> HxDYCoupon(const std::vector<Json>& coupons) {
  for (const auto& c : coupons)
    if (auto bad = valueRefused(c)) return {*bad, {}};
  const PayingBill bill = payingBill();
  mall::MallAnswer a = writeOffMall(coupons, bill);
  if (a.result.Code != 200) return {a.result, {}};
  if (a.writeOffs.empty()) return {refuse("核销失败，线上券未返回核销ID！"), {}};
  return {a.result, a.writeOffs};
}

ResultData RefundALLCoupon(const RefundCoupon& coupons, int kind, const std::string& flowNo,
                           const std::string& certNo) {
  if (kind == 1) return giveBackMall(coupons.Refcoupon, flowNo);
  return giveBackCertificate(certNo, flowNo);
}

std::string SettleMallBack(const MoneyMove& back) {
  if (back.State != kMoveOpen || back.Memo.empty()) return back.State;
  switch (ListMallCoupon(back.Memo)) {
    // What the journal could not keep is not known yet: the row stays open.
    case MallListing::Usable:
      return SettleMove(back.OrderNo, kMoveApplied) ? kMoveApplied : kMoveOpen;
    case MallListing::Used:
      return SettleMove(back.OrderNo, kMoveVoid) ? kMoveVoid : kMoveOpen;
    case MallListing::Unknown:
      break;
  }
  return kMoveOpen;
}

ResultData GiveBacksOpen(const std::string& flowNo) {
  Json given = Json::array();
  std::string unknown;
  // Those settled by an earlier question count too: a return takes them as its rows later.
  for (const auto& m : MovesIn(kMoveMallBack, {kMoveOpen, kMoveApplied})) {
    if (m.FlowNo != flowNo) continue;
    const std::string state = SettleMallBack(m);
    if (state == kMoveApplied) given.push_back(m.MainOrderNo);
    if (state == kMoveOpen && unknown.empty()) unknown = unknownBackText(m.Memo, m.MainOrderNo);
  }
  for (const auto& m : MovesIn(kMoveGiftBack, {kMoveOpen})) {
    if (m.FlowNo != flowNo || m.Memo.empty()) continue;
    if (std::string open = resendCertificateBack(m); !open.empty() && unknown.empty())
      unknown = open;
  }
  if (!unknown.empty()) {
    logger::Info("单号[%s]%s", flowNo, unknown);
    return refuse(unknown);
  }
  if (given.empty()) return {0, "", nullptr};
  return {200, "", given};
}

pay::CouponGiveBacks MallGiveBacks(const std::vector<std::string>& writeOffIds) {
  pay::CouponGiveBacks out;
  for (const std::string& id : writeOffIds) {
    for (const auto& m : MovesIn(kMoveMallBack, {kMoveOpen, kMoveApplied})) {
      if (m.MainOrderNo != id) continue;
      const std::string state = SettleMallBack(m);
      if (state == kMoveApplied) {
        out.given.push_back(id);
        break;
      }
      if (state == kMoveOpen && out.unknown.empty()) out.unknown = unknownBackText(m.Memo, id);
    }
  }
  return out;
}

ResultData CheckLimitUseCertNum(const Json& coupon) {
  const std::string key = FieldText(coupon, "voucherid");
  const bool one = gfunc::FindSysParam("limit_use_cert_num").value_or("").starts_with("0");
  const int64_t limit = static_cast<int64_t>(FieldNumber(coupon, "LimitUseNum"));
  std::lock_guard lock(gvar::BillLock);
  if (!gvar::PayPayData) return {200, "", nullptr};
  auto& uses = gvar::PayPayData->CertUseNum;
  const bool certificate = FieldText(coupon, "Form") == "线下券";
  std::string giftType = FieldText(coupon, "GiftType");
  giftType.erase(0, giftType.find_first_not_of(' '));
  giftType.erase(giftType.find_last_not_of(' ') + 1);
  if (certificate && giftType == "0" && !key.empty()) {
    if (one)
      if (auto it = uses.find(key); it != uses.end() && it->second > 0)
        return refuse("对于同一单销售不允许使用多个同类型的代金券");
    if (limit > 0 && !uses.empty()) {
      if (uses[key] < limit) {
        ++uses[key];
        return {200, "", nullptr};
      }
      return refuse("代金券数量超过了券类型设置的每单限制数量");
    }
    ++uses[key];
  } else if (!certificate && one) {
    std::map<std::string, int32_t> kept;
    for (const auto& [k, n] : uses)
      if (n != 0) kept[k] = n;
    ++kept[key];
    uses = std::move(kept);
  }
  return {200, "", nullptr};
}

}  // namespace zavropos::vip

namespace zavropos::vip {

std::pair<model::ResultData, std::vector<Json>> MallCouponsBase::OnlineCouponList(
    const std::string& code, const std::string& kind) {
  return vip::OnlineCouponList(code, kind);
}
model::ResultData MallCouponsBase::HxCoupon(const Json& coupon) { return vip::HxCoupon(coupon); }
std::pair<model::ResultData, std::vector<RetResult2>> MallCouponsBase::HxDYCoupon(
    const std::vector<Json>& coupons) {
  return vip::HxDYCoupon(coupons);
}
model::ResultData MallCouponsBase::RefundALLCoupon(const RefundCoupon& coupons, int kind,
                                                   const std::string& flowNo,
                                                   const std::string& certNo) {
  return vip::RefundALLCoupon(coupons, kind, flowNo, certNo);
}
model::ResultData MallCouponsBase::GiveBacksOpen(const std::string& flowNo) {
  return vip::GiveBacksOpen(flowNo);
}

std::pair<model::ResultData, std::vector<Json>> CouponImpl::GetVipCouponList(
    const std::string& cardNo, bool flag) {
  return vip::GetVipCouponList(cardNo, flag, true);
}
model::ResultData CouponImpl::Access_token() { return mall::Access_token(); }
model::ResultData CouponImpl::GetPayCouponList(const std::string& code) {
  return GetPayCouponList1(code, true);
}

std::pair<model::ResultData, std::vector<Json>> CyCouponImpl::GetVipCouponList(
    const std::string& cardNo, bool) {
  return vip::GetVipCouponList(cardNo, false, false);
}
model::ResultData CyCouponImpl::Access_token() {
  return gfunc::CatchPanic(0, [] { return mall::Access_token(); });
}
model::ResultData CyCouponImpl::GetPayCouponList(const std::string& code) {
  return GetPayCouponList1(code, false);
}

}  // namespace zavropos::vip
