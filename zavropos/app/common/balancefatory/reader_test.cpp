// The reader on a pseudo-terminal scale and the weighing-service fakes: the registry's values and
// requests, the end of a reading in each case, the port closed on every way out, and two readings
// meeting on one scale.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/serial/serial.h"
#include "tests/fakes/scales/pty_scale.h"
#include "tests/fakes/scales/scale_frames.h"
#include "tests/fakes/scales/weighing_service.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::balancefatory {
namespace {

using testing::Apply;
using testing::ScaleSettings;

const std::string kAcs15 = fakes::Acs15Frame(1.234f);

const fakes::ScaleFrame* frameOf(std::string_view code) {
  for (const auto& f : fakes::kScaleFrames)
    if (f.code == code) return &f;
  return nullptr;
}

// The adapter's answers counted, with every text it was given.
struct Counting final : BalanceFunc {
  explicit Counting(const BalanceFunc* inner) : inner(inner) {}
  BalanceData GetData(std::string_view text) const override {
    std::lock_guard lock(mu);
    texts.emplace_back(text);
    return inner ? inner->GetData(text) : BalanceData{};
  }
  const BalanceFunc* inner;
  mutable std::mutex mu;
  mutable std::vector<std::string> texts;
};

struct Throwing final : BalanceFunc {
  BalanceData GetData(std::string_view) const override { throw std::runtime_error("adapter"); }
};

struct Instant final : BalanceFunc {
  BalanceData GetData(std::string_view) const override { return {1, "", false}; }
};

class Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPollingHooks({[] { return 1.5f; }, [this] { ++stops; }});
  }
  void TearDown() override {
    SetPollingHooks({});
    SetPCBalance(nullptr);
    SetWeighingServices({});
    Apply({});
  }
  ScaleSettings on(const std::string& machine) {
    ScaleSettings s;
    s.machine = machine;
    s.port = scale.Path();
    return s;
  }
  bool portIsFree() { return serial::OpenPort({scale.Path(), 9600}).ok(); }

  fakes::PtyScale scale;
  std::atomic<int> stops{0};
};

TEST_F(Reader, EveryAcceptedValueSelectsItsModelAndWritesExactlyItsRequest) {
  const std::map<std::string, std::string> requests = {
      {"ACS15", "a"},
      {"ACS15Ab", "P"},
      {"ACSAa5a", "P"},
      {"ACSAb5a", "P"},
      {"ACS_318", "P"},
      {"CAS_PR_PLUS", "a"},
      {"CAS_PR_PLUS_30", "a"},
      {"CAS_T_76_80", "P"},
      {"DIBALG100", "$"},
      {"OS2CX", "\x11"},
      {"TCS200", "P"},
      {"TT_L10PC", "$"},
      {"ACSSY", "\x04\x02\x31\x30\x03"},
  };
  int serialValues = 0;
  for (const Model& m : Models()) {
    if (m.Via != Line::Serial) continue;
    const auto* frame = frameOf(m.Code);
    ASSERT_NE(frame, nullptr) << m.Code;
    auto it = requests.find(std::string(m.Code));
    const std::string request = it == requests.end() ? "" : it->second;
    EXPECT_EQ(m.Request, request) << m.Code;
    std::vector<std::string_view> values{m.Code};
    for (auto a : m.Accepted)
      if (!a.empty()) values.push_back(a);
    for (std::string_view value : values) {
      ++serialValues;
      ASSERT_EQ(FindModel(value), &m) << value;
      if (request.empty()) {
        scale.Stream(frame->frame);
      } else {
        scale.Answer(request, {frame->frame});
      }
      scale.ClearReceived();
      Apply(on(std::string(value)));
      Reading r = ReadBalance();
      scale.Silent();
      EXPECT_EQ(r.end, Reading::End::Weight) << value;
      EXPECT_EQ(r.Text, WeightText(frame->weight)) << value;
      EXPECT_EQ(scale.Received(), request) << value;
      EXPECT_EQ(ActiveBalance(), AdapterOf(m.Code)) << value;
    }
  }
  EXPECT_EQ(serialValues, 58);
  EXPECT_EQ(Models().size(), 37u);
  EXPECT_EQ(FindModel("托利多ACS-SY(VIVA)"), FindModel("托利多ACS-SY（VIVA）"));
  EXPECT_EQ(FindModel("寺冈DS-788-DIGI")->Code, "DS788DIGI");
  for (const char* lib : {"ACS_40D_XB", "BizerKH800", "BizerXC100", "DIGI5800", "PBXOS2X",
                          "TLDFreshWay", "TLDISMART", "ZKYT", "ZKYT_ACS_S313"})
    EXPECT_EQ(FindModel(lib)->Via, Line::Library) << lib;
  for (const char* tcp :
       {"ACS_L", "太航ACS-L/易衡PC秤", "DIBALCS1100", "迪宝 CS1100", "DIBALCS1100N"})
    EXPECT_EQ(FindModel(tcp)->Via, Line::Tcp) << tcp;
}

TEST_F(Reader, UnknownModelsStopThePollingAndOpenNoPort) {
  logger::SetLogDir(::testing::TempDir() + "unknown-log");
  Apply(on("ACS15"));
  scale.Answer("a", {kAcs15});
  ASSERT_EQ(ReadBalance().Text, "1.234");
  const BalanceFunc* before = ActiveBalance();
  int n = 0;
  for (const char* value : {"acs15", "NONE", "", "太航ACS-15A-JJ "}) {
    scale.ClearReceived();
    Apply(on(value));
    EXPECT_FALSE(GetType()) << value;
    EXPECT_EQ(stops, ++n) << value;
    EXPECT_EQ(GetBalance(), "1.5") << value;  // the polling shows the last weight
    EXPECT_EQ(stops, ++n) << value;
    EXPECT_EQ(TestBalanceText(), "") << value;  // a test neither shows it nor stops the polling
    EXPECT_EQ(stops, n) << value;
    EXPECT_EQ(ActiveBalance(), before);
    EXPECT_EQ(scale.Received(), "") << value;
  }
  std::string log;
  for (const auto& e : std::filesystem::directory_iterator(::testing::TempDir() + "unknown-log")) {
    std::ifstream in(e.path());
    std::stringstream ss;
    ss << in.rdbuf();
    log += ss.str();
  }
  EXPECT_NE(log.find("设置的计价秤:acs15 不在可使用范围内\n"), std::string::npos) << log;
  EXPECT_NE(log.find("设置的计价秤:NONE 不在可使用范围内\n"), std::string::npos);
  logger::SetLogDir("");
}

TEST_F(Reader, PcScaleTakesOverOnlyForModelsOfFiveBytesOrMore) {
  scale.Answer("a", {kAcs15});
  SetPCBalance([] { return PCReading{true, 2.5f}; });
  auto s = on("ACS15");
  s.pcModel = "NONE";  // four bytes: the pricing scale is read
  Apply(s);
  EXPECT_EQ(ReadBalance().Text, "1.234");
  s.pcModel = "易衡PC秤";
  Apply(s);
  EXPECT_EQ(ReadBalance().Text, "2.5");
  s.inUse = false;  // no scale in use: the pricing scale again
  Apply(s);
  EXPECT_EQ(ReadBalance().Text, "1.234");
  s.inUse = true;
  s.sleep = "soon";  // not a number: no wait
  Apply(s);
  SetPCBalance([] { return PCReading{false, 2.5f}; });
  EXPECT_EQ(ReadBalance().end, Reading::End::PCFailed);
  EXPECT_EQ(GetBalance(), "1.5");
  EXPECT_EQ(TestBalanceText(), "");
  EXPECT_EQ(BalanceTest().Code, 400);
  SetPCBalance(nullptr);  // no framework yet: every PC reading fails
  EXPECT_EQ(ReadBalance().end, Reading::End::PCFailed);
}

TEST_F(Reader, AFrameInTwoWritesIsReadInTheRoundOfItsSecondPiece) {
  auto port = serial::OpenPort({scale.Path(), 9600, 2'000'000'000});
  ASSERT_TRUE(port.ok()) << port.error;
  const std::string first = kAcs15.substr(0, 6), second = kAcs15.substr(6);
  scale.Answer("a", {first, second});
  const uint8_t a[] = {'a'};
  ASSERT_TRUE(port.value->Write(a).ok());
  Counting counting(AdapterOf("ACS15"));
  Reading r = CollectRounds(port.value.get(), counting);
  EXPECT_EQ(r.Text, "1.234");
  ASSERT_GE(counting.texts.size(), 2u);
  EXPECT_EQ(counting.texts.front(), first);
  EXPECT_EQ(counting.texts.back(), kAcs15);
  // Every round before the last saw only the first piece.
  for (size_t i = 0; i + 1 < counting.texts.size(); ++i) EXPECT_EQ(counting.texts[i], first);
}

TEST_F(Reader, AnAdapterThatNeverAcceptsEndsAfterFiftyRounds) {
  auto port = serial::OpenPort({scale.Path(), 9600, 10'000'000});
  ASSERT_TRUE(port.ok());
  scale.Send(std::string(1000, '0'));  // a scale that keeps answering zero
  Counting zero(AdapterOf("ACS15"));
  Reading r = CollectRounds(port.value.get(), zero);
  EXPECT_EQ(r.end, Reading::End::None);
  EXPECT_EQ(r.Text, "");
  EXPECT_EQ(zero.texts.size(), 50u);
  EXPECT_EQ(zero.texts.back().find_first_not_of('0'), std::string::npos);
}

TEST_F(Reader, ASilentScaleEndsTheReadingEmpty) {
  Apply(on("ACS15"));
  Reading r = ReadBalance();  // 50 reads of at most 100 ms
  EXPECT_EQ(r.end, Reading::End::None);
  EXPECT_EQ(r.Text, "");
  EXPECT_EQ(scale.Received(), "a");
  EXPECT_TRUE(portIsFree());
}

TEST_F(Reader, ABusyPortGivesNoWeightAndTheTestFails) {
  scale.Answer("a", {kAcs15});
  auto held = serial::OpenPort({scale.Path(), 9600});
  ASSERT_TRUE(held.ok());
  Apply(on("ACS15"));
  EXPECT_EQ(ReadBalance().end, Reading::End::None);
  ::testing::internal::CaptureStdout();
  model::ResultData t = BalanceTest();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");
  EXPECT_EQ(t.Code, 400);
  EXPECT_EQ(t.Msg, "测试失败");
  held.value->Close();
  ::testing::internal::CaptureStdout();
  t = BalanceTest();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1.234\n");
  EXPECT_EQ(t.Code, 200);
  EXPECT_EQ(t.Msg, "success");
  EXPECT_EQ(t.Data, "1.234");
}

TEST_F(Reader, BadLineSpeedsFailTheOpen) {
  scale.Answer("a", {kAcs15});
  for (const char* bond : {"", "fast", "1234", "0"}) {
    auto s = on("ACS15");
    s.bond = bond;
    Apply(s);
    EXPECT_EQ(ReadBalance().end, Reading::End::None) << bond;
  }
  EXPECT_EQ(scale.Received(), "");
}

TEST_F(Reader, ThePortClosesOnEveryWayOut) {
  scale.Answer("a", {kAcs15});
  Apply(on("ACS15"));
  EXPECT_EQ(ReadBalance().Text, "1.234");
  EXPECT_TRUE(portIsFree());
  Throwing thrower;
  SetAdapter("ACS15", &thrower);
  EXPECT_THROW(ReadBalance(), std::runtime_error);
  SetAdapter("ACS15", nullptr);
  EXPECT_TRUE(portIsFree());
  EXPECT_EQ(ReadBalance().Text, "1.234");
}

TEST_F(Reader, LibraryAndServiceModelsOpenNoPort) {
  auto held = serial::OpenPort({scale.Path(), 9600});
  ASSERT_TRUE(held.ok());
  Instant one;
  SetAdapter("DIGI5800", &one);
  Apply(on("寺冈RM-5800/RM-5801"));
  EXPECT_EQ(ReadBalance().Text, "1");
  SetAdapter("DIGI5800", nullptr);
  fakes::WeighingService acs, dibal;
  SetWeighingServices({"127.0.0.1", acs.Port(), dibal.Port()});
  dibal.Answer("1#1234#");
  Apply(on("迪宝 CS1100"));
  EXPECT_EQ(ReadBalance().Text, "1.234");
  EXPECT_EQ(dibal.Requests().size(), 1u);
}

// A garbled weight field ends the reading as no weight: the polling keeps the last weight it
// showed and a test fails. Letters where the weight belongs are such a field, not an empty scale.
TEST_F(Reader, GarbledWeightFieldsAreNoReading) {
  struct Case {
    std::string field;
    Reading::End end;
  } cases[] = {
      {"999999", Reading::End::Garbled},  {"1000.5", Reading::End::Garbled},
      {"-1.0e38", Reading::End::Garbled}, {"1.0e38", Reading::End::Garbled},
      {"nan", Reading::End::Garbled},     {"inf", Reading::End::Garbled},
      {"999.999", Reading::End::Weight},  {"abcdef", Reading::End::Garbled},
      {"1.2kg", Reading::End::Garbled},   {"1e39", Reading::End::Garbled},
  };
  Apply(on("ACS_318"));  // the field is the answer without its last character
  for (const auto& c : cases) {
    scale.Answer("P", {c.field + "X"});
    Reading r = ReadBalance();
    EXPECT_EQ(r.end, c.end) << c.field;
    if (c.end == Reading::End::Weight) {
      EXPECT_EQ(r.Text, "999.999");
      continue;
    }
    EXPECT_EQ(r.Text, "") << c.field;
    if (c.end == Reading::End::Garbled) {
      EXPECT_EQ(GetBalance(), "1.5") << c.field;
    }
    EXPECT_EQ(TestBalanceText(), "") << c.field;
  }
  scale.Answer("P", {"1.25X"});
  EXPECT_EQ(ReadBalance().Text, "1.25");  // readings go on
  EXPECT_EQ(stops, 0);
}

// The head of a frame still arriving reads as letters ("  +1.234K" before its "G"): the reading
// goes on and takes the whole frame.
TEST_F(Reader, AFrameWhoseHeadReadsAsLettersIsReadWhole) {
  Apply(on("ACSAa5a"));
  auto port = serial::OpenPort({scale.Path(), 9600, 2'000'000'000});
  ASSERT_TRUE(port.ok()) << port.error;
  scale.Answer("P", {"  +1.234K", "G\r\n"});
  const uint8_t p[] = {'P'};
  ASSERT_TRUE(port.value->Write(p).ok());
  Counting counting(AdapterOf("ACSAa5a"));
  Reading r = CollectRounds(port.value.get(), counting);
  EXPECT_EQ(r.end, Reading::End::Weight);
  EXPECT_EQ(r.Text, "1.234");
  ASSERT_GE(counting.texts.size(), 2u);
  EXPECT_EQ(counting.texts.front(), "  +1.234K");
}

// A scale that keeps sending letters ends each reading as no weight, and the polling keeps the
// last weight.
TEST_F(Reader, AScaleThatKeepsSendingLettersGivesNoReading) {
  Apply(on("ACSAa5a"));
  scale.Stream("abcdefghijkl\r\n");
  EXPECT_EQ(ReadBalance().end, Reading::End::Garbled);
  EXPECT_EQ(GetBalance(), "1.5");
  scale.Stream("");
}

// A negative weight is a reading only where the adapter vouches for the frame (ok): the net weight
// of a scale whose tare is off its plate is shown as it is, within the weight bound, and item entry
// refuses it like any weight that is not positive. Without ok it is no reading.
TEST_F(Reader, ANegativeWeightIsAReadingOnlyWhenTheAdapterVouchesForIt) {
  Apply(on("OS2X"));
  scale.Stream("XXS-000.500kg    ");
  EXPECT_EQ(ReadBalance().Text, "-0.5");
  scale.Stream("XXS-1000.500kg   ");
  EXPECT_EQ(ReadBalance().end, Reading::End::Garbled);
  scale.Stream("");
  Apply(on("ACS_318"));
  scale.Answer("P", {"-0.5X"});
  Reading r = ReadBalance();  // 50 rounds without a positive weight
  EXPECT_EQ(r.end, Reading::End::None);
  EXPECT_EQ(r.Text, "");
}

TEST_F(Reader, AGarbledPcReadingIsNoReading) {
  auto s = on("ACS15");
  s.pcModel = "易衡PC秤";
  Apply(s);
  for (float net : {1e6f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity(), -1e6f}) {
    SetPCBalance([net] { return PCReading{true, net}; });
    EXPECT_EQ(ReadBalance().end, Reading::End::Garbled) << net;
    EXPECT_EQ(GetBalance(), "1.5") << net;
  }
  SetPCBalance([] { return PCReading{true, 2.5f}; });
  EXPECT_EQ(GetBalance(), "2.5");
}

// A line that takes no bytes (the fake fills the queue towards it): the request's write gives up
// after its transfer time and 100 ms, the port is free again, and once the line takes bytes the
// next reading weighs.
TEST_F(Reader, ALineThatTakesNoBytesEndsTheReadingAtTheWriteBound) {
  EXPECT_EQ(RequestWriteTimeout(5, 1200), 141'666'666);
  EXPECT_EQ(RequestWriteTimeout(1, 9600), 101'041'666);
  scale.Answer("a", {kAcs15});
  Apply(on("ACS15"));
  scale.TakeNothing();
  const auto start = std::chrono::steady_clock::now();
  Reading r = ReadBalance();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.end, Reading::End::None);
  EXPECT_EQ(TestBalanceText(), "");
  // The rounds alone would take 50 waits of 100 ms; the write bound is a tenth of a second.
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_TRUE(portIsFree());
  scale.TakeBytes();
  EXPECT_EQ(ReadBalance().Text, "1.234");
}

// A weighing service that refuses or does not answer is asked once per reading, not 50 times.
TEST_F(Reader, AWeighingServiceThatDoesNotAnswerEndsTheReadingAtOnce) {
  fakes::WeighingService silent;
  silent.Silent();
  SetWeighingServices({"127.0.0.1", silent.Port(), fakes::WeighingService::RefusingPort()});
  Apply(on("ACS_L"));
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ReadBalance().end, Reading::End::None);
  std::string console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(silent.Requests().size(), 1u);
  EXPECT_EQ(console, "接收错误:i/o timeout\n");
  Apply(on("DIBALCS1100"));  // nobody listens
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ReadBalance().end, Reading::End::None);
  console = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(console.rfind("连接错误:", 0), 0u) << console;
  EXPECT_EQ(console.find("连接错误:", 1), std::string::npos) << console;
}

TEST_F(Reader, AStandInLibraryModelReadsNothing) {
  Apply(on("ZKYT"));
  EXPECT_EQ(ReadBalance().end, Reading::End::None);  // 50 pauses of 100 ms
}

// The polling and the settings test meet on one scale: the later open fails and gives "", and
// the first reading keeps the adapter it chose although the settings changed meanwhile.
TEST_F(Reader, TwoReadingsOnOneScale) {
  Apply(on("ACS15"));
  Reading polled;
  std::thread polling([&] { polled = ReadBalance(); });
  while (scale.Received().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Apply(on("DIBALG100"));
  std::string tested = TestBalanceText();
  EXPECT_EQ(tested, "");
  EXPECT_EQ(ActiveBalance(), AdapterOf("DIBALG100"));
  scale.Stream(kAcs15);  // only ACS15's adapter reads this frame
  polling.join();
  scale.Silent();
  EXPECT_EQ(polled.Text, "1.234");
}

}  // namespace
}  // namespace zavropos::balancefatory
