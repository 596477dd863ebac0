// The PC scales whose library calls our handler or fills value buffers, on the fake libraries:
// opening calls, the stored readings of the handlers (also while the library fires from a thread
// of its own), and each value-buffer model's decoding, zero and tare.
#include <gtest/gtest.h>

#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"
#include "zavropos/app/common/balancefatory/fake_lib_client.h"
#include "zavropos/app/common/balancefatory/scale_test_support.h"
#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::pcbalancefatory {
namespace {

using balancefatory::testing::FakeLib;
using model::VRELWeightData;

// These tests take adapters straight by name and leave CurPCBalance alone. The readings stored by
// the library handlers outlive a test, so each test first fires the reading it wants to see.
class PCCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    gvar::InitGlobals(FAKE_SCALELIB_HOME);
    balancefatory::testing::Apply({});
  }
  // The name must have an adapter: PCAdapterOf returns null for others, and the result is
  // dereferenced unchecked.
  const PCBalanceFunc& adapter(const char* name) { return *PCAdapterOf(name); }
};

TEST_F(PCCallbacks, Tsx4StoresEachHandledReading) {
  FakeLib lib("DJ_TSX4_SensorDll.dll");
  auto fire = lib.fn<void (*)(float, float, int32_t, int32_t)>("FakeFireSensor");
  ASSERT_TRUE(adapter("VrelDJ_TSX4").Init());
  // The handler is registered before the port is opened, so it is in place for the first reading.
  // Texts are passed in 16-byte buffers filled up with zeros: COM1 is followed by twelve.
  EXPECT_EQ(
      lib.Log(),
      "__SetCallBackFunc(SENSORINFO\\0\\0\\0\\0\\0\\0)\n"
      "__Open(COM1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0,9600\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"
      "__ChangeProtocol(3)\n");
  // Net and tare of 0 count as no data, so the getter reports a failed read.
  fire(0, 0, 0, 1);  // a reading of exactly zero
  EXPECT_EQ(adapter("VrelDJ_TSX4").GetPCScaleWeight().Msg, "读取数据失败！");
  // A last argument of 3 gives the tare flag and the overflow message, although the reading is
  // also stable.
  fire(0.5f, 0.1f, 1, 3);
  VRELWeightData r = adapter("VrelDJ_TSX4").GetPCScaleWeight();
  EXPECT_TRUE(r.IsSuecess);
  EXPECT_FLOAT_EQ(r.Net, 0.5f);
  EXPECT_FLOAT_EQ(r.Trae, 0.1f);
  EXPECT_TRUE(r.IsWD && r.IsPZ && !r.IsLW);
  EXPECT_EQ(r.Msg, "重量溢出");
  EXPECT_EQ(r.NetStr, "0.5");
  // With a last argument of 0 the tare is dropped: 0.1 is passed in, but Trae reads 0 and the tare
  // flag is off.
  fire(0.5f, 0.1f, 0, 0);
  r = adapter("VrelDJ_TSX4").GetPCScaleWeight();
  EXPECT_EQ(r.Msg, "重量不稳定");
  EXPECT_FALSE(r.IsPZ);
  EXPECT_EQ(r.Trae, 0);
  lib.Clear();
  adapter("VrelDJ_TSX4").SetZero();
  adapter("VrelDJ_TSX4").SetTare();
  adapter("VrelDJ_TSX4").OpenCashBox();
  EXPECT_EQ(lib.Log(),
            "__Zero(0000\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n__Tare("
            "0000\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"
            "AclasDevice_OpenDrawer(1)\n");
}

TEST_F(PCCallbacks, HxAndYjyKeepTheirOwnReadings) {
  // Both libraries export the same function names, so this also shows that each handler writes to
  // its own store and neither overwrites the other.
  FakeLib hx("ScalesSDK.dll"), yjy("YJYScalesSDK.dll");
  auto fireHx = hx.fn<void (*)(const char*)>("FakeFireText");
  auto fireYjy = yjy.fn<void (*)(const char*)>("FakeFireText");
  ASSERT_TRUE(adapter("VrelHX").Init());
  ASSERT_TRUE(adapter("VrelYJYPC").Init());
  EXPECT_EQ(hx.Log(),
            "OPO_SetModuleCallBack()\nOPO_Open(COM2\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n"
            "OPO_SetAutoMode(3)\n");
  // Field 1 carries the stability, field 2 the zero mark, field 4 the net and field 5 the tare,
  // counted from 0. The leading N means no tare; T below sets the tare flag.
  fireHx("N,S,->0<-,x,1.250,0,0");
  VRELWeightData r = adapter("VrelHX").GetPCScaleWeight();
  EXPECT_FLOAT_EQ(r.Net, 1.25f);
  EXPECT_TRUE(r.IsWD && r.IsLW && !r.IsPZ);
  fireHx("N,F,,x,9.999,0,0");
  r = adapter("VrelHX").GetPCScaleWeight();
  EXPECT_EQ(r.Msg, "重量溢出或没有开机归零！");
  EXPECT_FLOAT_EQ(r.Net, 1.25f);  // only the message changed
  fireHx("T,U,,x,2.000,0.300,0");
  r = adapter("VrelHX").GetPCScaleWeight();
  EXPECT_EQ(r.Msg, "");
  EXPECT_FLOAT_EQ(r.Trae, 0.3f);
  EXPECT_TRUE(r.IsPZ && !r.IsWD);
  // A text that is too short is ignored as a whole, so the 2.000 fired before it is still the
  // stored net.
  fireHx("N,S,,x");  // fewer than seven fields
  EXPECT_FLOAT_EQ(adapter("VrelHX").GetPCScaleWeight().Net, 2.0f);
  EXPECT_EQ(adapter("VrelYJYPC").GetPCScaleWeight().Msg, "读取数据失败！");  // nothing yet
  fireYjy("P,S,,x,0.700,0.100,0");
  EXPECT_FLOAT_EQ(adapter("VrelYJYPC").GetPCScaleWeight().Net, 0.7f);
  EXPECT_FLOAT_EQ(adapter("VrelHX").GetPCScaleWeight().Net, 2.0f);
}

TEST_F(PCCallbacks, EveryCopyIsOneWholeReadingWhileTheLibraryFires) {
  FakeLib tsx4("DJ_TSX4_SensorDll.dll"), hx("ScalesSDK.dll");
  ASSERT_TRUE(adapter("VrelDJ_TSX4").Init());
  ASSERT_TRUE(adapter("VrelHX").Init());
  auto start = tsx4.fn<void (*)(int32_t)>("FakeStartFiring");
  auto wait = tsx4.fn<void (*)()>("FakeWaitFiring");
  auto startHx = hx.fn<void (*)(int32_t)>("FakeStartFiring");
  auto waitHx = hx.fn<void (*)()>("FakeWaitFiring");
  // The readings stored before (other tests) are replaced by one of the two first.
  tsx4.fn<void (*)(float, float, int32_t, int32_t)>("FakeFireSensor")(1.0f, 0.1f, 1, 1);
  hx.fn<void (*)(const char*)>("FakeFireText")("P,S,,x,1.000,0.100,0");
  // From here both libraries fire from threads of their own while the loop reads, so a store can
  // fall into the middle of a copy unless the adapter guards it.
  start(20000);
  startHx(20000);
  for (int i = 0; i < 2000; ++i) {
    for (const char* name : {"VrelDJ_TSX4", "VrelHX"}) {
      VRELWeightData r = adapter(name).GetPCScaleWeight();
      if (!r.IsSuecess) continue;
      // The two fired readings are 1.0 with 0.1 and 2.0 with 0.2. A mix such as 1.0 with 0.2 would
      // be a copy taken halfway through a store.
      const bool one = r.Net == 1.0f && r.Trae == 0.1f, two = r.Net == 2.0f && r.Trae == 0.2f;
      ASSERT_TRUE(one || two) << name << " " << r.Net << " " << r.Trae;
    }
  }
  // The firing must have ended before the test returns, since the fake library clients go out of
  // scope there.
  wait();
  waitHx();
}

TEST_F(PCCallbacks, ValueBufferModels) {
  FakeLib tsx3("AcsTSX3.dll");
  ASSERT_TRUE(adapter("VrelDJ_TSX3").Init());
  EXPECT_EQ(tsx3.Log(), "OpenScale()\n");
  // The number after # picks the output buffer by its position. Both hold grams as text: 1500
  // gives 1.5 and 100 gives 0.1.
  tsx3.Bytes("GetData#0", "1500");
  tsx3.Bytes("GetData#1", "100");
  VRELWeightData r = adapter("VrelDJ_TSX3").GetPCScaleWeight();
  EXPECT_TRUE(r.IsSuecess);
  EXPECT_FLOAT_EQ(r.Net, 1.5f);
  EXPECT_FLOAT_EQ(r.Trae, 0.1f);
  EXPECT_EQ(r.NetStr, "");

  FakeLib st("ST_I_PS.dll");
  ASSERT_TRUE(adapter("VrelSTIPS").Init());
  st.Bytes("read_standard_C#0", "1500");
  // The result decides sign and decimals of the same text 1500: with 0x65 it reads -1.5, with 0x04
  // alone -15.0. Stable and tare are set as well in the first.
  st.Result("read_standard_C", 0x44 | 0x01 | 0x20);
  r = adapter("VrelSTIPS").GetPCScaleWeight();
  EXPECT_FLOAT_EQ(r.Net, -1.5f);
  EXPECT_TRUE(r.IsWD && r.IsPZ && !r.IsLW);
  st.Result("read_standard_C", 0x04);
  EXPECT_FLOAT_EQ(adapter("VrelSTIPS").GetPCScaleWeight().Net, -15.0f);

  FakeLib box("pcboxdllv1.dll");
  for (const char* name : {"VrelRDAURORAS1", "VrelRDY1PC"}) {
    // Clear has to drop the prepared results too: the first round ends with a failing result, and
    // the second expects a good reading again.
    box.Clear();
    ASSERT_TRUE(adapter(name).Init()) << name;
    EXPECT_EQ(box.Log(), "pcbox_OpenComm(4,19200)\n") << name;
    box.Bytes("pcbox_GetWeight#0", "-0397");
    box.Bytes("pcbox_GetWeight#1", "1500");
    box.Bytes("pcbox_GetWeight#2", "1");
    r = adapter(name).GetPCScaleWeight();
    EXPECT_FLOAT_EQ(r.Net, -0.397f) << name;
    EXPECT_FLOAT_EQ(r.Trae, 1.5f) << name;
    EXPECT_TRUE(r.IsWD && !r.IsLW && !r.IsPZ) << name;
    // Result 3 is a successful reading of 0 with the overload flag, while result 2 fails the
    // reading and leaves NetStr empty.
    box.Result("pcbox_GetWeight", 3);
    r = adapter(name).GetPCScaleWeight();
    EXPECT_EQ(r.Net, 0);
    EXPECT_TRUE(r.IsOverLoad && r.IsSuecess);
    box.Result("pcbox_GetWeight", 2);
    r = adapter(name).GetPCScaleWeight();
    EXPECT_FALSE(r.IsSuecess);
    EXPECT_EQ(r.NetStr, "");
  }
  EXPECT_NE(PCAdapterOf("VrelRDAURORAS1"), PCAdapterOf("VrelRDY1PC"));

  FakeLib eh("EHEScale.dll");
  ASSERT_TRUE(adapter("VrelEH150S").Init());
  EXPECT_EQ(eh.Log(), "etsa_init_normal(COM1\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0)\n");
  // The top byte 0x7F must be masked off: 0x001234 is 4660 grams, so 4.66.
  eh.Result("etsa_get_flag_and_weight", 0x7F001234);  // grams in the low 24 bits
  eh.Result("etsa_get_tare", 250);
  eh.Result("etsa_get_flags", 0x12);
  r = adapter("VrelEH150S").GetPCScaleWeight();
  EXPECT_TRUE(r.IsSuecess);
  EXPECT_FLOAT_EQ(r.Net, 0x001234 / 1000.0f);
  EXPECT_FLOAT_EQ(r.Trae, 0.25f);
  EXPECT_TRUE(r.IsWD && r.IsPZ);
  EXPECT_EQ(r.Msg, "当前处于去皮模式");
  eh.Result("etsa_get_flag_and_weight", 0);
  EXPECT_FALSE(adapter("VrelEH150S").GetPCScaleWeight().IsSuecess);

  // This is the library VrelHX uses through a handler; here the adapter fetches the text itself
  // and passes port and speed as one string.
  FakeLib l1("ScalesSDK.dll");
  ASSERT_TRUE(adapter("VrelYjyL1LJPC").Init());
  EXPECT_EQ(l1.Log(), "OPO_Open(COM2:9600\\0\\0\\0\\0\\0\\0\\0)\n");
  // Result 0 is a successful reading of 0; the text is used only from result 1 on the next lines.
  l1.Result("OPO_GetResult", 0);
  r = adapter("VrelYjyL1LJPC").GetPCScaleWeight();
  EXPECT_TRUE(r.IsSuecess);
  EXPECT_EQ(r.Net, 0);
  l1.Result("OPO_GetResult", 1);
  l1.Bytes("OPO_GetResult", "T,S,->0<-,x,1.500,0.200,0");
  r = adapter("VrelYjyL1LJPC").GetPCScaleWeight();
  EXPECT_FLOAT_EQ(r.Net, 1.5f);
  EXPECT_FLOAT_EQ(r.Trae, 0.2f);
  EXPECT_TRUE(r.IsPZ && r.IsWD && r.IsLW);
  EXPECT_EQ(r.Msg, "重量稳定");
  l1.Clear();
  adapter("VrelYjyL1LJPC").SetZero();
  adapter("VrelYjyL1LJPC").SetTare();
  EXPECT_EQ(l1.Log(), "OPO_Zero()\nOPO_Tare()\n");
}

}  // namespace
}  // namespace zavropos::pcbalancefatory
