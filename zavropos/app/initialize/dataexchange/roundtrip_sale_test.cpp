// Every record type of sale.db, and the narrower ones, written and read back through SQL; those
// and every shared record through JSON (one file, so the filled records and their comparisons are
// compiled once for both).
#include "gtest/gtest.h"
#include "zavropos/app/initialize/dataexchange/schema_test_util.h"

namespace zavropos::dataexchange {
namespace {

TEST_F(SchemaTest, EverySaleDbAndNarrowRecordTravelsThroughSqlUnchanged) {
  forEach(std::type_identity<model::SaleDbTables>{},
          [&]<class R>(std::type_identity<R>) { expectSqlRoundTrip<R>(*saleDb); });
  forEach(std::type_identity<OtherTableRecords>{},
          [&]<class R>(std::type_identity<R>) { expectSqlRoundTrip<R>(fileOf<R>()); });
}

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
