// The cloud till's member recharge against the platform fake over loopback: the checks of a
// recharge in their order, the offer the cashier is pointed to, the recharge bill handed to the
// payment core, the credit of the paid bill once on the platform with its account line in a real
// sale.db, and the slip's reprint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/cloud/members.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/cy_vip.h"
#include "zavropos/app/vip/recharge.h"
#include "zavropos/app/vip/vip_api.h"
#include "zavropos/app/vip/vip_bind.h"

namespace zavropos::vip {
namespace {

using fakes::CloudMember;
using model::ResultData;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Stands in for the receipt printer and keeps every slip as its type plus a copy of the recharge
// item, so a test can check slips after the call has returned. A null recharge pointer is stored
// as a default item, so the print still counts. The mutex guards the append only; the tests read
// and clear the list directly, once the printing call is over.
class Slips final : public pay::IReceiptPrinter {
 public:
  void PrintCommon(const std::string& type, model::SaleData*, model::PayData*,
                   model::BillPayFlowItem* recharge) override {
    std::lock_guard lock(mu);
    printed.push_back({type, recharge ? *recharge : model::BillPayFlowItem{}});
  }
  void OpenCashBox() override {}
  std::mutex mu;
  std::vector<std::pair<std::string, model::BillPayFlowItem>> printed;
};

// Joins a real item.db and sale.db to the platform fake and to fakes for pages, payment and
// printer. Most of the wiring is process-wide state, so SetUp installs it and TearDown takes it
// out again. The tests enter through the bound member functions and then look at the platform, the
// database and the gvar bills.
class CyRechargeTest : public cloud::testing::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    LogIn();
    // The two categories differ in their last two flags. Card C2 belongs to the second one and is
    // the card refused for having no stored value.
    members_.AddCategory({71, "01", "普通会员", "P", 0, "Y", "Y"});
    members_.AddCategory({72, "02", "无储值会员", "P", 0, "N", "N"});
    CloudMember a;
    a.id = 4660, a.code = "M1", a.cardNo = "C1", a.name = "林一", a.phone = "13800000001";
    a.categoryId = 71, a.balance = 30, a.remainScore = 12;
    members_.AddMember(a);
    // The other two members are copies of the first, so they keep its balance of 30 and change
    // only what their case needs: C2 the category, C3 the points, which go to -5.
    CloudMember noSaving = a;
    noSaving.id = 4661, noSaving.code = "M2", noSaving.cardNo = "C2", noSaving.categoryId = 72;
    members_.AddMember(noSaving);
    CloudMember owing = a;
    owing.id = 4662, owing.code = "M3", owing.cardNo = "C3", owing.remainScore = -5;
    members_.AddMember(owing);
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    db::SetItemDb(*item);
    for (const std::string& sql :
         {model::CreateTableSql<model::TRmVipType>(), model::CreateTableSql<model::TBdBranchInfo>(),
          model::CreateTableSql<model::TRmSaleman>()})
      ASSERT_TRUE(db::ItemDb()->Exec(sql).ok()) << sql;
    // The local card types repeat the key and code pairs of the platform categories, 71 with 01
    // and 72 with 02, so both sides describe the same types.
    for (const auto& [pk, id] :
         std::vector<std::pair<int64_t, std::string>>{{71, "01"}, {72, "02"}}) {
      model::TRmVipType t;
      t.PkId = pk;
      t.TypeId = id;
      ASSERT_TRUE(db::ItemDb()->Insert(t).ok());
    }
    auto sale = db::Database::Open((dir_ / "sale.db").string());
    ASSERT_TRUE(sale.ok());
    db::SetSaleDb(*sale);
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
    gvar::CurOperId.Set("1001");
    gvar::CurShiftNo.Set("202612281");
    model::TSysOperator oper;
    oper.OperId = "1001";
    oper.OperStatus = "正常";
    oper.CashierGrant = std::string(40, '1');
    gvar::CurOperator.Set(std::make_shared<model::TSysOperator>(oper));
    auto pages = std::make_unique<sale::testing::FakePages>();
    // The raw pointer is taken before the move, since the unique_ptr is empty afterwards. It may
    // be used until TearDown replaces the global; slips_ follows the same rule.
    pages_ = pages.get();
    sale::Pages.Set(std::move(pages));
    sale::SharedFuncs.Set(std::make_unique<sale::testing::FakeShared>());
    sale::PaymentCore.Set(std::make_unique<sale::testing::FakePayment>());
    auto slips = std::make_unique<Slips>();
    slips_ = slips.get();
    pay::ReceiptPrinter.Set(std::move(slips));
    sale::Membership.Set(NewMembership());
    pay::BillMembers.Set(NewBillMembers());
    BindMembership();
    sale::Membership->SelectFlavour("3");
    // The first callback only counts. A rise in started_ is how the tests see that a recharge
    // passed its checks and reached payment, without any payment being run.
    sale::Membership->InitVipPay(
        [this] {
          ++started_;
          return sale::Outcome::Ok();
        },
        [] { return sale::Outcome::Ok(); });
    params({});
    // Held to the end of SetUp, so the calls above come first. The tests likewise take this lock
    // only around direct access to the gvar bills and let it go before calling a recharge.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = sale::NewBill();
    gvar::CurSaleData->SaleMan = "S01";
    gvar::CurPayData = sale::NewPayState();
  }
  // The globals outlive the fixture, so a bill or fake left here would leak into the next test.
  // The database handles are dropped before the base class tears down.
  void TearDown() override {
    pay::ReceiptPrinter.Set(nullptr);
    sale::Pages.Set(nullptr);
    sale::SharedFuncs.Set(nullptr);
    sale::PaymentCore.Set(nullptr);
    {
      std::lock_guard lock(pay::LastRechargeLock);
      pay::LastRecharge = {};
    }
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = gvar::PaySaleData = gvar::ParkedSaleData = nullptr;
      gvar::CurPayData = gvar::PayPayData = gvar::ParkedPayData = nullptr;
      sale::ParkedPaySaleData = nullptr;
    }
    params({});
    db::SetSaleDb(nullptr);
    db::SetItemDb(nullptr);
    CloudTest::TearDown();
  }
  // The system parameters the recharge reads: those given, every other one empty.
  void params(const std::map<std::string, std::string>& values) {
    // A row goes out for all five ids even when no value is given, so a value from an earlier case
    // is overwritten. Given values are appended after the empty rows: {"pos_sav_plus", "1"} yields
    // six rows, two of them for that id, and the later one has to win.
    std::vector<model::TSysSystem> rows;
    for (const char* id : {"pos_sav_plus", "vip_sav_amt_equal", "saving_grant_set",
                           "vip_save_toplimit", "vip_savamt_toplimit"}) {
      model::TSysSystem r;
      r.SysVarId = id;
      rows.push_back(r);
    }
    for (const auto& [id, v] : values) {
      model::TSysSystem r;
      r.SysVarId = id;
      r.SysVarValue = v;
      rows.push_back(r);
    }
    gfunc::StoreSysParams(rows);
  }
  // The same offer id is set as a number and as text: the recharge record is checked against the
  // text "31", the platform request against the number 31.
  static RechargeGift offer(double sendAmt, double sendAcc = 0) {
    RechargeGift g;
    g.PkId = 31;
    g.FlowId = "31";
    g.SendAmt = sendAmt;
    g.SendAcc = sendAcc;
    return g;
  }
  // A default gift means that no offer was chosen. The amount is what the card gets before any
  // bonus, and paid is what the customer hands over.
  ResultData saveCardAmt(const std::string& card, double amount, double paid,
                         const RechargeGift& g = {}) {
    return BoundSaveCardAmt(card, amount, paid, "", g);
  }
  // The recharge bill handed to the payment core, with one cash line.
  model::SavCardAddAmtDTO paid() {
    std::lock_guard lock(gvar::BillLock);
    model::TRmPayflow cash;
    cash.PayWay = "RMB";
    cash.PayWayPkId = 41;
    cash.PayAmount = gvar::PayPayData->SavCardAddAmtInfo.PayAmt;
    gvar::PayPayData->PayList.push_back(cash);
    model::SavCardAddAmtDTO r = gvar::PayPayData->SavCardAddAmtInfo;
    r.PayInfo.push_back(cash);
    return r;
  }

  // A method of the bound member object, called as the pages call it.
  static Json bound(const std::string& method, Json args) {
    return VipMethods().at(method).run(args);
  }

  // Built on platform_, which belongs to the base class and therefore exists before this member.
  fakes::FakeCloudMembers members_{platform_};
  sale::testing::FakePages* pages_ = nullptr;
  Slips* slips_ = nullptr;
  // Not reset between the cases of a loop, so a test that expects starts compares it with the
  // value before the call.
  int started_ = 0;
};

// A refusal has to show in four places: code 400, the same text in the result and in the last
// message box, no payment start, and no recharge bill.
TEST_F(CyRechargeTest, ARefusedRechargeSaysWhyAndStartsNoPayment) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> params;
    std::string card;
    double amount, paid, bonus;
    bool withOffer;
    std::string text;
  };
  // C1 holds 30. With pos_sav_plus at 1, -50 gets past the negative check but exceeds the balance;
  // without it, -10 is already refused. 9999999 fails because the paid amount must stay below that
  // figure. The single limit compares the amount alone, 60 against 50, while the balance limit
  // compares the sum, 30 + 80 = 110 against 100. C3's negative points are tried together with an
  // offer.
  const Case cases[] = {
      {"an unknown card", {}, "C9", 100, 100, 0, false, "未查询到会员卡号：[C9]的会员卡!"},
      {"a card without stored value", {}, "C2", 100, 100, 0, false, "此会员卡没有储值功能！"},
      {"a negative amount", {}, "C1", -10, -10, 0, false, "充值金额不能为负数！"},
      {"a reverse recharge above the balance",
       {{"pos_sav_plus", "1"}},
       "C1",
       -50,
       -50,
       0,
       false,
       "反充金额不能大于会员余额！"},
      {"a paid amount that differs", {}, "C1", 100, 90, 0, false, "充值金额与实付金额必须相等！"},
      {"a paid amount too large",
       {},
       "C1",
       9999999,
       9999999,
       0,
       false,
       "实付金额数值过大，须小于9999999。"},
      {"nothing to credit", {}, "C1", 0, 0, 0, false, "充值金额不能等于0"},
      {"an offer for a member whose points are negative",
       {},
       "C3",
       100,
       100,
       20,
       true,
       "当前会员积分为负，不能充值！"},
      {"above the single recharge limit",
       {{"vip_save_toplimit", "50"}},
       "C1",
       60,
       60,
       0,
       false,
       "会员C1 充值金额不能大于储值卡单次充值上限50.00 !"},
      {"above the balance limit",
       {{"vip_savamt_toplimit", "100"}},
       "C1",
       80,
       80,
       0,
       false,
       "会员C1 充值后余额大于储值卡余额上限100.00,不能进行充值 !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    params(c.params);
    // Emptied for each case, so the last box read below can't be left over from the case before.
    pages_->boxes.clear();
    ResultData r =
        saveCardAmt(c.card, c.amount, c.paid, c.withOffer ? offer(c.bonus) : RechargeGift{});
    EXPECT_EQ(r.Code, 400);
    EXPECT_THAT(r.Msg, HasSubstr(c.text));
    ASSERT_FALSE(pages_->boxes.empty());
    EXPECT_THAT(pages_->boxes.back(), HasSubstr(c.text));
    EXPECT_EQ(started_, 0);
    std::lock_guard lock(gvar::BillLock);
    EXPECT_EQ(gvar::PaySaleData, nullptr);
  }
  // Checked once after the loop, and so for all the cases together: no refusal sent a credit to
  // the platform.
  EXPECT_TRUE(platform_.OpenedOf("member/membersaving").empty());
}

TEST_F(CyRechargeTest, TheEdgesOfTheChecksLetARechargeThrough) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> params;
    double amount, paid, bonus;
    std::string sellWay;
    float due;
  };
  // The due amount is a float. Near ten million floats are one apart, so 9999998.99 is stored as
  // 9999999. A zero recharge passes here because the bonus of 10 leaves something to credit. The
  // reverse recharge of -20 fits within the balance of 30 and becomes a return bill, "B", with a
  // positive 20 due. An amount equal to the single limit is still allowed.
  const Case cases[] = {
      {"just below the largest paid amount", {}, 9999998.99, 9999998.99, 0, "A", 9999999.0f},
      {"nothing recharged but an offer's bonus", {}, 0, 0, 10, "A", 0},
      {"a reverse recharge within the balance is a return bill",
       {{"pos_sav_plus", "1"}},
       -20,
       -20,
       0,
       "B",
       20},
      {"the single limit itself", {{"vip_save_toplimit", "50"}}, 50, 50, 0, "A", 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    params(c.params);
    const int before = started_;
    ResultData r = saveCardAmt("C1", c.amount, c.paid, c.bonus ? offer(c.bonus) : RechargeGift{});
    EXPECT_EQ(r.Code, 0) << r.Msg;
    EXPECT_EQ(started_, before + 1);
    std::lock_guard lock(gvar::BillLock);
    ASSERT_NE(gvar::PaySaleData, nullptr);
    EXPECT_EQ(gvar::PaySaleData->CurSaleWay, c.sellWay);
    EXPECT_FLOAT_EQ(gvar::PayPayData->RemainAmt, c.due);
    // Cleared so that the null check in the next case proves a new bill was made.
    gvar::PaySaleData = nullptr;
  }
}

// With vip_sav_amt_equal at "0", unequal amounts bring up a question; with the parameter empty,
// the same 100 against 90 is refused outright. After "Yes" the two amounts stay apart in the
// record: 90 to pay, 100 to credit.
TEST_F(CyRechargeTest, AnUnequalPaidAmountIsAskedAndNoCancelsIt) {
  params({{"vip_sav_amt_equal", "0"}});
  pages_->boxAnswers = {"No"};
  ResultData r = saveCardAmt("C1", 100, 90);
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "用户取消充值！");
  ASSERT_EQ(pages_->boxes.size(), 1u);
  EXPECT_EQ(pages_->boxes[0], "充值金额不等于实付金额，是否继续？");
  pages_->boxAnswers = {"Yes"};
  EXPECT_EQ(saveCardAmt("C1", 100, 90).Code, 0);
  std::lock_guard lock(gvar::BillLock);
  EXPECT_DOUBLE_EQ(gvar::PayPayData->SavCardAddAmtInfo.PayAmt, 90);
  EXPECT_DOUBLE_EQ(gvar::PayPayData->SavCardAddAmtInfo.AddAmt, 100);
}

// A recharge of 100 reaches the starts of 50 and 10 but not 200, and the two matching offers still
// bring up a single question. "Yes" returns to the cashier to choose an offer.
TEST_F(CyRechargeTest, ARechargeThatAnOfferWouldRewardPointsTheCashierToItOnce) {
  members_.SetOffers(Json::array({{{"PkId", 31}, {"start_amt", 200}, {"send_amt", 40}},
                                  {{"PkId", 32}, {"start_amt", 50}, {"send_amt", 5}},
                                  {{"PkId", 33}, {"start_amt", 10}, {"send_amt", 1}}}));
  const std::string question = "充值金额满足充值优惠方案，\r\n请手动选择优惠方案，否则无法赠送！";
  pages_->boxAnswers = {"Yes"};
  ResultData r = saveCardAmt("C1", 100, 100);
  EXPECT_EQ(r.Code, 0);
  // Code 0 alone doesn't mean that payment began: after "Yes" the call succeeds and nothing is
  // started.
  EXPECT_EQ(started_, 0);
  EXPECT_EQ(pages_->boxes, std::vector<std::string>{question});
  // "No" goes on without the offer.
  pages_->boxes.clear();
  pages_->boxAnswers = {"No"};
  EXPECT_EQ(saveCardAmt("C1", 100, 100).Code, 0);
  EXPECT_EQ(pages_->boxes, std::vector<std::string>{question});
  EXPECT_EQ(started_, 1);
  {
    std::lock_guard lock(gvar::BillLock);
    // An empty offer id and an amount of exactly 100 show that no bonus slipped in unasked.
    EXPECT_EQ(gvar::PayPayData->SavCardAddAmtInfo.FlowId, "");
    EXPECT_DOUBLE_EQ(gvar::PayPayData->SavCardAddAmtInfo.AddAmt, 100);
    gvar::PaySaleData = nullptr;
  }
  // Below every offer's start: nothing is asked.
  pages_->boxes.clear();
  EXPECT_EQ(saveCardAmt("C1", 5, 5).Code, 0);
  EXPECT_TRUE(pages_->boxes.empty());
}

TEST_F(CyRechargeTest, TheOffersAreThoseOfTheMemberOnTheBill) {
  members_.SetOffers(Json::array({{{"PkId", 31}, {"start_amt", 100}, {"send_amt", 20}}}));
  auto [found, m] = VipInfo("C1");
  ASSERT_EQ(found.Code, 200) << found.Msg;
  {
    // The lock ends with this block, before the bound method is called.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->VipSaleState = true;
    gvar::CurSaleData->CurVipData = m;
  }
  const Json r = bound("GetSaveDiscountList", Json::array({"C1"}));
  ASSERT_EQ(r["code"], 200) << r.dump();
  ASSERT_EQ(r["data"].size(), 1u);
  EXPECT_EQ(r["data"][0]["flow_id"], "31");
  // The platform is asked by its own member id, taken from the member on the bill, although the
  // page passed the card number.
  EXPECT_EQ(platform_.OpenedOf("member/topgift").back().body["MemberId"], 4660);
}

// Follows one recharge from the checks through parking, crediting and a repeated completion to the
// slip. C1 starts with a balance of 30 and 12 points.
TEST_F(CyRechargeTest, APaidRechargeWithAnOfferIsCreditedOnceAndTheBillGoesBackWithTheNewBalance) {
  auto [found, m] = VipInfo("C1");
  ASSERT_EQ(found.Code, 200) << found.Msg;
  std::shared_ptr<model::SaleData> onScreen;
  {
    std::lock_guard lock(gvar::BillLock);
    // The shared pointer keeps hold of this bill, so it can still be checked after the recharge
    // has parked it.
    onScreen = gvar::CurSaleData;
    onScreen->VipSaleState = true;
    onScreen->CurVipData = m;
    onScreen->CurVipData.ResidualAmt = 1;  // a stale copy: the recharge reads the platform's
    // One sale line makes the bill on screen differ from the recharge bill, whose list must be
    // empty.
    onScreen->SaleList.emplace_back();
  }
  ResultData r = saveCardAmt("C1", 100, 100, offer(20, 5));
  ASSERT_EQ(r.Code, 0) << r.Msg;
  ASSERT_EQ(started_, 1);
  model::SavCardAddAmtDTO rec;
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_DOUBLE_EQ(onScreen->CurVipData.ResidualAmt, 30);
    EXPECT_EQ(gvar::ParkedSaleData, onScreen);
    ASSERT_NE(gvar::PaySaleData, onScreen);
    EXPECT_TRUE(gvar::PaySaleData->SaleList.empty());
    EXPECT_EQ(gvar::PaySaleData->CurVipData.CardNo, "C1");
    EXPECT_EQ(gvar::PaySaleData->SaleMan, "S01");
    EXPECT_EQ(gvar::PayPayData->Caller, 1);
    EXPECT_FLOAT_EQ(gvar::PayPayData->RemainAmt, 100);
    rec = gvar::PayPayData->SavCardAddAmtInfo;
  }
  // The whole number must match: the prefix, twelve digits, then five digits of which the first
  // isn't zero, twenty characters in all.
  EXPECT_THAT(rec.FlowNO, MatchesRegex("SV5[0-9]{12}[1-9][0-9]{4}"));
  EXPECT_EQ(rec.CardId, "4660");
  EXPECT_EQ(rec.CardNo, "C1");
  EXPECT_EQ(rec.FlowId, "31");
  // The bonus is part of the credited amount, 100 + 20 = 120, while the amount to pay stays at
  // 100.
  EXPECT_DOUBLE_EQ(rec.AddAmt, 120);
  EXPECT_DOUBLE_EQ(rec.PayAmt, 100);
  EXPECT_DOUBLE_EQ(rec.SendAmt, 20);
  EXPECT_DOUBLE_EQ(rec.AddAcc, 5);
  EXPECT_EQ(rec.ShiftNumber, "202612281");
  EXPECT_EQ(rec.CardName, "林一");
  EXPECT_THAT(logText(), HasSubstr("储值卡[C1]准备充值，总充值金额120 赠送金额20 充值活动ID31"));

  // The payment core's completion, then again after a crash: one credit, one account line.
  const model::SavCardAddAmtDTO done = paid();
  for (int attempt = 0; attempt < 2; ++attempt) {
    sale::Outcome credited = pay::BillMembers->SetSavCardAddAmtFlow(done);
    // The repeat must report success too, or a completion resumed after a crash could never
    // finish.
    ASSERT_TRUE(credited.ok) << credited.msg;
  }
  EXPECT_EQ(members_.Credits(rec.FlowNO), 1);
  // 30 + 120 = 150; a second credit would have made it 270.
  EXPECT_DOUBLE_EQ(members_.Balance(4660), 150);
  const auto sent = platform_.OpenedOf("member/membersaving");
  // The number of requests isn't fixed, since a repeat may ask the platform again. What must stay
  // at one is the number of credits.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].body["MemberTopUpGiftId"], 31);
  EXPECT_EQ(sent[0].body["PaymentId"], 41);
  auto rows = db::SaleDb()->Select<model::TRmVipAcclist>("select * from t_rm_vip_acclist");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_FLOAT_EQ(rows->front().DecNum, 120);
  EXPECT_FLOAT_EQ(rows->front().ResidualAmt, 150);
  {
    std::lock_guard lock(gvar::BillLock);
    // The bill on screen is the parked one: its member gets the new balance and the points once.
    EXPECT_DOUBLE_EQ(onScreen->CurVipData.ResidualAmt, 150);
    EXPECT_DOUBLE_EQ(onScreen->CurVipData.NowAccNum, 12 + 5);
  }
  // The page is told on both attempts, unlike the credit and the account line.
  EXPECT_EQ(pages_->CallsOf("Recharge").size(), 2u);

  // The slip of the paid recharge carries the balance the platform now holds.
  model::PayData payment;
  {
    std::lock_guard lock(gvar::BillLock);
    // Works on a copy, so replacing the payment lines below leaves the shared payment state as it
    // was.
    payment = *gvar::PayPayData;
  }
  payment.PayList = done.PayInfo;
  slips_->printed.clear();
  pay::PrintOrder(model::SaleData{}, payment);
  ASSERT_EQ(slips_->printed.size(), 1u);
  EXPECT_FLOAT_EQ(slips_->printed[0].second.RemainAmt, 150);
}

// The record is placed straight into LastRecharge, so no recharge runs and C1 keeps its 30 and 12
// points. The slip takes those two from the platform and the bonus of 20 from the record.
TEST_F(CyRechargeTest, TheLastRechargesSlipIsReprintedWithThePlatformsBalance) {
  model::SavCardAddAmtDTO last;
  last.FlowNO = "SV5261228101010123";
  last.CardNo = "C1";
  last.PayAmt = 100;
  last.SendAmt = 20;
  last.AddAcc = 5;
  {
    std::lock_guard lock(pay::LastRechargeLock);
    pay::LastRecharge = last;
  }
  struct Case {
    std::string number;
    int copies;
    int code;
    size_t slips;
  };
  // A number that isn't the last recharge's gives 400. Zero copies still print one slip, while -1
  // prints none and yet answers 200.
  const Case cases[] = {{"SV0", 1, 400, 0},
                        {last.FlowNO, 3, 200, 3},
                        {last.FlowNO, 0, 200, 1},
                        {last.FlowNO, -1, 200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + " x" + std::to_string(c.copies));
    slips_->printed.clear();
    EXPECT_EQ(bound("PrintRechargeOrder", Json::array({c.number, c.copies}))["code"], c.code);
    ASSERT_EQ(slips_->printed.size(), c.slips);
    for (const auto& [type, slip] : slips_->printed) {
      EXPECT_EQ(type, "2");
      EXPECT_EQ(slip.FlowNo, last.FlowNO + " 补打");
      EXPECT_FLOAT_EQ(slip.RemainAmt, 30);
      EXPECT_FLOAT_EQ(slip.ReaminAcc, 12);
      EXPECT_FLOAT_EQ(slip.GiveAmt, 20);
    }
  }
  // The boxes aren't cleared between cases, so the message from the first case being last shows
  // that the later reprints raised none.
  EXPECT_EQ(pages_->boxes.back(), "未找到需打印的充值的单！");
}

// Only the SAV line comes off the balance, 30 - 12.5 = 17.5; the 3 in RMB leaves it alone. The
// second commit uses the same bill number and must succeed without charging again, which would
// have left 5.
TEST_F(CyRechargeTest, ACommittedBillTakesItsStoredValueOffThePlatformBalanceOnce) {
  const std::vector<pay::CyCommitPayRequestItem> lines = {{4660, 41, "SAV", 12.5, "C1"},
                                                          {4660, 1, "RMB", 3, ""}};
  for (int attempt = 0; attempt < 2; ++attempt) {
    cloud::BillAnswer a = cloud::CommitForePay("0001500001", "4660", lines, false);
    ASSERT_TRUE(a.ok) << a.message;
  }
  EXPECT_DOUBLE_EQ(members_.Balance(4660), 17.5);
  EXPECT_EQ(platform_.Charges("0001500001"), 1);
}

}  // namespace
}  // namespace zavropos::vip
