// The mapper's operations on every record of sale.db, compiled once.
#include "zavropos/app/common/utils/db/record_instances.h"

#define ZAVRO_SALE_DB_RECORD(EXTERN, R)                                                        \
  static_assert(::zavropos::db::detail::OneOf<R>(                                              \
                    std::type_identity<::zavropos::model::SaleDbTables>{}),                    \
                "not a record of sale.db");                                                    \
  ZAVRO_DB_RECORD(EXTERN, R)

ZAVRO_SALE_DB_RECORDS(ZAVRO_SALE_DB_RECORD, )

#define ZAVRO_COUNT_RECORD(EXTERN, R) +1
static_assert(ZAVRO_SALE_DB_RECORDS(ZAVRO_COUNT_RECORD, ) ==
                  std::tuple_size_v<::zavropos::model::SaleDbTables>,
              "every record of sale.db is listed");
