// Status: the result of an operation that can fail, with the message and, once wrapped by
// WithStack, the call frames of where it was noticed. Results cross package boundaries as these.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zavropos::logger {

class Status {
 public:
  // Success.
  Status() = default;

  // A failure with its message (the text shown or logged).
  static Status Error(std::string message);

  bool ok() const { return rep_ == nullptr; }

  // The message of the failure, of the innermost wrapped failure when wrapped; "" on success.
  const std::string& message() const;

  // Frames recorded by WithStack on this level (innermost call first); empty otherwise.
  const std::vector<std::string>& frames() const;

  // The failure this one wraps, or nullptr.
  const Status* cause() const;

  // The detailed form: the wrapped failure's detailed form, then, when this level has frames,
  // "\r\n" and each frame followed by "\r\n".
  std::string Detailed() const;

  // Wraps this failure with the given frames (used by WithStack). Success stays success.
  Status Wrap(std::vector<std::string> frames) const;

 private:
  struct Rep {
    std::string message;
    std::vector<std::string> frames;
    std::shared_ptr<const Status> cause;
  };
  std::shared_ptr<const Rep> rep_;
};

// A value or the failure that prevented it.
template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  const T& value() const& { return *value_; }
  T& value() & { return *value_; }
  T&& value() && { return std::move(*value_); }
  const T& operator*() const& { return *value_; }
  T& operator*() & { return *value_; }
  const T* operator->() const { return &*value_; }
  T* operator->() { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

// WithStack: no failure in, no failure out; otherwise the failure wrapped with the program's own
// call frames (at most 32, innermost first, beginning with the caller of WithStack). Frames of
// code outside the program's source tree are left out, so the list may be empty.
Status WithStack(const Status& err);

}  // namespace zavropos::logger

namespace zavropos {
using logger::Result;
using logger::Status;
using logger::WithStack;
}  // namespace zavropos
