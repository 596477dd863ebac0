// The cloud platform's member base: the platform member call, the member look-up and search, their
// conversion into the till's member record, and the slots of CyVipBaseImpl built on them.
#include <cstdio>
#include <map>
#include <optional>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/member_codes.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {
namespace {

using model::ResultData;
using model::TRmVipInfo;
using sale::CloudReply;

void box(const std::string& text) {
  if (sale::Pages) sale::Pages->MsgBox(text, "OK", "OK");
}

// The trace lines go to standard output as one write each, so two calls never mix their lines.
void trace(const std::string& head, const Json& body) {
  const std::string line = head + sale::CloudJsonText(CyMaskedForTrace(body)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

bool secretKey(const std::string& k) {
  static const char* const kKeys[] = {"Password",        "MemberPwd",  "TenantCode",
                                      "SavingRemainAmt", "RealAmount", "MemberRemainAmount",
                                      "PayPassword",     "OldPass",    "NewPass"};
  for (const char* s : kKeys)
    if (k == s) return true;
  return false;
}

void maskInPlace(Json& v) {
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      // An empty text tells nothing and stays, so a trace shows whether a password was sent.
      const bool empty = it.value().is_null() || (it.value().is_string() && it.value().empty());
      if (secretKey(it.key()) && !empty) {
        it.value() = "******";
      } else {
        maskInPlace(it.value());
      }
    }
  } else if (v.is_array()) {
    for (auto& e : v) maskInPlace(e);
  }
}

const Json& field(const Json& o, const char* k) {
  static const Json kNull;
  if (!o.is_object()) return kNull;
  auto it = o.find(k);
  return it == o.end() ? kNull : *it;
}
std::string text(const Json& o, const char* k) {
  const Json& v = field(o, k);
  return v.is_string() ? v.get<std::string>() : "";
}
// Any JSON value as the till's text of it (a number in decimal, a text itself, null "").
std::string anyText(const Json& o, const char* k) {
  return gfunc::ToString(gfunc::Loose::FromJson(field(o, k)));
}
int64_t whole(const Json& o, const char* k) {
  const Json& v = field(o, k);
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) return static_cast<int64_t>(v.get<double>());
  return 0;
}
// A platform figure sent as a 32-bit float, widened as its shortest decimal.
double figure(const Json& o, const char* k) {
  const Json& v = field(o, k);
  if (!v.is_number()) return 0;
  return gfunc::ToFloat64(gfunc::FloatText(static_cast<float>(v.get<double>())));
}

void sexOf(TRmVipInfo& m, const std::string& sex) {
  m.VipSex = sex == "W" ? "女" : sex == "M" ? "男" : "未设置";
}

void statusOf(TRmVipInfo& m, const std::string& status) {
  static const std::map<std::string, std::pair<const char*, const char*>> kStatus = {
      {"0", {"1", "正常"}},
      {"1", {"2", "挂失"}},
      {"2", {"3", "停用"}},
      {"3", {"5", "作废"}},
      {"4", {"4", "解绑"}}};
  auto it = kStatus.find(status);
  m.CardStatus = it == kStatus.end() ? "" : it->second.first;
  m.CardStatusName = it == kStatus.end() ? "正常" : it->second.second;
}

void schemeOf(TRmVipInfo& m, const std::string& scheme) {
  static const std::map<std::string, std::pair<const char*, const char*>> kScheme = {
      {"D", {"0", ""}},  {"P", {"1", "0"}}, {"2", {"1", "1"}},
      {"3", {"1", "2"}}, {"4", {"1", "3"}}, {"5", {"1", "4"}}};
  auto it = kScheme.find(scheme);
  if (it == kScheme.end()) return;
  m.SaleWay = it->second.first;
  m.PriceType = it->second.second;
}

// The fields both conversions share.
TRmVipInfo commonRecord(const Json& member) {
  TRmVipInfo m;
  m.CardId = std::to_string(whole(member, "Id"));
  m.CardNo = text(member, "CardNo");
  if (m.CardNo.empty()) m.CardNo = text(member, "Code");
  m.VipName = text(member, "Name");
  sexOf(m, text(member, "Sex"));
  m.VipTel = m.Mobile = text(member, "Phone");
  m.VipEmail = text(member, "Email");
  m.VipAdd = text(member, "Address");
  m.BthFlag = "公历";
  m.Birthday = text(member, "Birthday");
  m.VipStartDate = "2000-12-30";
  m.VipEndDate = text(member, "ValidityDate");
  m.NowAccNum = gfunc::Round64(figure(member, "RemainScore"), 2);
  m.AccNum = gfunc::Round64(figure(member, "AccountScore"), 2);
  m.Pass = text(member, "Password");
  // The platform may keep the password to itself and only say that there is one: the pages ask
  // for it all the same, and the platform checks it.
  if (const Json& has = field(member, "HasPassword");
      m.Pass.empty() && has.is_boolean() && has.get<bool>())
    m.Pass = "******";
  m.FatherCard = text(member, "ParentMemberCode");
  m.Memo = text(member, "Remarks");
  m.SaleId = anyText(member, "SalesmanId");
  const Json& byScore = field(member, "IsPaidByScore");
  m.AccPay = byScore.is_boolean() && byScore.get<bool>() ? 1 : 2;
  statusOf(m, text(member, "Status"));
  m.IsValidity = true;
  return m;
}

// The texts of the two look-ups.
const CyFailureTexts kInfoTexts{"", "获取会员信息异常：连接不上会员服务器，请等网络稳定后重试！",
                                "获取会员信息异常：请检查网络，稍后重试！",
                                "获取会员信息异常：数据异常，请稍后重试！"};
const CyFailureTexts kQueryTexts{"模糊获取会员信息异常：查询数据太多，请输入更精确的会员信息！",
                                 "模糊获取会员信息异常：连接不上会员服务器，请等网络稳定后重试！",
                                 "模糊获取会员信息异常：请检查网络，稍后重试！",
                                 "模糊获取会员异常：数据异常，请稍后重试！"};

std::string notFound(const std::string& code) {
  return "未查询到会员卡号：[" + code + "]的会员卡!";
}

// Opens a member's sealed balance; nullopt (and the error logged) when it is absent, no text, or
// does not open.
std::optional<double> openBalance(const Json& member, const std::string& key) {
  const Json& sealed = field(member, "SavingRemainAmt");
  if (sealed.is_null()) {
    logger::Error("%s", "会员卡的储值余额为nil");
    return std::nullopt;
  }
  if (!sealed.is_string()) {
    logger::Error("%s", "会员卡的储值余额不是文本");
    return std::nullopt;
  }
  auto opened = crypto::AesDecrypt(sealed.get<std::string>(), key, key);
  if (!opened.ok()) {
    logger::Error("%s%+v", "会员卡的储值余额解密失败", WithStack(opened.status()));
    return std::nullopt;
  }
  return gfunc::ToFloat64(*opened);
}

bool isMember(const Json& data) {
  return whole(field(data, "Member"), "Id") > 0 && whole(field(data, "MemberCategory"), "Id") > 0;
}

Status memberRequest(Json& r, const std::string& code, int isList) {
  r["MemberCode"] = code;
  r["MemberPwd"] = "";
  r["isPassWord"] = "N";
  r["Phone"] = "";
  r["Islist"] = isList;
  r["MemberId"] = int64_t{0};
  r["UserId"] = "";
  return Status();
}

}  // namespace

Json CyMaskedForTrace(const Json& value) {
  Json copy = value;
  maskInPlace(copy);
  return copy;
}

CyCallResult CyMemberCall(const std::string& action, const std::string& traceName,
                          const CyFields& fields, const CyFailureTexts& texts, int timeoutSeconds,
                          bool common) {
  CyCallResult out;
  // A till bound to no platform session (the back-office flavour) sends nothing.
  if (!sale::Cloud) {
    logger::Error("%s", "没有云平台会话,未发送 " + action);
    out.msg = texts.network;
    return out;
  }
  std::string key;
  CloudReply r = sale::PostCloudAction(
      action,
      [&](const sale::CloudSession& session) -> Result<Json> {
        Json record = sale::CloudRecord(session);
        key.clear();
        if (common) {
          auto tenant = sale::MakeTenantCode(session);
          if (!tenant.ok()) return tenant.status();
          key = tenant->requestKey;
          record["TenantCode"] = tenant->code;
          record["PKV"] = "20240101";
          record["SessionVersion"] = 1;
        }
        if (Status st = fields(record, key); !st.ok()) return st;
        trace("请求 " + traceName + ":", record);
        return record;
      },
      timeoutSeconds, true);
  out.kind = r.kind;
  out.detail = r.message;
  switch (r.kind) {
    case CloudReply::Kind::Transport: {
      logger::Error("%s%+v", r.message, WithStack(r.error));
      if (r.transport == http::TransportKind::TimeOut && !texts.timeout.empty())
        out.msg = texts.timeout;
      else if (r.transport == http::TransportKind::NoConnection)
        out.msg = texts.tcp;
      else
        out.msg = texts.network;
      return out;
    }
    case CloudReply::Kind::Empty:
    case CloudReply::Kind::Undecodable:
      logger::Error("%s%+v", r.message.empty() ? "返回为空" : r.message, WithStack(r.error));
      out.msg = texts.unreadable;
      return out;
    case CloudReply::Kind::Refused:
      trace("返回 " + traceName + ":", Json{{"Code", r.code}, {"Message", r.message}});
      out.msg = r.message;
      return out;
    case CloudReply::Kind::Accepted:
      break;
  }
  trace("返回 " + traceName + ":", Json{{"Code", 0}, {"Data", r.data}});
  out.ok = true;
  out.data = std::move(r.data);
  out.key = std::move(key);
  return out;
}

TRmVipInfo CyMemberRecord(const Json& member, const Json& category, double balance,
                          const CyVipInfoStyle& style) {
  TRmVipInfo m = commonRecord(member);
  m.CardType = text(category, "Code");
  m.CardTypeName = text(category, "Name");
  m.ResidualAmt = balance;
  m.BranchNo = std::to_string(whole(member, "OpenBranchId"));
  m.BranchName = text(member, "OpenBranchName");
  m.SavFlag = text(category, "IsSaving") == "Y" ? 1 : 2;
  m.AccFlag = text(category, "IsCountScore") == "Y" ? 1 : 2;
  const int64_t rate = whole(category, "DiscountRate");
  m.Discount = rate > 0 ? gfunc::Round(static_cast<float>(rate) / 100.0f, 2) : 0.0f;
  schemeOf(m, text(category, "Scheme"));
  if (style.receipt) {
    m.UseNum = 99999;
    m.ConsumAmt = gfunc::Amountfloat64(static_cast<int64_t>(figure(member, "ConsumeAmt")));
    m.ConsumCount = static_cast<int32_t>(figure(member, "ConsumeCount"));
  }
  return m;
}

TRmVipInfo CyListMemberRecord(const Json& member) {
  TRmVipInfo m = commonRecord(member);
  m.CardType = std::to_string(whole(member, "MemberCategoryId"));
  m.CardTypeName = text(member, "MemberCategoryName");
  m.BranchNo = anyText(member, "OperBranchId");
  m.BranchName = anyText(member, "BranchName");
  m.SavFlag = 2;
  m.AccFlag = 2;
  return m;
}

std::pair<ResultData, TRmVipInfo> VipInfo(const std::string& code, const CyVipInfoStyle& style) {
  // The receipts show no failure: the error log keeps it.
  auto fail = [&](std::string msg) {
    if (style.receipt) logger::Error("%s", msg);
    return std::pair<ResultData, TRmVipInfo>{ResultData{400, std::move(msg), nullptr}, {}};
  };
  CyFailureTexts texts = kInfoTexts;
  if (style.receipt)
    texts = {"", "获取会员信息异常：", "获取会员信息异常：", "获取会员信息json反序列化出错"};
  CyCallResult c = CyMemberCall(
      "member/info", "member/info",
      [&](Json& r, const std::string&) { return memberRequest(r, code, 0); }, texts,
      style.timeoutSeconds);
  if (!c.ok) {
    // The receipts' texts name the error itself.
    if (style.receipt && c.kind != CloudReply::Kind::Refused) c.msg += c.detail;
    return fail(c.msg);
  }
  if (!isMember(c.data))
    return fail(style.receipt ? "查询不到会员卡号：[" + code + "]的会员卡!" : notFound(code));
  auto balance = openBalance(c.data["Member"], c.key);
  if (!balance) return fail("[" + code + "]会员卡的储值余额解密失败!");
  TRmVipInfo m = CyMemberRecord(c.data["Member"], c.data["MemberCategory"], *balance, style);
  return {ResultData{200, "", model::ToJson(m)}, m};
}

std::pair<ResultData, std::vector<TRmVipInfo>> VipList(const std::string& key) {
  CyCallResult c = CyMemberCall(
      "member/query", "member/query",
      [&](Json& r, const std::string&) { return memberRequest(r, key, 1); }, kQueryTexts);
  if (!c.ok) return {ResultData{400, c.msg, nullptr}, {}};
  std::vector<TRmVipInfo> list;
  for (const auto& e : field(c.data, "MemberList"))
    if (whole(e, "Id") > 0) list.push_back(CyListMemberRecord(e));
  if (!list.empty()) return {ResultData{200, "", nullptr}, list};
  if (isMember(c.data)) {
    auto balance = openBalance(c.data["Member"], c.key);
    if (!balance) return {ResultData{400, "[" + key + "]会员卡的储值余额解密失败!", nullptr}, {}};
    list.push_back(CyMemberRecord(c.data["Member"], c.data["MemberCategory"], *balance));
    return {ResultData{200, "", nullptr}, list};
  }
  return {ResultData{400, notFound(key), nullptr}, {}};
}

std::pair<YunVipDTOBase, TRmVipInfo> CyVipBaseImpl::GetVipInfo(const std::string& code) {
  auto [a, m] = VipInfo(code);
  if (a.Code == 200) return {{200, "", a.Data}, m};
  return {{400, a.Msg, nullptr}, m};
}

namespace {

// The whole record of a member a search found, by its card number: none when the platform does
// not answer with that member.
std::optional<TRmVipInfo> fullRecord(const TRmVipInfo& entry) {
  if (entry.CardNo.empty()) return std::nullopt;
  auto [a, m] = VipInfo(entry.CardNo);
  if (a.Code != 200 || m.CardId.empty() || m.CardId != entry.CardId) return std::nullopt;
  return m;
}

}  // namespace

ResultData CyVipBaseImpl::GetVipList(const std::string& key) {
  // 1.–3. The member of the code, else the search.
  auto [info, member] = VipInfo(key);
  std::string lastMsg = info.Msg;
  std::vector<TRmVipInfo> result;
  bool fromList = false;
  bool candidate = false;
  if (info.Code == 200 && !member.CardId.empty()) {
    candidate = true;
  } else {
    auto [found, list] = VipList(key);
    if (found.Code != 200) {
      box(found.Msg);
      return {400, info.Msg, nullptr};
    }
    if (list.size() == 1 && list[0].CardType.empty()) {
      auto [again, m2] = VipInfo(key);
      if (again.Code != 200) return {again.Code, again.Msg, nullptr};
      lastMsg = again.Msg;
      member = m2;
      candidate = true;
    } else if (auto full = list.size() == 1 ? fullRecord(list[0]) : std::nullopt) {
      // A list entry carries no balance: the one member found is read whole, so the pages show
      // the platform's balance whatever the member was found by.
      member = std::move(*full);
      candidate = true;
    } else {
      result = std::move(list);
      fromList = true;
    }
  }
  // 4. A candidate must be a valid card; its payment password stays with the till unless the
  // pages ask for it, and then only as "there is one".
  if (candidate) {
    if (member.CardStatus != "1")
      return {400,
              "会员卡号：" + member.CardNo + " 状态为：" + member.CardStatusName +
                  " 不是有效的会员卡,请重新输入！",
              model::ToJson(WithoutPassword(member))};
    result = {member};
  }
  // 5.–6. Member types by their platform id, and the branch.
  std::map<std::string, std::string> types;
  model::TBdBranchInfo branch;
  if (auto item = db::ItemDb()) {
    auto rows = item->Select<model::TRmVipType>("select * FROM t_rm_vip_type ");
    if (rows.ok()) {
      for (const auto& t : *rows) types[std::to_string(t.PkId)] = t.TypeId;
    } else {
      logger::Error("%s%+v", "获取会员类别出错：" + rows.status().message(),
                    WithStack(rows.status()));
    }
    auto b = item->Select<model::TBdBranchInfo>(
        "select * from t_bd_branch_info order by branch_no limit 1");
    if (b.ok() && !b->empty()) {
      branch = (*b)[0];
    } else if (!b.ok()) {
      logger::Error("%s%+v", "获取门店信息出错：" + b.status().message(), WithStack(b.status()));
    }
  }
  // 7.–8.
  Json list = Json::array();
  for (TRmVipInfo m : result) {
    if (fromList) {
      auto it = types.find(m.CardType);
      if (it != types.end()) m.CardType = it->second;
    }
    m.BranchNo = m.BranchNo == std::to_string(branch.PkId) ? branch.BranchNo : "";
    // A member with a payment password must give it, or the platform refuses every stored-value
    // payment: the pages are told there is one whatever the parameter says.
    m = WithoutPassword(std::move(m));
    list.push_back(model::ToJson(m));
  }
  return {200, lastMsg, list};
}

}  // namespace zavropos::vip
