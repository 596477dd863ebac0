// FakeBackofficeLogin: the endpoints of the merchant's back office that the start-up and the
// login call ("api/ZavroPos/GetBranchPosList", the login report "api/POS/PosLogin", the WeChat
// binding "api/POS/BindCashierLoginWxOpenId" and "api/POS/QrLoginRegist"), and the maker's
// user-agreement record service ("api/adduser"). Its data (branches and tills, the binding
// answers) is in memory; a test tells it what to answer and how to misbehave, and reads back
// what it received. It serves on its own loopback port, or installs its routes into a server
// that several fakes share; other paths can be passed on to another server.
//
// Debian's cpp-httplib carries no ThreadSanitizer instrumentation: a test program linking this
// fake defines __tsan_default_suppressions with "race:libcpp-httplib.so".
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/fake_server.h"
#include "tests/fakes/request_journal.h"

namespace httplib {
class Server;
}  // namespace httplib

namespace zavropos::fakes {

// One till as the back office lists it.
struct FakeTill {
  std::string BranchNo;
  std::string BranchName;
  std::string PosId;
  std::string PosDesc;
  std::string Status = "0";  // "0" normal, "1" in use, "2" disabled
};

// How a JSON text is put into a reply body: as it is, as a JSON string (the whole text quoted,
// inner quotes and backslashes escaped), or with only its quotes escaped (\") inside quotes.
enum class ReplyForm { Bare, Quoted, Escaped };

class FakeBackofficeLogin {
 public:
  // Query and form fields of a request, decoded.
  using Params = std::map<std::string, std::string>;
  struct Request {
    std::string method;  // "GET", "POST"
    std::string path;    // as received, leading "/" kept
    Params params;
    std::string body;
  };
  // A canned answer: status and body.
  struct Answer {
    int status = 200;
    std::string body;
  };

  FakeBackofficeLogin();
  ~FakeBackofficeLogin();
  FakeBackofficeLogin(const FakeBackofficeLogin&) = delete;
  FakeBackofficeLogin& operator=(const FakeBackofficeLogin&) = delete;

  // Binds 127.0.0.1 on a free port (or `port` when not 0) and serves. Stop releases held
  // requests first; idempotent.
  void Start(int port = 0);
  void Stop();
  int Port() const { return server_.Port(); }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>/"

  // Adds this fake's routes to `server` (before it listens), for a server several fakes share.
  void Install(httplib::Server& server);
  // Requests to any path this fake does not serve are passed on to `baseUrl` (method, path,
  // query, body and content type as received) and answered with its answer. Set before Start.
  void ForwardOthersTo(std::string baseUrl);

  // --- "api/ZavroPos/GetBranchPosList" (POST, empty body)
  // The tills listed, sent as a JSON array of till rows in the given form.
  void SetTills(std::vector<FakeTill> tills, ReplyForm form = ReplyForm::Bare);
  // Answers every later request with this status and body instead (status 0 restores the list).
  void SetBranchPosListAnswer(int status, std::string body);
  // Holds every later request until Release or Stop, then drops it without an answer.
  void HoldBranchPosList(bool hold);
  void Release();

  // --- "api/POS/BindCashierLoginWxOpenId" (form: cashierId, openId), "api/POS/QrLoginRegist"
  // The body of the binding answer ("1" until set; a number above 0 accepts the binding).
  void SetBindAnswer(int status, std::string body);

  // --- "api/POS/PosLogin" (form: branchNo, posId, operId, client_version): answered "1".
  // --- "api/POS/GetCashierBindSaleMan" (form: cashierId, branchNo): answered "" (none bound).

  // --- "api/adduser" of the agreement service (JSON body of the record)
  // The body answered ({"status":true,...} until set).
  void SetAgreementAnswer(std::string body);

  // Every request received, in order; and those to `path` ("/api/POS/PosLogin").
  std::vector<Request> Requests() const;
  std::vector<Request> RequestsTo(const std::string& path) const;
  void ClearRequests();

 private:
  Answer branchPosList();
  void record(Request r);

  FakeServer server_;
  std::string forwardTo_;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  bool hold_ = false;
  int releaseGeneration_ = 0;
  RequestJournal<Request> requests_;
  std::vector<FakeTill> tills_;
  ReplyForm tillsForm_ = ReplyForm::Bare;
  Answer branchPosListAnswer_{0, ""};
  Answer bindAnswer_{200, "1"};
  std::string agreementAnswer_ = R"({"status":true,"is_read":true,"link":"","info":""})";
};

// The text in a reply form.
std::string InReplyForm(const std::string& json, ReplyForm form);

}  // namespace zavropos::fakes
