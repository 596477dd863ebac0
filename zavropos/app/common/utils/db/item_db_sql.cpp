// The mapper's operations on the item.db records that record_instances.h names, compiled once.
#include "zavropos/app/common/utils/db/record_instances.h"

#define ZAVRO_ITEM_DB_RECORD(EXTERN, R)                                                        \
  static_assert(::zavropos::db::detail::OneOf<R>(                                              \
                    std::type_identity<::zavropos::model::ItemDbTables>{}),                    \
                "not a record of item.db");                                                    \
  ZAVRO_DB_RECORD(EXTERN, R)

ZAVRO_ITEM_DB_RECORDS(ZAVRO_ITEM_DB_RECORD, )
