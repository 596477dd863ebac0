// Status values and their detailed form.
#include "platform/base/status.h"

namespace zavropos::logger {
namespace {
const std::string& emptyText() {
  static const std::string empty;
  return empty;
}
const std::vector<std::string>& emptyFrames() {
  static const std::vector<std::string> empty;
  return empty;
}
}  // namespace

Status Status::Error(std::string message) {
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->message = std::move(message);
  s.rep_ = std::move(rep);
  return s;
}

const std::string& Status::message() const {
  if (!rep_) return emptyText();
  if (rep_->cause) return rep_->cause->message();
  return rep_->message;
}

const std::vector<std::string>& Status::frames() const { return rep_ ? rep_->frames : emptyFrames(); }

const Status* Status::cause() const { return rep_ ? rep_->cause.get() : nullptr; }

std::string Status::Detailed() const {
  if (!rep_) return "";
  std::string out = rep_->cause ? rep_->cause->Detailed() : rep_->message;
  if (!rep_->frames.empty()) {
    out += "\r\n";
    for (const auto& f : rep_->frames) {
      out += f;
      out += "\r\n";
    }
  }
  return out;
}

Status Status::Wrap(std::vector<std::string> frames) const {
  if (!rep_) return *this;
  Status s;
  auto rep = std::make_shared<Rep>();
  rep->frames = std::move(frames);
  rep->cause = std::make_shared<const Status>(*this);
  s.rep_ = std::move(rep);
  return s;
}

}  // namespace zavropos::logger
