// The back office's member base: member look-ups, new members and password changes at the cloud
// member service, the member types, points rewards and offsets (the points order at the member
// service, the record in the back office), the points parameters of a member type and the points
// lines of sale.db; and the back office's points orders of a bill.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/format.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/points_params.h"
#include "zavropos/app/vip/vip_api.h"
#include "zavropos/app/vip/vip_pay.h"
#include "zavropos/app/vip/vip_state.h"

namespace zavropos::vip {

namespace {

using logger::Format;
using model::ResultData;

// The member operations show their outcome in a message box with the one button "OK".
void box(const std::string& text) {
  // With no pages registered the text is simply not shown; the caller goes on as usual.
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
}
// The operator has already seen the text when a caller gets this answer, so callers hand it on
// without another box.
ResultData boxed(int code, const std::string& text) {
  box(text);
  return {code, text, nullptr};
}

// The wall clock in milliseconds since 1970 as decimal text, for example "1700000000123";
// orderThenRecord uses it as the number of a new points order.
std::string orderTime() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(os::Now().time_since_epoch()).count());
}

// The back office's address (ending in "/") and a path under "api/ZavroPos/".
std::string backOffice(const std::string& path) { return gvar::CurServiceUrl.Get() + path; }

// Checks the operator's right before a request; the refusal's message otherwise.
std::optional<std::string> refusedRight(int right) {
  if (!sale::SharedFuncs) return std::nullopt;
  sale::GrantResult g = sale::SharedFuncs->PosCheckGrant(gvar::CurOperId.Get(), right);
  if (g.granted) return std::nullopt;
  // An empty optional means the operation may go on, so a refusal that comes without a text gets a
  // default one and callers have something to show.
  return g.msg.empty() ? std::string("没有权限") : g.msg;
}

// Points orders whose back-office record failed, by what was asked: the same request again sends
// only the record, under the order number the member service already holds.
struct PendingRecord {
  // The number under which the member service accepted the order; a retry must send this one for
  // the record to belong to that order.
  std::string orderNo;
  // The balance read before the order was posted. A look-up made for the retry may already include
  // the order's points, so the record is written with this older figure.
  double nowAccNum = 0;
};
// Guards pendingRecords. It is held for the map accesses alone and never across a request to a
// service.
std::mutex pendingLock;
std::map<std::string, PendingRecord> pendingRecords;

// Kind, card, points and memo together identify a request: a reward and an offset of 50 points on
// the same card stay apart by kind, and a changed memo or amount makes a new request with an order
// of its own.
std::string pendingKey(const std::string& kind, const std::string& card, double points,
                       const std::string& memo) {
  return Format("%s|%s|%s|%s", kind, card, gfunc::DoubleText(points), memo);
}

// The shared checks of rewards and offsets: the member, its card and its points ability.
std::pair<std::optional<ResultData>, model::TRmVipInfo> pointsMember(const std::string& cardNo) {
  auto [a, m] = QueryMemberCompleteInfo(cardNo);
  // The member service reports success as 1000, while the answers given to the pages use 200 and
  // 400; the codes are translated at this border.
  if (a.Code != 1000) return {boxed(400, a.Msg), {}};
  ResultData st = VipInfoHandle(m);
  if (st.Code != 200) return {boxed(st.Code, st.Msg), {}};
  if (m.AccFlag != 1) return {boxed(400, "此会员卡没有积分功能！"), {}};
  // A balance that is not a number would make a test such as "points > NowAccNum" false and let
  // any amount pass, so it is refused before the callers compare.
  if (!std::isfinite(m.NowAccNum)) return {boxed(400, "会员积分数据异常，请稍后重试！"), {}};
  // An empty first part means the member may be used. A filled one is a refusal already shown,
  // which callers return unchanged.
  return {std::nullopt, m};
}

// Posts the points order unless one is pending for the same request, then the record; a failed
// record keeps the order pending and says that the points order stands.
ResultData orderThenRecord(
    const std::string& kind, const std::string& card, double points, const std::string& memo,
    int subType, double nowAccNum,
    const std::function<std::string(const std::string& orderNo, double nowAccNum)>& recordUrl,
    const std::function<std::string(double nowAccNum)>& recordBody, const std::string& failText,
    const std::string& failLog, const std::string& orderPrefix = "") {
  const std::string key = pendingKey(kind, card, points, memo);
  std::optional<PendingRecord> pending;
  {
    std::lock_guard lock(pendingLock);
    // The record is copied out so that the lock can be released before the requests below.
    if (auto it = pendingRecords.find(key); it != pendingRecords.end()) pending = it->second;
  }
  // A pending record wins over the fresh values: if the order went out at a balance of 100 and the
  // look-up now says 150, the retry still records 100 and the old order number.
  PendingRecord rec = pending.value_or(PendingRecord{orderPrefix + orderTime(), nowAccNum});
  if (!pending) {
    // The order is its own main order, hence the same number twice, and the empty last argument
    // says that it refunds nothing. The record below is sent only after the service answered 1000
    // here, or had done so on an earlier attempt.
    YunVipDTOBase o = AddScoredOrder(rec.orderNo, rec.orderNo, card, subType, points, memo, "");
    if (o.Code != 1000) return boxed(400, o.Msg);
  }
  // Wrapping the text in Json makes the body a JSON string that contains JSON text, not an object.
  // An offset, whose body text is empty, therefore sends an empty JSON string.
  auto posted = http::PostJson(recordUrl(rec.orderNo, rec.nowAccNum), http::HttpProxy(),
                               Json(recordBody(rec.nowAccNum)));
  if (!posted.ok()) {
    {
      std::lock_guard lock(pendingLock);
      // A retry that fails again writes the same values back, so the order number survives any
      // number of attempts.
      pendingRecords[key] = rec;
    }
    logger::Error("%s%+v", failLog, posted.status().message());
    return boxed(400, failText + posted.status().message() +
                          "（积分单已记入会员系统，请再次提交以补存流水）");
  }
  std::lock_guard lock(pendingLock);
  // From here on the same request counts as a new operation and gets a new order. The erase does
  // nothing when the record went through at the first attempt.
  pendingRecords.erase(key);
  return {200, "", Json(*posted)};
}

// A back-office answer that is a JSON text sent inside a JSON string, cleaned for decoding.
std::string cleanedAnswer(std::string text) {
  // For example "[{\"a\":1}]" with its outer quotes becomes [{"a":1}]. Just the escaped quotes are
  // undone here; other escapes stay for the JSON parser.
  for (size_t at = text.find("\\\""); at != std::string::npos; at = text.find("\\\"", at))
    text.replace(at, 2, "\"");
  // The first and last characters are cut together, and a lone quote becomes an empty text because
  // there is no pair to cut.
  if (!text.empty() && text[0] == '"')
    text = text.size() < 2 ? "" : text.substr(1, text.size() - 2);
  return text;
}

// Numbers come back as text, so a code sent as 0 and one sent as "0" compare alike. A missing key,
// null, a boolean or a nested value gives an empty text.
std::string textOf(const Json& o, const char* k) {
  // The key must be tested first: reading a missing key of a const JSON object with [] is
  // undefined.
  if (!o.is_object() || !o.contains(k)) return "";
  const Json& v = o[k];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}
// Accepts a number or a number written as text; anything else counts as 0. In an exchange a gift
// without "vg_num" is thus refused as quantity 0, while one without "vg_vip_cash" simply costs no
// cash.
double numberOf(const Json& o, const char* k) {
  if (!o.is_object() || !o.contains(k)) return 0;
  const Json& v = o[k];
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) return gfunc::ToFloat64(v.get<std::string>());
  return 0;
}

}  // namespace

std::pair<YunVipDTOBase, model::TRmVipInfo> VipBaseImpl::GetVipInfo(const std::string& code) {
  auto [a, m] = QueryMemberCompleteInfo(code);
  // The service's 1000 becomes the 200 that callers of the member base test for.
  if (a.Code == 1000) return {{200, "", a.Data}, m};
  // 1001 is the client's own failure: the service said nothing about the member.
  return {{400, a.Msg, nullptr, a.Unknown || a.Code == 1001}, {}};
}

ResultData VipBaseImpl::GetVipList(const std::string& key) {
  MemberList found = GetVipListHandle(key);
  if (found.Code != 1000) {
    // Finding nobody is an ordinary outcome of a search and opens no message box; the caller still
    // gets 400 with the text.
    if (found.Msg.find("未查询到会员") == std::string::npos) box(found.Msg);
    return {400, found.Msg, nullptr};
  }
  // A single hit is as good as chosen, so its state is checked at once. With several hits the list
  // is returned without this check.
  if (found.Members.size() == 1) {
    ResultData st = VipInfoHandle(found.Members[0]);
    if (st.Code != 200) return boxed(st.Code, st.Msg);
  }
  // The payment password stays with the call that read it: the pages learn at most that there
  // is one.
  const bool showPass = gfunc::FindSysParam("pos_vip_pay_password").value_or("") == "1";
  Json list = Json::array();
  // The loop works on a copy, so clearing the password leaves the found list untouched.
  for (model::TRmVipInfo m : found.Members) {
    m = showPass ? WithoutPassword(std::move(m)) : (m.Pass.clear(), m);
    list.push_back(model::ToJson(m));
  }
  return {200, "", list};
}

ResultData VipBaseImpl::BatchCreateVipInfo(const std::string& mobile, const std::string& type,
                                           const std::string& name, int sex,
                                           const std::string& birthday) {
  auto [known, member] = QueryMemberCompleteInfo(mobile);
  // Both conditions are needed to call the mobile number registered: a successful look-up and a
  // card number in it.
  if (known.Code == 1000 && !member.CardNo.empty()) return boxed(400, "当前会员已经注册！");
  const int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(os::Now().time_since_epoch()).count();
  // Without a birthday the moment of registration is sent in its place.
  int64_t birth = now;
  if (!birthday.empty()) {
    int y = 0, mo = 0, d = 0;
    char tail = 0;
    // The extra %c catches leftovers: "2024-02-1x" has the right length and dashes but yields four
    // fields instead of three and is refused.
    const bool shaped = birthday.size() == 10 && birthday[4] == '-' && birthday[7] == '-' &&
                        std::sscanf(birthday.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3;
    std::chrono::year_month_day ymd{std::chrono::year(y), std::chrono::month(mo),
                                    std::chrono::day(d)};
    // The calendar check is separate from the shape: "2024-02-30" is well formed but no real day.
    // The shape is tested first because the numbers may be unread zeros otherwise.
    if (!shaped || !ymd.ok()) {
      const std::string msg = "会员获取生日日期错误 日期格式应为：2006-01-02";
      logger::Error("%s,%s%+v", birthday, msg, "parsing time");
      return boxed(400, msg);
    }
    // The day is taken as midnight UTC, so "2000-01-01" is sent as 946684800000.
    birth = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::sys_days(ymd).time_since_epoch())
                .count();
  }
  // The card runs for 99 years of 365 days plus 24 leap days, 36159 days or 3124137600000 ms. The
  // int64_t factors keep the product from overflowing an int.
  const int64_t end = now + int64_t{99} * 365 * 24 * 3600 * 1000 + int64_t{24} * 24 * 3600 * 1000;
  const std::string oper = gvar::CurOperId.Get();
  const MemberServiceSettings s = CurrentMemberService(false);
  Json m;
  m["accountScore"] = 0;
  m["accountBalance"] = 0;
  m["realAmount"] = 0;
  m["bindRealCard"] = 0;
  m["birthFlag"] = 2;
  m["branchNo"] = gvar::CurBranchNo.Get();
  // The mobile number serves as face number, card number and telephone alike, which is why the
  // look-up above by mobile can find an existing card.
  m["cardFaceNo"] = mobile;
  m["cardNo"] = mobile;
  m["certNo"] = "";
  m["createdBy"] = oper;
  m["@operator"] = oper;
  m["email"] = "";
  m["endDate"] = end;
  m["startDate"] = now;
  m["status"] = 1;
  m["telephone"] = mobile;
  m["memberMobile"] = mobile;
  m["memberName"] = name;
  m["memberSex"] = sex;
  m["merchantId"] = s.MerchantId;
  m["nation"] = "";
  m["operateDate"] = now;
  m["operateId"] = gvar::DefaultSaleMan.Get();
  m["parentCardNo"] = "";
  m["password"] = "";
  m["recommendId"] = "";
  m["levelNo"] = type;
  m["limitQuantity"] = 9999999;
  m["createdTime"] = now;
  m["issuedDate"] = now;
  m["memberBirthday"] = birth;
  m["memberFee"] = 0;
  m["salt"] = "";
  YunVipDTOBase a = BatchCreateVip({m});
  if (a.Code == 1000) return boxed(200, "恭喜您成为尊贵的会员！");
  return boxed(400, "注册会员失败，错误：" + a.Msg);
}

ResultData VipBaseImpl::UpdateVipPwd(const std::string& cardNo, const std::string& newPassword,
                                     const std::string& oldPassword) {
  // The change needs the gate's right: a grant at the gate serves the one change after it.
  if (!TakePasswordChangeGrant()) {
    // The right is asked only when no grant was waiting. The refusal is returned without a message
    // box, as is the outcome of the change itself, while a failed member look-up is shown here.
    if (auto refused = refusedRight(64)) return {400, *refused, nullptr};
  }
  auto [a, m] = QueryMemberCompleteInfo(cardNo);
  if (a.Code != 1000) return boxed(400, a.Msg);
  YunVipDTOBase u = UpdateVip(cardNo, oldPassword, newPassword, gvar::CurOperId.Get());
  if (u.Code == 1000) return {200, "修改密码成功！", nullptr};
  return {400, "修改密码失败，错误：" + u.Msg, nullptr};
}

ResultData VipBaseImpl::GetVipTypeList() {
  std::vector<model::TRmVipType> rows;
  auto item = db::ItemDb();
  // A database that is not open is turned into a failed result, so it shares the error path of a
  // failed query.
  auto read = item ? item->Select<model::TRmVipType>("select * from t_rm_vip_type")
                   : Result<std::vector<model::TRmVipType>>(Status::Error("item.db未打开"));
  if (read.ok()) {
    rows = std::move(*read);
  } else {
    const std::string text = "获取会员类别出错：" + read.status().message();
    box(text);
    logger::Error("%s%+v", text, read.status().message());
  }
  Json list = Json::array();
  for (const auto& r : rows) list.push_back(model::ToJson(r));
  // A failed read also ends in 200, with an empty list; the failure is told by the box and the
  // log, not by the code.
  return {200, "", list};
}

ResultData CyVipBaseImpl::GetVipTypeList() {
  Json list = Json::array();
  // Here a closed database or a failed query gives an empty list with no message and no log line.
  if (auto item = db::ItemDb()) {
    if (auto read = item->Select<model::TRmVipType>("select * from t_rm_vip_type"); read.ok())
      for (const auto& r : *read) list.push_back(model::ToJson(r));
  }
  return {200, "", list};
}

void VipBaseImpl::GetVipReferParm(const std::string& cardType, bool flag) {
  LoadPointsParams(cardType, flag);
}

std::pair<bool, std::string> VipBaseImpl::SaveScroeToSqlite(const model::TRmVipAcclist& row) {
  return SavePointsLine(row);
}

ResultData VipBaseImpl::VipIntegralReward(const std::string& cardNo, double points,
                                          const std::string& memo) {
  if (auto refused = refusedRight(32)) return boxed(400, *refused);
  auto [fail, m] = pointsMember(cardNo);
  if (fail) return *fail;
  // Written as !(points > 0) so that NaN is refused along with zero and negative values; isfinite
  // then catches infinity.
  if (!(points > 0) || !std::isfinite(points)) return boxed(400, "奖励积分，积分必须大于零！");
  if (m.UseNum <= 0) return boxed(400, "会员卡限用次数小于或等于零，不允许进行积分奖励操作！");
  // The default memo is filled in before the pending key is built, so an empty memo matches again
  // on a retry.
  const std::string note = memo.empty() ? "前台积分奖励" : memo;
  const std::string card = m.CardNo, cardId = m.CardId;
  ResultData r = orderThenRecord(
      "reward", card, points, note, 101, m.NowAccNum,
      [&](const std::string&, double) {
        // The points travel in the address, while the body carries the card, the balance before
        // the reward and who gave it.
        return backOffice("api/ZavroPos/AddScore?add_score=" + gfunc::DoubleText(points));
      },
      [&](double nowAccNum) {
        Json rec;
        rec["card_id"] = cardId;
        rec["now_acc_num"] = nowAccNum;
        rec["oper_id"] = gvar::CurOperId.Get();
        rec["branch_no"] = gvar::CurBranchNo.Get();
        rec["memo"] = note;
        return rec.dump();
      },
      "积分奖励存流水失败：", "积分奖励保存流水失败：");
  // orderThenRecord has already shown the failure, so it is passed on without a box.
  if (r.Code != 200) return r;
  box("积分奖励成功！");
  // The new balance is computed on the local copy and not read again: 120 points and a reward of
  // 30 are returned as 150.
  m.NowAccNum += points;
  return {200, "积分奖励成功！", model::ToJson(WithoutPassword(m))};
}

ResultData VipBaseImpl::VipIntegralOffsetting(const std::string& cardNo, double points,
                                              const std::string& memo) {
  if (auto refused = refusedRight(23)) return boxed(400, *refused);
  auto [fail, m] = pointsMember(cardNo);
  if (fail) return *fail;
  if (!(points > 0) || !std::isfinite(points)) return boxed(400, "积分冲减，积分必须大于零！");
  // The whole balance may be taken: 100 points off a balance of 100 pass, 101 do not.
  if (points > m.NowAccNum) return boxed(400, "冲减的积分超过结余积分！");
  const std::string note = memo.empty() ? "前台积分冲减" : memo;
  ResultData r = orderThenRecord(
      "offset", m.CardNo, points, note, 105, m.NowAccNum,
      [&](const std::string&, double) {
        // An offset's record lies wholly in the address and its body is empty. Escaping keeps a
        // memo with "&" or Chinese text in one parameter.
        return backOffice("api/ZavroPos/InserGoodsFlowForPelto5?branchNo=" +
                          sale::UrlEscape(gvar::CurBranchNo.Get()) +
                          "&card_id=" + sale::UrlEscape(cardNo) +
                          "&operId=" + sale::UrlEscape(gvar::CurOperId.Get()) +
                          "&adAcc=" + gfunc::DoubleText(points) + "&memo=" + sale::UrlEscape(note));
      },
      [](double) { return std::string(); }, "积分冲减保存流水失败：", "积分冲减保存流水失败：");
  if (r.Code != 200) return r;
  box("冲减成功！");
  m.NowAccNum -= points;
  m.DecNum += points;
  return {200, "冲减成功！", model::ToJson(WithoutPassword(m))};
}

ResultData VipBaseImpl::GetVipIntegralList(const std::string& cardNo) {
  if (cardNo.empty()) return boxed(400, "请先输入会员！");
  double points = 0;
  {
    std::lock_guard lock(gvar::BillLock);
    // The points come from the member on the current bill, not from a look-up of cardNo, so that
    // member must be on the bill before the list is asked; without a bill 0 points are sent. The
    // lock ends before the request.
    if (gvar::CurSaleData) points = gvar::CurSaleData->CurVipData.NowAccNum;
  }
  auto body = http::PostJson(
      backOffice("api/ZavroPos/GetGoodsByVip?branchNo=" + sale::UrlEscape(gvar::CurBranchNo.Get()) +
                 "&vipNum=" + gfunc::DoubleText(points)),
      http::HttpProxy(), Json(""));
  if (!body.ok()) {
    const std::string text = "获取兑换礼品信息失败：" + body.status().message();
    logger::Error("%s%+v", "获取兑换礼品信息失败：", body.status().message());
    return boxed(400, text);
  }
  // The back office answers an empty text when it has no goods for the points.
  const std::string text = cleanedAnswer(*body);
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string::npos;
  Json list = blank ? Json::array() : base::ParseJson<Json>(text);
  // A JSON null is let through here and becomes an empty list below; any other value that is not
  // an array is an error.
  if (list.is_discarded() || !(list.is_array() || list.is_null())) {
    logger::Error("%s%+v", "json系列化出错", "goods answer unreadable: " + body->substr(0, 120));
    return boxed(400, "json列化出错");
  }
  if (list.is_null()) list = Json::array();
  static const std::map<std::string, std::string> kinds = {{"0", "普通商品"}, {"1", "捆绑商品"},
                                                           {"2", "制单拆分"}, {"3", "制单组合"},
                                                           {"4", "自动转货"}, {"A", "混售商品"}};
  for (Json& g : list) {
    if (!g.is_object()) continue;
    // The code is replaced by its display name in place; a code that is not in the table stays as
    // it came.
    if (auto it = kinds.find(textOf(g, "combine_sta")); it != kinds.end())
      g["combine_sta"] = it->second;
    // Only "1" reads as yes; a missing or different value reads as no.
    g["item_stock"] = textOf(g, "item_stock") == "1" ? "是" : "否";
  }
  return {200, "", list};
}

ResultData VipBaseImpl::VipIntegralExchange(const std::string& cardNo, const std::string& memo,
                                            const Json& given) {
  if (auto refused = refusedRight(23)) return boxed(400, *refused);
  // The gifts are copied because the steps below add fields to them before they are sent.
  Json gifts = given.is_array() ? given : Json::array();
  // A quantity not above 0 or a negative price per unit would lower the points needed.
  for (const Json& g : gifts) {
    const double n = numberOf(g, "vg_num"), pts = numberOf(g, "vg_vip_num"),
                 cash = numberOf(g, "vg_vip_cash");
    // The negated comparisons also refuse NaN, which would otherwise slip past a plain "less than"
    // test. Points and cash per unit may be 0, the quantity may not.
    if (!g.is_object() || !(n > 0) || !(pts >= 0) || !(cash >= 0) || !std::isfinite(n) ||
        !std::isfinite(pts) || !std::isfinite(cash))
      return boxed(400, "兑换数量必须大于零！");
  }
  auto [fail, m] = pointsMember(cardNo);
  if (fail) return *fail;
  const std::string note0 = memo.empty() ? "前台积分兑换" : memo;
  const std::string branch = gvar::CurBranchNo.Get();
  auto stockRule = gfunc::FindSysParam("pos_non_stock_sale");
  std::string shortage;
  for (const Json& g : gifts) {
    // Stock is checked only when the parameter exists and is not "1", and gift certificates (礼券)
    // are left out of the check.
    if (!stockRule || *stockRule == "1" || textOf(g, "vg_type") == "礼券") continue;
    std::string item = textOf(g, "item_no");
    double factor = 1;
    if (auto db = db::ItemDb()) {
      // A gift linked to an item with combine_sta '4' is checked against that item's stock,
      // converted by the linked quantity: 6 pieces at item_qty 12 need 0.5 of the linked item.
      // Without such a link the gift's own stock is asked with factor 1.
      auto rows = db->Query(
          "select s.comb_item_no as c, s.item_qty as q from t_bd_item_combsplit s join "
          "t_bd_item_info i on i.item_no = s.comb_item_no where s.item_no = ? and "
          "i.combine_sta = '4' limit 1",
          {item});
      if (!rows.ok()) {
        logger::Error("自动转货商品查询失败!%+v", rows.status().message());
        return boxed(400, "自动转货商品查询失败" + rows.status().message());
      }
      if (!rows->empty()) {
        item = db::ValueText(rows->front().at("c"));
        const double q = gfunc::ToFloat64(db::ValueText(rows->front().at("q")));
        // A quantity of 0 is read as 1, since the factor divides below.
        factor = q == 0 ? 1 : q;
      }
    }
    const std::string given = textOf(g, "item_barcode");
    // A barcode is sent only for a gift of stock type "P", and the prompt text "双击选择" counts as no
    // barcode chosen.
    const std::string barcode =
        given == "双击选择" ? "" : (textOf(g, "stock_type") == "P" ? given : "");
    auto answer = http::PostJson(
        backOffice("api/ZavroPos/GetItemStockQtyForCombineSta?BranchNo=" + sale::UrlEscape(branch) +
                   "&itemNo=" + sale::UrlEscape(item) + "&itemBarcode=" + sale::UrlEscape(barcode)),
        http::HttpProxy(), Json(""));
    if (!answer.ok()) return {400, "查询礼品库存失败：" + answer.status().message(), nullptr};
    Json dto = base::ParseJson<Json>(*answer);
    if (dto.is_discarded() || !dto.is_object()) {
      logger::Error("%s%+v", "json系列化出错", "stock answer unreadable");
      return boxed(400, "json列化出错");
    }
    const double stock = numberOf(dto, "Result");
    // Short gifts are collected so that one message can name them together. An answer without
    // "Result" counts as a stock of 0.
    if (numberOf(g, "vg_num") / factor > stock) shortage += textOf(g, "item_no") + ",";
  }
  if (!shortage.empty()) return boxed(400, "以下礼品[" + shortage + "]当前库存不足不允许兑换!");
  Json itemNos = Json::array();
  for (const Json& g : gifts) itemNos.push_back(textOf(g, "item_no"));
  const std::string today = gfunc::FormatLayout(os::Now(), "%Y-%m-%d") + " 00:00:00";
  double points = 0, cash = 0;
  for (Json& g : gifts) {
    // Each gift row carries the item numbers of the whole exchange.
    g["itemNos"] = itemNos;
    if (textOf(g, "valid_date").empty()) g["valid_date"] = today;
    if (textOf(g, "produce_date").empty()) g["produce_date"] = today;
    // Prices are per unit: 2 gifts of 50 points and 3 of 20 need 100 + 60 = 160 points.
    points += numberOf(g, "vg_vip_num") * numberOf(g, "vg_num");
    cash += numberOf(g, "vg_vip_cash") * numberOf(g, "vg_num");
  }
  // Finite factors can still overflow to infinity when multiplied or summed, so the totals are
  // tested again.
  if (!std::isfinite(points) || !std::isfinite(cash)) return boxed(400, "兑换数量必须大于零！");
  if (points > m.NowAccNum) return boxed(400, "冲减的积分超过结余积分！");
  // The limit counts bytes: 14 Chinese characters take 42 bytes in UTF-8 and already go through
  // the cut.
  const std::string note = note0.size() > 40 ? gfunc::Substring(note0, 0, 20) : note0;
  // Taken after the gifts are complete, because this one text is both the body sent and part of
  // the pending key.
  const std::string body = gifts.dump();
  auto url = [&](const std::string& orderNo, double) {
    const std::string common =
        "branchNo=" + sale::UrlEscape(branch) + "&card_id=" + sale::UrlEscape(cardNo) +
        "&operId=" + sale::UrlEscape(gvar::CurOperId.Get()) + "&adAcc=" + gfunc::DoubleText(points);
    // An exchange with a cash part goes to a different path, which also takes the amount and uses
    // the points order's number as the payment's number; a retry therefore repeats the same
    // payment number.
    if (cash > 0)
      return backOffice("api/ZavroPos/InserGoodsFlowWithMoney?" + common +
                        "&payType=RMB&payFlowno=" + sale::UrlEscape(orderNo) +
                        "&cashAmt=" + gfunc::DoubleText(cash) +
                        "&saleId=" + sale::UrlEscape(gvar::DefaultSaleMan.Get()) +
                        "&checkdata=cs&memo=" + sale::UrlEscape(note));
    return backOffice("api/ZavroPos/InserGoodsFlowForPelto5?" + common +
                      "&memo=" + sale::UrlEscape(note));
  };
  // The gift list is part of the kind, so two exchanges with equal points and memo but different
  // gifts are never taken for one another. The prefix "0001" goes in front of the time in the
  // order number.
  ResultData r = orderThenRecord(
      "exchange|" + body, m.CardNo, points, note, 202, m.NowAccNum, url,
      [&](double) { return body; }, "礼品兑换保存流水失败：", "礼品兑换保存流水失败：", "0001");
  if (r.Code != 200) return r;
  // Success opens no box here, unlike a reward or an offset; Data holds the back office's answer
  // as text.
  return {200, "", r.Data};
}

YunVipDTOBase VipPayImpl::AddScored(const std::string& mainOrderNo, const std::string& orderNo,
                                    const std::string& cardNo, int kind, double points,
                                    const std::string& description, const std::string& refundNo) {
  return AddScoredOrder(mainOrderNo, orderNo, cardNo, kind, points, description, refundNo);
}

YunVipDTOBase VipPayImpl::SaveScored(const std::string& mainOrderNo, const std::string& orderNo,
                                     const std::string& cardNo, double amount, double points) {
  return PostConsumeOrder(mainOrderNo, orderNo, cardNo, amount, points, false);
}

YunVipDTOBase VipPayImpl::ResumeScored(const std::string& mainOrderNo, const std::string& orderNo,
                                       const std::string& cardNo, double amount, double points) {
  // Apart from the last flag this is the call SaveScored makes, so it must be given the same
  // numbers and amounts as the first time.
  return PostConsumeOrder(mainOrderNo, orderNo, cardNo, amount, points, true);
}

YunVipDTOBase VipPayImpl::RefundSheetScored(const std::string& srcFlowNo,
                                            const std::string& flowNo) {
  model::TRmVipInfo member;
  {
    std::lock_guard lock(gvar::BillLock);
    // The member is copied from the bill in payment so that the service call below runs without
    // the lock; with no such bill an empty member is passed.
    if (gvar::PaySaleData) member = gvar::PaySaleData->CurVipData;
  }
  // The namespace is needed: the plain name would find this method instead of the free function.
  // Points lines are stored through the callback, which reports success or failure and drops the
  // reason.
  return vip::RefundSheetScored(srcFlowNo, flowNo, member, [](const model::TRmVipAcclist& row) {
    return SavePointsLine(row).first;
  });
}

}  // namespace zavropos::vip
