// The till of the crash tests, as a program of its own on the sale, payment, completion, member
// and online channel libraries: it pays one bill of a kind and sends itself SIGKILL at a named
// point, or it starts again on the folder a killed run left and finishes what the replay and the
// restored bill need. Every kind goes through the member roles themselves (a bill's points,
// stored value and recharges at the member service and back office; on a cloud till the cloud
// flavour's roles) and a cloud till's stored value and commits through the cloud client.
//
// Environment: ZAVRO_CRASH_KIND (cash, member-sav (deducted at the member service through the
// member page, reconciled against sale.db at the restart), recharge (credited, recorded and its
// bonus given at the member service ZAVRO_CRASH_MEMBERS and back office ZAVRO_CRASH_OFFICE),
// cloud-sav (a cloud till's stored value checked through the member page and taken by the bill's
// commit at the cloud platform ZAVRO_CRASH_CLOUD, its public key in ZAVRO_CRASH_CLOUD_KEY),
// return (a cloud till's return by bill of a member's whole bill, committed at that platform);
// sav-return (a member's sale paid in part from the card, saved, then a return by bill of it whose
// card refund goes through the member role; at the restart the stored-value key settles it); and
// the abandoned bills: leave, drop, hold, each a cash bill whose hourly logs fail and
// whose row is then deleted, and recharge-kept, a recharge through the member roles whose credit
// the member service refuses once and whose row is deleted; coupon, a bill paid in part by a mall
// coupon written off at ZAVRO_CRASH_MALL, the rest in cash; coupon-back, a bill paid 5.00 in cash
// and by that coupon, whose row the cashier deletes (the coupon given back at the mall) before
// paying the rest in cash; online, a bill through the online
// channel ZAVRO_CRASH_CHANNEL (zvp, bank, wx, ali) along the road ZAVRO_CRASH_ROAD: sale (the
// scanned code pays it), return (a sale, then a return by bill refunded through the channel),
// cancel-cash and cancel-scan (the cashier cancels while the buyer has still to confirm, then pays
// in cash or scans again); the gateways' fakes at ZAVRO_CRASH_ZVP, ZAVRO_CRASH_BANK, ZAVRO_CRASH_WX
// and ZAVRO_CRASH_ALI, with the gateways' keys in ZAVRO_CRASH_ZVP_KEY and ZAVRO_CRASH_BANK_KEY and
// the bank's merchant in ZAVRO_CRASH_BANK_MCH), ZAVRO_CRASH_POINT and ZAVRO_CRASH_NTH (killed at
// that occurrence of the point, 1 by default), ZAVRO_CRASH_UNDO ("sav": at the restart the cashier
// takes a cloud-sav bill's rows off down to its stored value and pays the rest in cash). The
// till's folder is "sale_RunsTheBill" in the working folder; the resumed run appends what the
// cashier was shown to "shown.txt" there, and an online run writes the trades of its channel files
// that are not final once it has waited for them to "open-trades.txt" (empty when every one is).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/paygate/fake_relays.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/member_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/completion_standins.h"
#include "zavropos/app/pay/online/channels.h"
#include "zavropos/app/pay/online/flow.h"
#include "zavropos/app/pay/online/frame.h"
#include "zavropos/app/pay/online/orders.h"
#include "zavropos/app/pay/pay_test_support.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/coupon.h"
#include "zavropos/app/vip/mall_client.h"
#include "zavropos/app/vip/member_service.h"
#include "zavropos/app/vip/vip_api.h"
#include "zavropos/app/vip/vip_bind.h"
#include "zavropos/app/vip/vip_pay.h"

namespace zavropos::pay::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string env(const char* name, const char* otherwise = "") {
  const char* v = std::getenv(name);
  return v ? v : otherwise;
}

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

// ---- online channels ---------------------------------------------------------------------------

// One online channel as the driver pays through it.
struct Channel {
  const char* name;       // ZAVRO_CRASH_CHANNEL
  const char* file;       // its pending-file code
  const char* cancel;     // the popup's code the cancel sends for the scanned code
  const char* returnKey;  // the pay-way key of a return by bill
  const char* code;       // the buyer's scanned code
};
constexpr Channel kChannels[] = {
    {"zvp", "ZVP", "ZVP_WX", "qpay", "134567890123456789"},
    {"bank", "CRD", "CRD_WX", "crd", "134567890123456789"},
    {"wx", "WX", "WX", "wxf", "134567890123456789"},
    {"ali", "ZFB", "ZFB", "zfb", "281234567890123456"},
};
const Channel* channelNamed(const std::string& name) {
  for (const Channel& c : kChannels)
    if (name == c.name) return &c;
  return nullptr;
}

// The channels' pauses short, so that a run of a few buyer's queries takes a fraction of a
// second; a request's limit of 1 s, which the fakes' late answers pass.
void ShortChannelTiming() {
  using namespace std::chrono_literals;
  online::ChannelTiming t;
  t.firstPause = 20ms;
  t.roundPause = 40ms;
  t.requestSeconds = 1;
  t.slowAfter = 1s;
  t.slowPause = 100ms;
  t.watchFor = 30s;
  online::SetTimingForTest(t);
}

// True when every trade and refund in the channels' files has its final state; else the open
// ones, one a line, in `open`. A trade recorded paid is final only once a payment row names it:
// without one its money is owed back, and the start hands that refund to a task of its own,
// which may not have recorded it yet.
bool TradesFinal(std::string& open) {
  auto rowed = [](const online::PendingOrder& o) {
    return online::TradeRecorded(o.OutTradeNo) ||
           (!o.TradeNo.empty() && online::TradeRecorded(o.TradeNo));
  };
  open.clear();
  for (const Channel& c : kChannels) {
    for (const online::PendingOrder& o : online::LatestOrders(c.file)) {
      const bool final = online::IsRefundRecord(o) ? o.State == "refunded" || o.State == "failed"
                                                   : o.State == "failed" || o.State == "refunded" ||
                                                         (o.State == "paid" && rowed(o));
      if (!final)
        open += std::string(c.file) + " " + o.OutTradeNo + " [" + o.State +
                (o.State == "paid" ? ", no row" : "") + "]\n";
    }
  }
  return open.empty();
}

// Waits (at most 20 s) for the trades a call or a kill left open to be settled by their watchers.
std::string WaitForFinalTrades() {
  std::string open;
  for (int i = 0; i < 400 && !TradesFinal(open); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return open;
}

// The member roles themselves (stored value, recharge, a bill's points) at the test's member
// service (ZAVRO_CRASH_MEMBERS, merchant 9 under the key and vector below) and back office
// (ZAVRO_CRASH_OFFICE), in every kind; a cloud till's roles replace them (UseTheCloud).
constexpr const char* kMemberKey = "0123456789abcdef";
constexpr const char* kMemberIv = "fedcba9876543210";
void UseTheMemberRoles() {
  auto s = *gfunc::CurSaleParams.Load();
  s.Cloud_merchantId_bak = 9;
  s.MemberServiceUrl = env("ZAVRO_CRASH_MEMBERS");
  s.Cloud_privateSecretKey_bak = kMemberKey;
  s.Cloud_privateSecretOffset_bak = kMemberIv;
  gfunc::CurSaleParams.Store(s);
  if (!env("ZAVRO_CRASH_OFFICE").empty()) gvar::CurServiceUrl.Set(env("ZAVRO_CRASH_OFFICE"));
  vip::MemberServiceTimeout = 1;
  vip::SetSavQueryBackoff({3, std::chrono::milliseconds(10)});
  vip::iVipBase.Set(std::make_unique<vip::VipBaseImpl>());
  vip::iVipPay.Set(std::make_unique<vip::VipPayImpl>());
  sale::Membership.Set(vip::NewMembership());
  pay::BillMembers.Set(vip::NewBillMembers());
  vip::BindMembership();
}
// The member type of the bills' card ("01") and its points: one point a yuan of what the bill's
// cash and stored value paid, as the back office sets them in item.db.
constexpr const char* kCardType = "01";
void UsePointsRules() {
  auto item = db::ItemDb();
  ASSERT_TRUE(item);
  for (const std::string& sql : {model::CreateTableSql<model::TRmVipReference>(),
                                 model::CreateTableSql<model::TBdPaymentInfo>()})
    ASSERT_TRUE(item->Exec(sql).ok()) << sql;
  for (const char* sql :
       {"delete from t_rm_vip_reference", "delete from t_bd_payment_info",
        "insert into t_rm_vip_reference (vip_type, sys_var_id, sys_var_value) values "
        "('01', 'pos_consume_type', '1'), ('01', 'pos_byonly_type', '0'), "
        "('01', 'pos_byonly_limit', '1')",
        "insert into t_bd_payment_info (pay_way, pay_name, acc_flag, jf_flag) values "
        "('RMB', '现金', '0', '1'), ('SAV', '储值卡', '0', '1')"})
    ASSERT_TRUE(item->Exec(sql).ok()) << sql;
}
// The stored-value tender through the member page and the flavour's member role.
bool realSavKind(const std::string& kind) {
  return kind == "member-sav" || kind == "cloud-sav" || kind == "sav-return";
}

// The cloud platform itself (ZAVRO_CRASH_CLOUD, its public key ZAVRO_CRASH_CLOUD_KEY): the till's
// settings point at it, its operator logs in, the stored-value tender is checked there, the bill's
// commit charges it and a return by bill is committed there, and the cloud flavour's member roles
// take the bill's points, as on a cloud till.
bool cloudPlatformKind(const std::string& kind) { return kind == "cloud-sav" || kind == "return"; }
void UseTheCloud() {
  const Json config{{"ProductType", "3"},
                    {"MerchantId", "M42"},
                    {"BranchNo", "0001"},
                    {"PosId", "5"},
                    {"CyHost", env("ZAVRO_CRASH_CLOUD")},
                    {"CyPublicKey", env("ZAVRO_CRASH_CLOUD_KEY")},
                    {"CyPasswordSalt", "s"}};
  std::ofstream(gvar::AppDir() + "config.json", std::ios::binary) << config.dump();
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  gvar::CurProductType.Set("3");
  gvar::CurMerchantId.Set("M42");
  gvar::CurServiceUrl.Set(cloud::HandshakeUrl());
  sale::Cloud.Set(std::make_unique<cloud::PlatformCloud>());
  CloudCommit.Set(std::make_unique<cloud::PlatformCommit>());
  cloud::SetSessionOperator("1001", "secret-pw", 0, "");
  cloud::CyAnswer login = cloud::CyGetBaseData("M42", "1001", "secret-pw", 0, false);
  ASSERT_TRUE(login.ok) << login.message;
  vip::iVipBase.Set(std::make_unique<vip::CyVipBaseImpl>());
  vip::iVipPay.Set(std::make_unique<vip::CyVipPayImpl>());
}
// Every kind's members and cloud: the member roles, then a cloud till's platform and roles.
void UseTheMembers(const std::string& kind) {
  UseTheMemberRoles();
  if (cloudPlatformKind(kind)) UseTheCloud();
}

bool cloudKind(const std::string& kind) { return kind == "cloud-sav" || kind == "return"; }
// Kinds finished by the completion called at once (no tender key of their own here).
bool directKind(const std::string& kind) {
  return kind == "recharge" || kind == "return" || kind == "recharge-kept";
}
// Kinds whose bill pays with the mall's coupon.
bool couponKind(const std::string& kind) { return kind == "coupon" || kind == "coupon-back"; }
bool abandonKind(const std::string& kind) {
  return kind == "leave" || kind == "drop" || kind == "hold";
}

class CrashDriver : public PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    kind_ = env("ZAVRO_CRASH_KIND", "cash");
    ReceiptPrinter.Set(std::make_unique<NoPrinter>());
    Completion.Set(NewCompletion());
    BindCompletionStandIns();
    BindCompletion();
    NotifyCashier = [this](const std::string& t) { show(t); };
    Settings({}, {{"Cloud_merchantId_bak", "9"}});
    if (cloudKind(kind_)) gvar::CurProductType.Set("3");
    if (couponKind(kind_)) UseTheMall();
    UsePointsRules();
    UseTheMembers(kind_);
    if (realSavKind(kind_)) UseTheMemberPage();
    if (kind_ == "online") {
      channel_ = channelNamed(env("ZAVRO_CRASH_CHANNEL"));
      ASSERT_NE(channel_, nullptr) << "unknown channel " << env("ZAVRO_CRASH_CHANNEL");
      road_ = env("ZAVRO_CRASH_ROAD", "sale");
      UseChannels();
    }
    ASSERT_TRUE(makeTables());
  }
  void TearDown() override {
    Writer().Drain();
    // Disarmed, not removed: the channels' tasks may still pass a point.
    *faultArmed_ = false;
    if (channel_) {
      online::StopWatchersForTest();
      online::SetSettingsForTest({});
    }
    PayTest::TearDown();
  }

  // The four channels at the test's fakes, and the settings of the one this run pays through:
  // the shop number of the gateways, the bank's merchant and the scan switch that sends a
  // scanned code to it, or the relays' account (no shop number, so a code goes to its relay).
  void UseChannels() {
    ShortChannelTiming();
    online::ChannelSettings s;
    s.zvpUrl = env("ZAVRO_CRASH_ZVP");
    s.zvpKey = env("ZAVRO_CRASH_ZVP_KEY");
    s.bankUrl = env("ZAVRO_CRASH_BANK");
    s.bankKey = env("ZAVRO_CRASH_BANK_KEY");
    s.wxRelayUrl = env("ZAVRO_CRASH_WX");
    s.aliRelayUrl = env("ZAVRO_CRASH_ALI");
    s.amountPiece = "q7Rt2mZx";
    online::SetSettingsForTest(s);
    Channels.Set(NewChannels());
    BindChannels();
    auto ways = gfunc::PayWayList.Get();
    for (auto [code, name] : {std::pair{"QWX", "微信"},
                              {"QZF", "支付宝"},
                              {"QUP", "云闪付"},
                              {"CRD", "银联扫码"},
                              {"WXF", "微信支付"},
                              {"ZFB", "支付宝"}}) {
      model::TBdPaymentInfo w;
      w.PayWay = code;
      w.PayName = name;
      w.Rate = 1;
      ways.push_back(w);
    }
    gfunc::PayWayList.Set(ways);
    sale::testing::Values till, system = {{"Cloud_merchantId_bak", "9"}};
    const std::string name = channel_->name;
    if (name == "zvp" || name == "bank") system["vrelpay_shopno"] = "S1";
    if (name == "bank") till["other_scan"] = "1";
    if (name == "wx" || name == "ali") {
      const fakes::RelayAccount a;
      system["wzf_appid"] = a.wxAppId;
      system["wzf_mch_id"] = a.wxMchId;
      system["wzf_sub_mch_id"] = a.wxSubMchId;
      system["wzf_paternerkey"] = a.wxKey;
      system["alipay_appid"] = a.aliAppId;
      system["alipay_key"] = a.aliKey;
      system["alipay_public_key"] = a.aliPublicKey;
    }
    Settings(till, system);
    gfunc::BankInfo info;
    info.MchNo = env("ZAVRO_CRASH_BANK_MCH");
    info.MchType = "1";
    gfunc::CurBankInfo.Set(info);
    std::lock_guard lock(gfunc::BankInfoLock);
    gfunc::BankInfoState = 1;
  }

  // The buyer's code through the channel: the cash key's routing of a scanned code, or the bank
  // key and its scan dialog.
  model::ResultData ScanToPay() {
    if (std::string(channel_->name) == "bank") {
      pages_->Answer("BankInput", Json(channel_->code));
      return PayKey("bank");
    }
    return PayKey("rmb", channel_->code);
  }
  float Rest() {
    float rest = 0;
    WithPayment([&](InPayment p) {
      rest = static_cast<float>(gfunc::MoneyDiff(p.Pay.TotalRemainAmt, p.Pay.PaedAmt));
    });
    return rest;
  }
  bool InPaymentNow() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::PaySaleData && gvar::PayPayData && gvar::PaySaleData->PosState == "PAY" &&
           !gvar::PayPayData->PayFinished;
  }
  bool ReturnInPayment() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::PaySaleData && gvar::PaySaleData->CurSaleWay == "B";
  }
  // The return's refund through the channel; an unknown outcome is asked again under its number,
  // as the cashier is told to.
  void RefundThroughChannel() {
    model::ResultData r;
    for (int attempt = 0; attempt < 3; ++attempt) {
      r = PayKey(channel_->returnKey);
      if (r.Msg != online::kRefundUnknownText) break;
    }
    EXPECT_EQ(r.Code, 200) << r.Msg;
  }
  // The cashier cancels while the buyer has still to confirm (once the popup says it waits),
  // then pays the rest in cash or scans the buyer's code again.
  void CancelThen(bool cash) {
    {
      std::lock_guard lock(pages_->mu);
      pages_->calls.clear();
    }
    std::atomic<bool> ended = false;
    model::ResultData first;
    std::thread tender([&] {
      first = ScanToPay();
      ended = true;
    });
    auto waiting = [&] {
      for (const auto& c : pages_->CallsOf("MobilePay"))
        if (c.data.value("PayStatus", 0) == 2) return true;
      return false;
    };
    while (!ended && !waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended) {
      EXPECT_EQ(Channels->CancelMobilePay(channel_->cancel).Code, 0);
    }
    tender.join();
    if (!InPaymentNow()) return;  // paid before the cancel reached it
    model::ResultData r = cash ? PayKey("rmb", logger::Format("%.2f", Rest())) : ScanToPay();
    EXPECT_EQ(r.Code, 200) << r.Msg;
  }
  // A sale paid through the channel, saved, then a return by bill of one of its lines refunded
  // through it. The sale is not killed: `arm` starts the kill points for the return.
  void SaleThenReturn(const std::function<void()>& arm) {
    Total();
    model::ResultData sold = ScanToPay();
    ASSERT_EQ(sold.Code, 200) << sold.Msg;
    Writer().Drain();
    auto rows = db::SaleDb()->Query(
        "select flow_no as f, pay_way as w, pay_amount as a, memo as m, oper_date as d "
        "from t_rm_payflow order by com_no desc limit 1");
    ASSERT_TRUE(rows.ok() && rows->size() == 1u) << "the sale was saved";
    const auto& row = rows->front();
    model::TRmPayflow src;
    src.FlowNo = db::ValueText(row.at("f"));
    src.PayWay = db::ValueText(row.at("w"));
    src.PayAmount = std::stod(db::ValueText(row.at("a")));
    src.Memo = db::ValueText(row.at("m"));
    src.OperDate = db::ValueText(row.at("d"));
    arm();
    ASSERT_NO_FATAL_FAILURE(ReturnBySheet(src, 2.5f));
    RefundThroughChannel();
  }
  // A return by bill of one unit worth `amount` of the saved sale whose payment row is `src`,
  // under the next bill number, in payment.
  void ReturnBySheet(const model::TRmPayflow& src, float amount) {
    BillOf(amount, "B");
    ASSERT_TRUE(gfunc::SetFlowNo(true).ok());  // the next bill's number, as a new bill takes
    const std::string flowNo = gfunc::GetFlowNo("");
    ASSERT_NE(flowNo, src.FlowNo);
    WithPayment([&](InPayment p) {
      p.Pay.FlowNo = flowNo;
      p.Bill.IsReturnBySheet = true;
      p.Bill.ReturnSrcFlowNo = src.FlowNo;
      model::SaleFlow l;
      l.ItemNo = "6901234567892";
      l.SellWay = "B";
      l.OldFlowId = 1;
      l.SaleQnty = 1;
      l.SalePrice = l.SourcePrice = l.SaleMoney = amount;
      p.Bill.SaleList.push_back(l);
      p.Pay.ReturnSrcPayList = {src};
    });
  }
  // A member's sale paid 4.00 from the card through the member page and the rest in cash, saved,
  // then a return by bill of it whose card refund goes through the member role. The sale is not
  // killed: `arm` starts the kill points for the return.
  void SavSaleThenReturn(const std::function<void()>& arm) {
    Total();
    Member();
    ASSERT_EQ(PayKey("hyf").Code, 200);
    ASSERT_EQ(PayKey("rmb", logger::Format("%.2f", Rest())).Code, 200);
    Writer().Drain();
    auto rows = db::SaleDb()->Query(
        "select flow_no as f, pay_amount as a, oper_orderno as o, card_no as c, pay_card as p, "
        "oper_date as d from t_rm_payflow where pay_way = 'SAV' order by com_no desc limit 1");
    ASSERT_TRUE(rows.ok() && rows->size() == 1u) << "the sale was saved with its card row";
    const auto& row = rows->front();
    model::TRmPayflow src;
    src.FlowNo = db::ValueText(row.at("f"));
    src.PayWay = "SAV";
    src.PayAmount = std::stof(db::ValueText(row.at("a")));
    src.OperOrderno = db::ValueText(row.at("o"));
    src.CardNo = db::ValueText(row.at("c"));
    src.PayCard = db::ValueText(row.at("p"));
    src.OperDate = db::ValueText(row.at("d"));
    arm();
    ASSERT_NO_FATAL_FAILURE(ReturnBySheet(src, 4));
    model::ResultData r = PayKey("hyf");
    EXPECT_EQ(r.Code, 200) << r.Msg;
  }
  // After the bill: the trades left open settled by their watchers, what is still open written.
  void RecordOpenTrades() {
    const std::string open = WaitForFinalTrades();
    std::ofstream(gvar::AppDir() + "open-trades.txt") << open;
  }

  // The two tables of sale.db as the program makes them (the column added later included).
  static bool makeTables() {
    if (!db::SaleDb()->Exec(model::CreateTableSql<model::TRmSaleflow>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungbill>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmHungflow>()).ok() ||
        !db::SaleDb()->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok())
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
    gvar::PaySaleData->CurVipData.CardType = kCardType;
    gvar::PaySaleData->CurVipData.AccFlag = 1;  // the card earns points
  }
  std::string FlowNo() {
    std::lock_guard lock(gvar::BillLock);
    const model::PayData& p = *gvar::PayPayData;
    return p.Caller == 1 ? p.SavCardAddAmtInfo.FlowNO : p.FlowNo;
  }
  void CompleteNow(bool ok = true) {
    Outcome done = Completion->Complete({2, 0, FlowNo(), true, "", "rmb"});
    EXPECT_EQ(done.ok, ok) << done.msg;
    if (!done.msg.empty()) show(done.msg);  // what the payment screen shows
  }
  void Recharge() {
    BillOf(10);
    // A number of its own for each run: the member service answers a number it has seen as the
    // order it repeats.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const std::string no = "0001" + std::to_string(micros % 100000000000000);
    WithPayment([&](InPayment p) {
      p.Pay.FlowNo = no;
      p.Pay.Caller = 1;
      p.Pay.SavCardAddAmtInfo.FlowNO = p.Pay.FlowNo;
      p.Pay.SavCardAddAmtInfo.CardId = p.Pay.SavCardAddAmtInfo.CardNo = "C77";
      p.Pay.SavCardAddAmtInfo.PayAmt = p.Pay.SavCardAddAmtInfo.AddAmt = 10;
      p.Pay.SavCardAddAmtInfo.AddAcc = 5;  // the offer's bonus points
      p.Pay.SavCardAddAmtInfo.PayType = "RMB";
    });
  }
  // The member page of a stored-value payment: the bill's card, 4.00 of what is due deducted
  // through the member role, and its answer handed back to the payment ("sav-answered" between
  // the two, where the page's answer is lost with the till).
  void UseTheMemberPage() {
    gvar::IsOnline = true;
    pages_->Answer("SavInput", Json{{"DialogResult", "Close"}});
    std::lock_guard lock(pages_->mu);
    pages_->scripts["SAV"] = [this](const Json&) {
      model::ResultData r = vip::iVipPay->PaySavCard("C77", 4, Rest(), "", "", false);
      Fault("sav-answered");
      if (r.Code != 200) return sale::PageAnswer{200, "", Json{{"DialogResult", "Cancel"}}};
      return sale::PageAnswer{200, "", Json{{"DialogResult", "OK"}, {"SavTempDTO", r.Data}}};
    };
  }
  // The hourly logs' folder made unwritable (a file where it should be), and mended.
  static void BreakLogs(bool broken) {
    const fs::path bak = fs::path(gvar::DataBakDir()).parent_path();
    fs::remove_all(bak);
    if (broken) std::ofstream(bak) << "x";
  }

  std::string kind_;
  // What the cashier was told; background tasks (the trades' recovery) tell it too.
  void show(const std::string& text) {
    std::lock_guard lock(shownMu_);
    shown_.push_back(text);
  }
  std::vector<std::string> shown() {
    std::lock_guard lock(shownMu_);
    return shown_;
  }
  std::shared_ptr<std::atomic<bool>> faultArmed_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex shownMu_;
  std::vector<std::string> shown_;
  const Channel* channel_ = nullptr;
  std::string road_;
};

TEST_F(CrashDriver, RunsTheBill) {
  if (env("ZAVRO_CRASH_POINT").empty()) GTEST_SKIP() << "run by the crash test only";
  // Installed once, before any task of the bill runs (the channels' tasks pass the points on
  // threads of their own); a return's road arms it only once its sale is saved.
  auto seen = std::make_shared<std::atomic<int>>(0);
  auto armed = faultArmed_;
  *armed = (kind_ != "online" || road_ != "return") && kind_ != "sav-return";
  FaultPoint = [point = env("ZAVRO_CRASH_POINT"),
                nth = std::atoi(env("ZAVRO_CRASH_NTH", "1").c_str()), seen, armed](const char* at) {
    if (*armed && point == at && ++*seen == nth) ::raise(SIGKILL);
  };
  if (kind_ == "online") {
    if (road_ == "sale") {
      Total();
      model::ResultData r = ScanToPay();
      EXPECT_EQ(r.Code, 200) << r.Msg;
    } else if (road_ == "return") {
      SaleThenReturn([armed] { *armed = true; });
    } else if (road_ == "cancel-cash" || road_ == "cancel-scan") {
      Total();
      CancelThen(road_ == "cancel-cash");
    } else {
      FAIL() << "unknown road " << road_;
    }
    Writer().Drain();
    RecordOpenTrades();
  } else if (kind_ == "sav-return") {
    SavSaleThenReturn([armed] { *armed = true; });
  } else if (kind_ == "cash") {
    Total();
    ASSERT_EQ(PayKey("rmb", "5").Code, 200);
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  } else if (kind_ == "member-sav" || kind_ == "cloud-sav") {
    // Part in cash, then 4.00 from the card through the member page, the rest in cash.
    Total();
    Member();
    ASSERT_EQ(PayKey("rmb", "5").Code, 200);
    model::ResultData sav = PayKey("hyf");
    ASSERT_EQ(sav.Code, 200) << sav.Msg;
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
  } else if (kind_ == "coupon-back") {
    Total();
    ASSERT_EQ(PayKey("rmb", "5").Code, 200);
    model::ResultData coupon = PayKey("rmb", kCouponCode);
    ASSERT_EQ(coupon.Code, 200) << coupon.Msg;
    Outcome deleted = PayMain->delPay();
    ASSERT_TRUE(deleted.ok) << deleted.msg;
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
    // The credit is refused once (the test's fault): its record stays, the bill cannot be left.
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
  {
    std::lock_guard lock(shownMu_);
    shown_.clear();
  }
  gvar::InitGlobals(till.string());
  Settings({}, {{"Cloud_merchantId_bak", "9"}});
  auto saleDb = db::Database::Open((till / "sale.db").string(), db::Options{true, 2});
  ASSERT_TRUE(saleDb.ok());
  db::SetSaleDb(*saleDb);
  ASSERT_TRUE(makeTables());
  if (couponKind(kind_)) UseTheMall();
  UseTheMembers(kind_);
  if (realSavKind(kind_)) UseTheMemberPage();
  if (channel_) UseChannels();
  ReplayPending();
  // The reconciler's first pass of a start, after the replay; again once the bill has ended.
  auto reconcile = [&] {
    if (couponKind(kind_)) (void)vip::ReconcileCoupons();
    if (realSavKind(kind_)) (void)vip::ReconcileStoredValue();
  };
  reconcile();
  if (channel_) {
    // The start of the sale screen: the trades a kill left settled, the unfinished bill reopened
    // (and finished when its rows cover it), else the cashier ends it.
    ResumeWithTrades();
    Writer().Drain();
    if (InPaymentNow()) {
      if (ReturnInPayment()) {
        RefundThroughChannel();
      } else {
        model::ResultData r = PayKey("rmb", logger::Format("%.2f", Rest()));
        EXPECT_EQ(r.Code, 200) << r.Msg;
      }
    }
    Writer().Drain();
    RecordOpenTrades();
  } else if (ResumePending()) {
    // The one tender key that finishes it: the rest when something is left, else any key.
    float rest = 0;
    WithPayment([&](InPayment p) {
      rest = static_cast<float>(gfunc::MoneyDiff(p.Pay.TotalRemainAmt, p.Pay.PaedAmt));
    });
    if (kind_ == "cloud-sav" && env("ZAVRO_CRASH_UNDO") == "sav") {
      // The cashier takes the restored bill's last rows off down to its stored value, then
      // pays the rest in cash.
      (void)PayMain->delPay();
      (void)PayMain->delPay();
      WithPayment([&](InPayment p) {
        rest = static_cast<float>(gfunc::MoneyDiff(p.Pay.TotalRemainAmt, p.Pay.PaedAmt));
      });
      model::ResultData r = PayKey("rmb", logger::Format("%.2f", rest));
      EXPECT_EQ(r.Code, 200) << r.Msg;
    } else if (kind_ == "recharge-kept") {
      AcceptRow("RMB", 10);  // paid again: its row was deleted before the stop
      CompleteNow();
    } else if (directKind(kind_)) {
      CompleteNow();
    } else if (kind_ == "sav-return") {
      // The stored-value key settles the refund under its number and gives the return its row.
      model::ResultData r = PayKey("hyf");
      EXPECT_EQ(r.Code, 200) << r.Msg;
    } else {
      model::ResultData r = PayKey("rmb", rest > 0 ? logger::Format("%.2f", rest) : "");
      if (kind_ == "coupon-back" && r.Msg == "优惠券已退回商城,其付款已删除,请重新付款!") {
        // The coupon went back before the kill: its row goes at the first tender, and the
        // cashier pays its part too.
        rest = Rest();
        r = PayKey("rmb", logger::Format("%.2f", rest));
      }
      EXPECT_EQ(r.Code, 200) << r.Msg;
    }
  }
  Writer().Drain();
  reconcile();
  std::string text;
  for (const auto& s : shown()) text += s + "\n";
  int fd = ::open((till / "shown.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
  db::SetSaleDb(nullptr);
}

}  // namespace
}  // namespace zavropos::pay::testing
