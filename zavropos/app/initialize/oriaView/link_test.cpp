// The till's display link against an in-test display service and a stand-in display program
// that records its arguments: start, the failure counter and switch, idle connections, the
// payloads, and calls from many threads.
#include "zavropos/app/initialize/oriaView/link.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/os/launch.h"
#include "platform/os/process.h"
#include "tests/free_port.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/initialize/initialize.h"
#include "zavropos/app/initialize/oriaView/envelope.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"
#include "zavropos/app/initialize/oriaView/rpc.h"

namespace zavropos::oriaView {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Signal 0 only tests that the process exists. An ended child that has not been reaped still
// passes, and pid 0 would address the test's own process group, hence the guard.
bool alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

class LinkTest : public gfunc::ServicesTest {
 protected:
  void SetUp() override {
    gfunc::ServicesTest::SetUp();
    // The link recognises its display by the full path workDir + "Oriaview", so the copy needs
    // exactly this name and place.
    fs::copy_file(FAKE_ORIAVIEW, dir_ / "Oriaview");
    port_ = zavropos::testing::FreeLoopbackPort();
    options_.workDir = dir_.string() + "/";
    options_.port = std::to_string(port_);
    options_.connectTimeout = 300ms;
    options_.callTimeout = 500ms;
    // With no grace a started display never counts as still starting, so a failed connection is
    // counted at once.
    options_.startGrace = 0ms;
    // ResetLink forgets the start-up value last seen, so the link's next switch check takes this
    // one and turns the display on.
    initialize::DoubleModule = true;
    ResetLink(options_);
  }
  void TearDown() override {
    // Taken before the reset, which sets the remembered pid to 0 without ending the program.
    const int started = CurrentLinkState().startedPid;
    ResetLink(options_);  // drops the link's connection, which would hold the server's worker
    StopServer();
    initialize::DoubleModule = false;
    for (int pid : {started, other_}) {
      if (pid > 0) {
        os::KillProcess(pid);
        // Waits up to 200 × 5 ms, one second, for the killed child to be reaped.
        for (int i = 0; i < 200 && os::ReapChild(pid) == os::ChildState::Running; ++i)
          std::this_thread::sleep_for(5ms);
      }
    }
    ResetLink(options_);
    gfunc::ServicesTest::TearDown();
  }

  // The display service on the link's port; `answer` gives each call's error text.
  void StartServer(std::chrono::seconds idle = 60s,
                   std::function<std::string(const std::string&)> answer = nullptr) {
    // Either side may come first: this makes the key or returns the one the link already made, so
    // the service opens what the link seals.
    auto key = EnsureDisplayKey(options_.workDir);
    ASSERT_TRUE(key.ok());
    privateKey_ = *key;
    server_ = std::make_unique<SubServer>(
        [this, answer](const std::string& method, const std::string& arg) -> std::string {
          // Calls without data arrive with an empty argument, which is recorded as it is instead
          // of being decrypted.
          std::string payload = arg.empty() ? "" : Decrypt(arg, privateKey_);
          // Held until `answer` has returned, so Calls() blocks while an answer is in progress,
          // and an `answer` that used Calls() would deadlock.
          std::lock_guard lock(mu_);
          calls_.push_back({method, payload});
          return answer ? answer(method) : "";
        },
        idle);
    // When this fails the function returns with no thread started, which StopServer allows for.
    ASSERT_TRUE(server_->Listen(port_).ok());
    thread_ = std::thread([this] { server_->Serve(); });
  }
  // The order matters: Stop lets Serve end, join waits for it, and only then may the server it
  // runs on be destroyed. Calling it without a server does nothing.
  void StopServer() {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
  }
  std::vector<std::pair<std::string, std::string>> Calls() {
    std::lock_guard lock(mu_);
    // Returns a copy, since the service thread may still be adding to the list.
    return calls_;
  }
  // The argument lists the stand-in display was started with, one per start.
  std::vector<std::vector<std::string>> Starts() {
    // A "--" line opens a new start and the lines after it are that start's arguments: "--", a
    // port and a record give one start with two arguments. With no log file yet the list is empty.
    std::vector<std::vector<std::string>> out;
    std::ifstream in(dir_ / "oriaview-args.log");
    std::string line;
    while (std::getline(in, line)) {
      if (line == "--")
        out.emplace_back();
      else if (!out.empty())
        out.back().push_back(line);
    }
    return out;
  }
  void WaitForStarts(size_t n) {
    for (int i = 0; i < 300 && Starts().size() < n; ++i) std::this_thread::sleep_for(10ms);
  }
  void SetBill(model::SaleData bill) {
    // The link builds its payloads under the same lock, so it sees either the old bill or the new
    // one.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData = std::make_shared<model::SaleData>(std::move(bill));
  }
  // The amount is given separately and not worked out from quantity and price, as the link also
  // takes it from the line.
  static model::SaleFlow Line(const std::string& no, float qty, float price, float vip,
                              float amount) {
    model::SaleFlow l;
    l.ItemNo = no;
    l.ItemName = "商品" + no;
    l.SaleQnty = qty;
    l.SalePrice = price;
    l.VipPrice = vip;
    l.SaleMoney = amount;
    return l;
  }

  LinkOptions options_;
  int port_ = 0;
  // A display started outside the link, which the link does not remember; set so that TearDown
  // ends it. 0 means none.
  int other_ = 0;
  std::string privateKey_;
  std::unique_ptr<SubServer> server_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

TEST_F(LinkTest, TheFirstCallStartsTheDisplayWithPortAndStartRecordAndTheNextIsDelivered) {
  WriteConfig(R"({"BranchName":"样例门店","MerchantId":"M01","ProductID":"40","ProductType":"1",
                  "TenantName":"商户"})");
  ResetLink(options_);
  // Nothing listens on the port yet. The failed connection starts the display, and this call
  // itself is dropped, not retried.
  EndSell();
  WaitForStarts(1);
  auto starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  ASSERT_EQ(starts[0].size(), 2u);
  EXPECT_EQ(starts[0][0], options_.port);
  // The ordered type keeps the keys as they stand in the text, so the comparison below checks
  // their order as well.
  auto record = nlohmann::ordered_json::parse(starts[0][1]);
  std::vector<std::string> keys;
  for (auto& [k, v] : record.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ExePid", "branch_name", "lock_no", "product_id",
                                            "product_name", "product_type", "user_name"}));
  EXPECT_EQ(record["ExePid"], std::to_string(::getpid()));
  EXPECT_EQ(record["branch_name"], "样例门店");
  EXPECT_EQ(record["lock_no"], "M01");
  EXPECT_EQ(starts[0][1].find("PRIVATE"), std::string::npos) << "no key in the arguments";
  EXPECT_EQ(CurrentLinkState().failures, 1);
  EXPECT_NE(Log("Error").find("第1次连接副屏失败:"), std::string::npos);

  StartServer();
  EndPay();
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].first, "Sub.EndPay");
  OriaviewAction(true);
  EXPECT_EQ(Starts().size(), 1u) << "it runs: not started twice";
}

TEST_F(LinkTest, ADisplayStillStartingIsNotCountedAsAFailure) {
  // Ten seconds is far longer than the test runs, so the living child stays within its grace.
  options_.startGrace = 10s;
  ResetLink(options_);
  EndSell();  // nothing started yet: counted, and it starts the display
  WaitForStarts(1);
  for (int i = 0; i < 5; ++i) EndSell();
  EXPECT_EQ(CurrentLinkState().failures, 1);
  EXPECT_TRUE(CurrentLinkState().switchOn);
  EXPECT_EQ(Starts().size(), 1u);
}

// Failure counts 0, 1 and 2 each lead to a start attempt, which does nothing while the display
// runs. At 3 the switch is cleared instead and the count becomes 4.
TEST_F(LinkTest, TheFourthFailureSwitchesOffUntilAReloadTurnsItOnForOneMoreFailure) {
  const int started = [&] {
    EndSell();
    WaitForStarts(1);
    return CurrentLinkState().startedPid;
  }();
  for (int i = 0; i < 3; ++i) EndSell();
  EXPECT_EQ(CurrentLinkState().failures, 4);
  EXPECT_FALSE(CurrentLinkState().switchOn);
  EXPECT_NE(Log("Error").find("第4次连接副屏失败:"), std::string::npos);
  EndSell();
  // The switch is checked before the running display is looked up, so closing does nothing either.
  OriaviewAction(false);
  EXPECT_EQ(CurrentLinkState().failures, 4) << "switched off: no call is made";
  EXPECT_TRUE(alive(started)) << "switched off: nothing is closed";

  gfunc::SaleSettings reloaded;
  reloaded.double_module = true;
  // The link compares the loaded version by pointer, not by value. A fresh version therefore turns
  // the switch on again even if double_module was true before.
  gfunc::CurSaleParams.Store(reloaded);
  EXPECT_TRUE(CurrentLinkState().switchOn);
  EndSell();
  // A reload does not reset the counter: it stands at 4, which is not below 3, so this failure
  // clears the switch at once and makes it 5.
  EXPECT_EQ(CurrentLinkState().failures, 5);
  EXPECT_FALSE(CurrentLinkState().switchOn) << "the counter stands past three";
  EXPECT_EQ(Starts().size(), 1u);
}

TEST_F(LinkTest, AConnectionTheDisplayClosedWhileIdleIsReplacedWithoutLosingTheCall) {
  StartServer(1s);
  EndSell();
  // Longer than the service's idle limit of one second, so the kept connection is closed from the
  // far side before the next call.
  std::this_thread::sleep_for(1800ms);
  EndPay();
  ReadConfig();
  auto calls = Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].first, "Sub.EndPay");
  EXPECT_EQ(CurrentLinkState().failures, 0);
  // These characters occur in the failure texts of all six calls, so one search covers them.
  EXPECT_EQ(Log("Error").find("副屏发送"), std::string::npos);
}

TEST_F(LinkTest, AnErrorAnswerOrASilentDisplayDropsTheConnectionWithoutCounting) {
  // The display holds the call to read its settings until the test lets it answer.
  std::promise<void> letAnswer;
  // The handler is stored in a std::function, which must be copyable; a plain future is not.
  std::shared_future<void> answerLet = letAnswer.get_future().share();
  std::atomic<bool> answered{false};
  StartServer(60s, [answerLet, &answered](const std::string& method) -> std::string {
    // An error text in the reply makes the call fail and drops the connection. It is not counted,
    // because the display did answer.
    if (method == "Sub.SendPayData") return "解释付款数据错误";
    if (method == "Sub.ReadConfig") {
      // This waits with mu_ held, so the test must not use Calls() before it sets the promise.
      answerLet.wait();
      answered = true;
    }
    return "";
  });
  SendPayData(10, 10, 0, 10, 0);
  EXPECT_FALSE(CurrentLinkState().connected);
  EXPECT_NE(Log("Error").find("副屏发送付款数据失败:解释付款数据错误"), std::string::npos);
  ReadConfig();  // returns by its time-out: the display has not answered
  EXPECT_FALSE(answered.load()) << "the call waited for the silent display";
  EXPECT_NE(Log("Error").find("副屏发送读取参数失败:"), std::string::npos);
  letAnswer.set_value();
  for (int i = 0; i < 3000 && !answered.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(answered.load()) << "the display finished the held call";
  EndSell();
  EXPECT_TRUE(CurrentLinkState().connected);
  EXPECT_EQ(CurrentLinkState().failures, 0);
}

TEST_F(LinkTest, ADisplayProgramOfAnotherFolderIsNeitherCountedAsRunningNorClosed) {
  fs::create_directories(dir_ / "other");
  fs::copy_file(FAKE_ORIAVIEW, dir_ / "other" / "Oriaview");
  auto other =
      os::StartProgram((dir_ / "other" / "Oriaview").string(), {}, (dir_ / "other").string());
  ASSERT_TRUE(other.ok());
  // Started directly and not through the link, so the link can only meet it in the process list,
  // where its path differs from ours.
  other_ = other.value;
  OriaviewAction(true);
  WaitForStarts(1);
  ASSERT_EQ(Starts().size(), 1u) << "ours is started beside the other";
  const int ours = CurrentLinkState().startedPid;
  EXPECT_TRUE(alive(ours));
  OriaviewAction(false);
  // Closing waits for the killed child to be reaped before it returns; an unreaped one would still
  // look alive here.
  EXPECT_FALSE(alive(ours));
  EXPECT_EQ(CurrentLinkState().startedPid, 0) << "reaped";
  EXPECT_TRUE(alive(other_));
}

TEST_F(LinkTest, ADisplayThatDiedIsReapedAndStartedAgain) {
  OriaviewAction(true);
  WaitForStarts(1);
  const int first = CurrentLinkState().startedPid;
  os::KillProcess(first);
  // Until the killed child is reaped, the process list may still show it, and the link could take
  // it for a running display.
  for (int i = 0; i < 100 && os::ReapChild(first) == os::ChildState::Running; ++i)
    std::this_thread::sleep_for(10ms);
  OriaviewAction(true);
  WaitForStarts(2);
  EXPECT_EQ(Starts().size(), 2u);
}

TEST_F(LinkTest, TheBillThePaymentAndTheMemberArriveSealedAndAnEmptyBillEndsTheSale) {
  StartServer();
  model::SaleData bill;
  bill.SaleList = {Line("100001", 2, 5, 4.5f, 10), Line("100002", 1, 3, 0, 3)};
  bill.TotalAmt = 13;
  bill.RowIndex = 1;
  SetBill(bill);
  SendSellDataToViceOrEndSell();
  // Figures past what a float holds to the cent.
  SendPayData(170000.07, 170000.07, 0.5, 170000.08, 0.01);
  SendVipData();
  bill.VipSaleState = true;
  bill.CurVipData.Mobile = "13800001111";
  bill.CurVipData.VipName = "王小明";
  // The stored binary value lies slightly above 12.345, so two decimals give 12.35.
  bill.CurVipData.NowAccNum = 12.345;
  SetBill(bill);
  SendVipData();
  // A bill that exists but has no lines takes the same path as no bill at all: EndSell goes out in
  // place of the sale data.
  SetBill(model::SaleData{});
  SendSellDataToViceOrEndSell();

  auto calls = Calls();
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].first, "Sub.SendSellData");
  SellListData sell;
  ASSERT_TRUE(model::FromJsonText(calls[0].second, sell).ok()) << calls[0].second;
  ASSERT_EQ(sell.SellList.size(), 2u);
  EXPECT_EQ(sell.SellList[0].ItemQty, "2.00");
  EXPECT_EQ(sell.SellList[1].ItemAmt, "3.00");
  EXPECT_EQ(sell.RowIndex, 2);
  EXPECT_EQ(sell.TotalAmt, "13.00");
  PayData pay;
  ASSERT_TRUE(model::FromJsonText(calls[1].second, pay).ok());
  // Near 170000 a float moves in steps of 1/64, so 170000.07 would become 170000.0625 and print as
  // 170000.06. The text shows the figures stayed doubles all the way.
  EXPECT_EQ(
      model::ToJsonText(pay),
      R"({"TotalAmt":"170000.07","RecAmt":"170000.07","PreAmt":"0.50","RealAmt":"170000.08","OddAmt":"0.01"})");
  EXPECT_EQ(calls[2].second, R"({"VipId":"","VipName":"","VipAcc":""})");
  EXPECT_EQ(calls[3].second, R"({"VipId":"13800001111","VipName":"王小明","VipAcc":"12.35"})");
  EXPECT_EQ(calls[4].first, "Sub.EndSell") << "a bill without lines is never sent";
  EXPECT_EQ(calls[4].second, "");
}

TEST(BillPayload, FiguresFollowTheSignMemberPricesAndShowVip) {
  auto line = [](float qty, float price, float vip, float amount) {
    model::SaleFlow l;
    l.ItemNo = "1";
    l.SaleQnty = qty;
    l.SalePrice = price;
    l.VipPrice = vip;
    l.SaleMoney = amount;
    return l;
  };
  // Every case has one line of 2 at 5.00, amount 10.00. When the member price of 4.50 counts, the
  // member total is 2 × 4.50 = 9.00 and the saving 10.00 − 9.00 = 1.00; otherwise they are 10.00
  // and 0.00.
  struct Case {
    const char* name;
    // "B" negates the quantity, the line amount and the bill total. Prices and the member total
    // keep their sign, so the return case expects 10.00 beside -10.00.
    const char* way;
    // A member already on the bill hides the saving but does not change the figures.
    bool member;
    bool showVip;
    // 0 means the line has no member price; 6 is above the price of 5 and is ignored in the total.
    float vip;
    const char *qty, *amt, *total, *vipAmt, *vipPre;
    bool show;
  } cases[] = {
      {"return bill", "B", false, true, 0, "-2.00", "-10.00", "-10.00", "10.00", "0.00", false},
      {"member price counted", "A", false, true, 4.5f, "2.00", "10.00", "10.00", "9.00", "1.00",
       true},
      {"show_vip off", "A", false, false, 4.5f, "2.00", "10.00", "10.00", "10.00", "0.00", false},
      {"member on the bill", "A", true, true, 4.5f, "2.00", "10.00", "10.00", "9.00", "1.00",
       false},
      {"member price above the price", "A", false, true, 6, "2.00", "10.00", "10.00", "10.00",
       "0.00", false},
  };
  for (const auto& c : cases) {
    model::SaleData bill;
    bill.CurSaleWay = c.way;
    bill.VipSaleState = c.member;
    bill.SaleList = {line(2, 5, c.vip, 10)};
    bill.TotalAmt = 10;
    SellListData p = BillPayload(bill, 2, c.showVip);
    EXPECT_EQ(p.SellList[0].ItemQty, c.qty) << c.name;
    EXPECT_EQ(p.SellList[0].ItemAmt, c.amt) << c.name;
    EXPECT_EQ(p.SellList[0].ItemPrice, "5.00") << c.name;
    EXPECT_EQ(p.TotalAmt, c.total) << c.name;
    EXPECT_EQ(p.VipAmt, c.vipAmt) << c.name;
    EXPECT_EQ(p.VipPreAmt, c.vipPre) << c.name;
    EXPECT_EQ(p.ShowVipAmt, c.show) << c.name;
    EXPECT_EQ(p.RowIndex, 1) << c.name << ": line 0 is sent as 1";
    EXPECT_EQ(p.VipSaleState, c.member) << c.name;
  }
  model::SaleData weighed;
  weighed.SaleList = {line(1.5f, 1, 0, 1.5f)};
  EXPECT_EQ(BillPayload(weighed, 3, false).SellList[0].ItemQty, "1.500") << "quantity decimals";
  // Rounding first gives "-0.00"; the sign is dropped because no digit other than 0 is left. The
  // -2.50 below keeps its sign.
  EXPECT_EQ(NumberText(-0.001, 2), "0.00");
  EXPECT_EQ(NumberText(-2.5, 2), "-2.50");
}

TEST_F(LinkTest, CallsFromEightThreadsGoOneAtATimeAndAllArrive) {
  std::atomic<int> inFlight{0}, most{0};
  StartServer(60s, [&](const std::string&) -> std::string {
    int now = ++inFlight;
    int seen = most.load();
    // Raises `most` to the highest count seen. A failed exchange reloads `seen`, so the loop ends
    // once another thread has stored a value at least as high.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(1ms);
    --inFlight;
    return "";
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i) {
        // The odd sums alternate with the even ones, so each thread makes five sealed and five
        // plain calls.
        if ((t + i) % 2)
          SendPayData(static_cast<float>(t), static_cast<float>(i), 0, 0, 0);
        else
          EndPay();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(Calls().size(), 80u);
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(CurrentLinkState().failures, 0);
  // The loop walks a copy, so mu_ is not held here. EndPay is left out because its payload is
  // empty by design.
  for (const auto& [method, payload] : Calls())
    if (method == "Sub.SendPayData") {
      EXPECT_NE(payload, "") << "every envelope opens";
    }
}

}  // namespace
}  // namespace zavropos::oriaView
