// The cloud flavour's completion: the lines of the saved bill carry the cloud identifiers of their
// brand, class and salesperson as item.db holds them, 0 where it holds none.
#include <filesystem>

#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/pay/completion_test_support.h"

namespace zavropos::pay::testing {
namespace {

namespace fs = std::filesystem;

class CloudCompletionTest : public CompletionTestBase {
 protected:
  void SetUp() override {
    CompletionTestBase::SetUp();
    auto item = db::ItemDb();
    for (const std::string& sql :
         {model::CreateTableSql<model::TBdItemBrand>(), model::CreateTableSql<model::TbdItemCls>(),
          model::CreateTableSql<model::TRmSaleman>()})
      ASSERT_TRUE(item->Exec(sql).ok());
    ASSERT_TRUE(
        item->Exec("insert into t_bd_item_brand (item_brand, PkId) values ('B1', 11)").ok());
    ASSERT_TRUE(
        item->Exec("insert or replace into t_bd_item_cls (item_clsno, PKId) values ('01', 21)")
            .ok());
    ASSERT_TRUE(
        item->Exec("insert into t_rm_saleman (branch_no, sale_id, PkId) values ('0001', 'S1', 31)")
            .ok());
    gvar::CurProductType.Set("3");
  }
  void TearDown() override {
    gvar::CurProductType.Set("1");
    CompletionTestBase::TearDown();
  }

  // A cloud bill of two lines, the second of a brand item.db lacks, paid in cash and saved: the
  // ids of its stored lines in order.
  std::vector<std::vector<int64_t>> PaidIds() {
    BillOf(10);
    WithPayment([](InPayment p) {
      for (const char* brand : {"b1", "B9"}) {
        model::SaleFlow l;
        l.ItemNo = "X";
        l.ItemBrand = brand;
        l.ItemClsNo = "01";
        l.SaleMan = "S1";
        l.SaleQnty = 1;
        l.SalePrice = l.SourcePrice = l.SaleMoney = 5;
        p.Bill.SaleList.push_back(l);
      }
    });
    model::ResultData r = PayKey("rmb", "10");
    EXPECT_EQ(r.Code, 200) << r.Msg;
    Writer().Drain();
    auto rows = db::SaleDb()->Query(
        "select BrandPkId as b, ClsPkId as c, SaleManPkId as s from t_rm_saleflow "
        "order by flow_id");
    std::vector<std::vector<int64_t>> out;
    if (!rows.ok()) return out;
    for (const auto& row : *rows)
      out.push_back({std::get<int64_t>(row.at("b")), std::get<int64_t>(row.at("c")),
                     std::get<int64_t>(row.at("s"))});
    return out;
  }
  std::string ErrorLog() {
    std::string all;
    for (const auto& e : fs::directory_iterator(dir_ / "Log")) {
      if (e.path().filename().string().rfind("Error", 0) == 0) all += ReadAll(e.path());
    }
    return all;
  }
};

TEST_F(CloudCompletionTest, TheLinesCarryTheIdsOfTheirBrandClassAndSalesperson) {
  EXPECT_EQ(PaidIds(), (std::vector<std::vector<int64_t>>{{11, 21, 31}, {0, 21, 31}}));
}

TEST_F(CloudCompletionTest, AFailedLookUpIsLoggedLeavesItsIdsAtZeroAndTheBillIsSaved) {
  ASSERT_TRUE(db::ItemDb()->Exec("drop table t_bd_item_brand").ok());
  EXPECT_EQ(PaidIds(), (std::vector<std::vector<int64_t>>{{0, 21, 31}, {0, 21, 31}}));
  EXPECT_NE(ErrorLog().find("根据销售列表获取商品品牌信息出错!"), std::string::npos);
}

}  // namespace
}  // namespace zavropos::pay::testing
