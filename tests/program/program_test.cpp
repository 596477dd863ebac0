// The running program, driven from outside as the pages drive it, against the back-office fake
// with the sample store: what the program must do by itself once its parts are bound together
// (the exchange loops and key, the start-up steps, the services of the entry point).
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/msgbox.h"
#include "platform/os/process.h"
#include "tests/fakes/backoffice_exchange.h"
#include "tests/fakes/backoffice_login.h"
#include "tests/fakes/cloud/fake_cloud.h"
#include "tests/fakes/cloud/fake_cloud_data.h"
#include "tests/fakes/cloud/fake_cloud_download.h"
#include "tests/fakes/cloud/sample_cloud.h"
#include "tests/fakes/mall.h"
#include "tests/fakes/memberservice/fake_memberservice.h"
#include "tests/fakes/paygate/fake_paygate.h"
#include "tests/fakes/paygate/fake_relays.h"
#include "tests/fakes/sample_store.h"
#include "tests/free_port.h"
#include "tests/program/page_answerer.h"
#include "tests/program/running_program.h"
#include "zavropos/app.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using Json = nlohmann::ordered_json;

// The back office of the sample store: the login fake answers the start-up and login requests
// and passes every other one on to the exchange fake, as the run command sets them up.
struct SampleBackOffice {
  fakes::SampleStore store;
  fakes::BaseDataCatalogue catalogue{store.branchNo, store.posId};
  fakes::FakeBackofficeExchange exchange;
  fakes::FakeBackofficeLogin office;

  // `mallShop`: the store has its shop at the online mall.
  explicit SampleBackOffice(bool mallShop = false) {
    store.mallShop = mallShop;
    store.Fill(catalogue);
    catalogue.Install(exchange);
    exchange.SetFile("/api/ZavroPos/TestConnection", "true");
    exchange.SetNameReply("api/ZavroPos/GetStockQueryByKey", 200, store.StockListJson());
    store.AnswerMemberMoney(exchange);
    exchange.Start();
    office.ForwardOthersTo(exchange.BaseUrl());
    office.Start();
  }
  ~SampleBackOffice() {
    office.Stop();
    exchange.Stop();
  }
  size_t Seen(const std::string& path) { return office.RequestsTo(path).size(); }
};

// A working folder of this test under the test's run folder.
std::string workFolder(const std::string& name = "") {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::current_path() / (std::string(info->name()) + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

// A new working folder with config.json and pos.json of a till registered with the back office;
// `extra` adds settings.
std::string newTill(const SampleBackOffice& bo, Json extra = Json::object()) {
  const std::string work = workFolder();
  Json config = {{"ServiceUrl", bo.office.BaseUrl()},
                 {"BranchNo", bo.store.branchNo},
                 {"BranchName", bo.store.branchName},
                 {"PosId", bo.store.posId},
                 {"ProductType", "1"}};
  for (auto& [k, v] : extra.items()) config[k] = v;
  WriteFile(fs::path(work) / "config.json", config.dump());
  Json pos = {{"pos", {{"pos_theme_mode", "2"}, {"touchmode", "0"}, {"login_qr_status", "0"}}}};
  WriteFile(fs::path(work) / "pos.json", pos.dump());
  return work;
}

// The messages the program sent on an event with a function id, in order (their Data).
std::vector<Json> sent(webshell::testing::HttpPage& page, const std::string& event,
                       const std::string& funcId) {
  std::vector<Json> out;
  for (const auto& [name, data] : page.Events()) {
    const Json& msg = data.is_array() && !data.empty() ? data[0] : data;
    if (name == event && msg.is_object() && msg.value("FuncId", "") == funcId) {
      out.push_back(msg.value("Data", Json()));
    }
  }
  return out;
}

// Blocks until `done` holds or a minute has passed; whether it holds.
template <class F>
bool eventually(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The pages' way in: the update check and the start-up, then the first cashier's login (and
// the shift when the store asks for one). The login's answer.
Json logIn(RunningProgram& till, const SampleBackOffice& bo) {
  EXPECT_EQ(till.Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
  EXPECT_EQ(till.Call("initialize.App.AppInit", Json::array())["code"], 200);
  const auto& cashier = bo.store.cashiers.front();
  (void)till.Call("initialize.App.SetReadStatus", Json::array({true}));
  Json login =
      till.Call("initialize.App.LoginProcess", Json::array({{{"account", cashier.id},
                                                             {"password", cashier.password},
                                                             {"loginMode", 0},
                                                             {"wxOpenId", ""},
                                                             {"LockNo", ""},
                                                             {"privacyTag", 1}}}));
  EXPECT_EQ(login["code"], 200) << login.dump();
  const Json& data = login["data"];
  if (data.is_object() && data.value("shiftCtrl", false)) {
    EXPECT_EQ(till.Call("initialize.App.SaveShiftNo",
                        Json::array({data.value("shiftDate", ""), "1"}))["code"],
              200);
  }
  return login;
}

// The page opened and the first cashier logged in; false where no page opened.
[[nodiscard]] bool loggedIn(RunningProgram& till, const SampleBackOffice& bo) {
  if (till.OpenPage() == nullptr) return false;
  logIn(till, bo);
  return true;
}

Json openSaleScreen(RunningProgram& till) {
  Json init = till.Call("sale.Sale.InitSale", Json::array({{{"ItemNum", 20}}}));
  EXPECT_EQ(init["code"], 200) << init.dump();
  return init;
}

// The key's exchange has sent its end record and told "数据交换结束!".
bool exchangeEnded(webshell::testing::HttpPage& page) {
  bool ended = false;
  for (const auto& r : sent(page, "CallCommonFunc", "Trans"))
    if (r.value("ExecCode", "") == "2") ended = true;
  bool told = false;
  for (const auto& m : sent(page, "CallCommonFunc", "ShowMsg"))
    if (m == "数据交换结束!") told = true;
  return ended && told;
}

Json key(RunningProgram& till, const std::string& funcId, const std::string& input = "") {
  return till.Call(
      "sale.Sale.CallKeyFunc",
      Json::array({{{"FuncId", funcId}, {"Input", input}, {"Code", ""}, {"LastKey", ""}}}));
}

// Logged in, the sale screen open after the first download, the sample item on the bill.
void toSaleWithALine(RunningProgram& till, const SampleBackOffice& bo) {
  logIn(till, bo);
  openSaleScreen(till);
  ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
  ASSERT_TRUE(eventually([&] { return key(till, "plu", "6900000000001")["code"] == 200; }));
}

// The sale screen's line put on the member's bill (the member dialog answers "13800000001") and
// the bill on the payment screen.
void toMemberPayment(RunningProgram& till, const SampleBackOffice& bo) {
  ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  ASSERT_EQ(key(till, "vip")["code"], 200);
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return !sent(*till.page(), "CallFunc", "ShowPayUI").empty(); }));
}

// The sample member at the member service: card 8800000001, mobile 13800000001.
void addSampleMember(fakes::FakeMemberService& members, int64_t balanceFen, double points) {
  fakes::FakeMemberService::Member m;
  m.cardNo = "8800000001";
  m.mobile = "13800000001";
  m.name = "王小明";
  m.balanceFen = balanceFen;
  m.points = points;
  members.AddMember(m);
}

TEST(RunningProgram, TheSaleScreenStartsTheUploadPassOnceHowEverOftenItOpens) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  ASSERT_TRUE(loggedIn(till, bo));
  openSaleScreen(till);
  openSaleScreen(till);
  ASSERT_TRUE(till.WaitForLog("Info", "第1次自动上传销售数据"));
  // The key's exchange ends after the loops have started: by then a second set would have run.
  EXPECT_EQ(key(till, "down")["code"], 200);
  ASSERT_TRUE(eventually([&] { return exchangeEnded(*till.page()); }));
  std::string info = till.Log("Info");
  size_t first = info.find("第1次自动上传销售数据");
  EXPECT_EQ(info.find("第1次自动上传销售数据", first + 1), std::string::npos)
      << "a second opening of the sale screen started the loops again";
}

TEST(RunningProgram, TheDownloadLoopFetchesTheChangesAtItsPeriod) {
  SampleBackOffice bo;
  const std::string work = newTill(bo, {{"DownloadIntervalSeconds", "1"}});
  RunningProgram till(work);
  ASSERT_TRUE(loggedIn(till, bo));
  openSaleScreen(till);
  ASSERT_TRUE(till.WaitForLog("Info", "第2次自动下载基础数据"));
  // The start-up's download and the loop's asked the back office for the changes.
  EXPECT_TRUE(eventually([&] {
    auto asked = bo.exchange.RequestsTo("/api/DownLoad/GetZipCashierInfo");
    return asked.size() >= 2 && asked.back().params.at("isGetAll") == "false";
  }));
}

TEST(RunningProgram, TheLoginAnswersTheShortVersionAndTheSaleScreenFetchesTheSalesperson) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  Json login = logIn(till, bo);
  EXPECT_EQ(login["data"]["version"], "240318");
  openSaleScreen(till);
  ASSERT_TRUE(eventually([&] { return bo.Seen("/api/POS/GetCashierBindSaleMan") > 0; }));
  auto asked = bo.office.RequestsTo("/api/POS/GetCashierBindSaleMan");
  EXPECT_EQ(asked[0].params["cashierId"], bo.store.cashiers.front().id);
  EXPECT_EQ(asked[0].params["branchNo"], bo.store.branchNo);
}

TEST(RunningProgram, TheExchangeKeyUploadsDownloadsEverythingAndShowsItsProgress) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  ASSERT_TRUE(loggedIn(till, bo));
  openSaleScreen(till);
  Json answer = key(till, "down");
  EXPECT_EQ(answer["code"], 200) << answer.dump();
  ASSERT_TRUE(eventually([&] { return exchangeEnded(*till.page()); }))
      << "the progress view closes and the end is told";
  auto records = sent(*till.page(), "CallCommonFunc", "Trans");
  EXPECT_EQ(records.front().value("ExecCode", ""), "1") << "the progress view opens first";
  bool fullDownload = false;
  for (const auto& r : bo.exchange.Requests())
    if (r.params.count("isGetAll") && r.params.at("isGetAll") == "true") fullDownload = true;
  EXPECT_TRUE(fullDownload) << "the key downloads all data";
}

TEST(RunningProgram, AFunctionKeySavedInItemDbIsOnTheSaleScreenAfterARestart) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  auto downKey = [](const Json& list) {
    for (const auto& k : list)
      if (k.value("FuncId", "") == "down") return k;
    return Json();
  };
  {
    RunningProgram till(work);
    ASSERT_TRUE(loggedIn(till, bo));
    Json keys = till.Call("initialize.App.LoadHotKey", Json::array());
    ASSERT_EQ(keys["code"], 200) << keys.dump();
    Json down = downKey(keys["data"]["SaleFuncList"]);
    ASSERT_TRUE(down.is_object());
    down["HotKey"] = "Ctrl+D";
    down["FuncIndex"] = 77;
    Json saved = till.Call("initialize.App.SaveHotKey", Json::array({Json::array({down})}));
    ASSERT_EQ(saved["code"], 200) << saved.dump();
    EXPECT_EQ(till.Quit(), 0);
  }
  RunningProgram again(work);
  ASSERT_TRUE(loggedIn(again, bo));
  Json down = downKey(openSaleScreen(again)["data"]["SaleFuncList"]);
  EXPECT_EQ(down.value("HotKey", ""), "Ctrl+D");
  EXPECT_EQ(down.value("FuncIndex", 0), 77);
}

TEST(RunningProgram, RunModeDWritesTheBridgeTrace) {
  SampleBackOffice bo;
  const std::string work = newTill(bo, {{"PosType", "D"}});
  // Training mode: the sale screen's start asks the pages for the training date and waits.
  Json pos = {{"pos",
               {{"pos_theme_mode", "2"},
                {"touchmode", "0"},
                {"login_qr_status", "0"},
                {"studydisplay", "1"}}}};
  WriteFile(fs::path(work) / "pos.json", pos.dump());
  RunningProgram till(work);
  auto* page = till.OpenPage();
  ASSERT_NE(page, nullptr);
  // The pages answer every call that waits: the training date, and OK to a question.
  page->On("CallCommonFunc", [page](const Json& data) {
    const Json& msg = data.is_array() && !data.empty() ? data[0] : data;
    std::string answer = msg.value("CallBackName", "");
    if (answer.empty()) return;
    std::string value = msg.value("FuncId", "") == "studydate" ? "2026-12-19" : "OK";
    std::thread([page, answer, value] {
      page->Emit(answer, Json::array({{{"Code", 200}, {"Msg", ""}, {"Data", value}}}));
    }).detach();
  });
  logIn(till, bo);
  openSaleScreen(till);
  EXPECT_TRUE(till.WaitForLog("Info", "通知前端执行[studydate]功能"));
  EXPECT_TRUE(till.WaitForLog("Info", "前端执行[studydate]功能结束"));
  EXPECT_TRUE(till.WaitForLog("Info", "前端执行[ShowDialog]功能结束"));
}

TEST(RunningProgram, AMerchantNumberMakesThePayServiceSeeTheMerchantLoad) {
  SampleBackOffice bo;
  fakes::FakePayGate gate;
  gate.SetAccounts(
      "M0001", Json::array({{{"mch_no", "8801"}, {"mch_name", "样例商户"}, {"mch_type", "1"}}}));
  const std::string work = newTill(bo, {{"MerchantId", "M0001"},
                                        {"PayServiceBase", gate.BaseUrl()},
                                        {"PayPublicKey", gate.PublicKeyBase64()}});
  RunningProgram till(work);
  ASSERT_TRUE(loggedIn(till, bo));
  ASSERT_TRUE(eventually([&] { return !gate.Opened("/vrelpay/GetMchNo").empty(); }));
  EXPECT_THAT(gate.Opened("/vrelpay/GetMchNo").front().dump(), HasSubstr("M0001"));
}

TEST(RunningProgram, ABillHeldJustBeforeAPowerCutIsHeldWholeAtTheNextStart) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  {
    RunningProgram till(work);
    ASSERT_TRUE(loggedIn(till, bo));
    openSaleScreen(till);
    // The first download fills item.db behind the login; until it has ended a code may not be
    // found yet, which is also answered 200 (with the notice), and leaves no line.
    ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
    Json first;
    ASSERT_TRUE(eventually([&] {
      first = key(till, "plu", "6900000000001");
      return first["code"] == 200;
    })) << first.dump();
    ASSERT_EQ(key(till, "plu", "100002")["code"], 200);
    ASSERT_EQ(key(till, "plu", "100002")["code"], 200);
    Json held = key(till, "gdj");
    ASSERT_EQ(held["code"], 200) << held.dump();
    // Nothing more may happen after the answer: the program is gone at once.
    till.Kill();
  }
  RunningProgram again(work);
  auto* page = again.OpenPage();
  ASSERT_NE(page, nullptr);
  // The held-bill list the key opens on the empty bill: kept, and left with the cancel form.
  std::mutex mu;
  Json listed;
  page->On("CallFunc", [page, &mu, &listed](const Json& data) {
    const Json& msg = data.is_array() && !data.empty() ? data[0] : data;
    if (msg.value("FuncId", "") != "gdj") return;
    {
      std::lock_guard lock(mu);
      listed = msg.value("Data", Json());
    }
    std::string answer = msg.value("CallBackName", "");
    std::thread([page, answer] {
      Json cancel = {{"dialogResult", "Cancel"}, {"hungInfoFlow", ""}};
      page->Emit(answer, Json::array({{{"Code", 400}, {"Msg", "取消"}, {"Data", cancel}}}));
    }).detach();
  });
  logIn(again, bo);
  openSaleScreen(again);
  (void)key(again, "gdj");
  std::lock_guard lock(mu);
  ASSERT_TRUE(listed.is_object()) << listed.dump();
  ASSERT_EQ(listed["hungInfoList"].size(), 1u) << listed.dump();
  const Json& bill = listed["hungInfoList"][0];
  EXPECT_EQ(bill["master"]["flowNo"], "0001");
  ASSERT_EQ(bill["detailList"].size(), 3u) << bill.dump();
  double lines = 0;
  for (const auto& d : bill["detailList"]) lines += d["saleMoney"].get<double>();
  EXPECT_DOUBLE_EQ(bill["master"]["saleMoney"].get<double>(), lines);
  EXPECT_EQ(bill["detailList"][0]["itemNo"], "100001");
  EXPECT_EQ(bill["detailList"][1]["itemNo"], "100002");
  EXPECT_EQ(bill["detailList"][2]["itemNo"], "100002");
}

// The entry point run in this process in `work`: its exit status and the message boxes it showed.
int runMainIn(const std::string& work, std::vector<std::pair<std::string, std::string>>& boxes) {
  os::SetMessageBoxForTest(
      [&](const std::string& title, const std::string& text) { boxes.emplace_back(title, text); });
  fs::path before = fs::current_path();
  fs::current_path(work);
  std::string runtime = ShortTempFolder();
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("ZAVRO_WINDOW", "headless", 1);
  char name[] = "ZavroPOS";
  char* argv[] = {name, nullptr};
  int rc = main::RunMain(1, argv);
  fs::current_path(before);
  os::SetMessageBoxForTest(nullptr);
  fs::remove_all(runtime);
  return rc;
}

TEST(RunningProgram, AConfigurationOfWrongValueTypesShowsTheBoxNamingTheKeyAndEndsBeforeAnyWindow) {
  std::string work = workFolder();
  const std::string config = R"({"ServiceUrl":5,"BranchNo":1,"PosId":[1001],"ProductType":true})";
  WriteFile(fs::path(work) / "config.json", config);
  std::vector<std::pair<std::string, std::string>> boxes;
  EXPECT_EQ(runMainIn(work, boxes), 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "错误");
  EXPECT_EQ(boxes[0].second, "基础配置文件初始化错误!ServiceUrl应为文本");
  EXPECT_EQ(ReadFile(fs::path(work) / "config.json"), config);
  EXPECT_FALSE(fs::exists(fs::path(work) / "sale.db"));
}

// sale.db of `work` with every change the program left in its journal written into it, and no
// journal beside it: the file alone is the database.
std::string settledSaleDb(const std::string& work) {
  const fs::path sale = fs::path(work) / "sale.db";
  {
    auto conn = db::Database::Open(sale.string());
    EXPECT_TRUE(conn.ok());
    if (conn.ok()) {
      EXPECT_TRUE((*conn)->Exec("PRAGMA wal_checkpoint(TRUNCATE)").ok());
    }
  }
  fs::remove(fs::path(work) / "sale.db-wal");
  fs::remove(fs::path(work) / "sale.db-shm");
  return ReadFile(sale);
}

TEST(RunningProgram, ADamagedSaleDbIsToldAtTheStartAndNothingIsSoldNorWrittenToIt) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  const fs::path sale = fs::path(work) / "sale.db";
  {
    RunningProgram till(work);
    ASSERT_TRUE(loggedIn(till, bo));
    EXPECT_EQ(till.Quit(), 0);
  }
  const std::string sound = settledSaleDb(work);
  ASSERT_GT(sound.size(), 8u * 4096u);
  struct Damage {
    const char* name;
    std::function<std::string(std::string)> of;
  };
  const Damage damages[] = {
      {"pages overwritten",
       [](std::string f) {
         const size_t keep = 2 * 4096;  // the header page and the schema's first page
         return f.substr(0, keep) + std::string(f.size() - keep, '\x55');
       }},
      {"cut short", [](std::string f) { return f.substr(0, f.size() / 2); }},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(damage.name);
    const std::string damaged = damage.of(sound);
    WriteFile(sale, damaged);
    {
      RunningProgram till(work);
      ASSERT_NE(till.OpenPage(), nullptr);
      EXPECT_EQ(till.Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
      Json init = till.Call("initialize.App.AppInit", Json::array());
      EXPECT_EQ(init["code"], 400) << init.dump();
      EXPECT_EQ(init["msg"], gvar::kSaleDbDamaged) << init.dump();
      Json opened = till.Call("sale.Sale.InitSale", Json::array({{{"ItemNum", 20}}}));
      EXPECT_EQ(opened["code"], 400) << opened.dump();
      EXPECT_EQ(opened["msg"], gvar::kSaleDbDamaged);
      Json scanned = key(till, "plu", "6900000000001");
      EXPECT_EQ(scanned["code"], 400) << scanned.dump();
      EXPECT_EQ(scanned["msg"], gvar::kSaleDbDamaged);
      EXPECT_THAT(till.Log("Error"), HasSubstr("sale.db已损坏"));
      EXPECT_EQ(till.Quit(), 0);
    }
    EXPECT_EQ(ReadFile(sale), damaged) << "the damaged file is kept as it was";
  }
}

TEST(RunningProgram, AnUnreadableConfigurationShowsTheBoxAndEndsBeforeAnyWindow) {
  std::string work = workFolder();
  fs::create_directories(fs::path(work) / "config.json");  // cannot be read as a file
  std::vector<std::pair<std::string, std::string>> boxes;
  int rc = runMainIn(work, boxes);
  EXPECT_EQ(rc, 1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].first, "错误");
  EXPECT_EQ(boxes[0].second, "基础配置文件初始化错误!");
}

Json payKey(RunningProgram& till, const std::string& funcId, const std::string& input) {
  return till.Call("pay.Pay.CallKeyFunc", Json::array({{{"FuncId", funcId},
                                                        {"Input", input},
                                                        {"InputSpace", ""},
                                                        {"LastKey", ""},
                                                        {"Code", ""},
                                                        {"TData", ""}}}));
}

// The counter part of a flow number: its last five digits (an offline till appends a letter).
int counterOf(std::string flowNo) {
  while (!flowNo.empty() && !std::isdigit(static_cast<unsigned char>(flowNo.back())))
    flowNo.pop_back();
  return flowNo.size() >= 5 ? std::stoi(flowNo.substr(flowNo.size() - 5)) : -1;
}

// The flow numbers of the bills in sale.db with their number of payment rows.
std::map<std::string, int> savedBills(const std::string& work) {
  std::map<std::string, int> out;
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  if (!conn.ok()) return out;
  auto rows =
      (*conn)->Query("select flow_no as f, count(*) as n from t_rm_payflow group by flow_no");
  if (!rows.ok()) return out;
  for (const auto& r : *rows)
    out[db::ValueText(r.at("f"))] = static_cast<int>(std::get<int64_t>(r.at("n")));
  return out;
}

TEST(RunningProgram, ABillInPaymentWhenTheTillWasKilledIsPaidToItsEndAfterTheRestart) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  const fs::path pending = fs::path(work) / "pending";
  auto journal = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(pending, ec))
      names.push_back(e.path().filename().string());
    return names;
  };
  auto payScreens = [](webshell::testing::HttpPage& page) {
    return sent(page, "CallFunc", "ShowPayUI");
  };
  std::string flowNo;
  {
    RunningProgram till(work);
    auto* page = till.OpenPage();
    ASSERT_NE(page, nullptr);
    CallAnswerer answerer(page);
    logIn(till, bo);
    openSaleScreen(till);
    // The first download fills item.db behind the login, table by table; until it has ended a
    // scan may be refused.
    ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
    ASSERT_TRUE(eventually([&] { return key(till, "plu", "6900000000001")["code"] == 200; }));
    ASSERT_TRUE(eventually([&] { return key(till, "plu", "100002")["code"] == 200; }));
    ASSERT_EQ(key(till, "tot")["code"], 200);
    ASSERT_TRUE(eventually([&] { return !payScreens(*page).empty(); }));
    Json part = payKey(till, "rmb", "2");
    ASSERT_EQ(part["code"], 200) << part.dump();
    ASSERT_EQ(journal().size(), 1u) << "the accepted cash row is in the bill's record";
    flowNo = journal()[0].substr(0, journal()[0].size() - 5);
    till.Kill();
  }
  EXPECT_TRUE(savedBills(work).empty());

  RunningProgram again(work);
  auto* page = again.OpenPage();
  ASSERT_NE(page, nullptr);
  CallAnswerer answerer(page);
  logIn(again, bo);
  openSaleScreen(again);
  // The bill comes back in payment by itself, with what was paid, and the cashier is told.
  ASSERT_TRUE(eventually([&] { return !payScreens(*page).empty(); }));
  Json figures = payScreens(*page).front();
  EXPECT_FLOAT_EQ(figures.value("PaedAmt", 0.0f), 2.0f) << figures.dump();
  EXPECT_FLOAT_EQ(figures.value("RemainAmt", 0.0f), 2.0f) << figures.dump();
  EXPECT_TRUE(again.WaitForLog("Info", "单号[" + flowNo + "]上次未完成结算,已恢复,请继续结算!"));
  Json rest = payKey(again, "rmb", "5");
  ASSERT_EQ(rest["code"], 200) << rest.dump();
  ASSERT_TRUE(eventually([&] { return savedBills(work).count(flowNo) && journal().empty(); }));
  EXPECT_EQ(savedBills(work).at(flowNo), 2) << "the cash row from before the kill and the rest";

  // The next bill takes the next number: none lost, none given twice.
  ASSERT_TRUE(eventually([&] { return key(again, "plu", "100002")["code"] == 200; }));
  ASSERT_EQ(key(again, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return payScreens(*page).size() == 2; }));
  ASSERT_EQ(payKey(again, "rmb", "2.5")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 2; }));
  auto bills = savedBills(work);
  std::string next = bills.rbegin()->first == flowNo ? bills.begin()->first : bills.rbegin()->first;
  EXPECT_EQ(counterOf(next), counterOf(flowNo) + 1) << flowNo << " then " << next;
}

namespace display {

// The processes running the display program of a folder.
std::vector<int> displaysOf(const std::string& work) {
  std::vector<int> out;
  auto list = os::ListProcesses();
  for (const auto& p : list.value)
    if (p.exePath == (fs::path(work) / "Oriaview").string()) out.push_back(p.pid);
  return out;
}

std::string displayTrace(const std::string& work) {
  std::string all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(fs::path(work) / "Log" / "Oriaview", ec))
    if (e.path().filename().string().rfind("Trace", 0) == 0) all += ReadFile(e.path());
  return all;
}

}  // namespace display

TEST(RunningProgram, TheSaleScreenStartsTheDisplayWhichEndsWithTheTillOrItsExit) {
  SampleBackOffice bo;
  const std::string work =
      newTill(bo, {{"OriaviewPort", std::to_string(zavropos::testing::FreeLoopbackPort())}});
  WriteFile(fs::path(work) / "pos.json", Json{{"pos",
                                               {{"pos_theme_mode", "2"},
                                                {"touchmode", "0"},
                                                {"login_qr_status", "0"},
                                                {"double_module", "1"},
                                                {"show_item_list", "1"}}}}
                                             .dump());
  fs::copy_file(ORIAVIEW_EXE, fs::path(work) / "Oriaview");
  std::string key;
  {
    RunningProgram till(work);
    ASSERT_TRUE(loggedIn(till, bo));
    openSaleScreen(till);
    ASSERT_TRUE(eventually([&] { return display::displaysOf(work).size() == 1; }))
        << "the sale screen starts the display";
    EXPECT_THAT(till.Log("Error"), Not(HasSubstr("连接副屏失败")))
        << "the display is started before the first bill goes to it";
    EXPECT_EQ(fs::status(fs::path(work) / "keys" / "display.secret").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    key = ReadFile(fs::path(work) / "keys" / "display.pem");
    EXPECT_THAT(key, HasSubstr("BEGIN PRIVATE KEY"));
    EXPECT_EQ(fs::status(fs::path(work) / "keys" / "display.pem").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    till.Kill();
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([&] { return display::displaysOf(work).empty(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - killed, std::chrono::seconds(10))
        << "the display sees the till gone within two of its periods";
    EXPECT_THAT(display::displayTrace(work), HasSubstr("检查到前台POS不存在，退出自己。"));
  }
  {
    RunningProgram till(work);
    ASSERT_TRUE(loggedIn(till, bo));
    openSaleScreen(till);
    ASSERT_TRUE(eventually([&] { return display::displaysOf(work).size() == 1; }));
    EXPECT_EQ(ReadFile(fs::path(work) / "keys" / "display.pem"), key) << "the key stays";
    Json bye = till.Call("initialize.App.ExitApp", Json::array());
    EXPECT_TRUE(eventually([&] { return display::displaysOf(work).empty(); }))
        << "the login's exit closes the display: " << bye.dump();
  }
}

// The texts column "t" of a query of the till's sale.db takes, in its order.
std::vector<std::string> saleDbTexts(const std::string& work, const std::string& sql,
                                     const db::Args& args = {}) {
  std::vector<std::string> out;
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  if (!conn.ok()) return out;
  auto rows = (*conn)->Query(sql, args);
  if (!rows.ok()) return out;
  for (const auto& r : *rows) out.push_back(db::ValueText(r.at("t")));
  return out;
}

// The rows of sale.db's t_rm_payflow as "pay_way memo" texts.
std::vector<std::string> savedRows(const std::string& work) {
  return saleDbTexts(
      work, "select pay_way || ' ' || ifnull(memo, '') as t from t_rm_payflow order by flow_id");
}

// A till of the sample store whose aggregated pay channel is the fake gateway.
std::string newPayTill(const SampleBackOffice& bo, const fakes::FakePayGate& gate) {
  return newTill(bo, {{"ZvpPayBase", gate.BaseUrl()}, {"ZvpPublicKey", gate.PublicKeyPem()}});
}

// Logged in, the sale screen open, the sample item totalled: the payment screen is up.
void toPayment(RunningProgram& till, const SampleBackOffice& bo) {
  auto* page = till.page();
  ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return !sent(*page, "CallFunc", "ShowPayUI").empty(); }));
}

TEST(RunningProgram, AScannedWeChatCodeIsPaidThroughTheGatewayAndTheBillSavedOnce) {
  SampleBackOffice bo;
  fakes::FakePayGate gate("82348679");
  gate.SetBuyer(fakes::Buyer::AfterQueries, 2);
  const std::string work = newPayTill(bo, gate);
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  toPayment(till, bo);
  Json paid = payKey(till, "rmb", "134567890123456789");
  ASSERT_EQ(paid["code"], 200) << paid.dump();
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  auto rows = savedRows(work);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, 4), "QWX ");
  EXPECT_EQ(gate.Trades().size(), 1u);
  EXPECT_GT(gate.ChargedCents(), 0);
  auto dialogs = sent(*till.page(), "CallCommonFunc", "MobilePay");
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back().value("PayStatus", -1), 3);
}

// The store's shop at the fake mall, with one coupon of 1.00 for any goods, "512345678901";
// answers the mall's address as the till's setting takes it (without the trailing "/").
std::string startSampleMall(fakes::FakeMall& mall, const SampleBackOffice& bo) {
  mall.SetShop(bo.store.mallShopId, bo.store.mallKey, bo.store.mallIv);
  mall.AddCoupon(fakes::FakeMall::PlainCoupon("512345678901", 1, 101));
  mall.Start();
  std::string base = mall.BaseUrl();
  base.pop_back();
  return base;
}

TEST(RunningProgram, AMallCouponTypedOnThePaymentScreenIsWrittenOffOnceAndSavedAsTheBillsRow) {
  SampleBackOffice bo(true);
  fakes::FakeMall mall;
  const std::string work = newTill(bo, {{"MallServiceUrl", startSampleMall(mall, bo)}});
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  toPayment(till, bo);
  Json coupon = payKey(till, "rmb", "512345678901");
  ASSERT_EQ(coupon["code"], 200) << coupon.dump();
  auto ledger = mall.Ledger();
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].op, "use");
  EXPECT_TRUE(mall.Used("512345678901"));
  // The same coupon again finds it used; the rest is paid in cash.
  EXPECT_NE(payKey(till, "rmb", "512345678901")["code"], 200);
  ASSERT_EQ(payKey(till, "rmb", "100")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  auto rows = savedRows(work);
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "SHP 线上优惠券|" + std::to_string(ledger[0].id));
  EXPECT_EQ(mall.Ledger().size(), 1u) << "written off once, never given back";
}

TEST(RunningProgram, AMallCouponWrittenOffBeforeTheTillWasKilledIsOnItsBillOnceAfterTheRestart) {
  SampleBackOffice bo(true);
  fakes::FakeMall mall;
  const std::string work = newTill(bo, {{"MallServiceUrl", startSampleMall(mall, bo)}});
  {
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    CallAnswerer answerer(till.page());
    toPayment(till, bo);
    Json coupon = payKey(till, "rmb", "512345678901");
    ASSERT_EQ(coupon["code"], 200) << coupon.dump();
    ASSERT_EQ(mall.Ledger().size(), 1u);
    till.Kill();
  }
  EXPECT_TRUE(savedBills(work).empty());
  const int64_t writeOff = mall.Ledger()[0].id;

  RunningProgram again(work);
  auto* page = again.OpenPage();
  ASSERT_NE(page, nullptr);
  CallAnswerer answerer(page);
  logIn(again, bo);
  openSaleScreen(again);
  // The bill comes back in payment with the coupon paid; the start's reconciliation leaves the
  // coupon written off, since its row is in the bill's record.
  ASSERT_TRUE(eventually([&] { return !sent(*page, "CallFunc", "ShowPayUI").empty(); }));
  Json figures = sent(*page, "CallFunc", "ShowPayUI").front();
  EXPECT_FLOAT_EQ(figures.value("PaedAmt", 0.0f), 1.0f) << figures.dump();
  ASSERT_EQ(payKey(again, "rmb", "100")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  auto rows = savedRows(work);
  EXPECT_EQ(std::count(rows.begin(), rows.end(), "SHP 线上优惠券|" + std::to_string(writeOff)), 1)
      << ::testing::PrintToString(rows);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(mall.Ledger().size(), 1u) << "written off once, never given back";
  EXPECT_TRUE(mall.Used("512345678901"));
}

// The states of the money journal's rows of a kind in the till's sale.db, oldest first.
std::vector<std::string> journalStates(const std::string& work, const std::string& kind) {
  return saleDbTexts(work, "select state as t from t_vip_money_journal where kind = ? order by id",
                     {kind});
}

TEST(RunningProgram, AMallCouponWhoseGiveBackAnswerWasLostNeverPaysTheBillItWentBackFrom) {
  SampleBackOffice bo(true);
  fakes::FakeMall mall;
  const std::string work = newTill(bo, {{"MallServiceUrl", startSampleMall(mall, bo)}});
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  toPayment(till, bo);
  ASSERT_EQ(payKey(till, "rmb", "512345678901")["code"], 200);
  ASSERT_TRUE(mall.Used("512345678901"));
  // The delete key: the mall gives the coupon back but its answer is lost, and so is the listing
  // that would tell: the row stays, and the bill takes nothing more while it is not known.
  const char* refund = "/o2o/open/api/services/app/Coupon/RefundCoupon";
  const char* list = "/o2o/open/api/services/app/Coupon/GetCouponList";
  mall.SetFault(refund, fakes::FaultMode{fakes::Fault::LostAfter, 500, {}, 1});
  mall.SetFault(list, fakes::FaultMode{fakes::Fault::ErrorStatus, 500, {}, 2});
  Json del = payKey(till, "del", "");
  EXPECT_NE(del["code"], 200) << del.dump();
  EXPECT_FALSE(mall.Used("512345678901")) << "the mall did give it back";
  Json cash = payKey(till, "rmb", "100");
  EXPECT_NE(cash["code"], 200) << cash.dump();
  EXPECT_EQ(cash.value("msg", ""), "券号512345678901 退回结果未知,请稍后重试!") << cash.dump();
  // The mall answers again: the coupon is listed usable, so its row goes and the cashier pays
  // the whole bill.
  cash = payKey(till, "rmb", "100");
  EXPECT_EQ(cash.value("msg", ""), "优惠券已退回商城,其付款已删除,请重新付款!") << cash.dump();
  ASSERT_EQ(payKey(till, "rmb", "100")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  for (const auto& row : savedRows(work)) EXPECT_NE(row.substr(0, 4), "SHP ") << row;
  // Written off once and given back once; the journal says so and nothing is left open.
  ASSERT_TRUE(eventually([&] {
    return journalStates(work, "mall-use") == std::vector<std::string>{"reversed"};
  })) << ::testing::PrintToString(journalStates(work, "mall-use"));
  EXPECT_EQ(journalStates(work, "mall-back"), std::vector<std::string>{"applied"});
  std::vector<std::string> ops;
  for (const auto& e : mall.Ledger()) ops.push_back(e.op);
  EXPECT_EQ(ops, (std::vector<std::string>{"use", "refund"}));
  EXPECT_FALSE(mall.Used("512345678901"));
}

// A WeChat code scanned on the payment screen of the till in `work`, which is killed once the
// channel's fake was asked about the trade on `queryPath`; the buyer confirms while the till is
// down, and the till started again finishes the bill with one row, of pay way `way`.
void killedWhileTheBuyerConfirms(const SampleBackOffice& bo, const std::string& work,
                                 fakes::TradeFake& fake, const std::string& queryPath,
                                 const std::string& way) {
  {
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    CallAnswerer answerer(till.page());
    toPayment(till, bo);
    // The tender blocks while the buyer has to confirm; its answer never comes.
    auto scanned =
        till.page()->Call("pay.Pay.CallKeyFunc", Json::array({{{"FuncId", "rmb"},
                                                               {"Input", "134567890123456789"},
                                                               {"InputSpace", ""},
                                                               {"LastKey", ""},
                                                               {"Code", ""},
                                                               {"TData", ""}}}));
    const bool asked = eventually([&] { return !fake.RequestsTo(queryPath).empty(); });
    till.Kill();
    ASSERT_TRUE(asked);
  }
  EXPECT_TRUE(savedBills(work).empty());
  ASSERT_EQ(fake.ConfirmAll(), 1);  // the buyer confirms while the till is down

  RunningProgram again(work);
  ASSERT_NE(again.OpenPage(), nullptr);
  CallAnswerer answerer(again.page());
  logIn(again, bo);
  openSaleScreen(again);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  auto rows = savedRows(work);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].substr(0, way.size() + 1), way + " ");
  // One trade, charged once and not given back: the restart settled it into its bill.
  auto trades = fake.Trades();
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_GT(trades.begin()->second.chargedCents, 0);
  EXPECT_EQ(fake.RefundedCents(), 0);
}

TEST(RunningProgram, AWeChatPaymentConfirmedWhileTheTillWasDownIsItsBillsRowAfterTheRestart) {
  SampleBackOffice bo;
  fakes::FakePayGate gate("82348679");
  gate.SetBuyer(fakes::Buyer::OnWord);
  const std::string work = newPayTill(bo, gate);
  killedWhileTheBuyerConfirms(bo, work, gate, "/vrelpay/V3TradeQuery", "QWX");
}

TEST(RunningProgram, AWeChatRelayPaymentTheTillWasKilledInIsSettledOnceAfterTheRestart) {
  SampleBackOffice bo;
  // Without the shop number of the aggregated channel a WeChat code goes to the WeChat relay.
  bo.catalogue.Put("t_sys_system", {"sys_var_id", "sys_var_value"},
                   {{std::string("vrelpay_shopno"), std::string("")}});
  fakes::FakePayGate gate("82348679");
  fakes::FakeWxRelay relay(gate);
  relay.SetBuyer(fakes::Buyer::OnWord);
  const std::string work = newTill(bo, {{"ZvpPayBase", gate.BaseUrl()},
                                        {"ZvpPublicKey", gate.PublicKeyPem()},
                                        {"WxRelayBase", relay.BaseUrl()}});
  killedWhileTheBuyerConfirms(bo, work, relay, "/api/V2OrderQuery", "WXF");
  EXPECT_EQ(relay.RequestsTo("/api/V2MicroPay").size(), 1u);
  EXPECT_TRUE(relay.Violations().empty()) << relay.Violations().front();
}

// Enter pressed twice on the reconciliation page: both settlements run at once, one finds the
// period and writes its row, the other finds it settled.
TEST(RunningProgram, TheGoodsQueryFindsAnItemTheCashierBuysAndTheStockQueryAsksTheBackOffice) {
  SampleBackOffice bo;
  RunningProgram till(newTill(bo));
  ASSERT_TRUE(loggedIn(till, bo));
  openSaleScreen(till);
  // The first download fills item.db behind the login; the query reads it once it has ended.
  ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));

  EXPECT_EQ(key(till, "itq", "10000")["code"], 200);
  EXPECT_THAT(sent(*till.page(), "CallFunc", "itq"), Contains(Json("")));
  Json goods = till.Call("sale.Sale.GetGoodsPager", Json::array({{{"keywords", "100012"}}}));
  ASSERT_EQ(goods["code"], 200) << goods.dump();
  ASSERT_EQ(goods["data"].size(), 1u) << goods.dump();
  EXPECT_EQ(goods["data"][0]["itemNo"], "100012");
  Json bought = till.Call("sale.Sale.ItemQueryToBuy", Json::array({"100012"}));
  EXPECT_EQ(bought["code"], 200) << bought.dump();

  Json stock = till.Call("sale.Sale.GetStockPager",
                         Json::array({{{"keyQuery", "100012"}, {"isCrossStore", false}}}));
  ASSERT_EQ(stock["code"], 200) << stock.dump();
  ASSERT_TRUE(stock["data"].is_array());
  ASSERT_FALSE(stock["data"].empty());
  EXPECT_EQ(stock["data"][0]["item_subno"], stock["data"][0]["item_no"])
      << "the rows take the secondary number from the till's catalogue";
  EXPECT_EQ(bo.Seen("/api/ZavroPos/GetStockQueryByKey"), 1u);
}

TEST(RunningProgram, TheOrderKeyOpensTheOrderPageWhoseListAndSlipsComeFromTheBackOffice) {
  SampleBackOffice bo;
  const Json rows = Json::array({{{"sheet_no", "W100 "},
                                  {"item_no", "100012"},
                                  {"item_name", "样品"},
                                  {"amt", 8.5},
                                  {"real_qty", 1},
                                  {"IsDownload", "0"},
                                  {"deal_type", 1},
                                  {"oper_date", "2024-05-01"},
                                  {"branch_no", bo.store.branchNo},
                                  {"auto_no", 3}},
                                 {{"sheet_no", "W101"},
                                  {"item_no", "100012"},
                                  {"amt", 2},
                                  {"IsDownload", "1"},
                                  {"deal_type", 2},
                                  {"oper_date", "2024-05-02 08:00:00"}}});
  bo.exchange.SetNameReply("api/ZavroPos/GetWOrderNewByWhere", 200, rows.dump());
  RunningProgram till(newTill(bo));
  ASSERT_TRUE(loggedIn(till, bo));
  openSaleScreen(till);

  EXPECT_EQ(key(till, "wrd")["code"], 200);
  EXPECT_EQ(sent(*till.page(), "CallFunc", "wrd").size(), 1u);
  Json tabs = till.Call("sale.Sale.GetWOrderByWhere", Json::array({{{"beginDate", "2024-05-01"},
                                                                    {"endDate", "2024-05-31"},
                                                                    {"keys", ""},
                                                                    {"branchNo", "ALL"}}}));
  ASSERT_EQ(tabs["code"], 200) << tabs.dump();
  ASSERT_EQ(tabs["data"]["ReceivingOrders"].size(), 1u) << tabs.dump();
  const Json order = tabs["data"]["ReceivingOrders"][0];
  EXPECT_EQ(order["SheetId"], "W100");
  EXPECT_EQ(order["OperDate"], "2024-05-01T23:59:59");
  EXPECT_EQ(tabs["data"]["InProgressOrders"][0]["OrderStatusName"], "待配送");
  EXPECT_EQ(bo.Seen("/api/ZavroPos/GetWOrderNewByWhere"), 1u);
  EXPECT_EQ(till.Call("sale.Sale.WxOrderPrint", Json::array({order}))["code"], 200);
  // The test entry settles and refunds real orders: a cashier's run refuses it.
  EXPECT_EQ(till.Call("sale.Sale.OrderWx", Json::array())["msg"], "此功能不支持");
}

TEST(RunningProgram, TwoSettlementsAtOnceAfterACashBillWriteOneRow) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  toPayment(till, bo);
  ASSERT_EQ(payKey(till, "rmb", "2")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  Json answers[2];
  auto settle = [&](int i) {
    answers[i] = till.Call("sale.Sale.InsertAccountRecord", Json::array());
  };
  std::thread first(settle, 0), second(settle, 1);
  first.join();
  second.join();
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  ASSERT_TRUE(conn.ok());
  auto rows = (*conn)->Query("select cashier_id, sale_amt from t_rm_pos_account");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(db::ValueText(rows->front().at("cashier_id")), bo.store.cashiers.front().id);
  int refused = 0;
  for (const Json& a : answers)
    if (a["code"] == 400 && a["msg"].get<std::string>().rfind("自上次对账(截止:", 0) == 0)
      ++refused;
  EXPECT_EQ(refused, 1) << answers[0].dump() << answers[1].dump();
}

void shiftClock(RunningProgram& till, int64_t seconds) {
  ASSERT_EQ(till.Call("e2e.Probe.ShiftClock", Json::array({seconds})), true);
}

// One more bill of the sample item paid in cash on the open sale screen, saved to sale.db.
void payCashBill(RunningProgram& till, const std::string& work) {
  const size_t before = savedBills(work).size();
  ASSERT_TRUE(eventually([&] { return key(till, "plu", "6900000000001")["code"] == 200; }));
  const size_t shown = sent(*till.page(), "CallFunc", "ShowPayUI").size();
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(
      eventually([&] { return sent(*till.page(), "CallFunc", "ShowPayUI").size() > shown; }));
  ASSERT_EQ(payKey(till, "rmb", "2")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == before + 1; }));
}

// The settlement total of every pay line as the settlement counts it, and each settlement's
// amount in the order they were made.
struct Settled {
  double takings = 0;
  std::vector<double> settlements;
  std::vector<std::string> ends;
};
Settled settledOf(const std::string& work) {
  Settled out;
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  EXPECT_TRUE(conn.ok());
  if (!conn.ok()) return out;
  auto all = (*conn)->QueryValue(
      "select sum(case sell_way when 'A' then pay_amount when 'B' then -pay_amount when 'D' then "
      "-pay_amount else 0 end * coin_rate) from t_rm_payflow where coalesce(pay_way, '') not in "
      "('DJF', 'GZH')");
  EXPECT_TRUE(all.ok());
  if (all.ok() && std::holds_alternative<double>(*all)) out.takings = std::get<double>(*all);
  if (all.ok() && std::holds_alternative<int64_t>(*all))
    out.takings = static_cast<double>(std::get<int64_t>(*all));
  auto rows = (*conn)->Query("select sale_amt, end_time from t_rm_pos_account order by flow_id");
  EXPECT_TRUE(rows.ok());
  if (!rows.ok()) return out;
  for (const auto& r : *rows) {
    const auto& v = r.at("sale_amt");
    out.settlements.push_back(std::holds_alternative<double>(v) ? std::get<double>(v)
                              : std::holds_alternative<int64_t>(v)
                                  ? static_cast<double>(std::get<int64_t>(v))
                                  : -1);
    out.ends.push_back(db::ValueText(r.at("end_time")));
  }
  return out;
}

// The settlement key of the reconciliation screen; its answer once a settlement row was written
// (after a settlement the escape key's answer stands in for it), null when none was.
Json settle(RunningProgram& till, const std::string& work) {
  const size_t before = settledOf(work).settlements.size();
  Json answer = till.Call("sale.Sale.InsertAccountRecord", Json::array());
  EXPECT_NE(answer["code"], 400) << answer.dump();
  return settledOf(work).settlements.size() == before + 1 ? answer : Json();
}

bool toldOnce(webshell::testing::HttpPage& page, const std::string& part) {
  for (const auto& m : sent(page, "CallCommonFunc", "ShowMsg"))
    if (m.is_string() && m.get<std::string>().find(part) != std::string::npos) return true;
  return false;
}

// Logged in on the sale screen once the first download has ended, one cash bill paid.
void firstBillOfTheDay(RunningProgram& till, const SampleBackOffice& bo, const std::string& work) {
  logIn(till, bo);
  openSaleScreen(till);
  ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
  ASSERT_NO_FATAL_FAILURE(payCashBill(till, work));
}

TEST(RunningProgram, ABillPaidAfterTheClockWasSetBackBehindASettlementIsInTheNextOne) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work, {}, {}, TestBuildExe());  // its clock movable
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  ASSERT_NO_FATAL_FAILURE(firstBillOfTheDay(till, bo, work));
  ASSERT_FALSE(settle(till, work).is_null());
  ASSERT_NO_FATAL_FAILURE(shiftClock(till, -3600));
  ASSERT_NO_FATAL_FAILURE(payCashBill(till, work));

  // The reconciliation key tells the cashier, and the settlement takes the bill all the same.
  EXPECT_EQ(key(till, "caa")["code"], 200);
  EXPECT_TRUE(eventually([&] { return toldOnce(*till.page(), "系统时间早于上次对账时间"); }));
  EXPECT_FALSE(settle(till, work).is_null());
  Json third = till.Call("sale.Sale.InsertAccountRecord", Json::array());
  EXPECT_EQ(third["code"], 400);
  EXPECT_THAT(third["msg"].get<std::string>(), HasSubstr("系统时间早于上次对账时间(截止:"));

  const Settled s = settledOf(work);
  ASSERT_EQ(s.settlements.size(), 2u);
  EXPECT_GT(s.takings, 0);
  EXPECT_NEAR(s.settlements[0], s.takings / 2, 0.005);
  EXPECT_NEAR(s.settlements[1], s.takings / 2, 0.005) << "the second bill, once";
}

TEST(RunningProgram, ABillDatedADayAheadIsSettledAndUploadedAndTheBillAfterTheClockWasPutRightToo) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work, {}, {}, TestBuildExe());  // its clock movable
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  ASSERT_NO_FATAL_FAILURE(firstBillOfTheDay(till, bo, work));
  ASSERT_NO_FATAL_FAILURE(shiftClock(till, 24 * 3600));
  ASSERT_NO_FATAL_FAILURE(payCashBill(till, work));
  std::string ahead;
  for (const auto& [flowNo, rows] : savedBills(work)) ahead = flowNo;  // the newest number
  ASSERT_NO_FATAL_FAILURE(shiftClock(till, 0));

  ASSERT_FALSE(settle(till, work).is_null());
  ASSERT_NO_FATAL_FAILURE(payCashBill(till, work));
  EXPECT_FALSE(settle(till, work).is_null());

  const Settled s = settledOf(work);
  ASSERT_EQ(s.settlements.size(), 2u);
  EXPECT_NEAR(s.settlements[0], s.takings * 2 / 3, 0.005) << "the two bills before it";
  EXPECT_NEAR(s.settlements[1], s.takings / 3, 0.005) << "the bill after it";
  const std::string tomorrow = gfunc::FormatLayout(
      std::chrono::time_point_cast<os::Ticks>(os::Clock::now()) + std::chrono::hours(12),
      "%Y-%m-%d %H:%M:%S");
  EXPECT_LT(s.ends[0], tomorrow) << "no settlement ends after its own now";

  // The exchange key's upload sends the bill dated tomorrow with the others, and the log says
  // why its date is odd.
  EXPECT_EQ(key(till, "down")["code"], 200);
  ASSERT_TRUE(eventually([&] { return exchangeEnded(*till.page()); }));
  EXPECT_EQ(bo.exchange.AcceptedBills().count(ahead), 1u) << ahead;
  EXPECT_TRUE(till.WaitForLog("Info", "单号[" + ahead + "]的日期["));
}

// An amount past what a float holds to the cent, typed for a line through the amount key's
// dialog, is totalled, paid in cash and saved with every cent.
TEST(RunningProgram, ALineTypedPastAFloatsCentsIsPaidAndSavedToTheCent) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  // The amount dialog as the page runs it: the typed amount checked, then the dialog answered.
  std::atomic<int> checked = 0;
  CallAnswerer answerer(till.page(), [&](const std::string& funcId, const Json& shown) -> Json {
    if (funcId == "ShowDialog") return "Yes";  // "大于99999，请问是否继续？"
    if (funcId != "amt") return Json();
    Json typed = shown.is_object() ? shown : Json::object();
    typed["price"] = 170000.07;
    typed["price_type"] = 1;
    typed["dialog_result"] = "OK";
    Json check = till.Call("sale.Sale.CheckInputPriceParams", Json::array({typed}));
    if (check["code"] == 200) ++checked;
    return typed;
  });
  ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  Json typed = key(till, "amt");
  ASSERT_EQ(typed["code"], 200) << typed.dump();
  EXPECT_EQ(checked.load(), 1);
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return !sent(*till.page(), "CallFunc", "ShowPayUI").empty(); }));
  Json paid = payKey(till, "rmb", "170000.07");
  ASSERT_EQ(paid["code"], 200) << paid.dump();
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  ASSERT_TRUE(conn.ok());
  auto lines = (*conn)->Query("select cast(sale_money * 100 as text) as m from t_rm_saleflow");
  ASSERT_TRUE(lines.ok());
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ(std::llround(std::stod(db::ValueText(lines->front().at("m")))), 17000007);
  auto pays = (*conn)->Query("select pay_amount as a from t_rm_payflow");
  ASSERT_TRUE(pays.ok());
  ASSERT_EQ(pays->size(), 1u);
  EXPECT_EQ(std::llround(std::stod(db::ValueText(pays->front().at("a"))) * 100), 17000007);
}

// The quantity still returnable over the lines of an opened bill.
double returnable(const Json& bill) {
  double n = 0;
  for (const auto& l : bill["bill_sale_flow"]) n += l["returnable_qty"].get<double>();
  return n;
}

TEST(RunningProgram, ABillFoundInTheQueryIsOpenedReprintedAndReturnedAgainstUnitByUnit) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  toPayment(till, bo);
  ASSERT_EQ(payKey(till, "rmb", "2")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  const std::string flow = savedBills(work).begin()->first;

  // Today's page and a search by the flow number's tail list the bill; an unknown one nothing.
  for (const std::string& text : {std::string(), flow.substr(flow.size() - 4)}) {
    Json page = till.Call("sale.Sale.GetBillPager",
                          Json::array({{{"keyQuery", text}, {"dateRange", "today"}}}));
    ASSERT_EQ(page["code"], 200) << page.dump();
    ASSERT_EQ(page["data"].size(), 1u) << text;
    EXPECT_EQ(page["data"][0]["flow_no"], flow);
    EXPECT_EQ(page["data"][0]["flow_label"], "sale");
  }
  Json none = till.Call("sale.Sale.GetBillPager",
                        Json::array({{{"keyQuery", "%%"}, {"dateRange", "month"}}}));
  EXPECT_TRUE(none["data"].empty());

  // Opened, the bill shows its line and payment, and reprints.
  Json opened = till.Call("sale.Sale.GetBillDetails", Json::array({{{"flowNo", flow}}}));
  ASSERT_EQ(opened["code"], 200) << opened.dump();
  const Json& bill = opened["data"];
  ASSERT_EQ(bill["bill_sale_flow"].size(), 1u);
  EXPECT_EQ(returnable(bill), 1);
  ASSERT_EQ(bill["pay_info"].size(), 1u);
  EXPECT_EQ(bill["pay_info"][0]["pay_amount"], 2);
  EXPECT_EQ(till.Call("sale.Sale.BillPrint", Json::array())["code"], 200);

  // Returned against it and refunded, the bill has nothing left to return.
  const Json& line = bill["bill_sale_flow"][0];
  const size_t shown = sent(*till.page(), "CallFunc", "ShowPayUI").size();
  Json ret = till.Call("sale.Sale.RetBySheet",
                       Json::array({{{"source", "part"},
                                     {"flow_no", flow},
                                     {"goods_list", Json::array({{{"item_no", line["item_no"]},
                                                                  {"flow_id", line["flow_id"]},
                                                                  {"num", 1}}})}}}));
  ASSERT_EQ(ret["code"], 200) << ret.dump();
  ASSERT_TRUE(
      eventually([&] { return sent(*till.page(), "CallFunc", "ShowPayUI").size() > shown; }));
  // The payment screen takes keys once the start of the payment has ended.
  Json refund;
  ASSERT_TRUE(eventually([&] {
    refund = payKey(till, "rmb", "2");
    return refund["msg"] != "功能正在执行中!";
  }));
  ASSERT_EQ(refund["code"], 200) << refund.dump();
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 2; }));
  Json again = till.Call("sale.Sale.GetBillDetails", Json::array({{{"flowNo", flow}}}));
  EXPECT_EQ(returnable(again["data"]), 0) << again.dump();
  Json today = till.Call("sale.Sale.GetBillPager", Json::array({{{"dateRange", "today"}}}));
  ASSERT_EQ(today["data"].size(), 2u);
  EXPECT_EQ(today["data"][0]["flow_label"], "return");
  EXPECT_EQ(today["data"][0]["sale_amount"], -2);
}

}  // namespace
}  // namespace zavropos::testing

namespace zavropos::testing {
namespace {

// The lines the fake recognition program journalled in its folder.
std::vector<Json> aiJournal(const std::string& folder) {
  std::vector<Json> out;
  std::istringstream in(ReadFile(fs::path(folder) / "aijournal.jsonl"));
  std::string line;
  while (std::getline(in, line)) {
    Json j = Json::parse(line, nullptr, false);
    if (j.is_object()) out.push_back(j);
  }
  return out;
}

size_t aiRequests(const std::string& folder, const std::string& path) {
  size_t n = 0;
  for (const auto& j : aiJournal(folder))
    if (j.value("path", "") == path) ++n;
  return n;
}

// This test's recognition programs still running (the fake's file in this folder).
size_t aiProgramsOf(const std::string& exe) {
  auto list = os::ListProcesses();
  size_t n = 0;
  for (const auto& p : list.value)
    if (p.exePath == exe && p.ownerUid == static_cast<int>(::getuid())) ++n;
  return n;
}

TEST(RunningProgram, TheRecognitionProgramStartsWithTheTillSyncsTheItemsAndStopsAtExit) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  const int port = FreeLoopbackPort();
  WriteFile(fs::path(work) / "pos.json", Json{{"pos",
                                               {{"pos_theme_mode", "2"},
                                                {"touchmode", "0"},
                                                {"login_qr_status", "0"},
                                                {"ai_balance_type", "YY:由图智能识别"},
                                                {"ai_matchrange", "1:所有商品"},
                                                {"ai_yy_port", std::to_string(port)}}}}
                                             .dump());
  const fs::path sdk = fs::path(work) / "sdk";
  fs::create_directories(sdk);
  fs::copy_file(FAKE_AIPROGRAM, sdk / "yutooaisdk.exe");
  const std::string exe = fs::canonical(sdk / "yutooaisdk.exe").string();
  RunningProgram till(work);
  ASSERT_TRUE(loggedIn(till, bo));
  ASSERT_TRUE(eventually([&] { return aiRequests(sdk.string(), "/grpc/init") == 1; }))
      << "the start-up starts the program and initialises it";
  auto journal = aiJournal(sdk.string());
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal[0]["args"], Json({"-p", std::to_string(port), "-c", "ZAVRO"}));
  EXPECT_EQ(journal[0]["cwd"], fs::canonical(sdk).string());
  ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
  openSaleScreen(till);
  EXPECT_TRUE(eventually([&] { return aiRequests(sdk.string(), "/grpc/plu/sync") >= 1; }))
      << "the sale screen hands the items to the program";
  EXPECT_EQ(aiProgramsOf(exe), 1u);
  Json bye = till.Call("initialize.App.ExitApp", Json::array());
  EXPECT_TRUE(eventually([&] { return aiProgramsOf(exe) == 0; }))
      << "the login's exit stops the program: " << bye.dump();
  EXPECT_EQ(aiRequests(sdk.string(), "/grpc/uninit"), 1u);
}

}  // namespace
}  // namespace zavropos::testing

namespace zavropos::testing {
namespace {

TEST(RunningProgram, TheMemberKeyPutsTheMemberFoundByMobileOnTheBillAtItsMemberPrice) {
  SampleBackOffice bo;
  fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                   bo.store.memberIv);
  fakes::FakeMemberService::Member m;
  m.cardNo = "8800000001";
  m.mobile = "13800000001";
  m.name = "王小明";
  m.password = "123456";
  m.points = 1200;
  members.AddMember(m);
  const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer page(till.page(), memberDialog(till, "13800000001"));
  ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  auto lastLine = [&] {
    auto refreshes = sent(*till.page(), "CallFunc", "RefreshSaleData");
    return refreshes.empty() || refreshes.back()["SaleList"].empty()
               ? Json()
               : refreshes.back()["SaleList"][0];
  };
  ASSERT_TRUE(eventually([&] { return !lastLine().is_null(); }));
  const double price = lastLine()["salePrice"].get<double>();

  Json answer = key(till, "vip");
  EXPECT_EQ(answer["code"], 200) << answer.dump();
  Json onBill = till.Call("vip.Vip.GetVipInfo", Json::array({""}));
  ASSERT_EQ(onBill["code"], 200) << onBill.dump();
  EXPECT_EQ(onBill["data"]["card_no"], "8800000001");
  EXPECT_TRUE(eventually([&] { return lastLine()["salePrice"].get<double>() < price; }))
      << lastLine().dump();
  EXPECT_NEAR(lastLine()["salePrice"].get<double>(), price * 0.95, 0.011);
  auto ok = sent(*till.page(), "CallFunc", "OKVip");
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0]["trmvipInfo"]["mobile"], "13800000001");
  // The member's payment password reached neither the page nor the logs.
  for (const auto& [name, data] : till.page()->Events())
    EXPECT_EQ(data.dump().find("123456"), std::string::npos) << name;
  EXPECT_EQ(till.Log("Info").find("123456"), std::string::npos);

  // Taking the member off restores the price.
  Json off = till.Call("vip.Vip.VipCancel", Json::array({true}));
  EXPECT_EQ(off["msg"], "取消会员成功！") << off.dump();
  EXPECT_TRUE(eventually([&] { return lastLine()["salePrice"].get<double>() == price; }));
  EXPECT_EQ(till.Call("vip.Vip.GetVipInfo", Json::array({""}))["msg"], "先录入会员！");
}

// The member account lines of sale.db: card and points of each.
std::vector<std::pair<std::string, double>> accountLines(const std::string& work) {
  std::vector<std::pair<std::string, double>> out;
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  if (!conn.ok()) return out;
  auto rows = (*conn)->Query("select card_id as c, cur_num as n from t_rm_vip_acclist");
  if (!rows.ok()) return out;
  for (const auto& r : *rows)
    out.push_back({db::ValueText(r.at("c")), std::atof(db::ValueText(r.at("n")).c_str())});
  return out;
}

TEST(RunningProgram, AMembersCashBillPostsOneConsumeOrderWithItsPointsAndOneAccountLine) {
  // How the consume order's answer goes; the points land once on every road.
  struct Road {
    const char* name;
    std::function<void(fakes::FakeMemberService&)> fault;
    size_t sends;  // consume requests that reached the service
  };
  const Road roads[] = {
      {"answered", [](fakes::FakeMemberService&) {}, 1},
      {"applied, its answer lost: found by the bill's number",
       [](fakes::FakeMemberService& s) {
         s.FailAfterApply(fakes::FakeMemberService::kSaveConsume, 500);
       },
       1},
      {"never reached the service: sent once more under the bill's number",
       [](fakes::FakeMemberService& s) {
         s.SetFault(fakes::FakeMemberService::kSaveConsume,
                    fakes::FaultMode{fakes::Fault::ErrorStatus, 500, {}, 1});
       },
       2},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    SampleBackOffice bo;
    fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                     bo.store.memberIv);
    addSampleMember(members, 0, 1200);
    const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    CallAnswerer page(till.page(), memberDialog(till, "13800000001"));
    ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
    ASSERT_EQ(key(till, "vip")["code"], 200);
    ASSERT_EQ(till.Call("vip.Vip.GetVipInfo", Json::array({""}))["code"], 200);
    ASSERT_EQ(key(till, "tot")["code"], 200);
    ASSERT_TRUE(eventually([&] { return !sent(*till.page(), "CallFunc", "ShowPayUI").empty(); }));
    road.fault(members);
    Json paid = payKey(till, "rmb", "100");
    ASSERT_EQ(paid["code"], 200) << paid.dump();
    ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
    ASSERT_TRUE(eventually([&] { return accountLines(work).size() == 1; }));
    EXPECT_EQ(members.RequestsTo(fakes::FakeMemberService::kSaveConsume).size(), road.sends);
    auto orders = members.Opened(fakes::FakeMemberService::kSaveConsume);
    ASSERT_EQ(orders.size(), 1u);
    // A point for every ten yuan of the bill (its amount in fen).
    const Json order = orders[0].value("paramData", Json::object());
    const double amount = order.value("amount", 0.0);
    const double scored = order.value("scored", 0.0);
    EXPECT_GT(scored, 0);
    EXPECT_NEAR(scored, amount / 1000, 0.011) << order.dump();
    EXPECT_EQ(order.value("operateOrderNo", ""), savedBills(work).begin()->first);
    auto lines = accountLines(work);
    EXPECT_EQ(lines[0].first, "8800000001");
    EXPECT_NEAR(lines[0].second, scored, 0.001);
    EXPECT_DOUBLE_EQ(members.Points("8800000001"), 1200 + scored);
  }
}

TEST(RunningProgram, AMembersBillWhoseTillWasKilledInThePointsStageIsSavedOnceWithOneOrder) {
  SampleBackOffice bo;
  fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                   bo.store.memberIv);
  addSampleMember(members, 0, 1200);
  const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
  // The consume order is applied, its answer held back: the till is inside the points stage.
  members.SetFault(fakes::FakeMemberService::kSaveConsume,
                   fakes::FaultMode{fakes::Fault::LateAfter, 500, std::chrono::seconds(10), 1});
  {
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    CallAnswerer page(till.page(), memberDialog(till, "13800000001"));
    ASSERT_NO_FATAL_FAILURE(toMemberPayment(till, bo));
    std::thread payer([&] { (void)payKey(till, "rmb", "100"); });
    const bool began = eventually(
        [&] { return members.Opened(fakes::FakeMemberService::kSaveConsume).size() == 1; });
    till.Kill();
    payer.join();
    ASSERT_TRUE(began);
  }
  members.SetFault(fakes::FakeMemberService::kSaveConsume, fakes::Fault::None);
  EXPECT_TRUE(savedBills(work).empty());

  RunningProgram again(work);
  ASSERT_NE(again.OpenPage(), nullptr);
  CallAnswerer page(again.page(), memberDialog(again, "13800000001"));
  logIn(again, bo);
  openSaleScreen(again);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  // The order whose answer was lost is asked by the bill's number, found and not sent again: the
  // bill's points line is stored and the cashier has nothing to add by hand.
  ASSERT_TRUE(eventually([&] { return accountLines(work).size() == 1; }));
  EXPECT_EQ(members.Opened(fakes::FakeMemberService::kSaveConsume).size(), 1u);
  EXPECT_GE(members.Opened(fakes::FakeMemberService::kQueryConsume).size(), 1u);
  EXPECT_EQ(accountLines(work)[0].first, "8800000001");
  EXPECT_DOUBLE_EQ(members.Points("8800000001"), 1200 + accountLines(work)[0].second);
}

TEST(RunningProgram, AScannedMobilePutsTheMemberOnTheBillFromTheSaleAndThePaymentScreen) {
  SampleBackOffice bo;
  fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                   bo.store.memberIv);
  fakes::FakeMemberService::Member m;
  m.cardNo = "8800000001";
  m.mobile = "13800000001";
  m.name = "王小明";
  members.AddMember(m);
  const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
  WriteFile(fs::path(work) / "pos.json", Json{{"pos",
                                               {{"pos_theme_mode", "2"},
                                                {"touchmode", "0"},
                                                {"login_qr_status", "0"},
                                                {"pos_discern_vip", "1"}}}}
                                             .dump());
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  auto member = [&] { return till.Call("vip.Vip.GetVipInfo", Json::array({""})); };

  Json scanned = key(till, "plu", "13800000001");
  EXPECT_EQ(scanned["code"], 200) << scanned.dump();
  ASSERT_EQ(member()["code"], 200);
  EXPECT_EQ(member()["data"]["card_no"], "8800000001");
  ASSERT_FALSE(sent(*till.page(), "CallCommonFunc", "InputVip").empty());

  EXPECT_EQ(till.Call("vip.Vip.VipCancel", Json::array({false}))["code"], 200);
  ASSERT_EQ(member()["code"], 400);
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return !sent(*till.page(), "CallFunc", "ShowPayUI").empty(); }));
  Json atPayment = payKey(till, "rmb", "13800000001");
  EXPECT_EQ(atPayment["code"], 200) << atPayment.dump();
  ASSERT_EQ(member()["code"], 200);
  EXPECT_EQ(member()["data"]["card_no"], "8800000001");
  EXPECT_EQ(members.Opened(fakes::FakeMemberService::kQueryMember).size(), 2u);
}

}  // namespace
}  // namespace zavropos::testing

namespace zavropos::testing {
namespace {

// The marks of one bill's payment rows in sale.db, "" when it has none.
std::string uploadMark(const std::string& work, const std::string& flowNo) {
  auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
  if (!conn.ok()) return "";
  auto v = (*conn)->QueryValue(
      "select group_concat(distinct ifnull(com_flag, 'N')) from t_rm_payflow where flow_no = ?",
      {flowNo});
  return v.ok() ? db::ValueText(*v) : "";
}

TEST(RunningProgram, ACloudTillSendsACashBillToThePlatformOnceRightAfterItsSave) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  const auto& cashier = bo.store.cashiers.front();
  {
    // The store's data, as a till of the back office downloads it.
    RunningProgram till(work);
    ASSERT_TRUE(loggedIn(till, bo));
    openSaleScreen(till);
    ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
    EXPECT_EQ(till.Quit(), 0);
  }
  // The same till joins the cloud platform: the cashier's password is stored salted.
  fakes::FakeCloudPlatform platform;
  fakes::FakeCloudData data(platform);
  // The till is new to the platform: its first login downloads the store, the same cashiers and
  // items as the back office's, with the platform's salt.
  fakes::SampleCloudAccount account;
  account.merchantId = "M42";
  account.passwordSalt = "s";
  fakes::FakeCloudBaseData base(bo.store, account);
  ASSERT_EQ(base.Error(), "");
  base.Install(platform);
  platform.SetMerchant("M42");
  platform.AddOperator(cashier.id, cashier.password);
  platform.RequireSession(true);
  platform.Answer("system/clientinfo",
                  R"({"Code":0,"Data":{"pos_id":")" + bo.store.posId + R"("}})");
  std::string host = platform.BaseUrl();
  host.pop_back();
  Json config = {{"ProductType", "3"},
                 {"MerchantId", "M42"},
                 {"BranchNo", bo.store.branchNo},
                 {"PosId", bo.store.posId},
                 {"PosClientId", "3"},
                 {"CyHost", host},
                 {"CyPublicKey", platform.PublicKeyPem()},
                 {"CyPasswordSalt", "s"}};
  WriteFile(fs::path(work) / "config.json", config.dump());
  {
    auto item = db::Database::Open((fs::path(work) / "item.db").string());
    ASSERT_TRUE(item.ok());
    std::string stored = gfunc::Md5Utf8(cashier.password + "s");
    for (auto& c : stored) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(
        (*item)
            ->Exec("update t_sys_operator set oper_pw = ? where oper_id = ?", {stored, cashier.id})
            .ok());
  }
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer answerer(till.page());
  EXPECT_EQ(till.Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
  EXPECT_EQ(till.Call("initialize.App.AppInit", Json::array())["code"], 200);
  (void)till.Call("initialize.App.SetReadStatus", Json::array({true}));
  Json login =
      till.Call("initialize.App.LoginProcess", Json::array({{{"account", cashier.id},
                                                             {"password", cashier.password},
                                                             {"loginMode", 0},
                                                             {"wxOpenId", ""},
                                                             {"LockNo", "M42"},
                                                             {"privacyTag", 1}}}));
  ASSERT_EQ(login["code"], 200) << login.dump();
  if (login["data"].is_object() && login["data"].value("shiftCtrl", false)) {
    (void)till.Call("initialize.App.SaveShiftNo",
                    Json::array({login["data"].value("shiftDate", ""), "1"}));
  }
  openSaleScreen(till);
  ASSERT_TRUE(eventually([&] { return key(till, "plu", "6900000000001")["code"] == 200; }));
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return !sent(*till.page(), "CallFunc", "ShowPayUI").empty(); }));
  ASSERT_EQ(payKey(till, "rmb", "2")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  const std::string flowNo = savedBills(work).begin()->first;
  ASSERT_TRUE(eventually([&] { return data.Taken(flowNo) == 1; })) << till.Log("Error");
  // The arrival check confirms it, and nothing sends it again.
  ASSERT_TRUE(eventually([&] { return uploadMark(work, flowNo) == "2"; })) << till.Log("Error");
  EXPECT_EQ(data.Taken(flowNo), 1);
  const auto pages = data.CommitPages();
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(pages.front().size(), 1u);
  EXPECT_EQ(pages.front()[0]["OperatorCode"], cashier.id);

  // The settlement and an operator-log row go with the data-exchange key's run, which shows one
  // progress of both directions to its end.
  Json settled = till.Call("sale.Sale.InsertAccountRecord", Json::array());
  ASSERT_NE(settled["code"], 400) << settled.dump();
  {
    auto sale = db::Database::Open((fs::path(work) / "sale.db").string());
    ASSERT_TRUE(sale.ok());
    ASSERT_TRUE((*sale)
                    ->Exec("insert into t_rm_operator_log (oper_date, cashier_no, oper_type, "
                           "money, com_flag) values (datetime('now', 'localtime'), ?, 'DEL', 2, "
                           "'0')",
                           {cashier.id})
                    .ok());
  }
  // The login's own download showed its progress before: only the key's records count here.
  const size_t before = sent(*till.page(), "CallCommonFunc", "Trans").size();
  ASSERT_EQ(key(till, "down")["code"], 200);
  ASSERT_TRUE(eventually([&] { return exchangeEnded(*till.page()); })) << till.Log("Error");
  const auto records = sent(*till.page(), "CallCommonFunc", "Trans");
  for (size_t i = before; i < records.size(); ++i) {
    const auto& r = records[i];
    const std::string exec = r.value("ExecCode", "");
    if (exec == "3" || exec == "5") {
      EXPECT_EQ(r.value("Count", 0), 18) << r.dump();
    }
  }
  EXPECT_EQ(data.Accounts().size(), 1u);
  ASSERT_EQ(data.LogPages().size(), 1u);
  EXPECT_EQ(data.LogPages()[0].size(), 1u);
  EXPECT_EQ(data.Taken(flowNo), 1) << "a bill is sent once";
}

}  // namespace
}  // namespace zavropos::testing

namespace zavropos::testing {
namespace {

TEST(RunningProgram, AStoredValueTenderRetriedAfterItsAnswerWasLostTakesTheDeductionOnce) {
  SampleBackOffice bo;
  fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                   bo.store.memberIv);
  addSampleMember(members, 10000, 0);
  const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  CallAnswerer page(till.page(), memberDialog(till, "13800000001"));
  ASSERT_NO_FATAL_FAILURE(toMemberPayment(till, bo));
  // The deduction is taken, its answer and the questions after it are lost.
  members.FailAfterApply(fakes::FakeMemberService::kAddFinance, 500);
  members.SetFault(fakes::FakeMemberService::kQueryFinance,
                   fakes::FaultMode{fakes::Fault::ErrorStatus, 502, {}, 3});
  Json first = till.Call("vip.Vip.PaySavCard", Json::array({"8800000001", 2, 2, "", "", false}));
  EXPECT_EQ(first["code"], 400) << first.dump();
  EXPECT_TRUE(till.WaitForLog("Error", "结果未知"));
  // The cashier tries again: the deduction is asked by its number and is the tender.
  Json again = till.Call("vip.Vip.PaySavCard", Json::array({"8800000001", 2, 2, "", "", false}));
  ASSERT_EQ(again["code"], 200) << again.dump() << till.Log("Error");
  const auto ledger = members.Ledger("8800000001");
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(members.RequestsTo(fakes::FakeMemberService::kAddFinance).size(), 1u);
  EXPECT_EQ(members.BalanceFen("8800000001"), 9800);
  const Json tender = again.value("data", Json::object());
  EXPECT_EQ(tender.value("operOrderNo", ""), ledger[0].value("operateOrderNo", ""))
      << tender.dump();
}

TEST(RunningProgram, ADeductionTheTillWasKilledBeforeItsRowIsGivenBackOnceAfterTheRestart) {
  SampleBackOffice bo;
  fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                   bo.store.memberIv);
  addSampleMember(members, 10000, 0);
  const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
  {
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    CallAnswerer page(till.page(), memberDialog(till, "13800000001"));
    ASSERT_NO_FATAL_FAILURE(toMemberPayment(till, bo));
    // The stored-value dialog's tender: the deduction is taken; the dialog never answers the
    // payment core, so no "SAV" row is written before the till dies.
    Json paid = till.Call("vip.Vip.PaySavCard", Json::array({"8800000001", 2, 2, "", "", false}));
    ASSERT_EQ(paid["code"], 200) << paid.dump() << till.Log("Error");
    ASSERT_EQ(members.Ledger("8800000001").size(), 1u);
    EXPECT_EQ(members.BalanceFen("8800000001"), 9800);
    till.Kill();
  }
  EXPECT_TRUE(savedBills(work).empty());

  RunningProgram again(work);
  ASSERT_NE(again.OpenPage(), nullptr);
  CallAnswerer answerer(again.page());
  logIn(again, bo);
  openSaleScreen(again);
  ASSERT_TRUE(eventually([&] { return members.Ledger("8800000001").size() == 2u; }))
      << again.Log("Error");
  EXPECT_EQ(members.BalanceFen("8800000001"), 10000);
  EXPECT_TRUE(again.WaitForLog("Info", "已退回会员卡"));
  // Given back once, the bill unpaid.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(members.Ledger("8800000001").size(), 2u);
  EXPECT_EQ(members.Ledger("8800000001")[1]["operateType"], 3);
  EXPECT_TRUE(savedBills(work).empty());
}

}  // namespace
}  // namespace zavropos::testing

namespace zavropos::testing {
namespace {

TEST(RunningProgram, ARechargePaidInCashIsCreditedOnceWithItsBonusAndNothingMoreAfterARestart) {
  SampleBackOffice bo;
  fakes::FakeMemberService members(bo.store.memberMerchantId, bo.store.memberKey,
                                   bo.store.memberIv);
  fakes::FakeMemberService::Member m;
  m.cardNo = "8800000001";
  m.mobile = "13800000001";
  m.name = "王小明";
  m.balanceFen = 10000;
  m.points = 200;
  members.AddMember(m);
  const std::string work = newTill(bo, {{"MemberServiceUrl", members.ServiceBase()}});
  {
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    CallAnswerer answerer(till.page());
    logIn(till, bo);
    openSaleScreen(till);
    ASSERT_TRUE(till.WaitForLog("Trace", "下载完成"));
    // The store's offer, as the recharge page lists it.
    Json offers;
    ASSERT_TRUE(eventually([&] {
      offers = till.Call("vip.Vip.GetSaveDiscountList", Json::array({"8800000001"}));
      return offers["data"].is_array() && !offers["data"].empty();
    })) << offers.dump();
    Json offer = offers["data"][0];
    offer["PkId"] = 1;
    offer["send_acc"] = 30;
    Json asked = till.Call("vip.Vip.SaveCardAmt", Json::array({"8800000001", 100, 100, "", offer}));
    ASSERT_EQ(asked["code"], 200) << asked.dump();
    ASSERT_TRUE(eventually([&] { return !sent(*till.page(), "CallFunc", "ShowPayUI").empty(); }));
    Json cash = payKey(till, "rmb", "100");
    ASSERT_EQ(cash["code"], 200) << cash.dump();
    auto told = [&] { return sent(*till.page(), "CallRechargeFunc", "Recharge"); };
    ASSERT_TRUE(eventually([&] { return !told().empty(); })) << till.Log("Error");
    const std::string number = told()[0];
    EXPECT_EQ(number.rfind("PR00011001", 0), 0u) << number;
    ASSERT_EQ(members.Ledger("8800000001").size(), 1u);
    EXPECT_EQ(members.Ledger("8800000001")[0]["operateOrderNo"], number);
    EXPECT_EQ(members.BalanceFen("8800000001"), 22000);
    EXPECT_EQ(members.Points("8800000001"), 230);
    EXPECT_EQ(bo.Seen("/api/ZavroPos/SavCardAddAmtByParamNewPos"), 1u);
  }
  RunningProgram again(work);
  ASSERT_NE(again.OpenPage(), nullptr);
  CallAnswerer answerer(again.page());
  logIn(again, bo);
  openSaleScreen(again);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(members.Ledger("8800000001").size(), 1u);
  EXPECT_EQ(members.ScoredOrders(), 1);
  EXPECT_EQ(bo.Seen("/api/ZavroPos/SavCardAddAmtByParamNewPos"), 1u);
}

namespace folder {

// The journal's files of a working folder: "<flow number>.json" each.
bool inJournal(const std::string& work, const std::string& flowNo) {
  return fs::exists(fs::path(work) / "pending" / (flowNo + ".json"));
}

// The flow number after `flowNo`: its five-digit counter plus one (an offline letter kept).
std::string nextFlowNo(const std::string& flowNo) {
  size_t end = flowNo.size();
  while (end > 0 && !std::isdigit(static_cast<unsigned char>(flowNo[end - 1]))) --end;
  char counter[16];
  std::snprintf(counter, sizeof counter, "%05d", counterOf(flowNo) + 1);
  return flowNo.substr(0, end - 5) + counter + flowNo.substr(end);
}

bool told(webshell::testing::HttpPage& page, const std::string& text) {
  for (const auto& m : sent(page, "CallCommonFunc", "ShowMsg"))
    if (m.is_string() && m.get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

TEST(RunningProgram, ASecondTillOnAWorkingFolderInUseRefusesToStartAndSaysWhy) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram first(work);
  ASSERT_TRUE(loggedIn(first, bo));
  // Another user session on the same folder: a runtime folder of its own, as every
  // RunningProgram has.
  {
    RunningProgram second(work);
    ASSERT_EQ(second.OpenPage(), nullptr) << "the second till opened its pages";
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_THAT(second.Stderr(), HasSubstr("已有收银程序在运行,一个工作目录只能运行一个收银程序!"));
  }
  EXPECT_THAT(first.Log("Error"), HasSubstr("已有收银程序在运行"));
  // The first till goes on selling.
  openSaleScreen(first);
  ASSERT_TRUE(first.WaitForLog("Trace", "下载完成"));
  EXPECT_TRUE(eventually([&] { return key(first, "plu", "6900000000001")["code"] == 200; }));
}

TEST(RunningProgram, ABillMeetingAFlowNumberAnotherBillWasStoredUnderIsRefusedKeptAndTold) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  RunningProgram till(work);
  auto* page = till.OpenPage();
  ASSERT_NE(page, nullptr);
  CallAnswerer answerer(page);
  ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return sent(*page, "CallFunc", "ShowPayUI").size() == 1; }));
  ASSERT_EQ(payKey(till, "rmb", "20")["code"], 200);
  ASSERT_TRUE(eventually([&] { return savedBills(work).size() == 1; }));
  const std::string first = savedBills(work).begin()->first;
  const std::string taken = nextFlowNo(first);
  // Another bill (of another till, or a counter set back) is stored under the next number.
  {
    auto conn = db::Database::Open((fs::path(work) / "sale.db").string());
    ASSERT_TRUE(conn.ok());
    // The first bill's row, under the next number, of another cashier and amount.
    Status copied = (*conn)->With([&](db::Conn& c) -> Status {
      for (const auto& [sql, args] : std::vector<std::pair<std::string, db::Args>>{
               {"create temp table other as select * from t_rm_payflow where flow_no = ?", {first}},
               {"update other set com_no = null, flow_no = ?, oper_id = '2002', "
                "cashier_no = '2002', pay_amount = 9.9",
                {taken}},
               {"insert into t_rm_payflow select * from other", {}}}) {
        if (auto r = c.Exec(sql, args); !r.ok()) return r.status();
      }
      return Status();
    });
    ASSERT_TRUE(copied.ok()) << copied.message();
  }
  ASSERT_TRUE(eventually([&] { return key(till, "plu", "6900000000001")["code"] == 200; }));
  ASSERT_EQ(key(till, "tot")["code"], 200);
  ASSERT_TRUE(eventually([&] { return sent(*page, "CallFunc", "ShowPayUI").size() == 2; }));
  ASSERT_EQ(payKey(till, "rmb", "20")["code"], 200);
  // The cashier is told; the other bill's row stays alone under the number; this bill waits in
  // the journal.
  EXPECT_TRUE(eventually([&] {
    return told(*page, "单号[" + taken + "]已被另一张小票使用,本单未保存,已留在待保存记录中!");
  })) << till.Log("Error");
  EXPECT_EQ(savedBills(work).at(taken), 1);
  EXPECT_TRUE(inJournal(work, taken));
  EXPECT_THAT(till.Log("Info"), Not(HasSubstr("单号[" + taken + "]已保存到sale.db,不再保存")));
}

// A wrong password leaves no cashier: the sale screen, its keys and the payment keys answer so.
TEST(RunningProgram, AfterARefusedLoginTheSaleScreenAndItsKeysAreRefused) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  {
    // A till that has sold before: its item.db knows the goods.
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
  }
  RunningProgram till(work);
  ASSERT_NE(till.OpenPage(), nullptr);
  ASSERT_EQ(till.Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
  ASSERT_EQ(till.Call("initialize.App.AppInit", Json::array())["code"], 200);
  (void)till.Call("initialize.App.SetReadStatus", Json::array({true}));
  const auto& cashier = bo.store.cashiers.front();
  Json login =
      till.Call("initialize.App.LoginProcess", Json::array({{{"account", cashier.id},
                                                             {"password", cashier.password + "x"},
                                                             {"loginMode", 0},
                                                             {"wxOpenId", ""},
                                                             {"LockNo", ""},
                                                             {"privacyTag", 1}}}));
  ASSERT_EQ(login["code"], 400) << login.dump();
  const std::string refused = "收银员未登录,不能销售或收款,请先登录!";
  for (const auto& [name, answer] : std::vector<std::pair<std::string, Json>>{
           {"the sale screen", till.Call("sale.Sale.InitSale", Json::array({{{"ItemNum", 20}}}))},
           {"a scan", key(till, "plu", "6900000000001")},
           {"the total key", key(till, "tot")},
           {"a cash payment", payKey(till, "rmb", "20")}}) {
    EXPECT_EQ(answer["code"], 400) << name << answer.dump();
    EXPECT_EQ(answer["msg"], refused) << name << answer.dump();
  }
  EXPECT_TRUE(savedBills(work).empty());
  // The cashier's own password opens the sale again.
  logIn(till, bo);
  openSaleScreen(till);
  EXPECT_TRUE(eventually([&] { return key(till, "plu", "6900000000001")["code"] == 200; }));
}

TEST(RunningProgram, ARecalledHeldBillTheTillWasKilledWithIsHeldAgainAfterTheRestart) {
  SampleBackOffice bo;
  const std::string work = newTill(bo);
  {
    RunningProgram till(work);
    ASSERT_NE(till.OpenPage(), nullptr);
    // The recall dialog picks the held bill.
    CallAnswerer answerer(till.page(), [](const std::string& funcId, const Json&) {
      return funcId == "gdj" ? Json{{"dialogResult", "OK"}, {"hungInfoFlow", "0001"}} : Json();
    });
    ASSERT_NO_FATAL_FAILURE(toSaleWithALine(till, bo));
    ASSERT_EQ(key(till, "plu", "100002")["code"], 200);
    Json held = key(till, "gdj");
    ASSERT_EQ(held["code"], 200) << held.dump();
    Json recalled = key(till, "gdj");
    ASSERT_EQ(recalled["code"], 200) << recalled.dump();
    ASSERT_TRUE(till.WaitForLog("Info", "取单[0001]"));
    till.Kill();
  }
  RunningProgram again(work);
  auto* page = again.OpenPage();
  ASSERT_NE(page, nullptr);
  std::mutex mu;
  Json listed;
  CallAnswerer answerer(page, [&](const std::string& funcId, const Json& shown) {
    if (funcId != "gdj") return Json();
    std::lock_guard lock(mu);
    listed = shown;
    return Json{{"dialogResult", "Cancel"}, {"hungInfoFlow", ""}};
  });
  logIn(again, bo);
  openSaleScreen(again);
  (void)key(again, "gdj");
  std::lock_guard lock(mu);
  ASSERT_TRUE(listed.is_object()) << listed.dump() << again.Log("Info");
  ASSERT_EQ(listed["hungInfoList"].size(), 1u) << listed.dump();
  const Json& bill = listed["hungInfoList"][0];
  EXPECT_EQ(bill["master"]["flowNo"], "0001");
  ASSERT_EQ(bill["detailList"].size(), 2u) << bill.dump();
  EXPECT_EQ(bill["detailList"][0]["itemNo"], "100001");
  EXPECT_EQ(bill["detailList"][1]["itemNo"], "100002");
}

}  // namespace folder

}  // namespace
}  // namespace zavropos::testing
