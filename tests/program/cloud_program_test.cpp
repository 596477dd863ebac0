// A cloud till of the sample store, driven from outside as the pages drive it, against the cloud
// platform's fake set up as the run command sets it up: the start-up, the password login with the
// merchant number, the login by the platform's QR code, the platform's background check of the
// cashier, a sender whose session the platform has ended, a new till's first download and a till
// killed during a download's merge.
#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/fakes/cloud/sample_cloud.h"
#include "tests/fakes/cloud/scan_login.h"
#include "tests/program/page_answerer.h"
#include "tests/program/running_program.h"
#include "zavropos/app/common/utils/db/access.h"

namespace zavropos::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kWrongHint =
    "用户不存在或密码错误 ！<br>注意：请输入收银员密码，不是后台登录密码。";

// The platform of the sample store and a working folder of this test pointed at it.
struct CloudTill {
  fakes::SampleStore store;
  fakes::SampleCloudAccount account;
  std::shared_ptr<fakes::FakeCloudBaseData> baseData;
  std::unique_ptr<fakes::FakeCloudPlatform> platform =
      fakes::MakeSampleCloudPlatform(store, account, &baseData);
  std::string work;

  // With `seeded` the till's item.db holds the store already, else the till is new.
  explicit CloudTill(bool seeded = true) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work = (fs::current_path() / (std::string("cloud_") + info->name())).string();
    fs::remove_all(work);
    fs::create_directories(work);
    WriteFile(fs::path(work) / "config.json",
              fakes::SampleCloudConfig(*platform, store, account).dump());
    Json pos = {{"pos", {{"pos_theme_mode", "2"}, {"touchmode", "0"}, {"login_qr_status", "0"}}}};
    WriteFile(fs::path(work) / "pos.json", pos.dump());
    if (seeded) {
      EXPECT_EQ(fakes::SeedCloudItemDb((fs::path(work) / "item.db").string(), store, account), "");
    }
  }
  std::string itemDb() const { return (fs::path(work) / "item.db").string(); }
  int64_t rows(const std::string& table) const {
    auto r = db::GetData(itemDb(), "select count(*) as n from " + table);
    if (!r.ok() || r->empty()) return -1;
    return std::get<int64_t>(r->front().at("n"));
  }
  std::string itemBreakpoint() const {
    auto r = db::GetData(itemDb(),
                         "select bk_date from t_sys_cm_breakpoint where com_table = "
                         "'t_bd_item_info'");
    if (!r.ok() || r->empty()) return "";
    return db::ValueText(r->front().at("bk_date"));
  }
  size_t Seen(const std::string& action) const { return platform->OpenedOf(action).size(); }
};

template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

Json login(RunningProgram& till, const std::string& merchant, const std::string& account,
           const std::string& password) {
  (void)till.Call("initialize.App.SetReadStatus", Json::array({true}));
  return till.Call("initialize.App.LoginProcess", Json::array({{{"account", account},
                                                                {"password", password},
                                                                {"loginMode", 0},
                                                                {"wxOpenId", ""},
                                                                {"LockNo", merchant},
                                                                {"privacyTag", 1}}}));
}

// How many downloads' merges have ended in the till's trace log (of every run in its folder).
size_t mergesEnded(const RunningProgram& till) {
  const std::string log = till.Log("Trace");
  size_t n = 0;
  for (const char* end : {"合并数据 完成", "合并数据 出错"})
    for (size_t at = log.find(end); at != std::string::npos; at = log.find(end, at + 1)) ++n;
  return n;
}

// The page's way in up to the login page.
[[nodiscard]] bool started(RunningProgram& till) {
  if (till.OpenPage() == nullptr) return false;
  EXPECT_EQ(till.Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
  Json init = till.Call("initialize.App.AppInit", Json::array());
  EXPECT_EQ(init["code"], 200) << init.dump();
  return init["code"] == 200;
}

TEST(CloudTillProgram, ACashierLogsInWithTheMerchantNumberAndThePlatformChecksTheCashierAgain) {
  CloudTill cloud;
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  // The cloud start-up's connection test posts to the platform's handshake address.
  EXPECT_TRUE(eventually([&] { return cloud.Seen("connection test") >= 1; }));
  const auto& cashier = cloud.store.cashiers.front();
  Json answer = login(till, cloud.account.merchantId, cashier.id, cashier.password);
  ASSERT_EQ(answer["code"], 200) << answer.dump();
  // Accepted by the till's own operators; the platform's check opens the session behind it.
  ASSERT_TRUE(eventually([&] { return cloud.Seen("token") >= 1; }));
  auto hands = cloud.platform->OpenedOf("shakehands");
  ASSERT_FALSE(hands.empty());
  EXPECT_EQ(hands.front().merchantId, cloud.account.merchantId);
  auto logins = cloud.platform->OpenedOf("login");
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.front().operatorCode, cashier.id);
  EXPECT_EQ(logins.front().password, cashier.password);
  // The till was known to the platform: no enrolment.
  EXPECT_EQ(cloud.Seen("system/clientinfo"), 0u);
  EXPECT_EQ(till.Log("Info").find(cashier.password + "\""), std::string::npos);
}

TEST(CloudTillProgram, ALoginTheTillOrThePlatformRefusesSaysWhy) {
  CloudTill cloud;
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  struct Case {
    const char* what;
    std::string merchant, account, password, message;
  };
  const Case cases[] = {
      {"no merchant number", "", "1001", "1234", "请输入商户号!"},
      {"a wrong password, refused by the platform too", cloud.account.merchantId, "1001", "9999",
       kWrongHint},
      {"a cashier neither knows", cloud.account.merchantId, "1009", "1234", kWrongHint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json answer = login(till, c.merchant, c.account, c.password);
    EXPECT_EQ(answer["code"], 400) << answer.dump();
    EXPECT_EQ(answer["msg"], c.message) << answer.dump();
  }
}

TEST(CloudTillProgram, TheBackOfficeLinkOfAnEndedSessionIsAskedOnceMoreAfterOneRenewal) {
  CloudTill cloud;
  cloud.platform->RequireSession(true);
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  const auto& cashier = cloud.store.cashiers.front();
  ASSERT_EQ(login(till, cloud.account.merchantId, cashier.id, cashier.password)["code"], 200);
  ASSERT_TRUE(eventually([&] { return cloud.Seen("token") >= 1; }));
  // The login's download in the background has ended before the platform ends the session.
  ASSERT_TRUE(eventually([&] { return mergesEnded(till) >= 1; }));
  cloud.platform->ExpireToken();
  cloud.platform->Answer("passport/loginurl", R"({"Code":0,"Message":"","Data":"pos?t=7"})");
  Json link = till.Call("sale.Sale.OpenBackground", Json::array());
  EXPECT_EQ(link["code"], 200) << link.dump();
  EXPECT_EQ(link["data"], "http://office.cuiyu.example/pos?t=7");
  EXPECT_EQ(cloud.Seen("passport/loginurl"), 2u) << "one refused for the ended session, one resent";
  EXPECT_EQ(cloud.Seen("token"), 2u) << "one renewal";
  EXPECT_EQ(cloud.Seen("shakehands"), 2u);
}

const char* const kStoreTables[] = {"t_sys_operator",    "t_sys_system",   "t_bd_branch_info",
                                    "t_bd_payment_info", "t_bd_item_info", "t_pc_branch_price",
                                    "t_bd_item_barcode", "t_bd_item_cls"};

TEST(CloudTillProgram, ANewTillDownloadsTheStoreAtItsFirstLoginAndItsCashierGetsIn) {
  CloudTill cloud(false);
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  // No rows yet (the start-up may still be making item.db: -1).
  for (const char* t : kStoreTables) ASSERT_LE(cloud.rows(t), 0) << t;
  const auto& cashier = cloud.store.cashiers.front();
  Json answer = login(till, cloud.account.merchantId, cashier.id, cashier.password);
  ASSERT_EQ(answer["code"], 200) << answer.dump() << till.Log("Error");
  // Everything was asked for once, and the till holds the store.
  EXPECT_EQ(cloud.Seen("item/infos"), 1u);
  EXPECT_EQ(cloud.platform->OpenedOf("item/infos").front().body["Timestamp"], 0);
  EXPECT_EQ(cloud.Seen("item/operatorinfos"), 1u);
  for (const char* t : kStoreTables) EXPECT_GT(cloud.rows(t), 0) << t;
  EXPECT_EQ(cloud.itemBreakpoint(), std::to_string(cloud.baseData->ItemStamp()));
  EXPECT_FALSE(fs::exists(fs::path(cloud.work) / "tempDb"));
  EXPECT_NE(till.Log("Trace").find("合并数据 完成"), std::string::npos);
}

TEST(CloudTillProgram, ANewTillWhoseFirstDownloadFailsOrSticksOnAPageStaysAtTheLogin) {
  // The same full page of barcodes whatever StartId asks for.
  Json rows = Json::array();
  for (int i = 1; i <= 2000; ++i)
    rows.push_back({{"item_no", "S" + std::to_string(i)},
                    {"item_barcode", "B" + std::to_string(i)},
                    {"PkId", i}});
  const std::string stuck = Json{{"Code", 0}, {"Message", ""}, {"Data", rows}}.dump();
  struct Case {
    const char* name;
    bool stuckPage;
  };
  for (const Case c : {Case{"refused", false}, Case{"stuck page", true}}) {
    SCOPED_TRACE(c.name);
    CloudTill cloud(false);
    if (c.stuckPage) {
      cloud.platform->Replace("item/barcodes", stuck);
    } else {
      cloud.baseData->Fail("item/barcodes", 1, R"({"Code":500,"Message":"忙"})");
    }
    RunningProgram till(cloud.work);
    ASSERT_TRUE(started(till));
    const auto& cashier = cloud.store.cashiers.front();
    Json answer = login(till, cloud.account.merchantId, cashier.id, cashier.password);
    EXPECT_EQ(answer["code"], 400) << answer.dump();
    EXPECT_EQ(answer["msg"], "必要的基础数据更新失败(下载一品多码数据),请重新登录!");
    // The stuck page was asked for once more, then the fetch ended: one round.
    EXPECT_EQ(cloud.Seen("item/barcodes"), c.stuckPage ? 2u : 1u);
    // Refused, the cashier reaches no sale screen: the till has nobody logged in.
    EXPECT_NE(till.Call("sale.Sale.PosCheckGrant", Json::array({12}))["code"], 200);
  }
}

TEST(CloudTillProgram, ATillKilledDuringAMergeEmptiesNoTableAndItsNextDownloadResumes) {
  CloudTill cloud;
  // Enough items that the download takes a while, few enough for the instrumented build.
  constexpr int kItems = 5000;
  cloud.baseData->SetItems(kItems);
  const auto& cashier = cloud.store.cashiers.front();
  std::map<std::string, int64_t> before;
  size_t ended = 0;
  for (const char* t : kStoreTables) before[t] = cloud.rows(t);
  {
    RunningProgram till(cloud.work);
    ASSERT_TRUE(started(till));
    // The till's own tables let the cashier in; the download runs behind the login.
    ASSERT_EQ(login(till, cloud.account.merchantId, cashier.id, cashier.password)["code"], 200);
    ASSERT_TRUE(till.WaitForLog("Trace", "合并数据 开始", std::chrono::seconds(120)));
    till.Kill();
    ended = mergesEnded(till);
  }
  for (const char* t : kStoreTables) EXPECT_GE(cloud.rows(t), before[t]) << t;
  const std::string resumeFrom = cloud.itemBreakpoint();
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  ASSERT_EQ(login(till, cloud.account.merchantId, cashier.id, cashier.password)["code"], 200);
  ASSERT_TRUE(eventually([&] { return mergesEnded(till) > ended; })) << till.Log("Error");
  auto asked = cloud.platform->OpenedOf("item/infos");
  ASSERT_GE(asked.size(), 2u);
  // The second run asks from what the first merged: the stamp, or 0 when its merge was cut.
  const std::string expected = resumeFrom.empty() ? "0" : resumeFrom;
  bool found = false;
  for (size_t i = 1; i < asked.size(); ++i)
    if (asked[i].body["StartId"] == 0) {
      EXPECT_EQ(asked[i].body["Timestamp"].dump(), expected);
      found = true;
      break;
    }
  EXPECT_TRUE(found);
  EXPECT_EQ(cloud.rows("t_bd_item_info"), before["t_bd_item_info"] + kItems);
  EXPECT_EQ(cloud.itemBreakpoint(), std::to_string(cloud.baseData->ItemStamp()));
}

TEST(CloudTillProgram, TheMemberKeyPutsThePlatformsMemberFoundByMobileOnTheBill) {
  CloudTill cloud;
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  CallAnswerer page(till.page(), memberDialog(till, "13800000002"));
  const auto& cashier = cloud.store.cashiers.front();
  ASSERT_EQ(login(till, cloud.account.merchantId, cashier.id, cashier.password)["code"], 200);
  ASSERT_TRUE(eventually([&] { return cloud.Seen("token") >= 1; }));
  Json init = till.Call("sale.Sale.InitSale", Json::array({{{"ItemNum", 20}}}));
  ASSERT_EQ(init["code"], 200) << init.dump();
  Json answer =
      till.Call("sale.Sale.CallKeyFunc",
                Json::array({{{"FuncId", "vip"}, {"Input", ""}, {"Code", ""}, {"LastKey", ""}}}));
  EXPECT_EQ(answer["code"], 200) << answer.dump();
  // The mobile is no member code: the platform's search found the member.
  EXPECT_GE(cloud.Seen("member/info"), 1u);
  EXPECT_GE(cloud.Seen("member/query"), 1u);
  Json onBill = till.Call("vip.Vip.GetVipInfo", Json::array({""}));
  ASSERT_EQ(onBill["code"], 200) << onBill.dump();
  EXPECT_EQ(onBill["data"]["card_no"], "88000002");
  EXPECT_EQ(onBill["data"]["vip_name"], "周海");
  // The member's payment password reached neither the page nor the logs (a long one: the answers'
  // names are nanosecond stamps, in which a short number turns up by chance).
  for (const auto& [name, data] : till.page()->Events())
    EXPECT_EQ(data.dump().find("97531864"), std::string::npos) << name;
  EXPECT_EQ(till.Log("Info").find("97531864"), std::string::npos);
  EXPECT_EQ(till.Log("Error").find("97531864"), std::string::npos);
}

// The login page asks for its QR code: the code the platform handed out, or "" (a failure is
// recorded).
std::string shownCode(RunningProgram& till, fakes::FakeScanLogin& scan) {
  (void)till.Call("initialize.App.SetReadStatus", Json::array({true}));
  Json picture = till.Call("initialize.App.QrImage", Json::array());
  EXPECT_EQ(picture["code"], 200) << picture.dump();
  if (scan.Codes().empty()) return "";
  const std::string code = scan.Codes().back();
  EXPECT_EQ(picture["data"], fakes::FakeScanLogin::PictureOf(code));
  return code;
}

// The answer the page's "LoginSuccess" event carried, or null while none came.
Json loginSuccess(RunningProgram& till) {
  Json result;
  for (const auto& [name, data] : till.page()->Events())
    if (name == "LoginSuccess") result = data.is_array() && !data.empty() ? data[0] : data;
  return result;
}

// The login page's QR code: the poll the page's status starts asks the platform until the
// cashier's scan is confirmed, then logs that cashier in and tells the page.
TEST(CloudTillProgram, ACodeTheCashierScansLogsTheCashierInOnceThePlatformConfirmsIt) {
  CloudTill cloud;
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  auto scan = fakes::ScanLoginOf(*cloud.platform);
  ASSERT_NE(scan, nullptr);
  const std::string code = shownCode(till, *scan);
  ASSERT_EQ(scan->Codes().size(), 1u);
  const auto& cashier = cloud.store.cashiers.front();
  scan->ScanAs(cashier.id, 2);
  (void)till.Call("initialize.App.SetStatus", Json::array({true}));
  ASSERT_TRUE(eventually([&] { return !loginSuccess(till).is_null(); }));
  const Json result = loginSuccess(till);
  EXPECT_EQ(result["code"], 200) << result.dump();
  EXPECT_GE(scan->Polls(code), 2);
  EXPECT_TRUE(scan->Confirmed(code, cashier.id));
  // The platform's login was the scanned cashier's.
  ASSERT_TRUE(eventually([&] { return !cloud.platform->OpenedOf("login").empty(); }));
  EXPECT_EQ(cloud.platform->OpenedOf("login").back().operatorCode, cashier.id);
}

// A till that has never downloaded has none of its cashiers: the scan the platform confirmed still
// logs the cashier in, once the login's download has brought the store.
TEST(CloudTillScanProgram, ANewTillsFirstScanDownloadsTheStoreAndLogsTheScannedCashierIn) {
  CloudTill cloud(false);
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  auto scan = fakes::ScanLoginOf(*cloud.platform);
  ASSERT_NE(scan, nullptr);
  const std::string code = shownCode(till, *scan);
  ASSERT_FALSE(code.empty());
  const auto& cashier = cloud.store.cashiers.back();
  scan->ScanAs(cashier.id, 1);
  (void)till.Call("initialize.App.SetStatus", Json::array({true}));
  ASSERT_TRUE(eventually([&] { return !loginSuccess(till).is_null(); })) << till.Log("Error");
  const Json result = loginSuccess(till);
  EXPECT_EQ(result["code"], 200) << result.dump();
  EXPECT_EQ(result["data"]["operId"], cashier.id) << result.dump();
  EXPECT_TRUE(scan->Confirmed(code, cashier.id));
  // One platform login by the scan, one full download: the first attempt got in, no second round
  // for the same scan.
  ASSERT_EQ(cloud.platform->OpenedOf("login").size(), 1u);
  EXPECT_EQ(cloud.platform->OpenedOf("login").front().body["LoginType"], 1);
  EXPECT_EQ(cloud.platform->OpenedOf("login").front().operatorCode, cashier.id);
  EXPECT_EQ(cloud.Seen("item/operatorinfos"), 1u);
  EXPECT_GT(cloud.rows("t_sys_operator"), 0);
}

// Every action of the platform answered with something no platform sends: the running till's
// loops (here every second) ask again at their pace, never at once.
TEST(CloudTillProgram, ABrokenPlatformIsAskedAtTheLoopsPaceWhateverItAnswers) {
  CloudTill cloud;
  {
    Json config = Json::parse(ReadFile(fs::path(cloud.work) / "config.json"));
    config["UploadIntervalSeconds"] = 1;
    config["DownloadIntervalSeconds"] = 1;
    WriteFile(fs::path(cloud.work) / "config.json", config.dump());
  }
  RunningProgram till(cloud.work);
  ASSERT_TRUE(started(till));
  const auto& cashier = cloud.store.cashiers.front();
  ASSERT_EQ(login(till, cloud.account.merchantId, cashier.id, cashier.password)["code"], 200);
  ASSERT_TRUE(eventually([&] { return mergesEnded(till) >= 1; }));
  // The sale screen starts the exchange loops.
  ASSERT_EQ(till.Call("sale.Sale.InitSale", Json::array({{{"ItemNum", 20}}}))["code"], 200);
  auto answer = [](std::string body) {
    fakes::FaultMode f{fakes::Fault::Answer};
    f.body = std::move(body);
    return f;
  };
  const std::pair<const char*, fakes::FaultMode> answers[] = {
      {"100,000 deep", answer(std::string(100000, '[') + std::string(100000, ']'))},
      {"50 MB", answer(R"({"Code":0,"Message":")" + std::string(50 << 20, 'x') + R"("})")},
      {"wrong types", answer(R"({"Code":"0","Message":5,"Data":[1,{"Items":"x"}]})")},
      {"NaN", answer(R"({"Code":0,"Data":{"Items":[NaN]}})")},
      {"HTTP 500", fakes::FaultMode{fakes::Fault::ErrorStatus, 500}},
      {"a redirect", fakes::FaultMode{fakes::Fault::ErrorStatus, 302}},
      {"the connection dropped", fakes::FaultMode{fakes::Fault::Truncated}},
  };
  const std::string path = "/api/v1/clientpos/post";
  for (const auto& [what, fault] : answers) {
    SCOPED_TRACE(what);
    cloud.platform->SetFault(path, fault);
    cloud.platform->ClearRequests();
    // The window opens with the first request that meets the fault.
    ASSERT_TRUE(eventually([&] { return !cloud.platform->RequestsTo(path).empty(); }));
    const auto opened = std::chrono::steady_clock::now();
    const size_t before = cloud.platform->RequestsTo(path).size();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    const size_t sent = cloud.platform->RequestsTo(path).size() - before;
    // The loops run every second and send a few actions each: far fewer than a hundred a second.
    EXPECT_LT(sent / seconds, 20.0) << sent << " requests in " << seconds << " s";
  }
  cloud.platform->SetFault(path, fakes::Fault::None);
}

}  // namespace
}  // namespace zavropos::testing
