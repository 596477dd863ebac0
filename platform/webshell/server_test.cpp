// The server over real loopback HTTP with the wire-protocol test page: the checks that keep
// other processes and pages out, calls answered on the stream, events both ways, no deadlock
// with a browser's six connections, the release of waits when the stream closes, the files.
#include "platform/webshell/server.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <future>

#include "platform/webshell/bind.h"
#include "platform/webshell/headless_window.h"
#include "platform/webshell/testing/http_page.h"
#include "platform/webshell/window.h"
#include "zavro_embed/embed_sample.h"
#include "zavro_embed/webshell_js.h"

namespace zavropos::webshell {
namespace {

using ::testing::HasSubstr;
using testing::HttpPage;

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Methods methods;
    methods["Greet"] = MakeMethod([this](std::string name) {
      ++greets;
      return "Hello " + name + ", It's show time!";
    });
    methods["Count"] = MakeMethod([this](int n, bool flag) {
      ++counts;
      return n + (flag ? 1 : 0);
    });
    // Waits for the page's answer to the event it sends, as a dialog does.
    methods["Ask"] = MakeMethod([this](std::string answerName) {
      std::promise<Result<Json>> answer;
      hub.Once(answerName, [&](const Result<Json>& r) { answer.set_value(r); });
      hub.Emit("ask", Json::array({answerName}));
      Result<Json> got = answer.get_future().get();
      if (!got.ok()) {
        released.set_value(got.status().message());
        return Json("released");
      }
      return (*got)[0];
    });
    methods["Burst"] = MakeMethod([this](int n) {
      for (int i = 0; i < n; ++i) hub.Emit("tick", Json::array({i}));
      return n;
    });
    methods["Throw"] = MakeMethod([]() -> int { throw std::runtime_error("broken"); });
    registry.Bind({"test", "T", methods, {}});

    ServerOptions o;
    Adjust(o);
    o.port = 0;
    o.assets = {zavro_embed::embed_sample(), zavro_embed::webshell_js()};
    o.heartbeat = std::chrono::milliseconds(20);
    o.fallback = [this](const FallbackRequest& req, FallbackResponse& res) {
      std::lock_guard lock(fallbackMutex);
      fallbackPaths.push_back(req.path + "|" + req.query);
      res.status = 400;
      res.body = "no " + req.path;
    };
    o.window = [this](const std::string& cmd, const Json& args) {
      return RunWindowCommand(window, cmd, args);
    };
    server = std::make_unique<Server>(o, registry, hub, tasks);
    ASSERT_TRUE(server->Start().ok());
  }

  virtual void Adjust(ServerOptions&) {}

  void TearDown() override {
    server->Stop();
    hub.ReleaseAll("test over");
    tasks.WaitIdle();
  }

  std::unique_ptr<HttpPage> openPage(int connections = 6) {
    auto page = std::make_unique<HttpPage>(server->Port(), server->Token(), connections);
    EXPECT_TRUE(page->Open().ok());
    return page;
  }

  std::pair<int, std::string> rawPost(const std::string& path, const httplib::Headers& headers,
                                      const std::string& body) {
    httplib::Client cli("127.0.0.1", server->Port());
    auto res = cli.Post(path, headers, body, "application/json");
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  }

  Registry registry;
  Tasks tasks;
  EventHub hub{tasks, EventHub::Options{std::chrono::milliseconds(100), 4096}};
  HeadlessWindow window;
  std::unique_ptr<Server> server;
  std::atomic<int> greets{0}, counts{0};
  std::promise<std::string> released;
  std::mutex fallbackMutex;
  std::vector<std::string> fallbackPaths;
};

TEST_F(ServerTest, RequestsWithoutTheTokenOrFromElsewhereAreRefusedAndRunNoMethod) {
  auto page = openPage();
  const std::string call = R"({"id":1,"method":"test.T.Greet","args":["x"]})";
  const std::string host = "127.0.0.1:" + std::to_string(server->Port());
  struct Row {
    const char* what;
    httplib::Headers headers;
    int status;
  };
  const Row rows[] = {
      {"no cookie", {}, 403},
      {"wrong token", {{"Cookie", server->CookieName() + "=0123"}}, 403},
      {"another host",
       {{"Cookie", page->Cookie()}, {"Host", "localhost:" + std::to_string(server->Port())}},
       403},
      {"rebound name",
       {{"Cookie", page->Cookie()}, {"Host", "evil.example:" + std::to_string(server->Port())}},
       403},
      {"another origin", {{"Cookie", page->Cookie()}, {"Origin", "http://evil.example"}}, 403},
      {"another port", {{"Cookie", page->Cookie()}, {"Origin", "http://127.0.0.1:1"}}, 403},
      {"cross-site fetch", {{"Cookie", page->Cookie()}, {"Sec-Fetch-Site", "cross-site"}}, 403},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(rawPost("/bridge/call", row.headers, call).first, row.status) << row.what;
  }
  EXPECT_EQ(page->Get("/?token=wrong").first, 403);
  EXPECT_EQ(greets, 0);
  // The same call with the cookie, from the page's own origin, runs.
  auto ok = rawPost(
      "/bridge/call",
      {{"Cookie", page->Cookie()}, {"Origin", server->Origin()}, {"Sec-Fetch-Site", "same-origin"}},
      call);
  EXPECT_EQ(ok.first, 202);
  EXPECT_EQ(ok.second, R"({"accepted":true})");
  tasks.WaitIdle();
  EXPECT_EQ(greets, 1);
}

TEST_F(ServerTest, TheStartAddressSwapsTheTokenForAStrictHttpOnlyCookie) {
  httplib::Client cli("127.0.0.1", server->Port());
  auto res = cli.Get("/?token=" + server->Token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "/");
  EXPECT_EQ(res->get_header_value("Set-Cookie"),
            server->CookieName() + "=" + server->Token() + "; Path=/; HttpOnly; SameSite=Strict");
}

TEST_F(ServerTest, ACallIsAcceptedAndItsResultComesOnTheStream) {
  auto page = openPage();
  EXPECT_EQ(page->Call("test.T.Greet", Json::array({"x"})).get(),
            (Json{{"id", 1}, {"ok", true}, {"value", "Hello x, It's show time!"}}));
  auto failed = page->Call("test.T.Throw", Json::array()).get();
  EXPECT_EQ(failed["ok"], false);
  EXPECT_THAT(failed["error"].get<std::string>(), HasSubstr("broken"));
}

TEST_F(ServerTest, UnknownMethodWrongArityAndWrongTypeAreRefusedBeforeRunning) {
  auto page = openPage();
  struct Row {
    const char* method;
    Json args;
    const char* why;
  };
  const Row rows[] = {
      {"test.T.Nope", Json::array(), "unknown method test.T.Nope"},
      {"test.T.Count", Json::array({1}), "takes 2 arguments, got 1"},
      {"test.T.Count", Json::array({1, true, 3}), "takes 2 arguments, got 3"},
      {"test.T.Count", Json::array({"1", true}), "argument 1 of test.T.Count must be a integer"},
      {"test.T.Count", Json::array({1, "yes"}), "argument 2 of test.T.Count must be a boolean"},
  };
  for (const auto& row : rows) {
    Json got = page->Call(row.method, row.args).get();
    EXPECT_EQ(got["refused"], 400) << row.method;
    EXPECT_THAT(got["error"].get<std::string>(), HasSubstr(row.why));
  }
  EXPECT_EQ(page->Call("test.T.Count", Json::array({1, true})).get()["value"], 2);
  EXPECT_EQ(counts, 1);
  EXPECT_EQ(rawPost("/bridge/call", {{"Cookie", page->Cookie()}}, "not json").first, 400);
}

TEST_F(ServerTest, AWaitingMethodNeverHoldsUpTwentyOthersOnSixConnections) {
  auto page = openPage(6);
  page->On("ask", [](const Json&) {});  // the page shows its dialog and waits for the cashier
  auto waiting = page->Call("test.T.Ask", Json::array({"CallBack42"}));
  page->WaitEvents(1);
  std::vector<std::shared_future<Json>> others(20);
  std::vector<std::thread> callers;
  for (int i = 0; i < 20; ++i) {
    callers.emplace_back([&, i] {
      others[i] = page->Call("test.T.Count", Json::array({i, false}));
    });
  }
  for (auto& t : callers) t.join();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(others[i].get()["value"], i);
  EXPECT_EQ(page->Emit("CallBack42", Json::array({{{"Code", 200}, {"Msg", "确定"}}})), 204);
  EXPECT_EQ(waiting.get()["value"], (Json{{"Code", 200}, {"Msg", "确定"}}));
  // A second answer on the same name finds nobody.
  EXPECT_EQ(page->Emit("CallBack42", Json::array({{{"Code", 400}}})), 204);
}

TEST_F(ServerTest, AThousandEventsArriveInOrder) {
  auto page = openPage();
  EXPECT_EQ(page->Call("test.T.Burst", Json::array({1000})).get()["value"], 1000);
  auto events = page->WaitEvents(1000);
  ASSERT_EQ(events.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(events[i].first, "tick");
    ASSERT_EQ(events[i].second, Json::array({i})) << i;
  }
}

TEST_F(ServerTest, ClosingTheEventStreamReleasesAPendingWaitWithAFailure) {
  auto page = openPage();
  page->On("ask", [](const Json&) {});
  page->Call("test.T.Ask", Json::array({"CallBack7"}));
  page->WaitEvents(1);
  page->CloseStream();
  EXPECT_EQ(released.get_future().get(), kPagesGone);
}

TEST_F(ServerTest, EventsFromThePagesNeedANameAndAnArray) {
  auto page = openPage();
  EXPECT_EQ(rawPost("/bridge/emit", {{"Cookie", page->Cookie()}}, R"({"data":[]})").first, 400);
  EXPECT_EQ(rawPost("/bridge/emit", {{"Cookie", page->Cookie()}}, "[1]").first, 400);
  EXPECT_EQ(
      rawPost("/bridge/emit", {{"Cookie", page->Cookie()}}, R"({"name":"x","data":[1]})").first,
      204);
}

TEST_F(ServerTest, WindowCommandsAreAnsweredFromTheWindow) {
  auto page = openPage();
  EXPECT_EQ(page->Window("isMaximised", Json::array()),
            std::make_pair(200, Json{{"value", false}}));
  EXPECT_EQ(page->Window("maximise", Json::array()).first, 200);
  EXPECT_EQ(page->Window("isMaximised", Json::array()), std::make_pair(200, Json{{"value", true}}));
  EXPECT_EQ(page->Window("setSize", Json::array({160, 80})).first, 200);
  EXPECT_EQ(window.GetState().width, 160);
  EXPECT_EQ(page->Window("openURL", Json::array({"file:///etc/passwd"})).first, 400);
  EXPECT_EQ(page->Window("setSize", Json::array({"a"})).first, 400);
  EXPECT_EQ(page->Window("explode", Json::array()).first, 400);
}

TEST_F(ServerTest, EmbeddedFilesRoutesAndTheFallback) {
  auto page = openPage();
  httplib::Client cli("127.0.0.1", server->Port());
  httplib::Headers cookie{{"Cookie", page->Cookie()}};
  for (const char* path : {"/", "/index.html", "/login", "/sale/screen"}) {
    auto res = cli.Get(path, cookie);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->body, "<!doctype html><title>t</title>") << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "script-src 'self'");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  }
  auto css = cli.Get("/sub/style.css", cookie);
  ASSERT_TRUE(css);
  EXPECT_EQ(css->get_header_value("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(css->get_header_value("Content-Security-Policy"), "");
  auto js = cli.Get("/webshell/bridge.js", cookie);
  ASSERT_TRUE(js);
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_THAT(js->body, HasSubstr("export function call("));

  auto missing = cli.Get("/ItemImage/%E5%9B%BE.png?v=1", cookie);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 400);
  EXPECT_EQ(missing->get_header_value("X-Content-Type-Options"), "nosniff");
  std::lock_guard lock(fallbackMutex);
  ASSERT_EQ(fallbackPaths.size(), 1u);
  EXPECT_EQ(fallbackPaths[0], "/ItemImage/%E5%9B%BE.png|v=1");
}

TEST_F(ServerTest, FilesAreAnsweredFromTheirStoredFormsAndNothingElseIsCompressed) {
  auto page = openPage();
  httplib::Client cli("127.0.0.1", server->Port());
  cli.set_decompress(false);
  const Asset* css = zavro_embed::embed_sample().Find("sub/style.css");
  struct Row {
    const char* accept;
    const char* encoding;
    std::string_view body;
  };
  const Row rows[] = {
      {"gzip, deflate, br", "br", css->brotli},
      {"gzip", "gzip", css->gzip},
      {"br;q=0, gzip;q=0.5", "gzip", css->gzip},
      {"identity", "", css->data},
      {"", "", css->data},
  };
  for (const auto& row : rows) {
    httplib::Headers headers{{"Cookie", page->Cookie()}};
    if (*row.accept) headers.emplace("Accept-Encoding", row.accept);
    auto res = cli.Get("/sub/style.css", headers);
    ASSERT_TRUE(res) << row.accept;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), row.encoding) << row.accept;
    EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding") << row.accept;
    EXPECT_EQ(res->body, row.body) << row.accept;
  }
  // index.html keeps its own headers in its compressed form.
  auto index = cli.Get("/", {{"Cookie", page->Cookie()}, {"Accept-Encoding", "br"}});
  ASSERT_TRUE(index);
  EXPECT_EQ(index->get_header_value("Content-Encoding"), "br");
  EXPECT_EQ(index->get_header_value("Content-Security-Policy"), "script-src 'self'");
  // Answers without stored forms go out as they are.
  auto png = cli.Get("/sub/bin.png", {{"Cookie", page->Cookie()}, {"Accept-Encoding", "gzip, br"}});
  ASSERT_TRUE(png);
  EXPECT_EQ(png->get_header_value("Content-Encoding"), "");
  auto call =
      cli.Post("/bridge/call", {{"Cookie", page->Cookie()}, {"Accept-Encoding", "gzip, br"}},
               R"({"id":9,"method":"test.T.Count","args":[1,false]})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->get_header_value("Content-Encoding"), "");
  EXPECT_EQ(call->body, R"({"accepted":true})");
}

// Raw sockets, for clients no browser would be.

int connectTo(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(size_t(n));
  }
  return true;
}

// What the server sends until it holds `text` (when one is given), the server closes the
// connection, or a minute passes.
std::string readUntil(int fd, std::string_view text) {
  std::string got;
  char buf[4096];
  for (int waited = 0; waited < 600 && (text.empty() || got.find(text) == std::string::npos);) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) == 0) {
      ++waited;
      continue;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, size_t(n));
  }
  return got;
}

// What the server sends until it closes the connection (or a minute passes: a failure).
std::string readUntilClosed(int fd) { return readUntil(fd, {}); }

// Whether what the server sent holds `text` before it closed the connection or a minute passed.
bool readUntilSeen(int fd, std::string_view text) {
  return readUntil(fd, text).find(text) != std::string::npos;
}

long residentKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

std::string gzipped(const std::string& plain) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, plain.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = uInt(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Short limits, so the tests see them act.
class ServerLimitsTest : public ServerTest {
 protected:
  void Adjust(ServerOptions& o) override {
    o.limits.requestTimeout = std::chrono::milliseconds(1500);
    o.limits.keepAliveTimeout = std::chrono::milliseconds(300);
    o.limits.maxBodyBytes = 1u << 20;
    o.limits.maxConnections = maxConnections;
  }
  int maxConnections = 256;

  std::string post(const std::string& path, const std::string& extraHeaders) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) +
           "\r\nCookie: " + cookie + "\r\nContent-Type: application/json\r\n" + extraHeaders +
           "\r\n";
  }
  std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find('\r')); }

  std::string cookie;
};

TEST_F(ServerLimitsTest, TwoHundredSlowClientsAreCutWhileThePageIsAnswered) {
  std::vector<int> slow;
  for (int i = 0; i < 200; ++i) {
    int fd = connectTo(server->Port());
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  const std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) +
      "\r\nX-Slow: " + std::string(200, 'a') + "\r\n\r\n";
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    // A byte at a time on every connection, never reaching the end of the headers.
    for (size_t at = 0; dripping && at < request.size() - 2; ++at) {
      for (int fd : slow) ::send(fd, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  auto page = openPage();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(page->Call("test.T.Greet", Json::array({"x"})).get()["value"],
              "Hello x, It's show time!");
  }
  // Every slow connection is closed by the server, having been answered nothing useful.
  for (int fd : slow) {
    std::string got = readUntilClosed(fd);
    EXPECT_EQ(got.find("200 OK"), std::string::npos);
  }
  // The drip stops before the sockets it writes to are closed.
  dripping = false;
  drip.join();
  for (int fd : slow) ::close(fd);
  EXPECT_EQ(page->Call("test.T.Greet", Json::array({"y"})).get()["value"],
            "Hello y, It's show time!");
  page.reset();
  for (int i = 0; i < 300 && server->OpenConnections() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(server->OpenConnections(), 0);
}

class ServerBoundTest : public ServerLimitsTest {
 protected:
  void Adjust(ServerOptions& o) override {
    maxConnections = 4;
    ServerLimitsTest::Adjust(o);
    // Idle strangers stay until the bound closes them.
    o.limits.requestTimeout = std::chrono::seconds(30);
  }
};

// Waits until `done` holds, at most `limit`; whether it does.
template <class F>
bool waitFor(F done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  for (auto until = std::chrono::steady_clock::now() + limit; !done();) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Whether the server has closed the connection (what it sent before is read and dropped).
bool closedByServer(int fd, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  char buf[4096];
  for (auto until = std::chrono::steady_clock::now() + limit;
       std::chrono::steady_clock::now() < until;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    if (::recv(fd, buf, sizeof buf, 0) <= 0) return true;
  }
  return false;
}

TEST_F(ServerBoundTest, AtTheBoundTheOldestConnectionWithoutTheTokenMakesRoomForTheNewcomer) {
  auto page = openPage(2);  // its event stream holds one connection, with the cookie
  std::vector<int> strangers;
  for (int i = 0; i < 3; ++i) {
    strangers.push_back(connectTo(server->Port()));
    // One at a time, so that the server admits them in this order.
    ASSERT_TRUE(waitFor([&] { return server->OpenConnections() == 2 + i; }));
  }
  int newcomer = connectTo(server->Port());
  EXPECT_TRUE(closedByServer(strangers[0])) << "the oldest stranger makes room";
  ASSERT_TRUE(sendAll(newcomer, "GET /?token=" + server->Token() + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(server->Port()) +
                                    "\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(statusLine(readUntilClosed(newcomer)), "HTTP/1.1 303 See Other");
  ::close(newcomer);
  ASSERT_TRUE(waitFor([&] { return server->OpenConnections() == 3; }));
  strangers.push_back(connectTo(server->Port()));
  ASSERT_TRUE(waitFor([&] { return server->OpenConnections() == 4; }));
  // The page's call takes the oldest stranger's place; its result comes on the stream, which is
  // the oldest connection of all and stays.
  EXPECT_EQ(page->Call("test.T.Count", Json::array({1, false})).get()["value"], 1);
  EXPECT_TRUE(closedByServer(strangers[1]));
  EXPECT_FALSE(closedByServer(strangers[2], std::chrono::milliseconds(200)));
  EXPECT_FALSE(closedByServer(strangers[3], std::chrono::milliseconds(200)));
  EXPECT_EQ(page->Call("test.T.Count", Json::array({2, true})).get()["value"], 3);
  for (int fd : strangers) ::close(fd);
}

TEST_F(ServerBoundTest, WhenEveryConnectionHoldsTheTokenTheNewcomerIsRefused) {
  auto page = openPage(2);
  std::vector<int> streams;
  for (int i = 1; i < 4; ++i) {
    int fd = connectTo(server->Port());
    ASSERT_TRUE(sendAll(fd, "GET /bridge/events?page=p" + std::to_string(i) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server->Port()) +
                                "\r\nCookie: " + page->Cookie() + "\r\n\r\n"));
    streams.push_back(fd);
  }
  // A connection holds the token once the server has read its request: its stream has opened.
  // Admitted and not yet read, it would still be a stranger's and make room for the newcomer.
  for (int fd : streams) ASSERT_TRUE(readUntilSeen(fd, ": stream open"));
  ASSERT_TRUE(waitFor([&] { return server->OpenConnections() == 4; }));
  int extra = connectTo(server->Port());
  EXPECT_EQ(statusLine(readUntilClosed(extra)), "HTTP/1.1 503 Service Unavailable");
  ::close(extra);
  for (int fd : streams) EXPECT_FALSE(closedByServer(fd, std::chrono::milliseconds(100)));
  for (int fd : streams) ::close(fd);
  ASSERT_TRUE(waitFor([&] { return server->OpenConnections() == 1; }));
  EXPECT_EQ(page->Call("test.T.Count", Json::array({1, false})).get()["value"], 1);
}

// A local process that keeps `count` connections open, each sending the headers of a request a
// byte at a time and never ending them, and opens a new one for every one the server closes.
class Flood {
 public:
  Flood(int port, int count) : port_(port) {
    for (int i = 0; i < count; ++i) fds_.push_back(connectTo(port_));
    sent_.assign(fds_.size(), 0);
    thread_ = std::thread([this] { run(); });
  }
  ~Flood() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  int Renewed() const { return renewed_.load(); }

 private:
  void run() {
    const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                "\r\nX-Slow: " + std::string(4000, 'a');
    auto nextDrip = std::chrono::steady_clock::now();
    std::vector<pollfd> polls(fds_.size());
    char buf[4096];
    while (!stop_) {
      for (size_t i = 0; i < fds_.size(); ++i) polls[i] = {fds_[i], POLLIN, 0};
      ::poll(polls.data(), polls.size(), 10);
      for (size_t i = 0; i < fds_.size() && !stop_; ++i) {
        if (fds_[i] >= 0 && !(polls[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (fds_[i] >= 0 && ::recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT) > 0) continue;
        if (fds_[i] >= 0) ::close(fds_[i]);
        fds_[i] = connectTo(port_);
        sent_[i] = 0;
        ++renewed_;
      }
      if (std::chrono::steady_clock::now() >= nextDrip) {
        nextDrip += std::chrono::milliseconds(100);
        for (size_t i = 0; i < fds_.size(); ++i) {
          if (fds_[i] >= 0 && sent_[i] < request.size() &&
              ::send(fds_[i], &request[sent_[i]], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
            ++sent_[i];
          }
        }
      }
    }
  }

  int port_;
  std::vector<int> fds_;
  std::vector<size_t> sent_;
  std::atomic<bool> stop_{false};
  std::atomic<int> renewed_{0};
  std::thread thread_;
};

// The server's own limits, as the program runs it.
class ServerFloodTest : public ServerTest {};

TEST_F(ServerFloodTest, APageIsAnsweredWhileALocalProcessHoldsAndRenewsThreeHundredConnections) {
  auto before = openPage();
  {
    Flood flood(server->Port(), 300);
    // Past the bound every newcomer of the flood closes one of its own older connections.
    ASSERT_TRUE(waitFor([&] { return flood.Renewed() >= 100; }, std::chrono::seconds(30)));
    EXPECT_GE(server->OpenConnections(), 256);

    // A page loaded now (a reload during the flood) gets its cookie, its stream and its answers.
    const auto started = std::chrono::steady_clock::now();
    auto page = openPage();
    for (int i = 0; i < 5; ++i) {
      auto result = page->Call("test.T.Greet", Json::array({"x" + std::to_string(i)}));
      ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << i;
      EXPECT_EQ(result.get()["value"], "Hello x" + std::to_string(i) + ", It's show time!");
    }
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(5));
    // The page that was open before keeps its stream and is answered on it.
    auto result = before->Call("test.T.Count", Json::array({1, true}));
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get()["value"], 2);
    EXPECT_GE(flood.Renewed(), 100);
  }
  EXPECT_TRUE(waitFor([&] { return server->OpenConnections() <= 7; }, std::chrono::seconds(30)));
}

TEST_F(ServerLimitsTest, BodiesPastTheLimitAreRefusedUnreadAndRunNothing) {
  auto page = openPage();
  cookie = page->Cookie();
  const std::string call = R"({"id":1,"method":"test.T.Greet","args":["x"]})";
  struct Row {
    const char* what;
    std::string headers;
    std::string body;  // sent after the headers, repeated while the server reads
    bool endless;
  };
  std::string zeros(64u << 20, ' ');
  std::string bomb = gzipped(call.substr(0, call.size() - 1) + zeros + "}");
  zeros.clear();
  zeros.shrink_to_fit();
  bomb.shrink_to_fit();
  const Row rows[] = {
      {"200 MB announced", "Content-Length: 200000000\r\n", std::string(65536, ' '), true},
      {"chunked without end", "Transfer-Encoding: chunked\r\n",
       "10000\r\n" + std::string(65536, ' ') + "\r\n", true},
      {"gzip bomb",
       "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(bomb.size()) + "\r\n", bomb,
       false},
  };
  long before = residentKb();
  for (const auto& row : rows) {
    int fd = connectTo(server->Port());
    ASSERT_TRUE(sendAll(fd, post("/bridge/call", row.headers)));
    std::atomic<bool> sending{true};
    std::thread sender([&] {
      size_t sent = 0;
      do {
        if (!sendAll(fd, row.body)) break;
        sent += row.body.size();
      } while (sending && row.endless && sent < 200000000);
    });
    std::string answer = readUntilClosed(fd);
    sending = false;
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    EXPECT_EQ(statusLine(answer), "HTTP/1.1 413 Payload Too Large") << row.what;
  }
  EXPECT_LT(residentKb() - before, 16 * 1024);
  tasks.WaitIdle();
  EXPECT_EQ(greets, 0);
  // Within the limit a compressed call is decoded and runs.
  int fd = connectTo(server->Port());
  std::string small = gzipped(call);
  ASSERT_TRUE(sendAll(fd, post("/bridge/call",
                               "Content-Encoding: gzip\r\nConnection: close\r\n"
                               "Content-Length: " +
                                   std::to_string(small.size()) + "\r\n") +
                              small));
  EXPECT_EQ(statusLine(readUntilClosed(fd)), "HTTP/1.1 202 Accepted");
  ::close(fd);
  tasks.WaitIdle();
  EXPECT_EQ(greets, 1);
}

TEST_F(ServerTest, TwoHostHeadersDeepBodiesAndMembersOfTheWrongKindGet400) {
  auto page = openPage();
  const std::string host = "127.0.0.1:" + std::to_string(server->Port());
  int fd = connectTo(server->Port());
  ASSERT_TRUE(sendAll(fd, "GET / HTTP/1.1\r\nHost: " + host + "\r\nHost: evil.example\r\nCookie: " +
                              page->Cookie() + "\r\nConnection: close\r\n\r\n"));
  std::string answer = readUntilClosed(fd);
  ::close(fd);
  EXPECT_EQ(answer.substr(0, answer.find('\r')), "HTTP/1.1 400 Bad Request");

  struct Row {
    const char* path;
    std::string body;
  };
  const Row rows[] = {
      {"/bridge/call", R"({"id":1,"method":5,"args":[]})"},
      {"/bridge/call", R"({"id":1,"method":"test.T.Greet","page":[],"args":["x"]})"},
      {"/bridge/window", R"({"cmd":{"a":1},"args":[]})"},
      {"/bridge/call", R"({"id":1,"method":"test.T.Greet","args":[)" + std::string(1000000, '[') +
                           std::string(1000000, ']') + "]}"},
      {"/bridge/emit",
       R"({"name":"x","data":)" + std::string(1000000, '[') + std::string(1000000, ']') + "}"},
  };
  for (const auto& row : rows) {
    auto got = rawPost(row.path, {{"Cookie", page->Cookie()}}, row.body);
    EXPECT_EQ(got.first, 400) << row.body.substr(0, 60);
    EXPECT_EQ(got.second.find("exception"), std::string::npos);
  }
  tasks.WaitIdle();
  EXPECT_EQ(greets, 0);
  EXPECT_EQ(page->Call("test.T.Greet", Json::array({"x"})).get()["value"],
            "Hello x, It's show time!");
}

}  // namespace
}  // namespace zavropos::webshell
