// The promotion, member and gift tables of item.db written and read back through SQL and through
// JSON (the goods and till tables are in roundtrip_item_test.cpp).
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

constexpr size_t kAll = std::tuple_size_v<model::ItemDbTables>;

TEST_F(SchemaTest, EveryPlanAndMemberRecordOfItemDbTravelsThroughSqlUnchanged) {
  forEachIn<kFirstPlanTable, kAll>(
      std::type_identity<model::ItemDbTables>{},
      [&]<class R>(std::type_identity<R>) { expectSqlRoundTrip<R>(*itemDb); });
}

TEST_F(SchemaTest, EveryPlanAndMemberRecordOfItemDbTravelsThroughJsonUnchangedInItsKeyOrder) {
  forEachIn<kFirstPlanTable, kAll>(
      std::type_identity<model::ItemDbTables>{},
      [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
}

}  // namespace
}  // namespace zavropos::dataexchange
