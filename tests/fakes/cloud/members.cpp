// The platform's member actions on the cloud platform fake.
#include "tests/fakes/cloud/members.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::fakes {

// Keeps members, categories, recharge offers and credited bill numbers in one shared state and
// plays the member actions against it. The constructor registers handlers that each hold a
// shared_ptr to that state, so they go on working after the FakeCloudMembers object is gone.
// Balances move in two places: a saving request adds to one, and the first commit of a bill takes
// its stored-value lines off. The handlers, the test's setters and its readers all take the
// state's lock. Balances are sent encrypted under the key that came with the request.
struct FakeCloudMembers::State {
  mutable std::mutex lock;
  std::map<int64_t, CloudMemberCategory> categories;
  std::vector<CloudMember> members;
  Json offers = Json::array();
  // Bill numbers whose recharge has been added to a balance; a number found here is not credited
  // again.
  std::set<std::string> credited;
};

namespace {

using Json = nlohmann::ordered_json;
using State = FakeCloudMembers::State;

Reply reply(const Json& data, int code = 0, const std::string& message = "") {
  Json j{
      {"ErrorCode", ""}, {"ModifyTime", ""}, {"Code", code}, {"Message", message}, {"Data", data}};
  return Reply{200, j.dump(), "application/json"};
}

std::string money(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// The key is passed for both arguments after the text, and the handlers decrypt the same way, so
// the two sides have to change together. If encryption fails, the reply still goes out with a
// fixed marker in place of the amount.
std::string seal(const std::string& plain, const std::string& key) {
  auto s = crypto::AesEncrypt(plain, key, key);
  return s.ok() ? *s : std::string("not-sealed");
}

std::string textOf(const Json& b, const char* k) {
  return b.is_object() && b.contains(k) && b[k].is_string() ? b[k].get<std::string>() : "";
}

Json categoryJson(const CloudMemberCategory& c) {
  return {{"Id", c.id},
          {"Code", c.code},
          {"Name", c.name},
          {"Scheme", c.scheme},
          {"DiscountRate", c.discountRate},
          {"IsCountScore", c.isCountScore},
          {"IsSaving", c.isSaving},
          {"UpdateTime", nullptr}};
}

Json memberJson(const State& s, const CloudMember& m, const std::string& key) {
  // A member may point to a category that was never added; its name is then sent empty. The caller
  // must hold the state's lock.
  auto cat = s.categories.find(m.categoryId);
  return {{"Id", m.id},
          {"Code", m.code},
          {"CardNo", m.cardNo},
          {"Name", m.name},
          {"PinYin9Code", ""},
          {"FirstPinYin9Code", ""},
          {"MemberCategoryId", m.categoryId},
          {"MemberCategoryName", cat == s.categories.end() ? "" : cat->second.name},
          {"Address", ""},
          {"Remarks", ""},
          {"Sex", m.sex},
          {"Birthday", m.birthday},
          {"Phone", m.phone},
          {"Email", ""},
          {"AccountScore", m.accountScore},
          {"RemainScore", m.remainScore},
          {"SavingRemainAmt", seal(money(m.balance), key)},
          {"Status", m.status},
          {"HasPassword", !m.password.empty()},
          {"Password", m.password},
          {"IsWriteCard", "N"},
          {"IsPaidByScore", false},
          {"ValidityDate", ""},
          {"UpdateTime", nullptr},
          {"OperBranchName", m.openBranchName},
          {"OpenBranchId", m.openBranchId},
          {"OpenBranchName", m.openBranchName},
          {"BranchName", m.openBranchName},
          {"OperBranchId", m.openBranchId},
          {"ParentMemberCode", ""},
          {"ChangePurse", 0},
          {"SalesmanId", nullptr},
          {"SalesmanName", ""},
          {"UserId", ""},
          {"WeChatOfficialAccountOpenID", ""},
          {"ConsumeAmt", m.consumeAmt},
          {"ConsumeCount", m.consumeCount}};
}

// "Not found" is told by Id 0 under Code 0, not by an error code.
Json emptyMember() {
  return {{"MemberCategory", {{"Id", 0}}},
          {"Member", {{"Id", 0}}},
          {"MemberPropertySettingList", Json::array()}};
}

// Reads the id as hexadecimal, so "dbba1" finds member 900001. Empty or non-hex text makes stoull
// throw and counts as no member. The pointer is good only while the caller holds the lock, because
// adding a member may move the vector.
CloudMember* byHex(State& s, const std::string& hex) {
  int64_t id = 0;
  try {
    id = static_cast<int64_t>(std::stoull(hex, nullptr, 16));
  } catch (...) {
    return nullptr;
  }
  for (auto& m : s.members)
    if (m.id == id) return &m;
  return nullptr;
}

double amountOf(const std::string& t) {
  try {
    return std::stod(t);
  } catch (...) {
    return 0;
  }
}

}  // namespace

FakeCloudMembers::FakeCloudMembers(FakeCloudPlatform& platform)
    : state_(std::make_shared<State>()) {
  // The handlers capture this copy of the pointer and not `this`, which is what lets them outlive
  // the object.
  auto s = state_;
  platform.Serve("member/info", [s](const CloudRequest& r) {
    std::lock_guard lock(s->lock);
    const std::string code = textOf(r.body, "MemberCode");
    for (const auto& m : s->members) {
      // An empty code is refused first, or it would match a member whose code or card number is
      // empty.
      if (code.empty() || (m.code != code && m.cardNo != code)) continue;
      auto cat = s->categories.find(m.categoryId);
      return reply({{"MemberCategory",
                     cat == s->categories.end() ? Json{{"Id", 0}} : categoryJson(cat->second)},
                    {"Member", memberJson(*s, m, r.requestKey)},
                    {"MemberPropertySettingList", Json::array()}});
    }
    return reply(emptyMember());
  });
  platform.Serve("member/query", [s](const CloudRequest& r) {
    std::lock_guard lock(s->lock);
    const std::string key = textOf(r.body, "MemberCode");
    Json list = Json::array();
    // Wider than member/info: the key may also be a phone number or any part of a name, so several
    // members can match. An empty key must be kept out, since every name contains the empty
    // string.
    for (const auto& m : s->members)
      if (!key.empty() && (m.code == key || m.cardNo == key || m.phone == key ||
                           m.name.find(key) != std::string::npos))
        list.push_back(memberJson(*s, m, r.requestKey));
    // Only MemberList is filled in; Member and MemberCategory keep Id 0 even when there are
    // matches.
    Json data = emptyMember();
    data["MemberList"] = list;
    return reply(data);
  });
  platform.Serve("member/getmemberremainamount", [s](const CloudRequest& r) {
    std::lock_guard lock(s->lock);
    CloudMember* m = byHex(*s, textOf(r.body, "HexMemberId"));
    if (!m) return reply(nullptr, 1, "会员不存在");
    return reply({{"MemberRemainAmount", seal(money(m->balance), r.requestKey)},
                  {"RemainScore", m->remainScore},
                  {"HasPassword", !m->password.empty()},
                  {"ExchangeScoreForPaying", 0},
                  {"ExchangeScoreWorthAmount", 0},
                  {"MaximumUsageRatio", nullptr}});
  });
  platform.Serve("member/memberpaycheck", [s](const CloudRequest& r) {
    std::lock_guard lock(s->lock);
    CloudMember* m = byHex(*s, textOf(r.body, "HexMemberId"));
    if (!m) return reply(nullptr, 1, "会员不存在");
    // Stays empty when no password was sent, which then passes only for a member without one.
    std::string typed;
    if (const std::string sealed = textOf(r.body, "Password"); !sealed.empty()) {
      auto opened = crypto::AesDecrypt(sealed, r.requestKey, r.requestKey);
      if (!opened.ok()) return reply(nullptr, 1, "密码解密失败");
      typed = *opened;
    }
    if (!m->password.empty() && typed != m->password) return reply(nullptr, 1, "会员支付密码错误");
    // A body that is not an object has been turned away by now, since no member id could be read
    // from it.
    const double amount = r.body.value("PayAmount", 0.0);
    // The small allowance keeps binary rounding from refusing a payment of exactly the balance.
    // Nothing is taken off here; that happens when the bill is first committed.
    if (amount > m->balance + 1e-9) return reply(nullptr, 1, "会员余额不足");
    return reply(true);
  });
  platform.Serve("member/topgift", [s](const CloudRequest&) {
    std::lock_guard lock(s->lock);
    return reply(s->offers);
  });
  platform.Serve("member/membersaving", [s](const CloudRequest& r) {
    std::lock_guard lock(s->lock);
    CloudMember* m = byHex(*s, textOf(r.body, "HexMemberId"));
    if (!m) return reply(nullptr, 1, "会员不存在");
    const std::string billNo = textOf(r.body, "BillNo");
    // Looked up before anything is credited, so that BillExists tells whether an earlier request
    // had already brought this bill.
    const bool exists = s->credited.count(billNo) > 0;
    if (!exists) {
      auto credit =
          crypto::AesDecrypt(textOf(r.body, "SavingRemainAmt"), r.requestKey, r.requestKey);
      // Checked before the balance is touched, so a refused request leaves no trace and the same
      // bill number can be sent again. An empty number is refused because all such recharges would
      // share one entry.
      if (!credit.ok() || billNo.empty()) return reply(nullptr, 1, "充值数据解密失败");
      // The request's SavingRemainAmt is the amount to add, while the reply's is the new balance:
      // 100.00 on a balance of 500 answers 600.00. The same BillNo sent again answers 600.00 with
      // BillExists true.
      m->balance += amountOf(*credit);
      s->credited.insert(billNo);
    }
    return reply({{"MemberId", m->id},
                  {"SavingRemainAmt", seal(money(m->balance), r.requestKey)},
                  {"OperDate", nullptr},
                  {"BillExists", exists},
                  {"RetSavingFlowId", nullptr}});
  });
  // A committed bill's stored-value lines are taken off their members' balances, once per bill
  // (the platform charges a bill once however often it is sent).
  platform.OnFirstCommit([s](const Json& body) {
    if (!body.is_object() || !body.contains("Payflows") || !body["Payflows"].is_array()) return;
    std::lock_guard lock(s->lock);
    for (const Json& line : body["Payflows"]) {
      if (!line.is_object() || textOf(line, "PaymentCode") != "SAV") continue;
      // A missing field becomes null here, and the type check below then skips the line instead of
      // throwing.
      const Json id = line.value("MemberId", Json());
      const Json amount = line.value("Amount", Json());
      if (!id.is_number_integer() || !amount.is_number()) continue;
      // Rounded to whole cents so that repeated subtractions do not drift. There is no floor at
      // zero, and a negative Amount raises the balance.
      for (auto& m : s->members)
        if (m.id == id.get<int64_t>())
          m.balance = std::round((m.balance - amount.get<double>()) * 100) / 100;
    }
  });
}

void FakeCloudMembers::AddCategory(const CloudMemberCategory& c) {
  std::lock_guard lock(state_->lock);
  // A category with an id already present replaces the earlier one, unlike AddMember(), which
  // appends without comparing ids.
  state_->categories[c.id] = c;
}

void FakeCloudMembers::AddMember(const CloudMember& m) {
  std::lock_guard lock(state_->lock);
  state_->members.push_back(m);
}

void FakeCloudMembers::SetOffers(Json offers) {
  std::lock_guard lock(state_->lock);
  state_->offers = std::move(offers);
}

double FakeCloudMembers::Balance(int64_t memberId) const {
  std::lock_guard lock(state_->lock);
  for (const auto& m : state_->members)
    if (m.id == memberId) return m.balance;
  // An unknown id gives 0, the same as a member with nothing left.
  return 0;
}

int FakeCloudMembers::Credits(const std::string& billNo) const {
  std::lock_guard lock(state_->lock);
  // The set holds a number once, so this tells whether the bill was credited, not how often it was
  // sent.
  return state_->credited.count(billNo) ? 1 : 0;
}

void AddSampleCloudMembers(FakeCloudMembers& members) {
  members.AddCategory({7001, "01", "普通会员", "P", 0, "Y", "Y"});
  members.AddCategory({7002, "02", "金卡会员", "2", 90, "Y", "Y"});
  CloudMember a;
  a.id = 900001;
  a.code = "M0001";
  a.cardNo = "88000001";
  a.name = "林小雨";
  a.phone = "13800000001";
  a.categoryId = 7001;
  a.balance = 500;
  a.remainScore = 120;
  a.accountScore = 300;
  a.openBranchId = 11;
  a.openBranchName = "翠屿一店";
  a.consumeAmt = 123450;
  a.consumeCount = 12;
  members.AddMember(a);
  // The copy keeps the first member's scores, branch and purchase totals, so a change to those
  // above changes this member as well.
  CloudMember b = a;
  b.id = 900002;
  b.code = "M0002";
  b.cardNo = "88000002";
  b.name = "周海";
  b.phone = "13800000002";
  b.categoryId = 7002;
  b.balance = 80.5;
  b.password = "97531864";  // long enough never to turn up by chance in a number
  b.sex = "M";
  members.AddMember(b);
  // Copied from the first member and not the second, so this one has a balance of 500 and no
  // password; its status is what sets it apart.
  CloudMember c = a;
  c.id = 900003;
  c.code = "M0003";
  c.cardNo = "88000003";
  c.name = "挂失卡";
  c.phone = "13800000003";
  c.status = "1";
  members.AddMember(c);

  // One recharge offer: 20.00 more on a recharge of 100.00.
  members.SetOffers(Json::array({{{"PkId", 801},
                                  {"start_amt", 100},
                                  {"send_amt", 20},
                                  {"send_acc", 0},
                                  {"begin_date", "2020-01-01 00:00:00"},
                                  {"end_date", "2099-12-31 23:59:59"},
                                  {"branch_no", "ALL"}}}));
}

}  // namespace zavropos::fakes
