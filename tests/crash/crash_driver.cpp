// The till of the completion's crash test, as a program of its own on the sale, payment and
// completion libraries: it pays one bill of a kind and sends itself SIGKILL at a named point, or
// it starts again on the folder a killed run left and finishes what the replay and the restored
// bill need. Its member service and cloud commit send each movement, with the bill's flow number,
// to the recording fake the test runs (ZAVRO_CRASH_SERVICES).
//
// Environment: ZAVRO_CRASH_KIND (cash, member-sav, recharge, cloud-sav, return; and the abandoned
// bills: leave, drop, hold, each a cash bill whose hourly logs fail and whose row is then deleted,
// and recharge-kept, a recharge whose booking the fake refuses once and whose row is deleted;
// coupon, a bill paid in part by a mall coupon written off at ZAVRO_CRASH_MALL, the rest in cash),
// ZAVRO_CRASH_POINT and ZAVRO_CRASH_NTH (killed at that occurrence of the point, 1 by default),
// ZAVRO_CRASH_SERVICES (the fake's base address). The till's folder is "sale_RunsTheBill" in the
// working folder; the resumed run appends what the cashier was shown to "shown.txt" there.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/pay_test_support.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/mall_client.h"

namespace zavropos::pay::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string env(const char* name, const char* otherwise = "") {
  const char* v = std::getenv(name);
  return v ? v : otherwise;
}

Json post(const std::string& path, Json body) {
  auto answer = http::PostJson(env("ZAVRO_CRASH_SERVICES") + path.substr(1), "", body);
  if (!answer.ok()) return Json{{"code", 0}, {"ok", false}, {"msg", answer.status().message()}};
  Json j = Json::parse(*answer, nullptr, false);
  return j.is_object() ? j : Json{{"code", 0}, {"ok", false}, {"msg", "bad answer"}};
}

// The member service: the points computed here, every posting sent to the fake.
class HttpMembers : public IBillMembers {
 public:
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                       const model::PayData&) override {
    return {5, ""};
  }
  PointsAnswer SaveScored(const std::string& flowNo, const std::string&, const std::string& card,
                          double amount, double points) override {
    return answer(
        post("/member/SaveScored",
             {{"flow_no", flowNo}, {"card", card}, {"amount", amount}, {"points", points}}));
  }
  PointsAnswer AddScored(const std::string& flowNo, const std::string&, const std::string& card,
                         int kind, double points, const std::string&, const std::string&) override {
    return answer(post("/member/AddScored",
                       {{"flow_no", flowNo}, {"card", card}, {"kind", kind}, {"points", points}}));
  }
  PointsAnswer RefundSheetScored(const std::string& src, const std::string& flowNo) override {
    return answer(post("/member/RefundSheetScored", {{"flow_no", flowNo}, {"source", src}}));
  }
  void SaveScroeToSqlite(const model::TRmVipAcclist&) override {}
  Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) override {
    PointsAnswer a =
        answer(post("/member/SetSavCardAddAmtFlow",
                    {{"flow_no", r.FlowNO}, {"card", r.CardNo}, {"amount", r.PayAmt}}));
    return a.Code == 1000 ? Outcome::Ok() : Outcome::Fail(a.Msg);
  }

 private:
  static PointsAnswer answer(const Json& j) {
    return {j.value("code", 0), j.value("msg", std::string())};
  }
};

class HttpCloud : public ICloudCommit {
 public:
  Outcome CommitForePay(const std::string& flowNo, const std::string& member,
                        const std::vector<CyCommitPayRequestItem>& items, bool) override {
    return outcome(post("/cloud/CommitForePay",
                        {{"flow_no", flowNo}, {"member", member}, {"items", items.size()}}));
  }
  Outcome CommitReturnPay(const std::string& flowNo, const std::string& member,
                          const std::vector<CyCommitPayRequestItem>& items, bool,
                          const std::string&,
                          const std::vector<CommitReturnPayBySourceOrderRequestSaleItem>& lines,
                          bool whole) override {
    return outcome(post("/cloud/CommitReturnPay", {{"flow_no", flowNo},
                                                   {"member", member},
                                                   {"items", items.size()},
                                                   {"lines", lines.size()},
                                                   {"whole", whole}}));
  }

 private:
  static Outcome outcome(const Json& j) {
    return j.value("ok", false) ? Outcome::Ok() : Outcome::Fail(j.value("msg", std::string()));
  }
};

class NoPrinter : public IReceiptPrinter {
 public:
  void PrintCommon(const std::string&, model::SaleData*, model::PayData*,
                   model::BillPayFlowItem*) override {}
  void OpenCashBox() override {}
};

// The shop at the crash test's mall: its id, AES key and IV, and the coupon the bill uses.
constexpr const char* kMallShop = "5123456";
constexpr const char* kMallKey = "0123456789abcdef";
constexpr const char* kMallIv = "fedcba9876543210";
constexpr const char* kCouponCode = "512345678901";

// The mall's coupons through the real coupon role, at the test's mall.
void UseTheMall() {
  auto s = *gfunc::CurSaleParams.Load();
  s.wx_shopid = kMallShop;
  s.wxsf_privateSecretKey = kMallKey;
  s.wxsf_privateSecretOffset = kMallIv;
  s.MallServiceUrl = env("ZAVRO_CRASH_MALL");
  gfunc::CurSaleParams.Store(s);
  vip::iCoupon.Set(std::make_unique<vip::CouponImpl>());
}

bool cloudKind(const std::string& kind) { return kind == "cloud-sav" || kind == "return"; }
// Kinds finished by the completion called at once (no tender key of their own here).
bool directKind(const std::string& kind) {
  return kind == "recharge" || kind == "return" || kind == "recharge-kept";
}
bool abandonKind(const std::string& kind) {
  return kind == "leave" || kind == "drop" || kind == "hold";
}

class CrashDriver : public PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    kind_ = env("ZAVRO_CRASH_KIND", "cash");
    ReceiptPrinter.Set(std::make_unique<NoPrinter>());
    BillMembers.Set(std::make_unique<HttpMembers>());
    CloudCommit.Set(std::make_unique<HttpCloud>());
    Completion.ResetForTest();
    BindCompletion();
    NotifyCashier = [this](const std::string& t) { shown_.push_back(t); };
    Settings({}, {{"Cloud_merchantId_bak", "9"}});
    if (cloudKind(kind_)) gvar::CurProductType.Set("3");
    if (kind_ == "coupon") UseTheMall();
    ASSERT_TRUE(makeTables());
  }
  void TearDown() override {
    Writer().Drain();
    FaultPoint = nullptr;
    PayTest::TearDown();
  }

  // The two tables of sale.db as the program makes them (the column added later included).
  static bool makeTables() {
    if (!db::SaleDb()->Exec(model::CreateTableSql<model::TRmSaleflow>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungbill>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungflow>()).ok())
      return false;
    auto has = db::SaleDb()->QueryValue(
        "select count(*) from pragma_table_info('t_rm_payflow') where name = 'voucher_hexid'");
    if (has.ok() && std::get<int64_t>(*has) > 0) return true;
    return db::SaleDb()
        ->Exec("ALTER TABLE t_rm_payflow ADD voucher_hexid varchar(30) default('')")
        .ok();
  }

  // A tender the payment took (the row step): its row, then the row step's journal write.
  void AcceptRow(const std::string& way, float amount, const std::string& sellWay = "A") {
    const std::string fresh = gfunc::GetFlowNo("");
    WithPayment([&](InPayment p) {
      if (p.Pay.FlowNo.empty() && p.Pay.Caller != 1) p.Pay.FlowNo = fresh;
      model::TRmPayflow row;
      row.FlowNo = p.Pay.FlowNo;
      row.PayWay = way;
      row.SellWay = sellWay;
      row.PayAmount = row.ConvertAmt = amount;
      if (way == "SAV") row.CardId = row.CardNo = "77";
      p.Pay.PayList.push_back(row);
      CalcPayAmounts(p.Bill, p.Pay, CurrentFigureRules());
    });
    Completion->RowsChanged();
  }
  void Member() {
    std::lock_guard lock(gvar::BillLock);
    gvar::PaySaleData->VipSaleState = true;
    gvar::PaySaleData->CurVipData.CardId = "77";
    gvar::PaySaleData->CurVipData.CardNo = "C77";
  }
  std::string FlowNo() {
    std::lock_guard lock(gvar::BillLock);
    const model::PayData& p = *gvar::PayPayData;
    return p.Caller == 1 ? p.SavCardAddAmtInfo.FlowNO : p.FlowNo;
  }
  void CompleteNow(bool ok = true) {
    Outcome done = Completion->Complete({2, 0, FlowNo(), true, "", "rmb"});
    EXPECT_EQ(done.ok, ok) << done.msg;
  }
  void Recharge() {
    BillOf(10);
    WithPayment([](InPayment p) {
      p.Pay.Caller = 1;
      p.Pay.SavCardAddAmtInfo.FlowNO = p.Pay.FlowNo;
      p.Pay.SavCardAddAmtInfo.CardNo = "C77";
      p.Pay.SavCardAddAmtInfo.PayAmt = 10;
    });
  }
  // The hourly logs' folder made unwritable (a file where it should be), and mended.
  static void BreakLogs(bool broken) {
    const fs::path bak = fs::path(gvar::DataBakDir()).parent_path();
    fs::remove_all(bak);
    if (broken) std::ofstream(bak) << "x";
  }

  std::string kind_;
  std::vector<std::string> shown_;
};

TEST_F(CrashDriver, RunsTheBill) {
  if (env("ZAVRO_CRASH_POINT").empty()) GTEST_SKIP() << "run by the crash test only";
  FaultPoint = [point = env("ZAVRO_CRASH_POINT"),
                nth = std::atoi(env("ZAVRO_CRASH_NTH", "1").c_str()),
                seen = 0](const char* at) mutable {
    if (point == at && ++seen == nth) ::raise(SIGKILL);
  };
  if (kind_ == "cash") {
    Total();
    ASSERT_EQ(PayKey("rmb", "5").Code, 200);
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  } else if (kind_ == "member-sav" || kind_ == "cloud-sav") {
    Total();
    Member();
    AcceptRow("SAV", 4);
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  } else if (kind_ == "recharge") {
    Recharge();
    AcceptRow("RMB", 10);
    CompleteNow();
  } else if (kind_ == "coupon") {
    Total();
    model::ResultData coupon = PayKey("rmb", kCouponCode);
    ASSERT_EQ(coupon.Code, 200) << coupon.Msg;
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  } else if (abandonKind(kind_)) {
    // A stage fails, the cashier deletes the row and leaves, drops or holds the bill.
    Total();
    BreakLogs(true);
    EXPECT_NE(PayKey("rmb", "20").Code, 200);
    BreakLogs(false);
    ASSERT_TRUE(PayMain->delPay().ok);
    if (kind_ == "drop") {
      model::ResultData r = PayKey("aca");
      EXPECT_EQ(r.Code, 200) << r.Msg;
    } else {
      model::ResultData r = PayKey("exit");
      EXPECT_EQ(r.Code, 200) << r.Msg;
      if (kind_ == "hold") {
        model::ResultData held = Key("gdj");
        EXPECT_EQ(held.Code, 200) << held.Msg;
      }
    }
  } else if (kind_ == "recharge-kept") {
    // The booking is refused once (the test's fault): its record stays, the bill cannot be left.
    Recharge();
    AcceptRow("RMB", 10);
    CompleteNow(false);
    ASSERT_TRUE(PayMain->delPay().ok);
    EXPECT_NE(PayKey("exit").Code, 200);
    EXPECT_NE(PayKey("aca").Code, 200);
  } else if (kind_ == "return") {
    BillOf(10, "B");
    Member();
    WithPayment([](InPayment p) {
      p.Bill.ReturnALL = p.Bill.IsReturnBySheet = true;
      p.Bill.ReturnSrcFlowNo = "SRC1";
      model::SaleFlow l;
      l.ItemNo = "X1";
      l.SellWay = "B";
      l.OldFlowId = 1;
      l.SaleQnty = 1;
      l.SalePrice = l.SourcePrice = l.SaleMoney = 10;
      p.Bill.SaleList.push_back(l);
    });
    AcceptRow("RMB", 10, "B");
    CompleteNow();
  }
  Writer().Drain();
}

TEST_F(CrashDriver, ResumesTheTill) {
  const fs::path till = fs::current_path() / "sale_RunsTheBill";
  fs::create_directories(till);  // a till killed while it set up may not have made it yet
  shown_.clear();
  gvar::InitGlobals(till.string());
  Settings({}, {{"Cloud_merchantId_bak", "9"}});
  auto saleDb = db::Database::Open((till / "sale.db").string(), db::Options{true, 2});
  ASSERT_TRUE(saleDb.ok());
  db::SetSaleDb(*saleDb);
  ASSERT_TRUE(makeTables());
  if (kind_ == "coupon") UseTheMall();
  ReplayPending();
  // The reconciler's first pass of a start, after the replay; again once the bill has ended.
  auto reconcileCoupons = [&] {
    if (kind_ == "coupon") (void)vip::ReconcileCoupons();
  };
  reconcileCoupons();
  if (ResumePending()) {
    // The one tender key that finishes it: the rest when something is left, else any key.
    float rest = 0;
    WithPayment([&](InPayment p) {
      rest = static_cast<float>(gfunc::MoneyDiff(p.Pay.TotalRemainAmt, p.Pay.PaedAmt));
    });
    if (kind_ == "recharge-kept") {
      AcceptRow("RMB", 10);  // paid again: its row was deleted before the stop
      CompleteNow();
    } else if (directKind(kind_)) {
      CompleteNow();
    } else {
      model::ResultData r = PayKey("rmb", rest > 0 ? logger::Format("%.2f", rest) : "");
      EXPECT_EQ(r.Code, 200) << r.Msg;
    }
  }
  Writer().Drain();
  reconcileCoupons();
  std::string text;
  for (const auto& s : shown_) text += s + "\n";
  int fd = ::open((till / "shown.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  db::SetSaleDb(nullptr);
}

}  // namespace
}  // namespace zavropos::pay::testing
