// The YY program's link against the fake program: its start, its requests byte for byte, its
// empty replies, a late start and its stop.
#include "zavropos/app/initialize/ai/program_fixture.h"

namespace zavropos::ai {
namespace {

using nlohmann::json;

class YyLink : public ProgramTest {
 protected:
  void SetUp() override { Install("sdk/yutooaisdk.exe", "YY:由图智能识别"); }
  std::shared_ptr<IAiBalance> Started() {
    EXPECT_EQ(AiTypeSelected("YY:由图智能识别").Code, 200);
    return CurAiBalance();
  }
};

TEST_F(YyLink, TheTypeChoiceStartsTheProgramWithItsArgumentsInItsFolderAndInitialisesIt) {
  ResultData r = AiTypeSelected("yy:由图智能识别");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  auto journal = Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal[0]["args"], json({"-p", std::to_string(port_), "-c", "ZAVRO"}));
  EXPECT_EQ(journal[0]["cwd"], std::filesystem::canonical(folder_).string());
  EXPECT_EQ(Received("/grpc/init"), std::vector<std::string>{"{}"});
  EXPECT_TRUE(State().initDone);
  EXPECT_EQ(gfunc::FindPosParam("ai_use").value_or(""), "1");
  EXPECT_EQ(gfunc::FindPosParam("ai_balance_type").value_or(""), "YY:由图智能识别");
}

TEST_F(YyLink, EachRequestIsSentByteForByte) {
  auto yy = Started();
  Script({{"replies",
           {{"/grpc/ai/matching",
             {{"status", {{"code", 1}, {"msg", ""}}},
              {"identifyID", "R1"},
              {"pluList", {{{"code", "1001"}, {"name", "苹果"}}}}}}}}});
  ResultData m = yy->AiMatching();
  ASSERT_EQ(m.Code, 200) << m.Msg;
  EXPECT_EQ(m.Data.dump(), R"([{"code":"1001","name":"苹果"}])");
  EXPECT_EQ(RequestId(), "R1");
  EXPECT_EQ(yy->AiMark(4, {"1001", "苹果"}, 1).Code, 200);
  EXPECT_EQ(RequestId(), "");
  EXPECT_EQ(yy->StudyModeMark("1001", "苹果", {"a", "b"}).Code, 200);
  EXPECT_EQ(yy->CorrectStudyData({{"1002", "梨"}}).Code, 200);
  EXPECT_EQ(yy->SetStudyData("data", "m5", 1).Code, 200);
  EXPECT_EQ(Received("/grpc/ai/matching"),
            std::vector<std::string>{R"({"maxNum":10,"weight":20,"stable":1,"matchType":1})"});
  EXPECT_EQ(Received("/grpc/ai/mark"),
            std::vector<std::string>{
                R"({"identifyID":"R1","markType":4,"plu":{"code":"1001","name":"苹果"},)"
                R"("pluSaleInfo":{"sales":0,"priceUnit":1,"price":0,"salePrice":0,"amount":0,)"
                R"("barCode":""}})"});
  EXPECT_EQ(Received("/grpc/study/mode/mark"),
            std::vector<std::string>{
                R"({"identifyIDList":["a","b"],"imgList":null,"plu":{"code":"1001","name":""},)"
                R"("pluSaleInfo":{"sales":0,"priceUnit":0,"price":0,"salePrice":0,"amount":0,)"
                R"("barCode":""}})"});
  EXPECT_EQ(
      Received("/grpc/correct/study/data"),
      std::vector<std::string>{R"({"identifyID":"","pluList":[{"code":"1002","name":"梨"}]})"});
  EXPECT_EQ(Received("/grpc/study/data"),
            std::vector<std::string>{R"({"mode":1,"studyData":"data","studyDataMd5":"m5"})"});

  // The item hand-over, the picture match and the removal of what was learned of an item.
  model::TBdItemInfo weighed, counted, packed;
  weighed.ItemNo = "1001";
  weighed.ItemName = "苹果";
  weighed.MeasureFlag = "1";
  counted.ItemNo = "1003";
  counted.ItemName = "\"橙\"";
  counted.MeasureFlag = "2";
  packed.ItemNo = "2001";
  packed.ItemName = "饮料";
  packed.MeasureFlag = "0";
  EXPECT_EQ(yy->SyncItemInfo({weighed, packed, counted}).Code, 200);
  Script({{"replies",
           {{"/grpc/plu/match",
             {{"status", {{"code", 1}, {"msg", ""}}},
              {"resultList", {{{"iconList", {"p1"}}, {"pluStatusInfo", nullptr}}}}}}}}});
  EXPECT_EQ(yy->PluMatch({{"1001", "苹果"}, {"1003", "橙"}}).Code, 200);
  EXPECT_EQ(yy->RemovePluStudyData({{"1001", "苹果"}}).Code, 200);
  EXPECT_EQ(Received("/grpc/plu/sync"),
            std::vector<std::string>{
                R"({"pluList":[{"plu":{"code":"1001","name":"苹果"},"isSale":true,"isLock":false},)"
                R"({"plu":{"code":"1003","name":"\"橙\""},"isSale":true,"isLock":false}],)"
                R"("isDemo":false})"});
  EXPECT_EQ(Received("/grpc/plu/match"),
            std::vector<std::string>{
                R"({"pluList":[{"code":"1001","name":"苹果"},{"code":"1003","name":"橙"}]})"});
  EXPECT_EQ(Received("/grpc/delete/plu/study/data"),
            std::vector<std::string>{R"({"pluList":[{"code":"1001","name":"苹果"}]})"});
}

TEST_F(YyLink, ThePictureDownloadCountsThePicturesTheProgramOffered) {
  Started();
  Script({{"replies",
           {{"/grpc/plu/match",
             {{"status", {{"code", 1}, {"msg", ""}}},
              {"resultList",
               {{{"iconList", {"http://127.0.0.1:9/1001"}},
                 {"pluStatusInfo", {{"plu", {{"code", "1001"}, {"name", "苹果"}}}}}}}}}}}}});
  std::vector<model::TBdItemInfo> items(3);
  for (int i = 0; i < 3; ++i) {
    items[i].ItemNo = "100" + std::to_string(i + 1);
    items[i].ItemName = "商品" + std::to_string(i + 1);
  }
  auto notices = NoticesOf([&] { DownLoadItemPic(items, true); }, 1);
  EXPECT_EQ(notices, std::vector<std::string>{"下载完成, 共1张图"}) << "1 of the 3 asked about";
}

TEST_F(YyLink, AnEmptyReplyTakesEachOperationsUnreadablePath) {
  auto yy = Started();
  SetRequestId("KEEP");
  Script({{"fail",
           {"/grpc/ai/matching", "/grpc/ai/mark", "/grpc/plu/match", "/grpc/correct/study/data",
            "/grpc/study/mode/mark", "/grpc/delete/plu/study/data", "/grpc/uninit",
            "/grpc/version"}}});
  struct Case {
    const char* what;
    ResultData got;
    int code;
    const char* msg;
  } cases[] = {
      {"recognition", yy->AiMatching(), 400, "Ai识别错误"},
      {"mark", yy->AiMark(4, {"1", "a"}, 0), 400, "点选标记出错"},
      {"match", yy->PluMatch({{"1", "a"}}), 400, "商品信息匹配错误"},
      {"correct", yy->CorrectStudyData({{"1", "a"}}), 400, "矫正学习出错"},
      {"study mark", yy->StudyModeMark("1", "a", {"x"}), 400, "学习模式[保存]出错"},
      {"remove", yy->RemovePluStudyData({{"1", "a"}}), 400, "移除指定商品的学习数据出错"},
      {"release", yy->UnInit(), 200, ""},
      {"version", yy->GetVersion(), 200, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.Code, c.code) << c.what;
    EXPECT_EQ(c.got.Msg, c.msg) << c.what;
  }
  EXPECT_EQ(RequestId(), "KEEP");  // an unreadable reply names no recognition
  EXPECT_FALSE(State().busy);
}

TEST_F(YyLink, AProgramThatListensOnlyAfterTwoSecondsIsStillInitialised) {
  Script({{"lateStartMs", 2000}});
  ResultData r = AiTypeSelected("YY:由图智能识别");
  EXPECT_EQ(r.Code, 200) << r.Msg;
  EXPECT_TRUE(State().ready);
  EXPECT_TRUE(State().initDone);
}

TEST_F(YyLink, ARecognitionThatNeverAnswersEndsWithinItsWaitAndFreesTheMark) {
  auto yy = Started();
  Script({{"silent", {"/grpc/ai/matching"}}});
  const auto start = std::chrono::steady_clock::now();
  ResultData r = yy->AiMatching();
  EXPECT_EQ(r.Code, 400);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(State().busy);
}

TEST_F(YyLink, ARestartedProgramIsInitialisedAgainAndTheCloseStopsIt) {
  auto yy = Started();
  EXPECT_EQ(yy->OpenSdk().Code, 200);
  EXPECT_EQ(Received("/grpc/init").size(), 2u);
  EXPECT_NE(ProgramProcess::Running(program_), 0);
  EXPECT_EQ(yy->CloseSdk().Code, 200);
  EXPECT_EQ(Received("/grpc/uninit").size(), 1u);
  EXPECT_EQ(ProgramProcess::Running(program_), 0);
  ResultData after = yy->AiMatching();
  EXPECT_EQ(after.Msg, "识别错误，Ai识别服务未启动");
}

TEST_F(YyLink, AHostileRecognitionReplyIsAnErrorThatNamesNoGoodsAndFreesTheProgram) {
  auto yy = Started();
  SetRequestId("KEEP");
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* name;
    std::string reply;
  } cases[] = {
      {"nested 100,000 deep", deep},
      {"goods nested 100,000 deep", R"({"code":0,"msg":"","data":)" + deep + "}"},
      {"50 MB", R"({"code":0,"data":")" + std::string(50u << 20, 'x') + R"("})"},
      {"a NaN literal", R"({"code":0,"data":NaN})"},
      {"a list for the reply", "[1,2]"},
      {"a text for the reply", R"("abc")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script({{"replies", {{"/grpc/ai/matching", c.reply}}}});
    ResultData r = yy->AiMatching();
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "Ai识别错误");
    EXPECT_EQ(RequestId(), "KEEP");
    EXPECT_FALSE(State().busy);
  }
}

TEST_F(YyLink, AMissingProgramAsksForItsDownload) {
  std::filesystem::remove(program_);
  ResultData r = AiTypeSelected("YY:由图智能识别");
  // No pages answer the question here: the missing program is reported.
  EXPECT_EQ(r.Code, 300);
  EXPECT_EQ(r.Msg, "Ai识别程序不存在!");
}

}  // namespace
}  // namespace zavropos::ai
