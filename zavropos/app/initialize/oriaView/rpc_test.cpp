// The call framing over loopback: the till's client against the display's server.
#include "zavropos/app/initialize/oriaView/rpc.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace zavropos::oriaView {
namespace {

using namespace std::chrono_literals;

TEST(SubFraming, CallsAndRepliesDecodeOnlyWhenTheirMembersAreTexts) {
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {R"({"method":"Sub.EndSell","arg":""})", true},
      {R"({"method":"Sub.EndSell","arg":"x","extra":1})", true},
      {R"({"method":"Sub.EndSell"})", false},
      {R"({"method":1,"arg":""})", false},
      {R"({"method":"Sub.EndSell","arg":{}})", false},
      {R"(["Sub.EndSell",""])", false},
      {"{", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCall(c.body).ok(), c.ok) << c.body;
  auto call = ParseCall(CallBody("Sub.SendSellData", "{\"a\":\"甲\"}"));
  ASSERT_TRUE(call.ok());
  EXPECT_EQ(call->method, "Sub.SendSellData");
  EXPECT_EQ(call->arg, "{\"a\":\"甲\"}");
  EXPECT_EQ(*ParseReply(ReplyBody("", "")), "");
  EXPECT_EQ(ParseReply(ReplyBody("", "解释销售数据错误")).status().message(), "解释销售数据错误");
  EXPECT_FALSE(ParseReply("[]").ok());
}

class ServedTest : public ::testing::Test {
 protected:
  void Start(std::chrono::seconds idle = 60s) {
    server_ = std::make_unique<SubServer>(
        [this](const std::string& method, const std::string& arg) -> std::string {
          std::lock_guard lock(mu_);
          seen_.push_back(method + "|" + arg);
          return method == "Sub.Bad" ? "bad call" : "";
        },
        idle);
    ASSERT_TRUE(server_->Listen(0).ok());
    thread_ = std::thread([this] { server_->Serve(); });
  }
  void TearDown() override {
    if (server_) server_->Stop();
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  std::string Port() { return std::to_string(server_->Port()); }

  std::unique_ptr<SubServer> server_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> seen_;
};

TEST_F(ServedTest, OneConnectionCarriesManyCallsAndTheDisplaysErrorComesBack) {
  Start();
  auto c = SubClient::Connect(Port(), 1s);
  ASSERT_TRUE(c.ok()) << c.status().message();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE((*c)->Call("Sub.EndSell", std::to_string(i), 2s).ok());
  auto bad = (*c)->Call("Sub.Bad", "", 2s);
  EXPECT_EQ(bad.status().message(), "bad call");
  EXPECT_TRUE((*c)->Call("Sub.EndPay", "", 2s).ok()) << "an error answer leaves the framing sound";
  EXPECT_EQ(Seen().size(), 10u);
  EXPECT_FALSE((*c)->PeerClosed());
}

TEST_F(ServedTest, TheDisplayClosesASilentConnectionAndTheClientSeesIt) {
  Start(1s);
  auto c = SubClient::Connect(Port(), 1s);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE((*c)->Call("Sub.EndSell", "", 2s).ok());
  bool closed = false;
  for (int i = 0; i < 60 && !closed; ++i) {
    std::this_thread::sleep_for(100ms);
    closed = (*c)->PeerClosed();
  }
  EXPECT_TRUE(closed);
}

TEST_F(ServedTest, ASecondConnectionIsServedOnlyAfterTheFirstCloses) {
  Start();
  auto first = SubClient::Connect(Port(), 1s);
  ASSERT_TRUE((*first)->Call("Sub.EndSell", "1", 2s).ok());
  auto second = SubClient::Connect(Port(), 1s);
  ASSERT_TRUE(second.ok()) << "the kernel accepts it";
  EXPECT_FALSE((*second)->Call("Sub.EndSell", "2", 300ms).ok()) << "but nobody answers it yet";
  first->reset();
  auto third = SubClient::Connect(Port(), 1s);
  second->reset();
  EXPECT_TRUE((*third)->Call("Sub.EndSell", "3", 2s).ok());
}

TEST(SubClientFailures, ConnectingToNothingOrABadPortFailsWithinTheTimeOut) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SubClient::Connect("1", 500ms).ok());
  EXPECT_FALSE(SubClient::Connect("abc", 500ms).ok());
  EXPECT_FALSE(SubClient::Connect("70000", 500ms).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace zavropos::oriaView
