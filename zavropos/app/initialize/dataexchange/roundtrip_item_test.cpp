// Every record type of item.db written and read back through SQL and through JSON (one file, so
// the filled records and their comparisons are compiled once for both).
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

TEST_F(SchemaTest, EveryItemDbRecordTravelsThroughSqlUnchanged) {
  forEach(std::type_identity<model::ItemDbTables>{},
          [&]<class R>(std::type_identity<R>) { expectSqlRoundTrip<R>(*itemDb); });
}

TEST_F(SchemaTest, EveryItemDbRecordTravelsThroughJsonUnchangedInItsKeyOrder) {
  forEach(std::type_identity<model::ItemDbTables>{},
          [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
}

}  // namespace
}  // namespace zavropos::dataexchange
