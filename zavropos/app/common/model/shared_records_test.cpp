// The shared bill records: new-bill defaults, line identifiers, the plan emptiness test, the
// download counter and the restart argument.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/cloud_bill_records.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/main_param.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/write_counter.h"

namespace zavropos::model {
namespace {

// Values such as "PLU", "9999", 1.0f and -1 are not what zero initialisation gives, so a lost
// default in either builder shows up here. The exact float comparisons hold because 0 and 1 have
// exact binary forms.
TEST(SharedRecordsTest, ANewBillStartsAsTheSaleCoreExpects) {
  SaleData bill = NewSaleData();
  EXPECT_EQ(bill.PosState, "PLU");
  EXPECT_EQ(bill.CurSaleWay, "A");
  EXPECT_EQ(bill.GuideSaleDiscount, 1.0f);
  EXPECT_EQ(bill.CounterNo, "9999");
  EXPECT_EQ(bill.PayDataFlag, 0);
  EXPECT_TRUE(bill.SaleList.empty());
  EXPECT_EQ(bill.TotalAmt, 0.0f);

  PayData pay = NewPayData();
  EXPECT_EQ(pay.ReturnALLPayIndex, -1);
  EXPECT_TRUE(pay.CertUseNum.empty());
  EXPECT_EQ(pay.Caller, 0);
  EXPECT_FALSE(pay.IsBusy);
}

TEST(SharedRecordsTest, LineIdentifiers) {
  EXPECT_TRUE(SaleFlow::IsEmptyGuid(SaleFlow::EmptyGuid()));
  Uuid a = SaleFlow::NewGuid();
  EXPECT_FALSE(SaleFlow::IsEmptyGuid(a));
  EXPECT_NE(a, SaleFlow::NewGuid());
}

TEST(SharedRecordsTest, APlanIsEmptyOnlyWhenEverythingIsZeroOrAbsent) {
  TRmPlanMasterExtend plan;
  EXPECT_TRUE(plan.IsEmpty());
  plan.ListItem.emplace();  // present, holding nothing
  EXPECT_FALSE(plan.IsEmpty());
  // A fresh record for each condition, so that a single change decides the answer: here one string
  // in a list of the nested PlanModel.
  TRmPlanMasterExtend deep;
  deep.PlanModel.ExtItems.push_back("I1");
  EXPECT_FALSE(deep.IsEmpty());
  TRmPlanMasterExtend timed;
  timed.PlanModel.BuyStartTime = TimePoint(std::chrono::seconds(1));
  EXPECT_FALSE(timed.IsEmpty());
}

TEST(SharedRecordsTest, TheDownloadCounterCountsInItsUnit) {
  struct Case {
    const char* unit;
    size_t bytes;
    float expect;
  };
  // Only the exact units "M" and "K" scale the count: 3072 bytes in "K" add 3072 / 1024 = 3. Any
  // other text, "MB" included, counts plain bytes.
  for (const Case& c : {Case{"M", 2 * 1048576, 2.0f}, Case{"K", 3072, 3.0f}, Case{"", 100, 100.0f},
                        Case{"MB", 1048576, 1048576.0f}, Case{"B", 10, 10.0f}}) {
    UpdateCallBackParam progress;
    progress.Unit = c.unit;
    progress.Name = "ZavroPOS.zip";
    // Starting at 1 tells adding from overwriting: the "K" case must end at 1 + 3 = 4.
    progress.Current = 1;
    std::vector<UpdateCallBackParam> reports;
    // The counter updates the caller's own record, which is read again below, so that record must
    // outlive the counter. The callback gets its own copy and may move from it.
    WriteCounter counter{progress, [&](UpdateCallBackParam p) { reports.push_back(std::move(p)); }};
    std::string chunk(c.bytes, 'x');
    // Write returns the number of bytes taken, not the amount in the unit.
    EXPECT_EQ(counter.Write(chunk), c.bytes);
    EXPECT_EQ(progress.Current, 1 + c.expect) << c.unit;
    EXPECT_EQ(progress.Msg, "ZavroPOS.zip下载中...");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Current, progress.Current);
  }
  UpdateCallBackParam quiet;
  // A null callback is accepted: the bytes are still counted, 3 for "abc" with no unit set.
  WriteCounter noReport{quiet, nullptr};
  EXPECT_EQ(noReport.Write("abc"), 3u);
  EXPECT_EQ(quiet.Current, 3.0f);
}

TEST(SharedRecordsTest, TheRestartArgumentAndTheProgressRecordTravelByFieldName) {
  EXPECT_EQ(ToJsonText(MainParam{true}), R"({"CanStartNewPro":true})");
  MainParam back;
  ASSERT_TRUE(FromJsonText(R"({"CanStartNewPro":true})", back).ok());
  EXPECT_TRUE(back.CanStartNewPro);
  UpdateCallBackParam p;
  p.Total = 1.5f;
  // The whole text is compared, so the order of the fields is fixed too, and empty strings and
  // zeros are written out, not left out.
  EXPECT_EQ(ToJsonText(p),
            R"({"FuncCode":"","CallerId":"","ExecCode":"","Msg":"","ExecStatus":"","Id":"",)"
            R"("Name":"","Total":1.5,"Current":0,"Unit":"","LockNo":"","CurrVersion":""})");
}

TEST(SharedRecordsTest, ACloudBillTravelsByFieldNameWithItsLinesAndNoItemParts) {
  CyBillData bill;
  bill.BillNo = "00010001";
  // 12.5 has an exact binary form, so the float prints as "-12.5" without stray digits.
  bill.SaleMoney = -12.5f;
  bill.SaleFlows.resize(1);
  bill.SaleFlows[0].HexItemId = "-1f";
  bill.PayFlows.resize(1);
  bill.PayFlows[0].PayCardNo = "WX_4200";
  Json j = ToJson(bill);
  EXPECT_EQ(j["BillNo"], "00010001");
  EXPECT_EQ(j["SaleMoney"].dump(), "-12.5");
  EXPECT_TRUE(j["SaleFlows"][0]["ItemDetails"].is_null());
  EXPECT_EQ(j["PayFlows"][0]["PayCardNo"], "WX_4200");

  CyBillData back;
  ASSERT_TRUE(FromJson(j, back).ok());
  // at(0) throws if the list came back empty, where operator[] would read past its end.
  EXPECT_EQ(back.SaleFlows.at(0).HexItemId, "-1f");
  EXPECT_FALSE(back.SaleFlows.at(0).ItemDetails.has_value());

  Json empty = ToJson(CyBillData{});
  // An empty list travels as "[]", not as null.
  EXPECT_EQ(empty["SaleFlows"].dump(), "[]");
  EXPECT_EQ(ToJson(CyExceptionLog{}).size(), 6u);
  EXPECT_EQ(ToJson(CyPosAccont{}).begin().key(), "Id");
}

}  // namespace
}  // namespace zavropos::model
