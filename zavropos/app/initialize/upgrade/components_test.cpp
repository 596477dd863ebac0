// The component downloads against the fake maker service: the scale driver table, the questions,
// the downloads with their checks and the cancel, over a scratch working folder.
#include "zavropos/app/initialize/upgrade/components.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/zip/zip.h"
#include "zavropos/app/initialize/upgrade/records.h"

namespace zavropos::upgrade {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class ComponentTest : public gfunc::ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    fake_ = std::make_unique<fakes::MakerServiceFake>();
    WriteConfig(Json{
        {"MakerServiceBase", fake_->BaseUrl()},
        {"MakerPublicKey", fake_->PublicKeyPem()},
        {"MakerServiceIV", fake_->Iv()},
        {"MerchantId",
         "M0042"}}.dump());
  }
  void TearDown() override {
    fake_.reset();
    ServicesDbTest::TearDown();
  }

  // A package holding one file, served by the fake.
  ReleaseFile Package(const std::string& name, const std::string& bytes, const std::string& path) {
    fs::path src = dir_ / "src" / std::to_string(serial_++) / name;
    writeAll(src, bytes);
    std::string zipName = "pkg" + std::to_string(serial_) + ".zip";
    fs::path zipPath = dir_ / "src" / zipName;
    EXPECT_TRUE(zip::ZipFiles({src.string()}, zipPath.string()).ok());
    fake_->ServeFile(zipName, readAll(zipPath));
    ReleaseFile f;
    f.FileName = name;
    f.FilePath = path;
    f.Md5 = crypto::Md5Hex(bytes, true);
    f.ZipMd5 = crypto::Md5Hex(readAll(zipPath), true);
    f.DownUrl = fake_->FileUrl(zipName);
    return f;
  }

  void List(const std::vector<ReleaseFile>& files) {
    fake_->SetReply("api/GetP",
                    Json{{"Code", "0"}, {"Msg", ""}, {"Data", model::ToJsonText(files)}}.dump());
  }

  // The progress records the page received; the last one (ExecCode "4") is waited for, as the
  // page receives plain sends on its own task.
  std::vector<std::string> Progress() {
    for (int i = 0; i < 200; ++i) {
      auto calls = Calls("DownloadFile");
      if (!calls.empty() && calls.back()["Data"]["ExecCode"] == "4") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> out;
    for (const auto& c : Calls("DownloadFile")) {
      out.push_back(c["Data"]["ExecCode"].get<std::string>() + ":" +
                    c["Data"]["Msg"].get<std::string>());
    }
    return out;
  }

  std::vector<std::string> Questions() {
    std::vector<std::string> out;
    for (const auto& c : Calls("ShowDialog")) out.push_back(c["Data"]["Msg"]);
    return out;
  }

  std::unique_ptr<fakes::MakerServiceFake> fake_;
  int serial_ = 0;
};

TEST(ScaleDrivers, TheTableGivesThePackageAndLibraryOfAnExactName) {
  struct Case {
    const char* scale;
    const char* package;
    const char* library;
  };
  const Case cases[] = {
      {"维拓PC秤15T", "顶尖PBX系列OS2X", "SensorDll.dll"},
      {"海信C-S1 PC秤", "海信618E PC秤", "ScalesSDK.dll"},
      {"壹佳一L1-LJ 地磅秤", "海信618E PC秤", "ScalesSDK.dll"},
      {"DIGI5800", "DIGI5800", "pos_ad_dll_stdcall.dll"},
      {"辉宏HR31、HR33系列PC秤", "托利多FreshWay", "pos_ad_dll.dll"},
      {"DIGI5800 ", "", ""},
      {"digi5800", "", ""},
  };
  for (const auto& c : cases) {
    ScaleDriver d = ScaleDriverOf(c.scale);
    EXPECT_EQ(d.Package, c.package) << c.scale;
    EXPECT_EQ(d.Library, c.library) << c.scale;
  }
}

TEST_F(ComponentTest, AScaleDriverIsAskedForDownloadedCheckedAndInstalled) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  List({Package("SensorDll.dll", "driver bytes", "Posdll")});
  model::ResultData out = BalDownloadDll("维拓PC秤15T", "0");
  EXPECT_EQ(out.Code, 200) << out.Msg;
  EXPECT_EQ(readAll(dir_ / "Posdll" / "SensorDll.dll"), "driver bytes");
  EXPECT_THAT(Questions(), ::testing::ElementsAre("[维拓PC秤15T]秤组件不存在，是否下载？"));
  ASSERT_EQ(fake_->Requests().size(), 1u);
  EXPECT_EQ(fake_->Requests()[0].record["PackName"], "顶尖PBX系列OS2X");
  EXPECT_THAT(fake_->Requests()[0].RecordKeys(), ::testing::Contains("PosVersion "));
  EXPECT_EQ(Progress().front(), "1:正在下载秤组件");
  EXPECT_EQ(Progress().back(), "4:下载秤组件结束");
  EXPECT_FALSE(fs::exists(dir_ / "update"));
  for (const auto& c : Calls("DownloadFile")) EXPECT_EQ(c["Data"]["CallerId"], "BalDownload");
}

// Present means the file the scale binder loads, by its exact name: a namesake in another case
// cannot be loaded and counts as missing.
TEST_F(ComponentTest, ThePresenceOfADriverDecidesTheQuestion) {
  AnswerCommon("ShowDialog", 200, "", "No");
  writeAll(dir_ / "Posdll" / "pos_ad_dll.dll", "old");
  EXPECT_EQ(BalDownloadDll("TLDISMART", "0").Code, 400) << "present, flag 0: no question";
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(BalDownloadDll("TLDISMART", "1").Msg, "");
  EXPECT_THAT(Questions(),
              ::testing::ElementsAre("[TLDISMART]秤组件已存在，是否继续下载覆盖最新秤组件?"));
  EXPECT_EQ(BalDownloadDll("DIGI5800", "0").Msg, "");
  EXPECT_EQ(Questions().back(), "[DIGI5800]秤组件不存在，是否下载？")
      << "missing: asked whatever the flag";
  writeAll(dir_ / "Posdll" / "SENSORDLL.DLL", "old");
  EXPECT_EQ(BalDownloadDll("PBXOS2X", "0").Msg, "");
  EXPECT_EQ(Questions().back(), "[PBXOS2X]秤组件不存在，是否下载？");
  EXPECT_TRUE(fake_->Requests().empty());
}

// The maker lists a driver under a name in another case: it is installed under the name the
// binder loads, and the next download finds it there and up to date.
TEST_F(ComponentTest, ADriverIsInstalledUnderTheNameTheBinderLoads) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  List({Package("Pos_ad_dll.dll", "freshway driver", "Posdll")});
  EXPECT_EQ(BalDownloadDll("辉宏HR31、HR33系列PC秤", "1").Code, 200);
  EXPECT_EQ(readAll(dir_ / "Posdll" / "pos_ad_dll.dll"), "freshway driver");
  EXPECT_FALSE(fs::exists(dir_ / "Posdll" / "Pos_ad_dll.dll"));
  EXPECT_EQ(BalDownloadDll("TLDISMART", "1").Code, 200);
  const std::string upToDate = "4:已经是最新版本，不需要下载更新";
  for (int i = 0; i < 200 && Progress().back() != upToDate; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(Progress().back(), upToDate);
  EXPECT_EQ(fake_->FileRequests(), 1u);
}

TEST_F(ComponentTest, NamesThatNeedNoDriverAnswerWithoutAQuestion) {
  struct Case {
    const char* name;
    const char* flag;
    const char* msg;
  };
  const Case cases[] = {{"", "1", ""},
                        {"NONE", "1", ""},
                        {"X", "1", ""},
                        {"未知秤", "1", "当前选择的秤:未知秤 不需要下载秤组件\n"},
                        {"未知秤", "0", ""}};
  for (const auto& c : cases) {
    model::ResultData out = BalDownloadDll(c.name, c.flag);
    EXPECT_EQ(out.Code, 400) << c.name;
    EXPECT_EQ(out.Msg, c.msg) << c.name;
  }
  EXPECT_TRUE(Questions().empty());
}

TEST_F(ComponentTest, AnUpToDateDriverEndsWithItsOwnFinalRecord) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  writeAll(dir_ / "Posdll" / "SensorDll.dll", "driver bytes");
  List({Package("SensorDll.dll", "driver bytes", "Posdll")});
  EXPECT_EQ(BalDownloadDll("PBXOS2X", "1").Code, 200);
  EXPECT_EQ(Progress().back(), "4:已经是最新版本，不需要下载更新");
  EXPECT_EQ(fake_->FileRequests(), 0u);
}

TEST_F(ComponentTest, AHostileListAnswerInstallsNothingAndEndsWithAShortText) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto sealed = [](Json data) {
    return Json{{"Code", "0"}, {"Msg", ""}, {"Data", std::move(data)}}.dump();
  };
  struct Case {
    const char* name;
    std::string body;
    bool raw;  // as it stands, not sealed
  };
  const Case cases[] = {
      {"a list nested 100,000 deep in the data's text", sealed(deep), false},
      {"a 50 MB data text", sealed(std::string(50u << 20, 'x')), false},
      {"a data of the wrong type", sealed(Json{{"FileName", 5}}), false},
      {"a list of numbers", sealed("[1,2,3]"), false},
      {"a code of the wrong type", R"({"Code":[1],"Data":"[]"})", false},
      {"a NaN literal", R"({"Code":"0","Data":NaN})", false},
      {"an unsealed deep answer", deep, true},
      {"an unsealed 50 MB answer", std::string(50u << 20, '{'), true},
      {"no JSON at all", "<html>busy</html>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.raw) {
      fake_->SetRawReply("api/GetP", c.body);
    } else {
      fake_->SetReply("api/GetP", c.body);
    }
    model::ResultData out = BalDownloadDll("维拓PC秤15T", "0");
    EXPECT_LT(out.Msg.size(), 300u);
    EXPECT_FALSE(fs::exists(dir_ / "Posdll" / "SensorDll.dll"));
  }
  EXPECT_EQ(fake_->FileRequests(), 0u);
  EXPECT_LT(Log("Error").size(), size_t{256} << 10);
}

TEST_F(ComponentTest, AFileUnlikeTheSignedListOrOutsideTheFolderIsNeverInstalled) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  writeAll(dir_ / "Posdll" / "SensorDll.dll", "old driver");
  ReleaseFile tampered = Package("SensorDll.dll", "new driver", "Posdll");
  tampered.Md5 = crypto::Md5Hex("something else", true);
  ReleaseFile outside = Package("evil.dll", "x", "../../outside");
  List({tampered, outside});
  EXPECT_EQ(BalDownloadDll("PBXOS2X", "1").Code, 200);
  EXPECT_EQ(readAll(dir_ / "Posdll" / "SensorDll.dll"), "old driver");
  EXPECT_FALSE(fs::exists(dir_ / "Posdll" / "SensorDll.dll.bak"));
  EXPECT_FALSE(fs::exists(dir_.parent_path().parent_path() / "outside"));
  EXPECT_EQ(fake_->FileRequests(), 1u) << "the outside entry is refused before any download";
  EXPECT_THAT(Log("Error"), HasSubstr("特征不正确"));
}

TEST_F(ComponentTest, ACancelDuringThreeDownloadsEndsEachAndTheRunAnswers200) {
  AnswerCommon("ShowDialog", 200, "", "Yes");
  List({Package("a.dll", "a", "Posdll"), Package("b.dll", "b", "Posdll"),
        Package("c.dll", "c", "Posdll")});
  fake_->HoldFiles();
  model::ResultData out;
  std::thread run([&] { out = BalDownloadDll("PBXOS2X", "1"); });
  for (int i = 0; i < 500 && fake_->FileRequests() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(fake_->FileRequests(), 3u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(CancelDownload("BalDownload").Code, 200);
  fake_->ReleaseFiles();
  run.join();
  EXPECT_EQ(out.Code, 200);
  std::string errors = Log("Error");
  size_t count = 0;
  for (size_t at = errors.find("下载秤组件错误"); at != std::string::npos;
       at = errors.find("下载秤组件错误", at + 1))
    ++count;
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Progress().back(), "4:下载秤组件结束");
  EXPECT_FALSE(fs::exists(dir_ / "Posdll" / "a.dll"));
  EXPECT_EQ(CancelDownload("other").Code, 300);
}

TEST_F(ComponentTest, TheAiComponentFollowsTheTillsAiType) {
  struct Case {
    const char* type;
    const char* msg;
  };
  const Case cases[] = {{"", "请选择Ai识别类型"},
                        {"NONE", "请选择Ai识别类型"},
                        {"Y", ""},
                        {"yy", "Ai类型不能为空"},
                        {"XX", "Ai类型不能为空"}};
  for (const auto& c : cases) {
    gfunc::ReplacePosParams({{"ai_balance_type", c.type, false}});
    model::ResultData out = AiDownloadSdk();
    EXPECT_EQ(out.Code, 400) << c.type;
    EXPECT_EQ(out.Msg, c.msg) << c.type;
  }
  EXPECT_TRUE(fake_->Requests().empty());
}

TEST_F(ComponentTest, TheAiProgramIsUnpackedWhereItIsInstalledOnceChecked) {
  AnswerCommon("ShowDialog", 200, "", "OK");
  gfunc::ReplacePosParams({{"ai_balance_type", "SF_v2", false}});
  int closed = 0;
  componentHooks().CloseAiProgram = [&] { ++closed; };
  ReleaseFile program = Package("recognizer",
                                "\x7f"
                                "ELF ai",
                                "ai");
  // The AI package is kept under its listed name: its MD5 is the package's.
  program.FileName = "sf.pkg";
  program.Md5 = program.ZipMd5;
  List({program});
  EXPECT_EQ(AiDownloadSdk().Code, 200);
  EXPECT_EQ(readAll(dir_ / "ai" / "recognizer"),
            "\x7f"
            "ELF ai");
  EXPECT_EQ(fs::status(dir_ / "ai" / "recognizer").permissions() & fs::perms::owner_exec,
            fs::perms::owner_exec);
  EXPECT_TRUE(fs::exists(dir_ / "ai" / "sf.pkg"));
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(fake_->Requests()[0].record["PackName"], "食方Ai程序");
  EXPECT_EQ(Progress().back(), "4:下载食方Ai程序结束");

  // Now current: the dialog, and 400 with no message.
  EXPECT_EQ(AiDownloadSdk().Msg, "");
  EXPECT_THAT(Questions(), ::testing::Contains("已经是最新版本，不需要下载更新。"));
  componentHooks().CloseAiProgram = [] {};
}

}  // namespace
}  // namespace zavropos::upgrade
