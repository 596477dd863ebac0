// The parameter caches, the till-first lookup, the filling of the caches and the conversions of
// parameter texts, over the real process-wide caches.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <future>

#include "zavropos/app/common/gfunc/params_rows.h"
#include "zavropos/app/common/gfunc/params_test_fixture.h"

namespace zavropos::gfunc {
namespace {

using namespace paramload;

TEST_F(ParamsTest, GetSystemBoolLooksUpTheTillFirstThenTheSystemUnderTheLowerCasedId) {
  struct Case {
    const char* what;
    Values till, sys;
    const char* id;
    const char* expected;
    bool want;
  };
  const Case cases[] = {
      {"till value decides even when it does not match",
       {{"pos_x", "0"}},
       {{"pos_x", "1"}},
       "pos_x",
       "1",
       false},
      {"till value matches", {{"pos_x", "1"}}, {{"pos_x", "0"}}, "pos_x", "1", true},
      {"system value when no till value", {}, {{"pos_x", "1"}}, "pos_x", "1", true},
      {"system value that does not match", {}, {{"pos_x", "2"}}, "pos_x", "1", false},
      {"absent everywhere", {}, {}, "pos_x", "1", false},
      {"asked with capitals, found lower-cased in both",
       {},
       {{"vip_offline_key", "1"}},
       "Vip_Offline_Key",
       "1",
       true},
      {"system id stored with capitals is not found",
       {},
       {{"Vip_Offline_Key", "1"}},
       "Vip_Offline_Key",
       "1",
       false},
      {"till id saved with capitals is found",
       {{"Vip_Offline_Key", "1"}},
       {},
       "vip_offline_key",
       "1",
       true},
      {"trailing blank is another text", {{"pos_x", "1 "}}, {}, "pos_x", "1", false},
      {"leading blank is another text", {}, {{"pos_x", " 1"}}, "pos_x", "1", false},
      {"empty value is present and not equal",
       {{"pos_x", ""}},
       {{"pos_x", "1"}},
       "pos_x",
       "1",
       false},
      {"other expected texts compare exactly",
       {{"nameorphone_showtype", "2"}},
       {},
       "nameOrPhone_ShowType",
       "2",
       true},
  };
  for (const auto& c : cases) {
    Till(c.till);
    System(c.sys);
    EXPECT_EQ(GetSystemBool(c.id, c.expected), c.want) << c.what;
  }
}

TEST_F(ParamsTest, DirectLookupsLowerTheTillIdAndKeepTheSystemIdAsGiven) {
  Till({{"StudyDate", "2024-01-01 00:00:00"}});
  System({{"isItemExactMatch", "1"}, {"pos_a", ""}});
  EXPECT_EQ(FindPosParam("studydate"), "2024-01-01 00:00:00");
  EXPECT_EQ(FindPosParam("STUDYDATE"), "2024-01-01 00:00:00");
  EXPECT_EQ(FindSysParam("isItemExactMatch"), "1");
  EXPECT_EQ(FindSysParam("isitemexactmatch"), std::nullopt);
  EXPECT_EQ(FindSysParam("pos_a"), "") << "present and empty is not absent";
  EXPECT_EQ(FindSysParam("pos_b"), std::nullopt);
}

TEST_F(ParamsTest, TillCacheFillsLowerCaseEveryId) {
  ReplacePosParams({{"studyDate", "a", false}, {"PrinterName", "b", true}});
  auto table = gvar::PosParams.Load();
  ASSERT_EQ(table->size(), 2u);
  EXPECT_EQ(table->at("studydate").SysVarId, "studydate");
  EXPECT_EQ(table->at("studydate").SysVarValue, "a");
  EXPECT_TRUE(table->at("printername").IsChanged);

  // Storing merges; an id written with other capitals replaces the same row.
  StorePosParams({{"STUDYDATE", "c", false}, {"qr_code", "q", false}});
  table = gvar::PosParams.Load();
  EXPECT_EQ(table->size(), 3u);
  EXPECT_EQ(table->at("studydate").SysVarValue, "c");

  // The back office's defaults fill only ids not present yet.
  StorePosParams({{"QR_code", "default", false}, {"pos_new", "n", false}}, true);
  table = gvar::PosParams.Load();
  EXPECT_EQ(table->at("qr_code").SysVarValue, "q");
  EXPECT_EQ(table->at("pos_new").SysVarValue, "n");

  // Replacing drops what the new table does not hold.
  ReplacePosParams({{"Other", "o", false}});
  table = gvar::PosParams.Load();
  EXPECT_EQ(table->size(), 1u);
  EXPECT_EQ(table->count("other"), 1u);
}

TEST_F(ParamsTest, TillParametersFromPosJsonArriveLowerCased) {
  std::ofstream(dir_ / "pos.json", std::ios::binary) << R"({"pos":{"StudyDate":"x","pos_a":"1"}})";
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  EXPECT_EQ(FindPosParam("studydate"), "x");
  EXPECT_TRUE(GetSystemBool("POS_A", "1"));
}

TEST_F(ParamsTest, SystemCacheRefillReplacesRowsOfTheSameIdAndKeepsDeletedOnes) {
  StoreSysParams({{"pos_a", "1", false}, {"Pos_B", "2", false}});
  StoreSysParams({{"pos_a", "3", false}});  // the refilled table no longer holds Pos_B
  EXPECT_EQ(FindSysParam("pos_a"), "3");
  EXPECT_EQ(FindSysParam("Pos_B"), "2") << "a deleted row stays until the program restarts";
  EXPECT_EQ(FindSysParam("pos_b"), std::nullopt) << "ids keep their capitals";
}

TEST_F(ParamsTest, InitSysParamsAnswers200WithEmptyCachesAndEverySettingTakesItsDefault) {
  auto r = InitSysParams("0");
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "");
  EXPECT_TRUE(r.Data.is_null());
  auto sale = CurSaleParams.Load();
  EXPECT_EQ(sale->pos_max_sale_qty, 1000);
  EXPECT_EQ(sale->QtyDecimals, 2);
  EXPECT_TRUE(sale->pos_non_stock_sale);
  EXPECT_EQ(sale->pos_plu_freshno, "22");
  EXPECT_EQ(sale->pos_sumamt_tail, "0");
  auto print = CurPrintParams.Load();
  EXPECT_EQ(print->emptyline, "6");
  EXPECT_EQ(print->xp_item_len, "18");
  EXPECT_TRUE(print->nameOrPhone_ShowType);
  EXPECT_EQ(print->ReceiptDefaultTitle, "");
}

TEST_F(ParamsTest, InitSysParamsAsksTheTrainingDateOnlyForOne) {
  for (const char* arg : {"1", "0", "", "true", "11"}) {
    int asked = 0;
    SetTrainingDateAsker([&] {
      ++asked;
      // The question is asked under SaleParamsLock: another thread cannot take it meanwhile.
      bool free = std::async(std::launch::async, [] {
                    bool got = SaleParamsLock.try_lock();
                    if (got) SaleParamsLock.unlock();
                    return got;
                  }).get();
      EXPECT_FALSE(free);
    });
    EXPECT_EQ(InitSysParams(arg).Code, 200);
    EXPECT_EQ(asked, std::string(arg) == "1" ? 1 : 0) << arg;
  }
}

TEST_F(ParamsTest, TrainingDateQuestionComesBeforeTheLoad) {
  Till({{"studydisplay", "1"}});
  SetTrainingDateAsker([] {
    // What the question stores is read by the very load that asked it.
    StorePosParams({{"pos_qty_to_kg", "1", false}});
  });
  auto s = LoadSale("1");
  EXPECT_TRUE(s->pos_qty_to_kg);
}

// ---- Conversions ----

TEST(ParamConversions, Flags) {
  struct Case {
    Param v;
    bool flag, onWhenAbsent, keptFromOn, is2;
  };
  const Case cases[] = {
      {std::nullopt, false, true, true, false}, {"", false, false, false, false},
      {"1", true, true, true, false},           {"0", false, false, false, false},
      {"2", false, false, false, true},         {"1 ", false, false, false, false},
      {" 1", false, false, false, false},       {"true", false, false, false, false},
      {"01", false, false, false, false},
  };
  for (const auto& c : cases) {
    std::string what = c.v ? "\"" + *c.v + "\"" : "absent";
    EXPECT_EQ(ConvFlag(c.v), c.flag) << what;
    EXPECT_EQ(ConvFlagOnWhenAbsent(c.v), c.onWhenAbsent) << what;
    EXPECT_EQ(ConvFlagKept(c.v, true), c.keptFromOn) << what;
    EXPECT_EQ(ConvIs(c.v, "2"), c.is2) << what;
  }
  EXPECT_FALSE(ConvFlagKept(std::nullopt, false));
}

TEST(ParamConversions, Texts) {
  struct Case {
    Param v;
    std::string text, textOr, absentGives;
  };
  const Case cases[] = {
      {std::nullopt, "prev", "d", "d"},
      {"", "", "d", ""},
      {"x", "x", "x", "x"},
      {" ", " ", " ", " "},
  };
  for (const auto& c : cases) {
    std::string what = c.v ? "\"" + *c.v + "\"" : "absent";
    EXPECT_EQ(ConvText(c.v, "prev"), c.text) << what;
    EXPECT_EQ(ConvTextOr(c.v, "d"), c.textOr) << what;
    EXPECT_EQ(ConvTextAbsentGives(c.v, "d"), c.absentGives) << what;
  }
}

TEST(ParamConversions, Integers) {
  struct Case {
    Param v;
    std::optional<int32_t> read;
    int orD, absentGives;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 1000, 2},
      {"", std::nullopt, 1000, 0},
      {"abc", std::nullopt, 0, 0},
      {"12", 12, 12, 12},
      {"+12", 12, 12, 12},
      {"-12", -12, -12, -12},
      {"007", 7, 7, 7},
      {"-0", 0, 0, 0},
      {"1.5", std::nullopt, 0, 0},
      {" 1", std::nullopt, 0, 0},
      {"1 ", std::nullopt, 0, 0},
      {"+", std::nullopt, 0, 0},
      {"-", std::nullopt, 0, 0},
      {"1e3", std::nullopt, 0, 0},
      {"2147483647", INT32_MAX, INT32_MAX, INT32_MAX},
      {"2147483648", INT32_MAX, INT32_MAX, INT32_MAX},
      {"99999999999999999999999", INT32_MAX, INT32_MAX, INT32_MAX},
      {"-2147483648", INT32_MIN, INT32_MIN, INT32_MIN},
      {"-2147483649", INT32_MIN, INT32_MIN, INT32_MIN},
      {"12x", std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    std::string what = c.v ? "\"" + *c.v + "\"" : "absent";
    if (c.v) {
      EXPECT_EQ(ReadInt32(*c.v), c.read) << what;
    }
    EXPECT_EQ(ConvIntOr(c.v, 1000), c.orD) << what;
    EXPECT_EQ(ConvIntAbsentGives(c.v, 2), c.absentGives) << what;
  }
  EXPECT_EQ(ReadInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(ReadInt64("9223372036854775808"), INT64_MAX);
  EXPECT_EQ(ReadInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ReadInt64("-99999999999999999999"), INT64_MIN);
  EXPECT_EQ(ReadInt64("10000001"), 10000001);
  EXPECT_EQ(ReadInt64("x1"), std::nullopt);
}

TEST(ParamConversions, Numbers) {
  struct Case {
    const char* text;
    std::optional<float> read;
  };
  const Case cases[] = {
      {"0.5", 0.5f},        {".5", 0.5f},           {"5.", 5.0f},           {"+1.25", 1.25f},
      {"-3", -3.0f},        {"1e2", 100.0f},        {"1E-2", 0.01f},        {"0.1", 0.1f},
      {"", std::nullopt},   {".", std::nullopt},    {"abc", std::nullopt},  {"1,5", std::nullopt},
      {" 1", std::nullopt}, {"1 ", std::nullopt},   {"inf", std::nullopt},  {"nan", std::nullopt},
      {"1e", std::nullopt}, {"0x10", std::nullopt}, {"1e39", std::nullopt}, {"-1e39", std::nullopt},
      {"1e-60", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadFloat32(c.text), c.read) << '"' << c.text << '"';

  EXPECT_EQ(ConvFloatOr(std::nullopt, 1), 1);
  EXPECT_EQ(ConvFloatOr(std::string(""), 1), 1);
  EXPECT_EQ(ConvFloatOr(std::string("abc"), 1), 1);
  EXPECT_EQ(ConvFloatOr(std::string("0.8"), 1), 0.8f);
  EXPECT_EQ(ConvFloatOrKept(std::nullopt, 7, 0), 7);
  EXPECT_EQ(ConvFloatOrKept(std::string(""), 7, 0), 0);
  EXPECT_EQ(ConvFloatOrKept(std::string("abc"), 7, 0), 0);
  EXPECT_EQ(ConvFloatOrKept(std::string("2.5"), 7, 0), 2.5f);

  // Numbers compare as numbers, not as texts.
  EXPECT_TRUE(NumberEquals("0.50", 0.5));
  EXPECT_TRUE(NumberEquals(".5", 0.5));
  EXPECT_TRUE(NumberEquals("0.10", 0.1));
  EXPECT_TRUE(NumberEquals("1", 1.0));
  EXPECT_TRUE(NumberEquals("5e-2", 0.05));
  EXPECT_FALSE(NumberEquals("0.51", 0.5));
  EXPECT_FALSE(NumberEquals("", 0));
  EXPECT_FALSE(NumberEquals("half", 0.5));
}

TEST(ParamConversions, DateTimes) {
  EXPECT_EQ(ReadDateTime("2024-02-29 23:59:59"), os::FromLocal(2024, 2, 29, 23, 59, 59));
  EXPECT_EQ(ReadDateTime("2000-01-01 00:00:00"), os::FromLocal(2000, 1, 1, 0, 0, 0));
  for (const char* bad : {"", "2024-02-30 00:00:00", "2023-02-29 00:00:00", "2024-13-01 00:00:00",
                          "2024-00-10 00:00:00", "2024-01-00 00:00:00", "2024-01-01 24:00:00",
                          "2024-01-01 00:60:00", "2024-01-01 00:00:60", "2024-01-01",
                          "2024-01-01T00:00:00", "2024/01/01 00:00:00", "2024-1-01 00:00:00",
                          "2024-01-01 00:00:00 ", " 2024-01-01 00:00:00", "abcd-ef-gh ij:kl:mn"})
    EXPECT_EQ(ReadDateTime(bad), std::nullopt) << '"' << bad << '"';
}

TEST(ParamConversions, SplitAndLower) {
  EXPECT_EQ(SplitParam("1/7", '/'), (std::vector<std::string>{"1", "7"}));
  EXPECT_EQ(SplitParam("1", '/'), (std::vector<std::string>{"1"}));
  EXPECT_EQ(SplitParam("", '/'), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitParam("a\n\nb\n", '\n'), (std::vector<std::string>{"a", "", "b", ""}));
  EXPECT_EQ(LowerId("Vip_Offline_Key"), "vip_offline_key");
  EXPECT_EQ(LowerId("宋体A"), "宋体a");
}

}  // namespace
}  // namespace zavropos::gfunc
