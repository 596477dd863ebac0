// The till parameters and the member QR picture over a real pos.json, the device fakes, the
// back-office fake and a fake mall.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "tests/fakes/backoffice_exchange.h"
#include "tests/fakes/devices.h"
#include "tests/fakes/mall.h"
#include "zavropos/app/initialize/setting/setting_test_fixture.h"

namespace zavropos::setting {
namespace {

namespace fs = std::filesystem;

// The till parameters by id: their values.
std::map<std::string, std::string> values(const gvar::ParamTable& table) {
  std::map<std::string, std::string> out;
  for (const auto& [id, row] : table) out[id] = row.SysVarValue;
  return out;
}

class PosParamTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    mall_.Start();
    std::string base = mall_.BaseUrl();
    base.pop_back();
    gfunc::SetSaleServiceAddresses({"", "", base, base, base, base});
  }
  void TearDown() override {
    mall_.Stop();
    SettingTest::TearDown();
  }
  // The shop id of the mall as a system parameter, loaded into the sale settings.
  void Shop(const std::string& id) {
    gfunc::StoreSysParams({{"wx_shopid", id, false}});
    gfunc::InitSysParams("0");
  }
  size_t QrRequests() const { return mall_.RequestsTo(fakes::kMallQrPath).size(); }

  fakes::FakeMall mall_;
};

TEST_F(PosParamTest, ASavedRowWithCapitalsIsStoredLowerCasedAndTrainingOffClearsTheDate) {
  gvar::StudyProDate.Set("2024-03-18");
  auto r = SavePosParam({{"StudyDisplay", "0", true}});
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "");
  EXPECT_EQ(gfunc::FindPosParam("studydisplay"), "0");
  EXPECT_EQ(PosJson()["pos"]["studydisplay"], "0");
  EXPECT_EQ(gvar::StudyProDate.Get(), "");
  EXPECT_EQ(display_->Calls(), 1);
}

TEST_F(PosParamTest, ASaveAsksForTheTrainingDateAndAQrDownloadDoesNot) {
  AnswerCommon("studydate", 200, "选择培训日期", "2024-01-05");
  ASSERT_EQ(SavePosParam({{"studydisplay", "1", true}}).Code, 200);
  EXPECT_EQ(Calls("studydate").size(), 1u);
  EXPECT_EQ(gvar::StudyProDate.Get(), "2024-01-05");

  gvar::StudyProDate.Set("");
  Shop("5123");
  ASSERT_EQ(DownloadQr().Code, 200);
  EXPECT_EQ(Calls("studydate").size(), 1u);
  EXPECT_TRUE(gfunc::CurSaleParams.Load()->studydisplay);
}

TEST_F(PosParamTest, SavingRewritesTheWholeSectionAndReloadsTheSettings) {
  ASSERT_TRUE(SavePosParam({{"pos_a", "x", true}}).Code == 200);
  ASSERT_TRUE(SavePosParam({{"random_num", "1", true}}).Code == 200);
  auto pos = PosJson()["pos"];
  EXPECT_EQ(pos["pos_a"], "x");
  EXPECT_EQ(pos["random_num"], "1");
  EXPECT_EQ(gfunc::CurPrintParams.Load()->random_num, "1");
}

TEST_F(PosParamTest, TheQrPictureIsFetchedOnlyWhenTheDualScreenSwitchComesFirst) {
  struct Case {
    std::vector<model::TSysSystem> rows;
    size_t requests;
  } cases[] = {
      {{{"double_module", "1", true}, {"qr_code", "", true}}, 1},
      {{{"qr_code", "", true}, {"double_module", "1", true}}, 0},
      {{{"double_module", "0", true}, {"qr_code", "", true}}, 0},
  };
  Shop("5123");
  for (const auto& c : cases) {
    mall_.ClearRequests();
    fs::remove_all(dir_ / "resource");
    ASSERT_EQ(SavePosParam(c.rows).Code, 200);
    EXPECT_EQ(QrRequests(), c.requests);
  }
}

TEST_F(PosParamTest, AFailedWriteAnswersItsTextAndReloadsNothing) {
  fs::remove(dir_ / "pos.json");
  fs::create_directories(dir_ / "pos.json" / "inside");
  auto r = SavePosParam({{"random_num", "1", true}});
  EXPECT_EQ(r.Code, 400);
  EXPECT_NE(r.Msg, "");
  EXPECT_EQ(gfunc::FindPosParam("random_num"), "1");
  EXPECT_EQ(gfunc::CurPrintParams.Load()->random_num, "");
  EXPECT_EQ(display_->Calls(), 0);
  EXPECT_NE(Log("Error").find("POS设置保存错误"), std::string::npos);
}

TEST_F(PosParamTest, AnIdOutsideTheTablesCharactersIsRefusedAndNoSettingChangesEvenAfterARestart) {
  ASSERT_EQ(SavePosParam({{"touchmode", "1", true}, {"pos_theme_mode", "2", true}}).Code, 200);
  const std::string fileBefore = ReadFile(dir_ / "pos.json");
  const auto paramsBefore = values(*gvar::PosParams.Load());
  const int displayCalls = display_->Calls();
  const std::string ids[] = {"touchmode.x",
                             "pos_theme_mode.",
                             "a/b",
                             ".touchmode",
                             "touchmode..x",
                             std::string("touch\0mode", 10),
                             "",
                             "touch mode",
                             "touchmode\\x",
                             "参数"};
  for (const std::string& id : ids) {
    SCOPED_TRACE(config::PrintableKey(id));
    // A valid row beside the bad one is not stored either: the save is refused whole.
    auto r = SavePosParam({{"random_num", "1", true}, {id, "9", true}});
    EXPECT_EQ(r.Code, 400);
    EXPECT_THAT(r.Msg, ::testing::HasSubstr("参数编号错误"));
    EXPECT_THAT(r.Msg, ::testing::HasSubstr(config::PrintableKey(id)));
    EXPECT_EQ(values(*gvar::PosParams.Load()), paramsBefore);
    EXPECT_EQ(ReadFile(dir_ / "pos.json"), fileBefore);
  }
  EXPECT_EQ(display_->Calls(), displayCalls);
  EXPECT_EQ(gfunc::CurPrintParams.Load()->random_num, "");

  WriteConfig("{}");  // the start reads both files again
  EXPECT_EQ(gfunc::FindPosParam("touchmode"), "1");
  EXPECT_EQ(gfunc::FindPosParam("pos_theme_mode"), "2");
  EXPECT_EQ(gfunc::FindPosParam("random_num"), std::nullopt);
  EXPECT_EQ(values(*gvar::PosParams.Load()), paramsBefore);
}

TEST_F(PosParamTest, ADefaultRowUnderABadIdIsLeftOutOfTheFileAndTheSaveGoesOn) {
  gfunc::StorePosParams({{"a.b", "1", false}});
  ASSERT_EQ(SavePosParam({{"touchmode", "1", true}}).Code, 200);
  auto pos = PosJson()["pos"];
  EXPECT_EQ(pos["touchmode"], "1");
  EXPECT_FALSE(pos.contains("a.b"));
  EXPECT_FALSE(pos.contains("a"));
}

TEST_F(PosParamTest, GetPosParamsLooksEachIdUpExactly) {
  gfunc::StorePosParams({{"pos_x", "1", false}});
  gfunc::StoreSysParams({{"Sys_Y", "2", false}});
  struct Case {
    std::string id, wantId, wantValue;
  } cases[] = {
      {"pos_x", "pos_x", "1"}, {"POS_X", "", ""},   {"Sys_Y", "Sys_Y", "2"},
      {"sys_y", "", ""},       {"nowhere", "", ""},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) ids.push_back(c.id);
  auto r = GetPosParams(ids);
  ASSERT_EQ(r.Code, 200);
  ASSERT_EQ(r.Data.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(r.Data[i]["SysVarId"], cases[i].wantId) << cases[i].id;
    EXPECT_EQ(r.Data[i]["SysVarValue"], cases[i].wantValue) << cases[i].id;
  }
}

TEST_F(PosParamTest, DefaultsComeFromTheBackOfficeLowerCasedAndNotFromTheCloud) {
  fakes::FakeBackofficeExchange office;
  office.Start();
  gvar::CurServiceUrl.Set(office.BaseUrl());
  office.SetDefaultPosParamReply(R"([{"SysVarId":"Pos_Default","SysVarValue":"7"}])");
  auto r = DefaultPosParam();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(gfunc::FindPosParam("pos_default"), "7");
  EXPECT_EQ(gvar::PosParams.Load()->count("Pos_Default"), 0u);
  EXPECT_FALSE(PosJson()["pos"].contains("pos_default"));

  office.Stop();
  EXPECT_EQ(DefaultPosParam().Code, 400);

  gvar::CurProductType.Set("3");
  r = DefaultPosParam();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "此功能不支持");
}

TEST_F(PosParamTest, ADownloadedQrPictureIsStoredNamedAndShown) {
  Shop("5123");
  auto r = DownloadQr();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Msg, "下载二维码成功");
  EXPECT_EQ(ReadFile(dir_ / "resource" / "0_5123.jpg"), fakes::FakeMall::Jpeg());
  EXPECT_EQ(PosJson()["pos"]["qr_code"], "\\resource\\0_5123.jpg");
  EXPECT_EQ(gfunc::FindPosParam("qr_code"), "\\resource\\0_5123.jpg");
  EXPECT_EQ(display_->Calls(), 1);
  auto body = nlohmann::json::parse(mall_.RequestsTo(fakes::kMallQrPath).at(0).body);
  EXPECT_EQ(body, (nlohmann::json{{"shopId", "5123"}}));

  mall_.ClearRequests();
  r = DownloadQr();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "已经下载过,请勿重复下载");
  EXPECT_EQ(QrRequests(), 0u);
}

TEST_F(PosParamTest, TheTestMallNamesThePictureWithOne) {
  WriteConfig(R"({"wxtest":"1"})");
  Shop("5123");
  ASSERT_EQ(DownloadQr().Code, 200);
  EXPECT_TRUE(fs::exists(dir_ / "resource" / "1_5123.jpg"));
  EXPECT_EQ(PosJson()["pos"]["qr_code"], "\\resource\\1_5123.jpg");
}

TEST_F(PosParamTest, AShopIdWithSeparatorsStaysInsideTheResourceFolder) {
  Shop("../x");
  ASSERT_EQ(DownloadQr().Code, 200);
  std::string value = *gfunc::FindPosParam("qr_code");
  EXPECT_EQ(value.find(".."), std::string::npos) << value;
  EXPECT_EQ(value.rfind("\\resource\\", 0), 0u) << value;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "resource")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
  EXPECT_FALSE(fs::exists(dir_ / "x.jpg"));
}

TEST_F(PosParamTest, EveryMallOrPictureFailureAnswersTheSameAndKeepsQrCode) {
  struct Case {
    const char* name;
    std::function<void(fakes::FakeMall&)> arrange;
  } cases[] = {
      {"error status",
       [](fakes::FakeMall& m) { m.SetFault(fakes::kMallQrPath, fakes::Fault::ErrorStatus); }},
      {"malformed", [](fakes::FakeMall& m) { m.SetQrReply("{not json"); }},
      {"success false", [](fakes::FakeMall& m) { m.SetQrReply(m.QrReply(false, 1000000)); }},
      {"other code", [](fakes::FakeMall& m) { m.SetQrReply(m.QrReply(true, 500)); }},
      {"missing picture",
       [](fakes::FakeMall& m) {
         m.SetQrReply(R"({"success":true,"result":{"code":1000000,"qrCodeUrl":")" + m.BaseUrl() +
                      R"(qr/none.jpg"}})");
       }},
  };
  Shop("5123");
  for (const auto& c : cases) {
    fakes::FakeMall mall;
    c.arrange(mall);
    mall.Start();
    std::string base = mall.BaseUrl();
    base.pop_back();
    gfunc::SetSaleServiceAddresses({"", "", base, base, base, base});
    gfunc::InitSysParams("0");
    gfunc::StorePosParams({{"qr_code", "\\resource\\old.jpg", false}});
    auto r = DownloadQr();
    EXPECT_EQ(r.Code, 400) << c.name;
    EXPECT_EQ(r.Msg, "下载二维码出错") << c.name;
    EXPECT_EQ(gfunc::FindPosParam("qr_code"), "\\resource\\old.jpg") << c.name;
    EXPECT_FALSE(PosJson()["pos"].contains("qr_code")) << c.name;
    mall.Stop();
  }
}

}  // namespace
}  // namespace zavropos::setting
