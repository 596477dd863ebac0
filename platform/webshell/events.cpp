// Page queues, stream hand-over and the release of listeners whose pages have gone.
#include "platform/webshell/events.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zavropos::webshell {

// Carries messages to pages through one numbered queue per page, and answers from pages to
// one-time listeners. Emit and SendTo append to the queues and wake the streams blocked in Next,
// while Open and Close keep the count of streams that decides whether a page is still there. A
// background thread drops pages past their grace period and then fails the listeners that waited
// on them. One mutex guards all of this state, and listeners are handed to tasks_ with it
// released.
EventHub::EventHub(Tasks& tasks) : EventHub(tasks, Options{}) {}

// The thread starts in the body, when the mutex, maps and flags it uses are already built.
EventHub::EventHub(Tasks& tasks, Options options) : tasks_(tasks), options_(options) {
  reaper_ = std::thread([this] { reaper(); });
}

EventHub::~EventHub() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [id, page] : pages_) {
      if (page.active) page.active->ended_ = true;
    }
  }
  changed_.notify_all();
  // The thread is joined before the last listeners are released, so it no longer touches the maps
  // while they are torn down.
  reaper_.join();
  ReleaseAll("the window closed");
}

bool EventHub::aliveLocked(const Page& page, Clock::time_point now) const {
  return page.streams > 0 || now - page.lastSeen < options_.grace;
}

void EventHub::pushLocked(Page& page, const std::string& event, const std::string& data) {
  // Ids rise by one in queue order; Next and Open rely on this to find their place.
  page.queue.push_back(StreamMessage{page.nextId++, event, data});
}

void EventHub::Emit(const std::string& name, const Json& args) {
  // The text is made once, before locking, and copied into each live page's queue under that
  // page's own id.
  const std::string data = Json{{"name", name}, {"data", args}}.dump();
  {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    for (auto& [id, page] : pages_) {
      if (aliveLocked(page, now)) pushLocked(page, "event", data);
    }
  }
  changed_.notify_all();
}

void EventHub::SendTo(const std::string& pageId, const std::string& event, const Json& data) {
  const std::string text = data.dump();
  {
    std::lock_guard lock(mutex_);
    auto now = Clock::now();
    if (pageId.empty()) {
      for (auto& [id, page] : pages_) {
        if (aliveLocked(page, now)) pushLocked(page, event, text);
      }
    } else {
      auto [it, added] = pages_.try_emplace(pageId);
      // A new page has no stream yet, so its grace period must start now; otherwise the reaper
      // could drop it with its message.
      if (added) it->second.lastSeen = now;
      pushLocked(it->second, event, text);
    }
  }
  changed_.notify_all();
}

void EventHub::Once(const std::string& name, OnceListener listener) {
  std::lock_guard lock(mutex_);
  Waiter w{std::move(listener), {}, Clock::now()};
  for (const auto& [id, page] : pages_) {
    // Only pages there now are recorded; one that opens later does not keep this listener waiting.
    if (aliveLocked(page, w.since)) w.pages.insert(id);
  }
  waiters_.emplace(name, std::move(w));
}

int EventHub::Deliver(const std::string& name, const Json& args) {
  std::vector<OnceListener> run;
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = waiters_.equal_range(name);
    // Listeners are taken out and erased under one lock, so a second answer on the same name finds
    // none and returns 0.
    for (auto it = first; it != last; ++it) run.push_back(std::move(it->second.listener));
    waiters_.erase(first, last);
  }
  for (auto& listener : run) {
    tasks_.Spawn([listener = std::move(listener), args] { listener(Result<Json>(args)); });
  }
  return int(run.size());
}

void EventHub::ReleaseAll(const std::string& reason) {
  std::multimap<std::string, Waiter> all;
  {
    std::lock_guard lock(mutex_);
    all.swap(waiters_);
  }
  for (auto& [name, w] : all) {
    tasks_.Spawn([listener = std::move(w.listener), reason] {
      listener(Result<Json>(Status::Error(reason)));
    });
  }
}

void EventHub::EndStreams() {
  {
    std::lock_guard lock(mutex_);
    streamsEnded_ = true;
    for (auto& [id, page] : pages_) {
      if (page.active) page.active->ended_ = true;
    }
  }
  changed_.notify_all();
}

std::shared_ptr<EventHub::Stream> EventHub::Open(const std::string& pageId,
                                                 std::optional<uint64_t> lastEventId) {
  auto stream = std::make_shared<Stream>();
  stream->page_ = pageId;
  {
    std::lock_guard lock(mutex_);
    auto [it, added] = pages_.try_emplace(pageId);
    Page& page = it->second;
    if (page.active) page.active->ended_ = true;
    page.active = stream;
    ++page.streams;
    uint64_t first = page.queue.empty() ? page.nextId : page.queue.front().id;
    // Resumes after the last message seen, but not before the oldest one kept: with last id 2 and
    // a queue from 1 it starts at 3; with a queue from 11, at 11.
    stream->next_ = lastEventId ? std::max(*lastEventId + 1, first) : first;
    if (stopping_ || streamsEnded_) stream->ended_ = true;
  }
  changed_.notify_all();
  return stream;
}

std::optional<StreamMessage> EventHub::Next(Stream& stream, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  auto it = pages_.find(stream.page_);
  if (it == pages_.end()) return std::nullopt;
  Page& page = it->second;  // a page with an open stream is never removed
  auto ready = [&] {
    return stream.ended_ || (!page.queue.empty() && page.queue.back().id >= stream.next_);
  };
  // An ended stream gets nothing more, even with messages queued; they stay for the stream that
  // replaced it.
  if (!changed_.wait_for(lock, wait, ready) || stream.ended_) return std::nullopt;
  auto msg = std::find_if(page.queue.begin(), page.queue.end(),
                          [&](const StreamMessage& m) { return m.id >= stream.next_; });
  StreamMessage out = *msg;
  // Advanced before trimming, which drops only messages already read. With retain 16 and 20
  // queued, the first four reads each drop one.
  stream.next_ = out.id + 1;
  // Keep only what a reconnecting stream may still ask for.
  while (page.queue.size() > options_.retain && page.queue.front().id < stream.next_) {
    page.queue.pop_front();
  }
  return out;
}

bool EventHub::Ended(const Stream& stream) const {
  std::lock_guard lock(mutex_);
  return stream.ended_;
}

void EventHub::Close(Stream& stream) {
  {
    std::lock_guard lock(mutex_);
    if (stream.closed_) return;
    stream.closed_ = true;
    auto it = pages_.find(stream.page_);
    if (it == pages_.end()) return;
    Page& page = it->second;
    if (--page.streams == 0) page.lastSeen = Clock::now();
    // An older stream may close after a newer one took over; it must not clear the newer one.
    if (page.active.get() == &stream) page.active.reset();
  }
  changed_.notify_all();
}

size_t EventHub::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiters_.size();
}

std::set<std::string> EventHub::Pages() const {
  std::lock_guard lock(mutex_);
  std::set<std::string> ids;
  auto now = Clock::now();
  for (const auto& [id, page] : pages_) {
    if (aliveLocked(page, now)) ids.insert(id);
  }
  return ids;
}

void EventHub::reaper() {
  // A quarter of the grace period, held between 5 and 250 ms: 3000 ms gives 250, 20 ms gives 5.
  const auto tick = std::max(std::chrono::milliseconds(5),
                             std::min(std::chrono::milliseconds(250), options_.grace / 4));
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    changed_.wait_for(lock, tick);
    if (stopping_) break;
    auto now = Clock::now();
    for (auto it = pages_.begin(); it != pages_.end();) {
      if (!aliveLocked(it->second, now)) {
        it = pages_.erase(it);
      } else {
        ++it;
      }
    }
    std::vector<OnceListener> released;
    for (auto it = waiters_.begin(); it != waiters_.end();) {
      const Waiter& w = it->second;
      bool anyLeft = std::any_of(w.pages.begin(), w.pages.end(),
                                 [&](const std::string& id) { return pages_.count(id) > 0; });
      // The age check gives a listener registered with no page a full grace period for one to
      // appear.
      if (!anyLeft && now - w.since >= options_.grace) {
        released.push_back(std::move(it->second.listener));
        it = waiters_.erase(it);
      } else {
        ++it;
      }
    }
    if (released.empty()) continue;
    lock.unlock();
    for (auto& listener : released) {
      tasks_.Spawn(
          [listener = std::move(listener)] { listener(Result<Json>(Status::Error(kPagesGone))); });
    }
    lock.lock();
  }
}

}  // namespace zavropos::webshell
