// The wire-protocol page over cpp-httplib's client.
#include "platform/webshell/testing/http_page.h"

#include <httplib.h>

#include <random>

namespace zavropos::webshell::testing {

// Holds one of the page's connections for as long as it lives.
struct HttpPage::Slot {
  // Blocks while all of the page's connections are taken, so a request waits its turn as it would
  // in a browser. With the default of 6 and the stream open, five requests can run at once and a
  // sixth waits.
  explicit Slot(std::counting_semaphore<64>& s) : sem(s) { sem.acquire(); }
  ~Slot() { sem.release(); }
  std::counting_semaphore<64>& sem;
};

HttpPage::HttpPage(int port, std::string token, int maxConnections)
    : port_(port), token_(std::move(token)), connections_(maxConnections) {
  std::random_device rd;
  // Two random draws keep the ids of several test pages apart. The same id goes with the stream,
  // the calls and the emitted events.
  pageId_ = "test-page-" + std::to_string(rd()) + std::to_string(rd());
}

HttpPage::~HttpPage() { CloseStream(); }

Status HttpPage::Open() {
  {
    // This slot is given back at the end of the block, before the stream thread needs one. With
    // maxConnections 1, holding it through the wait below would block both threads for good.
    Slot slot(connections_);
    httplib::Client cli("127.0.0.1", port_);
    auto res = cli.Get("/?token=" + token_);
    if (!res) return Status::Error("no answer to the start address");
    std::string set = res->get_header_value("Set-Cookie");
    // The client does not follow redirects by default, so the 303 and its cookie are seen here
    // directly.
    if (res->status != 303 || set.empty()) {
      return Status::Error("the start address answered " + std::to_string(res->status));
    }
    // Keeps only the name and value: "sid=abc; Path=/" becomes "sid=abc". Without a semicolon,
    // find gives npos and the whole header is kept. It is set before the stream thread starts,
    // which reads it without a lock.
    cookie_ = set.substr(0, set.find(';'));
  }
  std::unique_lock lock(mutex_);
  streamThread_ = std::thread([this] { stream(); });
  // stream() sets closing_ when it ends for whatever reason, so a refused or failed connection
  // wakes this wait too. closing_ is never reset, so a page opens its stream only once.
  changed_.wait(lock, [&] { return streamOpen_ || closing_; });
  if (!streamOpen_) return Status::Error("the event stream did not open");
  return Status();
}

void HttpPage::stream() {
  // Held until the stream ends, which leaves one connection fewer for the other requests.
  Slot slot(connections_);
  auto cli = std::make_shared<httplib::Client>("127.0.0.1", port_);
  {
    std::lock_guard lock(mutex_);
    // Checked under the same lock that publishes the client: either CloseStream finds a client to
    // stop, or this thread sees closing_ and does not connect.
    if (closing_) return;
    streamClient_ = cli;
  }
  // In seconds, so a quiet stream may go an hour between reads.
  cli->set_read_timeout(3600);
  std::string buffer, event, data;
  httplib::Headers headers{{"Cookie", cookie_}, {"Accept", "text/event-stream"}};
  cli->Get(
      "/bridge/events?page=" + pageId_, headers,
      [&](const httplib::Response& res) {
        std::lock_guard lock(mutex_);
        streamOpen_ = res.status == 200;
        changed_.notify_all();
        // Returning false makes the client drop the request, so the body of a refusal is not
        // parsed as events.
        return streamOpen_;
      },
      [&](const char* bytes, size_t n) {
        buffer.append(bytes, n);
        size_t eol;
        // A chunk may end in the middle of a line; the rest stays in buffer until its newline
        // arrives. "data: {}" split as "dat" and "a: {}\n" is handled once, as a whole line.
        while ((eol = buffer.find('\n')) != std::string::npos) {
          std::string line = buffer.substr(0, eol);
          buffer.erase(0, eol + 1);
          if (line.empty()) {
            // An empty line ends a message. It is passed on without mutex_ held, because onMessage
            // takes that mutex itself. Messages without data are dropped.
            if (!data.empty()) onMessage(event, data);
            event.clear();
            data.clear();
          } else if (line.rfind("event: ", 0) == 0) {
            event = line.substr(7);
          } else if (line.rfind("data: ", 0) == 0) {
            data += line.substr(6);
          }
        }
        std::lock_guard lock(mutex_);
        // Ends the request at the first chunk after closing_ is set.
        return !closing_;
      });
  std::lock_guard lock(mutex_);
  streamOpen_ = false;
  closing_ = true;
  changed_.notify_all();
}

void HttpPage::onMessage(const std::string& event, const std::string& data) {
  Json body = Json::parse(data, nullptr, false);
  if (body.is_discarded()) return;
  if (event == "result") {
    std::lock_guard lock(mutex_);
    // Ids start at 1, so a result without an id looks up 0 and matches no call.
    auto it = pending_.find(body.value("id", 0));
    if (it != pending_.end()) {
      it->second.set_value(body);
      // A promise can be set only once. Whoever answers first, this or the refusal in Call,
      // removes the entry, and the other then finds nothing.
      pending_.erase(it);
    }
    return;
  }
  if (event != "event") return;
  std::string name = body.value("name", "");
  Json args = body.contains("data") ? body["data"] : Json::array();
  std::vector<std::function<void(const Json&)>> run;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handlers are run, so a handler that calls Events sees its own event.
    events_.emplace_back(name, args);
    auto [first, last] = handlers_.equal_range(name);
    for (auto it = first; it != last; ++it) run.push_back(it->second);
  }
  changed_.notify_all();
  for (auto& handler : run) handler(args);
}

std::shared_future<Json> HttpPage::Call(const std::string& method, const Json& args) {
  std::promise<Json> promise;
  std::shared_future<Json> future = promise.get_future().share();
  int id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    // Registered before the request is sent, because the result may arrive on the stream before
    // the POST itself is answered.
    pending_.emplace(id, std::move(promise));
  }
  Json body{{"id", id}, {"method", method}, {"args", args}, {"page", pageId_}};
  Slot slot(connections_);
  httplib::Client cli("127.0.0.1", port_);
  auto res = cli.Post("/bridge/call", {{"Cookie", cookie_}}, body.dump(), "application/json");
  // 202 only means that the call was accepted; its result comes later through onMessage. Anything
  // else settles the future here, with "refused" 0 when no answer came at all.
  if (!res || res->status != 202) {
    Json refused{{"refused", res ? res->status : 0},
                 {"error", res ? Json::parse(res->body, nullptr, false).value("error", res->body)
                               : std::string("no answer")}};
    std::lock_guard lock(mutex_);
    auto it = pending_.find(id);
    if (it != pending_.end()) {
      it->second.set_value(refused);
      pending_.erase(it);
    }
  }
  return future;
}

int HttpPage::Emit(const std::string& name, const Json& data) {
  Slot slot(connections_);
  httplib::Client cli("127.0.0.1", port_);
  Json body{{"name", name}, {"data", data}, {"page", pageId_}};
  auto res = cli.Post("/bridge/emit", {{"Cookie", cookie_}}, body.dump(), "application/json");
  // 0 stands for no answer.
  return res ? res->status : 0;
}

std::pair<int, Json> HttpPage::Window(const std::string& cmd, const Json& args) {
  Slot slot(connections_);
  httplib::Client cli("127.0.0.1", port_);
  Json body{{"cmd", cmd}, {"args", args}};
  auto res = cli.Post("/bridge/window", {{"Cookie", cookie_}}, body.dump(), "application/json");
  if (!res) return {0, Json()};
  // A body that is not JSON gives a discarded value instead of an exception.
  return {res->status, Json::parse(res->body, nullptr, false)};
}

std::pair<int, std::string> HttpPage::Get(const std::string& path,
                                          const std::map<std::string, std::string>& headers) {
  Slot slot(connections_);
  httplib::Client cli("127.0.0.1", port_);
  httplib::Headers h{{"Cookie", cookie_}};
  // Headers may repeat, so an extra "Cookie" is sent beside the page's own and does not replace
  // it.
  for (const auto& [k, v] : headers) h.emplace(k, v);
  auto res = cli.Get(path, h);
  if (!res) return {0, ""};
  return {res->status, res->body};
}

void HttpPage::On(const std::string& name, std::function<void(const Json& data)> handler) {
  std::lock_guard lock(mutex_);
  handlers_.emplace(name, std::move(handler));
}

std::vector<std::pair<std::string, Json>> HttpPage::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::pair<std::string, Json>> HttpPage::WaitEvents(size_t count) const {
  std::unique_lock lock(mutex_);
  // Counts all events since the page was made, not just those after this call.
  changed_.wait(lock, [&] { return events_.size() >= count; });
  return events_;
}

void HttpPage::CloseStream() {
  std::shared_ptr<void> client;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    client = streamClient_;
  }
  // Stopped and joined outside the lock, since the stream thread needs mutex_ to finish. The cast
  // matches the one type that stream() stores there.
  if (client) static_cast<httplib::Client*>(client.get())->stop();
  // The check lets the destructor call this again after a test has closed the stream. A handler
  // must not call it, as it runs on the thread being joined.
  if (streamThread_.joinable()) streamThread_.join();
}

}  // namespace zavropos::webshell::testing
