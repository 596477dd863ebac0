// The sale screen's scale: the polling task and its stability, its end on a changed setting and on
// the stop flag, one task however often the screen starts, continuous weighing, the weight shown,
// the AI matching ticks, the zero and tare keys per model and the items handed to the AI program.
#include "zavropos/app/sale/scale_keys.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include <chrono>
#include <limits>
#include <thread>

#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

// The panel query of the matching task, recorded; it answers the items set.
class MatchingPanel : public SaleCommonImpl {
 public:
  // The query is noted before the failure is looked at, so a failing lookup counts in `asked` too.
  // The lock is there because the override may be called from the matching task while a test looks
  // on.
  std::pair<Outcome, Json> loadItemsByClsNo(const std::string& clsNo, int pageSize,
                                            int page) override {
    std::lock_guard lock(mu);
    asked.push_back(clsNo + "/" + std::to_string(pageSize) + "/" + std::to_string(page));
    if (!failure.empty()) return {Outcome::Fail(failure), Json()};
    return {Outcome::Ok(), Json{{"ItemList", items}, {"ItemCount", items.size()}}};
  }
  std::mutex mu;
  std::vector<std::string> asked;
  Json items = Json::array();
  std::string failure;
};

// `machine` goes into weight_com_machine and `pc` into pc_scalestype; an empty text names no model
// of that kind.
struct Scale {
  std::string machine, pc;
};

class ScaleTest : public SaleTest {
 protected:
  // The print parameters are shared by the whole program, so a model named by one test would still
  // be named in the next unless the defaults were put back here.
  void TearDown() override {
    SaleTest::TearDown();
    gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
  }
  // The print parameters of a scale, polled every millisecond.
  static void UseScale(const Scale& s) {
    // The settings are built afresh and stored as a whole, so a field not set below falls back to
    // its default. Callbacks call this in the middle of polling to play a changed setting.
    gfunc::PrintSettings p;
    p.weight_com_machine = s.machine;
    p.pc_scalestype = s.pc;
    p.pos_getweight_rate = "1";
    // InitSale derives ScaleConfigured from this flag. Tests that call SetBalance directly skip
    // that step and set ScaleConfigured themselves.
    p.is_use_pcscaleapi = true;
    gfunc::CurPrintParams.Store(std::move(p));
  }
  // Waits for the polling task to end; false when it runs on for far too long.
  static bool PollingEnds() {
    // At least ten seconds pass before this gives up. It is also true when no task ever started,
    // so callers check the readings or the shown weights as well.
    for (int i = 0; i < 10000 && ScalePollingRunning(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !ScalePollingRunning();
  }
  // The polling runs on while this waits, so the count may already be past `n` on return; callers
  // may rely on "at least", not on "exactly".
  static bool ReadingsReach(FakeScale& scale, size_t n) {
    for (int i = 0; i < 10000 && scale.Readings() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return scale.Readings() >= n;
  }
  // Gives the data of the weight messages in the order sent, and checks on the way that none of
  // them waited for the page's answer.
  std::vector<Json> Shown() {
    std::vector<Json> out;
    for (const auto& c : pages_->CallsOf("RefreshBalance")) {
      EXPECT_EQ(c.event, "CallFunc");
      EXPECT_FALSE(c.wait);
      out.push_back(c.data);
    }
    return out;
  }
  // The bill is shared with the background tasks, hence the lock. Its list is replaced by one
  // selected line, whose price is what the shown money is worked out from.
  void Selling(float price) {
    std::lock_guard lock(gvar::BillLock);
    model::SaleFlow line;
    line.ItemNo = "12345";
    line.SalePrice = price;
    gvar::CurSaleData->SaleList = {line};
    gvar::CurSaleData->RowIndex = 0;
  }
};

// Stability compares the texts read, not the numbers. The fourth "1.230" has three equal readings
// before it and is stable; "1.23" is the same weight but another text, so it is unstable again.
TEST_F(ScaleTest, FourEqualTextsAreStableAndADifferentTextIsNot) {
  UseScale({"ACS15", ""});
  ScaleConfigured = true;
  Selling(12);
  scale_->texts = {"1.230", "1.230", "1.230", "1.230", "1.23"};
  // The stop comes from within the fifth reading, and that reading is still shown: five messages
  // are expected, not four.
  scale_->onReading = [](size_t n) {
    if (n == 5) StopScaleTasksNow();
  };
  iSaleCommon->SetBalance();
  ASSERT_TRUE(PollingEnds());
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 5u);
  const bool stable[] = {false, false, false, true, false};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shown[i]["balanceWd"], stable[i]);
    EXPECT_FLOAT_EQ(shown[i]["balanceWeight"].get<float>(), 1.23f);
    EXPECT_FLOAT_EQ(shown[i]["salePrice"].get<float>(), 12);
    // 1.23 times the price 12 is 14.76.
    EXPECT_FLOAT_EQ(shown[i]["saleMoney"].get<float>(), 14.76f);
  }
  EXPECT_FALSE(ScaleStable);
  EXPECT_FLOAT_EQ(ScaleWeight, 1.23f);
}

// The order of the rows matters: "ERR" follows the row that left ScaleWeight at 0.5, so the
// expected 0 shows that an unreadable text overwrites the old weight instead of keeping it.
TEST_F(ScaleTest, WeightsAreRoundedDoubledAndShownWithTheTare) {
  struct Row {
    const char* name;
    std::string text;
    bool toKg;
    float weight;
  } rows[] = {
      {"three decimals half away from zero", "0.2345", false, 0.235f},
      {"doubled in kilograms", "0.250", true, 0.5f},
      {"unreadable", "ERR", false, 0},
      {"nothing read", "", false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Settings(row.toKg ? Values{{"pos_qty_to_kg", "1"}} : Values{});
    UseScale({"ACS15", ""});
    ScaleConfigured = true;
    // The callback of the row before left the flag set, and SetBalance is called here without
    // InitSale, which would clear it.
    StopScaleTasks = false;
    Selling(0);
    scale_->tare = 0.125f;
    scale_->texts = {row.text};
    scale_->onReading = [](size_t) { StopScaleTasksNow(); };
    // Drops the messages of the row before, so that exactly one is found below.
    pages_->calls.clear();
    iSaleCommon->SetBalance();
    ASSERT_TRUE(PollingEnds());
    auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_FLOAT_EQ(shown[0]["balanceWeight"].get<float>(), row.weight);
    EXPECT_FLOAT_EQ(shown[0]["balanceTare"].get<float>(), 0.125f);
    EXPECT_FLOAT_EQ(ScaleWeight, row.weight);
    EXPECT_FLOAT_EQ(ScaleTare, 0.125f);
  }
}

// A refused weight is reported to the caller of refreshBalance, but the polling carries on with
// the next reading. The matching task differs: there a refusal by the page ends it.
TEST_F(ScaleTest, APageRefusingTheWeightLeavesThePollingRunning) {
  UseScale({"ACS15", ""});
  ScaleConfigured = true;
  pages_->Answer("RefreshBalance", nullptr, 400);
  scale_->texts = {"0.5"};
  scale_->onReading = [](size_t n) {
    if (n == 3) StopScaleTasksNow();
  };
  iSaleCommon->SetBalance();
  ASSERT_TRUE(PollingEnds());
  // Counted before the direct call below, which addresses the page once more.
  EXPECT_EQ(Shown().size(), 3u);
  EXPECT_FALSE(iSaleCommon->refreshBalance().ok);
}

// The setting changes during the second reading and the task ends before a third. In the second
// row weight_com_machine stays the same, yet the PC scale now named takes precedence and so counts
// as a change. With no model named, the task ends before its first reading.
TEST_F(ScaleTest, AChangedSettingEndsThePolling) {
  struct Row {
    const char* name;
    Scale start, now;
    size_t readings;  // before the change is seen
  } rows[] = {
      {"another pricing model", {"ACS15", ""}, {"ACS30", ""}, 2},
      {"a PC scale named beside the pricing scale", {"ACS15", ""}, {"ACS15", "耐克斯ADS-A"}, 2},
      {"another PC model", {"", "耐克斯ADS-A"}, {"", "中科英泰PC秤"}, 2},
      {"the PC model left for a pricing scale", {"", "耐克斯ADS-A"}, {"ACS15", ""}, 2},
      {"no model named at all", {"", ""}, {"", ""}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UseScale(row.start);
    ScaleConfigured = true;
    StopScaleTasks = false;
    pages_->notices.clear();
    {
      // The readings start from the beginning for each row, since the callback acts on reading 2
      // and the final count is compared with the row's own.
      std::lock_guard lock(scale_->mu);
      scale_->next = 0;
      scale_->texts = {"0.5"};
    }
    // The callback stays in the fake after this pass of the loop, so it holds its own copy rather
    // than a reference to the row.
    const Scale now = row.now;
    scale_->onReading = [now](size_t n) {
      if (n == 2) UseScale(now);
    };
    iSaleCommon->SetBalance();
    ASSERT_TRUE(PollingEnds());
    EXPECT_EQ(scale_->Readings(), row.readings);
    EXPECT_EQ(pages_->LastNotice(), "重新设置秤类型后请重启客户端使设置生效！");
    // The flag is still clear, so it was the changed setting that ended the task and not a stop.
    EXPECT_FALSE(StopScaleTasks);
  }
}

// The AI is switched on and ready here, so it is the failed InitPC alone that keeps the matching
// task from starting as well.
TEST_F(ScaleTest, APCScaleThatCannotBeUsedStartsNoTask) {
  UseScale({"", "耐克斯ADS-A"});
  ScaleConfigured = true;
  scale_->pcUsable = false;
  ai_->enabled = true;
  ai_->ready = true;
  iSaleCommon->SetBalance();
  EXPECT_FALSE(ScalePollingRunning());
  EXPECT_FALSE(ScaleMatchingRunning());
  EXPECT_THAT(scale_->calls, ElementsAre("InitPC"));
  EXPECT_EQ(scale_->Readings(), 0u);
}

TEST_F(ScaleTest, AnUnknownModelEndsBothTasks) {
  UseScale({"ACS15", ""});
  ScaleConfigured = true;
  ai_->enabled = true;
  ai_->ready = true;
  scale_->texts = {"0.5"};
  scale_->onReading = [this](size_t n) {
    if (n == 2) scale_->unknownModel = true;
  };
  iSaleCommon->SetBalance();
  ASSERT_TRUE(PollingEnds());
  // PollingEnds waited for the polling task only. This waits for the matching task too; without it
  // the check below could find that task still on its way out.
  EndScaleTasks();
  EXPECT_EQ(scale_->Readings(), 2u);
  EXPECT_TRUE(StopScaleTasks);
  EXPECT_FALSE(ScaleMatchingRunning());
}

// The second InitSale comes while the first polling runs and must leave it as the single reader.
TEST_F(ScaleTest, TwoScreenStartsRunOnePollingTaskAndAStartAfterTheStopRunsAgain) {
  UseScale({"ACS15", ""});
  ai_->enabled = true;
  ai_->ready = true;
  scale_->texts = {"0.5"};
  InitSaleParam param;
  param.ItemNum = 100;
  ASSERT_EQ(sale_->InitSale(param).Code, 200);
  ASSERT_TRUE(ReadingsReach(*scale_, 3));
  ASSERT_EQ(sale_->InitSale(param).Code, 200);
  const size_t now = scale_->Readings();
  // Twenty more readings give a second polling task, if there were one, time to show up among the
  // readers.
  ASSERT_TRUE(ReadingsReach(*scale_, now + 20));
  EXPECT_TRUE(ScalePollingRunning());
  EXPECT_TRUE(ScaleMatchingRunning());
  {
    std::lock_guard lock(scale_->mu);
    // The polling is still running and using the fake, so its list is read under the lock.
    EXPECT_EQ(scale_->readers.size(), 1u);
  }
  // The exit key stops both; the next screen start polls again.
  StopScaleTasksNow();
  // StopScaleTasksNow wakes the tasks but does not wait for them, so both ends are awaited here
  // before the next start.
  ASSERT_TRUE(PollingEnds());
  for (int i = 0; i < 10000 && ScaleMatchingRunning(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(ScaleMatchingRunning());
  ASSERT_EQ(sale_->InitSale(param).Code, 200);
  EXPECT_FALSE(StopScaleTasks);
  EXPECT_TRUE(ScalePollingRunning());
  // This one does wait, so the two checks after it need no loop.
  EndScaleTasks();
  EXPECT_FALSE(ScalePollingRunning());
  EXPECT_FALSE(ScaleMatchingRunning());
}

TEST_F(ScaleTest, TheStartUpTraceLastsUntilTheFirstWeightIsShown) {
  UseScale({"ACS15", ""});
  scale_->texts = {"0.5"};
  // Counted in the polling task and read by the test, hence atomic.
  std::atomic<int> tracedReadings{0};
  // The callback runs before the reading's weight is shown: reading 1 still finds the trace set,
  // reading 2 finds it cleared.
  scale_->onReading = [&](size_t n) {
    if (WeightDisplayTrace) ++tracedReadings;
    if (n == 3) StopScaleTasksNow();
  };
  InitSaleParam param;
  ASSERT_EQ(sale_->InitSale(param).Code, 200);
  ASSERT_TRUE(PollingEnds());
  EXPECT_EQ(tracedReadings, 1);  // the first reading only: its weight reached the page
  EXPECT_FALSE(WeightDisplayTrace);
}

// A screen without a scale still starts with code 200.
TEST_F(ScaleTest, WithoutAScaleTheScreenStartsNoTask) {
  gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
  InitSaleParam param;
  ASSERT_EQ(sale_->InitSale(param).Code, 200);
  EXPECT_FALSE(ScaleConfigured);
  EXPECT_FALSE(ScalePollingRunning());
  EXPECT_EQ(scale_->Readings(), 0u);
}

// Each line takes the weight on the scale less what the bill already holds: first 0.5, then 1.2 -
// 0.5 = 0.7, which makes the total 1.2.
TEST_F(ScaleTest, ContinuousWeighingTakesWhatWasAdded) {
  Settings({{"pos_continuity_get_weight", "1"}});
  ScaleConfigured = true;
  ScaleWeight = 0.5f;
  ASSERT_EQ(Scan("12345").Code, 200);
  ScaleWeight = 1.2f;
  ASSERT_EQ(Scan("12345").Code, 200);
  auto bill = Bill();
  ASSERT_EQ(bill.SaleList.size(), 2u);
  EXPECT_FLOAT_EQ(bill.SaleList[0].SaleQnty, 0.5f);
  EXPECT_FLOAT_EQ(bill.SaleList[1].SaleQnty, 0.7f);
  EXPECT_FLOAT_EQ(bill.TotalWeight, 1.2f);
  EXPECT_FLOAT_EQ(bill.CurItemTotalAmt, 8.4f);
  struct Row {
    float weight;
    std::string msg;
  } rows[] = {{1.2f, "请继续放置商品称重!"}, {1.0f, "未取到重量!"}, {0, "请放置商品称重!"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.msg);
    ScaleWeight = row.weight;
    pages_->boxes.clear();
    ResultData r = Scan("12345");
    EXPECT_NE(r.Code, 200);
    EXPECT_EQ(Bill().SaleList.size(), 2u);
    // The first two refusals appear in a message box; the empty scale is reported in the result's
    // message.
    if (row.weight > 0) {
      EXPECT_EQ(pages_->LastBox(), row.msg);
    } else {
      EXPECT_EQ(r.Msg, row.msg);
    }
  }
}

// Without the weight page the weight on screen goes on the line unasked: one past the line's
// largest quantity (a garbled reading) is refused like a typed one, and nothing is sold.
TEST_F(ScaleTest, AWeightPastTheLargestQuantityIsNotSoldWithoutTheWeightPage) {
  ScaleConfigured = true;
  // 1000 itself is already too much, while 999.999 below is sold. NaN is in the list because it
  // compares false with any limit, so a plain "greater than the largest" test would let it
  // through.
  for (float weight : {1000.0f, 999999.0f, 1e38f, std::numeric_limits<float>::infinity(),
                       std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(weight);
    ScaleWeight = weight;
    ResultData r = Scan("12345");
    EXPECT_EQ(r.Code, 400);
    EXPECT_EQ(r.Msg, "请正确读取重量值(0.001 - 1000.000)!");
    EXPECT_TRUE(Bill().SaleList.empty());
  }
  ScaleWeight = 999.999f;
  ASSERT_EQ(Scan("12345").Code, 200);
  EXPECT_FLOAT_EQ(Bill().SaleList.at(0).SaleQnty, 999.999f);
}

// The test puts no weight on the scale itself; the 0.75 of the line is the number the dialog
// answers.
TEST_F(ScaleTest, TheWeightConfirmDialogGivesTheLineItsWeight) {
  Settings({{"pos_is_showwgt", "1"}});
  ScaleConfigured = true;
  pages_->Answer("weight", Json{{"number", 0.75}, {"dialog_result", "OK"}});
  ASSERT_EQ(Scan("12345").Code, 200);
  auto asked = pages_->CallsOf("weight");
  ASSERT_EQ(asked.size(), 1u);
  // The line cannot be added before its weight is known, so this call waits for the page, unlike
  // the running weight display.
  EXPECT_TRUE(asked[0].wait);
  EXPECT_EQ(asked[0].data["item_no"], "12345");
  EXPECT_FLOAT_EQ(Bill().SaleList.at(0).SaleQnty, 0.75f);
}

TEST_F(ScaleTest, MatchingTicks) {
  auto panel = std::make_unique<MatchingPanel>();
  // The role owns the panel from the next line on; this pointer stays good as long as the role is
  // not set again.
  MatchingPanel* seen = panel.get();
  iSaleCommon.Set(std::move(panel));
  seen->items = Json::array({Json{{"ItemNo", "12345"}}});
  // The goods are asked for from a rise of 0.02. The weight is remembered even when nothing is
  // asked, so creeping up from 0.50 to 0.51 to 0.52 never asks: each tick sees a rise of 0.01.
  // Likewise a rise during a running recognition or outside selling is not made up for later.
  struct Row {
    const char* name;
    std::string state;
    float remembered, weight;
    bool recognising;
    bool asked;    // the recognised goods were asked for
    bool cleared;  // the page's suggestions were cleared
    float rememberedAfter;
  } rows[] = {
      {"not selling", "PAY", 0, 0.5f, false, false, false, 0.5f},
      {"the goods taken off", "PLU", 0.5f, 0, false, false, true, 0},
      {"still nothing on the scale", "PLU", 0, 0, false, false, false, 0},
      {"a rise of 0.01", "PLU", 0.5f, 0.51f, false, false, false, 0.51f},
      {"a rise of 0.02", "PLU", 0.5f, 0.52f, false, true, false, 0.52f},
      {"a rise of 0.03", "PLU", 0.5f, 0.53f, false, true, false, 0.53f},
      {"a rise while a recognition runs", "PLU", 0.5f, 0.53f, true, false, false, 0.53f},
      {"a fall", "PLU", 0.5f, 0.3f, false, false, false, 0.3f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::CurSaleData->PosState = row.state;
    }
    ScaleWeight = row.weight;
    ai_->recognising = row.recognising;
    seen->asked.clear();
    pages_->calls.clear();
    float remembered = row.remembered;
    EXPECT_TRUE(MatchTick(remembered));
    EXPECT_FLOAT_EQ(remembered, row.rememberedAfter);
    EXPECT_EQ(seen->asked.size(), row.asked ? 1u : 0u);
    if (row.asked) {
      // The first page, ten goods, of the class "aimatch".
      EXPECT_EQ(seen->asked[0], "aimatch/10/1");
    }
    auto sent = pages_->CallsOf("AiMatching");
    // The condition covers both cases, (asked or cleared) ? 1 : 0. Clearing uses the same message
    // with an empty list.
    ASSERT_EQ(sent.size(), row.asked || row.cleared ? 1u : 0u);
    if (!sent.empty()) {
      EXPECT_FALSE(sent[0].wait);
      EXPECT_EQ(sent[0].data, row.asked ? seen->items : Json::array());
    }
  }
  // A failed recognition keeps the remembered weight, so the next tick asks again, after the
  // longer wait; the same failure again is not logged again.
  seen->failure = "识别失败";
  // The state "PLU" and the idle recognition left by the last row still hold, so 0.6 against 0.5
  // is a rise that asks.
  ScaleWeight = 0.6f;
  float remembered = 0.5f;
  for (int i = 0; i < 3; ++i) {
    bool failed = false;
    EXPECT_TRUE(MatchTick(remembered, &failed));
    EXPECT_TRUE(failed);
    EXPECT_FLOAT_EQ(remembered, 0.5f);
  }
  std::string info;
  for (const auto& f : std::filesystem::directory_iterator(dir_ / "Log")) {
    std::ifstream in(f.path());
    info.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t logged = 0;
  // Counts the failure text in whatever files the log folder holds; three failing ticks must have
  // left one entry.
  for (size_t at = info.find("识别结果:识别失败"); at != std::string::npos;
       at = info.find("识别结果:识别失败", at + 1))
    ++logged;
  EXPECT_EQ(logged, 1u) << info;
  // A page refusing the goods ends the task.
  seen->failure.clear();
  // The remembered weight is still 0.5, so this tick asks again, succeeds, and gets as far as the
  // page.
  pages_->Answer("AiMatching", nullptr, 400);
  EXPECT_FALSE(MatchTick(remembered));
}

// A model without a key is refused before the driver is touched, so its calls stay empty. A driver
// that is not usable is still called, and its failure gives the "not loaded" answer.
TEST_F(ScaleTest, ZeroAndTarePerModel) {
  struct Answer {
    int code;
    std::string msg;
  };
  const Answer zeroDone{200, "按键清零成功!"}, tareDone{200, "按键去皮成功!"},
      noZero{400, "当前秤不支持清零功能!"}, noTare{400, "当前秤不支持按键去皮功能!"},
      zeroUnloaded{400, "秤的驱动未能加载,清零失败!"},
      tareUnloaded{400, "秤的驱动未能加载,去皮失败!"};
  const std::vector<std::string> library{"LibraryClearZero", "LibrarySetTare"},
      pc{"PCSetZero", "PCSetTare"};
  struct Row {
    const char* name;
    Scale scale;
    // `configured` matters for a PC scale only: the DIGI row works without it. `usable` stands for
    // both kinds of driver, as a row uses one of them.
    bool configured, usable;
    Answer zero, tare;
    std::vector<std::string> calls;
  } rows[] = {
      {"Toledo pricing scale",
       {"托利多ISMART/FreshWay", ""},
       true,
       true,
       zeroDone,
       tareDone,
       library},
      {"DIGI pricing scale", {"DIGI5800", ""}, false, true, zeroDone, tareDone, library},
      {"a pricing scale without the keys", {"ACS15", ""}, true, true, noZero, noTare, {}},
      {"a pricing library that is not loaded",
       {"寺冈RM-5800/RM-5801", ""},
       true,
       false,
       zeroUnloaded,
       tareUnloaded,
       library},
      {"PC scale", {"", "耐克斯ADS-A"}, true, true, zeroDone, tareDone, pc},
      {"PC scale without zero", {"", "衡达-I5 PC秤"}, true, true, noZero, noTare, {}},
      {"PC scale without tare", {"", "麟罗PC秤"}, true, true, zeroDone, noTare, {"PCSetZero"}},
      {"PC scale whose adapter cannot be used",
       {"", "耐克斯ADS-A"},
       true,
       false,
       zeroUnloaded,
       tareUnloaded,
       pc},
      {"a PC scale named while no scale is configured counts as the pricing scale",
       {"", "耐克斯ADS-A"},
       false,
       true,
       noZero,
       noTare,
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    UseScale(row.scale);
    ScaleConfigured = row.configured;
    scale_->pcUsable = row.usable;
    scale_->libraryLoaded = row.usable;
    scale_->calls.clear();
    ResultData zero = sale_->Forward("FunKeyCLE", nullptr);
    ResultData tare = sale_->Forward("FunKeyAQP", nullptr);
    EXPECT_EQ(zero.Code, row.zero.code);
    EXPECT_EQ(zero.Msg, row.zero.msg);
    EXPECT_EQ(tare.Code, row.tare.code);
    EXPECT_EQ(tare.Msg, row.tare.msg);
    // Compared in order: the zero key is pressed first, then the tare key.
    EXPECT_EQ(scale_->calls, row.calls);
  }
}

TEST_F(ScaleTest, ZeroAndTareWaitForTheReadingThatRuns) {
  UseScale({"", "耐克斯ADS-A"});
  ScaleConfigured = true;
  scale_->texts = {"0.5"};
  // Each reading holds the scale a little, as a serial reading holds its port.
  scale_->onReading = [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  iSaleCommon->SetBalance();
  ASSERT_TRUE(ReadingsReach(*scale_, 1));
  // Keys pressed between and during the readings.
  for (int i = 0; i < 10000 && scale_->Readings() < 10; ++i) {
    // Even passes press zero, odd ones tare. The pause of 0.3 ms is much shorter than a reading of
    // 2 ms, so many presses fall into a running reading.
    ResultData r = sale_->Forward(i % 2 ? "FunKeyAQP" : "FunKeyCLE", nullptr);
    ASSERT_EQ(r.Code, 200);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  // Ends the polling first, so the counts checked below no longer move.
  EndScaleTasks();
  EXPECT_EQ(scale_->overlaps, 0);
  EXPECT_GE(scale_->Readings(), 10u);
}

TEST_F(ScaleTest, TheItemsForTheAiProgram) {
  // The goods whose last text is "1" or "2" are left out, while "0", "3" and "-" stay. The comma
  // is dropped from the name, and the measure flag "x" becomes "0".
  Catalogue({{"1", "苹果,红", 5, "1", "0"},
             {"2", "香蕉", 6, "2", "3"},
             {"3", "梨", 7, "x", "-"},
             {"4", "下架", 8, "1", "1"},
             {"5", "停售", 9, "0", "2"}});
  auto items = iSaleCommon->getItemMeasueFlag12();
  std::vector<std::string> seen;
  for (const auto& i : items) seen.push_back(i.ItemNo + "|" + i.ItemName + "|" + i.MeasureFlag);
  // Sorted so that the check does not depend on the order in which the goods are returned.
  std::sort(seen.begin(), seen.end());
  EXPECT_THAT(seen, ElementsAre("1|苹果红|1", "2|香蕉|2", "3|梨|0"));
}

}  // namespace
}  // namespace zavropos::sale::testing
