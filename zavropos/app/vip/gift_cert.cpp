// Gift certificates: the back office's look-ups, the rules of a certificate and its type against
// the bill, and the coupon records made of them.
#include "zavropos/app/vip/gift_cert.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/vip/coupon_fields.h"
#include "zavropos/app/vip/coupon_match.h"

namespace zavropos::vip {

namespace {

using logger::Format;
using model::ResultData;

// One certificate and the rows of its type, pointing into an answer kept by the caller.
struct CertRows {
  // Null when the answer held no certificate, which checkRows refuses before it reads anything
  // else.
  const Json* cert = nullptr;
  // An empty list means the answer had no such rows, and checkRows then skips the rule that needs
  // them; with `base` empty it skips every rule of the type.
  std::vector<const Json*> base, branches, goods, used;
};

// Guards keptCard and kept together, so a reader can't pair one card with another card's answer.
// There is a single slot: keeping a new answer drops the previous one.
std::mutex keptLock;
std::string keptCard;
std::optional<GetGift> kept;

// Code 400 with the text for the cashier; callers tell a pass from a refusal by comparing Code
// with 200.
ResultData refuse(std::string text) { return {400, std::move(text), nullptr}; }

// A string of nothing but blanks, tabs and line ends comes back empty.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Keeps empty parts: "a||b" gives three parts, and an empty string gives one empty part, so the
// result always has at least one element.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) break;
    from = at + 1;
  }
  return parts;
}

// The back office's text answers: escaped quotes made plain, a quoted whole unquoted.
std::string cleanAnswer(const std::string& body) {
  std::string text;
  text.reserve(body.size());
  for (size_t i = 0; i < body.size(); ++i) {
    // Only the backslash is dropped; the quote after it is copied on the next turn. A backslash
    // before any other character stays.
    if (body[i] == '\\' && i + 1 < body.size() && body[i + 1] == '"') continue;
    text += body[i];
  }
  if (!text.empty() && text[0] == '"')
    text = text.size() < 2 ? "" : text.substr(1, text.size() - 2);
  return text;
}

// Joins with exactly one slash when the configured address lacks it, so `path` must not begin with
// one.
std::string backOffice(const std::string& path) {
  std::string base = gvar::CurServiceUrl.Get();
  if (!base.empty() && base.back() != '/') base += '/';
  return base + path;
}

// A text field of a row without copying it (rows of a thousand goods per type); codes sent as
// numbers are kept in `spelled`, which outlives the views.
std::string_view textView(const Json& row, const char* key, std::vector<std::string>& spelled) {
  // The key as spelled is tried first, and webshell::Member is asked only when it is absent or
  // null. The view points into `row` or into the last element of `spelled`, so it dies with the
  // row, or when `spelled` is cleared or has to grow.
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) {
    const Json* v = webshell::Member(row, key);
    if (!v || v->is_null()) return {};
    if (v->is_string()) return v->get_ref<const std::string&>();
    spelled.push_back(FieldText(row, key));
    return spelled.back();
  }
  if (it->is_string()) return it->get_ref<const std::string&>();
  spelled.push_back(FieldText(row, key));
  return spelled.back();
}

// Takes 1 for Monday to 7 for Sunday; a number outside that range gives Monday's name instead of
// reading past the table.
const char* dayName(int weekday) {
  static const char* kDays[] = {"星期一", "星期二", "星期三", "星期四",
                                "星期五", "星期六", "星期日"};
  return kDays[(weekday >= 1 && weekday <= 7 ? weekday : 1) - 1];
}

// The member's use count of a certificate type, asked at the back office; 0 when unknown.
int64_t askUsedCount(const std::string& cardNo, const std::string& certCode) {
  // Both values go into the query string, so they are percent-encoded; the posted body is just an
  // empty JSON string.
  auto posted = http::PostJson(
      backOffice(Format("api/ZavroPos/GetMemberUsedCertNums?card_id=%s&certCode=%s",
                        gfunc::PercentEncode(cardNo), gfunc::PercentEncode(certCode))),
      http::HttpProxy(), Json(""));
  if (!posted.ok()) {
    logger::Error("%s%s", "获取线下优惠券失败：", std::string(posted.status().message()));
    return 0;
  }
  // The count comes as text, possibly quoted and padded, so it is cleaned and trimmed before
  // parsing. Text that is no number counts as 0, like a failed request.
  auto [n, status] = gfunc::ToInt64(trim(cleanAnswer(*posted)));
  return status.ok() ? n : 0;
}

}  // namespace

// Builds the index of one kind on its first request and keeps it, so `lines` must not change once
// Keys has been called: the positions handed out would no longer fit. Any kind other than 'C' and
// 'B' means item numbers.
LineKeys& CertBill::Keys(char kind) const {
  std::unique_ptr<LineKeys>& at = kind == 'C'   ? index.classes
                                  : kind == 'B' ? index.brands
                                                : index.items;
  if (!at) {
    std::vector<std::string_view> keys;
    keys.reserve(lines.size());
    for (const auto& l : lines)
      keys.push_back(kind == 'C'   ? std::string_view(l.ItemClsNo)
                     : kind == 'B' ? std::string_view(l.ItemBrand)
                                   : std::string_view(l.ItemNo));
    at = std::make_unique<LineKeys>(keys);
  }
  return *at;
}

// Turns the answer into its five row lists. An answer that is not an object gives empty lists,
// which callers see as no certificate found.
GetGift DecodeGetGift(const std::string& body) {
  GetGift g;
  Json j = base::ParseJson<Json>(cleanAnswer(body));
  if (!j.is_object()) return g;
  // A missing list or one that is not an array leaves the target empty, and elements that are not
  // objects are dropped, so later code can look fields up in every row.
  auto take = [&](const char* key, std::vector<Json>& out) {
    if (!j.contains(key) || !j[key].is_array()) return;
    for (const auto& row : j[key])
      if (row.is_object()) out.push_back(row);
  };
  take("GetGiftInfo", g.GetGiftInfo);
  take("GetCertBaseInfo", g.GetCertBaseInfo);
  take("GetCertUseBranch", g.GetCertUseBranch);
  take("GetCertLimitGoods", g.GetCertLimitGoods);
  take("GetUsedNum", g.GetUsedNum);
  return g;
}

// Takes a snapshot of the bill and the settings, so the rules, and any back office requests made
// along the way, run without holding BillLock.
CertBill CurrentCertBill() {
  CertBill b;
  {
    std::lock_guard lock(gvar::BillLock);
    std::shared_ptr<model::SaleData> bill = gvar::CurSaleData;
    // During payment the lines and the member come from the sale being paid, when there is one.
    if (bill && bill->PosState == "PAY" && gvar::PaySaleData) bill = gvar::PaySaleData;
    if (bill) {
      b.lines = bill->SaleList;
      // The card is filled in only for a member sale; an empty cardNo is how the rules recognise a
      // bill without a member.
      if (bill->VipSaleState) b.cardNo = bill->CurVipData.CardNo;
    }
  }
  b.branchNo = gvar::CurBranchNo.Get();
  b.vipCoupon = gfunc::FindSysParam("pos_vip_coupon").value_or("");
  b.promCoupon = gfunc::FindSysParam("pos_prom_coupon").value_or("");
  b.brandOneLevel = gfunc::FindSysParam("brand_one_level_6bit").value_or("");
  const std::tm t = os::LocalTime(os::Now());
  // tm_wday counts from Sunday as 0, while the rules count Monday as 1 to Sunday as 7; only Sunday
  // needs changing.
  b.weekday = t.tm_wday == 0 ? 7 : t.tm_wday;
  return b;
}

namespace {

// The rules of one certificate over its rows, which the caller keeps.
ResultData checkRows(const CertRows& gift, const CertBill& bill) {
  // The rules run in a fixed order and the first that fails supplies the message, so reordering
  // them changes what the cashier reads.
  if (!gift.cert) return refuse("非有效购物券");
  const Json& cert = *gift.cert;
  const std::string no = FieldText(cert, "giftcert_no");
  const std::string certCode = FieldText(cert, "cert_code");
  const double giftMoney = FieldNumber(cert, "gift_money");
  // A certificate without a type code is judged by its own branchlist, datatype and datalist
  // alone; it returns before any rule of a type is reached.
  if (certCode.empty()) {
    const std::string branches = FieldText(cert, "branchlist");
    if (!branches.empty()) {
      // The branch must equal a whole part of the list: with "01|02", branch "02" passes and "2"
      // does not.
      auto parts = split(branches, '|');
      if (std::find(parts.begin(), parts.end(), bill.branchNo) == parts.end())
        return refuse(Format("券号[%s]非本门店购物券!不能使用！", no));
    }
    const std::string dataType = trim(FieldText(cert, "datatype"));
    const std::string dataList = FieldText(cert, "datalist");
    if (!dataType.empty() && !trim(dataList).empty()) {
      const std::string listed = dataList + "|";
      double usable = 0;
      for (const auto& l : bill.lines) {
        std::string key;
        if (dataType == "0")
          key = l.ItemClsNo.substr(0, 2);
        else if (dataType == "1")
          key = l.ItemBrand;
        else
          continue;
        if (listed.find(key + "|") == std::string::npos) usable += l.SaleMoney;
      }
      if (usable == 0)
        return refuse(
            Format("券号[%s]为限类别或品牌购物券，销售商品中没有可以使用的商品!不能使用！", no));
      if (usable < giftMoney)
        return refuse(Format("券号[%s]为限类别或品牌购物券，销售商品中仅部分商品可以使用！", no));
    }
    return {200, "", nullptr};
  }
  // A type code without a base row leaves no type rules to apply, so the certificate passes.
  if (gift.base.empty()) return {200, "", nullptr};
  const Json& type = *gift.base.front();
  if (trim(FieldText(cert, "gift_type")) != "0")
    return refuse(Format("券号[%s]所属券类型不是代金券，不可在此使用！", no));
  // A certificate bound to a card needs that same member on the bill; the two refusals tell a
  // missing member from a different one.
  const std::string boundCard = FieldText(cert, "card_id");
  if (!boundCard.empty()) {
    if (bill.cardNo.empty())
      return refuse(Format("券号[%s]为指定会员消费券，请在指定会员消费时使用!", no));
    if (bill.cardNo != boundCard)
      return refuse(
          Format("券号[%s]为指定会员消费券，请在指定会员[%s]消费时使用！", no, boundCard));
  }
  const std::string week = FieldText(type, "week");
  // Position 0 of `week` is Monday. With "1111100", weekday 3 reads position 2 and passes, while
  // weekday 6 reads position 5 and is refused. A string too short to reach the day refuses as
  // well, and so does a weekday of 0, which wraps to a huge index.
  const size_t day = static_cast<size_t>(bill.weekday - 1);
  if (day >= week.size() || week[day] != '1')
    return refuse(Format("券号[%s]存在使用日期限制，%s不可用！", no, dayName(bill.weekday)));
  const int64_t dayLimit = static_cast<int64_t>(FieldNumber(type, "limitget_day"));
  // A limit of 0 means none, and without a member or a use count there is nothing to compare.
  if (dayLimit != 0 && !bill.cardNo.empty() && !gift.used.empty()) {
    const int64_t used = static_cast<int64_t>(FieldNumber(*gift.used.front(), "used_num"));
    if (used > dayLimit)
      return refuse(Format("券号[%s]所属券类型已达当前会员当日限用张数，不可再用！", no));
  }
  if (FieldText(type, "limit_usebranch") == "1" && !gift.branches.empty()) {
    bool here = false;
    for (const Json* b : gift.branches) here = here || FieldText(*b, "branch_no") == bill.branchNo;
    if (!here) return refuse(Format("券号[%s]不能在当前门店使用！", no));
  }
  const double consume = FieldNumber(type, "consume_amt");
  const std::string limitGoods = FieldText(type, "limit_goods");
  if (limitGoods == "1" && !gift.goods.empty()) {
    const std::string kind = FieldText(type, "limit_goodstype");
    const char* word = kind == "I" ? "商品" : kind == "C" ? "类别" : kind == "B" ? "品牌" : "";
    // Decides how brand codes match below: the whole brand when the setting begins with "1",
    // otherwise by its leading part.
    const bool brandWhole = bill.brandOneLevel.starts_with("1");
    // Each goods row looked up among the lines' sorted keys; a line admitted once however many
    // rows admit it (a leading part of even length: a code of even length the key begins with).
    LineKeys& lines = bill.Keys(kind == "C" ? 'C' : kind == "B" ? 'B' : 'I');
    // Flags by line position, so a line matched by several goods rows still adds its amount to
    // `scope` once.
    std::vector<bool> admitted(bill.lines.size(), false);
    auto mark = [&](size_t i) { admitted[i] = true; };
    std::vector<std::string> spelled;
    spelled.reserve(gift.goods.size());  // views into it stay valid: it never grows past this
    for (const Json* g : gift.goods) {
      const std::string_view code = textView(*g, "code_id", spelled);
      // For leading-part matching, "0102" admits a line whose class is "010203", while the
      // three-character "010" admits nothing. Items, and brands compared whole, have no such
      // length rule.
      const bool evenPart = code.size() >= 2 && code.size() % 2 == 0;
      if (kind == "I" || (kind == "B" && brandWhole))
        lines.Equal(code, mark);
      else if ((kind == "C" || kind == "B") && evenPart)
        lines.StartingWith(code, mark);
    }
    // billAmt sums every line, scope only the admitted ones. Say 60 of a bill of 100 is admitted:
    // a consume_amt of 80 refuses, and so does a gift_money of 70, but a gift_money of 50 passes.
    // When scope covers the whole bill, a certificate worth more than the bill is not refused
    // here.
    double billAmt = 0, scope = 0;
    for (size_t i = 0; i < bill.lines.size(); ++i) {
      const auto& l = bill.lines[i];
      billAmt += l.SaleMoney;
      // Lines left out by these two settings still count in billAmt, so they can make the bill
      // only partly usable even when a goods row admits them.
      if (bill.vipCoupon == "1" && l.SpecFlag == "pv") continue;
      if (bill.promCoupon == "1" && !l.CurPlan.PlanModel.PlanNo.empty()) continue;
      if (admitted[i]) scope += l.SaleMoney;
    }
    if (scope == 0)
      return refuse(
          Format("券号[%s]为限 %s购物券，销售商品中没有可以使用的商品，不能使用！", no, word));
    if (consume > 0 && consume > scope)
      return refuse(Format("券号[%s]未能达到消费指定%s范围内的金额%s元，不能使用！", no, word,
                           gfunc::DoubleText(consume)));
    if (scope < billAmt && scope < giftMoney)
      return refuse(Format("券号[%s]为限%s购物券，销售商品中仅部分商品可以使用！", no, word));
  } else if (limitGoods == "0" && consume > 0 && !bill.lines.empty()) {
    // Without a goods limit, the minimum spend is measured against all lines, including those the
    // two coupon settings would leave out above. An empty bill is not held to it.
    double billAmt = 0;
    for (const auto& l : bill.lines) billAmt += l.SaleMoney;
    if (consume > billAmt)
      return refuse(Format("券号[%s]未能达到消费指定全场范围内的金额%s元，不能使用！", no,
                           gfunc::DoubleText(consume)));
  }
  return {200, "", nullptr};
}

}  // namespace

// Checks the first certificate only and hands it every row of the answer without comparing type
// codes, so it suits an answer about one certificate. For several, OfflineCouponCheck sorts the
// rows by type first.
ResultData GiftNoCheck(const GetGift& gift, const CertBill& bill) {
  CertRows rows;
  if (!gift.GetGiftInfo.empty()) rows.cert = &gift.GetGiftInfo.front();
  for (const auto& r : gift.GetCertBaseInfo) rows.base.push_back(&r);
  for (const auto& r : gift.GetCertUseBranch) rows.branches.push_back(&r);
  for (const auto& r : gift.GetCertLimitGoods) rows.goods.push_back(&r);
  for (const auto& r : gift.GetUsedNum) rows.used.push_back(&r);
  return checkRows(rows, bill);
}

// Gives one record per certificate, in the answer's order. Refused ones stay in the list, marked
// unavailable with the reason. All certificates share `bill`, so its line indexes are built at
// most once per kind.
std::vector<Json> OfflineCouponCheck(const GetGift& gift, const std::string& kind,
                                     const CertBill& bill) {
  std::vector<Json> out;
  out.reserve(gift.GetGiftInfo.size());
  // Each list's rows by type, made once for all certificates.
  using ByType = std::unordered_map<std::string, std::vector<const Json*>>;
  // The map holds pointers into `gift`, which must stay unchanged while they are used. `at`
  // survives later insertions because unordered_map does not move its elements when it rehashes.
  auto index = [](const std::vector<Json>& rows) {
    ByType by;
    std::string last;
    std::vector<const Json*>* at = nullptr;
    std::vector<std::string> spelled;
    for (const auto& r : rows) {
      // Rows of one type come together: the map is asked once per run of them.
      spelled.clear();
      const std::string_view code = textView(r, "cert_code", spelled);
      if (!at || code != last) {
        // Kept as a copy, because `code` may point into `spelled`, which the next turn clears. If
        // a type's rows come in several runs, the lookup finds its earlier list again and appends
        // to it.
        last = std::string(code);
        at = &by[last];
      }
      at->push_back(&r);
    }
    return by;
  };
  const ByType base = index(gift.GetCertBaseInfo), branches = index(gift.GetCertUseBranch),
               goods = index(gift.GetCertLimitGoods), used = index(gift.GetUsedNum);
  for (const auto& cert : gift.GetGiftInfo) {
    const std::string code = FieldText(cert, "cert_code");
    CertRows one;
    one.cert = &cert;
    // A type without rows in a list leaves `to` empty, which checkRows takes as no such rule.
    auto rowsOf = [&](const ByType& from, std::vector<const Json*>& to) {
      if (auto it = from.find(code); it != from.end()) to = it->second;
    };
    rowsOf(base, one.base);
    rowsOf(branches, one.branches);
    rowsOf(goods, one.goods);
    rowsOf(used, one.used);
    // Declared outside the condition because one.used may point at it until checkRows has run.
    Json asked;
    // One request to the back office per certificate that has no count in the answer, made only
    // for kind "0" and a member's bill. A count of 0, also given when the request fails, adds no
    // row, so the day limit is then not checked.
    if (one.used.empty() && kind == "0" && !bill.cardNo.empty()) {
      const int64_t n = askUsedCount(bill.cardNo, code);
      if (n > 0) {
        asked = {{"cert_code", code}, {"used_num", n}};
        one.used.push_back(&asked);
      }
    }
    ResultData check = checkRows(one, bill);
    Json c = EmptyCoupon();
    const std::string giftType = trim(FieldText(cert, "gift_type"));
    c["coupon_code"] = FieldText(cert, "giftcert_no");
    c["type"] = giftType == "0" ? "代金券" : giftType == "1" ? "领用券" : "折扣券";
    c["GiftType"] = giftType;
    c["discountmoney"] = FieldNumber(cert, "gift_money");
    if (!one.base.empty()) {
      c["vouchername"] = FieldText(*one.base.front(), "memo");
      c["fullmoney"] = FieldNumber(*one.base.front(), "consume_amt");
    }
    c["Form"] = "线下券";
    c["voucherid"] = code;
    // Puts a blank for the T between date and time, so "T08:30" becomes " 08:30".
    auto noT = [](std::string s) {
      std::replace(s.begin(), s.end(), 'T', ' ');
      return s;
    };
    c["starttime"] = noT(FieldText(cert, "begin_date"));
    c["endtime"] = noT(FieldText(cert, "end_date"));
    // The value is looked at only after the rules pass, so a rule's refusal is never overwritten
    // by this one.
    if (check.Code == 200)
      if (std::string bad = CouponValueRefusal(cert, "gift_money", FieldText(cert, "giftcert_no"));
          !bad.empty())
        check = {400, bad, nullptr};
    c["IsAvailable"] = check.Code == 200;
    c["IsAvailableMemo"] = check.Code == 200 ? "" : check.Msg;
    out.push_back(std::move(c));
  }
  return out;
}

// Takes the snapshot of the current bill once, so all certificates are judged against the same
// lines and member.
std::vector<Json> OfflineCouponCheck(const GetGift& gift, const std::string& kind) {
  return OfflineCouponCheck(gift, kind, CurrentCertBill());
}

// Looks the certificates up and checks them against the current bill. A failed request or an
// answer without certificates gives code 400 and an empty list; code 200 means only that some were
// found, and each record tells whether it can be used.
std::pair<ResultData, std::vector<Json>> OfflineCouponList(const std::string& code,
                                                           const std::string& kind) {
  auto posted =
      http::PostJson(backOffice(Format("api/ZavroPos/GetGiftInfoDataSet?giftNo=%s&giftType=%s",
                                       gfunc::PercentEncode(code), gfunc::PercentEncode(kind))),
                     http::HttpProxy(), Json(""));
  if (!posted.ok()) {
    const std::string error(posted.status().message());
    logger::Error("%s%s", "获取线下优惠券失败：", error);
    return {refuse("获取线下优惠券失败：" + error), {}};
  }
  GetGift gift = DecodeGetGift(*posted);
  if (gift.GetGiftInfo.empty()) return {refuse("未找到优惠券，请确认优惠券有效期！"), {}};
  // Kept before the check, as raw rows rather than as verdicts, so they can be checked again
  // against a changed bill. `gift` is passed as a copy because the check below still needs it.
  if (kind == "1") KeepGiftAnswer(code, gift);
  std::vector<Json> list = OfflineCouponCheck(gift, kind);
  // The same records go out twice: as a JSON array inside the result and as the plain list beside
  // it.
  Json data = Json::array();
  for (const auto& c : list) data.push_back(c);
  return {{200, "", data}, list};
}

// Returns a copy, so the caller can work on it after the lock is released. An empty card number
// never matches, not even before anything was kept, when keptCard is empty too.
std::optional<GetGift> KeptGiftAnswer(const std::string& cardNo) {
  std::lock_guard lock(keptLock);
  if (cardNo.empty() || cardNo != keptCard) return std::nullopt;
  return kept;
}

// Replaces card and answer under one lock, so KeptGiftAnswer sees either the old pair or the new
// one.
void KeepGiftAnswer(const std::string& cardNo, GetGift gift) {
  std::lock_guard lock(keptLock);
  keptCard = cardNo;
  kept = std::move(gift);
}

}  // namespace zavropos::vip
