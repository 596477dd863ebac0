// The SF program's link against the fake program: frames split and mixed with others, a large
// photo, silence, a restart, and the change to the other type.
#include "zavropos/app/initialize/ai/program_fixture.h"

namespace zavropos::ai {
namespace {

using nlohmann::json;

class SfLink : public ProgramTest {
 protected:
  void SetUp() override { Install("shifang/bin/SFScalePlugin.exe", "SF:食方智能识别"); }
  std::shared_ptr<IAiBalance> Started() {
    ResultData r = AiTypeSelected("SF:食方智能识别");
    EXPECT_EQ(r.Code, 200) << r.Msg;
    return CurAiBalance();
  }
};

TEST_F(SfLink, AReplySplitOverManyWritesBehindAnotherCommandsFrameIsTaken) {
  auto sf = Started();
  Script(
      {{"stray", true},
       {"splitBytes", 3},
       {"replies",
        {{"200",
          {{"status", 0}, {"requestId", 77}, {"data", R"([{"code":"1001","name":"苹果"}])"}}}}}});
  ResultData r = sf->AiMatching();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  EXPECT_EQ(r.Data.dump(), R"([{"code":"1001","name":"苹果"}])");
  EXPECT_EQ(RequestId(), "77");
  EXPECT_EQ(Received("200"), std::vector<std::string>{R"({"cmd":200,"topK":10})"});
}

TEST_F(SfLink, AHostileRecognitionReplyNamesNoGoodsAndFreesTheProgram) {
  auto sf = Started();
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const struct {
    const char* name;
    json reply;
  } cases[] = {
      {"goods nested 100,000 deep in the text", {{"status", 0}, {"requestId", 78}, {"data", deep}}},
      // Deeper than the till reads, as deep as the stand-in program can write.
      {"a reply nested 600 deep",
       {{"status", 0}, {"data", json::parse(std::string(600, '[') + std::string(600, ']'))}}},
      {"goods of the wrong type", {{"status", 0}, {"requestId", 79}, {"data", R"([1,"x",[]])"}}},
      {"a text for the goods", {{"status", 0}, {"requestId", 80}, {"data", R"("abc")"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script({{"replies", {{"200", c.reply}}}});
    ResultData r = sf->AiMatching();
    if (r.Code == 200) {
      EXPECT_TRUE(r.Data.empty()) << r.Data.dump().substr(0, 200);
    } else {
      EXPECT_LT(r.Msg.size(), 200u);
    }
    EXPECT_FALSE(State().busy);
  }
}

TEST_F(SfLink, ALargeStudyPhotoArrivesWhole) {
  auto sf = Started();
  const std::string photo(200 * 1024, 'A');
  Script({{"splitBytes", 4096}, {"replies", {{"204", {{"status", 0}, {"img", photo}}}}}});
  ResultData r = sf->StudyModeMatching();
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_TRUE(r.Data.is_object());
  EXPECT_EQ(r.Data.begin().value().get<std::string>().size(), photo.size());
}

TEST_F(SfLink, SilenceFailsWithinTheWaitAndALateReplyIsNotTakenByTheNextExchange) {
  auto sf = Started();
  Script({{"delayMs", {{"209", 4000}}}});
  const auto start = std::chrono::steady_clock::now();
  ResultData v = sf->GetVersion();  // its answer does not depend on the reply
  EXPECT_EQ(v.Code, 200);
  // The wait is 1.5 s: the call is back well before the program's reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
  Script({{"replies", {{"212", {{"status", 1}, {"message", "文件错误"}}}}}});
  ASSERT_TRUE(WaitReplied(209));  // the late reply is on its way to the link now
  ResultData r = sf->SetStudyData("/x", "", 0);
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "文件错误");
  Script({{"silent", {"200"}}});
  ResultData m = sf->AiMatching();
  EXPECT_EQ(m.Code, 400);
  EXPECT_EQ(m.Msg, "");
  EXPECT_FALSE(State().busy);
}

TEST_F(SfLink, ALateRecognitionIsNotTakenAsTheAnswerOfTheNextOne) {
  auto sf = Started();
  Script({{"delayMs", {{"200", 2500}}},
          {"replies", {{"200", {{"status", 0}, {"data", R"([{"code":"1","name":"旧"}])"}}}}}});
  ResultData first = sf->AiMatching();
  EXPECT_EQ(first.Code, 400) << "no reply within the wait";
  // The next recognition goes out while the program still works on the first: the first's reply
  // comes during the next one's wait.
  Script({{"replies", {{"200", {{"status", 0}, {"data", R"([{"code":"2","name":"新"}])"}}}}}});
  ResultData next = sf->AiMatching();
  ASSERT_EQ(next.Code, 200) << next.Msg;
  EXPECT_EQ(next.Data.dump(), R"([{"code":"2","name":"新"}])");
  EXPECT_TRUE(WaitReplied(200));
}

TEST_F(SfLink, StudyPhotosAreStoredOneRequestEachAndAnySuccessCounts) {
  auto sf = Started();
  Script({{"replies", {{"207", {{"status", 0}}}}}});
  EXPECT_EQ(sf->StudyModeMark("1001", "苹果", {"p1", "p2"}).Code, 200);
  EXPECT_EQ(Received("207"), (std::vector<std::string>{
                                 R"({"cmd":207,"code":"1001","imageFile":"p1","name":"苹果"})",
                                 R"({"cmd":207,"code":"1001","imageFile":"p2","name":"苹果"})"}));
  Script({{"replies", {{"217", {{"status", 2}, {"message", "失败"}}}}}});
  ResultData c = sf->CorrectStudyData({{"1", "a"}, {"2", "b"}});
  EXPECT_EQ(c.Code, 200);
  EXPECT_EQ(c.Msg, "失败");
}

TEST_F(SfLink, ThePictureDownloadSaysNoPictureWhenTheProgramOffersNone) {
  Started();
  std::vector<model::TBdItemInfo> items(2);
  items[0].ItemNo = "1001";
  items[1].ItemNo = "1002";
  auto notices = NoticesOf([&] { DownLoadItemPic(items, true); }, 1);
  EXPECT_EQ(notices, std::vector<std::string>{"下载完成, 共0张图"});
}

TEST_F(SfLink, ARestartedProgramGetsInitAgain) {
  auto sf = Started();
  EXPECT_EQ(sf->OpenSdk().Code, 200);
  EXPECT_EQ(Received("100").size(), 2u);
  EXPECT_TRUE(State().initDone);
}

TEST_F(SfLink, ChoosingTheOtherTypeStopsTheProgramOfTheFirst) {
  Started();
  ASSERT_NE(ProgramProcess::Running(program_), 0);
  ResultData r = AiTypeSelected("NONE");
  EXPECT_EQ(r.Code, 200);
  // Only a real type change closes it.
  EXPECT_NE(ProgramProcess::Running(program_), 0);
  const std::string yy = gvar::AppDir() + "sdk/yutooaisdk.exe";
  std::filesystem::remove(yy);  // the YY program is missing: the SF one still stops
  (void)AiTypeSelected("YY:由图智能识别");
  EXPECT_EQ(ProgramProcess::Running(program_), 0);
}

}  // namespace
}  // namespace zavropos::ai
