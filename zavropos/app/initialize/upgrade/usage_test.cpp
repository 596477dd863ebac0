// The daily usage report over a real sale.db and the fake maker service, at a set clock.
#include "zavropos/app/initialize/upgrade/usage.h"

#include <gmock/gmock.h>

#include <thread>

#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"

namespace zavropos::upgrade {
namespace {

using Json = nlohmann::ordered_json;

// Each test fills t_pos_func with Count, calls SendFunc and then looks at two things: what the
// fake service received and which rows Days still finds.
class UsageTest : public gfunc::ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    // The fake has to exist before the config is written, because its address, public key and IV
    // go into it.
    fake_ = std::make_unique<fakes::MakerServiceFake>();
    WriteConfig(Json{{"MakerServiceBase", fake_->BaseUrl()},
                     {"MakerPublicKey", fake_->PublicKeyPem()},
                     {"MakerServiceIV", fake_->Iv()}}
                    .dump());
    fake_->SetReply("api/SendFunc", R"({"Code":"0","Msg":"ok"})");
  }

  // Adds one row for a day and function; the machine, till and product fields are the same for
  // each row, so only the day, function, hits and branch tell rows apart.
  void Count(const std::string& day, const std::string& func, int hits,
             const std::string& branch = "0001") {
    model::TPosFunc row;
    row.OperDate = day;
    row.ProductType = "1";
    row.ID = "M1";
    row.BranchNo = branch;
    row.PosNo = "0101";
    row.ProductID = "1";
    row.FuncId = func;
    row.FuncName = "名称" + func;
    row.HitNum = hits;
    row.ComFlag = "0";
    ASSERT_TRUE(db::SaleDb()->Insert(row).ok());
  }

  // Gives the rows left as "2024-03-18/plu"; the sort by day and function keeps the exact list
  // comparisons stable.
  std::vector<std::string> Days() {
    auto rows = db::SaleDb()->Select<model::TPosFunc>(
        "select * from t_pos_func order by oper_date, func_id", {});
    std::vector<std::string> out;
    for (const auto& r : *rows) out.push_back(r.OperDate + "/" + r.FuncId);
    return out;
  }

  std::unique_ptr<fakes::MakerServiceFake> fake_;
};

// The fixture's clock stands at 2024-03-18.
TEST_F(UsageTest, YesterdaysCountsGoInOneReportAndOnlyTodaysRowsStay) {
  // One row older than yesterday, two of yesterday from different branches and one of today: the
  // first must vanish unsent, the next two share one report, the last must stay.
  Count("2024-03-16", "a", 1);
  Count("2024-03-17", "plu", 5, "0001");
  Count("2024-03-17", "tot", 2, "0002");
  Count("2024-03-18", "plu", 7);
  SendFunc();
  auto requests = fake_->Requests();
  ASSERT_EQ(requests.size(), 1u);
  const Json& r = requests[0].record;
  EXPECT_THAT(requests[0].RecordKeys(),
              ::testing::ElementsAre("OperDate", "ProductType", "ID", "BranchNo", "PosNo",
                                     "ProductID", "Data"));
  EXPECT_EQ(r["OperDate"], "2024-03-17");
  EXPECT_EQ(r["BranchNo"], "0001") << "the header is the first row's";
  ASSERT_EQ(r["Data"].size(), 2u);
  EXPECT_EQ(r["Data"][0]["FuncId"], "plu");
  EXPECT_EQ(r["Data"][0]["HitNum"], 5);
  EXPECT_EQ(r["Data"][1]["FuncName"], "名称tot");
  EXPECT_THAT(Days(), ::testing::ElementsAre("2024-03-18/plu"));

  SendFunc();  // a second login the same day finds nothing
  EXPECT_EQ(fake_->Requests().size(), 1u);
}

TEST_F(UsageTest, NoRowOfYesterdaySendsAndDeletesNothing) {
  // The row of 2024-03-16 would be cleared after a successful report, so its survival shows that
  // the delete is not reached without one.
  Count("2024-03-16", "a", 1);
  Count("2024-03-18", "b", 1);
  SendFunc();
  EXPECT_TRUE(fake_->Requests().empty());
  EXPECT_THAT(Days(), ::testing::ElementsAre("2024-03-16/a", "2024-03-18/b"));
  EXPECT_THAT(Log("Trace"), ::testing::HasSubstr("SendFunc没有需要上传的数据"));
}

TEST_F(UsageTest, AReportTheServiceDidNotTakeIsSentAgainLater) {
  Count("2024-03-17", "plu", 5);
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // The lambdas reach fake_ through the fixture when they run, so they act on the new fake that
  // the loop has just made.
  const Case cases[] = {
      {"status 500", [&] { fake_->FailWith(fakes::Failure::ErrorStatus, 500); }},
      {"refused code", [&] { fake_->SetReply("api/SendFunc", R"({"Code":"1","Msg":"no"})"); }},
      {"reply that does not open", [&] { fake_->SetRawReply("api/SendFunc", "garbage"); }},
  };
  for (const auto& c : cases) {
    // A new fake per case starts with no requests and no earlier failure setting, and the config
    // must follow it. The row is inserted only once, so it has to outlive each case in turn.
    fake_ = std::make_unique<fakes::MakerServiceFake>();
    WriteConfig(Json{{"MakerServiceBase", fake_->BaseUrl()},
                     {"MakerPublicKey", fake_->PublicKeyPem()},
                     {"MakerServiceIV", fake_->Iv()}}
                    .dump());
    c.arrange();
    SendFunc();
    EXPECT_EQ(fake_->Requests().size(), 1u) << c.name;
    EXPECT_THAT(Days(), ::testing::ElementsAre("2024-03-17/plu")) << c.name;
  }
  fake_->Stop();
  SendFunc();
  EXPECT_THAT(Days(), ::testing::ElementsAre("2024-03-17/plu")) << "service down";

  fake_ = std::make_unique<fakes::MakerServiceFake>();
  WriteConfig(Json{{"MakerServiceBase", fake_->BaseUrl()},
                   {"MakerPublicKey", fake_->PublicKeyPem()},
                   {"MakerServiceIV", fake_->Iv()}}
                  .dump());
  // This reply has no Msg; Code "0" alone is enough for the rows to be cleared.
  fake_->SetReply("api/SendFunc", R"({"Code":"0"})");
  SendFunc();
  EXPECT_EQ(fake_->Requests().size(), 1u);
  EXPECT_TRUE(Days().empty());
}

TEST_F(UsageTest, TwoLoginsAtOnceSendOneReport) {
  Count("2024-03-17", "plu", 5);
  // The hanging service keeps the first call inside its request, and so holding the lock, while
  // the second one runs.
  fake_->FailWith(fakes::Failure::Hang);
  std::thread a([] { SendFunc(); });
  ASSERT_TRUE(fake_->WaitForRequests(1, std::chrono::seconds(5)));
  std::thread b([] { SendFunc(); });
  // Joined before Release, so the second call has to return while the first still waits for its
  // reply.
  b.join();
  fake_->Release();
  a.join();
  EXPECT_EQ(fake_->Requests().size(), 1u);
}

}  // namespace
}  // namespace zavropos::upgrade
