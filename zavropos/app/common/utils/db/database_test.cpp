// The connection pool and the mapper on real SQLite files in a scratch folder.
#include "zavropos/app/common/utils/db/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/commits.h"

namespace zavropos::db {
namespace {

namespace fs = std::filesystem;

// A small table of our own for the mapper's cases: a key of two texts, a float, a 64-bit id and
// a time; and a narrower record type of the same table.
struct Price {
  std::string BranchNo;
  std::string ItemNo;
  float SalePrice = 0;
  int64_t PkId = 0;
  model::TimePoint Stamp{};
  std::string Memo;  // working field
};
// The test fills this as an aggregate, so the field order is also the order of the values in
// PriceOnly{"001", "i1", 6.5f}.
struct PriceOnly {
  std::string BranchNo;
  std::string ItemNo;
  float SalePrice = 0;
};

}  // namespace
}  // namespace zavropos::db

namespace zavropos::model {
// A specialization has to stand in the namespace of its template, which is why db is closed and
// reopened around it. The primary key constraint matters to the upserts: SQLite accepts ON
// CONFLICT (keys) only where a unique index or primary key covers exactly those columns.
template <>
struct Describe<db::Price> {
  static constexpr std::string_view table = "t_price";
  static constexpr std::string_view constraints =
      "constraint pk_t_price primary key (branch_no, item_no)";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &db::Price::BranchNo, "branch_no", "varchar(8) not null collate nocase",
            "b", Key},
      Field{"ItemNo", &db::Price::ItemNo, "item_no", "varchar(40) not null collate nocase", "i",
            Key},
      Field{"SalePrice", &db::Price::SalePrice, "sale_price", "numeric(16,4) default(0)", "p"},
      Field{"PkId", &db::Price::PkId, "PkId", "long default(0)", "id"},
      Field{"Stamp", &db::Price::Stamp, "stamp", "datetime null", "t"},
      Field{"Memo", &db::Price::Memo, "", "", "m"});
};
// Names the same table and keys as Price but neither PkId nor stamp, so an upsert through it has
// no value to write there. No constraints are given; the tests create t_price from Price.
template <>
struct Describe<db::PriceOnly> {
  static constexpr std::string_view table = "t_price";
  static constexpr auto fields = Fields(
      Field{"BranchNo", &db::PriceOnly::BranchNo, "branch_no", "varchar(8) not null collate nocase",
            "b", Key},
      Field{"ItemNo", &db::PriceOnly::ItemNo, "item_no", "varchar(40) not null collate nocase", "i",
            Key},
      Field{"SalePrice", &db::PriceOnly::SalePrice, "sale_price", "numeric(16,4) default(0)", "p"});
};
}  // namespace zavropos::model

namespace zavropos::db {
namespace {

// googletest builds a new fixture for each test, so each one starts with its own folder, file and
// two empty tables.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::current_path() /
           ("db_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Nothing removes the folder after a run, so what an earlier run left is cleared here;
    // otherwise old rows would upset the counts and key numbers the tests expect.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "test.db").string();
    auto opened = Database::Open(path_);
    ASSERT_TRUE(opened.ok()) << opened.status().message();
    db_ = *opened;
    ASSERT_TRUE(db_->Exec(model::CreateTableSql<Price>()).ok());
    ASSERT_TRUE(db_->Exec(model::CreateTableSql<model::TRmSaleflow>()).ok());
  }

  // Borrows a connection for the one query, so it must not be called from inside a transaction's
  // callback. The check is EXPECT because ASSERT can only be used in functions returning void.
  int64_t count(const std::string& table) {
    auto v = db_->QueryValue("select count(*) from " + table);
    EXPECT_TRUE(v.ok());
    return std::get<int64_t>(*v);
  }

  fs::path dir_;
  std::string path_;
  std::shared_ptr<Database> db_;
};

// The branch is the same for every row, so the item alone decides whether two rows clash on the
// key.
Price price(std::string item, float p) {
  Price r;
  r.BranchNo = "001";
  r.ItemNo = std::move(item);
  r.SalePrice = p;
  return r;
}

TEST_F(DatabaseTest, FilesAreCreatedPrivateInWalWithTheBusyTimeout) {
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ValueText(*db_->QueryValue("PRAGMA journal_mode")), "wal");
  EXPECT_EQ(ValueText(*db_->QueryValue("PRAGMA busy_timeout")), "5000");
  EXPECT_EQ(ValueText(*db_->QueryValue("PRAGMA synchronous")), "1");  // NORMAL

  // Two connections are the minimum here: the inner With asks for a second one while the outer
  // still holds the first, and with a maximum of one it would wait forever.
  auto sale = Database::Open((dir_ / "sale.db").string(), Options{true, 2});
  ASSERT_TRUE(sale.ok());
  // Every connection of the pool carries the settings, also the second one opened.
  (*sale)->With([&](Conn& a) {
    EXPECT_EQ(ValueText(*a.QueryValue("PRAGMA synchronous")), "2");  // FULL
    (*sale)->With([&](Conn& b) {
      EXPECT_EQ(ValueText(*b.QueryValue("PRAGMA synchronous")), "2");
      EXPECT_EQ(ValueText(*b.QueryValue("PRAGMA busy_timeout")), "5000");
      return Status();
    });
    return Status();
  });
  // Has to run while sale is still open, since SQLite normally deletes the -wal file when the last
  // connection closes.
  ASSERT_EQ(::stat((dir_ / "sale.db-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // SQLite creates a missing file but not a missing folder, so this open has to fail.
  EXPECT_FALSE(Database::Open((dir_ / "missing" / "x.db").string()).ok());
}

TEST_F(DatabaseTest, InsertAssignsTheAutoIncrementKeyAndSelectReadsEveryKind) {
  model::TRmSaleflow a;
  a.FlowNo = "F1";
  a.BranchNo = "001";
  a.SaleQnty = 0.1f;
  // Too large for 32 bits, so a narrowing anywhere between binding and reading would show.
  a.ItemPkId = 9'000'000'000;
  ASSERT_TRUE(db_->Insert(a).ok());
  EXPECT_EQ(a.ComNo, 1);
  model::TRmSaleflow b = a;
  // The copy carries the number 1 that was written back into a. Without this reset Insert would
  // bind it as a given key and clash.
  b.ComNo = 0;
  ASSERT_TRUE(db_->Insert(b).ok());
  EXPECT_EQ(b.ComNo, 2);
  model::TRmSaleflow given = a;
  given.ComNo = 10;
  // A key other than 0 takes the statement that includes the key column, and nothing is written
  // back.
  ASSERT_TRUE(db_->Insert(given).ok());
  EXPECT_EQ(given.ComNo, 10);
  // SQLite's constraint exception is turned into a failed Status by Guard. The row count of 3
  // below also shows that nothing was added.
  EXPECT_FALSE(db_->Insert(given).ok());  // the same key again

  // The float is stored as the decimal the cashier saw.
  EXPECT_EQ(ValueText(*db_->QueryValue("select sale_qnty from t_rm_saleflow where com_no = 1")),
            "0.1");
  auto rows = db_->Select<model::TRmSaleflow>("select * from t_rm_saleflow order by com_no");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ((*rows)[0].SaleQnty, 0.1);
  EXPECT_EQ((*rows)[0].ItemPkId, 9'000'000'000);
  EXPECT_EQ((*rows)[2].ComNo, 10);

  // A NULL and an aliased column in other letter case.
  auto picked = db_->Select<model::TRmSaleflow>(
      "select NULL as flow_no, 'X' as ITEM_NO, 3 as sale_price from t_rm_saleflow where com_no = ?",
      {2});
  ASSERT_TRUE(picked.ok());
  ASSERT_EQ(picked->size(), 1u);
  // NULL becomes the field's empty value; the next two lines cover a column name matched without
  // regard to case and an integer read into a float field.
  EXPECT_EQ((*picked)[0].FlowNo, "");
  EXPECT_EQ((*picked)[0].ItemNo, "X");
  EXPECT_EQ((*picked)[0].SalePrice, 3.0f);
  EXPECT_EQ((*picked)[0].ComNo, 0);  // not selected
}

TEST_F(DatabaseTest, ParametersAreBoundPositionallyOrByName) {
  // The quote and the SQL inside the text would break or change a statement built by
  // concatenation. Bound as a parameter it is plain data, and the count at the end shows the table
  // still there with its one row.
  Price p = price("I'1; drop table t_price;--", 2.5f);
  p.Stamp = model::TimePoint(std::chrono::seconds(1710725400));
  ASSERT_TRUE(db_->Insert(p).ok());
  std::string text = p.ItemNo;
  auto byPos = db_->Select<Price>("select * from t_price where branch_no = ? and item_no = ?",
                                  {"001", text});
  ASSERT_TRUE(byPos.ok());
  ASSERT_EQ(byPos->size(), 1u);
  EXPECT_EQ((*byPos)[0].Stamp, p.Stamp);
  // SQLite knows three prefixes for named parameters. The arguments are given as b, then item, the
  // reverse of their order in the SQL, so binding by position would find no row.
  for (const char* sql : {"select * from t_price where item_no = @item and branch_no = @b",
                          "select * from t_price where item_no = :item and branch_no = :b",
                          "select * from t_price where item_no = $item and branch_no = $b"}) {
    auto byName = db_->Select<Price>(sql, {Named("b", "001"), Named("item", text)});
    ASSERT_TRUE(byName.ok()) << sql;
    EXPECT_EQ(byName->size(), 1u) << sql;
  }
  // The name may also be given with its prefix.
  auto prefixed =
      db_->Query("select item_no from t_price where branch_no = :b", {Named(":b", "001")});
  ASSERT_TRUE(prefixed.ok());
  EXPECT_EQ(ValueText(prefixed->at(0).at("item_no")), text);
  // A name the statement does not contain is an error, not a parameter quietly left NULL.
  auto wrong = db_->Query("select 1 where 1 = :x", {Named("y", 1)});
  EXPECT_FALSE(wrong.ok());
  EXPECT_EQ(count("t_price"), 1);
  // A statement reused from the cache with fewer arguments binds the rest as NULL.
  auto reused = db_->Query("select ? as a, ? as b", {1, 2});
  // The text must equal the one above to get the same cached statement. SQLite keeps bindings
  // across a reset, so unless they are cleared b would still be 2 from the first call.
  reused = db_->Query("select ? as a, ? as b", {1});
  ASSERT_TRUE(reused.ok());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(reused->at(0).at("b")));
}

TEST_F(DatabaseTest, UpsertOfANarrowerRecordLeavesTheOtherColumnsAlone) {
  Price full = price("I1", 5);
  full.PkId = 77;
  full.Stamp = model::TimePoint(std::chrono::seconds(1710725400));
  ASSERT_TRUE(db_->Upsert(full).ok());
  PriceOnly narrow{"001", "i1", 6.5f};  // the key compares without regard to case
  ASSERT_TRUE(db_->Upsert(narrow).ok());
  auto rows = db_->Select<Price>("select * from t_price");
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].SalePrice, 6.5f);
  EXPECT_EQ((*rows)[0].PkId, 77);
  EXPECT_EQ((*rows)[0].Stamp, full.Stamp);
  // Key columns are not in the SET list, so the row keeps its stored spelling "I1" although the
  // upsert said "i1".
  EXPECT_EQ((*rows)[0].ItemNo, "I1");

  // A record type without a key cannot be upserted.
  model::TRmVipAcclist acc;
  // The table is created first so that a missing table cannot be the reason for the failure.
  // Upsert returns its error before preparing anything, because the record has no keys.
  ASSERT_TRUE(db_->Exec(model::CreateTableSql<model::TRmVipAcclist>()).ok());
  EXPECT_FALSE(db_->Upsert(acc).ok());
}

TEST_F(DatabaseTest, ABatchIsOneTransactionAllOrNothing) {
  std::vector<Price> rows;
  for (int i = 0; i < 10000; ++i) rows.push_back(price("I" + std::to_string(i), i * 0.01f));
  int commits = 0;
  Status st = db_->With([&](Conn& c) {
    // The hook belongs to one connection, so the batch must run on this same Conn;
    // db_->InsertBatch would borrow its own. Returning 0 lets the commit go on, while any other
    // value would turn it into a rollback.
    sqlite3_commit_hook(
        c.Sqlite().getHandle(),
        [](void* n) {
          ++*static_cast<int*>(n);
          return 0;
        },
        &commits);
    Status s = c.InsertBatch(std::span(rows));
    // Removed before the connection goes back to the pool, since the hook points at a local
    // variable of this test.
    sqlite3_commit_hook(c.Sqlite().getHandle(), nullptr, nullptr);
    return s;
  });
  ASSERT_TRUE(st.ok()) << st.message();
  // Price writes five columns, so with a bound-value limit of 640 or more a chunk is 128 rows:
  // 10,000 rows make 78 full statements and one of 16. All 79 share a single commit.
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(count("t_price"), 10000);
  EXPECT_EQ(ValueText(*db_->QueryValue("select sale_price from t_price where item_no = 'I1237'")),
            "12.37");

  // Row 7,000 clashes with a stored key: none of the batch stays.
  std::vector<Price> more;
  for (int i = 10000; i < 12000; ++i) more.push_back(price("I" + std::to_string(i), 1));
  // Index 1500 lies in the chunk from 1408 to 1535, so with chunks of 128 eleven statements have
  // already succeeded when this one fails. The rollback has to undo those as well.
  more[1500].ItemNo = "I5";
  EXPECT_FALSE(db_->InsertBatch(std::span(more)).ok());
  EXPECT_EQ(count("t_price"), 10000);

  // Upserting the batch changes prices and adds the new rows, again in one go.
  for (auto& r : rows) r.SalePrice += 1;
  rows.push_back(price("NEW", 3));
  // The span is spelled out because template deduction does not convert a vector to span<const R>.
  ASSERT_TRUE(db_->UpsertBatch(std::span<const Price>(rows)).ok());
  EXPECT_EQ(count("t_price"), 10001);
  EXPECT_EQ(ValueText(*db_->QueryValue("select sale_price from t_price where item_no = 'I2'")),
            "1.02");

  // Rows whose number SQLite assigns get it written back, in order.
  std::vector<model::TRmSaleflow> lines(300);
  for (auto& l : lines) l.FlowNo = "F";
  // A given number splits the batch: rows 0 to 99 are inserted one by one, this row by the
  // multi-row path with n = 1, and the rest one by one again. SQLite continues from the highest
  // key, so the next row gets 5001.
  lines[100].ComNo = 5000;
  ASSERT_TRUE(db_->InsertBatch(std::span(lines)).ok());
  EXPECT_EQ(lines[0].ComNo, 1);
  EXPECT_EQ(lines[99].ComNo, 100);
  EXPECT_EQ(lines[100].ComNo, 5000);
  EXPECT_EQ(lines[101].ComNo, 5001);
  EXPECT_EQ(count("t_rm_saleflow"), 300);

  // Existing rows are skipped and keep what they hold.
  std::vector<Price> seed = {price("I1", 99), price("SEED", 1)};
  ASSERT_TRUE(db_->InsertMissing(std::span<const Price>(seed)).ok());
  // The batch stored 0.01 for I1 and the upsert raised it to 1.01; the 99 offered here is dropped.
  // Only SEED is new, which makes the count 10,002.
  EXPECT_EQ(ValueText(*db_->QueryValue("select sale_price from t_price where item_no = 'I1'")),
            "1.01");
  EXPECT_EQ(count("t_price"), 10002);
}

TEST_F(DatabaseTest, NestedTransactionsAreSavepoints) {
  Status st = db_->Transaction([&](Conn& tx) {
    Price a = price("A", 1);
    if (Status s = tx.Insert(a); !s.ok()) return s;
    // The depth is already 1, so this opens a savepoint. Its failure undoes B alone and comes back
    // as a Status; the outer transaction fails only if its own callback returns an error.
    Status inner = tx.Transaction([&](Conn& in) {
      Price b = price("B", 1);
      if (Status s = in.Insert(b); !s.ok()) return s;
      return Status::Error("give up B");
    });
    EXPECT_EQ(inner.message(), "give up B");
    Status kept = tx.Transaction([&](Conn& in) {
      Price c = price("C", 1);
      return in.Insert(c);
    });
    EXPECT_TRUE(kept.ok());
    return Status();
  });
  ASSERT_TRUE(st.ok());
  auto rows = db_->Query("select item_no from t_price order by item_no");
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ(ValueText(rows->at(0).at("item_no")), "A");
  EXPECT_EQ(ValueText(rows->at(1).at("item_no")), "C");

  // A failing outer transaction takes its savepoints with it; an exception rolls back too.
  st = db_->Transaction([&](Conn& tx) {
    // This savepoint succeeds, but releasing it only hands D to the outer transaction, whose
    // failure then removes it.
    tx.Transaction([&](Conn& in) {
      Price d = price("D", 1);
      return in.Insert(d);
    });
    return Status::Error("no");
  });
  EXPECT_FALSE(st.ok());
  // The lambda has no return statement, so its Status return type must be written out for it to
  // fit the std::function.
  EXPECT_THROW(db_->Transaction([&](Conn& tx) -> Status {
    Price e = price("E", 1);
    tx.Insert(e);
    throw std::runtime_error("bug");
  }),
               std::runtime_error);
  EXPECT_EQ(count("t_price"), 2);
  // The connection is usable again afterwards.
  Price f = price("F", 1);
  EXPECT_TRUE(db_->Insert(f).ok());
}

TEST_F(DatabaseTest, AFailedCommitIsAFailure) {
  Status st = db_->With([&](Conn& c) -> Status {
    c.Exec("PRAGMA foreign_keys=ON");
    c.Exec("create table parent (id integer primary key)");
    // The deferred constraint is checked only at COMMIT. The insert of 42, which has no parent,
    // therefore succeeds and so does the callback; the commit is the step that fails.
    c.Exec("create table child (pid integer references parent(id) deferrable initially deferred)");
    return c.Transaction(
        [&](Conn& tx) { return tx.Exec("insert into child values (42)").status(); });
  });
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.message().find("FOREIGN KEY"), std::string::npos) << st.message();
  // SQLite leaves the transaction open after such a failed commit, so the row is gone only because
  // Transaction rolls back.
  EXPECT_EQ(count("child"), 0);
}

TEST_F(DatabaseTest, ErrorsAreTheDriversMessage) {
  auto r = db_->Exec("insert into no_such_table values (1)");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.status().message().find("no such table: no_such_table"), std::string::npos);
  EXPECT_FALSE(db_->Query("selec 1").ok());
  EXPECT_FALSE(db_->Select<Price>("select * from nothing").ok());
  auto changed = db_->Exec("update t_price set sale_price = 1");
  ASSERT_TRUE(changed.ok());
  // The table is empty in this test; an update that matches no row is a success with 0 changes.
  EXPECT_EQ(*changed, 0);
}

TEST_F(DatabaseTest, ManyTasksShareThePool) {
  // A second pool on the file that db_ also has open. Eight threads share two connections, so
  // callers have to wait in With, and the two writers wait for each other's lock under the busy
  // timeout.
  auto small = Database::Open(path_, Options{false, 2});
  ASSERT_TRUE(small.ok());
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::vector<Price> batch;
        for (int k = 0; k < 8; ++k) {
          // i * 8 + k runs from 0 to 199 in each thread, and the thread number is part of the
          // text, so no two rows share a key.
          batch.push_back(price("T" + std::to_string(t) + "_" + std::to_string(i * 8 + k), 1));
        }
        if (!(*small)->InsertBatch(std::span(batch)).ok()) ++failures;
        // This may run on the other connection than the insert did; the row must be visible there
        // because the batch has committed.
        auto n =
            (*small)->Select<Price>("select * from t_price where item_no = ?", {batch[0].ItemNo});
        if (!n.ok() || n->size() != 1) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(count("t_price"), 8 * 25 * 8);
}

TEST_F(DatabaseTest, TheLongLivedHandlesAreSetOnce) {
  EXPECT_EQ(ItemDb(), nullptr);
  SetItemDb(db_);
  EXPECT_EQ(ItemDb(), db_);
  // The handle outlives the fixture, so it is cleared to keep the global from holding this test's
  // database open.
  SetItemDb(nullptr);
  EXPECT_EQ(SaleDb(), nullptr);
}

}  // namespace
}  // namespace zavropos::db

namespace zavropos::db {
namespace {

// The commit count is the file's, however a handle names it: each write through any spelling of
// the path is seen through every other, and asking again (as every scan does) gives the same.
TEST_F(DatabaseTest, CommitsCountTheWritesOfAFileThroughEverySpellingOfItsPath) {
  // Taken against the current folder, so it holds only while the process does not change
  // directory.
  const fs::path relative = fs::relative(path_);
  const std::vector<std::string> spellings = {
      path_,
      (dir_ / "." / "test.db").string(),
      (dir_ / ".." / dir_.filename() / "test.db").string(),
      relative.string(),
  };
  std::vector<std::shared_ptr<Database>> handles;
  for (const auto& p : spellings) {
    auto opened = Database::Open(p);
    ASSERT_TRUE(opened.ok()) << p;
    handles.push_back(*opened);
  }
  for (size_t i = 0; i < handles.size(); ++i) {
    SCOPED_TRACE(spellings[i]);
    std::vector<uint64_t> before;
    // Read again before each write, so every handle is compared with its own count just before
    // that write.
    for (const auto& h : handles) before.push_back(Commits(*h));
    ASSERT_TRUE(handles[i]
                    ->Exec("insert into t_price (branch_no, item_no) values (?, ?)",
                           {"01", "i" + std::to_string(i)})
                    .ok());
    for (size_t j = 0; j < handles.size(); ++j) {
      // Only a rise is required, not a step of one. The line below asks handle 0 again each time,
      // so a count that moved merely by being read would not match.
      EXPECT_GT(Commits(*handles[j]), before[j]) << spellings[j];
      EXPECT_EQ(Commits(*handles[j]), Commits(*handles[0])) << spellings[j];
    }
  }
}

}  // namespace
}  // namespace zavropos::db
