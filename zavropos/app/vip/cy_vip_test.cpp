// The cloud platform's members against the platform fake over loopback: what the look-up and the
// search send and how their members read, the member dialog's search over a real item.db, every
// way a call fails, the session lapsing once and twice, the stored-value tender's checks and
// sealed password, and no key, TenantCode or password in the trace lines or the logs.
#include "zavropos/app/vip/cy_vip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/cloud/members.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/ui_pay.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/vip/receipt_lookups.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {
namespace {

using fakes::CloudMember;
using fakes::CloudMemberCategory;
using fakes::Fault;
using fakes::FaultMode;
using model::ResultData;
using model::TRmVipInfo;
using ::testing::HasSubstr;
using ::testing::Not;

// Every platform action goes through this one path, so SetFault on it strikes whichever action is
// sent next, while Replace picks a single action by name.
constexpr const char* kPath = "/api/v1/clientpos/post";

// Gives each test a logged-in till, a platform fake with three members, and a real item.db for the
// type and branch translation. The bills, the parameters and the database handle are process
// globals, so whatever a test leaves in them would reach the next one.
class CyVipTest : public cloud::testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    LogIn();
    // Scheme "P" of category 71 reads as SaleWay "1" and PriceType "0" in the look-up test.
    members_.AddCategory({71, "01", "普通会员", "P", 0, "Y", "Y"});
    members_.AddCategory({72, "02", "金卡会员", "2", 85, "N", "N"});
    CloudMember a;
    // 4660 is 0x1234, which makes the hexadecimal id in the requests easy to recognise.
    a.id = 4660;
    a.code = "M1";
    a.cardNo = "C1";
    a.name = "林一";
    a.phone = "13800000001";
    a.categoryId = 71;
    a.balance = 100;
    a.remainScore = 12.345f;
    a.accountScore = 300;
    a.openBranchId = 11;
    a.openBranchName = "一店";
    // In fen: the record shows it as 1234.56.
    a.consumeAmt = 123456;
    a.consumeCount = 7;
    a.password = "2468";
    members_.AddMember(a);
    // Copies of the first member, so fields not set again are shared, such as the balance of 100
    // and the name prefix that the search by name matches.
    CloudMember b = a;
    // M2 covers two cases at once: without a card number its code stands in, and status "1" makes
    // it a lost card that the dialog refuses.
    b.id = 4661, b.code = "M2", b.cardNo = "", b.name = "林二", b.phone = "13800000002";
    b.categoryId = 72, b.status = "1", b.sex = "M", b.password = "";
    members_.AddMember(b);
    CloudMember c = a;
    // M3 keeps the password "2468" of the first member, which the test of an empty password relies
    // on.
    c.id = 4662, c.code = "M3", c.cardNo = "C3", c.name = "林三", c.phone = "13800000003";
    c.openBranchId = 12;
    members_.AddMember(c);
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    db::SetItemDb(*item);
    ASSERT_TRUE(db::ItemDb()->Exec(model::CreateTableSql<model::TRmVipType>()).ok());
    ASSERT_TRUE(db::ItemDb()->Exec(model::CreateTableSql<model::TBdBranchInfo>()).ok());
    // The dialog's search turns the platform's category id into the local type code through these
    // rows, 71 into "01" and 72 into "02".
    const std::vector<std::pair<int64_t, std::string>> types = {{71, "01"}, {72, "02"}};
    for (const auto& [pk, id] : types) {
      model::TRmVipType t;
      t.PkId = pk;
      t.TypeId = id;
      ASSERT_TRUE(db::ItemDb()->Insert(t).ok());
    }
    model::TBdBranchInfo branch;
    // Branch 11 is the one local row. Members opened there show "0001", and M3, opened at 12,
    // shows an empty branch number.
    branch.BranchNo = "0001";
    branch.PkId = 11;
    ASSERT_TRUE(db::ItemDb()->Insert(branch).ok());
    params({});
  }
  void TearDown() override {
    {
      // Just the two bills that pay() sets are dropped here; a test that fills CurSaleData or
      // ParkedSaleData has to reset them itself.
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData.reset();
      gvar::PayPayData.reset();
    }
    params({});
    db::SetItemDb(nullptr);
    CloudTest::TearDown();
  }
  void params(const std::map<std::string, std::string>& values) {
    std::vector<model::TSysSystem> rows;
    for (const auto& [id, v] : values) {
      model::TSysSystem r;
      r.SysVarId = id;
      r.SysVarValue = v;
      rows.push_back(r);
    }
    gfunc::StoreSysParams(rows);
  }
  // The member of `code` on the bill in payment, with stored-value lines already paid.
  void pay(const std::string& code, std::vector<double> savLines = {}) {
    // A real look-up, so each call adds a "member/info" request to the platform's record. A failed
    // ASSERT leaves this helper alone; the calling test goes on.
    auto [a, m] = VipInfo(code);
    ASSERT_EQ(a.Code, 200) << a.Msg;
    auto b = std::make_shared<model::SaleData>();
    b->PosState = "PAY";
    b->VipSaleState = true;
    b->CurVipData = m;
    auto p = std::make_shared<model::PayData>();
    for (double v : savLines) {
      model::TRmPayflow f;
      f.PayWay = "SAV";
      f.PayAmount = v;
      p->PayList.push_back(f);
    }
    // Taken after the look-up and just for the two assignments, so the lock is not held across a
    // network call.
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = b;
    gvar::PayPayData = p;
  }
  // Needs a bill from pay(): PaySaleData is dereferenced without a check.
  double billBalance() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::PaySaleData->CurVipData.ResidualAmt;
  }

  // platform_ belongs to the base class, so it is built before this member and outlives it.
  fakes::FakeCloudMembers members_{platform_};
};

TEST_F(CyVipTest, AMemberLookUpSendsTheCommonFieldsAndReadsTheWholeMember) {
  auto [a, m] = VipInfo("M1");
  ASSERT_EQ(a.Code, 200) << a.Msg;
  EXPECT_EQ(a.Msg, "");
  EXPECT_EQ(a.Data["card_id"], "4660");
  auto sent = platform_.OpenedOf("member/info");
  // One request is enough for a look-up that succeeds while the session is valid.
  ASSERT_EQ(sent.size(), 1u);
  const auto& body = sent[0].body;
  EXPECT_EQ(body["AppName"], "zavro.pos.windows");
  EXPECT_EQ(body["PosId"], 5);
  EXPECT_EQ(body["PKV"], "20240101");
  EXPECT_EQ(body["SessionVersion"], 1);
  EXPECT_EQ(sent[0].merchantId, "M42");
  EXPECT_EQ(sent[0].requestKey.size(), 16u);
  EXPECT_TRUE(sent[0].signOk);
  // The typed text travels in MemberCode alone; the phone and id fields stay blank.
  EXPECT_EQ(body["MemberCode"], "M1");
  EXPECT_EQ(body["MemberPwd"], "");
  EXPECT_EQ(body["isPassWord"], "N");
  EXPECT_EQ(body["Phone"], "");
  EXPECT_EQ(body["Islist"], 0);
  EXPECT_EQ(body["MemberId"], 0);
  EXPECT_EQ(body["UserId"], "");

  // The platform's numeric id becomes text here, and CyHexMemberId reads it back as a number for
  // the stored-value calls.
  EXPECT_EQ(m.CardId, "4660");
  EXPECT_EQ(m.CardNo, "C1");
  EXPECT_EQ(m.CardType, "01");
  EXPECT_EQ(m.CardTypeName, "普通会员");
  EXPECT_EQ(m.VipName, "林一");
  EXPECT_EQ(m.VipSex, "女");
  EXPECT_EQ(m.VipTel, "13800000001");
  EXPECT_EQ(m.Mobile, "13800000001");
  EXPECT_EQ(m.BthFlag, "公历");
  EXPECT_EQ(m.VipStartDate, "2000-12-30");
  EXPECT_DOUBLE_EQ(m.ResidualAmt, 100);
  // The score of 12.345 is rounded to two places.
  EXPECT_DOUBLE_EQ(m.NowAccNum, 12.35);
  EXPECT_DOUBLE_EQ(m.AccNum, 300);
  // This is still the platform's branch id; the dialog's search is what translates it to the local
  // "0001".
  EXPECT_EQ(m.BranchNo, "11");
  EXPECT_EQ(m.BranchName, "一店");
  EXPECT_EQ(m.Pass, "2468");
  EXPECT_EQ(m.SavFlag, 1);
  EXPECT_EQ(m.AccFlag, 1);
  EXPECT_EQ(m.AccPay, 2);
  EXPECT_FLOAT_EQ(m.Discount, 0);
  EXPECT_EQ(m.SaleWay, "1");
  EXPECT_EQ(m.PriceType, "0");
  EXPECT_EQ(m.CardStatus, "1");
  EXPECT_EQ(m.CardStatusName, "正常");
  EXPECT_TRUE(m.IsValidity);
  // The member dialog's record carries neither the consumption figures nor UseNum.
  EXPECT_EQ(m.UseNum, 0);
  EXPECT_DOUBLE_EQ(m.ConsumAmt, 0);

  // The same member with the first option set, as the receipts need it: the consumption figures
  // are filled, 123456 fen reading as 1234.56.
  auto [ra, rm] = VipInfo("M1", {true, 3});
  ASSERT_EQ(ra.Code, 200);
  EXPECT_EQ(rm.UseNum, 99999);
  EXPECT_DOUBLE_EQ(rm.ConsumAmt, 1234.56);
  EXPECT_EQ(rm.ConsumCount, 7);
}

TEST_F(CyVipTest, TheCategorySchemeStatusAndDiscountReadAsTheTablesSay) {
  struct Case {
    std::string scheme, status;
    int rate;
    std::string saleWay, priceType, cardStatus, statusName;
    float discount;
  };
  // The rate is a percentage: 85 gives 0.85, 1 gives 0.01, and -5 gives 0, not a negative
  // discount. Schemes "2" to "5" map to price types "1" to "4". The last two rows show that "PP"
  // and "00" match nothing, so the whole text is compared and not its first character. An unknown
  // status has an empty code but still the normal status name.
  const Case cases[] = {
      {"D", "0", 85, "0", "", "1", "正常", 0.85f}, {"P", "1", 0, "1", "0", "2", "挂失", 0},
      {"2", "2", -5, "1", "1", "3", "停用", 0},    {"3", "3", 100, "1", "2", "5", "作废", 1},
      {"4", "4", 1, "1", "3", "4", "解绑", 0.01f}, {"5", "9", 50, "1", "4", "", "正常", 0.5f},
      {"", "", 0, "", "", "", "正常", 0},          {"PP", "00", 0, "", "", "", "正常", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("scheme " + c.scheme + " status " + c.status);
    // Card number and password are left out and the sex is an unknown letter, so every row also
    // exercises those fallbacks.
    Json member{{"Id", 1}, {"Code", "K"}, {"Status", c.status}, {"Sex", "X"}};
    Json category{{"Id", 2}, {"Scheme", c.scheme}, {"DiscountRate", c.rate}};
    TRmVipInfo m = CyMemberRecord(member, category, 0);
    EXPECT_EQ(m.Pass, "");  // no password
    EXPECT_EQ(m.SaleWay, c.saleWay);
    EXPECT_EQ(m.PriceType, c.priceType);
    EXPECT_EQ(m.CardStatus, c.cardStatus);
    EXPECT_EQ(m.CardStatusName, c.statusName);
    EXPECT_FLOAT_EQ(m.Discount, c.discount);
    EXPECT_EQ(m.CardNo, "K");  // no card number: the member code
    EXPECT_EQ(m.VipSex, "未设置");
    // The category says nothing about stored value, which reads as 2; CySaveCardAmt refuses a
    // recharge for anything but 1.
    EXPECT_EQ(m.SavFlag, 2);
  }
}

TEST_F(CyVipTest, AMemberThePlatformSaysHasAPasswordIsAskedForOneThoughThePasswordIsNotSent) {
  // HasPassword alone must be enough: with the empty Password taken at its word, the member would
  // look as if none were needed.
  Json member{{"Id", 1}, {"Code", "K"}, {"HasPassword", true}, {"Password", ""}};
  Json category{{"Id", 2}};
  EXPECT_EQ(CyMemberRecord(member, category, 0).Pass, "******");
  // Entries of a search list are built by another function, so the same rule is checked there.
  EXPECT_EQ(CyListMemberRecord(member).Pass, "******");
}

TEST_F(CyVipTest, TheMemberDialogsSearchFindsByCodeByPhoneAndByName) {
  // A code: the one member; the pages learn that it has a payment password, never the password,
  // whatever the parameter says (the platform refuses a stored-value payment without it).
  ResultData byCode = CyVipBaseImpl().GetVipList("M1");
  ASSERT_EQ(byCode.Code, 200) << byCode.Msg;
  ASSERT_EQ(byCode.Data.size(), 1u);
  EXPECT_EQ(byCode.Data[0]["pass"], "******");
  EXPECT_EQ(byCode.Data[0]["branch_no"], "0001");  // the local branch's platform id
  // A code that "member/info" finds ends the search; the list query is not sent.
  EXPECT_TRUE(platform_.OpenedOf("member/query").empty());
  params({{"pos_vip_pay_password", "1"}});
  ResultData asked = CyVipBaseImpl().GetVipList("M1");
  EXPECT_EQ(asked.Data[0]["pass"], "******");

  // A phone "member/info" does not know: the search's member, with the look-up's refusal.
  ResultData byPhone = CyVipBaseImpl().GetVipList("13800000003");
  ASSERT_EQ(byPhone.Code, 200) << byPhone.Msg;
  // A success can carry a message, so callers must go by Code and not by whether Msg is empty.
  EXPECT_EQ(byPhone.Msg, "未查询到会员卡号：[13800000003]的会员卡!");
  ASSERT_EQ(byPhone.Data.size(), 1u);
  EXPECT_EQ(byPhone.Data[0]["card_no"], "C3");
  EXPECT_EQ(byPhone.Data[0]["card_type"], "01");
  EXPECT_EQ(byPhone.Data[0]["branch_no"], "");  // opened at another branch
  // The one member found is read whole: its balance is the platform's.
  EXPECT_DOUBLE_EQ(byPhone.Data[0]["residual_amt"].get<double>(), 100);
  // The query turned the phone into a member, and a second "member/info" with that member's card
  // number C3 fetched the balance.
  EXPECT_EQ(platform_.OpenedOf("member/info").back().body["MemberCode"], "C3");

  // A name matching three: every entry, its category id made the type code, other branches
  // emptied, the "member/info" refusal as the message.
  ResultData byName = CyVipBaseImpl().GetVipList("林");
  ASSERT_EQ(byName.Code, 200) << byName.Msg;
  EXPECT_EQ(byName.Msg, "未查询到会员卡号：[林]的会员卡!");
  ASSERT_EQ(byName.Data.size(), 3u);
  EXPECT_EQ(byName.Data[0]["card_type"], "01");
  EXPECT_EQ(byName.Data[1]["card_type"], "02");
  // M2 has no card number, so its code is shown.
  EXPECT_EQ(byName.Data[1]["card_no"], "M2");
  EXPECT_EQ(byName.Data[0]["branch_no"], "0001");
  EXPECT_EQ(byName.Data[2]["branch_no"], "");
  // With several members found, none is read again through "member/info", so the balance stays 0
  // although the platform holds 100.
  EXPECT_DOUBLE_EQ(byName.Data[0]["residual_amt"].get<double>(), 0);

  // A lost card is refused with its status.
  ResultData lost = CyVipBaseImpl().GetVipList("M2");
  EXPECT_EQ(lost.Code, 400);
  EXPECT_EQ(lost.Msg, "会员卡号：M2 状态为：挂失 不是有效的会员卡,请重新输入！");
  EXPECT_EQ(CyVipBaseImpl().GetVipList("nobody").Msg, "未查询到会员卡号：[nobody]的会员卡!");
}

TEST_F(CyVipTest, EachFailureOfALookUpReadsAsItsText) {
  // body answers both the look-up and the search, unless fault is set, in which case the fault
  // decides. info and query are the texts expected from VipInfo and VipList.
  struct Case {
    std::string name, body;
    Fault fault;
    std::string info, query;
  };
  // The rows fall into groups: a refusal passes the platform's own text on; an answer that is not
  // JSON or has the wrong outer shape reads as bad data; a readable answer without a usable member
  // or category reads as not found; and a member whose balance is absent, unsealed or not text
  // fails on the balance. The deep nesting and the 50 MB text must end in the same message,
  // without a crash.
  const Case cases[] = {
      {"refused", R"({"Code":7,"Message":"商户已停用"})", Fault::None, "商户已停用", "商户已停用"},
      {"unreadable", "<html>", Fault::None, "获取会员信息异常：数据异常，请稍后重试！",
       "模糊获取会员异常：数据异常，请稍后重试！"},
      {"nested 100,000 deep",
       R"({"Code":0,"Data":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       Fault::None, "获取会员信息异常：数据异常，请稍后重试！",
       "模糊获取会员异常：数据异常，请稍后重试！"},
      {"50 MB", R"({"Code":0,"Data":")" + std::string(50u << 20, 'x') + R"("})", Fault::None,
       "获取会员信息异常：数据异常，请稍后重试！", "模糊获取会员异常：数据异常，请稍后重试！"},
      {"a NaN literal", R"({"Code":0,"Data":NaN})", Fault::None,
       "获取会员信息异常：数据异常，请稍后重试！", "模糊获取会员异常：数据异常，请稍后重试！"},
      {"a list for the data", R"({"Code":0,"Data":[1,2]})", Fault::None,
       "未查询到会员卡号：[K]的会员卡!", "未查询到会员卡号：[K]的会员卡!"},
      {"a text for the member", R"({"Code":0,"Data":{"Member":"abc","MemberCategory":{"Id":2}}})",
       Fault::None, "未查询到会员卡号：[K]的会员卡!", "未查询到会员卡号：[K]的会员卡!"},
      {"a text for the code", R"({"Code":"0","Data":{}})", Fault::None,
       "获取会员信息异常：数据异常，请稍后重试！", "模糊获取会员异常：数据异常，请稍后重试！"},
      {"no category", R"({"Code":0,"Data":{"Member":{"Id":5},"MemberCategory":{"Id":0}}})",
       Fault::None, "未查询到会员卡号：[K]的会员卡!", "未查询到会员卡号：[K]的会员卡!"},
      {"balance absent",
       R"({"Code":0,"Data":{"Member":{"Id":5},"MemberCategory":{"Id":2},"MemberList":[]}})",
       Fault::None, "[K]会员卡的储值余额解密失败!", "[K]会员卡的储值余额解密失败!"},
      {"balance not sealed",
       R"({"Code":0,"Data":{"Member":{"Id":5,"SavingRemainAmt":"12"},"MemberCategory":{"Id":2}}})",
       Fault::None, "[K]会员卡的储值余额解密失败!", "[K]会员卡的储值余额解密失败!"},
      {"balance a number",
       R"({"Code":0,"Data":{"Member":{"Id":5,"SavingRemainAmt":12},"MemberCategory":{"Id":2}}})",
       Fault::None, "[K]会员卡的储值余额解密失败!", "[K]会员卡的储值余额解密失败!"},
      {"connection cut", "", Fault::Truncated, "获取会员信息异常：请检查网络，稍后重试！",
       "模糊获取会员信息异常：请检查网络，稍后重试！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault != Fault::None) {
      platform_.SetFault(kPath, c.fault);
    } else {
      platform_.Replace("member/info", c.body);
      platform_.Replace("member/query", c.body);
    }
    auto [a, m] = VipInfo("K");
    EXPECT_EQ(a.Code, 400);
    EXPECT_EQ(a.Msg, c.info);
    // A failed look-up hands back an empty member, with nothing half read from the answer.
    EXPECT_EQ(m.CardId, "");
    // Called directly, so the search's own texts are seen without a look-up before it.
    auto [q, list] = VipList("K");
    EXPECT_EQ(q.Code, 400);
    EXPECT_EQ(q.Msg, c.query);
    EXPECT_TRUE(list.empty());
    // Cleared in each round, because the fault covers the whole path and would strike the next
    // case too.
    platform_.SetFault(kPath, Fault::None);
  }
  // A time-out: the search's own text, the look-up's network text.
  platform_.SetFault(kPath, FaultMode{Fault::Timeout, 500, std::chrono::milliseconds(2500)});
  // The answer is held for 2500 ms, longer than the limit of 1 second given to this call and the
  // next.
  EXPECT_EQ(VipInfo("K", {false, 1}).first.Msg, "获取会员信息异常：请检查网络，稍后重试！");
  // One letter per text shows which of the four is picked: a time-out takes the first.
  CyCallResult timedOut = CyMemberCall(
      "member/query", "member/query", [](Json&, const std::string&) { return Status(); },
      {"T", "C", "N", "U"}, 1);
  EXPECT_EQ(timedOut.msg, "T");
  platform_.SetFault(kPath, Fault::None);
}

TEST_F(CyVipTest, ALapsedSessionIsRenewedOnceAndASecondLapseIsTheRefusal) {
  platform_.ExpireToken();
  auto [a, m] = VipInfo("M1");
  EXPECT_EQ(a.Code, 200) << a.Msg;
  auto sent = platform_.OpenedOf("member/info");
  // The first request meets the lapsed session, the till logs in again, and the second is
  // answered.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_NE(sent[0].requestKey, sent[1].requestKey);  // a new key for the resend
  EXPECT_DOUBLE_EQ(m.ResidualAmt, 100);               // opened with the answered attempt's key

  // Every answer now reports a lapsed session, so logging in again cannot help. The look-up must
  // stop after one renewal instead of looping.
  platform_.Replace("member/info", R"({"Code":103,"Message":"会话已失效"})");
  ResultData again = VipInfo("M1").first;
  EXPECT_EQ(again.Code, 400);
  EXPECT_EQ(again.Msg, "会话已失效");
  // Two requests from the first look-up and two from this one.
  EXPECT_EQ(platform_.OpenedOf("member/info").size(), 4u);
}

TEST_F(CyVipTest, NoTraceLineOrLogHoldsAKeyATenantCodeOrAPassword) {
  ::testing::internal::CaptureStdout();
  // The calls cover a look-up, a search, a tender with a real password and an answer that does not
  // read, so the trace holds both good and failed exchanges.
  VipInfo("M1");
  CyVipBaseImpl().GetVipList("林");
  pay("M1");
  CyVipPayImpl().PaySavCard("C1", 10, 50, "2468", "", false);
  platform_.SetFault(kPath, Fault::Malformed);
  VipInfo("M1");
  platform_.SetFault(kPath, Fault::None);
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string logs = logText();
  // These come first because the absence checks below would also pass if nothing had been traced
  // at all.
  EXPECT_THAT(out, HasSubstr("请求 member/info:"));
  EXPECT_THAT(out, HasSubstr("返回 member/info:"));
  EXPECT_THAT(out, HasSubstr("请求 memberpaycheck:"));
  EXPECT_THAT(out, HasSubstr("返回 getmemberremainamount:"));
  // The keys and codes are taken from the requests the platform received, so the values searched
  // for are the ones really used.
  for (const auto& r : platform_.Opened()) {
    // An empty text is contained in every string, so checking for it would fail without cause; the
    // same holds for the two guards below.
    if (!r.requestKey.empty()) {
      EXPECT_THAT(out, Not(HasSubstr(r.requestKey)));
      EXPECT_THAT(logs, Not(HasSubstr(r.requestKey)));
    }
    if (!r.body.is_object()) continue;
    // Not every action sends a TenantCode; the recharge offers are asked without one.
    const std::string tenant = r.body.value("TenantCode", std::string());
    if (!tenant.empty()) {
      EXPECT_THAT(out, Not(HasSubstr(tenant)));
      EXPECT_THAT(logs, Not(HasSubstr(tenant)));
    }
    const std::string sealed = r.body.value("Password", std::string());
    if (!sealed.empty()) {
      EXPECT_THAT(out, Not(HasSubstr(sealed)));
    }
  }
  // The loop looked for the sealed password; this is the plain text that was typed.
  EXPECT_THAT(out, Not(HasSubstr("2468")));
  EXPECT_THAT(logs, Not(HasSubstr("2468")));
}

TEST_F(CyVipTest, AStoredValueTenderIsCheckedInTheOrderTheRulesGive) {
  // savLines are stored-value payments already on the bill, limit is the parameter
  // vip_ratamt_toplimit, and code and msg are what PaySavCard must answer.
  struct Case {
    std::string name;
    double balance;
    std::vector<double> savLines;
    std::string limit;
    float typed, due;
    std::string password;
    int code;
    std::string msg;
    bool checked;  // the platform's tender check was asked
  };
  // Each refusal is built so that the rules before it pass. With 100 on the card and 60 paid, 40
  // is left and 50 is too much. With 500 on the card the balance suffices, but the limit of 100
  // less 60 leaves 40. The wrong password passes all of the till's own rules, so it is the one
  // refused row in which the platform's check is asked.
  const Case cases[] = {
      {"the whole balance and due", 100, {}, "", 100, 100, "2468", 200, "储值卡付款成功！", true},
      {"lines already paid",
       100,
       {60},
       "",
       50,
       100,
       "2468",
       400,
       "余额不足，请先进行储值卡充值",
       false},
      {"the bill's limit",
       500,
       {60},
       "100",
       50,
       100,
       "2468",
       400,
       "每单消费金额不能超过100,已付储值金额 60,剩余可用金额为 40",
       false},
      {"a limit of 0 checks nothing",
       500,
       {60},
       "0",
       50,
       100,
       "2468",
       200,
       "储值卡付款成功！",
       true},
      {"nothing", 100, {}, "", 0, 100, "2468", 400, "付款金额必须大于0。", false},
      {"negative", 100, {}, "", -5, 100, "2468", 400, "付款金额必须大于0。", false},
      {"above due", 100, {}, "", 60, 50, "2468", 400, "付款金额不能大于应付金额。", false},
      {"wrong password", 100, {}, "", 10, 50, "1357", 400, "会员支付密码错误", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CloudMember m;
    m.id = 4660;
    m.code = "M1";
    m.cardNo = "C1";
    m.categoryId = 71;
    m.balance = c.balance;
    m.password = "2468";
    // A new fake on the same platform in each round, so that balance and password come from this
    // row and not from the fixture's members.
    fakes::FakeCloudMembers fresh(platform_);
    fresh.AddCategory({71, "01", "普通会员", "P", 0, "Y", "Y"});
    fresh.AddMember(m);
    params({{"vip_ratamt_toplimit", c.limit}});
    pay("M1", c.savLines);
    // The platform's record grows over the rounds, so the counts are compared with those taken
    // before the tender.
    const size_t remainBefore = platform_.OpenedOf("member/getmemberremainamount").size();
    const size_t checkBefore = platform_.OpenedOf("member/memberpaycheck").size();
    // The kill point between the platform's check and the tender's row, and how many checks
    // the platform had answered when it was passed.
    std::vector<size_t> passed;
    // Inside the fixture, pay is also a member function; before "::" the compiler looks for
    // namespaces and types only, so this still names the namespace.
    pay::FaultPoint = [&](const char* at) {
      if (std::string(at) == "cy.sav.checked")
        passed.push_back(platform_.OpenedOf("member/memberpaycheck").size());
    };
    ResultData r = CyVipPayImpl().PaySavCard("C1", c.typed, c.due, c.password, "", false);
    // The hook refers to locals of this round and must not outlive them.
    pay::FaultPoint = nullptr;
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Msg, c.msg);
    // Passed once the platform accepted the tender, never for a refused one.
    EXPECT_EQ(passed, c.code == 200 ? std::vector<size_t>{checkBefore + 1} : std::vector<size_t>{});
    // The balance is always asked first, the tender check only once the till's rules passed.
    EXPECT_EQ(platform_.OpenedOf("member/getmemberremainamount").size(), remainBefore + 1);
    auto checks = platform_.OpenedOf("member/memberpaycheck");
    EXPECT_EQ(checks.size(), checkBefore + (c.checked ? 1 : 0));
    if (c.code == 200) {
      model::SavTempDTO t;
      // Data must read back as the record the payment core gets, not merely look right as JSON.
      ASSERT_TRUE(model::FromJson(r.Data, t).ok());
      EXPECT_DOUBLE_EQ(t.PayAmt, c.typed);
      EXPECT_EQ(t.OperOrderNo, "C1");
      EXPECT_EQ(t.Memo, "前台储值付款");
      // The bill's copy falls at once: 100 less a tender of 100 leaves 0.
      EXPECT_DOUBLE_EQ(billBalance(), c.balance - c.typed);
    } else {
      // This includes the wrong password: the balance moves after the platform's check and not
      // before it.
      EXPECT_DOUBLE_EQ(billBalance(), c.balance);
    }
    if (c.checked) {
      const auto& body = checks.back().body;
      EXPECT_EQ(body["HexMemberId"], "1234");  // 4660
      EXPECT_EQ(body["IsWebCode"], "N");
      EXPECT_EQ(body["IsCheckScore"], false);
      EXPECT_DOUBLE_EQ(body["PayAmount"].get<double>(), c.typed);
      // Opened with the key of this very request, passed twice just as MemberPayCheck passes it
      // when sealing.
      auto opened = crypto::AesDecrypt(body["Password"].get<std::string>(),
                                       checks.back().requestKey, checks.back().requestKey);
      ASSERT_TRUE(opened.ok());
      EXPECT_EQ(*opened, c.password);
    }
  }
}

TEST_F(CyVipTest, ATenderForNoMemberOrAnotherCardAsksThePlatformNothing) {
  // No bill is in payment yet, so there is no member to match.
  ResultData none = CyVipPayImpl().PaySavCard("C1", 10, 50, "", "", false);
  EXPECT_EQ(none.Code, 400);
  EXPECT_EQ(none.Msg, "先录入会员！");
  pay("M1");
  // C3 is a real card on the platform, but the bill belongs to C1; the tender may not switch
  // members.
  ResultData other = CyVipPayImpl().PaySavCard("C3", 10, 50, "", "", false);
  EXPECT_EQ(other.Msg, "先录入会员！");
  // Both refusals came before the balance request, the first thing a tender sends.
  EXPECT_TRUE(platform_.OpenedOf("member/getmemberremainamount").empty());
  // A member without a password: the empty password goes unsealed.
  pay("M3");
  ResultData r = CyVipPayImpl().PaySavCard("C3", 10, 50, "", "", false);
  EXPECT_EQ(r.Msg, "会员支付密码错误");  // M3 keeps the password the fixture gave
  // An empty password is sent as it is; sealing it would produce a text that is not empty.
  EXPECT_EQ(platform_.OpenedOf("member/memberpaycheck").back().body["Password"], "");
}

TEST_F(CyVipTest, ARemovedTenderGivesItsAmountBackToTheBillOnly) {
  pay("M1");
  // No tender was made first, so the bill's copy rises above the platform's 100. That makes it
  // plain that only the copy moves: 100 + 30.5 = 130.5.
  auto [a, s] = CyVipPayImpl().PaySavCancel("C1", 30.5, "", "", "");
  EXPECT_EQ(a.Code, 200);
  EXPECT_EQ(s, "");
  EXPECT_DOUBLE_EQ(billBalance(), 130.5);
  EXPECT_EQ(platform_.OpenedOf("member/memberpaycheck").size(), 0u);
  EXPECT_DOUBLE_EQ(members_.Balance(4660), 100);
}

// A recharge of 100 with an offer giving 20, as the payment core hands it over when paid.
model::SavCardAddAmtDTO recharge(const std::string& number) {
  // AddAmt must be PayAmt plus SendAmt, as CySaveCardAmt builds it. AddAcc is left for the test
  // that needs points.
  model::SavCardAddAmtDTO r;
  r.FlowNO = number;
  r.CardId = "4660";
  r.CardNo = "C1";
  r.FlowId = "31";
  r.PayAmt = 100;
  r.SendAmt = 20;
  r.AddAmt = 120;
  r.ShiftNumber = "S1";
  r.StrMemoNew = "";
  return r;
}

TEST_F(CyVipTest, ARechargeIsCreditedWithItsAmountsSealedAndAnswersTheNewBalance) {
  CySavingResult r = CyMemberSaving(recharge("SV5261228101010123"), 41, 0);
  ASSERT_TRUE(r.ok) << r.msg;
  // 100 on the card plus the credit of 120, read from the sealed balance in the answer.
  EXPECT_DOUBLE_EQ(r.balance, 220);
  EXPECT_DOUBLE_EQ(members_.Balance(4660), 220);
  auto sent = platform_.OpenedOf("member/membersaving");
  ASSERT_EQ(sent.size(), 1u);
  const auto& body = sent[0].body;
  const std::string& k = sent[0].requestKey;
  EXPECT_EQ(body["HexMemberId"], "1234");
  EXPECT_EQ(body["PaymentId"], 41);
  // The record's FlowId "31" goes out as a number.
  EXPECT_EQ(body["MemberTopUpGiftId"], 31);
  EXPECT_EQ(body["BillNo"], "SV5261228101010123");
  EXPECT_EQ(body["ShiftNo"], "S1");
  EXPECT_EQ(body["SourceSavingFlowId"], 0);
  // The amounts are sealed as text without decimals; RealAmount is what was paid and
  // SavingRemainAmt what is credited, the gift included.
  EXPECT_EQ(*crypto::AesDecrypt(body["RealAmount"].get<std::string>(), k, k), "100");
  EXPECT_EQ(*crypto::AesDecrypt(body["SavingRemainAmt"].get<std::string>(), k, k), "120");
}

TEST_F(CyVipTest, ARechargeWhoseAnswerIsLostIsAskedAgainAndCreditedOnce) {
  struct Case {
    std::string name;
    FaultMode fault;
    bool ok;
    size_t requests;
  };
  // The last number of each fault is how many requests it strikes, and CyMemberSaving tries twice.
  // One lost answer is mended by the second try, which the platform recognises by its number. Two
  // lost answers make the call fail although the credit was made. The garbled case counts one
  // request, because the first did not reach the platform's record.
  const Case cases[] = {
      {"answer lost after the credit", FaultMode{Fault::LostAfter, 500, {}, 1}, true, 2},
      // The garbled answer comes before the platform has seen the request.
      {"an answer that does not read", FaultMode{Fault::Malformed, 500, {}, 1}, true, 1},
      {"lost twice", FaultMode{Fault::LostAfter, 500, {}, 2}, false, 2},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A number for each case, ending in 10, 11 and 12; a repeated one would not be credited again.
    const std::string number = "SV52612281010101" + std::to_string(10 + n++);
    // The balance grows by 120 with each case, 100, 220 and 340, so it is read afresh.
    const double before = members_.Balance(4660);
    const size_t sentBefore = platform_.OpenedOf("member/membersaving").size();
    platform_.SetFault(kPath, c.fault);
    CySavingResult r = CyMemberSaving(recharge(number), 41, 0);
    platform_.SetFault(kPath, Fault::None);
    EXPECT_EQ(r.ok, c.ok) << r.msg;
    EXPECT_EQ(platform_.OpenedOf("member/membersaving").size() - sentBefore, c.requests);
    // However the answers went, the platform credited the number once.
    EXPECT_EQ(members_.Credits(number), 1);
    EXPECT_DOUBLE_EQ(members_.Balance(4660), before + 120);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(r.balance, before + 120);
    } else {
      // Just the common beginning is checked, since the rest depends on the kind of failure.
      EXPECT_THAT(r.msg, HasSubstr("付款检验余额异常："));
    }
  }
  // The same number sent again later (the completion's second attempt): no second credit.
  const double before = members_.Balance(4660);
  // The number of the first case again. The answer gives the balance as it is now, 460, and not
  // the 220 that followed the original credit.
  CySavingResult again = CyMemberSaving(recharge("SV5261228101010110"), 41, 0);
  EXPECT_TRUE(again.ok);
  EXPECT_DOUBLE_EQ(members_.Balance(4660), before);
  EXPECT_DOUBLE_EQ(again.balance, before);
}

TEST_F(CyVipTest, ARefusedRechargeIsNotSentAgain) {
  // A readable answer with a code other than 0 is a refusal: the platform has decided, so the loop
  // ends after the first try.
  platform_.Replace("member/membersaving", R"({"Code":9,"Message":"会员已冻结"})");
  CySavingResult r = CyMemberSaving(recharge("SV5261228101010199"), 41, 0);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.msg, "会员已冻结");
  EXPECT_EQ(platform_.OpenedOf("member/membersaving").size(), 1u);
}

TEST_F(CyVipTest, TheRechargeOffersAreAskedWithoutTenantCodeAndNumberedByTheirId) {
  // The offers come without flow_id; CyTopGift adds it as text from PkId, and a recharge record
  // later carries it as FlowId.
  members_.SetOffers(Json::array({{{"PkId", 31}, {"start_amt", 100}, {"send_amt", 20}},
                                  {{"PkId", 32}, {"start_amt", 50}, {"send_amt", 5}}}));
  ResultData r = CyTopGift("4660");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_EQ(r.Data.size(), 2u);
  EXPECT_EQ(r.Data[0]["flow_id"], "31");
  EXPECT_EQ(r.Data[1]["flow_id"], "32");
  auto sent = platform_.OpenedOf("member/topgift");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body["MemberId"], 4660);
  EXPECT_FALSE(sent[0].body.contains("TenantCode"));
  // An unfinished object, so the answer does not parse.
  platform_.Replace("member/topgift", "{");
  EXPECT_EQ(CyTopGift("4660").Msg, "获取充值优惠异常：数据异常，请稍后重试！");
}

TEST_F(CyVipTest, APaidRechargeCreditsTheRechargedMembersBillsOnlyAndWritesOneAccountLine) {
  auto sale = db::Database::Open((dir_ / "sale.db").string());
  ASSERT_TRUE(sale.ok());
  // The account line is written to the sale database, which the fixture does not open.
  db::SetSaleDb(*sale);
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
  // Both members are read before the credit, so their bills start from a balance of 100.
  const TRmVipInfo m1 = VipInfo("M1").second;
  const TRmVipInfo m3 = VipInfo("M3").second;
  auto billOf = [](const TRmVipInfo& m, bool lines) {
    auto b = std::make_shared<model::SaleData>();
    b->VipSaleState = true;
    b->CurVipData = m;
    // creditBills skips a parked bill without lines, so the waiting bill needs at least one row to
    // be credited.
    if (lines) b->SaleList.emplace_back();
    return b;
  };
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = billOf(m3, true);     // another member's bill waits on screen
    gvar::ParkedSaleData = billOf(m1, true);  // the recharged member's bill waits in payment
    gvar::PaySaleData = billOf(m1, false);    // the recharge bill
    gvar::PayPayData = std::make_shared<model::PayData>();
    // Caller 1 marks the payment as a recharge; without it the waiting bills would not be
    // credited.
    gvar::PayPayData->Caller = 1;
    model::TRmPayflow cash;
    cash.PayWay = "RMB";
    // The pay way of the first payment line goes to the platform as PaymentId.
    cash.PayWayPkId = 41;
    gvar::PayPayData->PayList.push_back(cash);
  }
  model::SavCardAddAmtDTO r = recharge("SV5261228101010177");
  r.AddAcc = 5;
  auto [ok1, msg1] = CySetSavCardAddAmtFlow(r);
  ASSERT_TRUE(ok1) << msg1;
  EXPECT_EQ(platform_.OpenedOf("member/membersaving").front().body["PaymentId"], 41);
  {
    std::lock_guard lock(gvar::BillLock);
    // The parked bill has the recharged card, so it takes the new balance and the five points; the
    // bill on screen belongs to M3 and stays as it was.
    EXPECT_DOUBLE_EQ(gvar::ParkedSaleData->CurVipData.ResidualAmt, 220);
    EXPECT_DOUBLE_EQ(gvar::ParkedSaleData->CurVipData.NowAccNum, 12.35 + 5);
    EXPECT_DOUBLE_EQ(gvar::CurSaleData->CurVipData.ResidualAmt, 100);
    EXPECT_DOUBLE_EQ(gvar::CurSaleData->CurVipData.NowAccNum, m3.NowAccNum);
    // The fixture's TearDown does not reset these two, so they are dropped here.
    gvar::CurSaleData.reset();
    gvar::ParkedSaleData.reset();
  }
  // The completion sends it again after a crash: credited and written once.
  auto [ok2, msg2] = CySetSavCardAddAmtFlow(r);
  ASSERT_TRUE(ok2) << msg2;
  EXPECT_EQ(members_.Credits("SV5261228101010177"), 1);
  EXPECT_DOUBLE_EQ(members_.Balance(4660), 220);
  auto rows = db::SaleDb()->Select<model::TRmVipAcclist>("select * from t_rm_vip_acclist");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  const auto& line = rows->front();
  EXPECT_EQ(line.FlowNo, "SV5261228101010177");
  // The line's CardId holds the card number, not the platform's id 4660.
  EXPECT_EQ(line.CardId, "C1");
  EXPECT_FLOAT_EQ(line.AccNum, 12.35f);
  // What was paid plus the gift, 100 + 20; RemainAcc below is the points before plus those added,
  // 12.35 + 5.
  EXPECT_FLOAT_EQ(line.DecNum, 120);
  EXPECT_FLOAT_EQ(line.CurNum, 5);
  EXPECT_FLOAT_EQ(line.ResidualAmt, 220);
  EXPECT_FLOAT_EQ(line.RemainAcc, 17.35f);
  EXPECT_FLOAT_EQ(line.UseNum, 1);

  // A refused credit stores nothing.
  platform_.Replace("member/membersaving", R"({"Code":9,"Message":"会员已冻结"})");
  auto [ok, msg] = CySetSavCardAddAmtFlow(recharge("SV5261228101010178"));
  EXPECT_FALSE(ok);
  EXPECT_EQ(msg, "会员已冻结");
  // Still the one row of the earlier recharge: the refusal returns before the account line is
  // built.
  EXPECT_EQ(db::SaleDb()->Select<model::TRmVipAcclist>("select * from t_rm_vip_acclist")->size(),
            1u);
  // TearDown unsets the item database alone, so the sale database is unset here.
  db::SetSaleDb(nullptr);
}

TEST_F(CyVipTest, TheReceiptsLookUpThePlatformMemberWithinTheirBound) {
  auto lookups = NewReceiptLookups();
  auto found = lookups->VipInfo("C1", com::kMemberLookupTimeout);
  ASSERT_TRUE(found.has_value());
  // The receipts get the member with the consumption figures filled, unlike the member dialog.
  EXPECT_EQ(found->UseNum, 99999);
  EXPECT_DOUBLE_EQ(found->ConsumAmt, 1234.56);
  EXPECT_DOUBLE_EQ(found->ResidualAmt, 100);
  // A member not found gives no value, and the reason goes to the log for the print to carry on
  // without it.
  EXPECT_FALSE(lookups->VipInfo("nobody", com::kMemberLookupTimeout).has_value());
  EXPECT_THAT(logText(), HasSubstr("查询不到会员卡号：[nobody]的会员卡!"));
  // A platform that does not answer holds the print for the bound only.
  platform_.SetFault(kPath, FaultMode{Fault::Timeout, 500, std::chrono::milliseconds(4000)});
  const auto start = std::chrono::steady_clock::now();
  // The platform holds its answer for 4000 ms. The allowed 3500 ms lies between that and the bound
  // of one second, so passing shows that the bound ended the wait and not the answer.
  EXPECT_FALSE(lookups->VipInfo("C1", std::chrono::seconds(1)).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
  platform_.SetFault(kPath, Fault::None);
  EXPECT_THAT(logText(), HasSubstr("获取会员信息异常："));
}

}  // namespace
}  // namespace zavropos::vip
