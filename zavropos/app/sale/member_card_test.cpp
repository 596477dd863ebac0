// The local member look-up by card id, on a real item.db.
#include <gmock/gmock.h>

#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/sale_test_support.h"

namespace zavropos::sale::testing {
namespace {

TEST_F(SaleTest, GetSingleVipCardReadsTheMembersOfACardId) {
  // Without the member table the read fails: no member, no fault.
  EXPECT_TRUE(iSaleCommon->GetSingleVipCard("C1").empty());

  auto db = ItemDbHandle();
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE((*db)->Exec(model::CreateTableSql<model::TRmVipInfo>()).ok());
  for (auto [id, no] : {std::pair{"C1", "V001"}, {"C2", "V002"}}) {
    model::TRmVipInfo m;
    m.CardId = id;
    m.CardNo = no;
    ASSERT_TRUE((*db)->Upsert(m).ok());
  }
  struct Row {
    std::string cardId;
    std::vector<std::string> cardNos;
  } rows[] = {{"C1", {"V001"}}, {"c2", {"V002"}}, {"C3", {}}, {"", {}}, {"C1' or '1'='1", {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cardId);
    std::vector<std::string> found;
    for (const auto& m : iSaleCommon->GetSingleVipCard(row.cardId)) found.push_back(m.CardNo);
    EXPECT_EQ(found, row.cardNos);
  }
}

}  // namespace
}  // namespace zavropos::sale::testing
