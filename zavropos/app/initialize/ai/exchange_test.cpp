// The study-data exchange against the back-office fake: the list in its three forms, the files
// fetched and unpacked, names that would leave the folder, and the upload.
#include "zavropos/app/initialize/ai/exchange.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/zip/zip.h"

namespace zavropos::ai {
namespace {
namespace fs = std::filesystem;

// An adapter that hands out a study file, as a recognition program writes one.
class StudyAdapter final : public IAiBalance {
 public:
  std::string file;
  ResultData AiMark(int32_t, const PluInfo&, int32_t) override { return {}; }
  ResultData AiMatching() override { return {}; }
  ResultData CloseSdk() override { return {}; }
  ResultData CorrectStudyData(const std::vector<PluInfo>&) override { return {}; }
  ResultData GetAiBalanceName() override { return {}; }
  ResultData GetAiBalanceType() override { return {}; }
  ResultData GetStudyData() override {
    return ResultData::Ok(
        Json{{"studyDataFile", file}, {"studyData", "x"}, {"studyDataMd5", "M&5"}});
  }
  ResultData GetVersion() override { return {}; }
  ResultData Init() override { return {}; }
  ResultData OpenSdk() override { return {}; }
  ResultData PluMatch(const std::vector<PluInfo>&) override { return {}; }
  ResultData RemovePluStudyData(const std::vector<PluInfo>&) override { return {}; }
  ResultData SetCameraArea() override { return {}; }
  ResultData SetStudyData(const std::string&, const std::string&, SetStudyModeType) override {
    return {};
  }
  ResultData StudyModeMark(const std::string&, const std::string&,
                           const std::vector<std::string>&) override {
    return {};
  }
  ResultData StudyModeMatching() override { return {}; }
  ResultData SyncItemInfo(const std::vector<model::TBdItemInfo>&) override { return {}; }
  ResultData UnInit() override { return {}; }
};

class StudyExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTest();
    fs::remove_all(gvar::AppDir() + "AiStudyData");
    gfunc::ReplacePosParams({});
    gvar::CurServiceUrl.Set(office_.BaseUrl());  // ends with "/"
    gvar::CurProductType.Set("1");
    gvar::CurBranchNo.Set("0001");
    gvar::CurPosNo.Set("01");
  }
  void TearDown() override {
    ResetForTest();
    gfunc::ReplacePosParams({});
    gvar::CurProductType.Set("");
  }
  fakes::FakeBackOffice office_;
};

const char* kList =
    R"([{"branch_name":"一店","pos_id":"02","pos_desc":"2号机","pos_store":"0001a",)"
    R"("studyData":"s2.zip","studyDataMD5":"m\"5","last_time":"2024-01-02 10:00:00"},)"
    R"({"branch_name":"二店","pos_id":"03","pos_desc":"3号机","pos_store":"07",)"
    R"("studyData":"../evil.zip","studyDataMD5":"","last_time":"2024-01-03 10:00:00"}])";

TEST_F(StudyExchange, TheListReadsTheSameInEachFormAndALoneQuoteIsRefused) {
  for (auto form : {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    office_.SetStudyList(kList, form);
    ResultData r = AiSyncStudyData();
    ASSERT_EQ(r.Code, 200) << r.Msg;
    ASSERT_EQ(r.Data.size(), 2u);
    EXPECT_EQ(r.Data[0]["studyDataMD5"], "m\"5") << "an escaped quote in a value stays";
    EXPECT_EQ(r.Data[0]["studyData"], gvar::AppDir() + "AiStudyData/0001_02.txt");
    // A store code under four bytes names the file whole.
    EXPECT_EQ(r.Data[1]["studyData"], gvar::AppDir() + "AiStudyData/07_03.txt");
  }
  office_.SetStudyList("\"", fakes::TextForm::Bare);
  ResultData lone = AiSyncStudyData();
  EXPECT_EQ(lone.Code, 400);
  EXPECT_EQ(lone.Msg, "json序列化出错");
  office_.SetStudyList("", fakes::TextForm::Bare);
  ResultData empty = AiSyncStudyData();
  EXPECT_EQ(empty.Code, 200);
  EXPECT_TRUE(empty.Data.empty());
}

TEST_F(StudyExchange, NewFilesAreFetchedAndUnpackedAndNamesLeavingTheFolderAreNot) {
  const std::string src = gvar::AppDir() + "0001_02.txt";
  std::ofstream(src) << "study";
  const std::string zipPath = gvar::AppDir() + "s2.zip";
  ASSERT_TRUE(zip::ZipFiles({src}, zipPath).ok());
  std::ifstream in(zipPath, std::ios::binary);
  office_.SetStudyFile("s2.zip", std::string((std::istreambuf_iterator<char>(in)), {}));
  office_.SetStudyFile("evil.zip", "x");
  office_.SetStudyList(kList);
  ResultData r = AiSyncStudyData();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_TRUE(fs::exists(gvar::AppDir() + "AiStudyData/0001_02.txt"));
  EXPECT_EQ(gfunc::FindPosParam("ai_last_time").value_or(""), "2024-01-02 10:00:00");
  EXPECT_EQ(office_.RequestsTo("/AiStudyData/evil.zip").size(), 0u);
  EXPECT_FALSE(fs::exists(gvar::AppDir() + "evil.zip"));
  // The second run finds the file and the time not older than the last: fetched again.
  (void)AiSyncStudyData();
  size_t fetched = 0;
  for (const auto& q : office_.Requests())
    if (q.path.find("s2.zip") != std::string::npos) ++fetched;
  EXPECT_EQ(fetched, 2u);
}

TEST_F(StudyExchange, TheUploadSendsOnlyTheStudyFolderFileWithItsValuesEscaped) {
  auto adapter = std::make_shared<StudyAdapter>();
  SetAdapterForTest(adapter, "YY");
  State().enabled = true;
  std::ofstream(gvar::AppDir() + "outside.txt") << "x";
  adapter->file = gvar::AppDir() + "outside.txt";
  ResultData refused = AiUpStudyData();
  EXPECT_EQ(refused.Code, 400);
  EXPECT_TRUE(fs::exists(gvar::AppDir() + "outside.txt"));
  fs::create_directories(gvar::AppDir() + "AiStudyData");
  adapter->file = gvar::AppDir() + "AiStudyData/study.txt";
  std::ofstream(adapter->file) << "learned";
  gvar::CurPosNo.Set("0&1");
  ResultData r = AiUpStudyData();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Msg, "上传完成!");
  auto sent = office_.RequestsTo("/api/Pos/UploadAiStudyData");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].params["posId"], "0&1");
  EXPECT_EQ(sent[0].params["studyDataMD5"], "M&5");
  EXPECT_EQ(sent[0].params["last_time"].size(), 18u);
  EXPECT_EQ(sent[0].body.front(), '"');
  office_.SetStudyUploadAnswer("");
  std::ofstream(adapter->file) << "again";
  EXPECT_EQ(AiUpStudyData().Msg, "json序列化出错");
}

TEST_F(StudyExchange, TheCloudFlavourWithoutItsClientSendsNothing) {
  gvar::CurProductType.Set("3");
  State().enabled = true;
  SetAdapterForTest(std::make_shared<StudyAdapter>(), "YY");
  EXPECT_EQ(AiSyncStudyData().Msg, "[云平台]功能尚未提供!");
  EXPECT_EQ(AiUpStudyData().Msg, "[云平台]功能尚未提供!");
  EXPECT_TRUE(office_.Requests().empty());
}

}  // namespace
}  // namespace zavropos::ai
