// Spoken amounts, the clip sequence of an announcement, one initialisation under concurrent
// first calls, and an announcement written through out123's file output.
#include "zavropos/app/common/utils/audio/audio.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <thread>

namespace zavropos::audio {
namespace {

TEST(Transfer, SpeaksAmountsDigitByUnit) {
  struct Case {
    float amount;
    const char* spoken;
  } cases[] = {
      {0, "0元"},
      {0.5f, "0点5元"},
      {1, "1元"},
      {10, "1十元"},
      {11, "1十1元"},
      {12.5f, "1十2点5元"},
      {20.2f, "2十点2元"},
      {100, "1百元"},
      {101, "1百01元"},
      {110, "1百1十元"},
      {1005, "1千05元"},
      {1010, "1千01十元"},
      {1234.56f, "1千2百3十4点56元"},
      {10000, "1万元"},
      {10010, "1万01十元"},
      {100000, "1十万元"},
      {100500, "1十万05百元"},
      {1001000, "1百万1千元"},
      {100000000, "1亿万元"},
      {12.999f, "1十2元"},
      {-12.5f, "0点5元"},
      {-5, "0元"},
      {0.05f, "0点05元"},
  };
  for (const auto& c : cases) EXPECT_EQ(transfer(c.amount), c.spoken) << c.amount;
}

TEST(Announcement, PaymentPhrasesSpeakTheirAmountAndResultsDoNot) {
  EXPECT_EQ(Announcement("微信收款", 12.5f),
            (std::vector<std::string>{"微信收款", "1", "十", "2", "点", "5", "元"}));
  EXPECT_EQ(Announcement("收款成功", 12.5f), std::vector<std::string>{"收款成功"});
  EXPECT_EQ(Announcement("收款失败", 3), std::vector<std::string>{"收款失败"});
  EXPECT_EQ(Announcement("商品不存在", 0), std::vector<std::string>{"商品不存在"});
}

// The frames of a WAV file's data chunk (16-bit stereo).
size_t wavFrames(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("data");
  if (at == std::string::npos || at + 8 > bytes.size()) return 0;
  return (bytes.size() - at - 8) / 4;
}

TEST(PlayPay, OneInitialisationAndTheAnnouncementsFramesReachTheFile) {
  const std::string wav = ::testing::TempDir() + "/announce.wav";
  std::remove(wav.c_str());
  UseOutput("wav", wav);
  // Two first calls at once: one decodes the clips, the other waits for it.
  std::thread a([] { PlayPay("微信收款", 12.5f); });
  std::thread b([] { PlayPay("收款成功", 1); });
  a.join();
  b.join();
  size_t expected = 0;
  for (const auto& name :
       std::vector<std::string>{"微信收款", "1", "十", "2", "点", "5", "元", "收款成功"}) {
    ClipInfo c = Clip(name);
    ASSERT_GT(c.frames, 0u) << name;
    const double resampled = static_cast<double>(c.frames) * 44100 / c.rate;
    EXPECT_NEAR(static_cast<double>(c.outFrames), resampled, 64) << name;
    expected += c.outFrames;
  }
  EXPECT_EQ(Initialisations(), 1);
  // The upper-case extensions are clips too.
  EXPECT_GT(Clip("1").frames, 0u);
  EXPECT_GT(Clip("亿").frames, 0u);
  CloseOutput();
  EXPECT_EQ(wavFrames(wav), expected);
}

}  // namespace
}  // namespace zavropos::audio
