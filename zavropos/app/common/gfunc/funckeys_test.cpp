// The function-key settings over a real item.db and the back-office fake: the start-up fill, the
// default keys in the reply forms the back office uses, and the save of changed keys.
#include "zavropos/app/common/gfunc/funckeys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/common/gfunc/bound.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"

namespace zavropos::gfunc {
namespace {

using fakes::TextForm;
using model::TRmFunction;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// Index 3, location "5" and group "3" are the same for each key built here, so a test that wants
// to tell a saved value from an incoming one has to change it.
TRmFunction Key(const std::string& id, const std::string& type, const std::string& hotKey,
                bool visible = true) {
  TRmFunction f;
  f.FuncId = id;
  f.FuncType = type;
  f.FuncName = id + "名";
  f.FuncFullName = id + "全名";
  f.HotKey = hotKey;
  f.IsEnabled = true;
  f.IsVisible = visible;
  f.FuncIndex = 3;
  f.Location = "5";
  f.FuncGroup = "3";
  return f;
}

// FuncKeyMap and the HTTP time limits are process-wide, so the fixture resets them around each
// test; otherwise one test's keys would show up in the next one's map.
class FuncKeysTest : public ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    clearMap();
  }
  void TearDown() override {
    clearMap();
    // Puts back the default limits, because a test below shortens the post limit to one second.
    http::SetTimeLimitsForTest(http::TimeLimits{});
    ServicesDbTest::TearDown();
  }
  static void clearMap() {
    std::lock_guard lock(FuncKeyLock);
    FuncKeyMap.clear();
  }
  // Returns a copy taken under the lock, so assertions can run without holding FuncKeyLock while
  // the code under test needs it.
  static std::map<std::string, TRmFunction> Map() {
    std::lock_guard lock(FuncKeyLock);
    return FuncKeyMap;
  }
  static std::vector<TRmFunction> Stored() {
    // The ordering makes the indexes in the assertions stable: "dct" comes before "hyf".
    auto rows = db::ItemDb()->Select<TRmFunction>(
        "select * from t_rm_function order by func_id, func_type");
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? *rows : std::vector<TRmFunction>{};
  }
  void Defaults(const Json& rows, TextForm form) {
    office_.SetDefaultHotKeys("系统默认", rows.dump(), form);
  }

  fakes::FakeBackOffice office_;
};

// The table keeps both "dct" rows because they differ in type, while the map has one entry per id:
// three rows give two entries.
TEST_F(FuncKeysTest, StartUpFillsTheMapAndALaterRowOfAnIdWins) {
  ASSERT_TRUE(db::ItemDb()->Upsert(Key("dct", "1", "a")).ok());
  ASSERT_TRUE(db::ItemDb()->Upsert(Key("dct", "0", "b")).ok());
  ASSERT_TRUE(db::ItemDb()->Upsert(Key("num", "0", "c")).ok());
  InitHotKey();
  auto map = Map();
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map["dct"].HotKey, "b");
  EXPECT_EQ(map["num"].HotKey, "c");

  // Without the table the select fails, and the two entries from the first fill must be gone
  // rather than kept.
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_rm_function").ok());
  InitHotKey();
  EXPECT_TRUE(Map().empty());
}

TEST_F(FuncKeysTest, SaveWritesTheMarkedKeysAndUnmarksThem) {
  EXPECT_EQ(SaveHotKey({}).Code, 400);
  EXPECT_EQ(SaveHotKey({}).Msg, "快捷键无修改");
  EXPECT_TRUE(Stored().empty());

  TRmFunction untouched = Key("can", "0", "u");
  {
    std::lock_guard lock(FuncKeyLock);
    // Put in unmarked, so the save must pass it over: the table ends with two rows, not three.
    FuncKeyMap["can"] = untouched;
  }
  auto answer = SaveHotKey({Key("dct", "0", "x", false), Key("hyf", "1", "m")});
  EXPECT_EQ(answer.Code, 200);
  EXPECT_EQ(answer.Msg, "");
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].FuncId, "dct");
  EXPECT_EQ(stored[0].HotKey, "x");
  EXPECT_FALSE(stored[0].IsVisible);
  EXPECT_EQ(stored[1].FuncId, "hyf");
  for (const auto& [id, f] : Map()) EXPECT_FALSE(f.IsChanged) << id;

  // Saving again replaces the stored row of the same id and type.
  ASSERT_EQ(SaveHotKey({Key("dct", "0", "y")}).Code, 200);
  stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].HotKey, "y");
  EXPECT_TRUE(stored[0].IsVisible);
}

TEST_F(FuncKeysTest, AFailedWriteKeepsTheKeysMarked) {
  // Dropping the table makes the write fail after the key has already been put in the map and
  // marked.
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_rm_function").ok());
  auto answer = SaveHotKey({Key("dct", "0", "x")});
  EXPECT_EQ(answer.Code, 400);
  EXPECT_THAT(answer.Msg, HasSubstr("t_rm_function"));
  EXPECT_THAT(Log("Error"), HasSubstr("保存失败, "));
  EXPECT_TRUE(Map()["dct"].IsChanged);

  // The next successful save writes it.
  OpenDatabases();
  // Only "num" is handed in, yet two rows are stored: "dct" still carried its mark from the failed
  // save.
  ASSERT_EQ(SaveHotKey({Key("num", "0", "*")}).Code, 200);
  EXPECT_EQ(Stored().size(), 2u);
}

class DefaultFormTest : public FuncKeysTest, public ::testing::WithParamInterface<TextForm> {};

TEST_P(DefaultFormTest, DefaultsMergeOverTheSavedKeys) {
  // The merchant hid "giv" and moved it.
  TRmFunction giv = Key("giv", "0", "s", false);
  // Both values differ from those Key gives ("5" and 3), so the checks below can tell the saved
  // settings from the back office's.
  giv.Location = "1|5";
  giv.FuncIndex = 8;
  {
    std::lock_guard lock(FuncKeyLock);
    FuncKeyMap["giv"] = giv;
  }
  Json rows = Json::array();
  // "giv" comes with type "1" against the saved "0". "prc" must be turned into a sale key, while
  // "PRC" must not, as ids are compared with case. "tot" is an id the map does not hold yet.
  for (const auto& f :
       {Key("giv", "1", "g"), Key("prc", "1", "w"), Key("PRC", "1", "W"), Key("tot", "0", "+")}) {
    Json j = model::ToJson(f);
    // Quotes survive every form; a backslash the forms that escape it.
    j["FuncName"] = "默认\"" + f.FuncId + "\"" + (GetParam() == TextForm::Escaped ? "" : "\\");
    rows.push_back(j);
  }
  Defaults(rows, GetParam());

  auto answer = GetDefaultHotKey();
  ASSERT_EQ(answer.Code, 200) << answer.Msg;
  auto seen = office_.RequestsTo("/api/ZavroPos/GetDefaultHotKey");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  // The request line carries the branch percent-encoded; the fake reports it decoded.
  EXPECT_EQ(seen[0].params.at("branchNo"), "系统默认");
  EXPECT_EQ(seen[0].body, "");

  auto map = Map();
  const TRmFunction& g = map.at("giv");
  EXPECT_FALSE(g.IsVisible);  // the stored choice wins
  EXPECT_EQ(g.Location, "1|5");
  EXPECT_EQ(g.FuncIndex, 8);
  EXPECT_EQ(g.FuncType, "0");
  // The hot key is not among the settings kept from the saved entry, and the sale table lets "giv"
  // change its hot key, so "g" also survives the merge in LoadHotKey.
  EXPECT_EQ(g.HotKey, "g");  // the back office's hot key
  // The mark set while merging the defaults is carried through the list merge as well, so a later
  // save still finds the key.
  EXPECT_TRUE(g.IsChanged);
  EXPECT_EQ(map.at("prc").FuncType, "0");
  EXPECT_EQ(map.at("PRC").FuncType, "1");
  // A key no built list holds keeps the back office's row whole, its texts intact.
  EXPECT_EQ(map.at("PRC").FuncName,
            std::string("默认\"PRC\"") + (GetParam() == TextForm::Escaped ? "" : "\\"));
  EXPECT_EQ(map.at("PRC").FuncFullName, "PRC全名");
  EXPECT_TRUE(Stored().empty());  // stored only by the next save

  // The sale list shown takes the default hot key of giv.
  bool shown = false;
  for (const auto& key : answer.Data["SaleFuncList"]) {
    if (key["FuncId"] == "giv") {
      EXPECT_EQ(key["HotKey"], "g");
      shown = true;
    }
  }
  EXPECT_TRUE(shown);
}

// Each form runs as its own test, with the form as the last part of its name; gtest wants such a
// name to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, DefaultFormTest,
                         ::testing::Values(TextForm::Bare, TextForm::Quoted, TextForm::Escaped),
                         [](const auto& info) {
                           switch (info.param) {
                             case TextForm::Bare:
                               return std::string("Bare");
                             case TextForm::Quoted:
                               return std::string("Quoted");
                             default:
                               return std::string("Escaped");
                           }
                         });

TEST_F(FuncKeysTest, DefaultsRefusedOrUnreadable) {
  // No defaults for the branch: an empty reply.
  auto empty = GetDefaultHotKey();
  EXPECT_EQ(empty.Code, 400);
  EXPECT_EQ(empty.Msg, "");

  // Valid JSON but an object, so it passes the parse and is refused for its type.
  office_.SetDefaultHotKeys("系统默认", "{\"FuncId\":\"x\"}");
  auto notAList = GetDefaultHotKey();
  EXPECT_EQ(notAList.Code, 400);
  EXPECT_NE(notAList.Msg, "");

  office_.SetFault("/api/ZavroPos/GetDefaultHotKey", fakes::Fault::Malformed);
  auto malformed = GetDefaultHotKey();
  EXPECT_EQ(malformed.Code, 400);
  EXPECT_THAT(Log("Error"), HasSubstr("查询默认快捷键反序列化错误 "));

  http::TimeLimits limits;
  // One second is below the fault's 3000 ms, so the request gives up before an answer comes.
  limits.postSeconds = 1;
  http::SetTimeLimitsForTest(limits);
  office_.SetFault("/api/ZavroPos/GetDefaultHotKey",
                   {fakes::Fault::Timeout, 0, std::chrono::milliseconds(3000), -1});
  auto silent = GetDefaultHotKey();
  EXPECT_EQ(silent.Code, 400);
  EXPECT_NE(silent.Msg, "");
  EXPECT_THAT(Log("Error"), HasSubstr("GetDefaultHotKey err "));
  // LoadHotKey would have put the built lists' keys into the map, so an empty map shows that no
  // failure above got that far.
  EXPECT_TRUE(Map().empty());

  gvar::CurProductType.Set("3");
  // Forgets the requests made above, so the last check proves that the refusal comes before a
  // request is sent.
  office_.ClearRequests();
  auto cloud = GetDefaultHotKey();
  EXPECT_EQ(cloud.Code, 400);
  EXPECT_EQ(cloud.Msg, "此功能不支持");
  EXPECT_TRUE(office_.Requests().empty());
}

TEST_F(FuncKeysTest, TheBoundSaveRefusesAKeyThatDoesNotDecodeWhole) {
  webshell::Methods methods;
  BindConfMethods(methods);
  for (const char* name : {"LoadHotKey", "GetDefaultHotKey", "SaveHotKey", "LoadBankInfo",
                           "GetCurBankInfo", "SaveBankInfo"}) {
    EXPECT_TRUE(methods.count(name)) << name;
  }
  // The outer array is the argument list and the inner one the rows. FuncIndex is a text where a
  // number belongs, and the key must be refused before SaveHotKey changes the map or the table.
  Json bad =
      Json::array({Json::array({{{"FuncId", "dct"}, {"FuncType", "0"}, {"FuncIndex", "x"}}})});
  Json refused = methods["SaveHotKey"].run(bad);
  EXPECT_EQ(refused["code"], 400);
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(Map().empty());

  Json good = Json::array({Json::array({model::ToJson(Key("dct", "0", "x"))})});
  EXPECT_EQ(methods["SaveHotKey"].run(good)["code"], 200);
  EXPECT_EQ(Stored().size(), 1u);

  // Here mch_no is given as a number, and the bound bank save must refuse it too.
  EXPECT_EQ(methods["SaveBankInfo"].run(Json::array({{{"mch_no", 5}}}))["code"], 400);
}

}  // namespace
}  // namespace zavropos::gfunc
