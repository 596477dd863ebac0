// HttpPage: a page for tests that speaks the bridge's wire protocol over real loopback HTTP, as
// the page script does, limited like a browser to a number of connections to one origin (the
// event stream holds one of them while it is open).
#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/status.h"
#include "platform/webshell/json.h"

namespace zavropos::webshell::testing {

class HttpPage {
 public:
  HttpPage(int port, std::string token, int maxConnections = 6);
  ~HttpPage();

  // Loads "/?token=…" to get the cookie, then opens the event stream.
  Status Open();

  // Calls a bound method. The future holds the result message ({"id", "ok", "value"} or
  // {"id", "ok": false, "error"}), or {"refused": <status>, "error": ...} when the server did
  // not accept the call.
  std::shared_future<Json> Call(const std::string& method, const Json& args);

  // Sends an event to the program; the HTTP status.
  int Emit(const std::string& name, const Json& data);

  // A window command; the HTTP status and the answer's body.
  std::pair<int, Json> Window(const std::string& cmd, const Json& args);

  // `handler` runs on the stream's thread for every later event `name`.
  void On(const std::string& name, std::function<void(const Json& data)> handler);

  // Every program event received so far, in order: (name, data).
  std::vector<std::pair<std::string, Json>> Events() const;
  // Blocks until `count` events have been received.
  std::vector<std::pair<std::string, Json>> WaitEvents(size_t count) const;

  // Closes the event stream as a page that goes away does.
  void CloseStream();

  // A GET with the page's cookie (extra headers may be added); status and body.
  std::pair<int, std::string> Get(const std::string& path,
                                  const std::map<std::string, std::string>& headers = {});

  const std::string& Cookie() const { return cookie_; }
  const std::string& PageId() const { return pageId_; }

 private:
  struct Slot;
  void stream();
  void onMessage(const std::string& event, const std::string& data);

  int port_;
  std::string token_;
  std::string cookie_;
  std::string pageId_;
  std::counting_semaphore<64> connections_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int nextId_ = 1;
  std::map<int, std::promise<Json>> pending_;
  std::multimap<std::string, std::function<void(const Json&)>> handlers_;
  std::vector<std::pair<std::string, Json>> events_;
  bool streamOpen_ = false;
  bool closing_ = false;
  std::shared_ptr<void> streamClient_;
  std::thread streamThread_;
};

}  // namespace zavropos::webshell::testing
