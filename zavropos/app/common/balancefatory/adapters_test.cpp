// The frame adapters: per serial model a table of texts built from its rule, with the settings
// that change it, and the TCP models against the weighing-service fakes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/fakes/scales/scale_frames.h"
#include "tests/fakes/scales/weighing_service.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/balancefatory/serial_adapters.h"

namespace zavropos::balancefatory {
namespace {

using testing::Apply;
using testing::ScaleSettings;

const std::string kTimeout = "超时,未取到数据！";
// Put before a frame, it shows whether a model still finds the frame at the end of a long reading
// or reads from a fixed place.
const std::string kNoise(6400, 'x');
// The weight of a field of letters: no number at all, which the reader takes as a garbled field.
const float kLetters = std::numeric_limits<float>::quiet_NaN();

struct Case {
  std::string code;
  std::string text;
  float weight;
  std::string msg;
  // Rows that leave out the last two values expect Ok to be false and run under the default
  // settings.
  bool ok = false;
  ScaleSettings settings = {};
};

ScaleSettings acs100() {
  ScaleSettings s;
  // With "1" the digits count as hundredths instead of thousandths for the models that heed it:
  // 01234 reads 12.34, not 1.234.
  s.scaleAcs = "1";
  return s;
}
ScaleSettings aa5a() {
  ScaleSettings s;
  // Makes ACS15Ab and ACSAa5a treat some texts differently; "1234\n" turns from a weight into a
  // timeout for ACS15Ab.
  s.aa5a = true;
  return s;
}

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The settings are global to the adapters, so each row sets its own before the reading,
    // default ones included.
    Apply(c.settings);
    const BalanceFunc* a = AdapterOf(c.code);
    // Has to be an ASSERT, because the next line goes through the pointer.
    ASSERT_NE(a, nullptr) << c.code;
    BalanceData d = a->GetData(c.text);
    // The frame stands at the end of a noisy text, so the last 60 characters are the ones worth
    // printing.
    std::string shown = c.text.size() > 60 ? c.text.substr(c.text.size() - 60) : c.text;
    // NaN equals nothing, not even itself, so EXPECT_FLOAT_EQ could not confirm it.
    if (std::isnan(c.weight)) {
      EXPECT_TRUE(std::isnan(d.Weight)) << d.Weight << " " << c.code << " [" << shown << "]";
    } else {
      EXPECT_FLOAT_EQ(d.Weight, c.weight) << c.code << " [" << shown << "]";
    }
    EXPECT_EQ(d.Msg, c.msg) << c.code << " [" << shown << "]";
    EXPECT_EQ(d.Ok, c.ok) << c.code << " [" << shown << "]";
  }
  // Puts the defaults back so that the last row's settings do not leak into the next test.
  Apply({});
}

TEST(SerialAdapters, EveryModelReadsItsOwnFrame) {
  for (const auto& f : fakes::kScaleFrames) {
    Apply({});
    const BalanceFunc* a = AdapterOf(f.code);
    ASSERT_NE(a, nullptr) << f.code;
    EXPECT_FLOAT_EQ(a->GetData(f.frame).Weight, f.weight) << f.code;
  }
  // A frame built from a number, beside the fixed ones in the table.
  EXPECT_FLOAT_EQ(AdapterOf("ACS15")->GetData(fakes::Acs15Frame(2.5f)).Weight, 2.5f);
}

TEST(SerialAdapters, AcsFamily) {
  // Pins the lengths and the scaling. ACS15 refuses 14 characters but reads 16. ACS15Ab and
  // CAS_T_76_80 give 12.34 for 01234 under acs100(), while ACSAb5a stays at 1.234. An unreadable
  // field is NaN for ACS15 but plain 0 for ACS15Ab.
  check({
      {"ACS15", "\x02W01.234kg\r\n00", 0, kTimeout},  // 14 characters
      {"ACS15", "\x02W01.234kg\r\n0000", 1.234f, ""},
      {"ACS15", "\x02WF1.234kg\r\n0000", 0, "重量溢出！F1.234"},
      // A control character takes two of the field's six places.
      {"ACS15", "\x02W01\x01.234kg\r\n000", 0, ""},
      {"ACS15", kNoise + "\x02W01.234kg\r\n0000", kLetters, ""},
      {"ACS15", "\x02Wabcdefkg\r\n0000", kLetters, ""},
      {"ACS15", "\x02W01.2kgg\r\n0000", kLetters, ""},
      {"ACS15Ab", "W\r\n01234\r\n", 1.234f, ""},
      {"ACS15Ab", "W\r\n01234\r\n", 12.34f, "", false, acs100()},
      {"ACS15Ab", "W\r\n0", 0, ""},        // ListenData wants 7 characters and says nothing
      {"ACS15Ab", "1234 kg", 1.234f, ""},  // no line break: the blank-separated piece
      {"ACS15Ab", "abcdefg", 0, ""},
      {"ACS15Ab", "0000 kg", 0, ""},
      {"ACS15Ab", "1234\n", 0, kTimeout, false, aa5a()},
      {"ACS15Ab", "1234\nabcdef", 1.234f, "", false, aa5a()},
      {"ACS15Ab", "1234\nabcdef", 12.34f, "", false,
       [] {
         // Both settings at once: the row's 1234 is then 12.34 where aa5a() alone gives 1.234.
         auto s = aa5a();
         s.scaleAcs = "1";
         return s;
       }()},
      {"ACS15Ab", "  1234\r\nxyz", 0, "", false, aa5a()},  // "1234\r" is no whole number
      {"ACS15Ab", " 2500 kg x", 2.5f, "", false, aa5a()},
      {"ACS30AB", "W\r\n01234xy", 1.234f, ""},
      {"ACS30AB", "W\r\n01234", 0, "未知数据！W\r\n01234"},
      {"ACS30AB", "W\r0123", 0, "未知数据！W\r0123"},
      {"ACS30AB", "W 01234xyz", 0, kTimeout},
      {"ACSAb5a", "W\r\n01234\r\n", 1.234f, ""},
      {"ACSAb5a", "W\r\n01234\r\n", 1.234f, "", false, acs100()},
      {"ACSAb5a", "W\r\n01", 0, kTimeout},
      {"ACSAb5a", "W01234\r\n", 0, kTimeout},  // the break is too near the end
      {"CAS_T_76_80", "W\r\n01234\r\n", 1.234f, ""},
      {"CAS_T_76_80", "W\r\n01234\r\n", 12.34f, "", false, acs100()},
      {"CAS_T_76_80", "W\r\n01234\r\n", 1.234f, "", false,
       [] {
         ScaleSettings s;
         s.scaleAcs = "10";  // only exactly "1" means 100
         return s;
       }()},
      {"ACS_318", "1.234X\r\n", 1.234f, ""},
      {"ACS_318", "1.2\r\n34X", 1.234f, ""},  // the CR LF pairs go first
      {"ACS_318", "", 0, kTimeout},
      {"ACS_318", "nanX", std::numeric_limits<float>::infinity(), ""},  // garbled at once
      {"ACS_318", "-1.5X", -1.5f, ""},
  });
}

TEST(SerialAdapters, Aa5aAndTcs200) {
  // tcsDigit and tcsQuiet switch on one flag each, so a row shows the effect of that flag alone.
  ScaleSettings tcsDigit;
  tcsDigit.tcsDigit = true;
  ScaleSettings tcsQuiet;
  tcsQuiet.tcs200 = true;
  // For TCS200 the frame +1.234KG reads 12.34 and only tcsDigit brings it to 1.234, while the bare
  // digits 0397 give 0.397 by default. tcsQuiet takes away the message for an empty text.
  check({
      {"ACSAa5a", "  +1.234KG\r\n", 1.234f, ""},
      {"ACSAa5a", "  +1.234G0000", 1.234f, ""},
      // The first line as grams: four or more digits get the point before the last three.
      {"ACSAa5a", "0397", 0.397f, ""},
      {"ACSAa5a", "1234\n\r", 1.234f, ""},
      {"ACSAa5a", "12", 0.12f, ""},
      {"ACSAa5a", "12\n\rxx", 0.12f, ""},
      {"ACSAa5a", "\n\r1234", 0, kTimeout},
      {"ACSAa5a", "\n\r1234", 0, "", false, aa5a()},
      {"ACSAa5a", "", 0, kTimeout},
      {"TCS200", "  +1.234KG\r\n", 12.34f, ""},
      {"TCS200", "  +1.234KG\r\n", 1.234f, "", false, tcsDigit},
      {"TCS200", "0397", 0.397f, ""},
      {"TCS200", "", 0, kTimeout},
      {"TCS200", "", 0, "", false, tcsQuiet},
  });
}

TEST(SerialAdapters, AcsSY) {
  // The literal is cut into pieces because a hex escape runs on over every hex digit after it:
  // "\x02" followed directly by 02 would be read as one escape.
  const std::string a0 =
      "\x02"
      "02\x1b"
      "0\x1b"
      "00000\x1b"
      "000000\x1b"
      "000000\x03";
  // Frame A with a weight: the third field, 02000, is thousandths and reads 2.0.
  const std::string a2 =
      "\x02"
      "02\x1b"
      "0\x1b"
      "02000\x1b"
      "000000\x1b"
      "000000\x03";
  // A 1 in the second field makes this frame B. Its fourth field has a blank after the six digits,
  // which frame A does not have.
  const std::string b =
      "\x02"
      "02\x1b"
      "1\x1b"
      "01234\x1b"
      "000000 \x1b"
      "000000\x03";
  // Frame B at zero, the counterpart of a0: both read 0, but only A sets Ok.
  const std::string b0 =
      "\x02"
      "02\x1b"
      "1\x1b"
      "00000\x1b"
      "000000 \x1b"
      "000000\x03";
  // The order of kinds outranks the order in the text: b + a2 gives 2.0 from A, and in a0 + a2 the
  // later A wins. Runs of u or ^ in the weight field give a message instead of a number, and a
  // field of four digits is not taken as a frame.
  check({
      {"ACSSY", a0, 0, "", true},  // frame A ends the reading even at zero
      {"ACSSY", b, 1.234f, "", false},
      {"ACSSY", b0, 0, "", false},
      {"ACSSY", b + a2, 2.0f, "", true},   // A wins over B
      {"ACSSY", a0 + a2, 2.0f, "", true},  // the latest frame of the chosen kind
      {"ACSSY", kNoise + b, 1.234f, ""},
      {"ACSSY",
       "\x02"
       "02\x1b"
       "1\x1buuuuu\x1b",
       0, "欠载"},
      {"ACSSY",
       "\x02"
       "02\x1b"
       "1\x1b^^^^^\x1b",
       0, "过载"},
      {"ACSSY", "", 0, "未取到数据"},
      {"ACSSY",
       "\x02"
       "02\x1b"
       "1\x1b"
       "0123\x1b",
       0, "未取到数据"},
  });
}

TEST(SerialAdapters, CasAndDibal) {
  // A CAS_PR_PLUS frame is exactly 20 characters and then LF CR, in that order. One character
  // fewer or more is refused, and of two frames the last is read. DIBALG100 needs 8 characters
  // including the CR, so 001.23 with its CR is too short.
  check({
      {"CAS_PR_PLUS", "001234ABCDEFGHIJKLMN\n\r", 1.234f, ""},
      {"CAS_PR_PLUS", "002000ABCDEFGHIJKLMN\n\r001234ABCDEFGHIJKLMN\n\r", 1.234f, ""},
      {"CAS_PR_PLUS", "001234ABCDEFGHIJKLM\n\r", 0, "未取到数据！请重试！"},  // 21 characters
      {"CAS_PR_PLUS", "001234ABCDEFGHIJKLMN12", 0, "未取到数据！请重试！"},   // no break
      {"CAS_PR_PLUS", "001234ABCDEFGHIJKLMNO\n\r", 0, "未取到数据！请重试！"},
      {"CAS_PR_PLUS", kNoise + "\n\r001234ABCDEFGHIJKLMN\n\r", 1.234f, ""},
      {"CAS_PR_PLUS_30", "ST\n0001.234", 1.234f, ""},
      {"CAS_PR_PLUS_30", "ST0001.234", 0, ""},  // no LF
      {"CAS_PR_PLUS_30", "1.5\n1.5", 0, ""},    // short second line: the whole text is read
      {"CAS_PR_PLUS_30", "\n1.5", 0, ""},
      {"DIBALG100", "001.234\r", 1.234f, ""},
      {"DIBALG100", "001.234", 0, kTimeout},
      {"DIBALG100", "\r001.2345", 0, kTimeout},
      {"DIBALG100", "001.23\r", 0, kTimeout},  // 7 characters
  });
}

TEST(SerialAdapters, DigiAndDingjian) {
  // A message does not always mean that no weight was read: DS781DIGI returns 1.234 together with
  // its no-data text, and OS2X does so with Ok set. Two frames in one text give 0 for DS781DIGI,
  // PBX and PS1XD. The DS1X literals are split after the control byte because A and B are hex
  // digits and would join the escape.
  check({
      {"DS1X",
       "\x02"
       "AB001.234\r\n",
       1.234f, ""},
      {"DS1X",
       "\x01"
       "AB001.234\r\n",
       1.234f, ""},
      {"DS1X",
       "\x02"
       "AB1001.23\r\n",
       0, "重量溢出！1001.23"},
      {"DS1X",
       "\x02"
       "AB001.23",
       0, kTimeout},
      {"DS1X", "XXAB001.234\r\n", 0, kTimeout},
      {"DS781DIGI", "@@\r1.234\r", 1.234f, "未取到数据"},
      {"DS781DIGI", "@1\r1.234\r", 0, "未取到数据"},  // the frame's digit joins the number
      {"DS781DIGI", "@@\r1.234\r@@\r1.234\r", 0, "未取到数据"},  // two frames do not read
      {"DS781DIGI", "@A\r1.234\r", 0, "未取到数据"},
      {"DS781DIGI", "UF", 0, "UF"},
      {"DS781DIGI", "OF", 0, "OF"},
      {"DS781DIGI", "", 0, "未取到数据"},
      {"DS781DIGI", "@@\n1.234\r", 0, "未取到数据"},
      {"DS781DIGI", kNoise + "@@\r1.234\r", 1.234f, "未取到数据"},
      {"DS788DIGI", "A  001.234\r\n", 1.234f, ""},
      {"DS788DIGI", "xx@  001.234\r\n", 1.234f, ""},
      {"DS788DIGI", "xxC  001.234\r\n", 1.234f, ""},
      {"DS788DIGI", "", 0, "WNS"},
      {"DS788DIGI", "A  001.2", 0, "未取到数据2！请重试！"},
      {"DS788DIGI", "xxxxxxxxxxxx", 0, "未取到数据3！请重试！"},
      {"DS788DIGI", "xxxA001.234", 0, "未取到数据3！请重试！"},  // too near the end
      {"OS2CX", "\x02Www01.234\r\n000", 1.234f, ""},
      {"OS2CX", "\x02WF001.234\r\n000", 0, "重量溢出！F001.234"},
      {"OS2CX", "\x02WU001.234\r\n000", 0, "重量不稳定！U001.234"},
      {"OS2CX", "\x02Www01.234\r\n00", 0, kTimeout},
      {"OS2X", "ST001.2340000000", 1.234f, ""},
      {"OS2X", "ST,GS,+0001.234kg\r\n", 1.234f, "未知数据！ST,GS,+0001.234kg\r\n", true},
      {"OS2X", "ST,GS,+001.234kg", 0, "未知数据！ST,GS,+001.234kg"},  // cut of 10
      {"OS2X", "xxxxxxxxxxxxxxxxxxx", 0, "未知数据！xxxxxxxxxxxxxxxxxxx"},
      {"OS2X", "xxxxxxxxxxxxxxxxxxxx1", 1, "未知数据！xxxxxxxxxxxxxxxxxxxx1", true},
      {"OS2X", "ST001.234", 0, kTimeout},
      {"PBX", "ST,GS,01.234kg\r\n", 1.234f, ""},
      {"PBX", "ST,GS,01.234kg\r\nST,GS,01.234kg\r\n", 0, ""},
      {"PBX", "ST,GS,1.234kg\r\n00", 0, ""},
      {"PBX", "ST,GS,01.234", 0, kTimeout},
      {"PBX", kNoise + "ST,GS,01.234kg\r\n", 1.234f, ""},
      {"PS1XD", "W 1,234 kg", 1.234f, ""},
      {"PS1XD", "W 1.234 kg", 1.234f, ""},
      {"PS1XD", "W12,234 kg", 12.234f, ""},  // the comma reads as the point
      {"PS1XD", "W12;234 kg", 0, ""},        // any one character is matched, but must read
      {"PS1XD", "1,234 1,234", 0, ""},
      {"PS1XD", "1.23", 0, kTimeout},
      {"PS1XD", kNoise + "W 1,234 kg", 1.234f, ""},
      {"PS1X", "W 1,234 kg", 1.234f, ""},
  });
}

TEST(SerialAdapters, JscAndL10pc) {
  // Both codes must give the same result for every row, so one table serves them.
  for (const char* code : {"JSCAHW15D", "L10PC"}) {
    // Stands in Msg for good readings as well, so the weight and not the message tells the two
    // apart.
    const std::string u = "未知数据！";
    // An ST frame wins over a US frame, and among ST frames the last counts. NT in place of GS
    // gives no weight, nor does a text that also holds WGT or a percent sign. A negative weight
    // has a message of its own.
    check({
        {code, "ST,GS,  1.234,kg\r\n", 1.234f, u},
        {code, "ST,GS,0.500,kg\r\nST,GS,1.234,kg\r\n", 1.234f, u},  // the last frame
        {code, "US,GS,0.500,kg\r\n", 0.5f, u},
        {code, "US,GS,0.500,kg\r\nST,GS,1.234,kg\r\n", 1.234f, u},  // ST before US
        {code, "WGT:1  2.500P 3", 0, u},
        {code, "ST,GS,1.234,WGT:12.500P 1.000", 0, u},
        {code, "", 0, "未取到数据"},
        {code, "ST,GS,1.234,kg 50%", 0, u},
        {code, "tj", 0, u},
        {code, "hj", 0, u},
        {code, "ST,GS,-1.234,kg", 0, "负载"},
        {code, "ST,NT,1.234,kg", 0, u},
        {code, kNoise + "ST,GS,  1.234,kg\r\n", 1.234f, u},
    });
  }
}

TEST(SerialAdapters, ReversedAndTtL10pc) {
  for (const char* code : {"TCS_15", "XK3190_A15"}) {
    // The eight characters after the equals sign are turned round: 432.1000 becomes 0001.234. The
    // closing CR may be missing, but seven characters instead of eight give 0.
    check({
        {code, "=0021.000\r", 0.12f, ""},  // 0021.000 turned round is 000.1200
        {code, "=432.1000\r", 1.234f, ""},
        {code, "=432.1000", 1.234f, ""},
        {code, "=432.100", 0, ""},
    });
  }
  // The P inside the number drops out, so 01.2P34 reads 1.234. Something must stand before the
  // first CR LF, and the piece after it must be longer than 12 characters.
  check({
      {"TT_L10PC", "HEAD\r\nABCDE01.2P34XY\r\n", 1.234f, ""},
      {"TT_L10PC", "HEAD\nABCDE01.2P34XY\r\n", 0, kTimeout},  // no CR LF before the frame
      {"TT_L10PC", "\r\nABCDE01.2P34XY\r\n", 0, kTimeout},
      {"TT_L10PC", "HEAD\r\nABCDE01.2P34", 0, kTimeout},  // second piece of 12
      {"TT_L10PC", "HEAD", 0, kTimeout},
  });
}

TEST(SerialAdapters, ListenDataIsAcs15AbsSecondWay) {
  // ListenData is called here without check(), so the defaults that make 01234 read as 1.234 are
  // set by hand.
  Apply({});
  EXPECT_FLOAT_EQ(ListenData("W\r\n01234\r\n").Weight, 1.234f);
  // Calls the frame rule directly, with the text and the result of a PS1XD row.
  EXPECT_FLOAT_EQ(PS1XFrame("W 1,234 kg").Weight, 1.234f);
}

TEST(LibraryModels, StandInsReadNothing) {
  // These codes must still have an adapter, since a null would fail the ASSERT below.
  for (const char* code : {"ACS_40D_XB", "BizerKH800", "BizerXC100", "DIGI5800", "PBXOS2X",
                           "TLDFreshWay", "TLDISMART", "ZKYT", "ZKYT_ACS_S313"}) {
    const BalanceFunc* a = AdapterOf(code);
    ASSERT_NE(a, nullptr) << code;
    // ACS15 reads 1.234 from this very text, so a weight of 0 shows that these models take nothing
    // from it.
    BalanceData d = a->GetData("\x02W01.234kg\r\n0000");
    EXPECT_EQ(d.Weight, 0) << code;
    EXPECT_FALSE(d.Ok) << code;
  }
}

class TcpModels : public ::testing::Test {
 protected:
  // Points the global service settings at the two fakes, so the adapters connect to the local
  // machine.
  void SetUp() override { SetWeighingServices({"127.0.0.1", acs.Port(), dibal.Port()}); }
  // The fakes go away with the fixture, so the settings must not keep their ports.
  void TearDown() override { SetWeighingServices({}); }
  // GoogleTest makes a new fixture for each test, so the recorded requests start from none every
  // time.
  fakes::WeighingService acs, dibal;
};

TEST_F(TcpModels, AnswersOfTheServices) {
  // Each row names the fake that must answer, because ACS_L and the two DIBAL codes ask different
  // services.
  struct Row {
    const char* code;
    fakes::WeighingService* service;
    std::string answer;
    float weight;
    std::string msg;
  } rows[] = {
      {"ACS_L", &acs, "WT:1.234,kg", 1.234f, ""},
      {"ACS_L", &acs, "WT:0.000,kg", 0, "读取数据失败！"},
      {"ACS_L", &acs, "WT:1.234", 0, "读取数据失败！"},  // zero bytes follow without a comma
      {"DIBALCS1100", &dibal, "1#0397#", 0.397f, ""},
      {"DIBALCS1100N", &dibal, "1#1234#", 1.234f, ""},
      {"DIBALCS1100", &dibal, "1#0397", 0, ""},  // zero bytes follow the number
      {"DIBALCS1100", &dibal, "0#0397#", 0, "读取数据失败！"},
      {"DIBALCS1100", &dibal, "11#0397#", 0, "读取数据失败！"},
  };
  for (const auto& r : rows) {
    // The answer has to be in place before GetData, which makes the request and waits for the
    // reply within the call.
    r.service->Answer(r.answer);
    // The text passed in plays no part: the weight comes from the service's answer.
    BalanceData d = AdapterOf(r.code)->GetData("ignored");
    EXPECT_FLOAT_EQ(d.Weight, r.weight) << r.code << " " << r.answer;
    EXPECT_EQ(d.Msg, r.msg) << r.code << " " << r.answer;
  }
  // back() on an empty list is undefined, so the test stops here when no request has arrived.
  ASSERT_FALSE(acs.Requests().empty());
  EXPECT_EQ(acs.Requests().back(), std::string("\x02\x31\x30\x03\x0D\x0A"));
  EXPECT_EQ(dibal.Requests().back(), "#WD#");
}

TEST_F(TcpModels, RefusedServiceWritesOneConsoleLine) {
  // Replaces the address set in SetUp for ACS_L only; the other service keeps its fake.
  SetWeighingServices({"127.0.0.1", fakes::WeighingService::RefusingPort(), dibal.Port()});
  ::testing::internal::CaptureStdout();
  BalanceData d = AdapterOf("ACS_L")->GetData("");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(d.Weight, 0);
  // The refusal shows on the console alone, and the caller gets an empty reading without a
  // message.
  EXPECT_EQ(d.Msg, "");
  // rfind with position 0 can match only at the start, so this checks what the output begins with.
  EXPECT_EQ(out.rfind("连接错误:", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(TcpModels, SilentServiceEndsTheCallWithoutWeight) {
  // Unlike the refused port, this service takes the connection and the request but sends nothing
  // back.
  dibal.Silent();
  ::testing::internal::CaptureStdout();
  BalanceData d = AdapterOf("DIBALCS1100")->GetData("");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(d.Weight, 0);
  // The text names the receiving step, which tells this case from a failed connection.
  EXPECT_EQ(out.rfind("接收错误:", 0), 0u) << out;
  // One request in all shows that the call gives up after the silence and does not ask again.
  EXPECT_EQ(dibal.Requests().size(), 1u);
}

}  // namespace
}  // namespace zavropos::balancefatory
