// The recording device stand-ins.
#include "tests/fakes/devices.h"

#include <thread>

namespace zavropos::fakes {

Status FakeDrawer::OpenCashBox() {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
    openings_.push_back(*gfunc::CurPrintParams.Load());
    delay = delay_;
  }
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::lock_guard lock(mu_);
  return failure_.empty() ? Status() : Status::Error(failure_);
}

std::vector<gfunc::PrintSettings> FakeDrawer::Openings() const {
  std::lock_guard lock(mu_);
  return openings_;
}

void FakeDrawer::SetFailure(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

void FakeDrawer::SetDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  delay_ = delay;
}

void FakeDisplayLink::ReadConfig() {
  std::lock_guard lock(mu_);
  ++calls_;
}

int FakeDisplayLink::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

Result<std::vector<std::string>> FakePrinters::GetWinPrinters() {
  std::lock_guard lock(mu_);
  if (!failure_.empty()) return Status::Error(failure_);
  return names_;
}

void FakePrinters::Set(std::vector<std::string> names) {
  std::lock_guard lock(mu_);
  names_ = std::move(names);
}

void FakePrinters::SetFailure(std::string failure) {
  std::lock_guard lock(mu_);
  failure_ = std::move(failure);
}

std::string FakeScaleReader::GetBalance() { return read(false); }
std::string FakeScaleReader::TestBalance() { return read(true); }

std::string FakeScaleReader::read(bool test) {
  std::lock_guard lock(mu_);
  readings_.push_back(*gfunc::CurPrintParams.Load());
  if (test) ++tests_;
  return reading_;
}

size_t FakeScaleReader::TestReadings() const {
  std::lock_guard lock(mu_);
  return tests_;
}

void FakeScaleReader::SetReading(std::string text) {
  std::lock_guard lock(mu_);
  reading_ = std::move(text);
}

std::vector<gfunc::PrintSettings> FakeScaleReader::Readings() const {
  std::lock_guard lock(mu_);
  return readings_;
}

}  // namespace zavropos::fakes
