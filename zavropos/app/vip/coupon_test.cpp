// Coupons against the mall and back-office fakes over loopback, on a real sale.db: the mall
// client's token, guards, reply codes and gateway bodies; the checks of a mall coupon and of a
// gift certificate against the bill; the routing of a code; a member's list; write-off and
// give-back under every way an answer goes wrong, checked against the fakes' ledgers and the
// journal; the per-type count of a bill.
#include "zavropos/app/vip/coupon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/os/clock.h"
#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/mall.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/pay_state.h"
#include "zavropos/app/vip/coupon_fields.h"
#include "zavropos/app/vip/coupon_match.h"
#include "zavropos/app/vip/coupon_select.h"
#include "zavropos/app/vip/gift_cert.h"
#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/money_journal.h"
#include "zavropos/app/vip/vip_bind.h"

namespace zavropos::vip {
namespace {

namespace fs = std::filesystem;
using fakes::Fault;
using fakes::FaultMode;
using OJson = nlohmann::ordered_json;

// Key and offset go both to the mall fake through SetShop and to the till's settings through
// shop(), so the sign made by the client matches the one the fake expects. A test that wants a
// refused sign changes one side alone.
constexpr const char* kKey = "0123456789abcdef";
constexpr const char* kIv = "fedcba9876543210";
constexpr const char* kCard = "V0001";
// bill() puts this flow number on the payment, so the journal rows written by HxCoupon and
// RefundALLCoupon are expected to carry it, and the reconciler tests insert a payment row under
// it.
constexpr const char* kFlow = "000101260101";
// Faults and request counts are set by exact path, and these paths fit a shop such as 5123456. A
// shop number beginning with 88 is reached under /mall, so a fault set on these constants would
// not meet its requests.
constexpr const char* kUsePath = "/o2o/open/api/services/app/Coupon/UseCoupon";
constexpr const char* kListPath = "/o2o/open/api/services/app/Coupon/GetCouponList";
constexpr const char* kTokenPath = "/o2o/open/api/services/app/ZavroMallOpenOAuth/access_token";

// A Wednesday noon, local time.
os::TimePoint wednesdayNoon() { return os::FromLocal(2026, 7, 15, 12, 0, 0); }

// Fills just the item, class, brand and money that the coupon rules compare. Quantity, prices and
// the promotion plan keep their defaults, so a test that needs them must set them on the result.
model::SaleFlow line(const std::string& item, const std::string& cls, const std::string& brand,
                     double money) {
  model::SaleFlow l;
  l.ItemNo = item;
  l.ItemClsNo = cls;
  l.ItemBrand = brand;
  l.SaleMoney = money;
  return l;
}

// A mall coupon record worth `value`, valid through 2026.
OJson mallCoupon(const std::string& code, double value, const std::string& card = "") {
  // Starting from EmptyCoupon() leaves the fields not named here, such as the threshold, the
  // branch list and the item selector, at their defaults, so a case has to set just the one rule
  // it is about.
  OJson c = EmptyCoupon();
  c["coupon_code"] = code;
  c["discountmoney"] = value;
  c["starttime"] = "2026-01-01";
  c["endtime"] = "2026-12-31";
  c["card_id"] = card;
  // A number here, while the vouchers below use the text T1. The per-type count is keyed by text,
  // so this coupon is counted under "77".
  c["voucherid"] = 77;
  c["vouchername"] = "满减券";
  c["platform"] = 1;
  c["Form"] = "线上券";
  return c;
}

// Gives each test its own fakes, directory and sale.db, but the code under test reads process-wide
// state: the gvar values, the sale settings, the parameters, the clock and the mall token. SetUp
// sets that state and TearDown clears much of it, so two of these tests cannot run at once in one
// process.
class CouponTest : public ::testing::Test {
 public:
  // The mall must be started before shop() reads its base URL. A failed ASSERT in here ends SetUp
  // and skips the test body, while TearDown still runs.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The directory is named after the test, so two tests do not share a sale.db. Removing it
    // first matters when a test is run again: journal rows kept from the former run would be
    // counted by moves() and by the reconciler.
    dir_ = fs::current_path() / (std::string("coupon_") + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    logger::SetLogDir((dir_ / "Log").string());
    mall_.Start();
    mall_.SetShop("5123456", kKey, kIv);
    shop("5123456");
    gvar::CurProductType.Set("1");
    gvar::CurBranchNo.Set("0001");
    gvar::CurOperId.Set("1001");
    gvar::CurServiceUrl.Set(backOffice_.BaseUrl());
    params({});
    auto sale = db::Database::Open((dir_ / "sale.db").string());
    ASSERT_TRUE(sale.ok());
    db::SetSaleDb(*sale);
    // Date ranges and weekday rules are judged by this fixed clock. Without it the coupons valid
    // through 2026 would expire and the results would change with the day of the run.
    os::SetClockForTest([] { return wednesdayNoon(); });
    // The token is process-wide, so one left by the test before would be sent to a new fake. Tests
    // that talk to the mall fetch their own with Access_token(), or let the client do it.
    mall::SetMallToken("");
    // Kept short so that the late-answer case, which holds its answer for 2500 ms, runs past the
    // time-out quickly. TearDown puts back 15.
    mall::MallTimeout = 1;
    // The default bill comes to 60 + 40 = 100 for member V0001. Expected results about thresholds
    // and remaining amounts build on that sum.
    bill({line("I1", "0102", "B1", 60), line("I2", "0201", "B2", 40)});
  }
  void TearDown() override {
    os::SetClockForTest(nullptr);
    mall::MallTimeout = 15;
    {
      // The bill pointers are read and changed under BillLock throughout. The inner block frees
      // the lock before the database is detached and the settings are reset.
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData.reset();
      gvar::PayPayData.reset();
      gvar::CurSaleData.reset();
    }
    db::SetSaleDb(nullptr);
    gfunc::CurSaleParams.Store(gfunc::SaleSettings{});
    params({});
  }
  // Replaces the whole settings object, so a field not set here returns to its default. Passing an
  // empty id or key is how a test makes a setting missing.
  void shop(const std::string& id, const std::string& key = kKey, const std::string& iv = kIv) {
    gfunc::SaleSettings s;
    s.wx_shopid = id;
    s.wxsf_privateSecretKey = key;
    s.wxsf_privateSecretOffset = iv;
    std::string base = mall_.BaseUrl();
    // The request paths begin with a slash, so the stored base goes without its closing one. With
    // both, the paths seen by the fake would not equal the constants above.
    base.pop_back();
    s.MallServiceUrl = base;
    gfunc::CurSaleParams.Store(s);
  }
  // Hands over a complete new list of parameters. An empty argument therefore stores no rows,
  // which is how SetUp and TearDown reset them.
  void params(const std::vector<std::pair<std::string, std::string>>& values) {
    std::vector<model::TSysSystem> rows;
    for (const auto& [id, v] : values) {
      model::TSysSystem r;
      r.SysVarId = id;
      r.SysVarValue = v;
      rows.push_back(r);
    }
    gfunc::StoreSysParams(rows);
  }
  // The bill on the payment screen with these lines and, when given, the member.
  void bill(std::vector<model::SaleFlow> lines, const std::string& card = kCard) {
    // PaySaleData and CurSaleData get the same object below, so a test that changes PosState or
    // CurSaleWay through one pointer changes it for both.
    auto b = std::make_shared<model::SaleData>();
    // "PAY" marks the payment as being on the screen, and the reconciler leaves its write-offs
    // alone in that state. The tests set "PLU" to say that the payment has ended.
    b->PosState = "PAY";
    b->SaleList = std::move(lines);
    for (const auto& l : b->SaleList) b->TotalAmt += l.SaleMoney;
    // An empty card number makes a sale without a member, though the name is still filled in.
    b->VipSaleState = !card.empty();
    b->CurVipData.CardNo = card;
    b->CurVipData.VipName = "陈一";
    auto p = std::make_shared<model::PayData>();
    p->FlowNo = kFlow;
    // Taken once both objects are complete, so the three pointers change together and a reader
    // holding the lock sees one consistent bill.
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData = b;
    gvar::CurSaleData = b;
    gvar::PayPayData = p;
  }
  // Counts over the whole ledger, in which write-offs given back later remain. A test that uses
  // one code several times has to compare against an earlier count.
  size_t uses(const std::string& code) {
    size_t n = 0;
    for (const auto& e : mall_.Ledger()) n += e.op == "use" && e.couponCode == code;
    return n;
  }
  // Certificate G1 (20.00, no type) held at the back office, and its coupon record.
  OJson heldCertificate() {
    // The certificate must exist twice: as the back office's own record, which says whether it is
    // used, and as the coupon that a page would pass to HxCoupon. Number and value are kept equal
    // in both.
    backOffice_.AddGiftCert({{"giftcert_no", "G1"},
                             {"gift_type", "0"},
                             {"gift_money", 20},
                             {"cert_code", ""},
                             {"card_id", ""}});
    OJson cert = EmptyCoupon();
    cert["coupon_code"] = "G1";
    cert["Form"] = "线下券";
    cert["discountmoney"] = 20;
    return cert;
  }
  // Leaves out kMoveReversed, so a write-off drops out of this list once its give-back is settled.
  // Tests that need those rows call MovesIn themselves. The last element is taken as the newest
  // row.
  std::vector<MoneyMove> moves(const char* kind) {
    return MovesIn(kind, {kMoveOpen, kMoveApplied, kMoveRefused, kMoveVoid});
  }

  fs::path dir_;
  fakes::FakeMall mall_;
  fakes::FakeBackOffice backOffice_;
};

// ---- matching codes against a bill's lines
TEST(LineKeysTest, ACodeFindsEveryLineOfItsKeyAndALeadingPartEveryLineItBegins) {
  std::vector<std::string> texts = {"0101", "0101", "0102", "B1", ""};
  for (int i = 0; i < 300; ++i) texts.push_back("03" + std::to_string(1000 + i));
  // The views point into the strings of texts, so that vector must be complete by now and must
  // outlive the LineKeys built from them. Adding to it later could move the strings.
  std::vector<std::string_view> keys(texts.begin(), texts.end());
  LineKeys lines(keys);
  auto found = [&](bool prefix, std::string_view code) {
    std::vector<size_t> at;
    auto mark = [&](size_t i) { at.push_back(i); };
    if (prefix)
      lines.StartingWith(code, mark);
    else
      lines.Equal(code, mark);
    // The order in which lines are reported is no part of what is tested. Sorting makes front()
    // the smallest line and puts a line reported twice side by side for adjacent_find.
    std::sort(at.begin(), at.end());
    return at;
  };
  // An empty code behaves differently in the two searches: as an equal key it finds just the one
  // empty line, number 4, but as a leading part it begins all 305. The code 01010 is longer than
  // 0101 and so finds nothing, although 0101 begins it.
  const struct {
    bool prefix;
    const char* code;
    size_t count;
    size_t first;  // the first line found
  } cases[] = {
      {false, "0101", 2, 0},     {false, "", 1, 4},    {false, "01", 0, 0},
      {false, "031299", 1, 304}, {true, "01", 3, 0},   {true, "0101", 2, 0},
      {true, "", 305, 0},        {true, "03", 300, 5}, {true, "0313", 0, 0},
      {true, "0312", 100, 205},  {true, "B", 1, 3},    {true, "01010", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.prefix ? "starting with " : "equal to ") + "'" + c.code + "'");
    auto at = found(c.prefix, c.code);
    EXPECT_EQ(at.size(), c.count);
    if (!at.empty()) {
      EXPECT_EQ(at.front(), c.first);
    }
    EXPECT_EQ(std::adjacent_find(at.begin(), at.end()), at.end()) << "each line once";
  }
}

// ---- the mall client

TEST_F(CouponTest, TheTokenIsSignedForTheShopAndShopsOf88GoUnderMall) {
  // The same shop is registered at the fake and in the settings before the token is asked for. The
  // requests are cleared for each case, so exactly one request is expected and its path can be
  // compared.
  const struct {
    const char* shop;
    const char* path;
  } cases[] = {{"5123456", kTokenPath},
               {"8812345", "/mall/o2o/open/api/services/app/ZavroMallOpenOAuth/access_token"}};
  for (const auto& c : cases) {
    mall_.SetShop(c.shop, kKey, kIv);
    shop(c.shop);
    mall_.ClearRequests();
    model::ResultData r = mall::Access_token();
    EXPECT_EQ(r.Code, 200) << c.shop << " " << r.Msg;
    EXPECT_EQ(mall::MallToken(), mall_.Token()) << c.shop;
    ASSERT_EQ(mall_.Requests().size(), 1u) << c.shop;
    EXPECT_EQ(mall_.Requests()[0].path, c.path);
  }
  // Now the till signs with a key the fake does not hold, while the fake still has kKey for this
  // shop. The refusal must come from the sign, as shop number and offset agree.
  shop("5123456", "another-key-0000");
  mall_.SetShop("5123456", kKey, kIv);
  EXPECT_EQ(mall::Access_token().Code, 400) << "a sign made with another key is refused";
}

// The third case leaves shop, key and code empty at once and expects the text about the code,
// which shows that the code is tested before the settings. The request list must stay empty, since
// a refusal made after sending would look the same to the cashier.
TEST_F(CouponTest, MissingMallSettingsRefuseBeforeAnythingIsSent) {
  const struct {
    const char* shop;
    const char* key;
    const char* code;
    const char* msg;
  } cases[] = {
      {"", kKey, "512345678901", "未注册商城！"},
      {"5123456", "", "512345678901",
       "您的最新橙巷铺助手版本过低，缺少必要参数，请升级到最新橙巷铺助手后再使用！"},
      {"", "", "", "请输入券号！"},
  };
  for (const auto& c : cases) {
    shop(c.shop, c.key);
    mall_.ClearRequests();
    mall::MallAnswer a = mall::GetCouponList(c.code, "0", "0001");
    EXPECT_EQ(a.result.Code, 400);
    EXPECT_EQ(a.result.Msg, c.msg);
    EXPECT_TRUE(mall_.Requests().empty()) << c.msg;
  }
}

// The client holds a token that the mall stops accepting. It should fetch a new one and repeat the
// request, which makes two list requests and one token request.
TEST_F(CouponTest, AnInvalidTokenIsFetchedAgainOnceAndTheRequestRepeatedOnce) {
  mall_.AddCoupon(mallCoupon("512345678901", 10));
  ASSERT_EQ(mall::Access_token().Code, 200);
  // The client is not told. Its stored token stays as it was, and it learns of the change from the
  // answer to its next request.
  mall_.InvalidateToken();
  mall_.ClearRequests();
  mall::MallAnswer a = mall::GetCouponList("512345678901", "0", "0001");
  EXPECT_EQ(a.result.Code, 200) << a.result.Msg;
  EXPECT_EQ(a.coupons.size(), 1u);
  EXPECT_EQ(mall_.RequestsTo(kListPath).size(), 2u);
  EXPECT_EQ(mall_.RequestsTo(kTokenPath).size(), 1u);

  // A mall whose new tokens do not work either: one refresh, one repeat, then the refusal.
  mall_.InvalidateToken(5);
  mall_.ClearRequests();
  a = mall::GetCouponList("512345678901", "0", "0001");
  EXPECT_EQ(a.result.Code, 400);
  EXPECT_EQ(a.result.Msg, "获取优惠券错误：token无效");
  // The counts are the same as after the successful repeat. They prove the limit: without it, a
  // mall that keeps refusing new tokens would be asked without end.
  EXPECT_EQ(mall_.RequestsTo(kListPath).size(), 2u);
  EXPECT_EQ(mall_.RequestsTo(kTokenPath).size(), 1u);

  mall_.SetTokenSyncing(1);
  EXPECT_EQ(mall::Access_token().Msg, "正在同步token数据，请稍后重试！");
}

// One body is set for the three operations and each is called directly, below the level at which
// HxCoupon lists a coupon and sends it again. The texts seen are therefore those of the first
// answer.
TEST_F(CouponTest, GatewayBodiesAndUnreadableAnswersGiveEachOperationsText) {
  const struct {
    const char* body;
    const char* list;
    const char* use;
    const char* refund;
  } cases[] = {
      {"", "获取优惠券失败：请确认优惠券是否已过期！", "使用优惠券失败：请确认优惠券是否已过期！",
       "退优惠券失败：数据返回异常！"},
      {"rro", "获取优惠券失败：请确认优惠券是否已过期！",
       "使用优惠券失败：请确认优惠券是否已过期！", "退优惠券失败：数据返回异常！"},
      {"error", "获取优惠券失败：请确认优惠券是否已过期！",
       "使用优惠券失败：请确认优惠券是否已过期！", "退优惠券失败：数据返回异常！"},
      {"Incorrect Content-Type: application/json", "获取优惠券失败：请确认优惠券是否已过期！",
       "使用优惠券失败：请确认优惠券是否已过期！", "退优惠券失败：数据返回异常！"},
      {"<html>502</html>", "json1系列化出错", "json1系列化出错", "json1系列化出错"},
      {R"({"code":1100000,"message":"used","data":null})", "此优惠券已被使用！",
       "使用优惠券错误：used", "退优惠券错误：used"},
      {R"({"code":1000000,"message":"","data":[]})", "", "", ""},
  };
  for (const auto& c : cases) {
    mall_.SetCouponBody("list", c.body);
    mall_.SetCouponBody("use", c.body);
    mall_.SetCouponBody("refund", c.body);
    mall::MallAnswer list = mall::GetCouponList("512345678901", "0", "0001");
    EXPECT_EQ(list.result.Msg, c.list) << c.body;
    // An empty expected text means success, and the code is compared as well because an empty
    // message alone would not prove it. An empty data array is a valid answer to a listing.
    if (!*c.list) {
      EXPECT_EQ(list.result.Code, 200) << "an empty list is no failure";
    }
    mall::MallAnswer use =
        mall::UseCoupon("0001", kFlow, kCard, kCard, "陈一", {{"1", "512345678901", 10}});
    // The last row has no expected text for the write-off and the give-back. Success without items
    // is a special case for them, and this table leaves its result open.
    if (*c.use) {
      EXPECT_EQ(use.result.Msg, c.use) << c.body;
    }
    mall::MallAnswer back = mall::RefundCoupon({9001});
    if (*c.refund) {
      EXPECT_EQ(back.result.Msg, c.refund) << c.body;
    }
  }
}

// ---- routing and the checks

TEST_F(CouponTest, ACodesShapeSendsItToTheMallOrToTheCertificates) {
  // Together the cases show the rule: exactly 12 characters, whatever the first one and letters
  // included, or a text beginning with http. 11 or 13 characters go to the certificates, and so
  // does htt, which falls one letter short.
  const struct {
    const char* code;
    bool mall;
  } cases[] = {{"512345678901", true}, {"5123456789012", false},
               {"412345678901", true}, {"http://q.example/c", true},
               {"http", true},         {"htt", false},
               {"12345", false},       {"A2345678901B", true},
               {"51234567890", false}};
  for (const auto& c : cases) EXPECT_EQ(MallShapedCode(c.code), c.mall) << c.code;
}

TEST_F(CouponTest, AMallCouponIsCheckedAgainstTheBillInTheSetOrder) {
  // The two lines come to 60 + 39.5 = 99.5. The half yuan lets one case put the threshold at
  // exactly the bill's sum and checks that the refusal prints 99.5 unrounded.
  auto lines =
      std::vector<model::SaleFlow>{line("I1", "0102", "B1", 60), line("I2", "0201", "B2", 39.5)};
  // A line counts as promoted because its plan has a number. It is kept apart from the other lines
  // so that the promotion rule does not enter the other cases.
  model::SaleFlow promo = line("I3", "03", "B3", 10);
  promo.CurPlan.PlanModel.PlanNo = "P1";
  // All cases are judged at noon on 2026-07-15. An end given as that date alone covers the whole
  // day and passes, while an end at 09:30 on the same day has gone by. A date that cannot be read
  // refuses the coupon, it does not lift the limit.
  const struct {
    const char* name;
    std::function<void(OJson&)> edit;
    std::vector<model::SaleFlow> lines;
    const char* msg;  // "" usable
  } cases[] = {
      {"whole bill", [](OJson&) {}, lines, ""},
      {"ends today by date only", [](OJson& c) { c["endtime"] = "2026-07-15"; }, lines, ""},
      {"ended this morning", [](OJson& c) { c["endtime"] = "2026-07-15T09:30:00"; }, lines,
       "礼券[C1]不在有效日期范围内!"},
      {"starts tomorrow", [](OJson& c) { c["starttime"] = "2026-07-16 00:00:00"; }, lines,
       "礼券[C1]不在有效日期范围内!"},
      {"unreadable end", [](OJson& c) { c["endtime"] = "soon"; }, lines,
       "礼券[C1]不在有效日期范围内!"},
      {"other branches", [](OJson& c) { c["branchtypes"] = "0002,0003"; }, lines,
       "该劵只限于[0002,0003]门店使用，无法使用该券！"},
      {"this branch listed", [](OJson& c) { c["branchtypes"] = "0002,0001"; }, lines, ""},
      {"items not on the bill",
       [](OJson& c) {
         // The selector decides which list is read: 2 goes with itemsingletypes, 1 with itemtypes
         // and 4 with itembrandnos. The list is separated by commas and is repeated in the
         // refusal.
         c["itemselected"] = "2";
         c["itemsingletypes"] = "X1,X2";
       },
       lines, "当前销售商品不在购物券限定单品内，无法使用该券！\n限定单品：X1,X2"},
      {"item selector without a list counts the whole bill",
       [](OJson& c) {
         // With the selector set but its list empty, the scope is the whole bill. 99.5 reaches the
         // threshold of 99, so the coupon is usable.
         c["itemselected"] = "2";
         c["fullmoney"] = 99;
       },
       lines, ""},
      {"classes: the line's class leads a listed class",
       [](OJson& c) {
         // The line I1 has class 0102, which begins the listed 010203, and that is enough for a
         // match even though the listed class is the longer of the two.
         c["itemselected"] = "1";
         c["itemtypes"] = "010203";
       },
       lines, ""},
      {"brands not on the bill",
       [](OJson& c) {
         c["itemselected"] = "4";
         c["itembrandnos"] = "B9";
       },
       lines, "当前销售商品不在购物券限定品牌内，无法使用该券！\n限定品牌：B9"},
      {"threshold above the bill", [](OJson& c) { c["fullmoney"] = 100; }, lines,
       "消费满100才可使用该券！"},
      {"threshold above the scope names the items",
       [](OJson& c) {
         // The bill as a whole would reach 99.5. Just I1 with its 60 is in the scope, though, so
         // the refusal proves that the threshold is compared with the scope, and its text names
         // the item.
         c["fullmoney"] = 99.5;
         c["itemselected"] = "2";
         c["itemsingletypes"] = "I1";
       },
       lines, "消费满99.5才可使用该券！\n购物券限制购买单品[I1]"},
      {"no lines and a threshold",
       [](OJson& c) { c["fullmoney"] = 5; },
       {},
       "消费满5才可使用该券！"},
      {"no lines and no threshold", [](OJson&) {}, {}, ""},
      {"offline promotion on the bill",
       [](OJson& c) { c["allow_offline_promotion"] = true; },
       {promo},
       "存在线下促销，礼券[C1]不允许使用!"},
  };
  for (const auto& c : cases) {
    OJson coupon = mallCoupon("C1", 10);
    c.edit(coupon);
    // Only lines and branch are filled in, as the mall coupon's cases turn on nothing else. Date
    // and time are passed to CheckSHPBy as an argument, not read from the bill.
    CertBill b;
    b.lines = c.lines;
    b.branchNo = "0001";
    model::ResultData r = CheckSHPBy(coupon, b, wednesdayNoon());
    // The expected text decides the code too: any text means 400, an empty one 200. Comparing the
    // text pins down which rule refused, so a coupon that fails by the wrong rule is noticed.
    EXPECT_EQ(r.Code, *c.msg ? 400 : 200) << c.name;
    EXPECT_EQ(r.Msg, c.msg) << c.name;
  }
}

// A certificate and the rows of its type.
GetGift certificate(OJson cert, OJson type = nullptr, std::vector<OJson> goods = {},
                    std::vector<OJson> branches = {}, std::vector<OJson> used = {}) {
  // Builds the answer that a look-up of one certificate would give. Fields passed in cert and type
  // overwrite the defaults, so a case names just what differs from an unlimited certificate worth
  // 50.
  GetGift g;
  OJson base = {{"giftcert_no", "G1"}, {"gift_type", "0"}, {"gift_money", 50}, {"cert_code", ""},
                {"card_id", ""},       {"branchlist", ""}, {"datatype", ""},   {"datalist", ""}};
  for (auto& [k, v] : cert.items()) base[k] = v;
  g.GetGiftInfo.push_back(base);
  // A null type adds no row at all, while an empty object adds the default row T1. The first
  // leaves a certificate whose type is unknown, the second one whose type sets no limits.
  if (!type.is_null()) {
    // The defaults limit nothing: all seven days are allowed and the day limit, the threshold and
    // the branch and goods switches are zero. The code T1 must equal the certificate's cert_code
    // for the row to apply.
    OJson t = {{"cert_code", "T1"},  {"memo", "代金券50"},   {"week", "1111111"},
               {"limitget_day", 0},  {"consume_amt", 0},     {"limit_usebranch", "0"},
               {"limit_goods", "0"}, {"limit_goodstype", ""}};
    for (auto& [k, v] : type.items()) t[k] = v;
    g.GetCertBaseInfo.push_back(t);
  }
  g.GetCertLimitGoods = std::move(goods);
  g.GetCertUseBranch = std::move(branches);
  g.GetUsedNum = std::move(used);
  return g;
}

TEST_F(CouponTest, ACertificateIsCheckedByItsTypesRules) {
  // The defaults give a bill without a member, on weekday 3 and in branch 0001. Weekday 3 is the
  // Wednesday of the fixed clock, but the check reads it from the bill.
  auto billOf = [](std::vector<model::SaleFlow> lines, const std::string& card = "",
                   int weekday = 3, const std::string& branch = "0001") {
    CertBill b;
    b.lines = std::move(lines);
    b.cardNo = card;
    b.weekday = weekday;
    b.branchNo = branch;
    return b;
  };
  // The lines come to 70 + 30 = 100, so a limit to one item leaves a scope of 70 or 30. Set
  // against a certificate worth 50, one is enough and the other is not.
  const auto l100 =
      std::vector<model::SaleFlow>{line("I1", "0102", "B1", 70), line("I2", "0201", "0102", 30)};
  const auto classLines = std::vector<model::SaleFlow>{line("I1", "010203", "B1", 100)};
  // In week the days run from Monday, so 1111100 refuses weekday 6 and admits weekday 5. A scope
  // must reach both the certificate's value and the type's threshold: I2 with 30 is below 50 and
  // is refused, I1 with 70 passes, and the same 70 fails once consume_amt is 80.5.
  const struct {
    const char* name;
    GetGift gift;
    CertBill bill;
    const char* msg;
  } cases[] = {
      {"old-style list holding 01 and 02 refuses branch 1 (compared whole)",
       certificate({{"branchlist", "01|02"}}), billOf(l100, "", 3, "1"),
       "券号[G1]非本门店购物券!不能使用！"},
      {"old-style list holding the branch", certificate({{"branchlist", "01|0001"}}), billOf(l100),
       ""},
      {"old-style classes all listed", certificate({{"datatype", "0"}, {"datalist", "01|02"}}),
       billOf(l100), "券号[G1]为限类别或品牌购物券，销售商品中没有可以使用的商品!不能使用！"},
      {"old-style classes partly usable below the value",
       certificate({{"datatype", "0"}, {"datalist", "01"}}), billOf(l100),
       "券号[G1]为限类别或品牌购物券，销售商品中仅部分商品可以使用！"},
      {"a type without its row", certificate({{"cert_code", "T1"}}), billOf(l100), ""},
      {"not a voucher", certificate({{"cert_code", "T1"}, {"gift_type", "1"}}, OJson::object()),
       billOf(l100), "券号[G1]所属券类型不是代金券，不可在此使用！"},
      {"bound to a member, none on the bill",
       certificate({{"cert_code", "T1"}, {"card_id", "V9"}}, OJson::object()), billOf(l100),
       "券号[G1]为指定会员消费券，请在指定会员消费时使用!"},
      {"bound to another member",
       certificate({{"cert_code", "T1"}, {"card_id", "V9"}}, OJson::object()), billOf(l100, "V1"),
       "券号[G1]为指定会员消费券，请在指定会员[V9]消费时使用！"},
      {"Monday to Friday on a Saturday", certificate({{"cert_code", "T1"}}, {{"week", "1111100"}}),
       billOf(l100, "", 6), "券号[G1]存在使用日期限制，星期六不可用！"},
      {"Monday to Friday on a Friday", certificate({{"cert_code", "T1"}}, {{"week", "1111100"}}),
       billOf(l100, "", 5), ""},
      {"two used of a daily two",
       certificate({{"cert_code", "T1"}}, {{"limitget_day", 2}}, {}, {},
                   {{{"cert_code", "T1"}, {"used_num", 2}}}),
       billOf(l100, "V1"), ""},
      {"three used of a daily two",
       certificate({{"cert_code", "T1"}}, {{"limitget_day", 2}}, {}, {},
                   {{{"cert_code", "T1"}, {"used_num", 3}}}),
       billOf(l100, "V1"), "券号[G1]所属券类型已达当前会员当日限用张数，不可再用！"},
      {"another branch's type",
       certificate({{"cert_code", "T1"}}, {{"limit_usebranch", "1"}}, {},
                   {{{"cert_code", "T1"}, {"branch_no", "0002"}}}),
       billOf(l100), "券号[G1]不能在当前门店使用！"},
      {"class 01 admits a line of class 010203",
       certificate({{"cert_code", "T1"}}, {{"limit_goods", "1"}, {"limit_goodstype", "C"}},
                   {{{"cert_code", "T1"}, {"code_id", "01"}}}),
       billOf(classLines), ""},
      {"a one-character class is never admitted",
       certificate({{"cert_code", "T1"}}, {{"limit_goods", "1"}, {"limit_goodstype", "C"}},
                   {{{"cert_code", "T1"}, {"code_id", "0"}}}),
       billOf({line("I1", "0", "B1", 100)}),
       "券号[G1]为限 类别购物券，销售商品中没有可以使用的商品，不能使用！"},
      {"brands 01 and 0102 admit brand 010203 once",
       certificate(
           {{"cert_code", "T1"}, {"gift_money", 100}},
           {{"limit_goods", "1"}, {"limit_goodstype", "B"}, {"consume_amt", 100}},
           {{{"cert_code", "T1"}, {"code_id", "01"}}, {{"cert_code", "T1"}, {"code_id", "0102"}}}),
       billOf({line("I1", "01", "010203", 100)}), ""},
      {"worth 50, 30 of 100 in scope",
       certificate({{"cert_code", "T1"}}, {{"limit_goods", "1"}, {"limit_goodstype", "I"}},
                   {{{"cert_code", "T1"}, {"code_id", "I2"}}}),
       billOf(l100), "券号[G1]为限商品购物券，销售商品中仅部分商品可以使用！"},
      {"worth 50, 70 of 100 in scope",
       certificate({{"cert_code", "T1"}}, {{"limit_goods", "1"}, {"limit_goodstype", "I"}},
                   {{{"cert_code", "T1"}, {"code_id", "I1"}}}),
       billOf(l100), ""},
      {"scope below its threshold",
       certificate({{"cert_code", "T1"}},
                   {{"limit_goods", "1"}, {"limit_goodstype", "I"}, {"consume_amt", 80.5}},
                   {{{"cert_code", "T1"}, {"code_id", "I1"}}}),
       billOf(l100), "券号[G1]未能达到消费指定商品范围内的金额80.5元，不能使用！"},
      {"whole store below its threshold",
       certificate({{"cert_code", "T1"}}, {{"consume_amt", 200}}), billOf(l100),
       "券号[G1]未能达到消费指定全场范围内的金额200元，不能使用！"},
  };
  for (const auto& c : cases) {
    model::ResultData r = GiftNoCheck(c.gift, c.bill);
    EXPECT_EQ(r.Msg, c.msg) << c.name;
    EXPECT_EQ(r.Code, *c.msg ? 400 : 200) << c.name;
  }
}

// ---- look-ups

TEST_F(CouponTest, APaymentScreenCodeFindsTheMallsCouponOrFallsBackToCertificates) {
  // The three records separate the routes. 512345678901 is known to the mall, 412345678901 has the
  // mall's shape but exists just at the back office, and 88001 is too short for the mall. The
  // second one proves the fallback.
  mall_.AddCoupon(mallCoupon("512345678901", 10));
  backOffice_.AddGiftCert({{"giftcert_no", "412345678901"},
                           {"gift_type", "0"},
                           {"gift_money", 20},
                           {"cert_code", ""},
                           {"card_id", ""}},
                          nullptr, fakes::TextForm::Escaped);
  backOffice_.AddGiftCert({{"giftcert_no", "88001"},
                           {"gift_type", "0"},
                           {"gift_money", 5},
                           {"cert_code", ""},
                           {"card_id", ""}});
  ASSERT_EQ(mall::Access_token().Code, 200);
  // The flag says whether certificates may be searched. With it off, 88001 is not found although
  // the back office holds it, and the text of the refusal differs from the one given when both
  // places were searched.
  const struct {
    const char* code;
    bool certificates;
    int status;
    const char* found;  // the coupon code, or the refusal
  } cases[] = {
      {"512345678901", true, 200, "512345678901"},
      {"412345678901", true, 200, "412345678901"},  // mall-shaped, unknown there
      {"88001", true, 200, "88001"},
      {"99999", true, 400, "未找到优惠券，请确认优惠券有效期！"},
      {"512345678901", false, 200, "512345678901"},
      {"88001", false, 400, "未找到优惠券，请确认优惠券在有效期内！"},
  };
  for (const auto& c : cases) {
    model::ResultData r = GetPayCouponList1(c.code, c.certificates);
    EXPECT_EQ(r.Code, c.status) << c.code;
    if (r.Code == 200) {
      // This is an ASSERT because the next lines read element 0. Going on with an empty or
      // non-array answer would break the test program and hide the real result.
      ASSERT_TRUE(r.Data.is_array() && r.Data.size() == 1) << c.code;
      EXPECT_EQ(CouponCodeOf(r.Data[0]), c.found);
      EXPECT_TRUE(FieldTrue(r.Data[0], "IsAvailable")) << FieldText(r.Data[0], "IsAvailableMemo");
    } else {
      EXPECT_EQ(r.Msg, c.found) << c.code;
    }
  }
  // The cloud flavour shows the mall's refusal of a mall-shaped code.
  mall_.SetCouponBody("list", R"({"code":1100000,"message":"","data":null})");
  EXPECT_EQ(GetPayCouponList1("512345678901", false).Msg, "此优惠券已被使用！");
}

TEST_F(CouponTest, AMembersListPutsUsableCouponsFirstByValue) {
  ASSERT_EQ(mall::Access_token().Code, 200);
  // This coupon has the highest value but a threshold of 500 on a bill of 100. Sorting by value
  // alone would put it first, and the expected order shows that being usable counts before value.
  OJson big = mallCoupon("M50", 50, kCard);
  big["fullmoney"] = 500;  // not usable on a bill of 100
  mall_.AddCoupon(big);
  mall_.AddCoupon(mallCoupon("M5", 5, kCard));
  backOffice_.AddGiftCert({{"giftcert_no", "G20"},
                           {"gift_type", "0"},
                           {"gift_money", 20},
                           {"cert_code", ""},
                           {"card_id", kCard}});
  // The second argument asks for a fresh answer. This first call also supplies the certificate
  // answer that the later call with false is expected to use again.
  auto [answer, list] = GetVipCouponList(kCard, true);
  ASSERT_EQ(answer.Code, 200) << answer.Msg;
  std::vector<std::string> order;
  for (const auto& c : list) order.push_back(CouponCodeOf(c));
  // G20 and M5 are usable and stand by value, 20 before 5. M50 follows although it is worth more,
  // because the bill does not reach its threshold.
  EXPECT_EQ(order, (std::vector<std::string>{"G20", "M5", "M50"}));

  // Not fresh: the kept certificate answer, without the certificate already tendered.
  {
    // A row paid by SHP with the certificate's number in PayCard marks G20 as tendered. The list
    // must drop it even though the kept answer still contains it, or the same certificate could be
    // offered twice on one bill.
    std::lock_guard lock(gvar::BillLock);
    model::TRmPayflow row;
    row.PayWay = "SHP";
    row.PayCard = "G20";
    gvar::PayPayData->PayList.push_back(row);
  }
  // Cleared so that the check below sees just what the second call sends. No certificate look-up
  // may appear, which proves that the kept answer was used.
  backOffice_.ClearRequests();
  auto [again, kept] = GetVipCouponList(kCard, false);
  order.clear();
  for (const auto& c : kept) order.push_back(CouponCodeOf(c));
  EXPECT_EQ(order, (std::vector<std::string>{"M5", "M50"}));
  EXPECT_TRUE(backOffice_.RequestsTo("/api/ZavroPos/GetGiftInfoDataSet").empty());

  EXPECT_EQ(GetVipCouponList("", true).first.Msg, "请先录入会员！");
  EXPECT_EQ(GetVipCouponList("V0404", true).first.Msg, "当前会员没有优惠券！");
}

// ---- write-off and give-back

TEST_F(CouponTest, EachMallWriteOffIsInTheLedgerOnceOrNotAtAllWhateverHappensToItsAnswer) {
  // For each fault the test compares three views that must agree: the answer to the cashier, the
  // entries added to the mall's ledger and the last journal row. The journal row stays open
  // exactly in the cases where the mall applied the write-off but its answer did not arrive.
  const struct {
    const char* name;
    std::function<void(fakes::FakeMall&)> fault;
    int code;
    const char* msg;  // "" the write-off id
    size_t ledger;
    const char* state;  // of the last journal row
  } cases[] = {
      {"answered", [](fakes::FakeMall&) {}, 200, "", 1, kMoveApplied},
      {"refused",
       [](fakes::FakeMall& m) {
         m.SetCouponBody("use", R"({"code":4000009,"message":"券已冻结","data":null})");
       },
       400, "使用优惠券错误：券已冻结", 0, kMoveRefused},
      {"applied, then the connection closed",
       [](fakes::FakeMall& m) {
         // The last number is how many requests the fault applies to. With LostAfter the mall has
         // done the work before the connection closes, so repeating the request blindly could
         // write the coupon off a second time.
         m.SetFault(kUsePath, FaultMode{Fault::LostAfter, 500, {}, 1});
       },
       400, "券号C1 核销结果未知!", 1, kMoveOpen},
      {"applied, answer held past the time-out",
       [](fakes::FakeMall& m) {
         // The hold of 2500 ms exceeds the time-out set in SetUp. For the till this is the same as
         // a lost answer: the coupon is used, but no write-off id was read.
         m.SetFault(kUsePath, FaultMode{Fault::LateAfter, 500, std::chrono::milliseconds(2500), 1});
       },
       400, "券号C1 核销结果未知!", 1, kMoveOpen},
      {"a gateway body before applying, sent once more",
       [](fakes::FakeMall& m) { m.SetCouponBody("use", "error"); }, 200, "", 1, kMoveApplied},
      {"an unreadable body before applying, sent once more",
       [](fakes::FakeMall& m) { m.SetCouponBody("use", "<html>500</html>"); }, 200, "", 1,
       kMoveApplied},
  };
  int n = 0;
  mall_.AddCoupon(mallCoupon("C1", 10));
  for (const auto& c : cases) {
    const std::string code = "C1";
    ASSERT_EQ(mall::Access_token().Code, 200);
    // The code C1 is used again in all the cases, so the ledger already holds former write-offs.
    // The difference taken after the call is what this case added.
    const size_t before = uses(code);
    c.fault(mall_);
    model::ResultData r = HxCoupon(mallCoupon(code, 10));
    EXPECT_EQ(r.Code, c.code) << c.name << " " << r.Msg;
    if (*c.msg) {
      EXPECT_EQ(r.Msg, c.msg) << c.name;
    }
    // On success Data carries the mall's write-off id as a number. It is the value a later
    // give-back needs.
    if (r.Code == 200) {
      EXPECT_TRUE(r.Data.is_number_integer()) << c.name;
    }
    EXPECT_EQ(uses(code) - before, c.ledger) << c.name;
    auto rows = moves(kMoveMallUse);
    ASSERT_FALSE(rows.empty()) << c.name;
    EXPECT_EQ(rows.back().State, c.state) << c.name;
    EXPECT_EQ(rows.back().FlowNo, kFlow);
    // Give it back (or reset) for the next case.
    if (mall_.Used(code)) {
      int64_t id = 0;
      // The ledger may hold several write-offs of C1, and the loop keeps the id of the last one.
      // An earlier id belongs to a write-off that has already been given back.
      for (const auto& e : mall_.Ledger())
        if (e.op == "use" && e.couponCode == code) id = e.id;
      mall_.SetFault(kUsePath, FaultMode{});
      // The second argument selects the kind: 1 gives back mall coupons by their ids, 2 releases a
      // certificate by its number. After this the coupon is usable again, which the next case
      // relies on.
      EXPECT_EQ(RefundALLCoupon({{id}}, 1, kFlow, "").Code, 200) << c.name;
      EXPECT_FALSE(mall_.Used(code));
    }
    mall_.SetFault(kUsePath, FaultMode{});
    ++n;
  }
  // Guards against the loop ending early or a case being dropped unnoticed. A case added to the
  // table must raise this number.
  EXPECT_EQ(n, 6);
}

// The Douyin order is an extra that the write-off id does not depend on. The test therefore varies
// its shape widely while the id stays readable, and afterwards does the reverse.
TEST_F(CouponTest, AWriteOffCarriesEachDouyinOrderAndAnUnreadableOneLosesNoWriteOff) {
  // A Douyin voucher and a plain coupon in one write-off: each answer item keeps its Douyin order.
  OJson douyin = mallCoupon("DY1", 25);
  douyin["douyin"]["code"] = "dyv-001";
  douyin["douyin"]["verify_token"] = "vt-1";
  mall_.AddCoupon(douyin);
  mall_.AddCoupon(mallCoupon("C1", 10));
  ASSERT_EQ(mall::Access_token().Code, 200);
  auto [answer, results] = HxDYCoupon({douyin, mallCoupon("C1", 10)});
  ASSERT_EQ(answer.Code, 200) << answer.Msg;
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].CouponCode, "DY1");
  // The fake forms its order number as DY followed by the write-off id. Comparing the two within
  // one item shows that the order was not attached to the neighbouring coupon.
  EXPECT_EQ(results[0].Douyin.OrderId, "DY" + std::to_string(results[0].Id));
  EXPECT_EQ(results[1].CouponCode, "C1");
  EXPECT_EQ(results[1].Douyin.OrderId, "");
  EXPECT_EQ(uses("DY1"), 1u);
  // Both ids travel in one group, and this leaves the plain coupon usable for the last part. Its
  // first write-off remains in the ledger, which is why the count at the end is 2.
  ASSERT_EQ(RefundALLCoupon({{results[0].Id, results[1].Id}}, 1, kFlow, "").Code, 200);

  // Answers of the mall's own making (nothing applied by the fake behind them).
  const struct {
    const char* douyin;  // the item's "douyin" member
    const char* orderId;
  } shapes[] = {{R"({"order_id":"DY77"})", "DY77"},
                {"null", ""},
                {R"({})", ""},
                {R"({"order_id":null})", ""},
                {R"("DY77")", ""},
                {R"({"order_id":77})", ""},
                {R"([1,2])", ""}};
  for (const auto& c : shapes) {
    // The set body answers in place of the fake's own work, so the id 9500 is in no ledger and C1
    // stays unused. Id, state and an empty or real order number must come out whatever form the
    // douyin member has.
    mall_.SetCouponBody("use", std::string(R"({"code":1000000,"message":"","data":[{"id":9500,)") +
                                   R"("coupon_code":"C1","douyin":)" + c.douyin + "}]}");
    auto [r, list] = HxDYCoupon({mallCoupon("C1", 10)});
    ASSERT_EQ(r.Code, 200) << c.douyin << " " << r.Msg;
    ASSERT_EQ(list.size(), 1u) << c.douyin;
    EXPECT_EQ(list[0].Id, 9500) << c.douyin;
    EXPECT_EQ(list[0].Douyin.OrderId, c.orderId) << c.douyin;
    EXPECT_EQ(moves(kMoveMallUse).back().State, kMoveApplied) << c.douyin;
  }

  // A success whose items cannot be read is no refusal: the coupon is listed again, found usable
  // and sent once more, so it is written off once and its row applied, never left "refused".
  mall_.SetCouponBody("use", R"({"code":1000000,"message":"","data":[{"id":"x"}]})");
  auto [again, list] = HxDYCoupon({mallCoupon("C1", 10)});
  EXPECT_EQ(again.Code, 200) << again.Msg;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(uses("C1"), 2u) << "the first write-off given back, this one once";
  EXPECT_EQ(moves(kMoveMallUse).back().State, kMoveApplied);
}

// A certificate is released by number and flow number, so an unknown write-off can be undone at
// once. A mall coupon needs the id from the lost answer, and that is why its row stays open where
// this one ends void.
TEST_F(CouponTest, EachCertificateWriteOffIsUsedOnceOrReleasedWhenItsAnswerIsLost) {
  OJson cert = heldCertificate();
  const std::string path = "/api/ZavroPos/UpdateGiftInfo";

  model::ResultData r = HxCoupon(cert);
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Data, OJson("G1"));
  EXPECT_TRUE(backOffice_.GiftCertUsed("G1"));

  // The same certificate again, now used. The answer must be a refusal, even though the
  // certificate is in the state that was asked for, or one certificate could pay twice.
  r = HxCoupon(cert);
  EXPECT_EQ(r.Code, 400) << "a refusal is no success";
  EXPECT_EQ(r.Msg, "线下券核销失败1:券号已使用");

  EXPECT_EQ(RefundALLCoupon({}, 2, kFlow, "G1").Code, 200);
  EXPECT_FALSE(backOffice_.GiftCertUsed("G1"));

  backOffice_.SetFault(path, FaultMode{Fault::LostAfter, 500, {}, 1});
  r = HxCoupon(cert);
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg.rfind("线下券核销失败：", 0), 0u) << r.Msg;
  EXPECT_FALSE(backOffice_.GiftCertUsed("G1")) << "released under the same flow number";
  EXPECT_EQ(backOffice_.ReleasedGifts().back(), "G1");
  // Two write-offs reached the back office's list: the first one and the one whose answer was
  // lost. The refused attempt between them is not among them.
  EXPECT_EQ(backOffice_.GiftCertWriteOffs().size(), 2u);
  EXPECT_EQ(moves(kMoveGiftUse).back().State, kMoveVoid);
}

TEST_F(CouponTest, TheReconcilerGivesBackWriteOffsThatNoPaymentRowRecords) {
  // The reconciler decides by the payment rows in sale.db, so the table has to exist. SetUp does
  // not create it, and tests that run the reconciler do so themselves.
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
  mall_.AddCoupon(mallCoupon("C1", 10));
  mall_.AddCoupon(mallCoupon("C2", 10));
  backOffice_.AddGiftCert({{"giftcert_no", "G1"},
                           {"gift_type", "0"},
                           {"gift_money", 20},
                           {"cert_code", ""},
                           {"card_id", ""}});
  ASSERT_EQ(mall::Access_token().Code, 200);
  OJson cert = EmptyCoupon();
  cert["coupon_code"] = "G1";
  cert["Form"] = "线下券";
  cert["discountmoney"] = 20;
  model::ResultData c1 = HxCoupon(mallCoupon("C1", 10));
  model::ResultData c2 = HxCoupon(mallCoupon("C2", 10));
  ASSERT_EQ(HxCoupon(cert).Code, 200);
  ASSERT_EQ(c1.Code, 200);
  ASSERT_EQ(c2.Code, 200);

  // While the payment is on the screen nothing is touched.
  EXPECT_EQ(ReconcileCoupons().givenBack, 0);
  // The write-offs have no payment row yet, just as an abandoned payment would not. The payment
  // state is what tells the two apart, and without it the reconciler would give back coupons the
  // cashier is still using.
  EXPECT_TRUE(mall_.Used("C1"));

  // C2's row reached sale.db; C1's and the certificate's never did: the payment ended.
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, pay_way, "
                         "pay_amount, pay_card) values (?, 1, '0001', '1001', 'SHP', 10, ?)",
                         {std::string(kFlow), std::to_string(c2.Data.get<int64_t>())})
                  .ok());
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->PosState = "PLU";
  }
  CouponReconcileReport r = ReconcileCoupons();
  // C1 and the certificate are given back. C2 is kept because a row of the same flow number holds
  // its write-off id, as text, in pay_card.
  EXPECT_EQ(r.givenBack, 2);
  EXPECT_EQ(r.stillOpen, 0);
  EXPECT_FALSE(mall_.Used("C1"));
  EXPECT_TRUE(mall_.Used("C2"));
  EXPECT_FALSE(backOffice_.GiftCertUsed("G1"));
  EXPECT_FALSE(CouponRowsOpen());
  EXPECT_EQ(ReconcileCoupons().givenBack, 0) << "each is given back once";
  size_t refunds = 0;
  // The mall's ledger knows just the mall coupon's refund. The certificate's release goes to the
  // back office, so of the two given back one is expected here.
  for (const auto& e : mall_.Ledger()) refunds += e.op == "refund";
  EXPECT_EQ(refunds, 1u);
}

TEST_F(CouponTest, TheReconcilerSettlesWriteOffsWhoseAnswerWasNeverReadOnceTheirPaymentEnded) {
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
  std::vector<std::string> shown;
  pay::NotifyCashier = [&](const std::string& t) { shown.push_back(t); };
  for (const char* code : {"C1", "C2", "C3"}) mall_.AddCoupon(mallCoupon(code, 10));
  backOffice_.AddGiftCert({{"giftcert_no", "G1"},
                           {"gift_type", "0"},
                           {"gift_money", 20},
                           {"cert_code", ""},
                           {"card_id", ""}});
  ASSERT_EQ(mall::Access_token().Code, 200);
  // C1: the till died with the request on its way, before the mall had it.
  MoneyMove never;
  // A journal row is opened before the request is sent, so a till that stops in between leaves
  // just this row. Writing it by hand produces that state without any request to the mall. Memo
  // holds the coupon code by which the mall can be asked.
  never.Kind = kMoveMallUse;
  never.OrderNo = "k-C1";
  never.FlowNo = kFlow;
  never.Memo = "C1";
  ASSERT_TRUE(OpenMove(never).ok());
  // C2: applied, the answer lost, and the mall lists it used since: no id to give it back by.
  mall_.SetFault(kUsePath, FaultMode{Fault::LostAfter, 500, {}, 1});
  ASSERT_EQ(HxCoupon(mallCoupon("C2", 10)).Msg, "券号C2 核销结果未知!");
  mall_.SetFault(kUsePath, FaultMode{});
  // C3: answered, its id kept, the till killed before the row's state was written.
  model::ResultData c3 = HxCoupon(mallCoupon("C3", 10));
  ASSERT_EQ(c3.Code, 200);
  for (const auto& m : moves(kMoveMallUse)) {
    if (m.Memo == "C3") {
      // Puts the row back to open after a full success, which is how it would look if the till had
      // stopped before recording the state. The mall still counts C3 as used.
      ASSERT_TRUE(SetMoveState(m.OrderNo, kMoveOpen).ok());
    }
  }
  // G1: written off, the answer lost and its release refused; then the release works again.
  backOffice_.SetFault("/api/ZavroPos/UpdateGiftInfo", FaultMode{Fault::LostAfter, 500, {}, 1});
  // Two answers go wrong in turn. The write-off is applied but its answer is lost, and the release
  // sent after it is refused, so the certificate stays used and its row open.
  backOffice_.SetGiftAnswer(R"({"Success":false,"Message":"忙"})");
  OJson cert = EmptyCoupon();
  cert["coupon_code"] = "G1";
  cert["Form"] = "线下券";
  cert["discountmoney"] = 20;
  ASSERT_NE(HxCoupon(cert).Code, 200);
  ASSERT_TRUE(backOffice_.GiftCertUsed("G1"));
  backOffice_.SetGiftAnswer(R"({"Success":true,"Message":""})");

  // While the payment is on the screen nothing is asked or given back.
  CouponReconcileReport r = ReconcileCoupons();
  // The open rows belong to the payment on the screen, so they are not even counted as still open.
  // The count covers what the reconciler took up.
  EXPECT_EQ(r.givenBack + r.stillOpen, 0);
  EXPECT_TRUE(backOffice_.GiftCertUsed("G1"));
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->PosState = "PLU";
  }
  r = ReconcileCoupons();
  // Only C3 counts as given back. C1 never reached the mall and its row becomes void, and the
  // certificate's release also ends as void, not as a reversal.
  EXPECT_EQ(r.givenBack, 1) << "C3, by the id its answer carried";
  EXPECT_EQ(r.stillOpen, 1) << "C2";
  const struct {
    const char* code;
    const char* state;
    bool used;
  } want[] = {{"C1", kMoveVoid, false}, {"C2", kMoveOpen, true}, {"C3", kMoveReversed, false}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.code);
    EXPECT_EQ(mall_.Used(w.code), w.used);
    // Reads the reversed rows as well, which moves() leaves out. C3's row would otherwise be
    // missing from the list and its state would not be compared.
    for (const auto& m : MovesIn(kMoveMallUse, {kMoveOpen, kMoveVoid, kMoveReversed})) {
      if (m.Memo == w.code) {
        EXPECT_EQ(m.State, w.state);
      }
    }
  }
  EXPECT_FALSE(backOffice_.GiftCertUsed("G1")) << "released under its flow number";
  EXPECT_EQ(moves(kMoveGiftUse).back().State, kMoveVoid);
  ASSERT_EQ(shown.size(), 2u) << ::testing::PrintToString(shown);
  EXPECT_EQ(std::count(shown.begin(), shown.end(),
                       std::string("券号C2 核销结果未知!单号") + kFlow + "未记入该券,请到商城核对"),
            1);

  // The next passes ask about C2 again, but tell the cashier no more.
  EXPECT_EQ(ReconcileCoupons().stillOpen, 1);
  // The number is still that of the first pass. The reconciler runs repeatedly, and without this
  // rule the cashier would see the same notice about C2 after each run.
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(uses("C1"), 0u);
  EXPECT_EQ(uses("C2"), 1u);
  pay::NotifyCashier = nullptr;
}

constexpr const char* kRefundPath = "/o2o/open/api/services/app/Coupon/RefundCoupon";

// When the answer to a give-back is lost, the till lists the coupon at the mall. Usable means the
// give-back was applied, used means it was not, and a failed listing leaves the row open. Sending
// again without asking could refund one write-off twice.
TEST_F(CouponTest, AMallGiveBackWhoseAnswerIsLostIsListedAtTheMallAndNeverSentTwice) {
  const struct {
    const char* name;
    FaultMode refund;   // the give-back's answer
    int listLost;       // list answers lost after it
    int code;           // the give-back's answer to the cashier
    const char* state;  // its journal row after
    bool used;          // the coupon at the mall after
  } cases[] = {
      {"applied, answer lost, listed usable",
       {Fault::LostAfter, 500, {}, 1},
       0,
       200,
       kMoveApplied,
       false},
      {"never arrived, listed used", {Fault::Deferred, 500, {}, 1}, 0, 400, kMoveVoid, true},
      {"applied, answer lost, listing lost too",
       {Fault::LostAfter, 500, {}, 1},
       3,
       400,
       kMoveOpen,
       false},
  };
  mall_.AddCoupon(mallCoupon("C1", 10));
  ASSERT_EQ(mall::Access_token().Code, 200);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::ResultData w = HxCoupon(mallCoupon("C1", 10));
    ASSERT_EQ(w.Code, 200) << w.Msg;
    const int64_t id = w.Data.get<int64_t>();
    const std::string idText = std::to_string(id);
    // Counts by write-off id and not by coupon code. C1 is written off anew in each case, so its
    // refunds from former cases must stay out of the sum.
    auto refunds = [&] {
      size_t n = 0;
      for (const auto& e : mall_.Ledger()) n += e.op == "refund" && e.id == id;
      return n;
    };
    mall_.SetFault(kRefundPath, c.refund);
    // The listing has to fail too in the third case, because one successful listing would settle
    // the question. The fault covers several requests, since both the give-back and the later call
    // to MallGiveBacks ask.
    if (c.listLost) mall_.SetFault(kListPath, FaultMode{Fault::ErrorStatus, 500, {}, c.listLost});
    model::ResultData r = RefundALLCoupon({{id}}, 1, kFlow, "");
    mall_.SetFault(kRefundPath, FaultMode{});
    EXPECT_EQ(r.Code, c.code) << r.Msg;
    auto back = moves(kMoveMallBack);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().FlowNo, kFlow) << "journalled under the bill's flow number";
    EXPECT_EQ(back.back().Memo, "C1");
    // MainOrderNo ties the give-back to the write-off it reverses. By this id MallGiveBacks finds
    // what has been given back, and a repeated request finds the row that is still open.
    EXPECT_EQ(back.back().MainOrderNo, idText);
    EXPECT_EQ(back.back().State, c.state);
    EXPECT_EQ(mall_.Used("C1"), c.used);
    // Compared as text, since the state is a plain character pointer and comparing pointers would
    // not compare the contents.
    if (c.code == 400 && std::string(c.state) == kMoveOpen) {
      EXPECT_EQ(r.Msg, "券号C1 退回结果未知,请稍后重试!");
      // The bill is held while it is not known, and asked before anything else moves.
      pay::CouponGiveBacks held = MallGiveBacks({idText});
      // While the result is unknown the id is not reported as given, and the text goes to unknown.
      // A caller that took silence for "not given back" would go on with a wrong bill.
      EXPECT_TRUE(held.given.empty());
      EXPECT_EQ(held.unknown, "券号C1 退回结果未知,请稍后重试!");
      mall_.SetFault(kListPath, FaultMode{});
      pay::CouponGiveBacks known = MallGiveBacks({idText});
      // No new give-back was sent in between. The listing alone now shows the coupon as usable,
      // which turns the open row into a given one.
      EXPECT_EQ(known.given, std::vector<std::string>{idText});
      EXPECT_EQ(known.unknown, "");
    }
    mall_.SetFault(kListPath, FaultMode{});
    // The next delete key: given back once whatever happened to the first answer.
    EXPECT_EQ(RefundALLCoupon({{id}}, 1, kFlow, "").Code, 200);
    EXPECT_FALSE(mall_.Used("C1"));
    // Whatever the first answer was, the two calls together make one refund. In the second case
    // the first request was never applied and this call made the refund, in the other two the
    // refund was there already.
    EXPECT_EQ(refunds(), 1u);
    EXPECT_TRUE(MallGiveBacks({idText}).given == std::vector<std::string>{idText});
  }
}

TEST_F(CouponTest, TheReconcilerSettlesAnOpenMallGiveBackByTheListingAndGivesNothingBackTwice) {
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
  std::vector<std::string> shown;
  pay::NotifyCashier = [&](const std::string& t) { shown.push_back(t); };
  mall_.AddCoupon(mallCoupon("C1", 10));
  ASSERT_EQ(mall::Access_token().Code, 200);
  model::ResultData w = HxCoupon(mallCoupon("C1", 10));
  ASSERT_EQ(w.Code, 200);
  const int64_t id = w.Data.get<int64_t>();
  mall_.SetFault(kRefundPath, FaultMode{Fault::LostAfter, 500, {}, 1});
  // One failed listing is enough here: it leaves the give-back open at once, and the reconciler's
  // own listing later succeeds.
  mall_.SetFault(kListPath, FaultMode{Fault::ErrorStatus, 500, {}, 1});
  ASSERT_EQ(RefundALLCoupon({{id}}, 1, kFlow, "").Code, 400);
  EXPECT_TRUE(CouponRowsOpen());
  // The payment on the screen asks it itself; once it ended, the reconciler does.
  EXPECT_EQ(ReconcileCoupons().stillOpen, 0);
  EXPECT_EQ(moves(kMoveMallBack).back().State, kMoveOpen);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->PosState = "PLU";
  }
  CouponReconcileReport r = ReconcileCoupons();
  // The coupon had been given back before this pass, which merely learned of it. The count is of
  // give-backs made by the pass, so it stays zero while the rows are settled.
  EXPECT_EQ(r.givenBack, 0);
  EXPECT_EQ(r.stillOpen, 0);
  EXPECT_EQ(moves(kMoveMallBack).back().State, kMoveApplied);
  // Settling the give-back must also mark the write-off as reversed. If that row stayed as it was,
  // a later pass would find a write-off without a payment row and give it back again.
  ASSERT_EQ(MovesIn(kMoveMallUse, {kMoveReversed}).size(), 1u);
  EXPECT_FALSE(CouponRowsOpen());
  size_t refunds = 0;
  for (const auto& e : mall_.Ledger()) refunds += e.op == "refund";
  EXPECT_EQ(refunds, 1u);
  EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  pay::NotifyCashier = nullptr;
}

TEST_F(CouponTest, AGiveBackTheJournalCannotSettleStaysOpenForTheNextPassAndIsNeverSentTwice) {
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
  mall_.AddCoupon(mallCoupon("C1", 10));
  ASSERT_EQ(mall::Access_token().Code, 200);
  model::ResultData w = HxCoupon(mallCoupon("C1", 10));
  ASSERT_EQ(w.Code, 200);
  const int64_t id = w.Data.get<int64_t>();
  // The preparation leaves a give-back that was applied at the mall and an open row for it. The
  // question of this test is what happens when the truth is known but cannot be written down.
  mall_.SetFault(kRefundPath, FaultMode{Fault::LostAfter, 500, {}, 1});
  mall_.SetFault(kListPath, FaultMode{Fault::ErrorStatus, 500, {}, 1});
  ASSERT_EQ(RefundALLCoupon({{id}}, 1, kFlow, "").Code, 400);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->PosState = "PLU";
  }
  // sale.db refuses every change of a journal row's state, as a locked file does.
  ASSERT_TRUE(db::SaleDb()
                  ->Exec("create trigger journal_locked before update of state on "
                         "t_vip_money_journal begin select raise(abort, 'database is locked'); end")
                  .ok());
  CouponReconcileReport r = ReconcileCoupons();
  // The give-back and the write-off it reverses: neither is taken as settled.
  EXPECT_EQ(r.stillOpen, 2);
  // The mall's listing said the coupon is usable, yet the row stays open because the change of
  // state failed. Taking it as settled in memory alone would lose the matter at the next start.
  EXPECT_EQ(moves(kMoveMallBack).back().State, kMoveOpen);
  EXPECT_TRUE(CouponRowsOpen());
  ASSERT_TRUE(db::SaleDb()->Exec("drop trigger journal_locked").ok());
  r = ReconcileCoupons();
  EXPECT_EQ(r.stillOpen, 0);
  // Zero again, and one refund in the ledger below. The repeated pass settles the rows by asking
  // the mall and does not send the give-back a second time.
  EXPECT_EQ(r.givenBack, 0);
  EXPECT_EQ(moves(kMoveMallBack).back().State, kMoveApplied);
  EXPECT_FALSE(CouponRowsOpen());
  size_t refunds = 0;
  for (const auto& e : mall_.Ledger()) refunds += e.op == "refund";
  EXPECT_EQ(refunds, 1u);
}

// A release names the certificate and the flow number, so sending it twice does no harm and it is
// repeated without a listing first. A refusal is final for the row, while no answer at all leaves
// it open for later.
TEST_F(CouponTest, ACertificateGiveBackWhoseAnswerIsLostIsSentAgainAndKeptOnlyWhenRefused) {
  ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
  std::vector<std::string> shown;
  pay::NotifyCashier = [&](const std::string& t) { shown.push_back(t); };
  OJson cert = heldCertificate();
  const std::string path = "/api/ZavroPos/UpdateGift";
  const struct {
    const char* name;
    std::function<void(fakes::FakeBackOffice&)> fault;
    int code;
    const char* msg;
    const char* state;  // of the give-back's row
    bool used;          // the certificate at the back office
  } cases[] = {
      {"answered", [](fakes::FakeBackOffice&) {}, 200, "", kMoveApplied, false},
      {"released, the answer lost once: sent again",
       [&](fakes::FakeBackOffice& b) {
         b.SetFault(path, FaultMode{Fault::LostAfter, 500, {}, 1});
       },
       200, "", kMoveApplied, false},
      {"refused by the back office",
       [](fakes::FakeBackOffice& b) { b.SetGiftAnswer(R"({"Success":false,"Message":"忙"})"); },
       400, "退优惠券失败:忙", kMoveRefused, true},
      {"never answered twice",
       [&](fakes::FakeBackOffice& b) {
         // The fault covers two requests, the first attempt and its repetition. The answer is
         // still 200, with a notice, so that the cashier can go on while the release stays open in
         // the journal.
         b.SetFault(path, FaultMode{Fault::Deferred, 500, {}, 2});
       },
       200, "券号[G1]退回结果未知,稍后自动重发", kMoveOpen, true},
  };
  // The release names the certificate and the bill, escaped.
  backOffice_.ClearRequests();
  ASSERT_EQ(RefundALLCoupon({}, 2, "F&1", "G&1=2").Code, 200);
  auto seen = backOffice_.RequestsTo(path);
  ASSERT_EQ(seen.size(), 1u);
  // The fake reads the parameters from the query. If & and = were sent as they are, the number
  // would be cut at G and a stray parameter would appear, so equality here proves the escaping.
  EXPECT_EQ(seen[0].params.at("giftcertNo"), "G&1=2");
  EXPECT_EQ(seen[0].params.at("flowNo"), "F&1");
  EXPECT_EQ(seen[0].params.at("isCertUse"), "true");
  EXPECT_EQ(seen[0].params.at("IsUse"), "false");
  EXPECT_EQ(seen[0].params.at("branchNo"), "0001");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backOffice_.SetFault(path, FaultMode{});
    backOffice_.SetGiftAnswer(R"({"Success":true,"Message":""})");
    // A case that ended with the certificate still used would make the next write-off fail. The
    // faults are removed first, so this release goes through and the case starts from an unused
    // certificate.
    if (backOffice_.GiftCertUsed("G1")) {
      ASSERT_EQ(RefundALLCoupon({}, 2, kFlow, "G1").Code, 200);
    }
    ASSERT_EQ(HxCoupon(cert).Code, 200);
    c.fault(backOffice_);
    model::ResultData r = RefundALLCoupon({}, 2, kFlow, "G1");
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Msg, c.msg);
    auto back = moves(kMoveGiftBack);
    ASSERT_FALSE(back.empty());
    EXPECT_EQ(back.back().FlowNo, kFlow);
    EXPECT_EQ(back.back().State, c.state);
    EXPECT_EQ(backOffice_.GiftCertUsed("G1"), c.used);
    if (std::string(c.state) == kMoveOpen) {
      // Written off anew while its release is not known: sent again first, refused while unknown.
      backOffice_.SetFault(path, FaultMode{Fault::Deferred, 500, {}, 2});
      // The write-off must be refused before it is sent, and the message alone would not show
      // that. An old release arriving after a new write-off would free a certificate that has just
      // paid.
      const size_t writeOffs = backOffice_.GiftCertWriteOffs().size();
      EXPECT_EQ(HxCoupon(cert).Msg, "券号[G1]退回结果未知,请稍后重试!");
      EXPECT_EQ(backOffice_.GiftCertWriteOffs().size(), writeOffs);
      backOffice_.SetFault(path, FaultMode{});
    }
  }
  // The payment ended with no certificate row: the open release is sent again, and the write-offs
  // given back are settled without a second release or a word to the cashier.
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->PosState = "PLU";
  }
  ASSERT_TRUE(backOffice_.GiftCertUsed("G1"));
  const size_t releases = backOffice_.ReleasedGifts().size();
  CouponReconcileReport rep = ReconcileCoupons();
  EXPECT_EQ(rep.stillOpen, 0);
  EXPECT_FALSE(backOffice_.GiftCertUsed("G1"));
  // One more release than before, for the row that was still open. The write-offs of the other
  // cases are closed and cause none.
  EXPECT_EQ(backOffice_.ReleasedGifts().size(), releases + 1) << "the open release, once";
  for (const auto& m : moves(kMoveGiftBack)) EXPECT_NE(m.State, kMoveOpen);
  EXPECT_EQ(ReconcileCoupons().givenBack, 0);
  EXPECT_EQ(backOffice_.ReleasedGifts().size(), releases + 1) << "never released again";
  EXPECT_FALSE(CouponRowsOpen());
  EXPECT_TRUE(shown.empty()) << ::testing::PrintToString(shown);
  EXPECT_TRUE(moves(kMoveGiftUse).empty());
  // One write-off for each of the four cases, all reversed in the end. Even the refused and the
  // unanswered one were released afterwards, by the next case's preparation and by the reconciler.
  EXPECT_EQ(MovesIn(kMoveGiftUse, {kMoveReversed}).size(), 4u);
  pay::NotifyCashier = nullptr;
}

TEST_F(CouponTest, ACouponWhoseValueIsNoAmountOrWhoseLookUpNamesAnotherIsRefusedBeforeTheWriteOff) {
  ASSERT_EQ(mall::Access_token().Code, 200);
  const struct {
    const char* name;
    OJson value;
  } values[] = {{"negative", -10},          {"zero", 0},         {"below a fen", 0.001},
                {"text NaN", "NaN"},        {"text abc", "abc"}, {"an object", OJson{{"v", 10}}},
                {"a list", OJson::array()}, {"null", nullptr},   {"text -5", "-5"},
                {"beyond any sum", 1e300}};
  int n = 0;
  for (const auto& v : values) {
    SCOPED_TRACE(v.name);
    // The number 10000000000 has 11 digits, so the 5 before it gives a code of 12 characters that
    // has the mall's shape. The counter keeps the codes apart, as the fake holds all the coupons
    // at once.
    const std::string code = "5" + std::to_string(10000000000 + n++);
    OJson c = mallCoupon(code, 10);
    c["discountmoney"] = v.value;
    mall_.AddCoupon(c);
    // Listed as unusable, with the reason.
    auto [answer, list] = OnlineCouponList(code, "0");
    ASSERT_EQ(answer.Code, 200) << answer.Msg;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(FieldTrue(list[0], "IsAvailable"));
    // The value is shown as JSON, so a text appears with its quotes and a number without. The
    // refusal must print the value as it was received, since it could not be turned into an
    // amount.
    const std::string why = "券号" + code + "面额[" + v.value.dump() + "]无效,不能使用!";
    EXPECT_EQ(FieldText(list[0], "IsAvailableMemo"), why);
    // Refused before anything is sent, however it reaches the write-off.
    EXPECT_EQ(HxCoupon(c).Msg, why);
    EXPECT_EQ(HxDYCoupon({c}).first.Msg, why);
    OJson forged = c;  // a page that hands it back as usable
    // The flag comes back from a page and is not taken as proof. The value is checked again when
    // the coupon is selected, otherwise a negative value would raise the amount to pay.
    forged["IsAvailable"] = true;
    ClearCouponSelection();
    EXPECT_EQ(RefreshSAVPay(true, forged).Msg, "此优惠券不可用：" + why);
    EXPECT_EQ(uses(code), 0u);
    EXPECT_FALSE(mall_.Used(code));
  }
  // The refusal comes before the journal row is opened. A row for a request that was never made
  // would leave the reconciler something to clear up.
  EXPECT_TRUE(moves(kMoveMallUse).empty()) << "nothing journalled either";
  // A certificate too: its value is what the back office sent.
  OJson cert = EmptyCoupon();
  cert["coupon_code"] = "G1";
  cert["Form"] = "线下券";
  cert["discountmoney"] = -10;
  EXPECT_EQ(HxCoupon(cert).Msg, "券号G1面额[-10]无效,不能使用!");
  EXPECT_TRUE(backOffice_.GiftCertWriteOffs().empty());
  for (const auto& v : values) {
    SCOPED_TRACE(v.name);
    GetGift gift;
    gift.GetGiftInfo.push_back({{"giftcert_no", "G1"},
                                {"gift_type", "0"},
                                {"gift_money", v.value},
                                {"cert_code", ""},
                                {"card_id", ""}});
    auto listed = OfflineCouponCheck(gift, "1");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_FALSE(FieldTrue(listed[0], "IsAvailable"));
    EXPECT_EQ(FieldText(listed[0], "IsAvailableMemo"),
              "券号G1面额[" + v.value.dump() + "]无效,不能使用!");
  }

  // The look-up of one code answered with another coupon: not believed, nothing written off.
  mall_.AddCoupon(mallCoupon("512345678901", 10));
  // The mall is made to answer with a valid coupon that is not the one asked for. Accepting it
  // would write off a coupon the customer did not present, so the returned code is compared with
  // the entered one.
  mall_.SetCouponBody("list", std::string(R"({"code":1000000,"message":"","data":[)") +
                                  mallCoupon("512345678901", 10).dump() + "]}");
  auto [other, none] = OnlineCouponList("512345678999", "0");
  EXPECT_EQ(other.Code, 400);
  EXPECT_EQ(other.Msg, "查询返回的券号[512345678901]与录入的券号[512345678999]不符!");
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(uses("512345678901"), 0u);
  // A valid coupon with a valid value still passes.
  auto [good, found] = OnlineCouponList("512345678901", "0");
  ASSERT_EQ(good.Code, 200);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(FieldTrue(found[0], "IsAvailable")) << FieldText(found[0], "IsAvailableMemo");
  EXPECT_EQ(HxCoupon(found[0]).Code, 200);
}

TEST_F(CouponTest, SelectingCouponsTakesThemOffTheTotalsAndCountsThemOnce) {
  ClearCouponSelection();
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->TotalRemainAmt = 100;
    gvar::PayPayData->RemainAmt = 100;
  }
  // With this setting the bill is not limited to one certificate of a type. The vouchers below
  // share type T1, so with "0" the second one would be refused.
  params({{"limit_use_cert_num", "1"}});
  auto voucher = [](const std::string& code, double value, bool usable = true) {
    OJson c = EmptyCoupon();
    c["coupon_code"] = code;
    c["Form"] = "线下券";
    c["GiftType"] = "0";
    c["voucherid"] = "T1";
    c["discountmoney"] = value;
    c["IsAvailable"] = usable;
    c["IsAvailableMemo"] = usable ? "" : "券号[X]不能在当前门店使用！";
    return c;
  };
  auto count = [] {
    std::lock_guard lock(gvar::BillLock);
    // The index operator adds a zero entry when T1 is missing, so this reads 0 and not an error.
    // It also writes to the map, which is a further reason to hold the lock.
    return gvar::PayPayData->CertUseNum["T1"];
  };
  auto remain = [](const model::ResultData& r) { return FieldNumber(r.Data, "RemainAmt"); };

  model::ResultData r = RefreshSAVPay(true, voucher("A", 30));
  EXPECT_EQ(r.Code, 200) << r.Msg;
  // 100 - 30 leaves 70. The next voucher of 90 exceeds that: it is accepted with a notice, and the
  // remainder stops at 0 and does not become -20.
  EXPECT_DOUBLE_EQ(remain(r), 70);
  r = RefreshSAVPay(true, voucher("B", 90));
  EXPECT_EQ(r.Msg, "使用优惠券金额大于应付金额，将按应付金额付款！");
  EXPECT_DOUBLE_EQ(remain(r), 0);
  EXPECT_EQ(count(), 2);
  r = RefreshSAVPay(true, voucher("C", 5));
  EXPECT_EQ(r.Msg, "应付金额为0，不能再使用优惠券");
  EXPECT_EQ(count(), 2) << "a refused coupon takes no count";
  r = RefreshSAVPay(true, voucher("D", 5, false));
  EXPECT_EQ(r.Msg, "此优惠券不可用：券号[X]不能在当前门店使用！");

  // Dropping one never selected changes no count; dropping a selected one lowers it once.
  EXPECT_EQ(RefreshSAVPay(false, voucher("C", 5)).Code, 200);
  EXPECT_EQ(count(), 2);
  r = RefreshSAVPay(false, voucher("B", 90));
  EXPECT_EQ(r.Code, 200);
  // Dropping B returns to 70 and not to 90, so the totals are worked out from the coupons still
  // selected. B had taken just 70 of its 90 off.
  EXPECT_DOUBLE_EQ(remain(r), 70);
  EXPECT_EQ(count(), 1);

  // A list with an unusable coupon keeps none of it and gives its counts back.
  r = RefreshSAVPayList(true, {voucher("E", 10), voucher("F", 10, false)});
  EXPECT_EQ(r.Code, 400);
  // E was usable and F was not. Any count that E took must be given back with the whole list, or
  // the type's limit would be used up by coupons that were not kept.
  EXPECT_EQ(count(), 1);
  r = RefreshSAVPayList(true, {voucher("E", 10), voucher("G", 10)});
  EXPECT_EQ(r.Code, 200);
  // A, E and G are selected now: 100 - 30 - 10 - 10 = 50, and the count of T1 is 3.
  EXPECT_DOUBLE_EQ(remain(r), 50);
  EXPECT_EQ(count(), 3);
  // Z was never selected, yet the list is accepted and the count falls by the two real ones, from
  // 3 to 1. A alone stays selected.
  EXPECT_EQ(RefreshSAVPayList(false, {voucher("E", 10), voucher("G", 10), voucher("Z", 1)}).Code,
            200);
  EXPECT_EQ(count(), 1);
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_EQ(pay::SelectedCoupons.size(), 1u);
    gvar::PaySaleData->CurSaleWay = "B";
  }
  EXPECT_EQ(RefreshSAVPay(true, voucher("H", 1)).Msg, "此支付方式不支持当前业务使用!!");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->CurSaleWay = "A";
  }
  ClearCouponSelection();
  // An empty list is refused even for dropping, where doing nothing could have passed for success.
  EXPECT_EQ(RefreshSAVPayList(false, {}).Code, 400);
}

TEST_F(CouponTest, AMallCouponIsJudgedAgainstTheBillAsItIsWhenItIsChosen) {
  ClearCouponSelection();
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->TotalRemainAmt = 100;
    gvar::PayPayData->RemainAmt = 100;
    model::SaleFlow l;
    l.ItemNo = "100001";
    l.SaleQnty = 1;
    l.SalePrice = l.SourcePrice = 100;
    l.SaleMoney = l.SourceMoney = 100;
    l.SellWay = "A";
    // Both pointers refer to one object here, so the second round repeats the first. The loop
    // keeps the test right should they ever differ, and the null check covers a bill that is not
    // there.
    for (auto* bill : {&gvar::CurSaleData, &gvar::PaySaleData})
      if (*bill) (*bill)->SaleList = {l};
  }
  // Judged unusable when the member came to a smaller bill; the bill now reaches its 50.
  OJson grown = mallCoupon("M50", 10);
  // Without Form the record does not say where the coupon comes from. The selection still has to
  // judge it as a mall coupon and test it again.
  grown.erase("Form");  // as a member's coupon list hands it over
  grown["fullmoney"] = 50;
  // An old judgement, made for a smaller bill. The bill of 100 reaches the threshold of 50 now, so
  // the coupon must be accepted in spite of the flag.
  grown["IsAvailable"] = false;
  grown["IsAvailableMemo"] = "";
  model::ResultData r = RefreshSAVPay(true, grown);
  EXPECT_EQ(r.Code, 200) << r.Msg;
  // Judged usable then; the bill does not reach its 500: refused with the reason.
  OJson beyond = mallCoupon("M500", 10);
  beyond["fullmoney"] = 500;
  beyond["IsAvailable"] = true;
  r = RefreshSAVPay(true, beyond);
  EXPECT_EQ(r.Code, 400);
  // Just the beginning is compared. It holds the refusal and the threshold of 500, and any wording
  // after it is left free.
  EXPECT_EQ(r.Msg.rfind("此优惠券不可用：消费满500", 0), 0u) << r.Msg;
  ClearCouponSelection();
}

TEST_F(CouponTest, ThePagesReachTheLookUpAndTheSelectionThroughTheBoundMethods) {
  ClearCouponSelection();
  // The bound methods reach the coupon look-up through this pointer, so it must be set before they
  // run. It is emptied at the end because it outlives the test.
  iCoupon.Set(std::make_unique<CouponImpl>());
  mall_.AddCoupon(mallCoupon("512345678901", 10));
  ASSERT_EQ(mall::Access_token().Code, 200);
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::PayPayData->TotalRemainAmt = 100;
    gvar::PayPayData->RemainAmt = 100;
  }
  webshell::Methods m = VipMethods();
  OJson found = m.at("GetPayCouponList").run(OJson::array({"512345678901"}));
  ASSERT_EQ(found["code"], 200) << found.dump();
  ASSERT_EQ(found["data"].size(), 1u);
  // The record goes back just as the look-up gave it, which is what a page does. The test would
  // fail if the look-up left out a field that the selection needs.
  OJson chosen = m.at("RefreshSAVPayData").run(OJson::array({true, found["data"][0]}));
  EXPECT_EQ(chosen["code"], 200) << chosen.dump();
  EXPECT_DOUBLE_EQ(FieldNumber(chosen["data"], "RemainAmt"), 90);
  OJson dropped = m.at("RefreshSAVPayDataList").run(OJson::array({false, found["data"]}));
  EXPECT_EQ(dropped["code"], 200) << dropped.dump();
  EXPECT_EQ(m.at("GetPayCouponList").run(OJson::array({"599999999999"}))["code"], 400);
  {
    std::lock_guard lock(gvar::BillLock);
    EXPECT_TRUE(pay::SelectedCoupons.empty());
  }
  iCoupon.Set(nullptr);
}

TEST_F(CouponTest, TheCountPerTypeKeepsABillWithinItsTypesLimit) {
  OJson voucher = EmptyCoupon();
  voucher["Form"] = "线下券";
  // The blanks are deliberate input: the type is still recognised as a voucher, so the comparison
  // has to ignore them.
  voucher["GiftType"] = " 0 ";
  voucher["voucherid"] = "T1";
  const struct {
    const char* name;
    const char* param;
    int limit;
    std::map<std::string, int32_t> before;
    int code;
    std::map<std::string, int32_t> after;
  } cases[] = {
      {"one of a type per bill refuses the second", "0", 0, {{"T1", 1}}, 400, {{"T1", 1}}},
      {"another setting counts it", "1", 0, {{"T1", 1}}, 200, {{"T1", 2}}},
      {"below the type's limit", "1", 2, {{"T1", 1}}, 200, {{"T1", 2}}},
      {"at the type's limit", "1", 2, {{"T1", 2}}, 400, {{"T1", 2}}},
      {"the first of its type", "1", 2, {}, 200, {{"T1", 1}}},
  };
  for (const auto& c : cases) {
    params({{"limit_use_cert_num", c.param}});
    voucher["LimitUseNum"] = c.limit;
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->CertUseNum = c.before;
    }
    EXPECT_EQ(CheckLimitUseCertNum(voucher).Code, c.code) << c.name;
    // Taken after the check has returned and freed at the end of each round, so the next round can
    // lock again to set its counts.
    std::lock_guard lock(gvar::BillLock);
    EXPECT_EQ(gvar::PayPayData->CertUseNum, c.after) << c.name;
  }
  // A mall coupon under "one per type" drops the empty counts and counts itself.
  params({{"limit_use_cert_num", "0"}});
  {
    std::lock_guard lock(gvar::BillLock);
    // T1 stands at 0, as after a selected coupon was dropped. Such an entry must not be read as a
    // type already used.
    gvar::PayPayData->CertUseNum = {{"T1", 0}, {"T2", 1}};
  }
  EXPECT_EQ(CheckLimitUseCertNum(mallCoupon("M1", 5)).Code, 200);
  std::lock_guard lock(gvar::BillLock);
  // T1 with its zero is gone, T2 is untouched, and the mall coupon appears under "77", the text
  // form of its numeric voucherid.
  EXPECT_EQ(gvar::PayPayData->CertUseNum, (std::map<std::string, int32_t>{{"77", 1}, {"T2", 1}}));
}

}  // namespace
}  // namespace zavropos::vip
