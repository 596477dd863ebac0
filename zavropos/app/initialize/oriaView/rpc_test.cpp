// The call framing over loopback: the till's client against the display's server, the link
// secret on both ends, and connections that would hold the display up.
#include "zavropos/app/initialize/oriaView/rpc.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

int rawConnect(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Waits, within a generous bound, until the peer has closed fd; what arrives before is returned.
std::string readUntilClosed(int fd) {
  std::string in;
  char buf[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 30000) <= 0) return in + "<still open>";
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return in;
    in.append(buf, static_cast<size_t>(n));
  }
}

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

class ServedTest : public ::testing::Test {
 protected:
  void Start(SubServer::Limits limits = {}, std::string secret = kSecret) {
    server_ = std::make_unique<SubServer>(
        [this](const std::string& method, const std::string& arg) -> std::string {
          std::lock_guard lock(mu_);
          seen_.push_back(method + "|" + arg);
          return method == "Sub.Bad" ? "bad call" : "";
        },
        [secret] { return secret; }, limits);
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
  std::unique_ptr<SubClient> Client(std::string secret = kSecret) {
    auto c = SubClient::Connect(Port(), 1s, std::move(secret));
    EXPECT_TRUE(c.ok()) << c.status().message();
    return c.ok() ? std::move(*c) : nullptr;
  }

  std::unique_ptr<SubServer> server_;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> seen_;
};

TEST_F(ServedTest, OneConnectionCarriesManyCallsAndTheDisplaysErrorComesBack) {
  Start();
  auto c = Client();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(c->Call("Sub.EndSell", std::to_string(i), 5s).ok());
  auto bad = c->Call("Sub.Bad", "", 5s);
  EXPECT_EQ(bad.status().message(), "bad call");
  EXPECT_TRUE(c->Call("Sub.EndPay", "", 5s).ok()) << "an error answer leaves the framing sound";
  EXPECT_EQ(Seen().size(), 10u);
  EXPECT_FALSE(c->PeerClosed());
}

TEST_F(ServedTest, TheDisplayClosesASilentConnectionAndTheClientSeesIt) {
  SubServer::Limits limits;
  limits.idle = 300ms;
  Start(limits);
  auto c = Client();
  ASSERT_TRUE(c->Call("Sub.EndSell", "", 5s).ok());
  bool closed = false;
  for (int i = 0; i < 300 && !closed; ++i) {
    std::this_thread::sleep_for(100ms);
    closed = c->PeerClosed();
  }
  EXPECT_TRUE(closed);
}

TEST_F(ServedTest, ACallWithoutTheLinksMacIsRefusedAndNeverReachesTheMethods) {
  Start();
  auto stranger = Client(std::string(64, 'f'));
  auto refused = stranger->Call("Sub.EndSell", "", 5s);
  EXPECT_EQ(refused.status().message(), kUnprovenReply) << "a refusal carries no proof either";
  for (const char* auth : {"", "X-Sub-Auth: abc\r\n", "X-Sub-Auth: abc.0123\r\n"}) {
    int fd = rawConnect(server_->Port());
    ASSERT_GE(fd, 0);
    const std::string body = CallBody("Sub.EndSell", "");
    const std::string request = "POST /Sub HTTP/1.1\r\n" + std::string(auth) +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                body;
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    EXPECT_THAT(readUntilClosed(fd), ::testing::StartsWith("HTTP/1.1 403")) << auth;
    ::close(fd);
  }
  EXPECT_TRUE(Seen().empty());
  EXPECT_TRUE(Client()->Call("Sub.EndPay", "", 5s).ok()) << "the till is still served";
}

TEST_F(ServedTest, AServerWithoutTheSecretIsNotTakenForTheDisplay) {
  Start({}, std::string(64, 'e'));
  auto c = Client();
  EXPECT_EQ(c->Call("Sub.EndSell", "", 5s).status().message(), kUnprovenReply);

  // Something else on the port that answers every call with success.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof sa;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
  std::thread impostor([listener] {
    int fd = ::accept(listener, nullptr, nullptr);
    char buf[4096];
    (void)::recv(fd, buf, sizeof buf, 0);
    const std::string ok = ReplyBody("", "");
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(ok.size()) +
                               "\r\n\r\n" + ok;
    (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(fd);
  });
  auto fake = SubClient::Connect(std::to_string(ntohs(sa.sin_port)), 1s, kSecret);
  ASSERT_TRUE(fake.ok());
  EXPECT_EQ((*fake)->Call("Sub.EndSell", "", 5s).status().message(), kUnprovenReply);
  impostor.join();
  ::close(listener);
}

TEST_F(ServedTest, SilentTricklingOrCrowdingConnectionsHoldNoCallUpAndAreClosed) {
  SubServer::Limits limits;
  limits.request = 500ms;
  limits.connections = 4;
  Start(limits);
  int silent = rawConnect(server_->Port());
  int trickling = rawConnect(server_->Port());
  ASSERT_GE(silent, 0);
  ASSERT_GE(trickling, 0);
  ASSERT_EQ(::send(trickling, "POST /Sub HTTP/1.1\r\nContent-Le", 31, MSG_NOSIGNAL), 31);
  std::vector<int> crowd;
  for (int i = 0; i < 6; ++i) crowd.push_back(rawConnect(server_->Port()));
  auto c = Client();
  EXPECT_TRUE(c->Call("Sub.EndSell", "", 5s).ok());
  EXPECT_EQ(readUntilClosed(silent), "") << "closed at its request limit";
  EXPECT_EQ(readUntilClosed(trickling), "");
  for (int fd : crowd) {
    EXPECT_EQ(readUntilClosed(fd), "");
    ::close(fd);
  }
  ::close(silent);
  ::close(trickling);
  EXPECT_TRUE(c->Call("Sub.EndPay", "", 5s).ok()) << "the proven connection stays";
  EXPECT_EQ(Seen().size(), 2u);
}

TEST(SubClientFailures, ConnectingToNothingOrABadPortFailsWithinTheTimeOut) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SubClient::Connect("1", 500ms, kSecret).ok());
  EXPECT_FALSE(SubClient::Connect("abc", 500ms, kSecret).ok());
  EXPECT_FALSE(SubClient::Connect("70000", 500ms, kSecret).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

}  // namespace
}  // namespace zavropos::oriaView
