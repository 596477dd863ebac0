// Every record type of item.db written and read back through SQL.
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

TEST_F(SchemaTest, EveryItemDbRecordTravelsThroughSqlUnchanged) {
  forEach(std::type_identity<model::ItemDbTables>{},
          [&]<class R>(std::type_identity<R>) { expectSqlRoundTrip<R>(*itemDb); });
}

}  // namespace
}  // namespace zavropos::dataexchange
