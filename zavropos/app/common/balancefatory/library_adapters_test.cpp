// The pricing scales read through vendor libraries, against fake libraries built under the
// vendors' file names: the calls each reading makes (from the fakes' logs), the weights read from
// what the libraries answer, zero and tare, and libraries that are missing, are no library or
// lack a function.
#include "zavropos/app/common/balancefatory/library_adapters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zavropos/app/common/balancefatory/fake_lib_client.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/balancefatory/vendor_lib.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::balancefatory {
namespace {

namespace fs = std::filesystem;
using testing::FakeLib;

// Joins the contents of the files in `dir` whose names begin with "Error". A folder that was never
// created gives "", so a test can compare with "" whether or not the logger made the folder.
std::string errorLog(const std::string& dir) {
  std::string all;
  if (!fs::exists(dir)) return all;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("Error", 0) != 0) continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

// Points the library lookup at the fake libraries and gives each test its own log folder, named
// after the test, so one test's Error lines cannot satisfy or spoil another's check.
class LibraryScales : public ::testing::Test {
 protected:
  void SetUp() override {
    gvar::InitGlobals(FAKE_SCALELIB_HOME);
    logDir = ::testing::TempDir() + "libscale-log-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    logger::SetLogDir(logDir);
  }
  // The log folder and the scale settings are process-wide, so both are put back for the tests
  // that follow.
  void TearDown() override {
    logger::SetLogDir("");
    testing::Apply({});
  }
  // Calls GetData directly and so skips BeginReading, where the library models write their Error
  // line; tests that want the line call BeginReading themselves. The argument is arbitrary because
  // these models take their weight from the library. The adapter is not checked for null, so
  // `code` must be a known one.
  BalanceData read(const char* code) { return AdapterOf(code)->GetData("ignored"); }
  std::string logDir;
};

TEST_F(LibraryScales, EachModelsCallsAndItsWeight) {
  testing::ScaleSettings s;
  // The adapter reads the port number from the fourth character on, so "COM3" becomes the 3 seen
  // in the logged read_port call.
  s.port = "COM3";
  testing::Apply(s);
  FakeLib myport("myport.dll");
  myport.Bytes("read_port", "1.234");
  EXPECT_FLOAT_EQ(read("ACS_40D_XB").Weight, 1.234f);
  EXPECT_EQ(read("ACS_40D_XB").Msg, "parse succeed");
  EXPECT_EQ(myport.Log(), "read_port(3,com)\nread_port(3,com)\n");
  // A text that is not empty but reads as 0 gives "parse failed"; "empty string" is kept for no
  // text at all.
  myport.Bytes("read_port", "abc");
  EXPECT_EQ(read("ACS_40D_XB").Msg, "parse failed");
  myport.Clear();  // a null address
  EXPECT_EQ(read("ACS_40D_XB").Msg, "empty string");

  FakeLib biz("BizOposLib.dll");
  biz.Bytes("GetCurrentWeight", "0.750");
  EXPECT_FLOAT_EQ(read("BizerKH800").Weight, 0.75f);
  EXPECT_FLOAT_EQ(read("BizerXC100").Weight, 0.75f);
  // Both codes share one adapter, and it runs Initilize before every weight, so two readings leave
  // four lines.
  EXPECT_EQ(biz.Log(), "Initilize()\nGetCurrentWeight()\nInitilize()\nGetCurrentWeight()\n");
  biz.Clear();
  EXPECT_EQ(read("BizerKH800").Weight, 0);

  FakeLib digi("pos_ad_dll_stdcall.dll");
  // Byte 0 is skipped and the next seven are read: "x001.234yyy" gives "001.234", which is 1.234.
  digi.Bytes("read_standard", std::string("x001.234yyy"));
  EXPECT_FLOAT_EQ(read("DIGI5800").Weight, 1.234f);
  digi.Bytes("read_standard", std::string("x 01.234yyy"));  // a blank does not read
  EXPECT_EQ(read("DIGI5800").Weight, 0);
  // Any result other than 240 counts as a failed read, and the buffer is then not looked at.
  digi.Result("read_standard", 241);
  EXPECT_EQ(read("DIGI5800").Msg, "读取数据失败！");

  s.port = " COM3 ";  // trimmed for the library
  s.bond = " 9600";
  testing::Apply(s);
  FakeLib sensor("SensorDll.dll");
  // The explicit length keeps the two trailing zero bytes, filling the 16-byte buffer. Split at
  // commas, the third piece is "1.234".
  sensor.Bytes("__GetWeightEx", std::string("ST,GS,1.234,kg\0\0", 16));
  EXPECT_FLOAT_EQ(read("PBXOS2X").Weight, 1.234f);
  EXPECT_EQ(
      sensor.Log(),
      "__Open(COM3\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,9600\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"
      "__ChangeProtocol(1)\n"
      "__SetUnitValue(0,0397\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"
      "__GetWeightEx()\n__Close()\n");
  sensor.Bytes("__GetWeightEx", std::string("1.234,kg", 8));
  EXPECT_EQ(read("PBXOS2X").Weight, 0);  // fewer than four pieces

  FakeLib fresh("pos_ad_dll.dll");
  fresh.Bytes("read_standard_stdcall", "x  1.2345678");
  EXPECT_EQ(read("TLDFreshWay").Weight, 0);  // "  1.234" has blanks in front
  // Seven characters after the first byte are "001.234"; the remaining "5678" is dropped.
  fresh.Bytes("read_standard_stdcall", "x001.2345678");
  EXPECT_FLOAT_EQ(read("TLDISMART").Weight, 1.234f);
  fresh.Result("read_standard_stdcall", 0);
  EXPECT_EQ(read("TLDISMART").Msg, "读取数据失败！");
  // Both models load the same file, so their calls share one log, and the refused third read is
  // logged too.
  EXPECT_EQ(fresh.Log(),
            "read_standard_stdcall()\nread_standard_stdcall()\nread_standard_stdcall()\n");

  for (const char* code : {"ZKYT", "ZKYT_ACS_S313"}) {
    FakeLib zk(std::string(code) == "ZKYT" ? "pos_ad_dll_zkyt.dll" : "pos_ad_dll_zkyt313.dll");
    zk.Bytes("read_standard", "x002.500");
    EXPECT_FLOAT_EQ(read(code).Weight, 2.5f) << code;
    EXPECT_EQ(zk.Log(), "read_standard()\n") << code;
  }
  EXPECT_EQ(errorLog(logDir), "");
}

// Both settings are 20 characters long and the library's arguments hold 16, so the port keeps
// "COM" and 13 digits.
TEST_F(LibraryScales, PortsAndSpeedsAreCutAtSixteenBytes) {
  testing::ScaleSettings s;
  s.port = "COM12345678901234567";
  s.bond = "96009600960096009600";
  testing::Apply(s);
  FakeLib sensor("SensorDll.dll");
  read("PBXOS2X");
  // 42 is the length of the whole first line: 7 for "__Open(", 16 for the port, 1 for the comma,
  // 16 for the speed, and 2 for the bracket and line end.
  EXPECT_EQ(sensor.Log().substr(0, 42), "__Open(COM1234567890123,9600960096009600)\n");
}

TEST_F(LibraryScales, ZeroAndTareOfTheModelsThatHaveThem) {
  FakeLib digi("pos_ad_dll_stdcall.dll");
  FakeLib ismart("pos_ad_dll.dll");
  // The expected answers of ClearZero and SetTare with `model` as the configured machine.
  struct Row {
    const char* model;
    bool zero, tare;
  } rows[] = {
      {"寺冈RM-5800/RM-5801", true, true},
      {"TLDISMART", true, true},
      {"托利多FreshWay", true, false},
      {"ZKYT", false, false},
      {"ACS15", false, false},
      {"", false, false},
  };
  for (const auto& r : rows) {
    testing::ScaleSettings s;
    s.machine = r.model;
    testing::Apply(s);
    EXPECT_EQ(ClearZero(), r.zero) << r.model;
    EXPECT_EQ(SetTare(), r.tare) << r.model;
  }
  EXPECT_EQ(digi.Log(), "send_zero()\nsend_tare(zero10)\n");
  // The first two calls come from TLDISMART and the last from the FreshWay row, whose SetTare
  // returns false before it reaches the library.
  EXPECT_EQ(ismart.Log(),
            "send_zero_stdcall()\nset_tare_bykey_stdcall(zero32)\nsend_zero_stdcall()\n");
}

TEST_F(LibraryScales, AMissingLibraryWritesItsLineOncePerReadingAndCallsNothing) {
  std::string empty = ::testing::TempDir() + "no-posdll/";
  fs::create_directories(empty);
  // The new home has no Posdll folder, so the library's file cannot be found.
  gvar::InitGlobals(empty);
  testing::ScaleSettings s;
  s.machine = "ZKYT";
  testing::Apply(s);
  EXPECT_EQ(read("ZKYT").Weight, 0);
  AdapterOf("ZKYT")->BeginReading();
  std::string log = errorLog(logDir);
  EXPECT_NE(log.find("计价秤使用失败，文件" + empty + "Posdll/pos_ad_dll_zkyt.dll 不存在"),
            std::string::npos)
      << log;
  // Searching on from just past the first match proves that GetData added no line of its own to
  // the one from BeginReading.
  EXPECT_EQ(log.find("不存在", log.find("不存在") + 1), std::string::npos);  // one line
  EXPECT_FALSE(ClearZero());
}

TEST_F(LibraryScales, AFileThatIsNoLibraryOrLacksAFunctionFailsWithItsLine) {
  std::string broken = ::testing::TempDir() + "broken-posdll/";
  fs::create_directories(broken + "Posdll");
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // library is bound.
  std::ofstream(broken + "Posdll/myport.dll") << "not a library";
  gvar::InitGlobals(broken);
  EXPECT_EQ(read("ACS_40D_XB").Weight, 0);
  AdapterOf("ACS_40D_XB")->BeginReading();
  // This home's library is there but lacks read_standard, and the Error line must name that
  // function.
  gvar::InitGlobals(FAKE_SCALELIB_LACKING_HOME);
  EXPECT_EQ(read("ZKYT").Weight, 0);
  AdapterOf("ZKYT")->BeginReading();
  std::string log = errorLog(logDir);
  EXPECT_NE(log.find("计价秤使用失败，文件" + broken + "Posdll/myport.dll 无法使用:"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("lacking/Posdll/pos_ad_dll_zkyt.dll 无法使用:"), std::string::npos) << log;
  EXPECT_NE(log.find("read_standard"), std::string::npos) << log;
}

TEST_F(LibraryScales, AReadingOfALibraryModelGoesThroughItsLibrary) {
  FakeLib zk("pos_ad_dll_zkyt.dll");
  zk.Bytes("read_standard", "x002.500");
  testing::ScaleSettings s;
  s.machine = "中科英泰ACS-S363";
  testing::Apply(s);
  Reading r = ReadBalance();
  // The weight passes through a float and comes back as its shortest text, so "002.500" ends as
  // "2.5".
  EXPECT_EQ(r.Text, "2.5");
  EXPECT_EQ(zk.Log(), "read_standard()\n");  // the first round had the weight
  FakeLib sensor("SensorDll.dll");
  sensor.Bytes("__GetWeightEx", std::string("ST,GS,0.500,kg\0\0", 16));
  s.machine = "顶尖PBX系列OS2X";
  testing::Apply(s);
  EXPECT_EQ(ReadBalance().Text, "0.5");
  // "__Close()\n" is 10 characters long. Its first occurrence being the end of the log shows that
  // the port was closed once, as the last call.
  EXPECT_EQ(sensor.Log().find("__Close()\n"), sensor.Log().size() - 10);
}

TEST_F(LibraryScales, ALibraryIsLoadedOnceAndKeptForTheRun) {
  auto a = BindLibrary("pos_ad_dll_zkyt313.dll", {"read_standard"});
  auto b = BindLibrary("pos_ad_dll_zkyt313.dll", {"read_standard"});
  ASSERT_TRUE(a.Ok);
  // The same lock for both bindings is what keeps calls into one file from overlapping, whichever
  // binding makes them.
  EXPECT_EQ(a.CallLock, b.CallLock);
  EXPECT_EQ(a.Functions.at("read_standard"), b.Functions.at("read_standard"));
  auto other = BindLibrary("pos_ad_dll_zkyt.dll", {"read_standard"});
  // Two files exporting the same function name must keep separate functions and locks.
  EXPECT_NE(other.Functions.at("read_standard"), a.Functions.at("read_standard"));
  EXPECT_NE(other.CallLock, a.CallLock);
}

}  // namespace
}  // namespace zavropos::balancefatory
