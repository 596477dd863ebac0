// The completion's tests: the payment core's fixture with sale.db ready for the payment rows, the
// completion bound over the test's own printer and member service, and what the cashier is shown
// recorded.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/completion_standins.h"
#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::testing {

// A printer that prints nothing and has no drawer.
class SilentPrinter : public IReceiptPrinter {
 public:
  void PrintCommon(const std::string&, model::SaleData*, model::PayData*,
                   model::BillPayFlowItem*) override {}
  void OpenCashBox() override {}
};

inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class CompletionTestBase : public PayTest {
 protected:
  void SetUp() override {
    PayTest::SetUp();
    BindOver(std::make_unique<SilentPrinter>());
  }
  void TearDown() override {
    Writer().Drain();
    FaultPoint = nullptr;
    PayTest::TearDown();
  }

  // Binds the completion over `printer` and `members` (where given; else the member service bound
  // before), with the program's own cloud commit, on a sale.db that takes the payment rows.
  void BindOver(std::unique_ptr<IReceiptPrinter> printer,
                std::unique_ptr<IBillMembers> members = nullptr) {
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("ALTER TABLE t_rm_payflow ADD voucher_hexid varchar(30) default('')")
                    .ok());
    ReceiptPrinter.Set(std::move(printer));
    if (members) BillMembers.Set(std::move(members));
    CloudCommit.ResetForTest();
    Completion.ResetForTest();
    NotifyCashier = [this](const std::string& t) {
      std::lock_guard lock(shownMu_);
      shown_.push_back(t);
    };
    Completion.Set(NewCompletion());
    BindCompletionStandIns();
  }

  int64_t Count(const std::string& table, const std::string& flowNo) {
    auto v =
        db::SaleDb()->QueryValue("select count(*) from " + table + " where flow_no = ?", {flowNo});
    return v.ok() ? std::get<int64_t>(*v) : -1;
  }
  std::vector<std::string> Shown() {
    std::lock_guard lock(shownMu_);
    return shown_;
  }
  void ForgetShown() {
    std::lock_guard lock(shownMu_);
    shown_.clear();
  }
  // Everything the hourly sale-line files hold.
  std::string HourlyLines() {
    std::string all;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(gvar::DataBakDir(), ec))
      if (e.path().string().ends_with(" saleflow.txt")) all += ReadAll(e.path());
    return all;
  }

 private:
  std::mutex shownMu_;
  std::vector<std::string> shown_;
};

}  // namespace zavropos::pay::testing
