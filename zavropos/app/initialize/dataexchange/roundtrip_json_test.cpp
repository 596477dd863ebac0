// Every record type of item.db written and read back through JSON.
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

TEST_F(SchemaTest, EveryItemDbRecordTravelsThroughJsonUnchangedInItsKeyOrder) {
  forEach(std::type_identity<model::ItemDbTables>{},
          [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
}

}  // namespace
}  // namespace zavropos::dataexchange
