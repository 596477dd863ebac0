// The log printer of records: field names with "%+v", secrets masked, nesting.
#include <string>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/common/utils/logger/format.h"

namespace zavropos::model {
namespace {

TEST(RecordFormatTest, PlusVerbWritesFieldNamesAndPlainVerbOnlyValues) {
  TSysSystem row{"pos_max_sale_qty", "999", true};
  EXPECT_EQ(logger::Format("%+v", row),
            "{SysVarId:pos_max_sale_qty SysVarValue:999 IsChanged:true}");
  EXPECT_EQ(logger::Format("%v", row), "{pos_max_sale_qty 999 true}");
  // "%s" gives the same form as "%v", and the Chinese text in front of the verb must come through
  // unchanged.
  EXPECT_EQ(logger::Format("参数%s", row), "参数{pos_max_sale_qty 999 true}");
}

TEST(RecordFormatTest, SecretsAreMaskedWhateverTheVerb) {
  TSysOperator op;
  op.OperId = "1001";
  op.OperPw = "s3cret";
  op.ConfirmPw = "other";
  for (const char* verb : {"%v", "%+v", "%s"}) {
    std::string text = logger::Format(verb, op);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("other"), std::string::npos) << text;
    // Finding 1001 proves that the record was really printed, so the passwords are absent because
    // of the mask and not because the text is empty.
    EXPECT_NE(text.find("1001"), std::string::npos);
    EXPECT_NE(text.find("******"), std::string::npos);
  }
  TRmVipInfo vip;
  vip.Pass = "123456";
  EXPECT_EQ(logger::Format("%+v", vip).find("123456"), std::string::npos);
}

TEST(RecordFormatTest, NestedRecordsListsAndMapsFollowTheSameForm) {
  SaleFlow line;
  line.ItemNo = "I1";
  line.SaleQnty = 0.1f;
  line.ItemName = "苹果";
  std::string text = logger::Format("%+v", line);
  // Position 0 shows that the inherited record comes first, in braces of its own inside the
  // line's. Empty texts leave nothing after the colon, as in "FlowNo:", and 0.1f prints as 0.1.
  EXPECT_EQ(text.find("{TRmSaleflow:{ComNo:0 FlowNo: FlowId:0 BranchNo: ItemNo:I1 SaleQnty:0.1 "),
            0u)
      << text;
  // The brace before ItemName closes the inherited part; the line's own fields follow it one level
  // up.
  EXPECT_NE(text.find("} ItemName:苹果 "), std::string::npos);
  EXPECT_NE(text.find("TotPlan:[] "), std::string::npos);

  PayData pay = NewPayData();
  pay.CertUseNum = {{"A", 1}, {"B", 2}};
  pay.DisableFunc = {"rmb", "sav"};
  text = logger::Format("%+v", pay);
  EXPECT_NE(text.find("DisableFunc:[rmb sav]"), std::string::npos) << text;
  EXPECT_NE(text.find("CertUseNum:map[A:1 B:2]"), std::string::npos);
  // No statement above sets this field, so the -1 comes with the record NewPayData returns.
  EXPECT_NE(text.find("ReturnALLPayIndex:-1"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::model
