// The tests' hold on a fake vendor library loaded from the Posdll folder: its script (results and
// bytes per function) and the log of its calls.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/os/dynlib.h"
#include "zavropos/app/common/balancefatory/vendor_lib.h"

namespace zavropos::balancefatory::testing {

// The test's hold on a fake library: its script and its log.
class FakeLib {
 public:
  explicit FakeLib(const std::string& file) {
    std::string err = lib_.Open(LibraryPath(file));
    EXPECT_EQ(err, "") << file;
    reset_ = fn<void (*)()>("FakeReset");
    result_ = fn<void (*)(const char*, int32_t)>("FakeSetResult");
    bytes_ = fn<void (*)(const char*, const char*, int32_t)>("FakeSetBytes");
    log_ = fn<int32_t (*)(char*, int32_t)>("FakeLog");
    if (reset_) reset_();
  }
  void Result(const char* name, int32_t r) { result_(name, r); }
  void Bytes(const char* name, const std::string& b) {
    bytes_(name, b.data(), static_cast<int32_t>(b.size()));
  }
  std::string Log() {
    std::string out(65536, '\0');
    out.resize(static_cast<size_t>(log_(out.data(), static_cast<int32_t>(out.size()))));
    return out;
  }
  void Clear() { reset_(); }

  // Any export of the fake (the firing of its handlers).
  template <class F>
  F fn(const char* name) {
    auto s = lib_.Symbol(name);
    EXPECT_TRUE(s.ok()) << name;
    return reinterpret_cast<F>(s.value);
  }

 private:
  os::SharedLibrary lib_;
  void (*reset_)() = nullptr;
  void (*result_)(const char*, int32_t) = nullptr;
  void (*bytes_)(const char*, const char*, int32_t) = nullptr;
  int32_t (*log_)(char*, int32_t) = nullptr;
};

}  // namespace zavropos::balancefatory::testing
