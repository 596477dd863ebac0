// The settings record's methods as the pages call them: arguments decoded from the pages' JSON,
// a row that does not decode refused before anything is stored.
#include "zavropos/app/initialize/setting/setting_test_fixture.h"

namespace zavropos::setting {
namespace {

using Json = nlohmann::ordered_json;

class BoundTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    BindSettingMethods(methods_);
  }
  Json Call(const std::string& name, Json args) {
    auto it = methods_.find(name);
    EXPECT_NE(it, methods_.end()) << name;
    if (it == methods_.end()) return nullptr;
    return it->second.run(args);
  }
  webshell::Methods methods_;
};

TEST_F(BoundTest, EverySettingsMethodIsThere) {
  for (const char* name :
       {"LoadPosParam",   "DefaultPosParam", "SavePosParam",   "SavePrinterParam",
        "SaveScaleParam", "SaveDeviceParam", "GetPosParams",   "DownloadQr",
        "GetPLUKey",      "SavePLUKey",      "SearchItemInfo", "LoadPrinterParam",
        "LoadScaleParam", "LoadDeviceParam", "TestBalance",    "TestCashBox",
        "TestSalePrint",  "BalDownloadDll",  "OpenSetting",    "OpenHelp",
        "OpenFileDialog", "Windowfullscreen"}) {
    EXPECT_EQ(methods_.count(name), 1u) << name;
  }
}

TEST_F(BoundTest, RowsAreDecodedOrRefusedWhole) {
  struct Case {
    const char* name;
    Json rows;
    int code;
    std::string stored;  // random_num afterwards, "-" when absent
  } cases[] = {
      {"a row", Json::array({{{"SysVarId", "random_num"}, {"SysVarValue", "1"}}}), 200, "1"},
      {"keys in another case", Json::array({{{"sysvarid", "random_num"}, {"sysvarvalue", "0"}}}),
       200, "0"},
      {"a value that is no text",
       Json::array({{{"SysVarId", "random_num"}, {"SysVarValue", "1"}},
                    {{"SysVarId", "pos_x"}, {"SysVarValue", Json::array()}}}),
       400, "0"},
      {"no list", Json::object(), 400, "0"},
  };
  for (const auto& c : cases) {
    for (const char* method : {"SavePosParam", "SaveDeviceParam"}) {
      Json r = Call(method, Json::array({c.rows}));
      EXPECT_EQ(r["code"], c.code) << c.name << " " << method;
      EXPECT_EQ(gfunc::FindPosParam("random_num").value_or("-"), c.stored) << c.name;
    }
  }
}

TEST_F(BoundTest, TheTestRequestGivesItsSettingsToTheTest) {
  Json req = {
      {"setting",
       Json::array({{{"SysVarId", "drawer_ord"}, {"SysVarValue", "27,1"}, {"IsChanged", true}}})},
      {"data", Json::object()}};
  EXPECT_EQ(Call("TestCashBox", Json::array({req}))["code"], 200);
  ASSERT_EQ(drawer_->Openings().size(), 1u);
  EXPECT_EQ(drawer_->Openings()[0].drawer_ord, "27,1");
  EXPECT_EQ(Call("TestCashBox", Json::array({"text"}))["code"], 400);
  EXPECT_EQ(drawer_->Openings().size(), 1u);
}

TEST_F(BoundTest, MethodsOfLaterWorkSaySo) {
  EXPECT_EQ(Call("TestSalePrint", Json::array({Json::object()}))["msg"],
            "[TestSalePrint]功能尚未提供!");
  EXPECT_EQ(Call("BalDownloadDll", Json::array({"DH"}))["msg"], "[BalDownloadDll]功能尚未提供!");
}

TEST_F(BoundTest, PresetKeysAndIdsComeFromThePagesJson) {
  Json keys = Json::array({{{"item_no", "A1"},
                            {"item_name", "甲"},
                            {"plu_key", "q"},
                            {"item_type", "2"},
                            {"item_sort", 1},
                            {"memo", ""}}});
  EXPECT_EQ(Call("SavePLUKey", Json::array({keys}))["code"], 200);
  Json listed = Call("GetPLUKey", Json::array());
  ASSERT_EQ(listed["data"].size(), 1u);
  EXPECT_EQ(listed["data"][0]["plu_key"], "q");
  EXPECT_EQ(listed["data"][0]["item_type"], "1");
  WaitTasksForTest();

  gfunc::StorePosParams({{"pos_x", "7", false}});
  Json got = Call("GetPosParams", Json::array({Json::array({"pos_x", 5})}));
  EXPECT_EQ(got["data"][0]["SysVarValue"], "7");
  EXPECT_EQ(got["data"][1]["SysVarId"], "");
}

}  // namespace
}  // namespace zavropos::setting
