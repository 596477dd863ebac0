// The back-office fake's start-up and login endpoints, and the agreement record service.
#include "tests/fakes/backoffice_login.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <thread>

namespace zavropos::fakes {
namespace {

// Merges query and form fields into one map. A name repeated in the query keeps its last value,
// since each assignment overwrites the one before.
FakeBackofficeLogin::Params paramsOf(const httplib::Request& req) {
  FakeBackofficeLogin::Params out;
  for (const auto& [k, v] : req.params) out[k] = v;
  // A form body: the fields arrive in the query as well, but a body-only form counts too.
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    // The Content-Type test above compares just the start of the header, so a value with a charset
    // after it counts as a form too.
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    // emplace does not overwrite, so a field present in both places keeps its query value.
    for (const auto& [k, v] : form) out.emplace(k, v);
  }
  return out;
}

}  // namespace

// Quoted and Escaped differ once the text holds a backslash. [{"a":1}] becomes "[{\"a\":1}]" in
// both, but a \n inside a string value becomes \\n in Quoted and stays \n in Escaped.
std::string InReplyForm(const std::string& json, ReplyForm form) {
  switch (form) {
    case ReplyForm::Bare:
      return json;
    case ReplyForm::Quoted:
      return nlohmann::json(json).dump();
    case ReplyForm::Escaped: {
      std::string out = "\"";
      for (char c : json) {
        if (c == '"') out += '\\';
        out += c;
      }
      return out + "\"";
    }
  }
  // Reached only by a value outside the three enumerators; it keeps the function from ending
  // without a result.
  return json;
}

// One request per connection, so an idle kept-alive connection does not occupy a server thread.
FakeBackofficeLogin::FakeBackofficeLogin() { server_.Routes().set_keep_alive_max_count(1); }

// Wakes held handlers and ends the server while the mutex and the condition variable they use
// still exist.
FakeBackofficeLogin::~FakeBackofficeLogin() { Stop(); }

// A second call while serving returns at once. The routes are in place before the server listens,
// and forwardTo_ is read here and in Install without the lock, so it must be set by then.
void FakeBackofficeLogin::Start(int port) {
  if (server_.Started()) return;
  {
    std::lock_guard lock(mutex_);
    // Left true after an earlier Stop, this flag would end each hold in branchPosList at once.
    stopping_ = false;
  }
  Install(server_.Routes());
  if (!forwardTo_.empty()) {
    auto forward = [this](const httplib::Request& req, httplib::Response& res) {
      record({req.method, req.path, paramsOf(req), req.body});
      // A client of its own for each request: handlers run on several server threads at the same
      // time.
      httplib::Client client(forwardTo_);
      client.set_read_timeout(std::chrono::seconds(120));
      // The target still holds the query string, which the path lacks.
      std::string target = req.target.empty() ? req.path : req.target;
      httplib::Headers headers;
      for (const auto& [k, v] : req.headers) {
        // Just these headers are copied. Host, Content-Length and the like belong to the new
        // connection and are set by the client.
        if (k == "Content-Type" || k == "User-Agent" || k == "Pragma" || k == "Authorization") {
          headers.emplace(k, v);
        }
      }
      auto send = [&] {
        return req.method == "GET" ? client.Get(target.c_str(), headers)
                                   : client.Post(target.c_str(), headers, req.body,
                                                 req.get_header_value("Content-Type").c_str());
      };
      // A connection the store did not take at once (a busy machine) is tried again: nothing
      // reached the store, so nothing is sent twice.
      auto r = send();
      // At most four further tries, after 100, 200, 300 and 400 ms, one second of waiting in all.
      // Other errors, such as a read timeout, are not retried, because the store may already have
      // acted on the request.
      for (int attempt = 1; !r && r.error() == httplib::Error::Connection && attempt < 5;
           ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
        r = send();
      }
      if (!r) {
        std::fprintf(stderr, "forwarding %s %s failed: %s\n", req.method.c_str(), req.path.c_str(),
                     httplib::to_string(r.error()).c_str());
        res.status = 502;
        res.set_content("forward failed", "text/plain");
        return;
      }
      res.status = r->status;
      res.set_content(r->body, r->get_header_value("Content-Type").c_str());
    };
    // httplib takes the first route that matches in the order added, so these catch-alls must come
    // after Install; placed earlier they would swallow the fake's own paths.
    server_.Routes().Get(".*", forward);
    server_.Routes().Post(".*", forward);
  }
  (void)server_.StartOn(port);
}

// The order matters: the flag is set under the lock, then the waiters are woken, then the server
// stops. A handler still waiting in branchPosList would otherwise keep its thread busy during the
// shutdown.
void FakeBackofficeLogin::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  server_.Stop();
}

std::string FakeBackofficeLogin::BaseUrl() const { return server_.BaseUrl(); }

// Trailing slashes go because each forwarded target begins with its own. An empty result means no
// forwarding.
void FakeBackofficeLogin::ForwardOthersTo(std::string baseUrl) {
  while (!baseUrl.empty() && baseUrl.back() == '/') baseUrl.pop_back();
  forwardTo_ = std::move(baseUrl);
}

// The handlers keep a pointer to this fake, so it must outlive the server. Each records its
// request before it answers, so a held request can already be seen through Requests.
void FakeBackofficeLogin::Install(httplib::Server& server) {
  server.Post("/api/ZavroPos/GetBranchPosList",
              [this](const httplib::Request& req, httplib::Response& res) {
                record({req.method, req.path, paramsOf(req), req.body});
                Answer a = branchPosList();
                if (a.status == 0) return;  // held, then dropped
                res.status = a.status;
                res.set_content(a.body, "text/plain; charset=utf-8");
              });
  server.Post("/api/POS/PosLogin", [this](const httplib::Request& req, httplib::Response& res) {
    record({req.method, req.path, paramsOf(req), req.body});
    res.set_content("1", "text/plain; charset=utf-8");
  });
  server.Post("/api/POS/BindCashierLoginWxOpenId",
              [this](const httplib::Request& req, httplib::Response& res) {
                record({req.method, req.path, paramsOf(req), req.body});
                std::lock_guard lock(mutex_);
                res.status = bindAnswer_.status;
                res.set_content(bindAnswer_.body, "text/plain; charset=utf-8");
              });
  server.Post("/api/POS/QrLoginRegist",
              [this](const httplib::Request& req, httplib::Response& res) {
                record({req.method, req.path, paramsOf(req), req.body});
                res.set_content("1", "text/plain; charset=utf-8");
              });
  // No cashier has a salesperson bound: the empty answer gives the till's default one.
  server.Post("/api/POS/GetCashierBindSaleMan",
              [this](const httplib::Request& req, httplib::Response& res) {
                record({req.method, req.path, paramsOf(req), req.body});
                res.set_content("", "text/plain; charset=utf-8");
              });
  // The cashier's password change is accepted; the till keeps the new password itself.
  server.Post("/api/Pos/SetCashierPwd",
              [this](const httplib::Request& req, httplib::Response& res) {
                record({req.method, req.path, paramsOf(req), req.body});
                res.set_content("1", "text/plain; charset=utf-8");
              });
  // No online-mall orders are waiting; a fake forwarding to a store leaves the count to the store,
  // which holds the orders.
  if (forwardTo_.empty())
    server.Post("/api/POS/CheckNewWOrder",
                [this](const httplib::Request& req, httplib::Response& res) {
                  record({req.method, req.path, paramsOf(req), req.body});
                  res.set_content("0", "text/plain; charset=utf-8");
                });
  server.Post("/api/adduser", [this](const httplib::Request& req, httplib::Response& res) {
    record({req.method, req.path, paramsOf(req), req.body});
    std::lock_guard lock(mutex_);
    res.set_content(agreementAnswer_, "application/json");
  });
}

// A hold comes before a canned answer, and a canned answer before the list of tills.
FakeBackofficeLogin::Answer FakeBackofficeLogin::branchPosList() {
  std::unique_lock lock(mutex_);
  if (hold_) {
    // Release frees just the requests waiting at that moment. One that saw generation 0 wakes when
    // the count becomes 1, while the next request notes 1 and waits for 2. A plain flag would have
    // to be reset, and a waiter could miss it.
    int generation = releaseGeneration_;
    released_.wait(lock, [&] { return stopping_ || releaseGeneration_ != generation; });
    // Status 0 is no HTTP status here; it tells the handler in Install to leave without filling in
    // a reply.
    return {0, ""};
  }
  if (branchPosListAnswer_.status != 0) return branchPosListAnswer_;
  // The ordered type keeps the fields as written below; the plain json type would sort them by
  // name.
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  int flow = 0;
  for (const auto& t : tills_) {
    // FlowId is the till's place in the list, counted from 1, so it changes when SetTills gives
    // another order.
    rows.push_back({{"FlowId", ++flow},
                    {"BranchNo", t.BranchNo},
                    {"PosId", t.PosId},
                    {"PosDesc", t.PosDesc},
                    {"Status", t.Status},
                    {"BranchName", t.BranchName}});
  }
  return {200, InReplyForm(rows.dump(), tillsForm_)};
}

// The list and its form change under one lock, so no reply mixes an old list with a new form.
void FakeBackofficeLogin::SetTills(std::vector<FakeTill> tills, ReplyForm form) {
  std::lock_guard lock(mutex_);
  tills_ = std::move(tills);
  tillsForm_ = form;
}

void FakeBackofficeLogin::SetBranchPosListAnswer(int status, std::string body) {
  std::lock_guard lock(mutex_);
  branchPosListAnswer_ = {status, std::move(body)};
}

// Switching the hold off affects later requests only. Those already waiting stay until Release or
// Stop.
void FakeBackofficeLogin::HoldBranchPosList(bool hold) {
  std::lock_guard lock(mutex_);
  hold_ = hold;
}

void FakeBackofficeLogin::Release() {
  {
    std::lock_guard lock(mutex_);
    // Raised under the lock, so a handler between its check and its wait cannot miss the change.
    ++releaseGeneration_;
  }
  released_.notify_all();
}

void FakeBackofficeLogin::SetBindAnswer(int status, std::string body) {
  std::lock_guard lock(mutex_);
  bindAnswer_ = {status, std::move(body)};
}

void FakeBackofficeLogin::SetAgreementAnswer(std::string body) {
  std::lock_guard lock(mutex_);
  agreementAnswer_ = std::move(body);
}

void FakeBackofficeLogin::record(Request r) { requests_.Add(std::move(r)); }

std::vector<FakeBackofficeLogin::Request> FakeBackofficeLogin::Requests() const {
  return requests_.All();
}

std::vector<FakeBackofficeLogin::Request> FakeBackofficeLogin::RequestsTo(
    const std::string& path) const {
  return requests_.To(path);
}

void FakeBackofficeLogin::ClearRequests() { requests_.Clear(); }

}  // namespace zavropos::fakes
