// Reloading the settings while eight threads read them: every reader sees whole versions, never a
// mix of two loads, and the caches, the loaders and the business date-time writer never race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zavropos/app/common/gfunc/params_test_fixture.h"

namespace zavropos::gfunc {
namespace {

// The parameters of round r: two system and two till parameters that one load turns into pairs
// of settings, so a reader that sees unequal halves has seen a torn version.
void storeRound(int r) {
  std::string v = std::to_string(r);
  StoreSysParams({{"pos_max_sale_qty", v, false}, {"pos_w_AmtRange", v, false}});
  StorePosParams({{"xp_item_len", v, false}, {"XP_QTY_LEN", v, false}});
}

TEST_F(ParamsTest, ReloadUnderEightReadingThreads) {
  constexpr int kRounds = 300;
  storeRound(0);
  ASSERT_EQ(InitSysParams("0").Code, 200);

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      int lastQty = 0;
      while (!stop.load()) {
        auto sale = CurSaleParams.Load();
        ASSERT_EQ(static_cast<float>(sale->pos_max_sale_qty), sale->pos_w_AmtRange);
        // Sale loads run one at a time under SaleParamsLock, after the system rows they read,
        // so a reader never goes back to an older round.
        ASSERT_GE(sale->pos_max_sale_qty, lastQty);
        lastQty = sale->pos_max_sale_qty;
        auto print = CurPrintParams.Load();
        ASSERT_EQ(print->xp_item_len, print->xp_qty_len);
        // The caches themselves are read without a lock as well.
        (void)GetSystemBool("pos_max_sale_qty", "1");
        (void)FindPosParam("xp_item_len");
        (void)FindSysParam("pos_w_AmtRange");
        reads.fetch_add(1);
      }
    });
  }

  // A second reloader and a writer of the business date-time compete with the main one.
  std::thread reloader([&] {
    while (!stop.load()) InitSysParams("0");
  });
  std::thread dater([&] {
    for (int i = 0; !stop.load(); ++i) SetBusinessDateTime(os::FromLocal(2024, 1, 1, 0, 0, i % 60));
  });

  for (int r = 1; r <= kRounds; ++r) {
    storeRound(r);
    ASSERT_EQ(InitSysParams("0").Code, 200);
  }
  stop = true;
  reloader.join();
  dater.join();
  for (auto& t : readers) t.join();

  EXPECT_GT(reads.load(), 0);
  ASSERT_EQ(InitSysParams("0").Code, 200);
  EXPECT_EQ(CurSaleParams.Load()->pos_max_sale_qty, kRounds);
  EXPECT_EQ(CurPrintParams.Load()->xp_qty_len, std::to_string(kRounds));
}

}  // namespace
}  // namespace zavropos::gfunc
