// The PC scales on vendor libraries, against the fake libraries: the opening calls of Init, the
// standard record and the sensor text with their flags, zero, tare, drawer and label printing,
// ScaleTare, a missing library, and the ISMART refresh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zavropos/app/common/balancefatory/PCBalancefatory/library_pc_adapters.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"
#include "zavropos/app/common/balancefatory/fake_lib_client.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pcbalancefatory {
namespace {

namespace fs = std::filesystem;
using balancefatory::testing::FakeLib;
using model::VRELWeightData;

// A missing directory gives an empty text, so a check for no Error lines also holds when nothing
// was logged at all.
std::string logOf(const std::string& dir, const char* kind) {
  std::string all;
  if (!fs::exists(dir)) return all;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind(kind, 0) != 0) continue;
    std::ifstream in(e.path());
    std::stringstream s;
    s << in.rdbuf();
    all += s.str();
  }
  return all;
}

// The letters come in the fixed order W, L, P, U, O, and expected values must follow it.
std::string flagsOf(const VRELWeightData& r) {
  std::string f;
  if (r.IsWD) f += 'W';
  if (r.IsLW) f += 'L';
  if (r.IsPZ) f += 'P';
  if (r.IsUnderLoad) f += 'U';
  if (r.IsOverLoad) f += 'O';
  return f;
}

// A standard record: status byte, net at bytes 1..7, tare at `tareAt`.
std::string record(char status, const std::string& net, size_t tareAt, const std::string& tare) {
  // The record starts as 32 zero bytes, so a seven-character net is closed by the zero at byte 8.
  // The tare is written last and would overwrite the net if the two overlapped.
  std::string r(32, '\0');
  r[0] = status;
  r.replace(1, net.size(), net);
  r.replace(tareAt, tare.size(), tare);
  return r;
}

class PCLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    gvar::InitGlobals(FAKE_SCALELIB_HOME);
    // The directory carries the test's name, so lines logged by one test are not found by the
    // search of another.
    logDir = ::testing::TempDir() + "pclib-log-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    logger::SetLogDir(logDir);
  }
  void TearDown() override {
    logger::SetLogDir("");
    balancefatory::testing::Apply({});
  }
  // The name must have an adapter, because the pointer is dereferenced without a check.
  const PCBalanceFunc& adapter(const char* name) { return *PCAdapterOf(name); }
  std::string logDir;
};

TEST_F(PCLibraries, InitMakesEachModelsOpeningCalls) {
  balancefatory::testing::ScaleSettings s;
  // Of the rows below, the TS4 and TS6 models take their speed from this setting and fall back to
  // 1200 when it is empty. The other opening calls with a speed pass 9600 regardless.
  s.bond = "";  // not set: "1200"
  balancefatory::testing::Apply(s);
  // An empty list of calls means that Init succeeds without calling into the library. The last
  // three rows pass the speed as a number, the sensor rows before them as a padded text.
  struct Row {
    const char* adapter;
    const char* file;
    std::string calls;
  } rows[] = {
      {"VrelDIGI5800", "pos_ad_dll_stdcall.dll", ""},
      {"VrelTHTLL15PC15", "pos_ad_dll_TH.dll", ""},
      {"VrelUAN", "pos_ad_dll_UAN.dll", ""},
      {"VrelLF_ACS_C2", "LF_ACS_C2.dll", ""},
      {"VrelZKYT_ACS", "WintecScale.dll", "OpenADCom_stdcall(2,9600)\n"},
      {"VrelDJ_TS4", "DJ_TS4_SensorDll.dll",
       "__Open(COM1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,1200\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)"
       "\n"},
      {"VrelDJ_TS6", "DJ_TS6_SensorDll.dll",
       "__Open(COM3\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,1200\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)"
       "\n"},
      {"VrelVTOP_15T", "SensorDll.dll",
       "__Open(COM1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,9600\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)"
       "\n"},
      {"VrelHD1800A", "HD1800A_SensorDll.dll",
       "__Open(COM2\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,9600)\n"},
      {"VrelSDW1600PC", "SD_W1600_SensorDll.dll",
       "__Open(COM2\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,9600)\n"},
      {"VrelSDW1900PC", "SD_W1900_SensorDll.dll",
       "__Open(COM2\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,9600)\n"},
  };
  for (const auto& r : rows) {
    FakeLib lib(r.file);
    EXPECT_TRUE(adapter(r.adapter).Init()) << r.adapter;
    EXPECT_EQ(lib.Log(), r.calls) << r.adapter;
  }
  // One log serves the whole loop, so a single Error line from any of these models fails the test.
  EXPECT_EQ(logOf(logDir, "Error"), "");
}

TEST_F(PCLibraries, TheStandardRecord) {
  FakeLib digi("pos_ad_dll_stdcall.dll"), uan("pos_ad_dll_UAN.dll"), zk("WintecScale.dll");
  ASSERT_TRUE(adapter("VrelDIGI5800").Init());
  ASSERT_TRUE(adapter("VrelUAN").Init());
  ASSERT_TRUE(adapter("VrelZKYT_ACS").Init());
  // One record, two tare positions: DIGI5800 reads bytes 9..15, UAN bytes 10..16.
  std::string rec = record('\x05', "001.234", 9, "20.50000");
  // The tare text 20.50000 starts at byte 9. DIGI5800 reads 20.5000 from there, while UAN starts
  // one byte later and reads 0.50000, so the same record gives 20.5 and 0.5.
  digi.Bytes("read_standard", rec);
  uan.Bytes("read_standard_stdcall", rec);
  VRELWeightData d = adapter("VrelDIGI5800").GetPCScaleWeight();
  EXPECT_TRUE(d.IsSuecess);
  EXPECT_FLOAT_EQ(d.Net, 1.234f);
  EXPECT_FLOAT_EQ(d.Trae, 20.5f);
  EXPECT_EQ(flagsOf(d), "WP");
  float before = ScaleTare();
  VRELWeightData u = adapter("VrelUAN").GetPCScaleWeight();
  EXPECT_FLOAT_EQ(u.Trae, 0.5f);
  EXPECT_FLOAT_EQ(ScaleTare(), 0.5f);  // only UAN publishes it
  (void)before;
  // The low three bits of the status are stable, zero and tare, from 1 up to 4. 0x05 above gave
  // stable and tare; the character 6 is 0x36, whose low bits 110 give zero and tare.
  zk.Bytes("read_standard_stdcall", record('6', "002.000", 9, "000.100"));
  // For this library -1 still counts as a reading, whereas -2 below fails with a message of its
  // own and the text 0 for the net.
  zk.Result("read_standard_stdcall", -1);
  VRELWeightData z = adapter("VrelZKYT_ACS").GetPCScaleWeight();
  EXPECT_TRUE(z.IsSuecess);
  EXPECT_FLOAT_EQ(z.Net, 2.0f);
  EXPECT_EQ(flagsOf(z), "LP");
  zk.Result("read_standard_stdcall", -2);
  z = adapter("VrelZKYT_ACS").GetPCScaleWeight();
  EXPECT_FALSE(z.IsSuecess);
  EXPECT_EQ(z.Msg, "┏━┓");
  EXPECT_EQ(z.NetStr, "0");
  // The record prepared earlier is still in place, so it is the result 241 alone that makes this
  // reading fail.
  digi.Result("read_standard", 241);
  d = adapter("VrelDIGI5800").GetPCScaleWeight();
  EXPECT_EQ(d.Msg, "读取数据失败！");
  EXPECT_EQ(d.TraeStr, "0");
}

TEST_F(PCLibraries, LongfeiReadingsAreTracedWhileTheFlagIsSet) {
  FakeLib lf("LF_ACS_C2.dll");
  ASSERT_TRUE(adapter("VrelLF_ACS_C2").Init());
  lf.Bytes("read_standard", record('\x01', "001.234", 9, "000.000"));
  (void)adapter("VrelLF_ACS_C2").GetPCScaleWeight();
  EXPECT_EQ(logOf(logDir, "Info").find("龙飞"), std::string::npos);
  // Only the trace flag is supplied; the polling stop stays unset. The hooks are cleared right
  // after the reading, before any check, so the flag cannot leak into another test.
  SetHooks({[] { return true; }, nullptr});
  VRELWeightData r = adapter("VrelLF_ACS_C2").GetPCScaleWeight();
  SetHooks({});
  EXPECT_FLOAT_EQ(r.Net, 1.234f);
  std::string log = logOf(logDir, "Info");
  size_t at = 0;
  // The buffer is logged as decimal bytes: 1 is the status, 48 48 49 46 50 51 52 spells 001.234,
  // the 0 is the gap at byte 8 and the next 48 begins the tare.
  for (const char* line : {"龙飞lu_ret:240， \n", "龙飞ls_buf_temp:[1 48 48 49 46 50 51 52 0 48",
                           "龙飞ls_buf_temp2:", "龙飞:240，开始验证li_ret\n", "龙飞:001.234"}) {
    size_t next = log.find(line, at);
    ASSERT_NE(next, std::string::npos) << line << "\n" << log;
    at = next;
  }
}

TEST(PCSensorText, TheRulesOfEachFamily) {
  // The text is status, sign, number, unit and a code, split by commas. S,-,500,g,16 is stable,
  // negative and in grams, so -0.5. The code differs by family: 30 means tare for TS4, VTOP_15T
  // and HD1800A, 32 for SDW1600PC and TS6, and 30 gives SDW1600PC no flag. An empty text fails for
  // TS4, but is a successful 0 for HD1800A. Dashes in place of the number mean overload for TS6.
  struct Case {
    const char* adapter;
    std::string text;
    bool ok;
    float net;
    std::string flags, msg;
  } cases[] = {
      {"VrelDJ_TS4", "S,-,500,g,16", true, -0.5f, "WL", ""},
      {"VrelDJ_TS4", "U,,1.5,kg,30", true, 1.5f, "P", ""},
      {"VrelDJ_TS4", "F,,1.5,kg,0", true, 1.5f, "", ""},
      {"VrelDJ_TS4", "S,,1.5,kg", false, 0, "", "读取数据失败！"},
      {"VrelDJ_TS4", "", false, 0, "", "读取数据失败！"},
      {"VrelVTOP_15T", "S,,2.5,kg,30", true, 2.5f, "WP", ""},
      {"VrelSDW1600PC", "S,,2.5,kg,32", true, 2.5f, "WP", ""},
      {"VrelSDW1600PC", "S,,2.5,kg,30", true, 2.5f, "W", ""},
      {"VrelSDW1900PC", "F,,0,kg,0", true, 0, "", "重量溢出或没有开机归零！"},
      {"VrelHD1800A", "", true, 0, "", ""},
      {"VrelHD1800A", "S,,1.5,G,30", true, 0.0015f, "WP", ""},
      {"VrelDJ_TS6", "S, ,01.234,kg,0", true, 1.234f, "W", ""},
      {"VrelDJ_TS6", "F,-,------,kg,32", true, 0, "PO", ""},
      {"VrelDJ_TS6", "nothing here", false, 0, "", "读取数据失败！"},
  };
  for (const auto& c : cases) {
    VRELWeightData d = DecodeSensorText(c.adapter, c.text);
    EXPECT_EQ(d.IsSuecess, c.ok) << c.adapter << " " << c.text;
    EXPECT_FLOAT_EQ(d.Net, c.net) << c.adapter << " " << c.text;
    EXPECT_EQ(flagsOf(d), c.flags) << c.adapter << " " << c.text;
    EXPECT_EQ(d.Msg, c.msg) << c.adapter << " " << c.text;
  }
  // The raw text is kept next to the decoded values; for an empty reply it stays empty.
  EXPECT_EQ(DecodeSensorText("VrelDJ_TS4", "S,-,500,g,16").StrLong, "S,-,500,g,16");
  EXPECT_EQ(DecodeSensorText("VrelDJ_TS4", "").StrLong, "");
}

TEST_F(PCLibraries, SensorLibrariesHandTheirTextsOver) {
  // Three libraries are open at the same time, and each has a different net prepared, so an
  // adapter reading from the wrong one would show.
  FakeLib ts4("DJ_TS4_SensorDll.dll"), sd("SD_W1600_SensorDll.dll"), hd("HD1800A_SensorDll.dll");
  ASSERT_TRUE(adapter("VrelDJ_TS4").Init());
  ASSERT_TRUE(adapter("VrelSDW1600PC").Init());
  ASSERT_TRUE(adapter("VrelHD1800A").Init());
  ts4.Bytes("__GetWeight", "S,,1.250,kg,0");
  // The length 19 is 14 characters of text, the zero byte and junk. Without it the string would
  // stop at the zero, and the test would not show that the bytes behind the text are ignored.
  sd.Bytes("__GetWeightEx", std::string("S,,0.750,kg,32\0junk", 19));
  hd.Bytes("__GetWeightEx", "S,,0.500,kg,0");
  EXPECT_FLOAT_EQ(adapter("VrelDJ_TS4").GetPCScaleWeight().Net, 1.25f);
  EXPECT_FLOAT_EQ(adapter("VrelSDW1600PC").GetPCScaleWeight().Net, 0.75f);
  EXPECT_FLOAT_EQ(adapter("VrelHD1800A").GetPCScaleWeight().Net, 0.5f);
}

TEST_F(PCLibraries, ZeroTareDrawerAndPrint) {
  struct Row {
    const char* adapter;
    const char* file;
    std::string calls;  // zero, tare, drawer
  } rows[] = {
      {"VrelDIGI5800", "pos_ad_dll_stdcall.dll", "send_zero()\nsend_tare(zero10)\n"},
      {"VrelLF_ACS_C2", "LF_ACS_C2.dll", "send_zero()\nsend_tare(zero10)\nOpenCashDrawerEx()\n"},
      {"VrelUAN", "pos_ad_dll_UAN.dll", "send_zero_stdcall()\nset_tare_bykey_stdcall(zero32)\n"},
      {"VrelZKYT_ACS", "WintecScale.dll", "send_zero_stdcall()\nsend_tare_stdcall(zero10)\n"},
      {"VrelDJ_TS4", "DJ_TS4_SensorDll.dll", "__uCleart()\n__udeTare()\n"},
      {"VrelHD1800A", "HD1800A_SensorDll.dll",
       "__Zero(0000\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n__Tare("
       "0000\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"},
  };
  for (const auto& r : rows) {
    FakeLib lib(r.file);
    ASSERT_TRUE(adapter(r.adapter).Init()) << r.adapter;
    // The opening calls of Init are dropped, so the log holds the three key calls alone.
    lib.Clear();
    adapter(r.adapter).SetZero();
    adapter(r.adapter).SetTare();
    // Of these rows only VrelLF_ACS_C2 logs a drawer call; for the rest the call leaves no trace
    // in the library.
    adapter(r.adapter).OpenCashBox();
    EXPECT_EQ(lib.Log(), r.calls) << r.adapter;
  }
  FakeLib lf("LF_ACS_C2.dll");
  // Even an empty list runs the whole sequence of opening, printing and closing, just without a
  // PrintText.
  adapter("VrelLF_ACS_C2").Print({});
  EXPECT_EQ(lf.Log(), "OpenPrinter()\nBeginPrint()\nClosePrinterEx()\n");
  lf.Clear();
  // Each text is trimmed and put into 16 bytes: the twenty digits are cut to sixteen and the short
  // ones filled with zeros. The flag selects 36 instead of 24, but the line break becomes a blank
  // line at 24 although its flag is set.
  adapter("VrelLF_ACS_C2").Print({{"12345678901234567890", true}, {"\r\n", true}, {" ab ", false}});
  EXPECT_EQ(lf.Log(),
            "OpenPrinter()\nPrintText(1234567890123456,36)\n"
            "PrintText(\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,24)\n"
            "PrintText(ab\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,24)\nBeginPrint()"
            "\nClosePrinterEx()\n");
}

TEST_F(PCLibraries, AMissingLibraryFailsInitAndLeavesTheKeysWithoutACall) {
  // The folder name must end in a slash, since the library's path is formed by appending Posdll/
  // directly, as the expected message shows.
  std::string empty = ::testing::TempDir() + "no-pc-posdll/";
  fs::create_directories(empty);
  gvar::InitGlobals(empty);
  // Another test in this process may have opened the same model before; Init must fail all the
  // same once the file is not there.
  EXPECT_FALSE(adapter("VrelTHTLL15PC15").Init());
  EXPECT_NE(
      logOf(logDir, "Error").find("PC秤使用失败，文件" + empty + "Posdll/pos_ad_dll_TH.dll 不存在"),
      std::string::npos)
      << logOf(logDir, "Error");
  adapter("VrelTHTLL15PC15").SetZero();  // nothing to call
  EXPECT_FALSE(adapter("VrelTHTLL15PC15").GetPCScaleWeight().IsSuecess);
  balancefatory::testing::ScaleSettings s;
  // This name is in the registry, so an adapter is chosen and the false comes from its Init, not
  // from an unknown name.
  s.pcModel = "台衡-TL-L15-PC-15PC秤";
  balancefatory::testing::Apply(s);
  EXPECT_FALSE(InitPC());
}

TEST(IsmartRefresh, OffByDefaultWholeWhenOnAndKeepsTheOldOnFailure) {
  std::string dir = ::testing::TempDir() + "refresh/";
  fs::create_directories(dir);
  const std::string target = dir + "pos_ad_dll.dll", source = dir + "source.dll";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the refresh looks at it.
  std::ofstream(target) << "old";
  // An empty source switches the refresh off, so the call returns false.
  SetIsmartRefreshSource("");
  EXPECT_FALSE(RefreshIsmartLibrary(target));
  std::ofstream(source) << "new library";
  SetIsmartRefreshSource(source);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(RefreshIsmartLibrary(target));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "文件拷贝成功\n");
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "new library");
  struct stat st {};
  ::stat(target.c_str(), &st);
  // The mask removes the file type bits and leaves the permissions: the copy is writable by its
  // owner and readable by everyone.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // With the source gone the refresh must fail without touching the target, so the content of the
  // earlier copy is still there afterwards.
  SetIsmartRefreshSource(dir + "gone.dll");
  EXPECT_FALSE(RefreshIsmartLibrary(target));
  std::ifstream again(target);
  std::string kept((std::istreambuf_iterator<char>(again)), {});
  EXPECT_EQ(kept, "new library");
  // The source is process-wide, so it is set back to off for the tests that follow.
  SetIsmartRefreshSource("");
}

}  // namespace
}  // namespace zavropos::pcbalancefatory
