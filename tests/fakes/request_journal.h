// RequestJournal: the record a fake keeps of the requests it received, in order of arrival, safe
// to add to from the server's threads while a test reads it.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zavropos::fakes {

// R is any request record with a `path` member.
template <class R>
class RequestJournal {
 public:
  void Add(R r) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(r));
  }
  // Every request so far.
  std::vector<R> All() const {
    std::lock_guard lock(mutex_);
    return items_;
  }
  // The requests to one path.
  std::vector<R> To(const std::string& path) const {
    std::vector<R> out;
    std::lock_guard lock(mutex_);
    for (const auto& r : items_) {
      if (r.path == path) out.push_back(r);
    }
    return out;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<R> items_;
};

}  // namespace zavropos::fakes
