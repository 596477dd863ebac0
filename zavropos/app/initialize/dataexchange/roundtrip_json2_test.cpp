// Every record type of sale.db and every shared record written and read back through JSON.
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

TEST_F(SchemaTest, EverySaleDbAndSharedRecordTravelsThroughJsonUnchangedInItsKeyOrder) {
  forEach(std::type_identity<model::SaleDbTables>{},
          [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
  forEach(std::type_identity<OtherTableRecords>{},
          [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
  forEach(std::type_identity<SharedRecords>{},
          [&]<class R>(std::type_identity<R>) { expectJsonRoundTrip<R>(); });
}

}  // namespace
}  // namespace zavropos::dataexchange
