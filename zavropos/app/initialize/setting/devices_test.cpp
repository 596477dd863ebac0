// The device lists over a real device catalogue and the device tests against the recording fakes.
#include <atomic>
#include <thread>

#include "zavropos/app/initialize/setting/setting_test_fixture.h"

namespace zavropos::setting {
namespace {

using Json = nlohmann::ordered_json;

// Runs the device side of the settings pages: the lists that LoadPrinterParam, LoadScaleParam and
// LoadDeviceParam build, and the scale and drawer tests. List tests write catalogue rows through
// Device into a table that SetUp has emptied. Device tests hand over page edits built by Edited
// and then look at what the scale or drawer fake recorded and what the page was shown. The edits
// also pass through the shared gfunc::CurPrintParams, so tests that depend on its starting values
// store them first.
class DeviceTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    // The lists are compared whole, so a row left in the table from elsewhere would break them.
    ASSERT_TRUE(db::ItemDb()->Exec("delete from t_pos_device").ok());
  }
  // The id doubles as the name, so a list of bare texts can be compared with the ids. Upsert lets
  // the port test write the row "ports" again with another value. A failed ASSERT leaves this
  // helper but not the test that called it.
  void Device(const std::string& id, const std::string& kind, const std::string& value, int sort) {
    model::TPosDevice d;
    d.SysVarId = id;
    d.ParamType = kind;
    d.SysVarName = id;
    d.SysVarValue = value;
    d.SortId = sort;
    ASSERT_TRUE(db::ItemDb()->Upsert(d).ok());
  }
  // Order and repeated ids are kept, which the scale test needs for its doubled weight_com_bond.
  static std::vector<TestSetting> Edited(std::vector<std::pair<std::string, std::string>> rows) {
    std::vector<TestSetting> out;
    for (auto& [id, value] : rows) out.push_back({id, value});
    return out;
  }
};

TEST_F(DeviceTest, TheListsComeFromTheCatalogueInOrder) {
  // P2 is stored before P1 but with the higher sort number, so an answer of P1, P2 rules out plain
  // insertion order.
  Device("P2", "printer_type", "", 2);
  Device("P1", "printer_type", "", 1);
  Device("PC1", "pcscale_type", "", 1);
  Device("S1", "scale_type", "{}", 1);
  Device("C1", "card_reader_type", "{}", 1);
  Device("ports", "port_type", R"(["COM1","COM2"])", 1);
  printers_->Set({"office", "kitchen"});

  auto p = LoadPrinterParam();
  ASSERT_EQ(p.Code, 200);
  EXPECT_EQ(p.Data["PrinterList"], Json::array({"P1", "P2"}));
  EXPECT_EQ(p.Data["PortList"], Json::array({"COM1", "COM2"}));
  EXPECT_EQ(p.Data["GetWinPrinters"], Json::array({"office", "kitchen"}));
  EXPECT_TRUE(p.Data["Params"].is_array());
  auto s = LoadScaleParam();
  EXPECT_EQ(s.Data["PCList"], Json::array({"PC1"}));
  // ScaleList and CardRWList hold row objects, so the id is read out of SysVarId, while
  // PrinterList and PCList hold bare texts.
  EXPECT_EQ(s.Data["ScaleList"][0]["SysVarId"], "S1");
  auto d = LoadDeviceParam();
  // No row was stored for displays or overlay cameras, so these two lists do not depend on the
  // device table.
  EXPECT_EQ(d.Data["DisplayerList"], Json::array({"NONE", "客显1"}));
  EXPECT_EQ(d.Data["OSDList"], Json::array({"NONE", "上海畅奇网络高清字符叠加摄像机",
                                            "无锡迪杰网络高清字符叠加摄像机"}));
  EXPECT_EQ(d.Data["CardRWList"][0]["SysVarId"], "C1");
}

TEST_F(DeviceTest, APortValueThatIsNoListOfTextsGivesNoPorts) {
  // The three values fail at different depths: COM1 is not JSON, {"a":1} is JSON but no list, and
  // [1,2] is a list whose elements are not texts.
  for (const char* value : {"COM1", R"({"a":1})", "[1,2]"}) {
    Device("ports", "port_type", value, 1);
    EXPECT_EQ(LoadPrinterParam().Data["PortList"], Json::array()) << value;
    EXPECT_EQ(LoadScaleParam().Data["PortList"], Json::array()) << value;
    EXPECT_EQ(LoadDeviceParam().Data["PortList"], Json::array()) << value;
  }
  EXPECT_NE(Log("Error").find("GetPortList Unmarshal err"), std::string::npos);
}

TEST_F(DeviceTest, AnUnreadableCatalogueOrPrinterListGivesEmptyLists) {
  // With the table gone the query itself fails, which is a different path from finding no rows.
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_pos_device").ok());
  printers_->SetFailure("cups down");
  auto p = LoadPrinterParam();
  // The page still gets code 200 here; the failure shows in the log and in the empty lists.
  EXPECT_EQ(p.Code, 200);
  EXPECT_EQ(p.Data["PrinterList"], Json::array());
  EXPECT_EQ(p.Data["GetWinPrinters"], Json::array());
  auto s = LoadScaleParam();
  EXPECT_EQ(s.Code, 200);
  EXPECT_EQ(s.Data["ScaleList"], Json::array());
  EXPECT_EQ(LoadDeviceParam().Data["CardRWList"], Json::array());
  EXPECT_NE(Log("Error").find("获取windows驱动打印机列表错误,cups down"), std::string::npos);
  EXPECT_NE(Log("Error").find("GetPrinterList err"), std::string::npos);
}

TEST_F(DeviceTest, TheScaleTestReadsWithTheEditedValues) {
  // The first case edits sleep and baud to empty and expects the fallbacks 80 and 9600, with DH
  // turning the PC scale on. The second gives weight_com_bond twice, and the later 4800 wins over
  // 2400. The third has an empty reading, which counts as a failed test.
  struct Case {
    std::vector<std::pair<std::string, std::string>> edited;
    std::string reading;
    std::string sleep, baud;
    bool pcScale;
    std::string shown;
  } cases[] = {
      {{{"weight_com_bond", ""}, {"pos_getweight_sleep", ""}, {"weight_com_machine", "DH"}},
       "1.5",
       "80",
       "9600",
       true,
       "测试成功！输出： 1.500"},
      {{{"weight_com_bond", "2400"}, {"weight_com_bond", "4800"}, {"pos_getweight_sleep", "120"}},
       "0.25",
       "120",
       "4800",
       false,
       "测试成功！输出： 0.250"},
      {{{"pc_scalestype", "None"}, {"weight_com_machine", "NONE"}},
       "",
       "80",
       "9600",
       false,
       "测试失败"},
  };
  size_t shown = 0;
  for (const auto& c : cases) {
    // The third case edits neither sleep nor baud and must still read with 80 and 9600, so the
    // second case's 120 and 4800 may not linger in the shared settings.
    gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
    scale_->SetReading(c.reading);
    // The code is 200 for the failed reading too; the outcome is told by the text shown on the
    // page.
    EXPECT_EQ(TestBalance(Edited(c.edited)).Code, 200);
    auto seen = scale_->Readings().back();
    EXPECT_EQ(seen.pos_getweight_sleep, c.sleep);
    EXPECT_EQ(seen.weight_com_bond, c.baud);
    EXPECT_EQ(seen.is_use_pcscaleapi, c.pcScale);
    EXPECT_EQ(Shown(++shown).back(), c.shown);
  }
  // Every reading was the test's own, not the sale screen's (which falls back to its last weight).
  EXPECT_EQ(scale_->TestReadings(), std::size(cases));
}

TEST_F(DeviceTest, TheScaleTestNeverSwitchesThePcScaleOff) {
  // These edits match the third scale case, which ended with the flag off because it began off.
  // Beginning with it on is what shows that the test leaves it alone.
  gfunc::PrintSettings on;
  on.is_use_pcscaleapi = true;
  gfunc::CurPrintParams.Store(on);
  TestBalance(Edited({{"pc_scalestype", "None"}, {"weight_com_machine", "NONE"}}));
  EXPECT_TRUE(gfunc::CurPrintParams.Load()->is_use_pcscaleapi);
}

TEST_F(DeviceTest, TheDrawerTestOpensWithTheEditedValues) {
  TestCashBox(Edited({{"drawer_ord", "27,112,0,50,50"},
                      {"drawer", "COM3"},
                      {"win_print_cashbox", "1"},
                      {"printerport", "COM9"}}));
  auto openings = drawer_->Openings();
  ASSERT_EQ(openings.size(), 1u);
  EXPECT_EQ(openings[0].drawer_ord, "27,112,0,50,50");
  EXPECT_EQ(openings[0].drawer, "COM3");
  EXPECT_EQ(openings[0].win_print_cashbox, "1");
  // The edited printerport is not taken over into the opening, so COM9 must not turn up here.
  EXPECT_EQ(openings[0].PrinterPort, "");
  EXPECT_TRUE(Shown(0).empty());
}

TEST_F(DeviceTest, AFailingOrSilentDrawerIsReported) {
  struct Case {
    const char* name;
    std::function<void(fakes::FakeDrawer&)> arrange;
  } cases[] = {
      {"failure", [](fakes::FakeDrawer& d) { d.SetFailure("串口打开失败"); }},
      {"no answer", [](fakes::FakeDrawer& d) { d.SetDelay(std::chrono::milliseconds(500)); }},
  };
  // The wait has to be shorter than the fake's 500 ms delay, or the silent drawer would answer in
  // time and count as a success.
  SetDeviceWaitForTest(std::chrono::milliseconds(100));
  size_t shown = 0;
  for (const auto& c : cases) {
    c.arrange(*drawer_);
    EXPECT_EQ(TestCashBox({}).Code, 200) << c.name;
    EXPECT_EQ(Shown(++shown).back(), "测试开钱箱失败") << c.name;
    // Clears the first case's failure, so the second one fails by its delay.
    drawer_->SetFailure("");
  }
}

TEST_F(DeviceTest, AReaderOfThePrintSettingsAlwaysSeesAWholeVersion) {
  // The reader calls substr(3) from its first turn, and that throws on a text shorter than three
  // characters. "COM" and "27," are exactly long enough and both leave an empty rest.
  gfunc::PrintSettings start;
  start.drawer = "COM";
  start.drawer_ord = "27,";
  gfunc::CurPrintParams.Store(start);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!stop) {
      auto p = gfunc::CurPrintParams.Load();
      // Both texts carry the same number after a three-character prefix: COM7 goes with 27,7. A
      // mix of two versions, such as COM7 with 27,8, would differ here.
      if (p->drawer.substr(3) != p->drawer_ord.substr(3)) ++torn;
    }
  });
  for (int i = 0; i < 50; ++i) {
    std::string n = std::to_string(i);
    TestCashBox(Edited({{"drawer", "COM" + n}, {"drawer_ord", "27," + n}}));
  }
  // The reader loops until this is set, so it has to come before the join.
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(gfunc::CurPrintParams.Load()->drawer, "COM49");
}

}  // namespace
}  // namespace zavropos::setting
