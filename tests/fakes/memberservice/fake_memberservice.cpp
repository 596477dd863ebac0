// The cloud member service fake: the envelope, members, passwords and orders.
#include "tests/fakes/memberservice/fake_memberservice.h"

#include <cmath>
#include <mutex>

#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {

namespace {

Reply json(const Json& body) { return Reply{200, body.dump(), "application/json; charset=utf-8"}; }
Json ok(Json data = nullptr) {
  return Json{{"returnCode", 1000}, {"message", "操作成功"}, {"dataInfo", std::move(data)}};
}
Json fail(int code, const std::string& msg) {
  return Json{{"returnCode", code}, {"message", msg}, {"dataInfo", nullptr}};
}
std::string text(const Json& o, const char* k) {
  if (!o.is_object() || !o.contains(k)) return "";
  if (o[k].is_string()) return o[k].get<std::string>();
  if (o[k].is_number()) return o[k].dump();
  return "";
}

}  // namespace

FakeMemberService::FakeMemberService(int64_t merchantId, std::string key, std::string iv)
    : merchantId_(merchantId), key_(std::move(key)), iv_(std::move(iv)) {
  for (const char* p :
       {kQueryMember, kPageMembers, kCreateMembers, kUpdatePassword, kCheckPassword, kAddFinance,
        kRefundFinance, kQueryFinance, kQueryConsume, kAddScored, kSaveConsume}) {
    Route("POST", p, [this, path = std::string(p)](const Received& r) { return serve(path, r); });
  }
  // For the browser tests: a card's ledger and balance ("/fake/ledger?card=").
  Route("GET", "/fake/ledger", [this](const Received& r) {
    auto it = r.params.find("card");
    const std::string card = it == r.params.end() ? "" : it->second;
    Json body{{"ledger", Ledger(card)}, {"balanceFen", BalanceFen(card)}};
    return Reply{200, body.dump(), "application/json; charset=utf-8"};
  });
  Start();
}

FakeMemberService::~FakeMemberService() { Stop(); }

std::string FakeMemberService::ServiceBase() const {
  std::string b = BaseUrl();
  if (!b.empty() && b.back() == '/') b.pop_back();
  return b;
}

void FakeMemberService::AddMember(const Member& m) {
  std::lock_guard lock(DataMutex());
  members_[m.cardNo] = m;
}

double FakeMemberService::Points(const std::string& cardNo) const {
  std::lock_guard lock(DataMutex());
  auto it = members_.find(cardNo);
  return it == members_.end() ? 0 : it->second.points;
}

int64_t FakeMemberService::BalanceFen(const std::string& cardNo) const {
  std::lock_guard lock(DataMutex());
  auto it = members_.find(cardNo);
  return it == members_.end() ? 0 : it->second.balanceFen;
}

int64_t FakeMemberService::RebateFen(const std::string& cardNo) const {
  std::lock_guard lock(DataMutex());
  auto it = members_.find(cardNo);
  return it == members_.end() ? 0 : it->second.rebateFen;
}

std::vector<Json> FakeMemberService::Ledger(const std::string& cardNo) const {
  std::lock_guard lock(DataMutex());
  auto it = ledger_.find(cardNo);
  return it == ledger_.end() ? std::vector<Json>{} : it->second;
}

void FakeMemberService::FailAfterApply(const std::string& path, int status, int times) {
  std::lock_guard lock(DataMutex());
  afterApply_[path] = {status, status == 200 ? "<html>{busy" : "", times};
}

void FakeMemberService::AnswerAfterApply(const std::string& path, const std::string& body,
                                         int times) {
  std::lock_guard lock(DataMutex());
  afterApply_[path] = {200, body, times};
}

std::vector<Json> FakeMemberService::Opened(const std::string& path) const {
  std::lock_guard lock(DataMutex());
  auto it = opened_.find(path);
  return it == opened_.end() ? std::vector<Json>{} : it->second;
}

int FakeMemberService::ScoredOrders() const {
  std::lock_guard lock(DataMutex());
  return static_cast<int>(scoredOrders_.size());
}

void FakeMemberService::Refuse(const std::string& path, int code, const std::string& message,
                               int times) {
  std::lock_guard lock(DataMutex());
  refusals_[path] = {fail(code, message), times};
}

void FakeMemberService::ForgetPointsOrders() {
  std::lock_guard lock(DataMutex());
  scoredOrders_.clear();
  consumeOrders_.clear();
}

void FakeMemberService::AddConsumeOrder(const std::string& orderNo, const std::string& cardNo,
                                        double scored) {
  std::lock_guard lock(DataMutex());
  consumeOrders_[orderNo] = Json{{"accountId", "1"},
                                 {"amount", "0"},
                                 {"branchNo", ""},
                                 {"cardNo", cardNo},
                                 {"merchantId", std::to_string(merchantId_)},
                                 {"operateSubType", 103},
                                 {"scored", scored}};
}

Json FakeMemberService::complete(const Member& m) const {
  Json card{{"cardNo", m.cardNo},
            {"levelNo", m.levelNo},
            {"levelName", m.levelName},
            {"memberName", m.name},
            {"memberMobile", m.mobile},
            {"memberSex", 1},
            {"status", m.status},
            {"startDate", 1704038400000},
            {"endDate", m.endDateMillis},
            {"issuedDate", 1704038400000},
            {"limitQuantity", m.limitQuantity},
            {"memberFee", 0},
            {"branchNo", "0001"},
            {"branchName", "样例门店"},
            {"password", m.password},
            {"salt", m.password.empty() ? "" : "s1"},
            {"operateId", m.operateId}};
  Json info{{"birthFlag", 1}, {"memberBirthday", 631152000000}, {"telephone", m.mobile}};
  Json level{{"levelNo", m.levelNo},
             {"preferentialItem", m.preferentialItem},
             {"preferentialWay", m.preferentialWay},
             {"preferentialDiscount", 95},
             {"financeAbility", 1},
             {"scoredAbility", m.scoredAbility},
             {"scoredPay", 1}};
  const std::string fen = std::to_string(m.balanceFen), rebate = std::to_string(m.rebateFen);
  const std::string all = std::to_string(m.balanceFen + m.rebateFen);
  Json finance{{"balance", all},          {"rechargeBalance", fen}, {"pettyBalance", "0"},
               {"rechargeAmount", fen},   {"consumeAmount", "0"},   {"rebateAmount", rebate},
               {"rebateBalance", rebate}, {"rebateEndDate", 0},     {"consumeQuantity", 0}};
  Json scored{{"surplusScore", m.points}, {"accruedScore", m.points}, {"haveUsedScore", 0}};
  return Json{{"financeAccount", finance},
              {"memberCard", card},
              {"memberInfo", info},
              {"memberLevel", level},
              {"scoredAccount", scored}};
}

Reply FakeMemberService::serve(const std::string& path, const Received& r) {
  Json envelope = Json::parse(r.body, nullptr, false);
  std::lock_guard lock(DataMutex());
  if (!envelope.is_object() || !envelope.contains("merchantId") ||
      !envelope["merchantId"].is_number_integer() ||
      envelope["merchantId"].get<int64_t>() != merchantId_)
    return json(fail(4001, "商户不存在"));
  auto plain = crypto::AesDecrypt(text(envelope, "data"), key_, iv_);
  if (!plain.ok()) return json(fail(4001, "数据解密失败"));
  Json business = Json::parse(*plain, nullptr, false);
  if (!business.is_object() || !business.contains("paramData"))
    return json(fail(4001, "数据解密失败"));
  opened_[path].push_back(business);
  if (auto it = refusals_.find(path); it != refusals_.end() && it->second.second != 0) {
    Json refusal = it->second.first;
    if (--it->second.second == 0) refusals_.erase(it);
    return json(refusal);
  }
  Json answered = answer(path, business["paramData"]);
  if (auto it = afterApply_.find(path); it != afterApply_.end() && it->second.times != 0) {
    const AfterApply instead = it->second;
    if (--it->second.times == 0) afterApply_.erase(it);
    if (instead.status == 200)
      return Reply{200, instead.body,
                   instead.body.starts_with("<") ? "text/html" : "application/json; charset=utf-8"};
    return Reply{instead.status, "fake failure " + std::to_string(instead.status), "text/plain"};
  }
  return json(answered);
}

Json FakeMemberService::answer(const std::string& path, const Json& p) {
  auto find = [&](const std::string& key) -> Member* {
    for (auto& [card, m] : members_)
      if (card == key || (!m.mobile.empty() && m.mobile == key)) return &m;
    return nullptr;
  };
  if (path == kQueryMember) {
    Member* m = find(text(p, "cardNo"));
    if (!m) return fail(2001, "未查询到会员信息");
    return ok(complete(*m));
  }
  if (path == kPageMembers) {
    Json rows = Json::array();
    const std::string k = text(p, "keyword");
    for (auto& [card, m] : members_)
      if (!k.empty() &&
          (card.find(k) != std::string::npos || m.mobile.find(k) != std::string::npos ||
           m.name.find(k) != std::string::npos))
        rows.push_back(Json{{"cardNo", card},
                            {"memberMobile", m.mobile},
                            {"memberName", m.name},
                            {"levelNo", m.levelNo},
                            {"status", m.status},
                            {"endDate", m.endDateMillis}});
    return Json{{"returnCode", 1000}, {"message", ""}, {"records", rows}};
  }
  if (path == kCreateMembers) {
    for (const Json& d : p.value("paramObjList", Json::array())) {
      Member m;
      m.cardNo = text(d, "cardNo");
      m.mobile = text(d, "memberMobile");
      m.name = text(d, "memberName");
      m.levelNo = text(d, "levelNo");
      if (m.cardNo.empty()) return fail(3001, "卡号不能为空");
      if (members_.count(m.cardNo)) return fail(3002, "会员已存在");
      members_[m.cardNo] = m;
    }
    return ok();
  }
  if (path == kUpdatePassword) {
    Member* m = find(text(p, "cardNo"));
    if (!m) return fail(2001, "未查询到会员信息");
    if (m->password != text(p, "oldPassword")) return fail(3003, "原密码错误");
    m->password = text(p, "newPassword");
    return ok();
  }
  if (path == kCheckPassword) {
    Member* m = find(text(p, "cardNo"));
    if (!m) return fail(2001, "未查询到会员信息");
    if (m->password != text(p, "password")) return fail(3003, "密码错误");
    return ok();
  }
  if (path == kAddScored) {
    const std::string no = text(p, "operateOrderNo");
    if (auto it = scoredOrders_.find(no); it != scoredOrders_.end()) return ok(it->second);
    Member* m = find(text(p, "cardNo"));
    if (!m) return fail(2001, "未查询到会员信息");
    const double scored = p.value("scored", 0.0);
    const int type = p.value("operateType", 0);
    m->points += type == 1 ? scored : -scored;
    scoredOrders_[no] = p;
    return ok(p);
  }
  if (path == kSaveConsume) {
    const std::string no = text(p, "operateOrderNo");
    if (auto it = consumeOrders_.find(no); it != consumeOrders_.end()) return ok(it->second);
    Member* m = find(text(p, "cardNo"));
    if (!m) return fail(2001, "未查询到会员信息");
    m->points += p.value("scored", 0.0);
    consumeOrders_[no] = p;
    return ok(p);
  }
  if (path == kQueryConsume || path == kQueryFinance) {
    auto& book = path == kQueryConsume ? consumeOrders_ : financeOrders_;
    auto it = book.find(text(p, "orderNo"));
    if (it == book.end()) return fail(2002, "未查询到订单");
    return ok(it->second);
  }
  if (path == kAddFinance || path == kRefundFinance) {
    const std::string no = text(p, "operateOrderNo");
    if (auto it = financeOrders_.find(no); it != financeOrders_.end()) return ok(it->second);
    Member* m = find(text(p, "cardNo"));
    if (!m) return fail(2001, "未查询到会员信息");
    if (m->status != 1) return fail(3005, "会员卡状态异常");
    const int64_t amount = p.value("amount", int64_t{0});
    const int64_t rebate = p.value("rebateAmount", int64_t{0});
    const int type = p.value("operateType", 0);
    if (type == 2) {
      if (rebate > m->rebateFen || amount - rebate > m->balanceFen) return fail(3004, "余额不足");
      m->rebateFen -= rebate;
      m->balanceFen -= amount - rebate;
    } else if (type == 3) {
      m->rebateFen += rebate;
      m->balanceFen += amount - rebate;
    } else {
      m->balanceFen += amount;
    }
    ledger_[m->cardNo].push_back(p);
    Json order = p;
    order["realAmount"] = std::to_string(p.value("rechargeAmount", int64_t{0}));
    order["balance"] = std::to_string(m->balanceFen);
    financeOrders_[no] = order;
    return ok(order);
  }
  return fail(4004, "未知接口");
}

}  // namespace zavropos::fakes
