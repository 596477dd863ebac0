// The member key, taking the member off, the member search and the member of the bill, the
// password gate, points rewards and offsets, and the points lines of sale.db: the bound member
// object and the back office's member base against a scripted page, the member service fake, the
// back-office fake and real SQLite files.
#include "zavropos/app/vip/vip_bind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/pay_state.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"
#include "zavropos/app/vip/points_params.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::FakeMemberService;

// The fake member service and the sale settings stored in SetUp are both built from these three
// constants. They have to agree on both sides, so change them here and not at one of the uses.
constexpr int64_t kMerchant = 7001;
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";

// Runs the real membership code against fakes at its edges: the pages, the display, the shared
// functions, the member service and the back office. The code under test keeps its state in
// process-wide globals, so SetUp replaces what the tests read and TearDown clears the bill, the
// databases and the flags before the next test.
class VipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory carries the test's name, so two tests never open the same sale.db or Log. It
    // is removed first because rows or logs left by an earlier run would change counts and text
    // searches.
    dir_ = fs::current_path() / (std::string("vipbind_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("1001");
    gvar::CurOperId.Set("1001");
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    gvar::DefaultSaleMan.Set("9999");
    // TearDown does not put this back, so a test that went offline relies on the next SetUp to
    // switch it on again.
    gvar::IsOnline = true;
    gfunc::SaleSettings s;
    s.Cloud_merchantId_bak = kMerchant;
    s.MemberServiceUrl = service_.ServiceBase();
    s.Cloud_privateSecretKey_bak = kKey;
    s.Cloud_privateSecretOffset_bak = kIv;
    gfunc::CurSaleParams.Store(s);
    // Clears the system parameters a previous test stored, for example the one that makes the
    // password show masked. TearDown does not reset them.
    gfunc::StoreSysParams({});
    auto sale = db::Database::Open((dir_ / "sale.db").string());
    ASSERT_TRUE(sale.ok());
    ASSERT_TRUE((*sale)->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
    db::SetSaleDb(*sale);
    auto item = db::Database::Open((dir_ / "item.db").string());
    ASSERT_TRUE(item.ok());
    ASSERT_TRUE((*item)->Exec(model::CreateTableSql<model::TRmVipType>()).ok());
    ASSERT_TRUE((*item)->Exec(model::CreateTableSql<model::TRmVipReference>()).ok());
    ASSERT_TRUE((*item)->Exec(model::CreateTableSql<model::TBdItemCombsplit>()).ok());
    ASSERT_TRUE((*item)->Exec(model::CreateTableSql<model::TBdItemInfo>()).ok());
    db::SetItemDb(*item);

    // The raw pointer is taken before the move, because the holder owns the fake from then on. The
    // same is done for the shared functions and the display below.
    auto pages = std::make_unique<sale::testing::FakePages>();
    pages_ = pages.get();
    sale::Pages.Set(std::move(pages));
    auto shared = std::make_unique<sale::testing::FakeShared>();
    shared_ = shared.get();
    sale::SharedFuncs.Set(std::move(shared));
    auto display = std::make_unique<sale::testing::FakeDisplay>();
    display_ = display.get();
    sale::Display.Set(std::move(display));
    // These are the real implementations, so the tests drive them through to the fake services.
    // MemberCouponsTest later puts its own coupon role in place of CouponImpl.
    iVipBase.Set(std::make_unique<VipBaseImpl>());
    iVipPay.Set(std::make_unique<VipPayImpl>());
    iCoupon.Set(std::make_unique<CouponImpl>());
    sale::Membership.Set(NewMembership());
    pay::BillMembers.Set(NewBillMembers());
    BindMembership();
    // Called on the membership object just installed, so it has to come after Membership.Set. Each
    // re-pricing of the bill adds one entry to priced_, which lets a test check both how often and
    // in which direction it happened.
    sale::Membership->InitVipSale(
        [this](const model::SaleFlow&, bool member) { priced_.push_back(member); });
    sale::Membership->InitVipPay([] { return sale::Outcome::Ok(); },
                                 [this] {
                                   ++payRefreshed_;
                                   return sale::Outcome::Ok();
                                 });
    // Held to the end of SetUp. The bill pointers below are shared with background tasks, and the
    // tests too touch them only under this lock.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = std::make_shared<model::SaleData>();
    gvar::CurSaleData->PosState = "PLU";
    gvar::PaySaleData = nullptr;
    gvar::PayPayData = nullptr;

    // The first member has a password, 120 points and an operateId; the second has neither
    // password nor operateId and only 5 points. Later expectations are worked out from these
    // figures, such as 120 + 10 = 130 after a reward.
    FakeMemberService::Member a;
    a.cardNo = "V0001";
    a.mobile = "13900000001";
    a.name = "陈一";
    a.password = "246810";
    a.points = 120;
    a.operateId = "0101";
    service_.AddMember(a);
    FakeMemberService::Member b;
    b.cardNo = "V0002";
    b.mobile = "13900000002";
    b.name = "陈二";
    b.points = 5;
    service_.AddMember(b);
  }
  void TearDown() override {
    // Comes first, since a coupon task may still be running and could otherwise meet a closed
    // database or a bill that is already gone.
    sale::WaitBackgroundForTest();
    db::SetSaleDb(nullptr);
    db::SetItemDb(nullptr);
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = nullptr;
    gvar::PaySaleData = nullptr;
    gvar::PayPayData = nullptr;
    // These flags are process-wide too. Left set, they would make the next test start as if a
    // member had just been taken off in payment.
    sale::MemberRemovedInPay = false;
    pay::ShowCurrentVip = false;
  }

  // The member dialog answers with the member the page found for `mobile`.
  void dialogChooses(const std::string& mobile) {
    // The search runs when the dialog opens, not when the script is set, so each opening goes
    // through GetVipList just as the page would.
    pages_->scripts["vip"] = [mobile](const Json&) {
      model::ResultData found = GetVipList(mobile);
      // A refused or empty search gives a null member, and the dialog then answers with an empty
      // dialogResult instead of "OK".
      Json member = found.Data.is_array() && !found.Data.empty() ? found.Data[0] : Json();
      return sale::PageAnswer{
          200, "", {{"dialogResult", member.is_null() ? "" : "OK"}, {"trmvipInfo", member}}};
    };
  }
  // Returns a copy made under the lock, so the caller can inspect it at leisure while background
  // tasks go on changing the bill.
  model::TRmVipInfo billMember() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::CurSaleData->CurVipData;
  }
  bool billHasMember() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::CurSaleData->VipSaleState;
  }

  fs::path dir_;
  FakeMemberService service_{kMerchant, kKey, kIv};
  fakes::FakeBackOffice office_;
  // These three are borrowed: the holders in sale own the objects, and SetUp points them at new
  // ones for each test.
  sale::testing::FakePages* pages_ = nullptr;
  sale::testing::FakeShared* shared_ = nullptr;
  sale::testing::FakeDisplay* display_ = nullptr;
  // One entry per re-pricing: true when a member came onto the bill, false when one was taken off.
  std::vector<bool> priced_;
  int payRefreshed_ = 0;
};

TEST_F(VipTest, TheMemberKeyPutsTheChosenMemberOnTheBillWithoutItsPassword) {
  dialogChooses("13900000001");
  model::ResultData r = FunKeyVip();
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Data["FuncId"], "OKVip");
  EXPECT_TRUE(billHasMember());
  EXPECT_EQ(billMember().CardNo, "V0001");
  // The service's record of this member does have a password, so an empty Pass shows that it was
  // dropped before the member reached the bill.
  EXPECT_EQ(billMember().Pass, "");
  EXPECT_TRUE(billMember().Mobile == "13900000001");
  // Exactly one re-pricing, with the member. A second entry would mean the key priced the bill
  // twice.
  ASSERT_EQ(priced_, std::vector<bool>{true});
  ASSERT_EQ(pages_->CallsOf("OKVip").size(), 1u);
  EXPECT_EQ(pages_->CallsOf("OKVip")[0].data["trmvipInfo"]["card_no"], "V0001");
  EXPECT_EQ(display_->members.load(), 1);
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_TRUE(gvar::CurSaleData->VipHaveSaleMan);  // the member's own salesperson
  }
  // No page event and no log holds the member's password.
  for (const auto& c : pages_->calls) EXPECT_EQ(c.data.dump().find("246810"), std::string::npos);
  std::string logs;
  for (const auto& e : fs::directory_iterator(dir_ / "Log")) {
    std::ifstream in(e.path());
    logs += std::string(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(logs.find("246810"), std::string::npos);
}

TEST_F(VipTest, TheMemberKeyOfflineOrCancelledChangesNothing) {
  // In the offline row the dialog is scripted to answer "OK" with a member, so only the offline
  // check can keep that member off the bill. The other two rows answer 200: giving up in the
  // dialog is not an error of the key.
  const struct {
    const char* name;
    bool online;
    int dialogCode;
    const char* result;
    int answer;
    const char* notice;
  } cases[] = {
      {"offline", false, 200, "OK", 400, "断网状态，操作取消！"},
      {"cancelled", true, 200, "Cancel", 200, ""},
      {"dialog failed", true, 400, "", 200, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gvar::IsOnline = c.online;
    // Taken anew for each row, because the display's count runs on across the rows and each key
    // press must add exactly one.
    const int shown = display_->members.load();
    pages_->Answer("vip", {{"dialogResult", c.result}, {"trmvipInfo", {{"card_no", "V0001"}}}},
                   c.dialogCode);
    EXPECT_EQ(FunKeyVip().Code, c.answer);
    EXPECT_FALSE(billHasMember());
    EXPECT_TRUE(pages_->CallsOf("OKVip").empty());
    EXPECT_EQ(display_->members.load(), shown + 1);  // the display hears on every way out
    if (*c.notice) {
      EXPECT_EQ(pages_->LastNotice(), c.notice);
    }
  }
  // The dialog's answers are scripted directly here and do not go through GetVipList, so any
  // member query seen would have come from the key itself.
  EXPECT_TRUE(service_.Opened(FakeMemberService::kQueryMember).empty());
}

TEST_F(VipTest, TheDialogAnswersTheBillsOwnMemberOnceWithoutAskingTheService) {
  dialogChooses("13900000001");
  ASSERT_EQ(FunKeyVip().Code, 200);
  // Counted after the first key press, whose scripted dialog has already asked the service. Only
  // the later searches are measured against it.
  const size_t asked = service_.Opened(FakeMemberService::kQueryMember).size();
  pages_->Answer("vip", {{"dialogResult", "Cancel"}});
  ASSERT_EQ(FunKeyVip().Code, 200);  // the key with the member on the bill
  // The dialog opened with the bill's member to show first; the first opening had none.
  auto dialogs = pages_->CallsOf("vip");
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].data["trmvipInfo"].value("card_no", ""), "");
  EXPECT_EQ(dialogs[1].data["trmvipInfo"].value("card_no", ""), "V0001");
  EXPECT_EQ(dialogs[1].data["trmvipInfo"].value("pass", ""), "");
  // The blanks around the card number do not prevent the match with the bill's member. This search
  // uses up the one answer that opening the dialog with a member allowed, so the same search below
  // goes to the service again.
  model::ResultData first = GetVipList("  V0001 ");
  EXPECT_EQ(first.Code, 200);
  EXPECT_EQ(first.Data[0]["card_no"], "V0001");
  EXPECT_EQ(service_.Opened(FakeMemberService::kQueryMember).size(), asked);
  EXPECT_EQ(GetVipList("V0001").Code, 200);
  EXPECT_EQ(service_.Opened(FakeMemberService::kQueryMember).size(), asked + 1);
}

TEST_F(VipTest, TakingTheMemberOffInPaymentReachesThePayScreen) {
  dialogChooses("13900000001");
  ASSERT_EQ(FunKeyVip().Code, 200);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->PosState = "PAY";
    // Payment works on its own copy of the bill, so taking the member off has to clear the flag in
    // both; the checks below look at each of them.
    gvar::PaySaleData = std::make_shared<model::SaleData>(*gvar::CurSaleData);
    gvar::PayPayData = std::make_shared<model::PayData>();
  }
  model::ResultData r = VipCancel(true);
  EXPECT_EQ(r.Msg, "取消会员成功！");
  EXPECT_FALSE(billHasMember());
  EXPECT_TRUE(sale::MemberRemovedInPay);
  // Counts the pay-screen callback given to InitVipPay. It must run once here, as the amounts on
  // that screen were worked out with the member.
  EXPECT_EQ(payRefreshed_, 1);
  EXPECT_EQ(priced_, (std::vector<bool>{true, false}));
  EXPECT_EQ(pages_->CallsOf("EmptyVip").size(), 1u);
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_FALSE(gvar::PaySaleData->VipSaleState);
    EXPECT_FALSE(gvar::CurSaleData->VipHaveSaleMan);
  }
  // With the member gone, asking for the member of the bill answers a prompt to enter one first,
  // even though the bill is still in payment.
  EXPECT_EQ(GetVipInfo().Msg, "先录入会员！");
  // Without a member: nothing to take off, no re-pricing.
  EXPECT_EQ(VipCancel(false).Msg, "取消会员成功！");
  // Still one event and two re-pricings after the second call: taking off a member who is not
  // there reports success but sends the page nothing.
  EXPECT_EQ(pages_->CallsOf("EmptyVip").size(), 1u);
  EXPECT_EQ(priced_.size(), 2u);
}

TEST_F(VipTest, ALookupShowsTheCardStatusRefusalAndHidesThePassword) {
  FakeMemberService::Member lost;
  lost.cardNo = "V0009";
  // Status 2 is the one the refusal text names as 挂失. The service does find this card, so the
  // refusal comes from its status and not from a failed search.
  lost.status = 2;
  service_.AddMember(lost);
  model::ResultData r = GetVipList("V0009");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "会员卡号：V0009 状态为：挂失 不是有效的会员卡,请重新输入！");
  EXPECT_EQ(pages_->LastBox(), r.Msg);
  // Not found: answered without a box.
  const size_t boxes = pages_->boxes.size();
  EXPECT_EQ(GetVipList("nobody").Code, 400);
  EXPECT_EQ(pages_->boxes.size(), boxes);
  // The password is shown masked only when the pages may know there is one.
  EXPECT_EQ(GetVipList("V0001").Data[0]["pass"], "");
  // With this parameter at "1" the page gets a fixed mask, and without it an empty text. In
  // neither case does it receive the password itself.
  gfunc::StoreSysParams({model::TSysSystem{"pos_vip_pay_password", "1"}});
  EXPECT_EQ(GetVipList("V0001").Data[0]["pass"], "******");
}

TEST_F(VipTest, RewardsAndOffsetsCheckRightAndAmountBeforeAnyRequest) {
  // A refusedRight of 0 means no right is refused in that row, so the amount check alone decides.
  // The last row asks for 121 points, one more than the 120 the member has.
  const struct {
    const char* name;
    int refusedRight;
    bool reward;
    double points;
    const char* msg;
  } cases[] = {
      {"reward without right 32", 32, true, 10, "您没有[权限32]操作权限!"},
      {"offset without right 23", 23, false, 10, "您没有[权限23]操作权限!"},
      {"reward of 0", 0, true, 0, "奖励积分，积分必须大于零！"},
      {"offset of -1", 0, false, -1, "积分冲减，积分必须大于零！"},
      {"offset above the balance", 0, false, 121, "冲减的积分超过结余积分！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shared_->refused.clear();
    if (c.refusedRight) shared_->refused.insert(c.refusedRight);
    model::ResultData r = c.reward ? iVipBase->VipIntegralReward("V0001", c.points, "")
                                   : iVipBase->VipIntegralOffsetting("V0001", c.points, "");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, c.msg);
  }
  // Only orders for points are ruled out at the member service. The balance row needs the member's
  // points, so a look-up there is not counted against it.
  EXPECT_TRUE(service_.Opened(FakeMemberService::kAddScored).empty());
  EXPECT_TRUE(office_.Requests().empty());
}

TEST_F(VipTest, ARewardWhoseRecordFailedSendsOnlyTheRecordAgain) {
  // The fault hits the first record only. The points order has gone through by then, which leaves
  // the reward half done: booked at the service, missing at the back office.
  office_.SetFault("/api/ZavroPos/AddScore", {fakes::Fault::ErrorStatus, 500, {}, 1});
  model::ResultData failed = iVipBase->VipIntegralReward("V0001", 10, "生日");
  EXPECT_EQ(failed.Code, 400);
  EXPECT_NE(failed.Msg.find("积分奖励存流水失败："), std::string::npos);
  EXPECT_NE(failed.Msg.find("积分单已记入会员系统"), std::string::npos);
  model::ResultData again = iVipBase->VipIntegralReward("V0001", 10, "生日");
  EXPECT_EQ(again.Code, 200);
  EXPECT_EQ(again.Msg, "积分奖励成功！");
  EXPECT_EQ(service_.Opened(FakeMemberService::kAddScored).size(), 1u);
  // 120 + 10 = 130. Had the second call sent the order again, the member would stand at 140.
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 130);
  auto records = office_.RequestsTo("/api/ZavroPos/AddScore");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].params.at("add_score"), "10");
  // The record carries the points the member had before the reward, both times.
  Json body = Json::parse(Json::parse(records[1].body).get<std::string>());
  // 120 and not 130: the repeated record must use the balance kept from the first attempt, since
  // the service already counts the reward by then.
  EXPECT_DOUBLE_EQ(body["now_acc_num"].get<double>(), 120);
}

TEST_F(VipTest, AnOffsetMemoArrivesAsOneValue) {
  // The blank, "&" and "#" each have a meaning in a URL. Sent unescaped, the memo would be cut
  // short or split into further parameters.
  model::ResultData r = iVipBase->VipIntegralOffsetting("V0001", 20, "退 & 换#1");
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "冲减成功！");
  auto records = office_.RequestsTo("/api/ZavroPos/InserGoodsFlowForPelto5");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].params.at("memo"), "退 & 换#1");
  EXPECT_EQ(records[0].params.at("card_id"), "V0001");
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 100);
}

TEST_F(VipTest, AGiftExchangeChecksQuantitiesAndStockAndRecordsWhereTheCashSays) {
  // The points and cash given here are per piece: two pieces at 10 points take 20 from the member.
  auto gift = [](const char* item, double n, double pts, double cash) {
    return Json{{"item_no", item},     {"vg_num", n},       {"vg_vip_num", pts},
                {"vg_vip_cash", cash}, {"vg_type", "礼品"}, {"stock_type", ""}};
  };
  // Quantities not above 0 and negative prices send nothing.
  for (const Json& bad : {gift("G1", -1, 10, 0), gift("G1", 0, 10, 0), gift("G1", 1, -10, 0),
                          gift("G1", 1, 10, -1)}) {
    EXPECT_EQ(iVipBase->VipIntegralExchange("V0001", "", Json::array({bad})).Msg,
              "兑换数量必须大于零！")
        << bad.dump();
  }
  // Nothing at all went to the member service, not even a look-up, so the quantities are checked
  // before the member is.
  EXPECT_TRUE(service_.Requests().empty());
  // With stock checks on, the second gift is short.
  gfunc::StoreSysParams({model::TSysSystem{"pos_non_stock_sale", "0"}});
  office_.SetGiftStock("G1", 5);
  office_.SetGiftStock("G2", 1);
  // G1 has 5 in stock for 2 wanted, G2 only 1 for 2. One short gift refuses the whole exchange,
  // and the message names just the short one.
  EXPECT_EQ(iVipBase
                ->VipIntegralExchange("V0001", "",
                                      Json::array({gift("G1", 2, 10, 0), gift("G2", 2, 5, 0)}))
                .Msg,
            "以下礼品[G2,]当前库存不足不允许兑换!");
  EXPECT_TRUE(service_.Opened(FakeMemberService::kAddScored).empty());
  // Points only: the record goes to InserGoodsFlowForPelto5; with cash to ...WithMoney.
  model::ResultData done =
      iVipBase->VipIntegralExchange("V0001", "", Json::array({gift("G1", 2, 10, 0)}));
  EXPECT_EQ(done.Code, 200) << done.Msg;
  EXPECT_EQ(office_.RequestsTo("/api/ZavroPos/InserGoodsFlowForPelto5").size(), 1u);
  // 2 x 10 points are taken: 120 - 20 = 100.
  EXPECT_DOUBLE_EQ(service_.Points("V0001"), 100);
  auto order = service_.Opened(FakeMemberService::kAddScored).at(0)["paramData"];
  EXPECT_EQ(order["operateSubType"], 202);
  // The order number starts with the branch number set in SetUp.
  EXPECT_EQ(order["operateOrderNo"].get<std::string>().substr(0, 4), "0001");
  EXPECT_EQ(iVipBase->VipIntegralExchange("V0001", "", Json::array({gift("G1", 1, 10, 2.5)})).Code,
            200);
  auto withMoney = office_.RequestsTo("/api/ZavroPos/InserGoodsFlowWithMoney");
  ASSERT_EQ(withMoney.size(), 1u);
  // One piece at 2.5 in cash. The same exchange also takes 10 points, which leaves the member 90,
  // far below the 1000 asked for next.
  EXPECT_EQ(withMoney[0].params.at("cashAmt"), "2.5");
  // More points than the member has: refused before any order.
  EXPECT_EQ(iVipBase->VipIntegralExchange("V0001", "", Json::array({gift("G1", 1, 1000, 0)})).Msg,
            "冲减的积分超过结余积分！");
  // The two orders are those of the two exchanges that succeeded; the refused ones added none.
  EXPECT_EQ(service_.Opened(FakeMemberService::kAddScored).size(), 2u);
}

TEST_F(VipTest, TheGiftListNamesItsKindsAndStock) {
  EXPECT_EQ(iVipBase->GetVipIntegralList("").Msg, "请先输入会员！");
  // "4" is a known kind and gets its name, while "Z" is not and stays as it came. The stock mark
  // turns from "1" and "0" into 是 and 否.
  office_.SetGoodsByVip(R"([{"item_no":"G1","combine_sta":"4","item_stock":"1"},)"
                        R"({"item_no":"G2","combine_sta":"Z","item_stock":"0"}])");
  model::ResultData r = iVipBase->GetVipIntegralList("V0001");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Data[0]["combine_sta"], "自动转货");
  EXPECT_EQ(r.Data[0]["item_stock"], "是");
  EXPECT_EQ(r.Data[1]["combine_sta"], "Z");
  EXPECT_EQ(r.Data[1]["item_stock"], "否");
  // No goods: the back office answers an empty text, which is an empty list and no box.
  office_.SetGoodsByVip("");
  r = iVipBase->GetVipIntegralList("0000");
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_TRUE(r.Data.is_array() && r.Data.empty()) << r.Data.dump();
  // An object is not a list, so it is reported as a format error, unlike the empty text above.
  office_.SetGoodsByVip("{}");
  EXPECT_EQ(iVipBase->GetVipIntegralList("0000").Msg, "json列化出错");
}

TEST_F(VipTest, APasswordChangeNeedsTheGatesRightAndTheGrantServesOneChange) {
  // With right 64 refused, neither the change itself nor the gate passes, and the service hears
  // nothing.
  shared_->refused.insert(64);
  EXPECT_EQ(iVipBase->UpdateVipPwd("V0001", "111111", "246810").Code, 400);
  EXPECT_EQ(ChangeVipPw().Code, 400);
  EXPECT_TRUE(service_.Opened(FakeMemberService::kUpdatePassword).empty());
  shared_->refused.clear();
  EXPECT_EQ(ChangeVipPw().Code, 200);
  // The right is refused again after the gate was passed, so only the stored grant can let the
  // next change through. It is spent on that change, and the one after it is refused.
  shared_->refused.insert(64);
  EXPECT_EQ(iVipBase->UpdateVipPwd("V0001", "111111", "246810").Msg, "修改密码成功！");
  EXPECT_EQ(iVipBase->UpdateVipPwd("V0001", "222222", "111111").Code, 400);  // grant used
  EXPECT_EQ(service_.Opened(FakeMemberService::kUpdatePassword).size(), 1u);
}

TEST_F(VipTest, ANewMemberIsCreatedAtTheServiceOnce) {
  // Month 13 is not a date, so the call stops before the service is asked to create anything. Of
  // the three calls only the second creates a member, which the count at the end confirms.
  EXPECT_EQ(iVipBase->BatchCreateVipInfo("13900000009", "01", "新会员", 1, "1990-13-01").Msg,
            "会员获取生日日期错误 日期格式应为：2006-01-02");
  model::ResultData made =
      iVipBase->BatchCreateVipInfo("13900000009", "01", "新会员", 1, "1990-05-01");
  EXPECT_EQ(made.Msg, "恭喜您成为尊贵的会员！");
  EXPECT_EQ(iVipBase->BatchCreateVipInfo("13900000009", "01", "新会员", 1, "").Msg,
            "当前会员已经注册！");
  EXPECT_EQ(service_.Opened(FakeMemberService::kCreateMembers).size(), 1u);
}

TEST_F(VipTest, APointsLineIsStoredOnceAndNeverWithoutACard) {
  model::TRmVipAcclist row;
  row.FlowNo = "00011001000001";
  row.CardId = "V0001";
  row.CurNum = 8.5f;
  EXPECT_TRUE(iVipBase->SaveScroeToSqlite(row).first);
  // The very same row a second time is turned down instead of being stored twice or replacing the
  // first. The row without a card fails as well, so the count below stays at 1.
  EXPECT_FALSE(iVipBase->SaveScroeToSqlite(row).first);
  row.CardId.clear();
  EXPECT_FALSE(iVipBase->SaveScroeToSqlite(row).first);
  auto n = db::SaleDb()->QueryValue("select count(*) from t_rm_vip_acclist");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(std::get<int64_t>(*n), 1);
}

TEST_F(VipTest, PointsParametersAreOneTypesSnapshotWhileTheNextMemberLoads) {
  // The name in capitals with a trailing blank and the value "4 " are deliberate: the loaded map
  // must hold the key in lower case and both texts trimmed.
  ASSERT_TRUE(
      db::ItemDb()
          ->Exec("insert into t_rm_vip_reference (vip_type, sys_var_id, sys_var_value) "
                 "values ('01', 'POS_CONSUME_TYPE ', '4 '), ('02', 'pos_consume_type', '9')")
          .ok());
  gfunc::StoreSysParams(
      {model::TSysSystem{"pos_accpay_flag", " 1 "}, model::TSysSystem{"vipacc_rebyrate", ""}});
  LoadPointsParams("01", true);
  // This snapshot is kept across all the reloads. A load must publish a new object and leave this
  // one alone, which the checks after the join confirm.
  auto held = CurrentPointsParams();
  std::thread reload([] {
    for (int i = 0; i < 50; ++i) LoadPointsParams(i % 2 ? "01" : "02", true);
  });
  for (int i = 0; i < 50; ++i) {
    // Taken once per round. Two separate calls could return the snapshots of two different loads,
    // and the comparison of type and value would then mean nothing.
    auto p = CurrentPointsParams();
    const std::string v =
        p->VipReferParams.count("pos_consume_type") ? p->VipReferParams.at("pos_consume_type") : "";
    // Type 01 goes with "4" and type 02 with "9". A snapshot filled while it was already visible
    // would show one type with the other's value, or no value.
    EXPECT_EQ(v, p->CardType == "01" ? "4" : "9");
  }
  reload.join();
  EXPECT_EQ(held->CardType, "01");
  EXPECT_EQ(held->VipReferParams.at("pos_consume_type"), "4");
  // " 1 " counts as set once trimmed, and the empty vipacc_rebyrate falls back to "0".
  EXPECT_TRUE(held->AccPayNoPoints);
  EXPECT_EQ(held->RebyRateMode, "0");
}

// The coupon role as far as a member's coupons go: one coupon for a card beginning "V0001", none
// for any other; while held, every look-up waits until the test lets it go (a real look-up takes a
// while, during which the cashier may change the member).
class MemberCoupons final : public NoCoupons {
 public:
  std::pair<model::ResultData, std::vector<Json>> GetVipCouponList(const std::string& card,
                                                                   bool fresh) override {
    {
      // The call is noted before the wait, so Asked also lists look-ups still held back. The wait
      // gives up mu_, which lets Hold, Release and Asked run meanwhile.
      std::unique_lock lock(mu_);
      asked_.push_back({card, fresh});
      open_.wait(lock, [this] { return !held_; });
    }
    // A prefix test: "V0001" and "V0001-4" have a coupon, "V0002" has none. The code and card id
    // carry the card, so a coupon that ends up with the wrong member can be recognised.
    if (card.rfind("V0001", 0) != 0) return {{200, "", nullptr}, {}};
    Json c = {{"coupon_code", "C-" + card},
              {"card_id", card},
              {"discountmoney", 5},
              {"Form", "线上券"},
              {"IsAvailable", true}};
    return {{200, "", nullptr}, {c}};
  }
  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(mu_);
      held_ = false;
    }
    // Several look-ups may be waiting at once, for example after two key presses while held, so
    // all of them are woken.
    open_.notify_all();
  }
  std::vector<std::pair<std::string, bool>> Asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

 private:
  std::mutex mu_;
  std::condition_variable open_;
  bool held_ = false;
  std::vector<std::pair<std::string, bool>> asked_;
};

class MemberCouponsTest : public VipTest {
 protected:
  void SetUp() override {
    VipTest::SetUp();
    auto c = std::make_unique<MemberCoupons>();
    coupons_ = c.get();
    // Has to follow the base SetUp, which installs CouponImpl and would otherwise overwrite this
    // role.
    iCoupon.Set(std::move(c));
  }
  void TearDown() override {
    // Comes before the base TearDown, which waits for background tasks. If a test stopped early
    // with look-ups still held, that wait would never end.
    coupons_->Release();
    VipTest::TearDown();
  }
  // The member panels shown since the test began: card number and the cards of its coupons.
  std::vector<std::pair<std::string, std::vector<std::string>>> panels() {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& call : pages_->CallsOf("InputVip")) {
      const Json& m = call.data["trmvipInfo"];
      std::vector<std::string> cards;
      for (const auto& c : m["vipCouponList"]) cards.push_back(c["card_id"]);
      out.push_back({m["card_no"], cards});
    }
    return out;
  }
  MemberCoupons* coupons_ = nullptr;
};

TEST_F(MemberCouponsTest, TheMemberKeysCouponsStayWithTheMemberAndReachThePanel) {
  dialogChooses("13900000001");
  ASSERT_EQ(FunKeyVip().Code, 200);
  // The key returns before its coupons are there; without this wait the checks below would race
  // the background task.
  sale::WaitBackgroundForTest();
  // The member key asks for a fresh look-up (true), whereas showing the member in payment asks
  // with false.
  EXPECT_EQ(coupons_->Asked(), (std::vector<std::pair<std::string, bool>>{{"V0001", true}}));
  const model::TRmVipInfo m = billMember();
  ASSERT_EQ(m.VipCouponList.size(), 1u);
  EXPECT_EQ(m.VipCouponList[0].CouponCode, "C-V0001");
  EXPECT_EQ(m.VipCouponList[0].Form, "线上券");  // the till's own mark is kept in memory
  EXPECT_TRUE(m.VipCouponList[0].IsAvailable);
  using Panels = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(panels(), (Panels{{"V0001", {"V0001"}}}));
  // ... and never shown to the page.
  EXPECT_EQ(pages_->CallsOf("InputVip")[0].data.dump().find("线上券"), std::string::npos);

  // A member without coupons: nothing stored, the panel is not shown again.
  dialogChooses("13900000002");
  ASSERT_EQ(FunKeyVip().Code, 200);
  sale::WaitBackgroundForTest();
  EXPECT_TRUE(billMember().VipCouponList.empty());
  EXPECT_EQ(panels().size(), 1u);
}

TEST_F(MemberCouponsTest, CouponsArrivingAfterTheMemberChangedAreNeverStored) {
  const struct {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"another member chosen",
       [this] {
         dialogChooses("13900000002");
         ASSERT_EQ(FunKeyVip().Code, 200);
       }},
      {"member taken off", [] { ASSERT_EQ(VipCancel(false).Code, 200); }},
      {"next bill started",
       [] {
         std::lock_guard lock(gvar::BillLock);
         gvar::CurSaleData = std::make_shared<model::SaleData>();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Each row starts on a new bill, so a member left by the row before cannot influence it.
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData = std::make_shared<model::SaleData>();
    }
    const size_t shown = panels().size();
    // Holding before the key press makes sure the look-up for V0001 is still open when the change
    // happens. The order of hold, key, change and release produces the late arrival every time
    // instead of by luck.
    coupons_->Hold();
    dialogChooses("13900000001");
    ASSERT_EQ(FunKeyVip().Code, 200);
    c.change();
    coupons_->Release();
    sale::WaitBackgroundForTest();
    EXPECT_TRUE(billMember().VipCouponList.empty());
    EXPECT_NE(billMember().CardNo, "V0001");
    EXPECT_EQ(panels().size(), shown);
  }
}

// Run under ThreadSanitizer too (label "concurrency"): the coupon tasks of many member keys race
// the next key and taking the member off; a bill's member only ever holds its own coupons.
TEST_F(MemberCouponsTest, CouponTasksRacingMemberChangesNeverMixMembers) {
  // Counts the dialogs. Even turns choose "V0001-0", "V0001-2" and so on, each a card of its own
  // with its own coupon; odd turns choose "V0002", which has none. A late coupon from an earlier
  // turn therefore shows up as a card mismatch.
  std::atomic<int> turn{0};
  pages_->scripts["vip"] = [&turn](const Json&) {
    const int n = turn++;
    const std::string card = n % 2 ? "V0002" : "V0001-" + std::to_string(n);
    return sale::PageAnswer{
        200, "", {{"dialogResult", "OK"}, {"trmvipInfo", {{"card_no", card}, {"card_id", card}}}}};
  };
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::thread watcher([&] {
    while (!done) {
      {
        // Card, flag and coupons are read under one lock, so a mismatch is a real state of the
        // bill and not two halves of a change. The pause below lies outside the lock to let the
        // cashier get on.
        std::lock_guard lock(gvar::BillLock);
        const model::TRmVipInfo& m = gvar::CurSaleData->CurVipData;
        for (const auto& c : m.VipCouponList)
          if (c.CardID != m.CardNo || !gvar::CurSaleData->VipSaleState) ++mixed;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread cashier([&] {
    for (int i = 0; i < 150; ++i) {
      (void)FunKeyVip();
      // After every fifth key press the member is taken off, 30 times in all, so coupon tasks also
      // meet bills without a member.
      if (i % 5 == 4) (void)VipCancel(false);
    }
  });
  cashier.join();
  // The watcher is stopped only after the last coupon task has finished, since tasks that outlive
  // the cashier are the ones most likely to arrive late.
  sale::WaitBackgroundForTest();
  done = true;
  watcher.join();
  EXPECT_EQ(mixed.load(), 0);
  for (const auto& [card, couponCards] : panels())
    for (const auto& c : couponCards) EXPECT_EQ(c, card);
  const model::TRmVipInfo last = billMember();
  for (const auto& c : last.VipCouponList) EXPECT_EQ(c.CardID, last.CardNo);
}

TEST_F(MemberCouponsTest, ASearchForTheBillsMemberKeepsItsCouponsAndCertificates) {
  dialogChooses("13900000001");
  ASSERT_EQ(FunKeyVip().Code, 200);
  sale::WaitBackgroundForTest();
  {
    std::lock_guard lock(gvar::BillLock);
    // Put on the bill by hand; the record at the service was given no certificate. Finding it in
    // the search result shows that it was carried over from the bill.
    gvar::CurSaleData->CurVipData.GiftInfo = {{"GetGiftInfo", {{{"giftcert_no", "G1"}}}}};
    gvar::CurSaleData->CurVipData.NowAccNum = 1;  // stale: the service says 120
    pay::SelectedCoupons = {Json{{"coupon_code", "C-V0001"}}};
  }
  model::ResultData r = GetVipList("V0001");
  ASSERT_EQ(r.Code, 200);
  ASSERT_EQ(r.Data.size(), 1u);
  // The result joins two sources: the figures fresh from the service, and the coupons and
  // certificates already kept on the bill.
  EXPECT_EQ(r.Data[0]["vipCouponList"][0]["coupon_code"], "C-V0001");
  EXPECT_EQ(r.Data[0]["GiftInfo"]["GetGiftInfo"][0]["giftcert_no"], "G1");
  const model::TRmVipInfo m = billMember();
  // The search also updates the bill's member: the stale 1 becomes 120, while the coupons and
  // certificates stay.
  EXPECT_EQ(m.NowAccNum, 120);
  ASSERT_EQ(m.VipCouponList.size(), 1u);
  EXPECT_EQ(m.GiftInfo["GetGiftInfo"][0]["giftcert_no"], "G1");

  // Taking the member off takes the coupons chosen for the bill with it.
  ASSERT_EQ(VipCancel(false).Code, 200);
  std::lock_guard lock(gvar::BillLock);
  EXPECT_TRUE(pay::SelectedCoupons.empty());
  EXPECT_TRUE(gvar::CurSaleData->CurVipData.VipCouponList.empty());
}

TEST_F(MemberCouponsTest, TheMemberOfTheBillInPaymentHasItsCouponsReadAgain) {
  dialogChooses("13900000001");
  ASSERT_EQ(FunKeyVip().Code, 200);
  sale::WaitBackgroundForTest();
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->PosState = "PAY";
    gvar::PaySaleData = std::make_shared<model::SaleData>(*gvar::CurSaleData);
    // Emptied so that any coupon found here later must come from the new look-up and not from the
    // copy of the sale bill.
    gvar::PaySaleData->CurVipData.VipCouponList.clear();
  }
  model::ResultData r = GetVipInfo();
  ASSERT_EQ(r.Code, 200);
  EXPECT_TRUE(r.Data["vipCouponList"].empty());  // the record as it was when asked
  sale::WaitBackgroundForTest();
  EXPECT_EQ(coupons_->Asked().back(), (std::pair<std::string, bool>{"V0001", false}));
  std::lock_guard lock(gvar::BillLock);
  // During payment the coupons belong on the payment copy of the bill, so that is where they are
  // looked for.
  ASSERT_EQ(gvar::PaySaleData->CurVipData.VipCouponList.size(), 1u);
  EXPECT_EQ(gvar::PaySaleData->CurVipData.VipCouponList[0].CouponCode, "C-V0001");
}

}  // namespace
}  // namespace zavropos::vip
