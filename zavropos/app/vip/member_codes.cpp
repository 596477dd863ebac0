// The member record made from the member service's answers, and the member codes.
#include "zavropos/app/vip/member_codes.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::vip {

namespace {

// Turns the JSON answers of the member service into the member record the bill works with. Every
// read goes through member, which answers a shared null for an absent key or for a parent that is
// no object, so a lookup in a missing part falls through to the reader's own default instead of
// throwing. Plain amounts pass through yuan, balances and points through stricter readers that
// give NaN for an impossible figure. Both converters settle the card's validity from its end date
// first, then its status, then the status name, and VipInfoHandle afterwards looks at that status
// alone. The returned reference points into the answer, which must outlive it.
const Json& member(const Json& obj, const char* key) {
  static const Json none;
  if (!obj.is_object()) return none;
  auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

// A text field: strings as they are, numbers in their decimal form, anything else "".
std::string text(const Json& obj, const char* key) {
  const Json& v = member(obj, key);
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  if (v.is_number()) return gfunc::DoubleText(v.get<double>());
  return "";
}

// Any JSON value as text, the way a value of unknown kind is shown.
std::string anyText(const Json& obj, const char* key) {
  const Json& v = member(obj, key);
  if (v.is_null()) return "";
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

int64_t whole(const Json& obj, const char* key) {
  // A fraction is cut towards zero, 12.9 giving 12. For a text the error half of ToInt64 is
  // dropped here, so a caller that must tell a bad figure from zero has to use balanceFigure.
  const Json& v = member(obj, key);
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number()) {
    const double d = v.get<double>();  // past int64's range (or NaN) no whole number is meant
    return std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d) : 0;
  }
  if (v.is_string()) return gfunc::ToInt64(v.get<std::string>()).first;
  return 0;
}

// Yuan of an amount in fen given as text or number.
double yuan(const Json& obj, const char* key) {
  const Json& v = member(obj, key);
  if (v.is_string()) return gfunc::Amountfloat64(v.get<std::string>());
  // A numeric amount goes through whole first, which drops any fraction of a fen: 1990 gives
  // 19.90.
  if (v.is_number()) return gfunc::Amountfloat64(whole(obj, key));
  return 0;
}

// Balance and points figures. One below zero, not finite, or given as something that is no number
// cannot be the member's: it reads as unknown (NaN, which the pages show as unknown and every
// check counts as nothing to spend) rather than as a figure.
double figure(double v) { return std::isfinite(v) && v >= 0 ? v : std::nan(""); }

// Whether the answer gives the figure at all (absent, null and "" do not).
bool present(const Json& obj, const char* key) {
  const Json& v = member(obj, key);
  return !v.is_null() && !(v.is_string() && v.get_ref<const std::string&>().empty());
}

// Yuan of a balance the answer gives in fen.
double balanceFigure(const Json& obj, const char* key) {
  const Json& v = member(obj, key);
  if (v.is_string()) {
    // "12345" gives 123.45, while "-1" parses but comes out of figure as NaN, and a text that is
    // no whole number is NaN through err.
    auto [fen, err] = gfunc::ToInt64(v.get<std::string>());
    return err.ok() ? figure(static_cast<double>(fen) / 100) : std::nan("");
  }
  if (v.is_number()) {
    const double d = v.get<double>();
    // The range is tested before yuan is called, because whole turns a number past int64 into 0,
    // and 1e300 would then look like an empty account.
    return d >= 0 && d < 9.2e18 ? yuan(obj, key) : std::nan("");
  }
  return std::nan("");
}

// A points figure, to the hundredth; 0 when the answer gives none.
double pointsFigure(const Json& obj, const char* key) {
  // Absent points count as none, but points that are present and unreadable are unknown, so this
  // test has to come before the value is parsed.
  if (!present(obj, key)) return 0;
  const Json& v = member(obj, key);
  double d = std::nan("");
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    char* end = nullptr;
    d = std::strtod(t.c_str(), &end);
    // strtod stops at the first character it cannot use; only a text consumed to its end counts,
    // so "12x" is unknown rather than 12. "inf" does parse and is caught by the finite check
    // below.
    if (end != t.c_str() + t.size()) d = std::nan("");
  }
  return std::isfinite(d) && d >= 0 ? gfunc::Round64(d, 2) : std::nan("");
}

// Stricter than present: an object or a boolean has no text form here and counts as not given, so
// the field keeps its default, whereas a balance of such a kind is present and reads as NaN.
bool given(const Json& obj, const char* key) { return !text(obj, key).empty(); }

int64_t nowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(os::Now().time_since_epoch())
      .count();
}

}  // namespace

std::string SexName(int64_t sex) {
  if (sex == 1) return "女";
  if (sex == 2) return "男";
  return "未设置";
}

// The name alone does not tell whether a card may be used: status "0" is also called "正常", yet
// VipInfoHandle refuses it.
std::string CardStatusName(const std::string& status) {
  if (status == "2") return "挂失";
  if (status == "3") return "黑名单";
  if (status == "4") return "无效/过期";
  if (status == "5") return "作废";
  return "正常";
}

// The end must lie strictly after now. A card without endDate arrives here as 0 and counts as
// expired.
bool CardValid(int64_t endDateMillis) { return endDateMillis != 0 && endDateMillis > nowMillis(); }

model::TRmVipInfo ConvertDataVip(const Json& complete) {
  // The five references point into complete or at the shared null, so none of the parts has to be
  // there.
  const Json& card = member(complete, "memberCard");
  const Json& info = member(complete, "memberInfo");
  const Json& level = member(complete, "memberLevel");
  const Json& finance = member(complete, "financeAccount");
  const Json& scored = member(complete, "scoredAccount");
  model::TRmVipInfo v;
  v.CardId = v.CardNo = text(card, "cardNo");
  v.CardType = text(card, "levelNo");
  v.CardTypeName = text(card, "levelName");
  v.VipName = text(card, "memberName");
  v.VipSex = SexName(whole(card, "memberSex"));
  v.VipTel = text(info, "telephone");
  v.Mobile = text(card, "memberMobile");
  v.VipEmail = text(info, "email");
  v.SocialId = text(info, "certNo");
  // One character, as the points bonus and member prices read it: "0" solar, "1" lunar.
  v.BthFlag = whole(info, "birthFlag") == 1 ? "0" : "1";
  // Only 0 counts as no date and leaves the field at its default; a negative value is still
  // converted.
  if (int64_t b = whole(info, "memberBirthday")) v.Birthday = gfunc::VipDateStr(b);
  v.VipAdd = text(info, "address");
  v.VipZip = text(info, "postcode");
  v.VipTax = yuan(card, "memberFee");
  if (int64_t d = whole(card, "startDate")) v.VipStartDate = gfunc::VipDateStr(d);
  const int64_t end = whole(card, "endDate");
  if (end) v.VipEndDate = gfunc::VipDateStr(end);
  v.UseNum = static_cast<int32_t>(whole(card, "limitQuantity"));
  if (given(finance, "rechargeAmount")) v.SaveAmt = yuan(finance, "rechargeAmount");
  if (given(finance, "rebateAmount")) v.RebateAmount = yuan(finance, "rebateAmount");
  if (present(finance, "rebateBalance")) v.RebateBalance = balanceFigure(finance, "rebateBalance");
  if (given(finance, "rechargeAmount")) v.RechargeAmount = yuan(finance, "rechargeAmount");
  if (present(finance, "rechargeBalance"))
    v.RechargeBalance = balanceFigure(finance, "rechargeBalance");
  if (present(finance, "pettyBalance")) v.PettyBalance = balanceFigure(finance, "pettyBalance");
  // The service's total is taken first and may be replaced two lines down, once the rebate's end
  // date is known.
  if (present(finance, "balance")) v.ResidualAmt = balanceFigure(finance, "balance");
  const int64_t rebateEnd = whole(finance, "rebateEndDate");
  // After the rebate has ended only recharge and petty money can be spent: with 123.45 in total,
  // 100.00 recharged and 5.00 petty, the result is 105.00. Both parts must have been read before
  // this line, and if one of them is NaN the sum is NaN too.
  if (rebateEnd != 0 && rebateEnd < nowMillis()) v.ResidualAmt = v.RechargeBalance + v.PettyBalance;
  if (rebateEnd != 0) v.RebateEndDate = gfunc::VipDateTimeStr(rebateEnd);
  v.ConsumAmt = yuan(finance, "consumeAmount");
  v.ConsumCount = static_cast<int32_t>(whole(finance, "consumeQuantity"));
  v.IsValidity = CardValid(end);
  // An expired card is "4" whatever status the service sent, so the later check for "1" covers the
  // end date as well.
  v.CardStatus = v.IsValidity ? std::to_string(whole(card, "status")) : "4";
  v.NowAccNum = pointsFigure(scored, "surplusScore");
  v.AccNum = pointsFigure(scored, "accruedScore");
  v.DecNum = pointsFigure(scored, "haveUsedScore");
  v.BranchNo = text(card, "branchNo");
  v.BranchName = text(card, "branchName");
  v.OperDate = gfunc::VipDateTimeStr(whole(card, "issuedDate"));
  // The payment password stands here in the clear; the record has to pass WithoutPassword before
  // it goes to a page, a bill or a log.
  v.Pass = text(card, "password");
  v.FatherCard = text(card, "parentCardId");
  v.Marriage = std::to_string(whole(info, "marriage"));
  v.Duty = text(card, "companyDuty");
  v.Degree = text(info, "degree");
  v.VipCredentials = std::to_string(whole(info, "certType"));
  v.VipWork = std::to_string(whole(info, "profession"));
  v.Photo = text(info, "memberPortrait");
  v.Memo = text(info, "remark");
  v.Homeplace = text(info, "birthPlace");
  v.LivePlace = text(info, "livePlace");
  v.Company = text(card, "company");
  v.Favor = text(info, "hobby");
  v.SaleId = text(card, "operateId");
  v.FaceId = text(card, "facePlatform");
  const int64_t way = whole(level, "preferentialWay");
  // Way 2 becomes "1", way 3 becomes "2", and a missing or different way "0".
  v.SaleWay = way == 2 ? "1" : way == 3 ? "2" : "0";
  const std::string item = text(level, "preferentialItem");
  // An item outside the three known ones, such as "vip_price3", gives an empty type rather than
  // the first price.
  v.PriceType = item == "vip_price"    ? "0"
                : item == "vip_price1" ? "1"
                : item == "vip_price2" ? "2"
                                       : "";
  // The discount comes in hundredths, so the fen conversion fits it too: 95 gives 0.95.
  v.Discount = static_cast<float>(yuan(level, "preferentialDiscount"));
  v.SavFlag = static_cast<int32_t>(whole(level, "financeAbility"));
  v.AccFlag = static_cast<int32_t>(whole(level, "scoredAbility"));
  v.AccPay = static_cast<int32_t>(whole(level, "scoredPay"));
  // Has to follow the assignment of CardStatus, which may have turned the service's status into
  // "4".
  v.CardStatusName = CardStatusName(v.CardStatus);
  return v;
}

// Reads a flat row with no nested parts, so balances, points and level settings keep their
// defaults. GetVipListHandle therefore fetches the full member by CardNo when the search finds
// exactly one row.
model::TRmVipInfo ConvertDataVipList(const Json& row) {
  model::TRmVipInfo v;
  v.CardId = v.CardNo = text(row, "cardNo");
  v.CardType = text(row, "levelNo");
  v.CardTypeName = text(row, "levelName");
  v.VipName = text(row, "memberName");
  v.VipSex = SexName(whole(row, "memberSex"));
  v.Mobile = text(row, "memberMobile");
  v.VipTax = yuan(row, "memberFee");
  if (int64_t d = whole(row, "startDate")) v.VipStartDate = gfunc::VipDateTimeStr(d);
  const int64_t end = whole(row, "endDate");
  if (end) v.VipEndDate = gfunc::VipDateTimeStr(end);
  v.UseNum = static_cast<int32_t>(whole(row, "limitQuantity"));
  v.IsValidity = CardValid(end);
  v.CardStatus = v.IsValidity ? std::to_string(whole(row, "status")) : "4";
  v.BranchNo = text(row, "branchNo");
  v.BranchName = text(row, "branchName");
  v.OperDate = gfunc::VipDateTimeStr(whole(row, "issuedDate"));
  // These fields may hold any JSON kind: 12 becomes "12" and an object its JSON text, where text
  // would give "" for the object.
  v.FatherCard = anyText(row, "parentCardNo");
  v.Duty = anyText(row, "companyDuty");
  v.Memo = text(row, "remark");
  v.Company = anyText(row, "company");
  v.SaleId = text(row, "operateId");
  v.FaceId = anyText(row, "facePlatform");
  v.CardStatusName = CardStatusName(v.CardStatus);
  return v;
}

model::ResultData VipInfoHandle(const model::TRmVipInfo& m) {
  if (m.CardStatus == "1") return {200, "", nullptr};
  return {400,
          logger::Format("会员卡号：%s 状态为：%s 不是有效的会员卡,请重新输入！", m.CardNo,
                         m.CardStatusName),
          nullptr};
}

bool JudgeWeiXinCardNo(const std::string& code) {
  // The length test comes first because substr below needs at least 11 bytes.
  if (code.size() != 18 || code.compare(0, 2, "18") != 0) return false;
  // Offsets 7 to 10 are characters 8 to 11. "0234" reads as 234 and is refused, so the first of
  // the four digits cannot be zero.
  const int mid = gfunc::ToInt(code.substr(7, 4));
  return mid >= 1000 && mid <= 9999;
}

std::string GetCloudOperOrderNo() {
  // One generator per thread, seeded on first use, so calls on different threads share no state
  // and need no lock.
  static thread_local std::mt19937 rng{std::random_device{}()};
  // Both bounds are included, which keeps the tail at exactly four digits. Within one second on
  // one till only this tail tells two numbers apart.
  std::uniform_int_distribution<int> pick(1000, 9998);
  return gvar::CurBranchNo.Get() + gvar::CurPosNo.Get() +
         gfunc::FormatLayout(os::Now(), "%Y%m%d%H%M%S") + std::to_string(pick(rng));
}

model::TRmVipInfo WithoutPassword(model::TRmVipInfo m) {
  // The argument is already a copy, so the caller's record keeps its password. Six stars whatever
  // the length hide how long it is, and an empty one stays empty.
  if (!m.Pass.empty()) m.Pass = "******";
  return m;
}

}  // namespace zavropos::vip
