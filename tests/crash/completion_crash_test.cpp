// The till (the crash driver) killed with SIGKILL at each point of a bill's payment and
// completion, for a table of bills, and at random moments; after each kill the driver starts
// again on the folder it left (replay, the restored bill finished with one tender key). Then
// every bill is in sale.db once and whole, the journal is empty, a member's points were posted at
// the member service exactly once (a posting the kill cut off is asked by the bill's number first;
// a cloud till posts none and never asks), a card's
// stored-value deduction is kept by its bill's row or given back once (on a cloud till: charged by
// the platform once, exactly when the bill keeps its row), a return by bill is taken by the cloud
// platform once, a mall coupon (killed inside its write-off and its give-back too) is written off
// once and kept exactly by the saved bill's row, else given back once, and a bill that came back
// was shown to the cashier.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "tests/crash/driver_run.h"
#include "tests/fakes/backoffice/fake_backoffice.h"
#include "tests/fakes/cloud/fake_cloud.h"
#include "tests/fakes/cloud/members.h"
#include "tests/fakes/mall.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "tests/sanitized.h"
#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::testing {
namespace {

namespace fs = std::filesystem;
using fakes::FakeMemberService;

// Where a bill's member points go: nowhere (no member on the bill), to the member service (the
// back office's member roles), or nowhere on a cloud till, whose member roles post none.
enum class Points { None, MemberService, Cloud };

// One bill of the table: its kind for the driver, the points it passes (a point may carry
// "#n", its n-th occurrence), its sale lines and where its member points go.
struct BillKind {
  std::string kind;
  std::vector<std::string> points;
  int lines;
  Points memberPoints = Points::None;
};

const std::vector<std::string> kCompletion = {"pending-copy",  "before-logs",     "after-logs",
                                              "finished-copy", "between-inserts", "after-commit",
                                              "after-removal", "before-next"};

std::vector<std::string> with(std::vector<std::string> head, std::vector<std::string> more) {
  head.insert(head.end(), more.begin(), more.end());
  return head;
}

const std::vector<BillKind>& table() {
  static const std::vector<BillKind> kinds = {
      {"cash", with({"tender-row#1", "tender-row#2"}, kCompletion), 2},
      // Part in cash, then 4.00 deducted from the card at the member service (the fixture's
      // `members_`) through the member page, then the rest in cash.
      {"member-sav",
       with({"tender-row#1", "vip.deduct.journalled", "vip.deduct.answered", "sav-answered",
             "tender-row#2", "tender-row#3", "before-points", "after-points"},
            kCompletion),
       2, Points::MemberService},
      // Credited, recorded and its bonus given at the member service and back office (the
      // fixture's `members_`, `office_`).
      {"recharge",
       with({"tender-row#1", "before-recharge", "vip.credit.journalled", "vip.credit.answered",
             "vip.bonus.journalled", "after-recharge"},
            {"pending-copy", "finished-copy", "after-commit", "after-removal", "before-next"}),
       0},
      // A cloud till: part in cash, then 4.00 of the card checked at the cloud platform (the
      // fixture's `cloud_`) through the member page, the rest in cash; the bill's commit charges
      // the card there.
      {"cloud-sav",
       with({"tender-row#1", "cy.sav.checked", "sav-answered", "tender-row#2", "tender-row#3",
             "before-points", "after-points", "before-cloud", "cy.commit.answered", "after-cloud"},
            kCompletion),
       2, Points::Cloud},
      // A cloud till's return by bill of a member's whole bill, committed at the cloud platform.
      {"return",
       with({"tender-row#1", "before-points", "after-points", "before-cloud", "after-cloud"},
            kCompletion),
       1, Points::Cloud},
      // Its coupon's write-off, checked at the mall (the fixture's `mall_`).
      {"coupon", with({"tender-row#1", "tender-row#2"}, kCompletion), 2},
      // 5.00 in cash, the coupon written off at the mall, its row deleted (the coupon given back
      // there), the rest in cash: killed inside the write-off and inside the give-back too.
      {"coupon-back",
       with({"tender-row#1", "coupon-journalled", "coupon-answered", "tender-row#2",
             "coupon-back-journalled", "coupon-back-answered", "tender-row#3", "tender-row#4"},
            kCompletion),
       2},
  };
  return kinds;
}

class CompletionKilled : public ::testing::Test {
 protected:
  void SetUp() override {
    mall_.SetShop("5123456", "0123456789abcdef", "fedcba9876543210");
    mall_.Start();
    fakes::FakeMemberService::Member card;
    card.cardNo = kCard;
    card.mobile = "13900000077";
    card.name = "会员";
    card.balanceFen = 100000;
    members_.AddMember(card);
  }
  // The card's movements at the member service and back office since `Mark`.
  // Credits, deductions and the deductions' reversals are the ledger's orders of each type.
  struct Card {
    size_t credits = 0;
    int64_t fen = 0;
    double points = 0;
    int deducted = 0;
    int givenBack = 0;
  };
  Card Now() {
    Card c{0, members_.BalanceFen(kCard), members_.Points(kCard)};
    for (const auto& order : members_.Ledger(kCard)) {
      const int type = order.value("operateType", 0);
      c.credits += type == 1;
      c.deducted += type == 2;
      c.givenBack += type == 3;
    }
    return c;
  }
  Card Since(const Card& before) {
    const Card now = Now();
    // Points are kept to two decimals; the service's running sum of them is not exact.
    const double points = std::round((now.points - before.points) * 100) / 100;
    return {now.credits - before.credits, now.fen - before.fen, points,
            now.deducted - before.deducted, now.givenBack - before.givenBack};
  }
  // A stored-value bill's card after the restart: the deduction is in the ledger once and kept
  // when sale.db holds its "SAV" row, else taken back once (or never made) and the cashier told.
  static void ExpectDeductionKeptOrGivenBack(const Card& moved, int savRows,
                                             const std::string& shown) {
    ASSERT_LE(savRows, 1);
    EXPECT_LE(moved.deducted, 1) << "deducted at most once";
    EXPECT_EQ(moved.fen, -400 * savRows) << "the card's balance agrees with the bill";
    if (savRows == 1) {
      EXPECT_EQ(moved.deducted, 1);
      EXPECT_EQ(moved.givenBack, 0) << "a deduction the bill keeps is not given back";
    } else {
      EXPECT_EQ(moved.givenBack, moved.deducted) << "a deduction no row keeps is given back once";
      if (moved.deducted == 1) {
        EXPECT_THAT(shown, ::testing::HasSubstr("储值扣款4元未记入账单,已退回会员卡"));
      }
    }
  }
  // A cloud till's stored-value bill after the restart: the platform charged it at most once,
  // and exactly when sale.db holds its "SAV" row (the charge is the bill's commit, which a
  // restored bill sends again under its number); the card's balance moved by exactly that.
  struct After;
  static void ExpectChargedOnceWithItsRow(const After& a);
  int Records(const std::string& rechargeNo) {
    const auto all = office_.RechargeRecords();
    return static_cast<int>(std::count(all.begin(), all.end(), rechargeNo));
  }
  void TearDown() override { mall_.Stop(); }
  // The cloud platform as a new bill finds it: its operator, the card (member 77, "C77") with
  // 1000.00, nothing charged.
  static constexpr int64_t kCloudMember = 77;
  static constexpr int64_t kCloudFen = 100000;
  void FreshCloud() {
    cloudMembers_.reset();
    cloud_ = std::make_unique<fakes::FakeCloudPlatform>();
    cloud_->AddOperator("1001", "secret-pw");
    cloudMembers_ = std::make_unique<fakes::FakeCloudMembers>(*cloud_);
    cloudMembers_->AddCategory({71, "01", "普通会员", "P", 0, "Y", "Y"});
    fakes::CloudMember m;
    m.id = kCloudMember;
    m.code = "M77";
    m.cardNo = kCard;
    m.name = "会员";
    m.categoryId = 71;
    m.balance = kCloudFen / 100.0;
    cloudMembers_->AddMember(m);
  }
  // The mall as a new bill finds it: its one coupon (5.00) unused, nothing written off.
  void FreshMall() {
    mall_.ClearCoupons();
    mall_.AddCoupon(fakes::FakeMall::PlainCoupon("512345678901", 5, 105));
  }
  // The coupon's write-offs and give-backs at the mall.
  int MallOps(const std::string& op) {
    int n = 0;
    for (const auto& e : mall_.Ledger()) n += e.op == op;
    return n;
  }

  // Runs the driver's test `name` in `root` with the extra environment and the fakes'
  // addresses; its wait status.
  int Driver(const fs::path& root, const std::string& name,
             std::map<std::string, std::string> extra,
             std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
    std::string mall = mall_.BaseUrl();
    mall.pop_back();
    extra["ZAVRO_CRASH_MALL"] = mall;
    extra["ZAVRO_CRASH_MEMBERS"] = members_.ServiceBase();
    extra["ZAVRO_CRASH_OFFICE"] = office_.BaseUrl();
    std::string cloud = cloud_->BaseUrl();
    cloud.pop_back();
    extra["ZAVRO_CRASH_CLOUD"] = cloud;
    extra["ZAVRO_CRASH_CLOUD_KEY"] = cloud_->PublicKeyPem();
    if (!undo_.empty()) extra["ZAVRO_CRASH_UNDO"] = undo_;
    return RunDriver(root, name, extra, killAfter);
  }
  static bool Killed(int status) { return KilledBySigkill(status); }
  static bool Passed(int status) { return PassedRun(status); }

  // Runs the bill to `point` (killed there or at `killAfter`), then the restart; what the
  // restart found.
  struct After {
    bool killed = false;
    bool resumed = false;
    std::map<std::string, int> rows;  // flow number -> payment rows in sale.db
    int64_t lines = -1;
    bool journalEmpty = false;
    std::string shown;
    int couponRows = 0;                    // "SHP" rows in sale.db
    int savRows = 0;                       // "SAV" rows in sale.db
    std::vector<std::string> couponMoves;  // the states of the journal's mall write-offs
    std::vector<std::string> couponBacks;  // and of its mall give-backs
    int cloudCharges = 0;                  // bills the cloud platform charged
    int cloudConfirmed = 0;                // and confirmed
    int64_t cloudFen = 0;                  // the card's balance moved there, in fen
    struct Posted {
      std::map<std::string, int> orders;  // points orders sent for each bill number
      double scored = 0;                  // the points they carried
      size_t requests = 0;                // every request of the member service's points
    } points;
    int returns = 0;  // returns by bill of the saved bill the cloud platform took
  };
  // The member service's points requests so far: consume orders, points orders and the look-ups
  // of consume orders a returned bill's points are taken back by.
  struct PointsMark {
    size_t consume = 0, scored = 0, query = 0;
  };
  PointsMark MarkPoints() const {
    return {members_.Opened(FakeMemberService::kSaveConsume).size(),
            members_.Opened(FakeMemberService::kAddScored).size(),
            members_.Opened(FakeMemberService::kQueryConsume).size()};
  }
  After::Posted PostedSince(const PointsMark& mark) const {
    After::Posted p;
    auto since = [&](const char* path, size_t from, bool order) {
      const auto all = members_.Opened(path);
      for (size_t i = from; i < all.size(); ++i) {
        ++p.requests;
        if (!order) continue;
        const auto& data = all[i]["paramData"];
        ++p.orders[data.value("operateOrderNo", std::string())];
        p.scored += data.value("scored", 0.0);
      }
    };
    since(FakeMemberService::kSaveConsume, mark.consume, true);
    since(FakeMemberService::kAddScored, mark.scored, true);
    since(FakeMemberService::kQueryConsume, mark.query, false);
    return p;
  }
  // A member bill's points after the restart: posted to the member service exactly once and never
  // without the bill, the card's points moved by exactly what was posted (a posting a kill cut off
  // is asked by the bill's number and sent only when the service never had it), and nothing left
  // for the cashier to add by hand. A cloud till posts none and never asks for them.
  static void ExpectPointsOnce(const BillKind& k, const After& a, const Card& moved) {
    if (k.memberPoints == Points::Cloud) {
      EXPECT_EQ(a.points.requests, 0u) << "a cloud till posts no points";
      EXPECT_THAT(a.shown, ::testing::Not(::testing::HasSubstr("请手动积分")));
      return;
    }
    if (k.memberPoints != Points::MemberService) return;
    int posted = 0;
    for (const auto& [flowNo, n] : a.rows) {
      posted += a.points.orders.count(flowNo) ? a.points.orders.at(flowNo) : 0;
    }
    EXPECT_LE(posted, 1) << "points posted at most once";
    int sent = 0;  // orders; the look-ups of a restart ask and move nothing
    for (const auto& [flowNo, n] : a.points.orders) sent += n;
    EXPECT_EQ(sent, posted) << "no points without their bill";
    EXPECT_NEAR(moved.points, a.points.scored, 0.001) << "the card's points moved once";
    if (a.rows.empty()) return;
    EXPECT_EQ(posted, 1);
    EXPECT_GT(a.points.scored, 0) << "the bill earns points";
    EXPECT_THAT(a.shown, ::testing::Not(::testing::HasSubstr("请手动积分")));
    EXPECT_THAT(a.shown, ::testing::Not(::testing::HasSubstr("积分结果未知")));
  }
  After Run(const fs::path& root, const BillKind& k, std::string point,
            std::optional<std::chrono::microseconds> killAfter = std::nullopt) {
    After a;
    std::string nth = "1";
    if (auto at = point.find('#'); at != std::string::npos) {
      nth = point.substr(at + 1);
      point = point.substr(0, at);
    }
    if (k.memberPoints == Points::Cloud) FreshCloud();
    members_.ForgetPointsOrders();
    const PointsMark mark = MarkPoints();
    std::map<std::string, std::string> env = {
        {"ZAVRO_CRASH_KIND", k.kind}, {"ZAVRO_CRASH_POINT", point}, {"ZAVRO_CRASH_NTH", nth}};
    a.killed = Killed(Driver(root, "RunsTheBill", env, killAfter));
    env.erase("ZAVRO_CRASH_POINT");
    const int resumed = Driver(root, "ResumesTheTill", env);
    a.resumed = Passed(resumed);
    const fs::path till = root / "sale_RunsTheBill";
    auto conn = db::Database::Open((till / "sale.db").string());
    if (conn.ok()) {
      auto rows = (*conn)->Query("select flow_no as f, count(*) as n from t_rm_payflow group by f");
      if (rows.ok())
        for (const auto& r : *rows)
          a.rows[db::ValueText(r.at("f"))] = static_cast<int>(std::get<int64_t>(r.at("n")));
      auto lines = (*conn)->QueryValue("select count(*) from t_rm_saleflow");
      if (lines.ok()) a.lines = std::get<int64_t>(*lines);
      auto coupons = (*conn)->QueryValue("select count(*) from t_rm_payflow where pay_way = 'SHP'");
      if (coupons.ok()) a.couponRows = static_cast<int>(std::get<int64_t>(*coupons));
      auto sav = (*conn)->QueryValue("select count(*) from t_rm_payflow where pay_way = 'SAV'");
      if (sav.ok()) a.savRows = static_cast<int>(std::get<int64_t>(*sav));
      auto moves = (*conn)->Query(
          "select state as s from t_vip_money_journal where kind = 'mall-use' order by id");
      if (moves.ok())
        for (const auto& r : *moves) a.couponMoves.push_back(db::ValueText(r.at("s")));
      auto backs = (*conn)->Query(
          "select state as s from t_vip_money_journal where kind = 'mall-back' order by id");
      if (backs.ok())
        for (const auto& r : *backs) a.couponBacks.push_back(db::ValueText(r.at("s")));
    }
    std::error_code ec;
    a.journalEmpty = !fs::exists(till / "pending") || fs::is_empty(till / "pending", ec);
    a.shown = ReadAll(till / "shown.txt");
    a.points = PostedSince(mark);
    for (const auto& [flowNo, n] : a.rows) a.returns += cloud_->Returns(flowNo);
    if (k.kind == "cloud-sav") {
      std::set<std::string> bills;
      for (const auto& r : cloud_->OpenedOf("bill/commitpay"))
        bills.insert(r.body.value("BillNo", std::string()));
      for (const std::string& no : bills) {
        a.cloudCharges += cloud_->Charges(no);
        a.cloudConfirmed += cloud_->Confirmations(no);
      }
      a.cloudFen = std::llround(cloudMembers_->Balance(kCloudMember) * 100) - kCloudFen;
    }
    return a;
  }

  // The mall's coupon after the restart: written off at most once and given back at most once;
  // kept exactly when the saved bill holds its row, else given back (released at the mall), unless
  // the till died waiting for the write-off's answer: then its journal row stays open (no id to
  // give it back by) and the cashier is told. No give-back is left open.
  void ExpectCouponOnce(const After& a) {
    EXPECT_LE(MallOps("use"), 1) << "written off at most once";
    EXPECT_LE(MallOps("refund"), MallOps("use")) << "given back only what was written off";
    EXPECT_LE(a.couponRows, 1) << "paying one bill once";
    const bool unanswered = std::count(a.couponMoves.begin(), a.couponMoves.end(), "open") > 0;
    if (unanswered) {
      EXPECT_THAT(a.shown, ::testing::HasSubstr("核销结果未知"));
    } else {
      EXPECT_EQ(MallOps("use") - MallOps("refund"), a.couponRows)
          << "kept by the saved bill, or given back";
      EXPECT_EQ(mall_.Used(kCouponCode), a.couponRows == 1) << "the mall agrees";
    }
    EXPECT_EQ(std::count(a.couponBacks.begin(), a.couponBacks.end(), "open"), 0)
        << "every give-back settled";
  }

  static constexpr const char* kCard = "C77";
  static constexpr const char* kCouponCode = "512345678901";
  fakes::FakeMall mall_;
  fakes::FakeMemberService members_{9, "0123456789abcdef", "fedcba9876543210"};
  fakes::FakeBackOffice office_;
  std::unique_ptr<fakes::FakeCloudPlatform> cloud_ = std::make_unique<fakes::FakeCloudPlatform>();
  std::unique_ptr<fakes::FakeCloudMembers> cloudMembers_;
  std::string undo_;  // ZAVRO_CRASH_UNDO of the runs, "" none
};

void CompletionKilled::ExpectChargedOnceWithItsRow(const After& a) {
  ASSERT_LE(a.savRows, 1);
  EXPECT_LE(a.cloudCharges, 1) << "charged at most once";
  EXPECT_EQ(a.cloudCharges, a.savRows) << "charged exactly when the bill keeps its row";
  EXPECT_EQ(a.cloudConfirmed, a.cloudCharges) << "each charge confirmed";
  EXPECT_EQ(a.cloudFen, -400 * a.savRows) << "the card's balance agrees with the bill";
}

TEST_F(CompletionKilled, AKillAtEveryPointOfEveryBillLeavesItOnceInSaleDbAndNoMovementTwice) {
  const fs::path base = fs::current_path() / "points";
  fs::remove_all(base);
  for (const BillKind& k : table()) {
    for (const std::string& point : k.points) {
      SCOPED_TRACE(k.kind + " killed at " + point);
      FreshMall();
      std::string folder = point;
      std::replace(folder.begin(), folder.end(), '#', '-');
      const Card before = Now();
      After a = Run(base / k.kind / folder, k, point);
      ASSERT_TRUE(a.killed) << "the bill passes the point";
      EXPECT_TRUE(a.resumed) << ReadAll(base / k.kind / folder / "ResumesTheTill.txt");
      ASSERT_EQ(a.rows.size(), 1u) << "one bill in sale.db";
      const std::string flowNo = a.rows.begin()->first;
      EXPECT_GE(a.rows.begin()->second, 1);
      EXPECT_EQ(a.lines, k.lines) << "with all its lines";
      EXPECT_TRUE(a.journalEmpty);
      ExpectPointsOnce(k, a, Since(before));
      if (k.kind == "return") {
        EXPECT_EQ(a.returns, 1) << "the return taken by the cloud platform once";
        EXPECT_GE(cloud_->OpenedOf("bill/commitreturnpay").size(),
                  point == "after-cloud" ? 2u : 1u);
      }
      if (k.kind == "recharge") {
        const Card moved = Since(before);
        EXPECT_EQ(moved.credits, 1u) << "credited once";
        EXPECT_EQ(moved.fen, 1000);
        EXPECT_EQ(Records(flowNo), 1) << "recorded at the back office once";
        // The bonus's order journalled and never sent is not sent again: the cashier is told.
        if (point == "vip.bonus.journalled") {
          EXPECT_EQ(moved.points, 0);
          EXPECT_THAT(a.shown, ::testing::HasSubstr("充值赠送积分结果未知"));
        } else {
          EXPECT_EQ(moved.points, 5) << "the bonus given once";
        }
      }
      if (k.kind == "member-sav") {
        // Killed before the payment took its row, the bill comes back without it; killed with
        // the deduction's order journalled and not sent, it is not sent at the restart.
        const bool sent = point != "tender-row#1" && point != "vip.deduct.journalled";
        const bool rowTaken = sent && point != "vip.deduct.answered" && point != "sav-answered";
        EXPECT_EQ(a.savRows, rowTaken ? 1 : 0);
        const Card moved = Since(before);
        EXPECT_EQ(moved.deducted, sent ? 1 : 0);
        ExpectDeductionKeptOrGivenBack(moved, a.savRows, a.shown);
      }
      if (k.kind == "cloud-sav") {
        // Killed before the payment took its row, the bill comes back without it and nothing is
        // charged; from its row on, the restored bill's commit charges the card once.
        const bool rowTaken =
            point != "tender-row#1" && point != "cy.sav.checked" && point != "sav-answered";
        EXPECT_EQ(a.savRows, rowTaken ? 1 : 0);
        ExpectChargedOnceWithItsRow(a);
      }
      if (k.kind == "coupon") {
        EXPECT_EQ(a.couponRows, 1) << "the coupon's row once";
        EXPECT_EQ(MallOps("use"), 1) << "written off once";
        EXPECT_EQ(MallOps("refund"), 0) << "and kept";
      }
      if (k.kind == "coupon-back") {
        // Killed before the write-off was sent, the coupon is never used; killed before the
        // give-back was sent, or with the row on the bill, the bill keeps it; from the mall's
        // give-back on, it is back at the mall once and the bill is paid without it.
        const bool written = point != "tender-row#1" && point != "coupon-journalled";
        const bool kept = point == "tender-row#2" || point == "coupon-back-journalled";
        EXPECT_EQ(MallOps("use"), written ? 1 : 0);
        EXPECT_EQ(a.couponRows, kept ? 1 : 0);
        EXPECT_EQ(MallOps("refund"), written && !kept && point != "coupon-answered" ? 1 : 0);
        ExpectCouponOnce(a);
      }
      // A bill killed before it was marked finished came back to its payment and was shown.
      const bool finished = point == "finished-copy" || point == "between-inserts" ||
                            point == "after-commit" || point == "after-removal" ||
                            point == "before-next";
      if (!finished) {
        EXPECT_THAT(a.shown, ::testing::HasSubstr("单号[" + flowNo + "]上次未完成结算"));
      }
    }
  }
}

TEST_F(CompletionKilled, AReturnKilledAroundItsCardRefundComesBackAndRefundsTheCardOnceWithItsRow) {
  const fs::path base = fs::current_path() / "sav-return";
  fs::remove_all(base);
  for (const char* point : {"vip.reversal.journalled", "vip.reversal.answered"}) {
    SCOPED_TRACE(point);
    const Card before = Now();
    After a = Run(base / point, {"sav-return", {}, 0}, point);
    ASSERT_TRUE(a.killed) << "the return passes the point";
    EXPECT_TRUE(a.resumed) << ReadAll(base / point / "ResumesTheTill.txt");
    ASSERT_EQ(a.rows.size(), 2u) << "the sale and its return in sale.db";
    EXPECT_EQ(a.savRows, 2) << "the sale's card row and the return's";
    EXPECT_TRUE(a.journalEmpty);
    const Card moved = Since(before);
    EXPECT_EQ(moved.deducted, 1);
    EXPECT_EQ(moved.givenBack, 1) << "refunded once";
    EXPECT_EQ(moved.fen, 0) << "the card's balance agrees with the two bills";
    EXPECT_THAT(a.shown, ::testing::HasSubstr("上次未完成结算"));
    EXPECT_THAT(a.shown, ::testing::Not(::testing::HasSubstr("未记入该退款")));
    // The return's card row carries the number of the refund the card got.
    std::set<std::string> refunds;
    for (const auto& order : members_.Ledger(kCard))
      if (order.value("operateType", 0) == 3)
        refunds.insert(order.value("operateOrderNo", std::string()));
    auto conn = db::Database::Open((base / point / "sale_RunsTheBill" / "sale.db").string());
    ASSERT_TRUE(conn.ok());
    auto rows = (*conn)->Query(
        "select oper_orderno as o from t_rm_payflow where pay_way = 'SAV' and sell_way = 'B'");
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows->size(), 1u);
    EXPECT_TRUE(refunds.count(db::ValueText(rows->front().at("o"))))
        << db::ValueText(rows->front().at("o"));
  }
}

TEST_F(CompletionKilled, ABillAbandonedAfterAFailedStageIsNotBackAfterARestartUnlessItOwesMoney) {
  const fs::path base = fs::current_path() / "abandoned";
  fs::remove_all(base);
  for (const std::string kind : {"leave", "drop", "hold"}) {
    SCOPED_TRACE(kind);
    After a = Run(base / kind, {kind, {}, 0}, "none");
    ASSERT_FALSE(a.killed);
    EXPECT_TRUE(a.resumed) << ReadAll(base / kind / "ResumesTheTill.txt");
    EXPECT_TRUE(a.rows.empty()) << "no bill saved";
    EXPECT_TRUE(a.journalEmpty) << "no record left to replay";
    EXPECT_THAT(a.shown, ::testing::Not(::testing::HasSubstr("上次未完成结算")));
    auto conn = db::Database::Open((base / kind / "sale_RunsTheBill" / "sale.db").string());
    ASSERT_TRUE(conn.ok());
    auto held = (*conn)->QueryValue("select count(*) from t_rm_hungbill");
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(std::get<int64_t>(*held), kind == "hold" ? 1 : 0) << "held once, never restored";
  }
  // A recharge whose credit began is kept and finished after the restart: the member service
  // refused its first credit, the restored bill's is credited and recorded once.
  const Card before = Now();
  const size_t asked = members_.Opened(fakes::FakeMemberService::kAddFinance).size();
  members_.Refuse(fakes::FakeMemberService::kAddFinance, 5005, "会员账户已冻结", 1);
  After a = Run(base / "recharge-kept", {"recharge-kept", {}, 0}, "none");
  ASSERT_FALSE(a.killed);
  EXPECT_TRUE(a.resumed) << ReadAll(base / "recharge-kept" / "ResumesTheTill.txt");
  ASSERT_EQ(a.rows.size(), 1u);
  EXPECT_TRUE(a.journalEmpty);
  EXPECT_EQ(members_.Opened(fakes::FakeMemberService::kAddFinance).size(), asked + 2)
      << "refused once, then sent again";
  const Card moved = Since(before);
  EXPECT_EQ(moved.credits, 1u) << "credited once";
  EXPECT_EQ(moved.fen, 1000);
  EXPECT_EQ(moved.points, 5) << "the bonus given once";
  EXPECT_EQ(Records(a.rows.begin()->first), 1) << "recorded at the back office once";
  EXPECT_THAT(a.shown, ::testing::HasSubstr("上次未完成结算"));
}

TEST_F(CompletionKilled, ACouponKilledBeforeItsRowIsNeverKeptByNoBillUnlessTheCashierIsTold) {
  const fs::path base = fs::current_path() / "coupon";
  fs::remove_all(base);
  const auto found = std::find_if(table().begin(), table().end(),
                                  [](const BillKind& b) { return b.kind == "coupon"; });
  ASSERT_NE(found, table().end());
  const BillKind& k = *found;
  const struct {
    const char* point;
    int uses;
    const char* state;  // of its journal row after the restart
    bool told;
  } cases[] = {
      // The request never left: the mall lists the coupon usable, the row is void.
      {"coupon-journalled", 0, "void", false},
      // The mall wrote it off, the answer with its id never read: it cannot be given back.
      {"coupon-answered", 1, "open", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.point);
    FreshMall();
    After a = Run(base / c.point, k, c.point);
    ASSERT_TRUE(a.killed);
    EXPECT_TRUE(a.resumed) << ReadAll(base / c.point / "ResumesTheTill.txt");
    EXPECT_TRUE(a.rows.empty()) << "no row taken, no bill to come back";
    EXPECT_TRUE(a.journalEmpty);
    EXPECT_EQ(MallOps("use"), c.uses);
    EXPECT_EQ(MallOps("refund"), 0);
    EXPECT_EQ(a.couponMoves, std::vector<std::string>{c.state});
    EXPECT_EQ(a.shown.find("核销结果未知") != std::string::npos, c.told) << a.shown;
  }
}

// A restored cloud bill whose commit the platform charged before the kill: the cashier tries to
// take its stored-value row off and pays the rest in cash. The bill's record kept the commit's
// outcome (sent, no answer read), so the row stays: the commit sent again charges nothing more and
// the bill is saved with the row the platform charged.
TEST_F(CompletionKilled, TheChargedStoredValueRowOfARestoredCloudBillStaysWithIt) {
  const fs::path base = fs::current_path() / "undo";
  fs::remove_all(base);
  const auto k = std::find_if(table().begin(), table().end(),
                              [](const BillKind& b) { return b.kind == "cloud-sav"; });
  ASSERT_NE(k, table().end());
  undo_ = "sav";
  After a = Run(base, *k, "cy.commit.answered");
  undo_.clear();
  ASSERT_TRUE(a.killed);
  EXPECT_TRUE(a.resumed) << ReadAll(base / "ResumesTheTill.txt");
  ASSERT_EQ(a.rows.size(), 1u);
  ExpectChargedOnceWithItsRow(a);
}

// Fewer under a sanitizer (tests/sanitized.h), each kind of bill still killed often.
constexpr int kRandomRuns = zavropos::testing::KillRunsHere(200);

TEST_F(CompletionKilled, KillsAtRandomMomentsOverTwoHundredRunsNeverPartOrDoubleABill) {
  const fs::path base = fs::current_path() / "random";
  fs::remove_all(base);
  // How long a whole run of each bill takes unkilled: the moments fall within it.
  std::map<std::string, int64_t> whole;
  for (const BillKind& k : table()) {
    FreshMall();
    const auto start = std::chrono::steady_clock::now();
    After a = Run(base / ("whole-" + k.kind), k, "none");
    ASSERT_FALSE(a.killed);
    ASSERT_EQ(a.rows.size(), 1u) << k.kind;
    whole[k.kind] = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count() /
                    2;
  }
  std::mt19937 random(20261219);
  for (int run = 0; run < kRandomRuns; ++run) {
    const BillKind& k = table()[run % table().size()];
    SCOPED_TRACE(k.kind + " run " + std::to_string(run));
    FreshMall();
    std::uniform_int_distribution<int64_t> moment(0, whole[k.kind]);
    const fs::path root = base / std::to_string(run);
    const Card before = Now();
    After a = Run(root, k, "none", std::chrono::microseconds(moment(random)));
    EXPECT_TRUE(a.resumed) << ReadAll(root / "ResumesTheTill.txt");
    EXPECT_LE(a.rows.size(), 1u);
    EXPECT_TRUE(a.journalEmpty);
    if (a.rows.empty()) {
      EXPECT_LE(a.lines, 0) << "no lines without their bill";
    } else {
      EXPECT_EQ(a.lines, k.lines);
      if (k.kind == "return") {
        EXPECT_EQ(a.returns, 1) << "the return taken once";
      }
    }
    ExpectPointsOnce(k, a, Since(before));
    if (k.kind == "recharge") {
      // Credited once exactly when its bill is saved; its bonus at most once.
      const Card moved = Since(before);
      EXPECT_EQ(moved.credits, a.rows.size());
      EXPECT_EQ(moved.fen, 1000 * static_cast<int64_t>(a.rows.size()));
      EXPECT_LE(moved.points, 5);
      for (const auto& [flowNo, n] : a.rows) EXPECT_LE(Records(flowNo), 1);
    }
    if (k.kind == "member-sav") ExpectDeductionKeptOrGivenBack(Since(before), a.savRows, a.shown);
    if (k.kind == "cloud-sav") ExpectChargedOnceWithItsRow(a);
    if (k.kind == "coupon" || k.kind == "coupon-back") ExpectCouponOnce(a);
    if (!HasFailure()) fs::remove_all(root);
  }
}

}  // namespace
}  // namespace zavropos::testing
