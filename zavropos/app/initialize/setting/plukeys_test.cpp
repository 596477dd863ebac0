// The preset PLU keys over a real item.db.
#include <atomic>
#include <thread>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/initialize/setting/setting_test_fixture.h"

namespace zavropos::setting {
namespace {

// Tests the preset keys and the item search on a real database. Rows made by key go straight into
// the table through Store, past the list that SavePLUKey deletes from; whether GetPLUKey runs in
// between therefore decides which rows a save may remove. Stored then shows what is left by item
// number and type. The save callback runs on a background task and counts into calls_, so tests
// wait for it with WaitCalls.
model::TSysPluKey key(const std::string& no, const std::string& type, const std::string& plu = "") {
  model::TSysPluKey k;
  k.ItemNo = no;
  k.ItemName = "商品" + no;
  k.ItemType = type;
  k.PluKey = plu;
  return k;
}

class PluKeyTest : public SettingTest {
 protected:
  void SetUp() override {
    SettingTest::SetUp();
    calls_ = 0;
    SetPluKeyCallback([this] { ++calls_; });
    GetPLUKey();  // the list of an earlier test is not this till's
  }
  void TearDown() override {
    // The callback holds this, so it must not stay registered once the fixture is gone.
    SetPluKeyCallback(nullptr);
    SettingTest::TearDown();
  }
  void Store(const std::vector<model::TSysPluKey>& rows) {
    for (const auto& r : rows) ASSERT_TRUE(db::ItemDb()->Upsert(r).ok());
  }
  // item_no -> item_type of every stored row.
  std::map<std::string, std::string> Stored() {
    std::map<std::string, std::string> out;
    auto rows = db::ItemDb()->Select<model::TSysPluKey>("select * from t_sys_plukey", {});
    EXPECT_TRUE(rows.ok());
    for (const auto& r : *rows) out[r.ItemNo] = r.ItemType;
    return out;
  }
  // Polls for up to 500 times 10 ms, about five seconds, and returns the count reached. It stops
  // as soon as want is met, so a surplus call that comes later goes unnoticed here.
  int WaitCalls(int want) {
    for (int i = 0; i < 500 && calls_.load() < want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return calls_.load();
  }
  // Atomic because the callback raises it from a background task while the test reads it.
  std::atomic<int> calls_{0};
};

TEST_F(PluKeyTest, SavingAnEmptySetAfterReadingRemovesTheReadKeys) {
  Store({key("A", "1"), key("B", "1"), key("C", "1")});
  ASSERT_EQ(GetPLUKey().Data.size(), 3u);
  auto r = SavePLUKey({});
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "保存成功!");
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(WaitCalls(1), 1);
}

TEST_F(PluKeyTest, KeysNeverReadInThisRunAreNotRemoved) {
  Store({key("A", "1")});
  // SetUp read the list while the table had no A, and A was stored after that. The save does not
  // know A and leaves it.
  ASSERT_EQ(SavePLUKey({key("B", "1")}).Code, 200);
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"A", "1"}, {"B", "1"}}));
}

TEST_F(PluKeyTest, SavedKeysAreOfTypeOneAndTakeOverABestSellerRow) {
  Store({key("A", "1"), key("S", "2")});
  // S is of type 2, so it is stored but not listed.
  ASSERT_EQ(GetPLUKey().Data.size(), 1u);
  // The given types 2 and 3 are both overwritten with "1". S takes over the best-seller row, N is
  // new, and A goes because it was read but is missing from the set.
  ASSERT_EQ(SavePLUKey({key("S", "2", "q"), key("N", "3", "w")}).Code, 200);
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"N", "1"}, {"S", "1"}}));
  auto listed = GetPLUKey();
  ASSERT_EQ(listed.Data.size(), 2u);
}

TEST_F(PluKeyTest, RemovingAPresetKeyLeavesTheBestSellers) {
  Store({key("A", "1"), key("S", "2")});
  GetPLUKey();
  // S was not in the list that GetPLUKey read, so the empty set removes just A.
  ASSERT_EQ(SavePLUKey({}).Code, 200);
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"S", "2"}}));
}

TEST_F(PluKeyTest, AFailedStatementRollsEverythingBackAndKeepsTheList) {
  Store({key("A", "1")});
  GetPLUKey();
  // The trigger fails the delete of A after B has been upserted. SQLite's abort undoes only the
  // failing statement, so B's absence below shows that the whole transaction was rolled back.
  ASSERT_TRUE(
      db::ItemDb()
          ->Exec("create trigger keep_a before delete on t_sys_plukey when old.item_no = 'A' "
                 "begin select raise(abort, 'kept'); end")
          .ok());
  auto r = SavePLUKey({key("B", "1")});
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "保存失败!");
  EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"A", "1"}}));
  EXPECT_NE(Log("Error").find("保存预设商品数据失败"), std::string::npos);

  ASSERT_TRUE(db::ItemDb()->Exec("drop trigger keep_a").ok());
  ASSERT_EQ(SavePLUKey({}).Code, 200);  // A is still in the list the failed save kept
  EXPECT_TRUE(Stored().empty());
  EXPECT_EQ(WaitCalls(1), 1);
  // Leaves time for a second call to show up; one would mean that the failed save had called back
  // too.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls_.load(), 1);
}

TEST_F(PluKeyTest, TheSearchAnswersTheItemWhoseNumberIsTheText) {
  auto item = [](const std::string& no, const std::string& sub) {
    model::TBdItemInfo i;
    i.ItemNo = no;
    i.ItemSubno = sub;
    i.ItemName = "名" + no;
    return i;
  };
  // The first two cases store the same items in both orders: S1 is the sub-number of X1 and also
  // an item number, and the number must win from either row. In the third, lower-case s1 still
  // finds X1 by its sub-number S1.
  struct Case {
    std::vector<model::TBdItemInfo> items;
    std::string text, want;
  } cases[] = {
      {{item("X1", "S1"), item("S1", "Y")}, "S1", "S1"},
      {{item("S1", "Y"), item("X1", "S1")}, "S1", "S1"},
      {{item("X1", "S1")}, "s1", "X1"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(db::ItemDb()->Exec("delete from t_bd_item_info").ok());
    for (auto i : c.items) ASSERT_TRUE(db::ItemDb()->Insert(i).ok());
    auto r = SearchItemInfo(c.text);
    ASSERT_EQ(r.Code, 200) << r.Msg;
    EXPECT_EQ(r.Data["item_no"], c.want) << c.text;
    EXPECT_TRUE(r.Data.contains("item_subno"));
    EXPECT_TRUE(r.Data.contains("item_name"));
  }
  EXPECT_EQ(SearchItemInfo("").Msg, "查找内容不能为空!");
  EXPECT_EQ(SearchItemInfo("nothing").Msg, "未查找到商品信息!");
}

}  // namespace
}  // namespace zavropos::setting
