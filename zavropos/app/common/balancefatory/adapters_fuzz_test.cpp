// Every serial adapter over random texts: bytes of the frames' alphabet, controls, invalid UTF-8
// and pieces of real frames, up to the 6,400 bytes of a reading. No input may throw or read
// outside the text (the address sanitizer build catches the latter).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/fakes/scales/scale_frames.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/balancefatory/serial_adapters.h"

namespace zavropos::balancefatory {
namespace {

std::string randomText(std::mt19937& rng) {
  static const std::string alphabet =
      "0123456789.,+- @#%$:;^uKGkgPSTUWFADBC\x01\x02\x03\x04\x11\x1b\r\n\t\xff\xe4\xb8\xad\x80";
  std::uniform_int_distribution<int> kind(0, 9), len(0, 300), pick(0, 255);
  std::string out;
  int pieces = len(rng) % 12;
  for (int p = 0; p < pieces; ++p) {
    int k = kind(rng);
    if (k < 3) {
      const auto& f = fakes::kScaleFrames[pick(rng) % std::size(fakes::kScaleFrames)].frame;
      size_t from = pick(rng) % (f.size() + 1);
      out += f.substr(from, pick(rng) % (f.size() + 1));
    } else if (k < 8) {
      int n = len(rng) % 40;
      for (int i = 0; i < n; ++i) out += alphabet[pick(rng) % alphabet.size()];
    } else {
      int n = len(rng) % 20;
      for (int i = 0; i < n; ++i) out += static_cast<char>(pick(rng));
    }
  }
  if (kind(rng) == 0) out = std::string(6400 - std::min<size_t>(out.size(), 6400), 'x') + out;
  return out;
}

TEST(AdapterFuzz, NoTextMakesAnAdapterThrow) {
  std::mt19937 rng(20260523);
  const int rounds =
      std::getenv("ZAVRO_FUZZ_ROUNDS") ? std::atoi(std::getenv("ZAVRO_FUZZ_ROUNDS")) : 400;
  for (int flags = 0; flags < 4; ++flags) {
    testing::ScaleSettings s;
    s.aa5a = flags & 1;
    s.tcs200 = s.tcsDigit = flags & 2;
    s.scaleAcs = flags & 1 ? "1" : "";
    testing::Apply(s);
    ::testing::internal::CaptureStdout();  // OS2X prints what it cuts
    for (int i = 0; i < rounds; ++i) {
      std::string text = randomText(rng);
      for (const auto& f : fakes::kScaleFrames) {
        const BalanceFunc* a =
            f.code == "PS1X" ? nullptr : AdapterOf(f.code);  // PS1X is PS1XD after 100 ms
        BalanceData d{};
        ASSERT_NO_THROW(d = a ? a->GetData(text) : PS1XFrame(text)) << f.code;
      }
    }
    (void)::testing::internal::GetCapturedStdout();
  }
  testing::Apply({});
}

}  // namespace
}  // namespace zavropos::balancefatory
