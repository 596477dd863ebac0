// EventHub: the traffic between the program and its pages, whatever carries it. Each page (one
// loaded copy of the page script, named by the id it chose) has an ordered queue of messages for
// its event stream; a stream that reconnects with the id of the last message it saw gets the rest
// in order. One-time listeners wait for the pages' events; when every page that was there when a
// listener was registered has gone away (its stream closed and not reopened within the grace
// period), the listener is released with a failure, so that no task waits forever.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/webshell/host.h"
#include "platform/webshell/json.h"
#include "platform/webshell/tasks.h"

namespace zavropos::webshell {

// One message of a page's event stream.
struct StreamMessage {
  uint64_t id = 0;    // increasing per page, from 1
  std::string event;  // "event" or "result"
  std::string data;   // JSON text
};

// The failure text a released listener receives.
inline constexpr const char* kPagesGone = "the pages went away before answering";

class EventHub {
 public:
  struct Options {
    std::chrono::milliseconds grace{3000};  // how long a closed stream may take to reopen
    size_t retain = 512;                    // messages kept per page for a reconnecting stream
  };

  // Listeners run on `tasks`, which must outlive the hub.
  explicit EventHub(Tasks& tasks);
  EventHub(Tasks& tasks, Options options);
  EventHub(const EventHub&) = delete;
  EventHub& operator=(const EventHub&) = delete;
  // Releases every listener still waiting and ends every stream.
  ~EventHub();

  // Queues the event `name` with `args` (an array) for every page that is there.
  void Emit(const std::string& name, const Json& args);

  // Queues a message for one page (every page when `page` is empty). A page not seen yet is
  // expected: its stream gets the message when it opens within the grace period.
  void SendTo(const std::string& page, const std::string& event, const Json& data);

  // See Host::Once.
  void Once(const std::string& name, OnceListener listener);

  // An event from the pages: every listener waiting for `name` runs once on a task of its own
  // with `args`. Returns how many there were (0: the event is dropped).
  int Deliver(const std::string& name, const Json& args);

  // Releases every waiting listener now with `reason`.
  void ReleaseAll(const std::string& reason);

  // Ends every open stream (the server is stopping); later streams end at once too.
  void EndStreams();

  // The stream of one page. Opening a stream for a page whose stream is open ends the old one.
  class Stream;
  std::shared_ptr<Stream> Open(const std::string& page, std::optional<uint64_t> lastEventId);
  // The next message for the stream, waiting at most `wait`; nullopt when none came or the
  // stream has ended (see Ended).
  std::optional<StreamMessage> Next(Stream& stream, std::chrono::milliseconds wait);
  // Whether the stream was ended by a newer stream of its page or by the hub's end.
  bool Ended(const Stream& stream) const;
  // The stream's connection closed.
  void Close(Stream& stream);

  // Listeners waiting now (for tests and diagnostics).
  size_t Waiting() const;
  // Pages there now: with an open stream or within the grace period.
  std::set<std::string> Pages() const;

 private:
  using Clock = std::chrono::steady_clock;
  struct Page {
    std::deque<StreamMessage> queue;
    uint64_t nextId = 1;
    int streams = 0;
    Clock::time_point lastSeen;
    std::shared_ptr<Stream> active;
  };
  struct Waiter {
    OnceListener listener;
    std::set<std::string> pages;
    Clock::time_point since;
  };

  bool aliveLocked(const Page& page, Clock::time_point now) const;
  void pushLocked(Page& page, const std::string& event, const std::string& data);
  void reaper();

  Tasks& tasks_;
  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // new messages, stream changes, shutdown
  std::map<std::string, Page> pages_;
  std::multimap<std::string, Waiter> waiters_;
  bool stopping_ = false;
  bool streamsEnded_ = false;
  std::thread reaper_;
};

class EventHub::Stream {
 public:
  const std::string& page() const { return page_; }

 private:
  friend class EventHub;
  std::string page_;
  uint64_t next_ = 1;
  bool ended_ = false;
  bool closed_ = false;
};

}  // namespace zavropos::webshell
