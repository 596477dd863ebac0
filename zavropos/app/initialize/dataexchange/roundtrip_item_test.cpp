// The goods, prices, till and operator tables of item.db written and read back through SQL and
// through JSON (one file, so the filled records and their comparisons are compiled once for both;
// the promotion and member tables are in roundtrip_plan_member_test.cpp).
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

TEST_F(SchemaTest, EveryGoodsAndTillRecordOfItemDbTravelsThroughSqlUnchanged) {
  forEachIn<0, kFirstPlanTable>(
      std::type_identity<model::ItemDbTables>{},
      [&]<class R>(std::type_identity<R>) { expectSqlRoundTrip<R>(*itemDb); });
}

TEST_F(SchemaTest, EveryGoodsAndTillRecordOfItemDbTravelsThroughJsonUnchangedInItsKeyOrder) {
  forEachIn<0, kFirstPlanTable>(std::type_identity<model::ItemDbTables>{},
                                [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
}

}  // namespace
}  // namespace zavropos::dataexchange
