// The PC-scale framework: the registry of the 37 names, InitPC and GetBalance with their trace
// lines, the reply rules of the serial adapters and of the weighing-service adapter, and the
// serial adapters on a pseudo-terminal mapped as COM2 (request, line speed, zero and tare bytes,
// a busy port).
#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "platform/serial/serial.h"
#include "tests/fakes/scales/pty_scale.h"
#include "tests/fakes/scales/weighing_service.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/serial_pc_adapters.h"
#include "zavropos/app/common/balancefatory/balancefatory.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pcbalancefatory {
namespace {

using model::VRELWeightData;
using namespace std::literals;

// Only the PC model differs from the default test settings. Applying them does not switch the
// adapter: the name takes effect when a test calls GetType or InitPC.
void usePc(const std::string& name) {
  balancefatory::testing::ScaleSettings s;
  s.pcModel = name;
  balancefatory::testing::Apply(s);
}

// A missing directory gives an empty text, so a check that a line was not written also holds when
// nothing was logged. Files are joined in directory order, which is unspecified, so a search for
// lines in order relies on them being in one file.
std::string infoLog(const std::string& dir) {
  std::string all;
  if (!std::filesystem::exists(dir)) return all;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("Info", 0) != 0) continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

// Each test gets its own log directory and a pseudo-terminal that the port map presents as COM2.
// The adapter a test chooses is process-wide and outlives the fixture, so a test must not assume
// that none is chosen.
class PCScale : public ::testing::Test {
 protected:
  void SetUp() override {
    logDir = ::testing::TempDir() + "pc-log-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    logger::SetLogDir(logDir);
    serial::SetPortMapSource([this] { return serial::PortMap{{"COM2", scale.Path()}}; });
    SetHooks({[this] { return trace.load(); }, [this] { ++stops; }});
  }
  // The hooks and the port map hold lambdas that capture this fixture, so they have to be removed
  // before its members are destroyed; a later call through them would otherwise reach a dead
  // object.
  void TearDown() override {
    SetHooks({});
    serial::SetPortMapSource(nullptr);
    logger::SetLogDir("");
    balancefatory::testing::Apply({});
  }
  std::string logDir;
  fakes::PtyScale scale;
  std::atomic<bool> trace{false};
  std::atomic<int> stops{0};
};

// Runs first in its process (gtest keeps the order of a file): nothing has been chosen yet.
TEST_F(PCScale, BeforeAnyNameTheReadingIsEmptyAndTouchesNoPort) {
  // Nothing resets the chosen adapter, so under a shuffled or repeated run this test skips instead
  // of failing.
  if (CurPCBalance()) GTEST_SKIP() << "another test chose an adapter before";
  VRELWeightData r = GetBalance();
  EXPECT_FALSE(r.IsSuecess);
  EXPECT_EQ(r.Msg, "");
  // An unknown name makes InitPC false here because no adapter was chosen earlier; the next test
  // shows the same kind of name returning true once one is.
  usePc("NONE");
  EXPECT_FALSE(InitPC());
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(scale.Received(), "");
}

TEST_F(PCScale, TheRegistryHasItsThirtySevenNamesByteForByte) {
  EXPECT_EQ(PCModels().size(), 37u);
  std::set<std::string_view> adapters;
  for (const auto& m : PCModels()) {
    EXPECT_NE(PCAdapterOf(m.Adapter), nullptr) << m.Name;
    adapters.insert(m.Adapter);
    usePc(std::string(m.Name));
    GetType();
    EXPECT_EQ(CurPCBalance(), PCAdapterOf(m.Adapter)) << m.Name;
  }
  // 37 names on 35 adapters leave two names over, which are the two shared pairs compared below.
  EXPECT_EQ(adapters.size(), 35u);
  auto adapterOf = [](std::string_view name) {
    for (const auto& m : PCModels())
      if (m.Name == name) return m.Adapter;
    return ""sv;
  };
  EXPECT_EQ(adapterOf("海信618E PC秤"), adapterOf("海信C-S1 PC秤"));
  EXPECT_EQ(adapterOf("托利多ismartPC秤/FreshWay"), adapterOf("辉宏HR31、HR33系列PC秤"));
  usePc("耐克斯ADS-A");
  ASSERT_TRUE(InitPC());
  const PCBalanceFunc* chosen = CurPCBalance();
  int before = stops;
  // Near misses must not match: other case, a trailing space, an empty name, a similar name. Each
  // asks the polling to stop once, hence the count of five more than before.
  for (const char* other : {"NONE", "", "耐克斯ads-a", "耐克斯ADS-A ", "衡顶1800A"}) {
    usePc(other);
    EXPECT_TRUE(InitPC()) << other;  // the adapter chosen before stays
    EXPECT_EQ(CurPCBalance(), chosen) << other;
  }
  EXPECT_EQ(stops, before + 5);
  EXPECT_NE(infoLog(logDir).find("设置的PC秤:耐克斯ads-a 不在可使用范围内\n"), std::string::npos);
}

TEST_F(PCScale, TraceLinesOnlyWithTheFlagInOrder) {
  usePc("镨沃PC秤");
  InitPC();
  (void)GetBalance();  // the port is there but silent: a failed reading
  EXPECT_EQ(infoLog(logDir).find("DisplayWgt"), std::string::npos);
  trace = true;
  InitPC();
  (void)GetBalance();
  std::string log = infoLog(logDir);
  size_t at = 0;
  for (const char* line :
       {"DisplayWgt：InitPC1", "DisplayWgt：InitPC2", "DisplayWgt：InitPC3",
        "DisplayWgt：GetBalance1", "DisplayWgt：GetBalance2", "DisplayWgt：GetBalance3"}) {
    // The search resumes at the previous hit, so a line that exists but was written too early is
    // not found and the order is checked along with the presence.
    size_t next = log.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << log;
    at = next;
  }
}

// A VrelADSA reply: offsets 2..9 tare, 13 status, 15..20 weight from the reply's start; the 01
// at `p`, the unit 20 and 21 bytes after it; `total` bytes in all.
std::string adsaReply(size_t p, char status, const std::string& weight, const std::string& tare,
                      const std::string& unit, size_t total) {
  // The filler is a letter, so a rule reading the wrong offset finds no digits. Tare must be 8 and
  // weight 6 characters long, otherwise replace shifts what follows. Use 0 or 1 for p: from 2 on,
  // the tare or a later field could overwrite the 01.
  std::string r(total, 'x');
  r[p] = '\x01';
  r.replace(2, 8, tare);
  r[13] = status;
  r.replace(15, 6, weight);
  // For p 1 the unit lies at offsets 21 and 22, in the 27-byte reply as well as in the 28-byte
  // one. The adapter reads it only in the longer: 1234.0 becomes 1.234 there and stays 1234 in the
  // shorter.
  if (!unit.empty() && p + 21 < total) r.replace(p + 20, 2, unit);
  return r;
}

// The defaults mean no message, no tare and no flag, so a row that stops early still checks that
// these stay unset.
struct Rule {
  const char* adapter;
  std::string reply;
  bool ok;
  float net;
  std::string msg = "";
  float trae = 0;
  std::string flags = "";  // W stable, L zero, P tare, U under, O over
};

// The letters come in the fixed order W, L, P, U, O, and an expected value has to list them in
// that order.
std::string flagsOf(const VRELWeightData& r) {
  std::string f;
  if (r.IsWD) f += 'W';
  if (r.IsLW) f += 'L';
  if (r.IsPZ) f += 'P';
  if (r.IsUnderLoad) f += 'U';
  if (r.IsOverLoad) f += 'O';
  return f;
}

TEST(PCReplyRules, EverySerialAdapterByItsRule) {
  // In these status bytes 0x80 must be set for the rest to count: 0x81 gives stable, 0x84 a
  // negative weight, 0x88 a tare. A plain 0x04 leaves the weight positive.
  const char st = static_cast<char>(0x81), neg = static_cast<char>(0x84);
  const char pz = static_cast<char>(0x88);
  // Some rows are easy to misread. VrelTCS15 sends its digits backwards: =432.1000 reads 0001.234,
  // so 1.234. VrelRDPC and VrelYHEH150 send whole grams, 001234 for 1.234. VrelSHTCS150AY12X drops
  // the fourth decimal of 001.2345. Where VrelLL or VrelRDPC gets two records, the later one
  // counts. A reply without a frame is no failure for VrelHENGDING, VrelPW6800W and VrelZQ: they
  // report success with a net of 0.
  std::vector<Rule> rules = {
      {"VrelADSA", adsaReply(0, st, "01.234", "0000.000", "", 26), true, 1.234f, "", 0, "W"},
      {"VrelSDL", adsaReply(0, st, "01.234", "0000.000", "", 26), true, 1.234f, "", 0, "W"},
      {"VrelADSA", adsaReply(0, neg, "01.234", "0000.000", "", 26), true, -1.234f},
      {"VrelADSA", adsaReply(0, '\x04', "01.234", "0000.000", "", 26), true,
       1.234f},  // bit 7 clear
      {"VrelADSA", adsaReply(0, pz, "01.234", "0000.100", "", 26), true, 1.234f, "", 0.1f, "P"},
      {"VrelADSA", adsaReply(0, st, "01.234", "0000.100", "", 26), true, 1.234f, "", 0, "W"},
      {"VrelADSA", adsaReply(0, st, "00.000", "0000.000", "", 26), false, 0, "未知数据！00.000", 0,
       "W"},
      {"VrelADSA", adsaReply(1, pz, "1234.0", "0100.000", " G", 28), true, 1.234f, "", 0.1f, "P"},
      {"VrelADSA", adsaReply(1, pz, "1234.0", "0100.000", " G", 27), true, 1234.0f, "", 100.0f,
       "P"},  // 26 bytes from the 01: no unit
      {"VrelADSA", std::string(25, 'x') + "\x01" + std::string(24, 'y'), false, 0},
      {"VrelHD_I5", "001.234\r", true, 1.234f, "", 0, "W"},
      {"VrelHD_I5", "000.000\rxx", false, 0, "未知数据！000.000\rxx"},
      {"VrelHD_I5", "001.234", false, 0, "超时,未取到数据！"},
      {"VrelHENGDING", "\x02S001.234xxxxxx\x05", true, 1.234f, "", 0, "WLP"},
      {"VrelHENGDING", "ab\x02S001.234xxxxxx\x04", true, 1.234f, "", 0, "WL"},
      {"VrelHENGDING", "ab\x02S001.234xxxxx", true, 0},
      {"VrelHENGDING", "no frame", true, 0},
      {"VrelJYTCS15", "STN001.234T0000.100kg", true, 1.234f, "", 0.1f, "WP"},
      {"VrelJYTCS15", "STN-01.234T0000.000kg", true, -1.234f, "", 0, "W"},
      {"VrelJYTCS15", "USN000.000T0000.000kg", true, 0, "未知数据！USN000.000T0000.000kg", 0, "L"},
      {"VrelJYTCS15", "STN001", false, 0, "读取重量失败！"},
      {"VrelLL", "ST,NT,+001.234KG", true, 1.234f, "", 0, "WP"},
      {"VrelLL", "ST,NT,+001.234KGUS,NT,-000.500KG", true, -0.5f, "", 0, "P"},
      {"VrelLL", "xyz", false, 0, "未知数据！xyz"},
      {"VrelLP7516", "", false, 0, "超时,未取到数据！"},
      {"VrelLP7516", "short", false, 0, "数据格式不正确！"},
      {"VrelLP7516", "12ST,GS,+001.234kg\r\nxx", true, 1.234f, "", 0, "W"},
      {"VrelLP7516", "US,GS,+000.500\r\nst,GS,+001.234kg\r\n", true, 1.234f, "", 0, "W"},
      {"VrelLP7516", "ST,GS,+001.234k\r\n", false, 0},  // 15 bytes
      {"VrelPW6800W", "<SZNW001.234T000.100xyz", true, 1.234f, "", 0.1f, "WLP"},
      {"VrelPW6800W", "<SZNW001.234T000.100xyz<SZN", true, 1.234f, "", 0.1f, "WLP"},
      {"VrelPW6800W", "<xxxW  UF   T000.000xyz", true, 0, "", 0, "U"},
      {"VrelPW6800W", "<xxxW  0F   T000.000xyz", true, 0, "", 0, "O"},
      {"VrelPW6800W", "nothing", true, 0},
      {"VrelRDPC",
       "\x02"
       "001234x\x10T00100",
       true, 1.234f, "", 0.1f, "W"},
      {"VrelRDPC",
       "\x02"
       "001000x\x80\x02"
       "002000x\x08xxxxxxxx",
       true, 2.0f, "", 0, "LU"},
      {"VrelSHTCS150AY12X", "", false, 0, "超时,未取到数据！"},
      {"VrelSHTCS150AY12X", "ST001.234", false, 0},
      {"VrelSHTCS150AY12X", "sT001.2345kg", true, 1.234f, "", 0, "W"},
      {"VrelSHTCS150AY12X", "UT000.5\r\nST001.2345kg\r\n", true, 1.234f, "", 0, "W"},
      {"VrelTCS15", "=432.1000\r", true, 1.234f, "", 0, "W"},
      {"VrelTCS15", "=0.21000\r\n", true, 12.0f, "", 0, "W"},
      {"VrelTCS15", "=1.0", false, 0, "getvalue长度太小：=1.0"},
      {"VrelTCS15", "=000.0000\r", false, 0, "未知数据！=000.0000\r|000.0000"},
      {"VrelTCS15", "=abcdefghij", false, 0, "未知数据！=abcdefghij"},
      {"VrelYHEH150", "ST01234\r", true, 1.234f, "", 0, "W"},
      {"VrelYHEH150", "ST00000\r", false, 0, "未知数据！ST00000\r"},
      {"VrelYHEH150", "ST01234", false, 0, "超时,未取到数据！"},
      {"VrelZQ", "ABCDEFGS-01.234g", true, -1.234f, "", 0, "W"},
      {"VrelZQ", "ABCDEFGS-01.23", false, 0, "读取数据失败！"},  // 14 bytes
      {"VrelZQ", "xxxxxxxxxxxxxxx", true, 0},
  };
  for (const auto& r : rules) {
    VRELWeightData d = DecodeSerial(r.adapter, r.reply);
    EXPECT_EQ(d.IsSuecess, r.ok) << r.adapter << " [" << r.reply << "]";
    EXPECT_FLOAT_EQ(d.Net, r.net) << r.adapter << " [" << r.reply << "]";
    EXPECT_EQ(d.Msg, r.msg) << r.adapter << " [" << r.reply << "]";
    EXPECT_FLOAT_EQ(d.Trae, r.trae) << r.adapter << " [" << r.reply << "]";
    EXPECT_EQ(flagsOf(d), r.flags) << r.adapter << " [" << r.reply << "]";
    // NetStr has to be the text of the same net value; for a failed reading it is left unchecked.
    if (d.IsSuecess) {
      EXPECT_EQ(d.NetStr, gfunc::FloatText(d.Net)) << r.adapter;
    }
  }
}

TEST(PCReplyRules, TheWeighingServicesFiveFields) {
  // The literal is split after \x02 because a hex escape takes as many hex digits as follow:
  // joined, the 1 of the weight would become part of the escape. The zero bytes behind the 03 must
  // not end up in a field.
  std::string full =
      "ABC\x02"
      "1.234,1,0,1,0.100\x03" +
      std::string(1000, '\0');
  // The three middle fields 1,0,1 give the stable and tare flags and leave the zero flag unset.
  VRELWeightData d = DecodeYH(full);
  EXPECT_TRUE(d.IsSuecess);
  EXPECT_FLOAT_EQ(d.Net, 1.234f);
  EXPECT_FLOAT_EQ(d.Trae, 0.1f);
  EXPECT_EQ(flagsOf(d), "WP");
  d = DecodeYH(
      "ABC\x02"
      "1.234,1,0,1,0.100" +
      std::string(1000, '\0'));
  EXPECT_EQ(d.Trae, 0);  // no 03: the tare runs into the zero bytes
  d = DecodeYH("ABC1.234,1,0,1" + std::string(1000, '\0'));
  EXPECT_FALSE(d.IsSuecess);  // four fields: the empty reading
  EXPECT_EQ(d.Msg, "");
  // The frame is complete with its five fields, yet a net of 0.000 gives a failed reading.
  d = DecodeYH(
      "ABC\x02"
      "0.000,0,1,1,0\x03" +
      std::string(1000, '\0'));
  EXPECT_FALSE(d.IsSuecess);
}

TEST_F(PCScale, SerialAdaptersOnComTwo) {
  struct Row {
    const char* name;
    std::string request, reply;
    speed_t speed;
    // The rows with a zero byte inside need the s suffix; built from a plain literal, 7E 00 E4 9A
    // 7F would end after its first byte.
    std::string zero, tare;
    float net;
  } rows[] = {
      {"耐克斯ADS-A", "\x13", adsaReply(0, '\x81', "01.234", "0000.000", "", 26), B9600,
       "\x7E\x00\xE4\x9A\x7F"s, "\x7E\x00\xE5\x9B\x7F"s, 1.234f},
      {"耐克斯ADS-P", "\x13", adsaReply(0, '\x81', "02.000", "0000.000", "", 26), B4800,
       "\x7E\x00\xE4\x9A\x7F"s, "\x7E\x00\xE5\x9B\x7F"s, 2.0f},
      {"衡达-I5 PC秤", "$", "001.234\r", B9600, "", "", 1.234f},
      {"朗科LP7516", "Z", "ST,GS,+001.234kg\r\n", B9600, "Z", "T", 1.234f},
      {"中崎PC秤", "\x13", "ABCDEFGS-01.234g", B9600, "<ZK>\t", "<TK>\t", -1.234f},
  };
  for (const auto& r : rows) {
    usePc(r.name);
    ASSERT_TRUE(InitPC()) << r.name;
    scale.Answer(r.request, {r.reply});
    // Whatever Init may have sent is dropped, so the comparison below sees the bytes of one
    // reading alone.
    scale.ClearReceived();
    VRELWeightData d = GetBalance();
    EXPECT_TRUE(d.IsSuecess) << r.name << " " << d.Msg;
    EXPECT_FLOAT_EQ(d.Net, r.net) << r.name;
    EXPECT_EQ(scale.Received(), r.request) << r.name;
    EXPECT_EQ(scale.LastSpeed(), static_cast<unsigned>(r.speed)) << r.name;
    // The fake stops answering first, because a zero key can equal the request: LP7516 uses Z for
    // both and would otherwise trigger another reply.
    scale.Silent();
    scale.ClearReceived();
    CurPCBalance()->SetZero();
    CurPCBalance()->SetTare();
    // The bytes can arrive after the calls return, so the loop waits about two seconds at most. A
    // model without zero and tare bytes, such as the I5, passes at once.
    for (int i = 0; i < 2000 && scale.Received().size() < r.zero.size() + r.tare.size(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(scale.Received(), r.zero + r.tare) << r.name;
  }
  // Models without a request send on their own: the one read takes what has come.
  usePc("容大PC秤");
  ASSERT_TRUE(InitPC());
  scale.Stream(
      "\x02"
      "001234x\x10T00100");
  VRELWeightData d = GetBalance();
  scale.Silent();
  EXPECT_FLOAT_EQ(d.Net, 1.234f);
}

TEST_F(PCScale, ABusyPortFailsTheReadingWithItsErrorAndZeroDoesNothing) {
  usePc("朗科LP7516");
  ASSERT_TRUE(InitPC());
  // Opening the port here succeeds only because InitPC did not keep it open. While this handle
  // lives, the adapter's own attempt fails, and the port's error text becomes the message.
  auto held = serial::OpenPort({scale.Path(), 9600});
  ASSERT_TRUE(held.ok());
  VRELWeightData d = GetBalance();
  EXPECT_FALSE(d.IsSuecess);
  EXPECT_EQ(d.Msg, "device busy");
  // The zero key has to be pressed while the port is still held; after Close it could get through
  // and Received would no longer be empty.
  CurPCBalance()->SetZero();
  held.value->Close();
  EXPECT_EQ(scale.Received(), "");
}

TEST_F(PCScale, TheWeighingServiceModel) {
  fakes::WeighingService service;
  // The setting is process-wide, so the fake's address is taken out again at the end of the test,
  // before a later one could try to reach it.
  balancefatory::SetWeighingServices({"127.0.0.1", service.Port(), 9090});
  service.Answer(
      "ABC\x02"
      "0.750,0,0,1,0\x03");
  usePc("易衡PC秤");
  ASSERT_TRUE(InitPC());
  VRELWeightData d = GetBalance();
  EXPECT_TRUE(d.IsSuecess);
  EXPECT_FLOAT_EQ(d.Net, 0.75f);
  CurPCBalance()->SetZero();
  CurPCBalance()->SetTare();
  // Three calls make three requests: one reading, one zero, one tare. The last two may reach the
  // service after their calls return, so the test polls for about three seconds at most.
  for (int i = 0; i < 3000 && service.Requests().size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto req = service.Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[0], "\x02\x31\x32\x03\x0D\x0A");
  EXPECT_EQ(req[1], "\x02\x31\x32\x03\x0D\x0A");
  EXPECT_EQ(req[2], "\x02\x31\x31\x03\x0A\x0D");
  balancefatory::SetWeighingServices({});
}

}  // namespace
}  // namespace zavropos::pcbalancefatory

namespace zavropos::pcbalancefatory {
namespace {

// Random replies, frames' bytes and pieces of real replies: no rule may throw or read outside
// the reply (the address sanitizer build catches the latter).
TEST(PCReplyFuzz, NoReplyBreaksARule) {
  // The fixed seed repeats the same replies on each run, so a failure can be reproduced. Lengths
  // run from 0 to 63, which includes the empty reply.
  std::mt19937 rng(77);
  const std::string alphabet = "0123456789.,+-<>=STUNFGZWPkg \x01\x02\x03\r\n\x81\x84\x88\xff";
  // The list is written out by hand and not taken from the registry: a new serial adapter is
  // fuzzed only once its name is added here.
  const char* adapters[] = {
      "VrelADSA",  "VrelSDL",     "VrelHD_I5",   "VrelHENGDING", "VrelJYTCS15",
      "VrelLL",    "VrelLP7516",  "VrelPW6800W", "VrelRDPC",     "VrelSHTCS150AY12X",
      "VrelTCS15", "VrelYHEH150", "VrelZQ"};
  for (int i = 0; i < 3000; ++i) {
    std::string reply;
    int n = static_cast<int>(rng() % 64);
    for (int k = 0; k < n; ++k) reply += alphabet[rng() % alphabet.size()];
    // One reply goes through all the listed adapters, so each also meets the frame bytes of the
    // others. The decoded values are not looked at, only that nothing is thrown.
    for (const char* a : adapters) ASSERT_NO_THROW(DecodeSerial(a, reply)) << a;
    ASSERT_NO_THROW(DecodeYH(reply));
  }
}

}  // namespace
}  // namespace zavropos::pcbalancefatory
