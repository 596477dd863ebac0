// The request helpers against cpp-httplib servers on loopback that record what they receive.
#include "zavropos/app/common/utils/http/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

// Debian's cpp-httplib is a prebuilt library without ThreadSanitizer's instrumentation: the
// synchronisation inside it is invisible, so its own accesses look like races. Our client code
// and the test's recorder are instrumented and still checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace zavropos::http {
namespace {

namespace fs = std::filesystem;

// Runs the request helpers against a real server and checks both ends: what the helper returned
// and what arrived on the wire. Recorder listens on its own thread and stores a Seen per request;
// the fixture Http gives a test its own Recorder and scratch folder. Proxy, time limits and
// download limits are settings of the whole process, so the fixture puts them back around a test.
// Handlers record before they answer, so once a helper has its answer, last() shows that request.
// Routes that stall or never end poll a release flag, which lets the server shut down.
struct Seen {
  // query is cut out of target and stays percent-encoded; target is the request line's text as
  // sent, so for a proxied request it holds the full URL.
  std::string method, path, query, target, body;
  // This map finds names regardless of case but keeps their spelling as sent, which header() needs
  // to report a wrongly cased name.
  httplib::Headers headers;
};

// A server on 127.0.0.1 with a free port that records every request.
class Recorder {
 public:
  // The order matters: routes first, then the bind that yields the port, then the listening
  // thread, then a wait until the server runs, so a test can send a request as soon as the
  // constructor returns.
  Recorder() {
    svr_.Get("/echo",
             [this](const auto& q, auto& a) { record(q), a.set_content("ok", "text/plain"); });
    svr_.Post("/echo", [this](const auto& q, auto& a) {
      record(q);
      a.set_content("posted:" + q.body, "text/plain");
    });
    // The number in the path decides both status and body: /status/404 answers 404 with
    // "body-404", so a test can tell a returned body from an error made of the status.
    auto status = [this](const httplib::Request& q, httplib::Response& a) {
      record(q);
      a.status = std::stoi(q.matches[1]);
      a.set_content("body-" + std::string(q.matches[1]), "text/plain");
    };
    svr_.Get(R"(/status/(\d+))", status);
    svr_.Post(R"(/status/(\d+))", status);
    auto slow = [this](const httplib::Request& q, httplib::Response& a) {
      record(q);
      // Holds the answer back for up to 500 x 10 ms, about 5 seconds, then still sends "late". A
      // helper whose limit were longer would therefore succeed, and the time-out test would
      // notice.
      for (int i = 0; i < 500 && !release_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      a.set_content("late", "text/plain");
    };
    svr_.Get("/slow", slow);
    svr_.Post("/slow", slow);
    // Serves as many bytes as the path says, the byte at position i being i % 251.
    svr_.Get(R"(/file/(\d+))", [this](const httplib::Request& q, httplib::Response& a) {
      record(q);
      size_t total = std::stoul(q.matches[1]);
      a.set_content_provider(total, "application/octet-stream",
                             [](size_t offset, size_t length, httplib::DataSink& sink) {
                               // The server calls the provider again until the announced total is
                               // out: 70000 bytes go as 65536 and then 4464.
                               std::string piece(std::min<size_t>(length, 65536), '\0');
                               for (size_t i = 0; i < piece.size(); ++i) {
                                 // Counting from the absolute offset keeps the pattern unbroken
                                 // across pieces. Since 65536 % 251 is 25, a lost or repeated full
                                 // piece would shift the pattern and show up in a comparison.
                                 piece[i] = static_cast<char>((offset + i) % 251);
                               }
                               return sink.write(piece.data(), piece.size());
                             });
    });
    // Announces 1000 bytes, sends 1, then stalls until released.
    svr_.Get("/stall", [this](const httplib::Request& q, httplib::Response& a) {
      record(q);
      a.set_content_provider(1000, "application/octet-stream",
                             [this](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call sends the single byte; the next one comes with
                               // offset 1 and falls into the wait below, at most 3000 x 10 ms or
                               // about 30 seconds.
                               if (offset == 0) return sink.write("0", 1);
                               for (int i = 0; i < 3000 && !release_; ++i) {
                                 std::this_thread::sleep_for(std::chrono::milliseconds(10));
                               }
                               return false;
                             });
    });
    // Announces 1000 bytes, sends 10 and closes.
    svr_.Get("/short", [this](const httplib::Request& q, httplib::Response& a) {
      record(q);
      a.set_content_provider(1000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // The closing "&& false" makes the result false even after a good
                               // write: ten bytes leave, then the provider reports failure and the
                               // connection ends short of the announced 1000.
                               return offset == 0 && sink.write("0123456789", 10) && false;
                             });
    });
    svr_.Get("/to-file", [this](const auto& q, auto& a) {
      record(q);
      a.set_redirect("file:///etc/passwd");
    });
    // A body without end, fast or a byte at a time (faster than the low-speed abort).
    auto endless = [this](bool slow) {
      // The returned handler outlives this call, so it takes slow by value; a reference would
      // dangle.
      return [this, slow](const httplib::Request& q, httplib::Response& a) {
        record(q);
        // Chunked transfer announces no length, so a client can't refuse the body up front and has
        // to count bytes or time as they pass.
        a.set_chunked_content_provider("application/octet-stream",
                                       [this, slow](size_t, httplib::DataSink& sink) {
                                         // Without this check the provider would go on for as long
                                         // as the client reads, and the destructor's join would
                                         // wait for it.
                                         if (release_) return false;
                                         if (slow) {
                                           std::this_thread::sleep_for(
                                               std::chrono::milliseconds(100));
                                           return sink.write("x", 1);
                                         }
                                         static const std::string piece(65536, 'x');
                                         return sink.write(piece.data(), piece.size());
                                       });
      };
    };
    svr_.Get("/endless", endless(false));
    svr_.Get("/trickle", endless(true));
    svr_.Get("/elsewhere", [this](const auto& q, auto& a) {
      record(q);
      // Leads back to this very server, but under the name localhost instead of 127.0.0.1. The
      // port is read when the request comes in, by which time the bind has set it.
      a.set_redirect("http://localhost:" + std::to_string(port_) + "/file/10");
    });
    svr_.Get("/to-file-10", [this](const auto& q, auto& a) {
      record(q);
      a.set_redirect("/file/10");
    });
    svr_.Get("/to-echo", [this](const auto& q, auto& a) {
      record(q);
      a.set_redirect("/echo");
    });
    // The parts in the order they arrive, each as "name|filename|type|content".
    svr_.Post("/upload", [this](const httplib::Request& q, httplib::Response& a,
                                const httplib::ContentReader& reader) {
      // With a content reader the library hands over the body in callbacks and leaves q.body
      // empty, so the parts are gathered here.
      std::vector<std::string> parts;
      reader(
          [&](const httplib::MultipartFormData& f) {
            parts.push_back(f.name + "|" + f.filename + "|" + f.content_type + "|");
            return true;
          },
          [&](const char* data, size_t len) {
            // One part's content may come in several pieces; they belong to the part whose header
            // callback ran last.
            parts.back().append(data, len);
            return true;
          });
      // The request is const, so a copy carries the joined parts into record() as if they were its
      // body.
      httplib::Request copy = q;
      for (const auto& p : parts) copy.body += p + "\n";
      record(copy);
      a.status = 201;
      a.set_content("uploaded", "text/plain");
    });
    // Binding before the thread starts means port_ is written once, ahead of any reader on another
    // thread.
    port_ = svr_.bind_to_any_port("127.0.0.1");
    // listen_after_bind() blocks until stop(), hence the thread of its own.
    thread_ = std::thread([this] { svr_.listen_after_bind(); });
    while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A proxy: every request, whatever its target, is recorded and answered "via proxy".
  void ActAsProxy() {
    // The routes are added while the server already listens, so call this before the first request
    // goes out.
    auto any = [this](const httplib::Request& q, httplib::Response& a) {
      record(q);
      a.set_content("via proxy", "text/plain");
    };
    svr_.Get(".*", any);
    svr_.Post(".*", any);
  }
  ~Recorder() {
    // Released first, so that handlers still waiting or streaming come to an end; stop() and
    // join() would otherwise wait for them, up to 30 seconds for a stalled download.
    release_ = true;
    svr_.stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  // Returns a copy made under the lock, because server threads may append while the test looks at
  // it.
  std::vector<Seen> seen() {
    std::lock_guard lock(m_);
    return seen_;
  }
  // Before the first request this is an empty Seen rather than an access to an empty vector.
  Seen last() {
    std::lock_guard lock(m_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

 private:
  // Runs on the server's threads, possibly several at once, so the append is locked.
  void record(const httplib::Request& q) {
    std::lock_guard lock(m_);
    // For "/echo?a=1" the mark is at 5 and the query becomes "a=1"; without a question mark the
    // query is empty.
    auto mark = q.target.find('?');
    seen_.push_back({q.method, q.path, mark == std::string::npos ? "" : q.target.substr(mark + 1),
                     q.target, q.body, q.headers});
  }
  httplib::Server svr_;
  std::thread thread_;
  int port_ = 0;
  // Set by the test's thread and polled by handlers on server threads, hence atomic.
  std::atomic<bool> release_{false};
  std::mutex m_;
  std::vector<Seen> seen_;
};

// The header as sent: its exact name and value, or "-" when absent.
std::string header(const Seen& s, const std::string& name) {
  for (const auto& [k, v] : s.headers) {
    if (k == name) return v;
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return "wrong case: " + k;
  }
  return "-";
}

// A new instance is made for each test, so requests recorded in one are not visible in another.
// The server exists before SetUp and is shut down after TearDown.
class Http : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHttpProxy("");
    SetTimeLimitsForTest(TimeLimits{});
    // Naming the folder after the test keeps tests apart when they run side by side in one working
    // directory.
    dir = fs::absolute(
        "http_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an earlier run that broke off may have left, since several tests expect an empty
    // folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    SetTimeLimitsForTest(TimeLimits{});
    // SetUp leaves the download limits alone, so without this line the small limits of one test
    // would reach the next.
    SetDownloadLimits(DownloadLimits{});
    SetHttpProxy("");
    fs::remove_all(dir);
  }
  // A folder that doesn't exist counts as empty, so "no file left" holds whether or not the helper
  // created the folder. The order of the names is not defined.
  std::vector<std::string> filesIn(const fs::path& d) {
    std::vector<std::string> names;
    if (fs::exists(d)) {
      for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename());
    }
    return names;
  }
  Recorder srv;
  fs::path dir;
};

// Calls the helpers one after another and compares the headers that arrived with a row of expected
// texts, where "-" stands for a header that must be absent.
TEST_F(Http, EachHelperSendsItsOwnHeaderSet) {
  std::string upload = (dir / "up.bin").string();
  std::ofstream(upload) << "data";
  struct Case {
    const char* helper;
    std::function<void()> call;
    const char *ua, *pragma, *contentType, *charset, *authorization;
  };
  // The rows keep pointers into this string, so it has to live as long as the table.
  const std::string ua = kUserAgent;
  std::vector<Case> cases = {
      {"Get", [&] { ASSERT_TRUE(Get(srv.Url("/echo"), "Bearer t", "").ok()); }, ua.c_str(),
       "no-cache", "-", "-", "Bearer t"},
      {"Get without authorization", [&] { ASSERT_TRUE(Get(srv.Url("/echo"), "", "").ok()); },
       ua.c_str(), "no-cache", "-", "-", "-"},
      {"GetJson", [&] { ASSERT_TRUE(GetJson(srv.Url("/echo"), "Bearer t", "", 5).ok()); },
       ua.c_str(), "no-cache", "application/json", "utf-8", "Bearer t"},
      {"PostJson",
       [&] {
         ASSERT_TRUE(PostJson(srv.Url("/echo"), "", {{"a", 1}}).ok());
       },
       ua.c_str(), "no-cache", "application/json", "utf-8", "-"},
      {"PostJsonString", [&] { ASSERT_TRUE(PostJsonString(srv.Url("/echo"), "", "{}", 5).ok()); },
       ua.c_str(), "no-cache", "application/json", "utf-8", "-"},
      {"PostJsonStringA",
       [&] { ASSERT_TRUE(PostJsonStringA(srv.Url("/echo"), "", "{}", "Basic x", 5).ok()); },
       ua.c_str(), "no-cache", "application/json", "-", "Basic x"},
      {"PostJsonSetHeaders",
       [&] {
         // The names are given in lower case, yet header() accepts just "Content-Type" and
         // "Authorization", so the row also checks that the helper fixes their case. The given
         // type takes the place of application/json.
         ASSERT_TRUE(PostJsonSetHeaders(srv.Url("/echo"), "", "{}",
                                        {{"content-type", "text/plain"}, {"authorization", "k"}}, 5)
                         .ok());
       },
       ua.c_str(), "no-cache", "text/plain", "-", "k"},
      {"Post", [&] { ASSERT_TRUE(Post(srv.Url("/echo"), "{}").ok()); }, "-", "-",
       "application/json", "-", "-"},
      {"PostForm",
       [&] {
         ASSERT_TRUE(PostForm(srv.Url("/echo"), {{"a", 1}}).ok());
       },
       "-", "-", "application/x-www-form-urlencoded", "-", "-"},
      {"DownloadFile", [&] { ASSERT_TRUE(DownloadFile(srv.Url("/file/10"), dir, "f").ok()); }, "-",
       "-", "-", "-", "-"},
      {"DownloadUpdateFile",
       [&] {
         DownloadJob job{srv.Url("/file/10"), dir.string(), "g", "g", {}};
         DownloadUpdateFile(nullptr, nullptr, job);
         ASSERT_TRUE(job.Err.ok());
       },
       "-", "-", "-", "-", "-"},
      {"UploadFileCy",
       [&] { ASSERT_TRUE(UploadFileCy(srv.Url("/upload"), upload, "up.bin", {}, {}).ok()); },
       ua.c_str(), "no-cache", "multipart/form-data; boundary=", "-", "-"},
  };
  for (const auto& c : cases) {
    c.call();
    Seen s = srv.last();
    EXPECT_EQ(header(s, "User-Agent"), c.ua) << c.helper;
    EXPECT_EQ(header(s, "Pragma"), c.pragma) << c.helper;
    // Compared as a prefix because the multipart type ends in a boundary that varies. An expected
    // "-" still works: an unwanted "application/json" is cut to "a" and fails.
    EXPECT_EQ(header(s, "Content-Type").substr(0, std::strlen(c.contentType)), c.contentType)
        << c.helper;
    EXPECT_EQ(header(s, "Charset"), c.charset) << c.helper;
    EXPECT_EQ(header(s, "Authorization"), c.authorization) << c.helper;
    // No helper may send Accept or Expect, so these two have no column in the table.
    EXPECT_EQ(header(s, "Accept"), "-") << c.helper;
    EXPECT_EQ(header(s, "Expect"), "-") << c.helper;
  }
}

TEST_F(Http, StatusRulesAndEmptyBodies) {
  // In this test PostJsonString alone turns a 404 or 500 into an error; the helpers below hand
  // back the body and leave the status unmentioned.
  auto notFound = PostJsonString(srv.Url("/status/404"), "", "{}", 5);
  EXPECT_EQ(notFound.status().message(), "网络连接异常,请检查网络：404 Not Found");
  EXPECT_EQ(PostJsonString(srv.Url("/status/500"), "", "{}", 5).status().message(),
            "网络连接异常,请检查网络：500 Internal Server Error");
  EXPECT_EQ(*PostJsonString(srv.Url("/echo"), "", "{\"x\":1}", 5), "posted:{\"x\":1}");
  EXPECT_EQ(*PostJsonStringA(srv.Url("/status/500"), "", "{}", "", 5), "body-500");
  EXPECT_EQ(*PostJsonSetHeaders(srv.Url("/status/500"), "", "{}", {}, 5), "body-500");
  EXPECT_EQ(*Get(srv.Url("/status/404"), "", ""), "body-404");
  EXPECT_EQ(*GetJson(srv.Url("/status/503"), "", "", 0), "body-503");
  EXPECT_EQ(*Post(srv.Url("/status/400"), "x"), "body-400");

  // Empty data must be refused before anything is sent, so the count of recorded requests is
  // compared as well as the messages.
  size_t before = srv.seen().size();
  EXPECT_EQ(PostJsonString(srv.Url("/echo"), "", "", 5).status().message(), "POST数据不能为空");
  EXPECT_EQ(PostJsonStringA(srv.Url("/echo"), "", "", "", 5).status().message(),
            "POST数据不能为空");
  EXPECT_EQ(PostJsonSetHeaders(srv.Url("/echo"), "", "", {}, 5).status().message(),
            "POST数据不能为空");
  EXPECT_EQ(PostJson(srv.Url("/echo"), "", nullptr).status().message(), "POST数据不能为nil");
  EXPECT_EQ(srv.seen().size(), before) << "nothing was sent";
}

TEST_F(Http, FormIsSortedEncodedAndSentAsBodyAndQuery) {
  // The fields are given as b, a and must arrive as a, b, with the space written as a plus sign.
  ASSERT_TRUE(PostForm(srv.Url("/echo"), {{"b", 2}, {"a", "x y"}}).ok());
  Seen s = srv.last();
  EXPECT_EQ(s.body, "a=x+y&b=2");
  EXPECT_EQ(s.query, "a=x+y&b=2");
  // The order is by byte value, so "B" comes before "k". Keys are escaped like values, and "中"
  // becomes its three UTF-8 bytes E4 B8 AD.
  EXPECT_EQ(EncodeForm({{"k&=", "中/?"}, {"B", true}}), "B=true&k%26%3D=%E4%B8%AD%2F%3F");
}

TEST(FormValues, ToStringOfEveryKind) {
  using namespace std::chrono;
  auto t = os::FromLocal(2024, 3, 18, 9, 5, 0);
  // The large integer is one beyond 2^53 in size, which a double can't hold, so it proves that
  // integers are not converted through double. 0.1f is widened to double first and shows the
  // digits of that value; 1e21 must come out without an exponent.
  struct Case {
    FormValue v;
    const char* want;
  } cases[] = {
      {"text", "text"},
      {int64_t{-9007199254740993}, "-9007199254740993"},
      {7, "7"},
      {true, "true"},
      {false, "false"},
      {0.1, "0.1"},
      {0.1f, "0.10000000149011612"},
      {1e21, "1000000000000000000000"},
      {12.5f, "12.5"},
      {t, "2024-03-18 09:05:00"},
      {std::vector<uint8_t>{'a', 'b'}, "ab"},
      {nlohmann::json::object(), ""},
      {nlohmann::json{{"a", 1}}, "{\"a\":1}"},
      {nlohmann::json("{}"), ""},
      {FormValue(), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToString(c.v), c.want);
}

TEST_F(Http, OnlyHttpAndHttpsAreSpoken) {
  auto file = Get("file:///etc/passwd", "", "");
  ASSERT_FALSE(file.ok());
  // The message has to name the refused scheme, so a plain connection failure would not pass.
  EXPECT_NE(file.status().message().find("file"), std::string::npos) << file.status().message();
  EXPECT_FALSE(DownloadFile("file:///etc/passwd", dir.string(), "passwd").ok());
  EXPECT_FALSE(fs::exists(dir / "passwd"));
  EXPECT_FALSE(Get(srv.Url("/to-file"), "", "").ok()) << "a redirect to file:// is refused";
  EXPECT_EQ(*Get(srv.Url("/to-echo"), "", ""), "ok") << "a redirect over http is followed";
  EXPECT_FALSE(Get("ftp://127.0.0.1/x", "", "").ok());
  EXPECT_FALSE(Get("http://[bad", "", "").ok()) << "a malformed URL";
}

TEST_F(Http, ProxyOnlyWhenTheTextIsAFullUrl) {
  Recorder proxy;
  proxy.ActAsProxy();
  // The helpers can get an answer for this address through the proxy alone, so "via proxy" proves
  // the route taken.
  const std::string target = "http://127.0.0.2:9/api/x";  // never reached directly
  const std::string via = "http://127.0.0.1:" + std::to_string(proxy.port());
  EXPECT_EQ(*Get(target, "", via), "via proxy");
  // A client talking to a proxy puts the full URL in the request line, where a direct request has
  // the path.
  EXPECT_EQ(proxy.last().target, target);
  EXPECT_EQ(*PostJsonString(target, via, "{}", 5), "via proxy");

  // From here on the process-wide proxy is used, for the helpers that take no proxy argument.
  SetHttpProxy(via);
  EXPECT_EQ(*Post(target, "{}"), "via proxy");
  EXPECT_EQ(*PostForm(target, {{"a", "1"}}), "via proxy");
  EXPECT_EQ(proxy.last().target, target + "?a=1");
  EXPECT_TRUE(DownloadFile(target, dir.string(), "p.bin").ok());
  std::ifstream got(dir / "p.bin");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(got)), {}), "via proxy");
  // Remembered so that the check after the loop can show that none of the incomplete texts led to
  // the proxy.
  size_t viaCount = proxy.seen().size();

  // Empty or incomplete texts connect directly.
  for (const std::string& text : {std::string(""), "127.0.0.1:" + std::to_string(proxy.port()),
                                  std::string("http://127.0.0.1")}) {
    // The second text lacks the scheme and the third the port. The text is tried both as the
    // process-wide setting and as Get's own argument.
    SetHttpProxy(text);
    EXPECT_EQ(*Post(srv.Url("/echo"), "{}"), "posted:{}") << text;
    EXPECT_EQ(*Get(srv.Url("/echo"), "", text), "ok") << text;
  }
  EXPECT_EQ(proxy.seen().size(), viaCount);
}

TEST_F(Http, TimeOutsEndAServerThatNeverAnswers) {
  // One second each, well under the 5 seconds after which /slow would answer.
  TimeLimits shortLimits;
  shortLimits.fixedSeconds = 1;
  shortLimits.postSeconds = 1;
  shortLimits.lowSpeedSeconds = 1;
  SetTimeLimitsForTest(shortLimits);
  EXPECT_FALSE(Get(srv.Url("/slow"), "", "").ok());
  EXPECT_FALSE(GetJson(srv.Url("/slow"), "", "", 1).ok());
  EXPECT_FALSE(Post(srv.Url("/slow"), "{}").ok());
  EXPECT_FALSE(PostForm(srv.Url("/slow"), {}).ok());
  EXPECT_FALSE(PostJsonString(srv.Url("/slow"), "", "{}", 1).ok());
  // One byte arrives and then nothing, so the transfer has started and the low-speed rule has to
  // end it; the message tells that rule from a plain time-out.
  auto stalled = DownloadFile(srv.Url("/stall"), dir.string(), "stall.bin");
  EXPECT_NE(stalled.message().find("too slow"), std::string::npos) << stalled.message();
  EXPECT_TRUE(filesIn(dir).empty()) << "no partial file";
}

TEST_F(Http, DownloadFileWritesWholeFilesOnly) {
  // The empty last element gives the path a trailing slash, and the folder doesn't exist yet: the
  // helper must cope with both.
  fs::path folder = dir / "new" / "";
  ASSERT_TRUE(DownloadFile(srv.Url("/file/70000"), folder.string(), "item.zip").ok());
  EXPECT_EQ(fs::file_size(dir / "new/item.zip"), 70000u);

  // Unlike Get, which returns the body of a 404, a download treats it as an error and saves
  // nothing.
  auto missing = DownloadFile(srv.Url("/status/404"), (dir / "other").string(), "x.zip");
  EXPECT_EQ(missing.message(), "404 Not Found");
  EXPECT_FALSE(fs::exists(dir / "other/x.zip"));

  // A body cut short leaves neither the file nor a part of it; an older copy is gone too.
  std::ofstream(dir / "new/cut.zip") << "old";
  EXPECT_FALSE(DownloadFile(srv.Url("/short"), folder.string(), "cut.zip").ok());
  auto names = filesIn(dir / "new");
  EXPECT_EQ(names, std::vector<std::string>{"item.zip"});
}

TEST_F(Http, DownloadsEndPastTheirSizeOrTimeLimitAndLeaveNoFile) {
  // Sets 1048576 bytes and 2 seconds.
  SetDownloadLimits({1 << 20, 2});
  EXPECT_EQ(GetDownloadLimits().maxBytes, 1 << 20);
  struct Row {
    const char* path;
    const char* want;
  };
  // The three rows reach the limits in different ways: /endless has no announced length and is
  // stopped by counting, the file is over the limit by its announcement, and /trickle sends about
  // 20 bytes in 2 seconds, so time alone can end it.
  const Row rows[] = {
      {"/endless", "下载超过大小上限1048576字节"},
      {"/file/2000000", "下载超过大小上限1048576字节"},  // refused on its announced length
      {"/trickle", "Operation timed out"},
  };
  for (const auto& row : rows) {
    auto st = DownloadFile(srv.Url(row.path), dir.string(), "item.zip");
    EXPECT_NE(st.message().find(row.want), std::string::npos) << row.path << ": " << st.message();
    EXPECT_TRUE(filesIn(dir).empty()) << row.path;
  }
  // The update download reports through job.Err instead of a return value, and the same limits
  // must hold for it.
  DownloadJob job{srv.Url("/endless"), dir.string(), "pos.zip", "主程序", {}};
  DownloadUpdateFile(nullptr, nullptr, job);
  EXPECT_FALSE(job.Err.ok());
  EXPECT_TRUE(filesIn(dir).empty());
  // Within the limits nothing changes; a limit of 0 goes back to its default.
  EXPECT_TRUE(DownloadFile(srv.Url("/file/70000"), dir.string(), "item.zip").ok());
  SetDownloadLimits({0, 0});
  EXPECT_EQ(GetDownloadLimits().maxBytes, DownloadLimits{}.maxBytes);
  EXPECT_EQ(GetDownloadLimits().totalSeconds, 1800);
}

TEST_F(Http, DownloadsFollowRedirectsOnlyToTheSameHost) {
  auto st = DownloadFile(srv.Url("/elsewhere"), dir.string(), "item.zip");
  EXPECT_NE(st.message().find("redirected to another host: http://localhost:"), std::string::npos)
      << st.message();
  EXPECT_TRUE(filesIn(dir).empty());
  // Both names lead to this server, so a followed redirect would have left a second request here.
  EXPECT_EQ(srv.seen().size(), 1u) << "the other host is never asked";
  EXPECT_TRUE(DownloadFile(srv.Url("/to-file-10"), dir.string(), "ten.bin").ok());
  EXPECT_EQ(fs::file_size(dir / "ten.bin"), 10u);
}

TEST_F(Http, UpdateDownloadReportsProgressInMegabytes) {
  // The reports must come as one with status "1" for the request, a run of "2" for progress and a
  // final "3" for success.
  std::vector<DownloadProgress> got;
  DownloadJob job{srv.Url("/file/3500000"), (dir / "update").string(), "pos.zip", "主程序", {}};
  bool asked = false;
  DownloadUpdateFile([&](const DownloadProgress& p) { got.push_back(p); },
                     [&](const std::shared_ptr<DownloadControl>&) { return asked = true; }, job);
  ASSERT_TRUE(job.Err.ok()) << job.Err.message();
  EXPECT_TRUE(asked);
  // The start, at least two progress reports and the end; the index arithmetic below relies on it.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got.front().ExecCode, "3");
  EXPECT_EQ(got.front().ExecStatus, "1");
  EXPECT_EQ(got.front().Id, job.DownUrl);
  EXPECT_EQ(got.front().Total, 1.0f);
  EXPECT_EQ(got.front().Msg, "主程序正在请求数据...");
  // Leaves out the first and last report. Current must rise strictly, so a repeated value fails
  // too.
  for (size_t i = 1; i + 1 < got.size(); ++i) {
    EXPECT_EQ(got[i].ExecStatus, "2");
    EXPECT_EQ(got[i].Unit, "M");
    EXPECT_EQ(got[i].Msg, "主程序下载中...");
    EXPECT_GT(got[i].Current, got[i - 1].Current);
  }
  // 3500000 / 1048576 is about 3.338, hence the unit M and the small tolerance.
  EXPECT_NEAR(got[1].Total, 3.34f, 0.005f);
  EXPECT_NEAR(got[got.size() - 2].Current, got[1].Total, 1e-4);
  EXPECT_EQ(got.back().ExecStatus, "3");
  EXPECT_EQ(got.back().Msg, "主程序下载成功...");
  EXPECT_EQ(fs::file_size(dir / "update/pos.zip"), 3500000u);
  std::ifstream in(dir / "update/pos.zip", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  bool same = true;
  // Checks the bytes against the pattern of /file, so a piece that is missing, doubled or out of
  // order is found even when the size is right.
  for (size_t i = 0; i < content.size() && same; ++i)
    same = content[i] == static_cast<char>(i % 251);
  EXPECT_TRUE(same);

  got.clear();
  DownloadJob small{srv.Url("/file/500"), (dir / "update").string(), "s.bin", "s", {}};
  DownloadUpdateFile([&](const DownloadProgress& p) { got.push_back(p); }, nullptr, small);
  ASSERT_TRUE(small.Err.ok());
  // Below 1024 bytes the figures are plain bytes with an empty unit; the 2048 bytes further down
  // become 2.0 with unit K.
  EXPECT_EQ(got[1].Total, 500.0f);
  EXPECT_EQ(got[1].Unit, "");
  EXPECT_EQ(got[got.size() - 2].Current, 500.0f);

  got.clear();
  DownloadJob kilo{srv.Url("/file/2048"), (dir / "update").string(), "k.bin", "k", {}};
  DownloadUpdateFile([&](const DownloadProgress& p) { got.push_back(p); }, nullptr, kilo);
  EXPECT_EQ(got[1].Total, 2.0f);
  EXPECT_EQ(got[1].Unit, "K");
}

TEST_F(Http, CancelledDownloadsLeaveNoFinishedFile) {
  std::vector<DownloadProgress> got;
  auto record = [&](const DownloadProgress& p) { got.push_back(p); };
  fs::path folder = dir / "update";

  // The go-ahead says no before any byte is kept.
  DownloadJob refused{srv.Url("/file/3500000"), folder.string(), "a.zip", "A", {}};
  DownloadUpdateFile(
      record, [](const auto&) { return false; }, refused);
  EXPECT_EQ(refused.Err.message(), "取消下载");
  EXPECT_EQ(got.back().ExecStatus, "4");
  EXPECT_EQ(got.back().Msg, "A下载失败...");
  EXPECT_TRUE(filesIn(folder).empty());

  // The kept control cancels while the body arrives.
  got.clear();
  std::shared_ptr<DownloadControl> control;
  int pieces = 0;
  DownloadJob midway{srv.Url("/file/3500000"), folder.string(), "b.zip", "B", {}};
  DownloadUpdateFile(
      [&](const DownloadProgress& p) {
        got.push_back(p);
        // Cancels on the third progress report. control is already set then, because the go-ahead
        // is asked before the first such report.
        if (p.ExecStatus == "2" && ++pieces == 3) control->Cancel();
      },
      [&](const std::shared_ptr<DownloadControl>& c) {
        control = c;
        return true;
      },
      midway);
  EXPECT_EQ(midway.Err.message(), "取消下载");
  EXPECT_EQ(got.back().ExecStatus, "4");
  EXPECT_TRUE(filesIn(folder).empty());

  // A status other than 200.
  got.clear();
  DownloadJob gone{srv.Url("/status/404"), folder.string(), "c.zip", "C", {}};
  DownloadUpdateFile(record, nullptr, gone);
  EXPECT_EQ(gone.Err.message(), "404 Not Found");
  // Just the start and the failure: the body of a 404 must not count as progress.
  EXPECT_EQ(got.size(), 2u);
  EXPECT_EQ(got.back().Msg, "C下载失败...");
  EXPECT_TRUE(filesIn(folder).empty());
}

TEST_F(Http, UploadSendsTheFileThenTheFields) {
  std::string path = (dir / "study.zip").string();
  // The length is given because the content holds a zero byte, at which a plain string literal
  // would end. It checks that binary data passes unchanged.
  std::ofstream(path, std::ios::binary) << std::string("PK\0\1zip", 7);
  auto body = UploadFileCy(srv.Url("/upload"), path, "study \"1\".zip", {{"x-token", "t1"}},
                           {{"shop", "翠屿"}, {"pos", "01"}});
  ASSERT_TRUE(body.ok()) << body.status().message();
  EXPECT_EQ(*body, "uploaded") << "the body whatever the status (201)";
  Seen s = srv.last();
  EXPECT_EQ(header(s, "X-Token"), "t1");
  std::string ct = header(s, "Content-Type");
  // "boundary=" has nine characters, so the text after it is the boundary itself.
  std::string boundary = ct.substr(ct.find("boundary=") + 9);
  EXPECT_EQ(boundary.size(), 60u);
  // The file part first, then the fields (in name order).
  EXPECT_EQ(s.body, "file|study \\\"1\\\".zip|application/octet-stream|" +
                        std::string("PK\0\1zip", 7) + "\npos|||01\nshop|||翠屿\n");

  size_t before = srv.seen().size();
  // A file that can't be opened must give an error before a request is made.
  EXPECT_FALSE(UploadFileCy(srv.Url("/upload"), (dir / "missing").string(), "m", {}, {}).ok());
  EXPECT_EQ(srv.seen().size(), before);
}

// Eight threads send five forms each while the odd ones also set the proxy, so mixed-up request
// state shows as a wrong echo and unguarded settings show under ThreadSanitizer.
TEST_F(Http, ManyThreadsShareNothing) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      for (int k = 0; k < 5; ++k) {
        if (i % 2) SetHttpProxy("");
        auto r = PostForm(srv.Url("/echo"), {{"i", i}, {"k", k}});
        // The echo must carry this thread's own numbers, for example "posted:i=3&k=4"; 8 x 5 such
        // matches make the 40 expected below.
        if (r.ok() && *r == "posted:i=" + std::to_string(i) + "&k=" + std::to_string(k)) ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 40);
}

}  // namespace
}  // namespace zavropos::http
