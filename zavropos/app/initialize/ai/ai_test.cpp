// The recognition's settings, state and facade on a scripted adapter: the choice of the adapter,
// the busy mark under many callers, and the item pictures.
#include "zavropos/app/initialize/ai/ai.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/ai/adapters.h"
#include "zavropos/app/initialize/ai/sf_frames.h"

namespace zavropos::ai {
namespace {
namespace fs = std::filesystem;

// Hands over one complete list per call, so a test names every parameter it depends on. The
// recognition state takes the values up only when NewAi or AiParamInit runs afterwards.
void setParams(std::initializer_list<std::pair<const char*, const char*>> rows) {
  std::vector<model::TSysSystem> list;
  for (auto [k, v] : rows) {
    model::TSysSystem r;
    r.SysVarId = k;
    r.SysVarValue = v;
    list.push_back(r);
  }
  gfunc::ReplacePosParams(list);
}

class AiSettings : public ::testing::Test {
 protected:
  // The recognition state is process-wide, so a flag or adapter left by one test would reach the
  // next. The reset does not cover the till parameters, which is why TearDown empties them
  // separately.
  void SetUp() override { ResetForTest(); }
  void TearDown() override {
    ResetForTest();
    gfunc::ReplacePosParams({});
  }
};

// The prefix is compared with its case: "sf:" in small letters falls through to YY. "NONE" also
// selects the YY adapter but leaves recognition off, so a chosen adapter does not imply enabled.
TEST_F(AiSettings, TheTypeChoosesTheAdapterAndTheSettingsAreLoadedWithIt) {
  struct Case {
    const char* type;
    bool chosen;
    const char* kind;
    bool enabled;
  } cases[] = {
      {"S", false, "", false},
      {"SF:食方智能识别", true, "SF", true},
      {"sf:食方智能识别", true, "YY", true},
      {"NONE", true, "YY", false},
      {"YY:由图智能识别", true, "YY", true},
  };
  for (const auto& c : cases) {
    // A type that is too short keeps the earlier adapter and settings, so each case needs a fresh
    // state for its 10 or empty kind to mean "not read".
    ResetForTest();
    setParams({{"ai_balance_type", c.type}, {"ai_maxnum", "3"}});
    EXPECT_EQ(NewAi(), c.chosen) << c.type;
    EXPECT_EQ(CurAiType(), c.kind) << c.type;
    EXPECT_EQ(State().enabled.load(), c.enabled) << c.type;
    // A type too short to choose leaves the settings unread.
    EXPECT_EQ(State().maxNum.load(), c.chosen ? 3 : 10) << c.type;
  }
}

TEST_F(AiSettings, AnEmptyOrBadCountKeepsTenAndAnEmptyRangeKeepsTheOneBefore) {
  for (const char* bad : {"", "x", "0"}) {
    setParams({{"ai_balance_type", "YY"}, {"ai_maxnum", bad}});
    AiParamInit();
    EXPECT_EQ(State().maxNum.load(), 10) << bad;
  }
  setParams({{"ai_balance_type", "YY"}, {"ai_matchrange", "1:所有商品"}});
  AiParamInit();
  EXPECT_TRUE(State().matchAll);
  // Follows a "1" on purpose: the flag starts out false, so true here can only be the kept value.
  // The "0:" row then shows that an explicit value still clears it.
  setParams({{"ai_balance_type", "YY"}, {"ai_matchrange", ""}});
  AiParamInit();
  EXPECT_TRUE(State().matchAll);
  setParams({{"ai_balance_type", "YY"}, {"ai_matchrange", "0:计重/计数商品"}});
  AiParamInit();
  EXPECT_FALSE(State().matchAll);
}

// The range is split at the slash into class prefixes, and both conditions must hold: item 3 fails
// on class 0301, item 4 on measure flag "0" although its class 0101 matches "01".
TEST_F(AiSettings, TheItemSyncKeepsWeighedAndCountedItemsOfTheListedClasses) {
  setParams({{"ai_balance_type", "YY"}, {"ai_clsrange", "01/02"}});
  AiParamInit();
  auto item = [](const char* no, const char* cls, const char* measure) {
    model::TBdItemInfo i;
    i.ItemNo = no;
    i.ItemClsno = cls;
    i.MeasureFlag = measure;
    return i;
  };
  auto kept = SyncFilter({item("1", "0101", "1"), item("2", "0201", "2"), item("3", "0301", "1"),
                          item("4", "0101", "0")});
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].ItemNo, "1");
  EXPECT_EQ(kept[1].ItemNo, "2");
  // An empty class range lets class 0901 through, and match range "1" lifts the measure condition,
  // so flag "0" passes too.
  setParams({{"ai_balance_type", "YY"}, {"ai_clsrange", ""}, {"ai_matchrange", "1"}});
  AiParamInit();
  EXPECT_EQ(SyncFilter({item("4", "0901", "0")}).size(), 1u);
}

TEST_F(AiSettings, OnlyOneOfManyCallersHoldsTheMarkAndItIsClearAfter) {
  std::atomic<int> taken{0}, refused{0};
  // Holds the threads back until all 16 exist, so that they compete for the mark instead of taking
  // it one after another.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      BusyMark mark;
      if (mark.taken()) {
        ++taken;
        // Keeps the mark held while the others try. A refused mark must not clear busy when it is
        // destroyed, or later refused threads would find it false.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      } else {
        ++refused;
        EXPECT_TRUE(State().busy);
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  // Not exactly one: a thread that gets to run after the 50 ms may take the released mark, giving
  // for example 2 taken and 14 refused. Only the sum is fixed.
  EXPECT_GE(taken.load(), 1);
  EXPECT_EQ(taken + refused, 16);
  EXPECT_FALSE(State().busy);
}

TEST_F(AiSettings, OutsideNamesThatCouldLeaveTheirFolderAreRefused) {
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "a\nb"})
    EXPECT_FALSE(SafeName(bad)) << bad;
  for (const char* good : {"6901234", "SF20240101120000", "0001_01.txt"})
    EXPECT_TRUE(SafeName(good)) << good;
}

TEST_F(AiSettings, AStudyPhotoOutsideTheTempFolderIsNotMovedAndABadNumberIsRefused) {
  fs::create_directories(gvar::AppDir() + "temp");
  // The picture an earlier run moved would be asked about before it is replaced.
  fs::remove_all(gvar::AppDir() + "ItemImage");
  // The file really exists, so the refusal rests on where it lies and not on its absence.
  const std::string outside = gvar::AppDir() + "keep.jpg";
  std::ofstream(outside) << "x";
  EXPECT_EQ(AiChangeImage("1001", outside, false).Code, 400);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(AiChangeImage("../x", gvar::AppDir() + "temp/a.jpg", false).Code, 400);
  const std::string photo = gvar::AppDir() + "temp/20240101_SF1.jpg";
  std::ofstream(photo) << "photo";
  EXPECT_EQ(AiChangeImage("1001", photo, false).Code, 200);
  EXPECT_FALSE(fs::exists(photo));
  std::ifstream in(gvar::AppDir() + "ItemImage/1001.jpg");
  // The empty braces become a default iterator, which marks the end of the stream, so the whole
  // file is read.
  std::string got((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(got, "photo");
}

TEST_F(AiSettings, AFailedRenameFailsAndLeavesTheStudyPhotoInPlace) {
  fs::create_directories(gvar::AppDir() + "temp");
  fs::remove_all(gvar::AppDir() + "ItemImage");
  // A plain file takes the place of the picture folder, so nothing can be stored below it. Any
  // folder from an earlier test has to go first, since a stream cannot open a directory for
  // writing.
  std::ofstream(gvar::AppDir() + "ItemImage") << "not a folder";
  const std::string photo = gvar::AppDir() + "temp/20240101_SF2.jpg";
  std::ofstream(photo) << "photo";
  ResultData r = AiChangeImage("1002", photo, false);
  EXPECT_EQ(r.Code, 400);
  EXPECT_FALSE(r.Msg.empty());
  EXPECT_TRUE(fs::exists(photo));
  // Left in place, this file would block the picture folder for whatever runs next.
  fs::remove(gvar::AppDir() + "ItemImage");
}

TEST_F(AiSettings, ATypeOfOneLetterSwitchesRecognitionOff) {
  // Set beforehand, so that false afterwards can only come from the refused call: it answers 400
  // with an empty text and still switches recognition off.
  State().enabled = true;
  ResultData r = AiTypeSelected("x");
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "");
  EXPECT_FALSE(State().enabled);
  EXPECT_EQ(AiTypeSelected("none").Code, 200);
  EXPECT_EQ(gfunc::FindPosParam("ai_balance_type").value_or(""), "NONE");
  EXPECT_EQ(gfunc::FindPosParam("ai_use").value_or(""), "0");
}

TEST_F(AiSettings, AStudyFileOutsideTheStudyFolderIsRefused) {
  setParams({{"ai_balance_type", "YY"}});
  NewAi();
  std::ofstream(gvar::AppDir() + "secret.txt") << "x";
  // The second path starts with the study folder but climbs out of it through "..", so comparing
  // the raw beginning of the text would let it pass. The message is checked as well, because other
  // failures also answer 400.
  for (std::string path : {gvar::AppDir() + "secret.txt",
                           gvar::AppDir() + "AiStudyData/../secret.txt", std::string("")}) {
    ResultData r = AiSetStudyData(path, "md5", 0);
    EXPECT_EQ(r.Code, 400) << path;
    EXPECT_EQ(r.Msg, "学习数据文件不在学习数据目录中") << path;
  }
}

TEST(SfFrameReader, FramesGatherAcrossReadsAndLeadingBytesAreDropped) {
  SfFrames f;
  f.Feed("junkFEEE_{\"cmd\":2");
  EXPECT_FALSE(f.Next());
  // Completes the first frame as {"cmd":200} and brings the second one with only "_EE" of its end
  // marker. The reader has to keep that tail, because the next read supplies "EF".
  f.Feed("00}_EEEFFEEE_{\"cmd\":201}_EE");
  auto first = f.Next();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "{\"cmd\":200}");
  EXPECT_FALSE(f.Next());
  f.Feed("EF");
  auto second = f.Next();
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, "{\"cmd\":201}");
}

TEST(SfFrameReader, OverlappingMarkersAreNoFrameAndAnOverlongFrameIsDropped) {
  SfFrames f;
  // The one underscore would have to serve both markers. Once FEEE_ is consumed only EEEF remains,
  // which is no end marker.
  f.Feed("FEEE_EEEF");
  EXPECT_FALSE(f.Next());
  SfFrames big;
  EXPECT_TRUE(big.Feed("FEEE_"));
  // Without an end marker the buffer would grow with every read. Passing the limit makes Feed
  // return false and empties the buffer, the start marker included.
  EXPECT_FALSE(big.Feed(std::string(kMaxFrameBytes + 16, 'x')));
  EXPECT_EQ(big.Pending(), 0u);
}

}  // namespace
}  // namespace zavropos::ai
