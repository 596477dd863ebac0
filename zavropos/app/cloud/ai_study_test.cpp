// The study-data exchange on the platform: the list fetched and mapped, files downloaded and
// unpacked, this till's own record remembered; what a failed or refused list answers; names that
// would leave the folder; the signed multipart upload and its answers.
#include "zavropos/app/cloud/ai_study.h"

#include <gmock/gmock.h>

#include "zavropos/app/cloud/cloud_test_support.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/utils/zip/zip.h"

namespace zavropos::cloud {
namespace {

namespace fs = std::filesystem;
using testing::CloudTest;

constexpr const char* kPath = "/api/v1/clientpos/post";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AiStudyTest : public CloudTest {
 protected:
  fs::path study() const { return dir_ / "AiStudyData"; }
  // A zip holding one text file, made the way a till uploads it.
  std::string zipOf(const std::string& name, const std::string& text) {
    fs::create_directories(dir_ / "src");
    const fs::path txt = dir_ / "src" / name;
    std::ofstream(txt, std::ios::binary) << text;
    const fs::path zip = dir_ / "src" / (name + ".zip");
    EXPECT_TRUE(zip::ZipFiles({txt.string()}, zip.string()).ok());
    return slurp(zip);
  }
  Json record(int id, const std::string& branch, const std::string& pos, const std::string& url,
              const std::string& modified, int64_t tenant = 501) {
    return Json{{"Id", id},
                {"TenantId", tenant},
                {"BranchCode", branch},
                {"BranchName", "门店" + branch},
                {"PosNo", pos},
                {"PosName", "收银" + pos},
                {"StudyDataMD5", "md5-" + pos},
                {"StudyDataUrl", url},
                {"CreateDate", modified},
                {"ModifiedDate", modified}};
  }
  // The list requests that reached the platform, answered or not.
  size_t asked() const {
    size_t n = 0;
    for (const auto& r : platform_.RequestsTo(kPath))
      if (r.params.count("action") && r.params.at("action") == "system/aistudy") ++n;
    return n;
  }
  void answerList(const Json& data) {
    platform_.Replace("system/aistudy",
                      Json{{"ErrorCode", ""}, {"Code", 0}, {"Message", ""}, {"Data", data}}.dump());
  }
};

TEST_F(AiStudyTest, TheListIsMappedItsFilesFetchedAndUnpackedAndOurOwnRecordRemembered) {
  platform_.ServeFile("0002_7_20261201.zip", zipOf("0002_7_20261201.txt", "learned-7"));
  platform_.ServeFile("0001_5_20261202.zip", zipOf("0001_5_20261202.txt", "learned-5"));
  const std::string files = platform_.BaseUrl() + "files/";
  answerList(Json::array(
      {record(12, "0002", "7", files + "0002_7_20261201.zip", "2026-12-01T10:00:00"),
       record(77, "0001", "5", " " + files + "0001_5_20261202.zip ", "2026-12-02T09:30:00"),
       // Another merchant's till of the same numbers is not ours.
       record(99, "0001", "5", "", "2026-12-03T08:00:00", 777)}));
  ai::ResultData r = AiStudyList();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_EQ(r.Data.size(), 3u);
  const Json& first = r.Data[0];
  EXPECT_EQ(first["branch_name"], "门店0002");
  EXPECT_EQ(first["pos_id"], "7");
  EXPECT_EQ(first["pos_desc"], "收银7");
  EXPECT_EQ(first["pos_store"], "");
  EXPECT_EQ(first["studyDataMD5"], "md5-7");
  EXPECT_EQ(first["last_time"], "2026-12-01 10:00:00");
  EXPECT_EQ(first["studyData"], (study() / "0002_7_20261201.txt").string());
  EXPECT_EQ(slurp(study() / "0002_7_20261201.txt"), "learned-7");
  EXPECT_EQ(slurp(study() / "0001_5_20261202.txt"), "learned-5") << "the address is trimmed";
  EXPECT_EQ(gfunc::FindPosParam("cy_ai_posid").value_or(""), "77");
  EXPECT_EQ(gfunc::FindPosParam("ai_last_time").value_or(""), "2026-12-02 09:30:00");
  auto sent = platform_.OpenedOf("system/aistudy");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body.dump(), R"({"BranchId":"0001"})");
  EXPECT_TRUE(sent[0].signOk) << sent[0].signText;
  EXPECT_THAT(slurp(dir_ / "pos.json"), ::testing::HasSubstr("\"cy_ai_posid\""));
}

TEST_F(AiStudyTest, AFailedOrRefusedListAnswersWhyAndAnExpiredSessionIsRenewedOnce) {
  struct Case {
    const char* name;
    std::function<void(fakes::FakeCloudPlatform&)> arrange;
    int code;
    std::string message;
    size_t asked;
  };
  const std::vector<Case> cases = {
      {"error status", [](auto& p) { p.SetFault(kPath, fakes::Fault::ErrorStatus); }, 400,
       "获取Ai学习数据出错!", 1},
      {"unreadable reply", [](auto& p) { p.SetFault(kPath, fakes::Fault::Malformed); }, 400,
       "获取Ai学习数据出错!", 1},
      {"refused", [](auto& p) { p.Replace("system/aistudy", R"({"Code":5,"Message":"无权限"})"); },
       400, "无权限", 1},
      {"expired, then listed",
       [](auto& p) {
         p.Replace("system/aistudy", R"({"Code":103,"Message":"登录过期"})");
         p.Answer("system/aistudy", R"({"Code":0,"Message":"","Data":[]})");
       },
       200, "", 2},
      {"expired twice",
       [](auto& p) { p.Replace("system/aistudy", R"({"Code":103,"Message":"登录过期"})"); }, 400,
       "登录过期", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform_.SetFault(kPath, fakes::Fault::None);
    platform_.Replace("system/aistudy", R"({"Code":0,"Data":[]})");
    const size_t before = asked();
    c.arrange(platform_);
    ai::ResultData r = AiStudyList();
    EXPECT_EQ(r.Code, c.code);
    EXPECT_EQ(r.Msg, c.message);
    EXPECT_EQ(asked() - before, c.asked);
  }
}

TEST_F(AiStudyTest, AnEntryWhoseNameOrAddressWouldLeaveTheFolderIsListedButNotFetched) {
  platform_.ServeFile("ok.zip", zipOf("ok.txt", "fine"));
  const std::string files = platform_.BaseUrl() + "files/";
  answerList(Json::array({record(1, "0003", "1", files + "..", "2026-12-01T00:00:00"),
                          record(2, "0003", "2", "file:///etc/passwd.zip", "2026-12-01T00:00:00"),
                          record(3, "0003", "3", files + "ok.zip", "2026-12-01T00:00:00")}));
  ai::ResultData r = AiStudyList();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_EQ(r.Data.size(), 3u);
  EXPECT_EQ(r.Data[0]["studyData"], "");
  EXPECT_FALSE(fs::exists(study() / "passwd.zip"));
  EXPECT_EQ(slurp(study() / "ok.txt"), "fine");
  std::vector<std::string> inFolder;
  for (const auto& e : fs::directory_iterator(study())) inFolder.push_back(e.path().filename());
  EXPECT_THAT(inFolder, ::testing::UnorderedElementsAre("ok.zip", "ok.txt"));
}

TEST_F(AiStudyTest, TheUploadSendsTheZipAndTheSignedRecordAndReadsTheAnswer) {
  LogIn();
  const fs::path zip = dir_ / "0001_5_20261227101010.zip";
  std::ofstream(zip, std::ios::binary) << std::string("PK\3\4data", 8);
  model::TSysSystem id;
  id.SysVarId = "cy_ai_posid";
  id.SysVarValue = "77";
  gfunc::StorePosParams({id});
  platform_.Answer("system/uploadzipaistudy", R"({"Code":0,"Message":"","Data":77})");
  ai::ResultData ok = AiStudyUpload(zip.string(), zip.filename().string(), "abc123");
  ASSERT_EQ(ok.Code, 200) << ok.Msg;
  EXPECT_EQ(ok.Msg, "");
  auto sent = platform_.OpenedOf("system/uploadzipaistudy");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].signOk) << sent[0].signText;
  EXPECT_THAT(sent[0].signText, ::testing::StartsWith("action=system/uploadzipaistudy&appkey="));
  ASSERT_TRUE(sent[0].files.count("file"));
  EXPECT_EQ(sent[0].files.at("file").fileName, "0001_5_20261227101010.zip");
  EXPECT_EQ(sent[0].files.at("file").content, std::string("PK\3\4data", 8));
  EXPECT_EQ(sent[0].form.at("PosNo"), "5");
  Json request = Json::parse(sent[0].form.at("jsonRequest"));
  std::vector<std::string> keys;
  for (auto it = request.begin(); it != request.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys,
              ::testing::ElementsAre("AppName", "AppVersion", "Id", "PosNo", "PosName", "MD5"));
  EXPECT_EQ(request["Id"], 77);
  EXPECT_EQ(request["MD5"], "abc123");

  platform_.Replace("system/uploadzipaistudy", R"({"Code":103,"Message":"登录过期"})");
  platform_.Answer("system/uploadzipaistudy", R"({"Code":6,"Message":"文件过大"})");
  ai::ResultData refused = AiStudyUpload(zip.string(), zip.filename().string(), "abc123");
  EXPECT_EQ(refused.Code, 400);
  EXPECT_EQ(refused.Msg, "文件过大");
  EXPECT_EQ(platform_.OpenedOf("system/uploadzipaistudy").size(), 3u) << "one resend after 103";

  platform_.Replace("system/uploadzipaistudy", "<html>");
  EXPECT_EQ(AiStudyUpload(zip.string(), zip.filename().string(), "abc123").Msg,
            "上传失败,云平台返回无法解析");
  EXPECT_THAT(AiStudyUpload((dir_ / "missing.zip").string(), "missing.zip", "x").Msg,
              ::testing::StartsWith("上传失败"));
}

}  // namespace
}  // namespace zavropos::cloud
