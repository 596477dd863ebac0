// A till killed (SIGKILL) at each point of a member bill's completion: this binary runs itself as
// the till, in a folder of its own, with the point named in ZAVRO_CRASH_POINT; the member
// service's postings go to a file that survives the kill. After the kill the test starts over on
// that folder like the program does (replay, then the restored bill's next tender) and checks
// that the bill is in sale.db exactly once and whole, and that no points were posted twice.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>

#include "tests/sanitized.h"
#include "zavropos/app/pay/completion_test_support.h"

namespace zavropos::pay::testing {
namespace {

namespace fs = std::filesystem;

const char* const kChildTest = "CompletionCrashChild.RunsTheBillUntilItsFaultPoint";
const char* const kChildFolder = "sale_RunsTheBillUntilItsFaultPoint";

// The member service of the till under test: every posting appended and synced to a file.
class FileMembers : public IBillMembers {
 public:
  explicit FileMembers(std::string path) : path_(std::move(path)) {}
  std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData&,
                                                       const model::PayData&) override {
    return {5, ""};
  }
  PointsAnswer SaveScored(const std::string& flowNo, const std::string&, const std::string&, double,
                          double) override {
    append("SaveScored " + flowNo);
    return {1000, ""};
  }
  // As the service's query by number: a posting it has is not sent again.
  PointsAnswer ResumeScored(const std::string& flowNo, const std::string& sheetNo,
                            const std::string& card, double amount, double points) override {
    if (ReadAll(path_).find("SaveScored " + flowNo + "\n") != std::string::npos) return {1000, ""};
    return SaveScored(flowNo, sheetNo, card, amount, points);
  }
  PointsAnswer AddScored(const std::string& flowNo, const std::string&, const std::string&, int,
                         double, const std::string&, const std::string&) override {
    append("AddScored " + flowNo);
    return {1000, ""};
  }
  PointsAnswer RefundSheetScored(const std::string&, const std::string& flowNo) override {
    append("RefundSheetScored " + flowNo);
    return {1000, ""};
  }
  void SaveScroeToSqlite(const model::TRmVipAcclist&) override {}
  Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& r) override {
    append("SetSavCardAddAmtFlow " + r.FlowNO);
    return Outcome::Ok();
  }

 private:
  void append(const std::string& line) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    std::string l = line + "\n";
    (void)!::write(fd, l.data(), l.size());
    ::fsync(fd);
    ::close(fd);
  }
  std::string path_;
};

class CrashBase : public CompletionTestBase {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    const char* log = std::getenv("ZAVRO_CRASH_LOG");
    BindOver(std::make_unique<SilentPrinter>(),
             std::make_unique<FileMembers>(log ? log : (dir_ / "movements").string()));
    Settings({}, {{"Cloud_merchantId_bak", "9"}});
  }
};

class CompletionCrashChild : public CrashBase {};

TEST_F(CompletionCrashChild, RunsTheBillUntilItsFaultPoint) {
  const char* point = std::getenv("ZAVRO_CRASH_POINT");
  if (!point) GTEST_SKIP() << "run by the crash test only";
  FaultPoint = [p = std::string(point)](const char* at) {
    if (p == at) ::raise(SIGKILL);
  };
  BillOf(10);
  const char* kind = std::getenv("ZAVRO_CRASH_KIND");
  if (kind && std::string(kind) == "recharge") {
    // A member recharge of 10 paid in cash: no lines, one row, the booking on the card.
    WithPayment([](InPayment p) {
      p.Pay.Caller = 1;
      p.Pay.SavCardAddAmtInfo.FlowNO = p.Pay.FlowNo;
      p.Pay.SavCardAddAmtInfo.CardNo = "C77";
      model::TRmPayflow row;
      row.PayWay = "RMB";
      row.SellWay = "A";
      row.PayAmount = 10;
      p.Pay.PayList.push_back(row);
    });
    Outcome done = Completion->Complete({2, 0, "000101260101", true, "", "rmb"});
    ASSERT_TRUE(done.ok) << done.msg;
  } else {
    {
      std::lock_guard lock(gvar::BillLock);
      model::SaleFlow l;
      l.ItemNo = "X1";
      l.SaleQnty = 1;
      l.SalePrice = l.SourcePrice = l.SaleMoney = 10;
      gvar::PaySaleData->SaleList.push_back(l);
      gvar::PaySaleData->VipSaleState = true;
      gvar::PaySaleData->CurVipData.CardId = "77";
      gvar::PaySaleData->CurVipData.CardNo = "C77";
    }
    ASSERT_EQ(PayKey("rmb", "10").Code, 200);
  }
  Writer().Drain();
}

size_t occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

class CompletionCrash : public CrashBase {
 protected:
  // The till's next start on the folder the killed till left: the replay, then the restored
  // bill's completion. Whether a bill was restored.
  bool Restart(const fs::path& root) {
    const fs::path till = root / kChildFolder;
    fs::create_directories(till);  // a till killed while it set up may not have made it yet
    ForgetShown();
    BillMembers.Set(std::make_unique<FileMembers>((root / "movements").string()));
    gvar::InitGlobals(till.string());
    Settings({}, {{"Cloud_merchantId_bak", "9"}});
    auto saleDb = db::Database::Open((till / "sale.db").string(), db::Options{true, 2});
    if (!saleDb.ok()) return false;
    db::SetSaleDb(*saleDb);
    ReplayPending();
    bool restored = RestorePending();
    if (restored) {
      std::string flowNo;
      {
        std::lock_guard lock(gvar::BillLock);
        flowNo = gvar::PayPayData->PayList.empty() ? "" : gvar::PayPayData->PayList[0].FlowNo;
      }
      Outcome done = Completion->Complete({2, 0, flowNo, true, "", "rmb"});
      EXPECT_TRUE(done.ok) << done.msg;
    }
    Writer().Drain();
    return restored;
  }

  // Runs the till in `root` until it is killed; whether it was.
  bool RunTill(const fs::path& root, const std::string& point, const std::string& kind = "sale") {
    fs::create_directories(root);
    const std::string log = (root / "movements").string();
    pid_t pid = ::fork();
    if (pid == 0) {
      if (::chdir(root.c_str()) != 0) ::_exit(99);
      ::setenv("ZAVRO_CRASH_POINT", point.c_str(), 1);
      ::setenv("ZAVRO_CRASH_LOG", log.c_str(), 1);
      ::setenv("ZAVRO_CRASH_KIND", kind.c_str(), 1);
      const std::string filter = std::string("--gtest_filter=") + kChildTest;
      ::execl("/proc/self/exe", "completion_test", filter.c_str(), static_cast<char*>(nullptr));
      ::_exit(98);
    }
    if (killAfter_) {
      std::this_thread::sleep_for(*killAfter_);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }
  std::optional<std::chrono::microseconds> killAfter_;

  int64_t Count(const std::string& table) {
    if (!db::SaleDb()) return -1;
    auto v = db::SaleDb()->QueryValue("select count(*) from " + table);
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
};

TEST_F(CompletionCrash, AKillAtAnyPointLeavesTheBillOnceInSaleDbAfterTheRestart) {
  const std::vector<std::string> points = {
      "pending-copy",  "before-logs",     "after-logs",   "before-points", "after-points",
      "finished-copy", "between-inserts", "after-commit", "after-removal", "before-next"};
  for (const std::string& point : points) {
    SCOPED_TRACE(point);
    const fs::path root = dir_ / ("crash-" + point);
    ASSERT_TRUE(RunTill(root, point));
    Restart(root);
    EXPECT_EQ(Count("t_rm_saleflow"), 1);
    EXPECT_EQ(Count("t_rm_payflow"), 1);
    EXPECT_TRUE(PendingFlowNos().empty());
    const std::string moves = ReadAll(root / "movements");
    const size_t posted = occurrences(moves, "SaveScored");
    EXPECT_LE(posted, 1u) << moves;
    // Killed with the posting begun, the restart asks it by the bill's number and sends it when
    // it was never had: posted once on every road, and nothing for the cashier to add by hand.
    EXPECT_EQ(posted, 1u) << moves;
    EXPECT_TRUE(Shown().empty());
    db::SetSaleDb(nullptr);
  }
}

TEST_F(CompletionCrash, AKilledRechargeIsBookedUnderItsOneFlowNumberAndSavedOnce) {
  const std::vector<std::string> points = {"pending-copy",    "before-logs",    "after-logs",
                                           "before-recharge", "after-recharge", "finished-copy",
                                           "after-commit",    "after-removal",  "before-next"};
  for (const std::string& point : points) {
    SCOPED_TRACE(point);
    const fs::path root = dir_ / ("recharge-" + point);
    ASSERT_TRUE(RunTill(root, point, "recharge"));
    Restart(root);
    EXPECT_EQ(Count("t_rm_saleflow"), 0);
    EXPECT_EQ(Count("t_rm_payflow"), 1);
    EXPECT_TRUE(PendingFlowNos().empty());
    // Booked at least once, and only ever under the bill's own number: the member service
    // recognises a repeated booking by it.
    const std::string moves = ReadAll(root / "movements");
    const size_t booked = occurrences(moves, "SetSavCardAddAmtFlow");
    EXPECT_GE(booked, 1u) << moves;
    EXPECT_EQ(occurrences(moves, "SetSavCardAddAmtFlow 000101260101"), booked) << moves;
    if (point != "after-recharge") {
      EXPECT_EQ(booked, 1u) << moves;
    }
    db::SetSaleDb(nullptr);
  }
}

TEST_F(CompletionCrash, KillsAtRandomMomentsNeverLeaveAPartialOrDoubledBill) {
  // How long one whole run of the till takes, unkilled: the random moments fall within it.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_FALSE(RunTill(dir_ / "random-whole", "none"));
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int64_t> moment(0, whole.count());
  for (int run = 0; run < zavropos::testing::KillRunsHere(200); ++run) {
    SCOPED_TRACE(run);
    const fs::path root = dir_ / ("random-" + std::to_string(run));
    killAfter_ = std::chrono::microseconds(moment(random));
    RunTill(root, "none");
    killAfter_.reset();
    Restart(root);
    // A bill is either whole in sale.db once or was never paid (killed before its journal).
    const int64_t lines = std::max<int64_t>(Count("t_rm_saleflow"), 0);
    const int64_t rows = std::max<int64_t>(Count("t_rm_payflow"), 0);
    EXPECT_EQ(lines, rows);
    EXPECT_LE(rows, 1);
    EXPECT_TRUE(PendingFlowNos().empty());
    const size_t posted = occurrences(ReadAll(root / "movements"), "SaveScored");
    EXPECT_LE(posted, static_cast<size_t>(rows));
    db::SetSaleDb(nullptr);
    fs::remove_all(root);
  }
}

}  // namespace
}  // namespace zavropos::pay::testing
