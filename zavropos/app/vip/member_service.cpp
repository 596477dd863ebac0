// The cloud member service client: the sealed envelope, the look-ups, members, passwords, points
// and consume orders, the points of a returned bill, and the mall's member pay code.
#include "zavropos/app/vip/member_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>

#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/internal.h"

namespace zavropos::vip {

namespace {

// Sends the till's member, points and stored-value requests to the cloud member service and reads
// its answers. AuthenticationAES wraps a request with the branch data, encrypts and posts it, and
// decodeAnswer turns the body into code, message and data, where 1000 is success and 1001 a
// failure found on this side. The unknown mark travels with a failure when the service may have
// acted already, so the caller knows not to treat it as undone. Refunds query the original order
// before posting anything. The mall's pay code goes to another server without this envelope.
constexpr const char* kNotConfigured = "云会员未配置或必要参数不全！";
constexpr const char* kRequestFailed = "云会员接口请求异常";

// Milliseconds since the epoch, sent as text and not as a number.
std::string operateTime() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::milliseconds>(os::Now().time_since_epoch()).count());
}

// unknown stays false for failures found before anything was sent; pass true once the request may
// have arrived.
YunVipDTOBase localFailure(const std::string& msg, bool unknown = false) {
  return {1001, msg, nullptr, unknown};
}

// The body as the service's answer; 1001 "json系列化出错" (outcome unknown) when it is not one.
// A body without an integer returnCode ({}, a gateway's error page in JSON) says nothing of what
// the service did: it is no answer, like an unreadable one.
YunVipDTOBase decodeAnswer(const std::string& body, const char* failText = "json系列化出错") {
  Json j = base::ParseJson<Json>(body);
  // The order matters: the key is looked up only in an object and read only as an integer, and the
  // range from 0 to 999999 makes the narrowing to int below lossless.
  if (j.is_discarded() || !j.is_object() || !j.contains("returnCode") ||
      !j["returnCode"].is_number_integer() || j["returnCode"].get<int64_t>() < 0 ||
      j["returnCode"].get<int64_t>() > 999999) {
    logger::Error("%s%+v", failText, std::string("invalid answer: ") + body.substr(0, 200));
    return localFailure(failText, true);
  }
  YunVipDTOBase a;
  a.Code = j["returnCode"].get<int>();
  // A message of another type leaves Msg empty, and a missing dataInfo becomes null; neither makes
  // the answer unreadable.
  if (j.contains("message") && j["message"].is_string()) a.Msg = j["message"].get<std::string>();
  a.Data = j.contains("dataInfo") ? j["dataInfo"] : Json();
  return a;
}

YunVipDTOBase simple(const Json& request, const char* service, const char* operation) {
  bool unknown = false;
  // unknown is filled only when posting fails; when a body came but cannot be read, decodeAnswer
  // sets the mark itself.
  auto body = AuthenticationAES(request, service, operation, &unknown);
  if (!body.ok()) return localFailure(body.status().message(), unknown);
  return decodeAnswer(*body);
}

void maskInPlace(Json& v) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      const std::string& k = it.key();
      // A null password stays null, so the log still shows that none was given. Any other value is
      // replaced whole, and the other keys are searched deeper, through objects and arrays alike.
      if ((k == "password" || k == "oldPassword" || k == "newPassword" || k == "salt") &&
          !it.value().is_null())
        it.value() = "******";
      else
        maskInPlace(it.value());
    }
  } else if (v.is_array()) {
    for (auto& e : v) maskInPlace(e);
  }
}

}  // namespace

// True only for codes by which the service says it did nothing. Other codes, 1001 among them, give
// false, so they must not be taken as proof that an order was not booked.
bool DefiniteRefusal(int code) {
  switch (code) {
    case kNoSuchMember:
    case kBalanceShort:
    case kCardState:
    case kEnvelopeRefused:
      return true;
    default:
      return false;
  }
}

Json MaskedForLog(const Json& value) {
  // Masks a copy, since the same value is still to be sent or read with its real passwords.
  Json copy = value;
  maskInPlace(copy);
  return copy;
}

MemberServiceSettings CurrentMemberService(bool complete) {
  auto s = gfunc::CurSaleParams.Load();
  MemberServiceSettings m{s->Cloud_merchantId_bak, s->MemberServiceUrl,
                          s->Cloud_privateSecretKey_bak, s->Cloud_privateSecretOffset_bak};
  // Without complete the settings are answered as loaded, gaps included. Otherwise each gap is
  // filled on its own and values already set are kept.
  if (!complete) return m;
  if (m.MerchantId <= 0) {
    if (auto v = gfunc::FindSysParam("Cloud_merchantId_bak"))
      m.MerchantId = gfunc::ToInt64(*v).first;
  }
  if (m.Base.empty()) {
    auto a = gfunc::GetSaleServiceAddresses();
    auto local = config::LocalConfig();
    // local may be null; the test address is taken only when a local configuration exists and its
    // viptest is exactly "1".
    m.Base = local && local->GetString("viptest") == "1" ? a.memberTest : a.memberProduction;
  }
  // A key found nowhere stays empty, and AuthenticationAES then refuses to send.
  if (m.Key.empty()) m.Key = gfunc::FindSysParam("Cloud_privateSecretKey_bak").value_or("");
  if (m.Iv.empty()) m.Iv = gfunc::FindSysParam("Cloud_privateSecretOffset_bak").value_or("");
  return m;
}

Result<std::string> AuthenticationAES(const Json& request, const std::string& service,
                                      const std::string& operation, bool* unknown, bool complete) {
  // Cleared first and set only where posting fails, so failures of settings, JSON or encryption
  // tell the caller that nothing left the till.
  if (unknown) *unknown = false;
  const MemberServiceSettings m = CurrentMemberService(complete);
  if (m.MerchantId == 0 || m.Key.empty() || m.Iv.empty()) return Status::Error(kNotConfigured);
  // The JSON type keeps keys in the order they are assigned here, so the encrypted text has this
  // order too.
  Json business;
  business["branchNo"] = gvar::CurBranchNo.Get();
  business["appSoftwareNo"] = gvar::CurProductID.Get();
  business["dataPermissionFlag"] = 2;
  business["dataBranchNoArr"] = gvar::CurBranchNo.Get();
  business["paramData"] = request;
  business["sourceCode"] = "200010";
  business["softDogId"] = "";
  std::string plain;
  try {
    // dump throws on a text that is not valid UTF-8, for example a badly encoded member name; it
    // is caught here, before anything is sent.
    plain = business.dump();
  } catch (const std::exception& e) {
    logger::Error("json1系列化出错:%+v", e.what());
    return Status::Error("json1系列化出错");
  }
  // Only the masked form is logged, while plain still holds the passwords for encryption.
  logger::Info("云会员请求参数:%+v", MaskedForLog(business).dump());
  auto sealed = crypto::AesEncrypt(plain, m.Key, m.Iv);
  if (!sealed.ok()) {
    logger::Error("json1系列化出错:%+v", sealed.status().message());
    return Status::Error("json2系列化出错");
  }
  Json outer;
  // Only the merchant number travels outside the encrypted part.
  outer["merchantId"] = m.MerchantId;
  outer["data"] = *sealed;
  // The three pieces are joined as they are; service and operation bring their own leading slash,
  // so a base ending in one would double it.
  const std::string url = m.Base + service + operation;
  logger::Info("云会员请求地址:%+v", url);
  auto body =
      http::PostJsonString(url, http::HttpProxy(), outer.dump(), MemberServiceTimeout.load());
  if (!body.ok()) {
    logger::Error("%s%+v", kRequestFailed, body.status().message());
    // A failed post does not prove that the request never arrived: the service may have booked it
    // before the connection broke.
    if (unknown) *unknown = true;
    return Status::Error(kRequestFailed);
  }
  return body;
}

std::pair<YunVipDTOBase, model::TRmVipInfo> QueryMemberCompleteInfo(const std::string& key,
                                                                    bool logAnswer) {
  Json req;
  // Takes the completed settings, as the envelope below does, so both carry the same merchant
  // number.
  req["merchantId"] = CurrentMemberService(true).MerchantId;
  req["showFinanceAccountFlag"] = 1;
  req["showScoredAccountFlag"] = 1;
  req["cardNo"] = key;
  bool unknown = false;
  auto body = AuthenticationAES(req, "/member/system-service",
                                "/app/user/member/queryMemberCompleteInfo", &unknown, true);
  if (!body.ok()) return {localFailure(body.status().message(), unknown), {}};
  if (logAnswer) {
    // Masking needs parsed keys, so a body that does not parse is logged as a fixed word and not
    // in its raw form, which might contain a password.
    Json logged = base::ParseJson<Json>(*body);
    logger::Info("%s%+v", "QueryMemberCompleteInfo返回:",
                 logged.is_discarded() ? std::string("(unreadable)") : MaskedForLog(logged).dump());
  }
  return ReadMemberCompleteInfo(*body);
}

std::pair<YunVipDTOBase, model::TRmVipInfo> ReadMemberCompleteInfo(const std::string& body) {
  YunVipDTOBase a = decodeAnswer(body, "json1系列化出错");
  // Any refusal, and a success without data, is passed on as answered with a blank member.
  if (a.Code != 1000 || a.Data.is_null()) return {a, {}};
  if (!a.Data.is_object()) {
    return {localFailure("json: cannot unmarshal dataInfo into MemberCompleteInfoDTO", true), {}};
  }
  // Checked before converting, because the conversion reads a part of the wrong kind like a
  // missing one and would show a member with zero balances. Absent and null parts are allowed.
  for (const char* part :
       {"memberCard", "memberInfo", "memberLevel", "financeAccount", "scoredAccount"}) {
    if (a.Data.contains(part) && !a.Data[part].is_null() && !a.Data[part].is_object()) {
      return {localFailure(std::string("json: cannot unmarshal ") + part, true), {}};
    }
  }
  // Must run before the masking below, otherwise the member's password would be the stars.
  model::TRmVipInfo member = ConvertDataVip(a.Data);
  // The answer's own copy keeps no password: the converted member holds the one copy.
  a.Data = MaskedForLog(a.Data);
  return {a, member};
}

MemberList QueryPageMemberBase(const std::string& keyword) {
  Json req;
  req["businessType"] = 1;
  req["keyword"] = keyword;
  req["merchantId"] = CurrentMemberService(true).MerchantId;
  // Asks for the first page of ten rows only, so a broad keyword gives at most a part of its
  // matches.
  req["pageNum"] = 1;
  req["pageSize"] = 10;
  req["sortField"] = 3;
  req["sortMode"] = 1;
  req["startRow"] = 0;
  req["status"] = 1;
  bool unknown = false;
  auto body = AuthenticationAES(req, "/basic-program/user-service",
                                "/app/memberinfo/pageMemberBase", &unknown, true);
  if (!body.ok()) return {1001, body.status().message(), nullptr, {}, unknown};
  Json j = base::ParseJson<Json>(*body);
  if (j.is_discarded() || !j.is_object()) {
    logger::Error("%s%+v", "json1系列化出错", "unreadable answer");
    return {1001, "json1系列化出错", nullptr, {}, true};
  }
  const int code = j.value("returnCode", 0);
  const Json records = j.contains("records") ? j["records"] : Json();
  // Any other code, and missing records, count as a search without hits, so GetVipListHandle can
  // go back to the answer of its first query.
  if (code != 1000 || records.is_null()) return {1000, "", nullptr, {}};
  if (!records.is_array()) return {1001, "json: cannot unmarshal records into list", nullptr, {}};
  MemberList out{1000, "", nullptr, {}};
  for (const Json& row : records) out.Members.push_back(ConvertDataVipList(row));
  return out;
}

// Tries the key as an exact member first and turns to the keyword search only when that fails and
// the system parameter pos_vip_IsLike is "1". The list then holds one full member or several
// search rows.
MemberList GetVipListHandle(const std::string& key) {
  auto [first, member] = QueryMemberCompleteInfo(key);
  if (first.Code == 1000) return {1000, first.Msg, first.Data, {member}};
  if (member.CardNo.empty() && gfunc::FindSysParam("pos_vip_IsLike").value_or("") == "1") {
    MemberList found = QueryPageMemberBase(key);
    // 1002 marks a failure in the search or in the query after it, apart from the codes of the
    // first query.
    if (found.Code != 1000) return {1002, found.Msg, nullptr, {}, found.Unknown};
    if (found.Members.size() == 1) {
      // A search row has no balances or points, so a single hit is queried again by its card
      // number to get the full member.
      auto [again, full] = QueryMemberCompleteInfo(found.Members[0].CardNo);
      if (again.Code == 1000) return {1000, again.Msg, again.Data, {full}};
      return {1002, again.Msg, nullptr, {}, again.Unknown};
    }
    // Several hits go back as bare rows without accounts; the chosen one has to be looked up again
    // before its balance can be used.
    if (found.Members.size() > 1) return {1000, "", nullptr, found.Members};
    // No hit: the cashier gets the service's first refusal, not an empty success.
    return {first.Code, first.Msg, first.Data, {}, first.Unknown};
  }
  return {first.Code, first.Msg, first.Data, {}, first.Unknown};
}

YunVipDTOBase BatchCreateVip(const std::vector<Json>& members) {
  Json req;
  // Set up as an array first, so an empty list is sent as [] and not as null.
  req["paramObjList"] = Json::array();
  for (const Json& m : members) req["paramObjList"].push_back(m);
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  return simple(req, "/member/system-service", "/app/user/member/batchCreateMember");
}

YunVipDTOBase UpdateVip(const std::string& cardNo, const std::string& oldPassword,
                        const std::string& newPassword, const std::string& operId) {
  Json req;
  req["cardNo"] = cardNo;
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  // Both passwords are put in as given; they are protected by the encryption on the way and by
  // MaskedForLog in the log.
  req["oldPassword"] = oldPassword;
  req["newPassword"] = newPassword;
  req["operator"] = operId;
  return simple(req, "/basic-program/user-service", "/app/memberinfo/updateCardPwd");
}

YunVipDTOBase CheckCardPwd(const std::string& cardNo, const std::string& password) {
  Json req;
  req["cardNo"] = cardNo;
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  req["password"] = password;
  return simple(req, "/basic-program/user-service", "/app/memberinfo/checkCardPwd");
}

// Looks up a consume order by its number; RefundSheetScored takes the card and the points to give
// back from this answer.
YunVipDTOBase RefundQueryOrder(const std::string& orderNo) {
  Json req;
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  req["orderNo"] = orderNo;
  return simple(req, "/member/system-service", "/app/consume/order/queryOrderByNo");
}

YunVipDTOBase AddScoredOrder(const std::string& mainOrderNo, const std::string& orderNo,
                             const std::string& cardNo, int subType, double points,
                             const std::string& description, const std::string& refundOrderNo) {
  (void)mainOrderNo;  // not sent: the service keys a points order by its operate number
  Json req;
  req["branchNo"] = gvar::CurBranchNo.Get();
  req["description"] = description;
  req["cardNo"] = cardNo;
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  req["operateBy"] = gvar::CurOperId.Get();
  req["operateOrderNo"] = orderNo;
  req["operateSubType"] = subType;
  req["operateTime"] = operateTime();
  // Points are sent without a sign: -12.5 goes out as 12.5, and the direction is carried by the
  // operate type below.
  req["scored"] = std::fabs(gfunc::Round64(points, 2));
  req["status"] = 2;
  req["limitQuantityFlag"] = 0;
  req["amount"] = 0;
  req["mainOrderNo"] = "";
  req["refundOrderNo"] = refundOrderNo;
  // Sub types 101, 301 and 302 send type 1 and the others type 2, among them the 105 of a returned
  // bill. A new sub type falls into the second group unless it is added here.
  req["operateType"] = subType == 101 || subType == 301 || subType == 302 ? 1 : 2;
  req["remark"] = "";
  req["scoredOrderFlag"] = 2;
  return simple(req, "/member/scored-service", "/app/scored/order/addScoredOrder");
}

YunVipDTOBase SaveConsumeOrder(const std::string& mainOrderNo, const std::string& orderNo,
                               const std::string& cardNo, double amount, double points) {
  Json req;
  // The amount is rounded to the cent and sent in fen, 12.34 as 1234, while the points below stay
  // a decimal and, unlike in AddScoredOrder, keep their sign.
  req["amount"] = gfunc::Amountint64(gfunc::Round64(amount, 2));
  req["branchNo"] = gvar::CurBranchNo.Get();
  req["cardNo"] = cardNo;
  req["description"] = "会员消费加积分";
  req["limitQuantityFlag"] = 1;
  req["mainOrderNo"] = mainOrderNo;
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  req["operateBy"] = gvar::CurOperId.Get();
  req["operateName"] = gvar::CurOperName.Get();
  req["operateOrderNo"] = orderNo;
  req["operateSubType"] = 103;
  req["operateTime"] = operateTime();
  req["remark"] = "";
  req["scored"] = gfunc::Round64(points, 2);
  req["status"] = 2;
  req["scoredOrderFlag"] = 1;
  return simple(req, "/member/system-service", "/app/consume/order/saveConsumeOrder");
}

namespace {

// The finance order with every key in its order; the sending step fills merchant, branch,
// operator and time.
Json financeOrder() {
  Json o;
  // The first assignment fixes a key's place; later ones, here and in the callers, change the
  // value without moving it.
  for (const char* k : {"amount",          "branchNo",       "description",    "cardNo",
                        "merchantId",      "operateBy",      "operateOrderNo", "operateSubType",
                        "operateTime",     "operateType",    "payWay",         "rebateAmount",
                        "rebateEndDate",   "rechargeAmount", "status",         "limitQuantityFlag",
                        "pettyAmount",     "mainOrderNo",    "remark",         "operateName",
                        "cleanRebateFlag", "refundOrderNo"})
    o[k] = nullptr;
  // This loop and the next together cover the whole key list, so no null stays in the order; a key
  // added above must be added to one of them as well.
  for (const char* k :
       {"amount", "rebateAmount", "rechargeAmount", "pettyAmount", "merchantId", "operateSubType",
        "operateType", "payWay", "status", "limitQuantityFlag", "cleanRebateFlag"})
    o[k] = 0;
  for (const char* k :
       {"branchNo", "description", "cardNo", "operateBy", "operateOrderNo", "operateTime",
        "rebateEndDate", "mainOrderNo", "remark", "operateName", "refundOrderNo"})
    o[k] = "";
  return o;
}

// Rounds to the cent before converting, so leftovers of double arithmetic cannot shift the amount
// by one fen.
int64_t fen(double yuan) { return gfunc::Amountint64(gfunc::Round64(yuan, 2)); }

}  // namespace

int RechargePayWay(const std::string& w) {
  static const std::map<std::string, int> ways = {
      {"RMB", 11}, {"CRD", 13}, {"ZFB", 22}, {"WXP", 23}, {"QUP", 31},
      {"QZF", 32}, {"QWX", 33}, {"ZZF", 34}, {"ZVP", 4},  {"SHP", 52}};
  // Codes are matched exactly, capitals included: "WXP" gives 23, while "wxp", an empty code or an
  // unknown one gives 53.
  auto it = w.size() == 3 ? ways.find(w) : ways.end();
  return it == ways.end() ? 53 : it->second;
}

YunVipDTOBase AddFinanceOrder(Json o) {
  // Overwrites whatever the caller had in these fields, so an order is always booked under the
  // current branch and operator.
  o["merchantId"] = CurrentMemberService(false).MerchantId;
  o["branchNo"] = gvar::CurBranchNo.Get();
  o["operateBy"] = gvar::CurOperId.Get();
  o["operateName"] = gvar::CurOperName.Get();
  o["operateTime"] = operateTime();
  return simple(o, "/member/finance-service", "/app/finance/order/addFinanceOrder");
}

YunVipDTOBase RefundFinanceOrder(Json o) {
  o["merchantId"] = CurrentMemberService(false).MerchantId;
  o["branchNo"] = gvar::CurBranchNo.Get();
  o["operateBy"] = gvar::CurOperId.Get();
  // No operateName is set on this path, so an order made by financeOrder goes out with an empty
  // one.
  o["operateTime"] = operateTime();
  return simple(o, "/member/finance-service", "/app/finance/order/refundFinanceOrder");
}

// The amounts in this answer are what SavCardAddAmtUpdateRefund splits a refund by.
YunVipDTOBase RefundFinanceQueryOrder(const std::string& orderNo) {
  Json req;
  req["merchantId"] = CurrentMemberService(false).MerchantId;
  req["orderNo"] = orderNo;
  return simple(req, "/member/finance-service", "/app/finance/order/queryOrderByNo");
}

YunVipDTOBase SavCardAddAmtUpdate(const std::string& orderNo, const std::string& cardNo,
                                  double credited, double paid, const std::string& payWay,
                                  int cleanRebateFlag, const std::string& remark, int status) {
  credited = gfunc::Round64(credited, 2);
  paid = gfunc::Round64(paid, 2);
  // What was credited beyond the payment is the rebate: 120.00 credited for 100.00 paid gives
  // 20.00, sent as amount 12000, rechargeAmount 10000 and rebateAmount 2000. Signs are dropped
  // first, so a negative recharge gives the same figure, and the difference is rounded again
  // because subtracting doubles can leave a remainder.
  const double rebate = gfunc::Round64(std::fabs(credited) - std::fabs(paid), 2);
  Json o = financeOrder();
  o["amount"] = fen(credited);
  o["description"] = "储值卡充值";
  o["cardNo"] = cardNo;
  o["operateOrderNo"] = orderNo;
  o["mainOrderNo"] = orderNo;
  // The sign of the credited sum chooses the sub type.
  o["operateSubType"] = credited < 0 ? 105 : 102;
  o["operateType"] = 1;
  o["payWay"] = RechargePayWay(payWay);
  // Paying more than is credited gives no negative rebate; it is sent as 0, and the end date stays
  // empty.
  o["rebateAmount"] = rebate > 0 ? fen(rebate) : 0;
  if (rebate > 0)
    o["rebateEndDate"] = gfunc::FormatLayout(os::Now() + std::chrono::hours(24 * 30), "%Y-%m-%d");
  o["rechargeAmount"] = fen(paid);
  o["cleanRebateFlag"] = cleanRebateFlag;
  o["remark"] = remark;
  o["status"] = status;
  return AddFinanceOrder(std::move(o));
}

YunVipDTOBase SavCardSubAmtUpdate(const std::string& mainOrderNo, const std::string& orderNo,
                                  const std::string& cardNo, double rechargePart, double rebatePart,
                                  int limitQuantityFlag, int status) {
  Json o = financeOrder();
  // The total is made from the two parts, so they always agree: 30.00 and 5.50 are sent as 3550,
  // 3000 and 550. The caller decides the split; it is not compared with the balance here.
  o["amount"] = fen(gfunc::Round64(rechargePart + rebatePart, 2));
  o["rechargeAmount"] = fen(rechargePart);
  o["rebateAmount"] = fen(rebatePart);
  o["description"] = "储值卡付款";
  o["cardNo"] = cardNo;
  o["operateOrderNo"] = orderNo;
  o["mainOrderNo"] = mainOrderNo;
  o["operateSubType"] = 202;
  o["operateType"] = 2;
  o["payWay"] = 5;
  o["limitQuantityFlag"] = limitQuantityFlag;
  o["status"] = status;
  return AddFinanceOrder(std::move(o));
}

std::pair<YunVipDTOBase, double> SavCardAddAmtUpdateRefund(
    const std::string& mainOrderNo, const std::string& orderNo, const std::string& cardNo,
    double refunded, const std::string& refundedOrderNo, int64_t givenFen, int64_t rebateGivenFen) {
  // The original order is read before anything is posted; when that fails, or brings no data, the
  // query's own answer goes back and no money moves.
  YunVipDTOBase q = RefundFinanceQueryOrder(refundedOrderNo);
  if (q.Code != 1000 || q.Data.is_null()) return {q, 0};
  if (!q.Data.is_object()) return {localFailure("json: cannot unmarshal FinanceOrderDTO"), 0};
  // Figures may come as number or text; a missing one, or one of another kind, counts as 0, which
  // lowers what can be refunded.
  auto amountOf = [&](const char* k) {
    const Json& v = q.Data.contains(k) ? q.Data[k] : Json();
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return gfunc::ToFloat64(v.get<std::string>());
    return 0.0;
  };
  const double rebateRead = amountOf("rebateAmount");
  // What earlier refunds gave back is off the order: its rebate first.
  const int64_t r =
      std::max<int64_t>(0, static_cast<int64_t>(std::fabs(rebateRead)) - rebateGivenFen);
  const int64_t p = std::max<int64_t>(
      0, static_cast<int64_t>(std::fabs(amountOf("realAmount"))) - (givenFen - rebateGivenFen));
  const int64_t a =
      std::max<int64_t>(0, static_cast<int64_t>(std::fabs(amountOf("amount"))) - givenFen);
  const int64_t f = fen(refunded);
  // Refused before posting, so the outcome is certain and not marked unknown. The rebate read from
  // the order is still answered, in fen.
  if (f > a) return {localFailure("退款金额大于储值卡付款剩余金额"), rebateRead};
  int64_t rebateShare = 0, rechargeShare = 0;
  // A refund of all that remains takes both remainders as they stand, so nothing is left over on
  // either side.
  if (f == a) {
    rebateShare = r;
    rechargeShare = p;
  } else if (f > r) {
    rebateShare = r;
    rechargeShare = f - r;
  } else {
    // The rebate alone covers it: 1000 out of 2000, and the recharge share stays 0.
    rebateShare = f;
  }
  Json o = financeOrder();
  o["amount"] = f;
  o["rebateAmount"] = rebateShare;
  o["rechargeAmount"] = rechargeShare;
  o["description"] = "储值卡退款";
  o["cardNo"] = cardNo;
  o["operateOrderNo"] = orderNo;
  o["mainOrderNo"] = mainOrderNo;
  o["refundOrderNo"] = refundedOrderNo;
  o["operateSubType"] = 302;
  o["operateType"] = 3;
  return {RefundFinanceOrder(std::move(o)), rebateRead};
}

YunVipDTOBase RefundSheetScored(const std::string& srcFlowNo, const std::string& flowNo,
                                const model::TRmVipInfo& billMember,
                                const std::function<bool(const model::TRmVipAcclist&)>& store) {
  YunVipDTOBase q = RefundQueryOrder(srcFlowNo);
  // A refusal or failed query is handed back unchanged, and no points are touched.
  if (q.Code != 1000) return q;
  const Json& order = q.Data;
  // A missing or null scored or cardNo still counts as readable; only a wrong type or an answer
  // that is no object stops here.
  const bool readable =
      order.is_object() &&
      (!order.contains("scored") || order["scored"].is_number() || order["scored"].is_string() ||
       order["scored"].is_null()) &&
      (!order.contains("cardNo") || order["cardNo"].is_string() || order["cardNo"].is_null());
  if (!readable) {
    // Without the source order nothing is known of its card or points: nothing is posted.
    logger::Error("%s%+v", "按单退积分json系列化出错", "source order unreadable");
    return {1001, "按单退积分json系列化出错", q.Data};
  }
  // Stays 0 when the order names no points, and the order is then still posted with 0.
  double points = 0;
  if (order.contains("scored") && order["scored"].is_number())
    points = order["scored"].get<double>();
  if (order.contains("scored") && order["scored"].is_string())
    points = gfunc::ToFloat64(order["scored"].get<std::string>());
  points = gfunc::Round64(points, 2);
  const std::string card = order.contains("cardNo") && order["cardNo"].is_string()
                               ? order["cardNo"].get<std::string>()
                               : "";
  if (card.empty()) {
    logger::Error("%s%+v", "按单退积分json系列化出错", "source order without card");
    return {1001, "按单退积分json系列化出错", q.Data};
  }
  // The points go to the card of the source order, not to the bill's member, who may be another
  // one.
  YunVipDTOBase a = AddScoredOrder("", flowNo, card, 105, points, "按单退积分", "");
  if (a.Code == 1000) {
    model::TRmVipAcclist row;
    row.FlowNo = flowNo;
    row.CardId = card;
    // The figures of the bill's member apply only when both cards are the same; otherwise the row
    // starts from 0. With 50 points before and 12.5 taken back, it records CurNum -12.5 and
    // RemainAcc 37.5.
    const bool sameMember = billMember.CardNo == card;
    const double now = sameMember ? billMember.NowAccNum : 0;
    row.AccNum = static_cast<float>(now);
    row.CurNum = static_cast<float>(-points);
    row.RemainAcc = static_cast<float>(gfunc::Round64(now - points, 2));
    row.UseNum = static_cast<float>(sameMember ? billMember.UseNum - 1 : 0);
    // store may be empty, and calling an empty function would throw.
    if (store) store(row);
    logger::Info("计算销售单[%s]积分成功！", flowNo);
  } else {
    // A failed posting is only logged, with a text asking for the points to be entered by hand;
    // the call still answers 1000 below.
    logger::Info("计算销售单[%s]积分保存出错:%s ，请手动积分！", flowNo, a.Msg);
  }
  return {1000, q.Msg, q.Data};
}

YunVipDTOBase GetCodePayInfo(const std::string& code) {
  auto s = gfunc::CurSaleParams.Load();
  const std::string shop = s->wx_shopid;
  // Without a mall shop there is nobody to ask, so the scanned code is answered as it is.
  if (shop.empty()) return {1000, "", Json(code)};
  const bool is88 = shop.starts_with("88");
  const std::string url = s->MallServiceUrl +
                          (is88 ? "/mall/OperAtion/C?operation=getpaycodeinfo&code="
                                : "/OperAtion/C?operation=getpaycodeinfo&code=") +
                          sale::UrlEscape(code) + "&shopid=" + sale::UrlEscape(shop);
  Json body;
  body["code"] = code;
  auto r = http::PostJsonString(url, http::HttpProxy(), body.dump(), 15);
  if (!r.ok()) {
    logger::Error("%s%+v", "获取会员码异常", r.status().message());
    return {1001, "获取会员码异常，请重试。", nullptr, true};
  }
  std::string text = *r;
  // These shops answer JSON wrapped in a JSON string. Removing the escapes and the outer quotes
  // turns "{\"n\":1}" into {"n":1}.
  if (is88 || shop.starts_with("5")) {
    // The search goes on from the place just replaced; the quote put there cannot match again, so
    // the loop moves forward to the end.
    for (size_t at = text.find("\\\""); at != std::string::npos; at = text.find("\\\"", at))
      text.replace(at, 2, "\"");
    if (!text.empty() && text[0] == '"')
      text = text.size() < 2 ? "" : text.substr(1, text.size() - 2);
    return {1000, "", Json(text)};
  }
  const auto first = text.find_first_not_of(" \t\r\n");
  // Trimmed before the comparison below, so an "error" followed by a line break is still
  // recognised and a body of blanks counts as empty.
  text = first == std::string::npos
             ? ""
             : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
  if (text.empty() || text == "error")
    return {1001, "扫码获取会员卡号失败！条码无效或过期，请在手机上刷新会员码后再重新扫码!",
            nullptr};
  return {1000, "", Json(text)};
}

}  // namespace zavropos::vip
