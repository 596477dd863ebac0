// The fixed process-wide state and the guarded shapes of the changing state.
#include <gtest/gtest.h>

#include <thread>

#include "zavropos/app/common/gvar/gvar.h"

namespace zavropos::gvar {
namespace {

TEST(Globals, PathsFromTheWorkingFolder) {
  InitGlobals("/tmp/till");
  EXPECT_EQ(AppDir(), "/tmp/till/");
  EXPECT_EQ(ItemDbPath(), "/tmp/till/item.db");
  EXPECT_EQ(SaleDbPath(), "/tmp/till/sale.db");
  EXPECT_EQ(ConfigJsonPath(), "/tmp/till/config.json");
  EXPECT_EQ(PosJsonPath(), "/tmp/till/pos.json");
  EXPECT_EQ(FlowNoFile(), "/tmp/till/flowno.isf");
  EXPECT_EQ(RandNoFile(), "/tmp/till/rdm.txt");
  EXPECT_EQ(LogDir(), "/tmp/till/Log/");
  EXPECT_EQ(DataBakDir(), "/tmp/till/databak/");
  EXPECT_EQ(TaxDir(), "/tmp/till/Tax/");
  InitGlobals("/");
  EXPECT_EQ(AppDir(), "/") << "a root folder gets no second separator";
  // Backslashes come out as forward slashes, so the paths have one form for either style of input.
  InitGlobals("C:\\till\\");
  EXPECT_EQ(ItemDbPath(), "C:/till/item.db");
}

TEST(Globals, VersionTimesAndDefaults) {
  InitGlobals("/tmp/till");
  // This and the next line hold only for a program linked with the stamp "2024031802"; another
  // stamp needs other expected texts.
  EXPECT_EQ(AppVersionText(), "24.03.18.02");
  EXPECT_EQ(ShortVersion(), "240318");
  EXPECT_EQ(ShortVersion("1234567"), "1234567");
  EXPECT_EQ(ShortVersion("12345678"), "345678");
  EXPECT_EQ(StartTime() - HistoryStart(), std::chrono::hours(720));
  EXPECT_EQ(ProductName.Get(), "棠舟V");
  EXPECT_EQ(CurMerchantId.Get().size(), 8u);
  EXPECT_TRUE(PosParams.Load()->empty());
  EXPECT_TRUE(SysParams.Load()->empty());
}

TEST(Globals, PosFuncTable) {
  InitGlobals("/tmp/till");
  const auto& table = PosFuncTable();
  // A name repeated in the rows would be lost in the map and show here as fewer than 50.
  EXPECT_EQ(table.size(), 50u);
  ASSERT_TRUE(table.count("设置"));
  EXPECT_EQ(table.at("设置").FuncId, "01-09");
  EXPECT_EQ(table.at("设置").FuncName, "设置");
  EXPECT_EQ(table.at("澜岳Pay").FuncId, "02-09");
  EXPECT_EQ(table.at("查询优惠券").FuncId, "04-07");
  EXPECT_EQ(table.at("设置").HitNum, 0);
  EXPECT_FALSE(table.count("不存在"));
}

TEST(Globals, SnapshotReadersNeverSeeAHalfTable) {
  // The cache is local, so the readers race only with this test's own writer and PosParams is left
  // alone.
  Snapshot<ParamTable> cache;
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<long> reads{0};
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&] {
      while (!stop.load()) {
        // Loaded once for each pass, so that the size check and the row check look at the same
        // table whatever the writer stores meanwhile.
        auto table = cache.Load();
        // Every published table is whole: either empty or all 50 rows, each consistent.
        ASSERT_TRUE(table->empty() || table->size() == 50u);
        // A failed ASSERT returns from this lambda only: it ends one reader, and the test still
        // reaches its joins.
        for (const auto& [k, v] : *table) ASSERT_EQ(k, v.SysVarId);
        reads.fetch_add(1);
      }
    });
  for (int round = 0; round < 200; ++round) {
    ParamTable next;
    for (int i = 0; i < 50; ++i) {
      std::string id = "p" + std::to_string(i);
      next[id] = model::TSysSystem{id, std::to_string(round), false};
    }
    // The rows are filled in a private table and published in one step; storing row by row would
    // show readers sizes between 0 and 50.
    cache.Store(std::move(next));
  }
  // On a busy machine the readers may not have run yet: give them a moment before stopping.
  for (int i = 0; i < 500 && reads.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Must come before the joins, because the readers loop until they see it.
  stop = true;
  for (auto& r : readers) r.join();
  // Without a single read the checks in the readers would have proved nothing. The wait above
  // gives them up to about five seconds.
  EXPECT_GT(reads.load(), 0);
}

TEST(Globals, SharedValuesUnderManyWriters) {
  Shared<std::string> value;
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i)
    writers.emplace_back([&, i] {
      for (int k = 0; k < 1000; ++k) {
        // Each writer stores sixteen copies of its own letter, 'a' to 'h', so a value mixed from
        // two writes would hold two different letters.
        value.Set(std::string(16, static_cast<char>('a' + i)));
        std::string got = value.Get();
        // The value read may be another writer's, so only its being of one letter is checked, not
        // which letter it is.
        ASSERT_EQ(got.find_first_not_of(got[0]), std::string::npos);
      }
    });
  for (auto& w : writers) w.join();
}

}  // namespace
}  // namespace zavropos::gvar
