// The display's service against the till's client over loopback, with the fake page as its window:
// what reaches the pages, what the caller is told, and the settings it reads.
#include "oriaview/app/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "oriaview/app/guard.h"
#include "oriaview/app/pages.h"
#include "oriaview/app/state.h"
#include "platform/webshell/testing/fake_page.h"
#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gfunc/services_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/initialize/oriaView/envelope.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"
#include "zavropos/app/initialize/oriaView/rpc.h"

namespace zavropos::oriaview {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test runs the real service, server and client over a loopback connection, with a fake page
// that records what it receives, so a call can be checked from both ends. SetUp builds from the
// service outwards and TearDown starts with the client.
class ServiceTest : public gfunc::ServicesTest {
 protected:
  void SetUp() override {
    gfunc::ServicesTest::SetUp();
    work_ = dir_.string() + "/";
    // The key must exist before SubService is built, as its constructor reads the file; the public
    // half is kept to seal payloads as the till does.
    auto key = oriaView::EnsureDisplayKey(work_);
    ASSERT_TRUE(key.ok());
    publicKey_ = *oriaView::PublicKeyOf(*key);
    // The settings outlive a service and keep keys that a later file lacks, so rows of an earlier
    // test could show up here.
    ClearPosParams();
    SetArgs(ParseArguments({"20755", R"({"user_name":"起始商户","lock_no":"L9","ExePid":"1"})"}));
    SetWindowContext(&page_);
    service_ = std::make_unique<SubService>(work_, work_ + "pos.json");
    // If this call creates the secret file, the service built just before holds an empty cached
    // secret and reads the file at its next lookup.
    secret_ = *oriaView::EnsureDisplaySecret(work_);
    server_ = std::make_unique<oriaView::SubServer>(
        [this](const std::string& m, const std::string& a) { return service_->Handle(m, a); },
        [this] { return service_->Secret(); });
    // Port 0 lets the system pick a free port, which Port() then gives to the client.
    ASSERT_TRUE(server_->Listen(0).ok());
    thread_ = std::thread([this] { server_->Serve(); });
    auto connected = oriaView::SubClient::Connect(std::to_string(server_->Port()), 1s, secret_);
    ASSERT_TRUE(connected.ok());
    client_ = std::move(*connected);
  }
  void TearDown() override {
    // The order matters: the server is stopped before the join, which waits for Serve to return,
    // and the window context is cleared once no call can use page_ any more.
    client_.reset();
    server_->Stop();
    thread_.join();
    SetWindowContext(nullptr);
    gfunc::ServicesTest::TearDown();
  }
  Result<std::string> Call(const std::string& method, const std::string& arg) {
    return client_->Call(method, arg, 2s);
  }
  std::string Sealed(const std::string& payload) {
    return model::ToJsonText(oriaView::Encrypt(payload, publicKey_));
  }
  // The CallFunc events the page has received: (FuncId, Data).
  std::vector<std::pair<std::string, model::Json>> Events() {
    std::vector<std::pair<std::string, model::Json>> out;
    for (const auto& [name, args] : page_.Received()) {
      EXPECT_EQ(name, "CallFunc");
      EXPECT_EQ(args[0]["CallBackName"], "");
      out.emplace_back(args[0]["FuncId"].get<std::string>(), args[0]["Data"]);
    }
    return out;
  }
  // Sending does not wait for the page, so a reply can arrive before its event; tests wait for a
  // count before they call Events.
  void WaitEvents(size_t n) { page_.WaitReceived(n); }

  std::string work_, publicKey_, secret_;
  webshell::testing::FakePage page_;
  // Declared before the server, whose callbacks use it, so it is destroyed after it.
  std::unique_ptr<SubService> service_;
  std::unique_ptr<oriaView::SubServer> server_;
  std::thread thread_;
  std::unique_ptr<oriaView::SubClient> client_;
};

TEST_F(ServiceTest, EachMethodHandsItsPayloadToThePagesAndRepliesWithAnEmptyText) {
  const std::string bill =
      R"({"SellList":[{"ItemNo":"1","ItemName":"苹果","ItemQty":"2.00","ItemPrice":"5.00","VipPrice":"4.50","ItemAmt":"10.00","ItemPicPath":""}],"VipSaleState":false,"RowIndex":1,"TotalAmt":"10.00","VipAmt":"9.00","VipPreAmt":"1.00","ShowVipAmt":true})";
  EXPECT_EQ(*Call("Sub.SendSellData", Sealed(bill)), "");
  EXPECT_EQ(
      *Call(
          "Sub.SendPayData",
          Sealed(
              R"({"TotalAmt":"10.00","RecAmt":"10.00","PreAmt":"0.00","RealAmt":"10.00","OddAmt":"0.00"})")),
      "");
  EXPECT_EQ(*Call("Sub.SendVipData",
                  Sealed(R"({"VipId":"13800001111","VipName":"王小明","VipAcc":"1.00"})")),
            "");
  EXPECT_EQ(*Call("Sub.EndPay", "anything"), "");
  EXPECT_EQ(*Call("Sub.EndSell", ""), "");
  WaitEvents(5);
  auto events = Events();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].first, "sale");
  // The bill is read into SellListData and written out again on its way, so equal texts show that
  // no field was lost or renamed.
  EXPECT_EQ(events[0].second.dump(), model::Json::parse(bill).dump()) << "sent on with its keys";
  EXPECT_EQ(events[1].first, "pay");
  EXPECT_EQ(events[1].second["RecAmt"], "10.00");
  EXPECT_EQ(events[2].first, "vip");
  EXPECT_EQ(events[2].second["VipName"], "王小明");
  EXPECT_EQ(events[3].first, "endpay");
  EXPECT_EQ(events[3].second, "");
  EXPECT_EQ(events[4].first, "endsell");
}

TEST_F(ServiceTest, PayloadsThatCannotBeOpenedOrReadFailTheCallAndTellThePagesNothing) {
  auto otherDir = dir_ / "other";
  fs::create_directories(otherDir);
  // A key of another folder makes a well-formed envelope that this display's key cannot open.
  auto otherKey = *oriaView::PublicKeyOf(*oriaView::EnsureDisplayKey(otherDir.string() + "/"));
  struct Case {
    // log is the text expected in the error log; an empty one skips that check, as for the unknown
    // method.
    std::string name, method, arg, log;
  } cases[] = {
      {"sealed for another display", "Sub.SendSellData",
       model::ToJsonText(oriaView::Encrypt(R"({"TotalAmt":"1"})", otherKey)), "Rsa解密错误,"},
      {"not an envelope", "Sub.SendSellData", "{", "解密数据错误1,"},
      {"a number for a text", "Sub.SendPayData", Sealed(R"({"TotalAmt":5})"), "解释付款数据错误:"},
      {"a list of lines that is no list", "Sub.SendSellData", Sealed(R"({"SellList":"x"})"),
       "解释销售数据错误:"},
      {"not JSON inside", "Sub.SendVipData", Sealed("VipId=1"), "解释会员数据错误:"},
      {"no such method", "Sub.Nothing", "", ""},
  };
  for (const auto& c : cases) {
    auto r = Call(c.method, c.arg);
    EXPECT_FALSE(r.ok()) << c.name;
    EXPECT_FALSE(r.status().message().empty()) << c.name;
    if (!c.log.empty()) {
      EXPECT_NE(Log("Error").find(c.log), std::string::npos) << c.name;
    }
  }
  EXPECT_NE(Log("Error").find("解释销售数据错误:"), std::string::npos)
      << "a bill sealed for another display is reported as unreadable";
  EXPECT_TRUE(Call("Sub.EndSell", "").ok()) << "the connection goes on";
  // EndSell is sent last, so an event from one of the refused calls would have come before it and
  // made the count larger.
  WaitEvents(1);
  EXPECT_EQ(Events().size(), 1u) << "only the end of the sale reached the pages";
}

TEST_F(ServiceTest, ACallWithoutTheFoldersSecretIsRefusedAndTheDisplayStaysAsItWas) {
  EXPECT_EQ(*Call("Sub.EndPay", ""), "");
  WaitEvents(1);
  auto stranger =
      oriaView::SubClient::Connect(std::to_string(server_->Port()), 1s, std::string(64, '0'));
  // Connecting succeeds without the right secret; the refusal comes with the call.
  ASSERT_TRUE(stranger.ok());
  EXPECT_FALSE((*stranger)->Call("Sub.EndSell", "", 2s).ok());
  EXPECT_EQ(*Call("Sub.EndPay", ""), "") << "the till's own connection is still served";
  // The second EndPay follows the refused EndSell, so a leaked "endsell" would stand between the
  // two events.
  WaitEvents(2);
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "endpay");
  EXPECT_EQ(events[1].first, "endpay") << "the stranger's EndSell never reached the page";
  EXPECT_NE(Log("Error").find("副屏拒绝调用:a call without the link's MAC"), std::string::npos);
}

TEST_F(ServiceTest, ANewKeyFileIsReadAtTheNextCall) {
  // Removing the file makes EnsureDisplayKey create a new key. The running service is not told:
  // its next privateKey() call sees another stamp and reads the file again.
  fs::remove(oriaView::KeyFilePath(work_));
  auto fresh = oriaView::EnsureDisplayKey(work_);
  EXPECT_TRUE(Call("Sub.SendVipData", model::ToJsonText(oriaView::Encrypt(
                                          R"({"VipId":"1"})", *oriaView::PublicKeyOf(*fresh))))
                  .ok());
}

TEST_F(ServiceTest, ReadConfigSendsTheFileRowsBeforeTheStartValuesAndKeepsRemovedKeys) {
  std::ofstream(dir_ / "pos.json") << R"({"pos":{"show_item_list":"1","user_name":"文件商户"}})";
  EXPECT_TRUE(Call("Sub.ReadConfig", "ignored").ok());
  // The second file drops show_item_list and user_name, so their setting rows below can only come
  // from the first read.
  std::ofstream(dir_ / "pos.json", std::ios::trunc) << R"({"pos":{"advert":"欢迎"}})";
  EXPECT_TRUE(Call("Sub.ReadConfig", "").ok());
  WaitEvents(2);
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].first, "initparam");
  // The second event holds 3 setting rows in key order, then the 6 start values, 9 in all; start
  // values that the record does not give are listed as well.
  const model::Json rows = events[1].second;
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r["SysVarId"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"advert", "show_item_list", "user_name", "product_type",
                                           "product_id", "branch_name", "user_name", "product_name",
                                           "lock_no"}));
  EXPECT_EQ(rows[1]["SysVarValue"], "1") << "a key gone from the file keeps its value";
  EXPECT_EQ(rows[2]["SysVarValue"], "文件商户");
  // Index 6 is the start value: 3 setting rows, then product_type, product_id and branch_name come
  // before it.
  EXPECT_EQ(rows[6]["SysVarValue"], "起始商户");
  EXPECT_EQ(rows[0]["IsChanged"], false);
}

TEST_F(ServiceTest, ReadingTheSettingsNeverEmptiesOrWritesPosJson) {
  fs::remove(dir_ / "pos.json");
  InitConfig(work_ + "pos.json");
  std::ifstream made(dir_ / "pos.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(made), {}), "{}") << "made when missing";
  const std::string text = R"({"pos":{"logo":"resource\\a.png"}})";
  std::ofstream(dir_ / "pos.json", std::ios::trunc) << text;
  // Taken after the test's own write, so a write by InitConfig would show as a later time even
  // with the same content.
  const auto before = fs::last_write_time(dir_ / "pos.json");
  InitConfig(work_ + "pos.json");
  std::ifstream kept(dir_ / "pos.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), text);
  EXPECT_EQ(fs::last_write_time(dir_ / "pos.json"), before);
  // In the raw JSON text the two backslashes are an escape for one, which is what the value holds.
  EXPECT_EQ(PosParam("logo"), "resource\\a.png");
  std::ofstream(dir_ / "pos.json", std::ios::trunc) << "{broken";
  InitConfig(work_ + "pos.json");
  EXPECT_EQ(PosParam("logo"), "resource\\a.png") << "a broken file keeps what was read";
  EXPECT_NE(Log("Error").find("POS配置文件初始化错误!,"), std::string::npos);
}

TEST_F(ServiceTest, AFailureInATaskIsReportedOnceWithTheTillsIdentityAndTheProgramGoesOn) {
  fakes::MakerServiceFake maker;
  nlohmann::ordered_json cfg = {{"MakerServiceBase", maker.BaseUrl()},
                                {"MakerPublicKey", maker.PublicKeyPem()}};
  // Both this file and the arguments must be in place before InstallCrashReport, which copies the
  // service's address, its key and the till's identity once.
  std::ofstream(dir_ / "config.json", std::ios::trunc) << cfg.dump();
  SetArgs(ParseArguments(
      {"20755",
       R"({"lock_no":"M7","product_id":"40","product_name":"棠舟V","user_name":"商户甲","ExePid":"1"})"}));
  InstallCrashReport(work_);
  std::atomic<bool> after{false};
  GoGuarded([] { throw std::runtime_error("副屏任务出错"); });
  GoGuarded([&] { after = true; });
  ASSERT_TRUE(maker.WaitForRequests(1, 10s));
  // The pause gives a second, unwanted report time to arrive and the other task time to finish.
  std::this_thread::sleep_for(200ms);
  auto requests = maker.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/api/Panic");
  EXPECT_EQ(requests[0].error, "");
  EXPECT_EQ(requests[0].record["ID"], "M7");
  EXPECT_EQ(requests[0].record["ProductId"], "40");
  EXPECT_EQ(requests[0].record["UserName"], "商户甲");
  EXPECT_NE(requests[0].record["Logs"].get<std::string>().find("副屏任务出错"), std::string::npos);
  EXPECT_TRUE(after.load());
  EXPECT_TRUE(Call("Sub.EndSell", "").ok()) << "the service still answers";
}

}  // namespace
}  // namespace zavropos::oriaview
