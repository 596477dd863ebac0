// The mapper's operations on the records that many translation units read and write are compiled
// once per record family (item_db_sql.cpp, sale_db_sql.cpp); every other translation unit only
// calls them. A record missing here still works everywhere: it is compiled where it is used.
#pragma once

#include <span>
#include <tuple>
#include <string_view>
#include <type_traits>
#include <vector>

#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"

// The declarations (EXTERN = extern) or the definitions (EXTERN empty) of one record's operations.
#define ZAVRO_DB_RECORD(EXTERN, R)                                                             \
  EXTERN template struct ::zavropos::db::detail::RecordSql<R>;                                 \
  EXTERN template zavropos::Result<std::vector<R>> zavropos::db::Conn::Select<R>(          \
      std::string_view, const ::zavropos::db::Args&);                                          \
  EXTERN template zavropos::Status zavropos::db::Conn::Insert<R>(R&);                       \
  EXTERN template zavropos::Status zavropos::db::Conn::InsertBatch<R>(std::span<R>);        \
  EXTERN template zavropos::Status zavropos::db::Conn::InsertMissing<R>(                    \
      std::span<const R>);                                                                     \
  EXTERN template zavropos::Status zavropos::db::Conn::Upsert<R>(const R&);                 \
  EXTERN template zavropos::Status zavropos::db::Conn::UpsertBatch<R>(std::span<const R>);

// The records of item.db that several translation units use (item_db_sql.cpp).
#define ZAVRO_ITEM_DB_RECORDS(X, EXTERN)                                                       \
  X(EXTERN, ::zavropos::model::TBdItemInfo)                                                    \
  X(EXTERN, ::zavropos::model::TBdItemBarcode)                                                 \
  X(EXTERN, ::zavropos::model::TBdBranchInfo)                                                  \
  X(EXTERN, ::zavropos::model::TBdPaymentInfo)                                                 \
  X(EXTERN, ::zavropos::model::TSysOperator)                                                   \
  X(EXTERN, ::zavropos::model::TRmFunction)                                                    \
  X(EXTERN, ::zavropos::model::TPosDevice)                                                     \
  X(EXTERN, ::zavropos::model::TSysCmDatapic)                                                  \
  X(EXTERN, ::zavropos::model::TPubPlanMaster)                                                 \
  X(EXTERN, ::zavropos::model::TRmPlanMaster)                                                  \
  X(EXTERN, ::zavropos::model::TRmVipInfo)

// Every record of sale.db (sale_db_sql.cpp).
#define ZAVRO_SALE_DB_RECORDS(X, EXTERN)                                                       \
  X(EXTERN, ::zavropos::model::TRmSaleflow)                                                    \
  X(EXTERN, ::zavropos::model::TRmPayflow)                                                     \
  X(EXTERN, ::zavropos::model::TRmVipAcclist)                                                  \
  X(EXTERN, ::zavropos::model::TRmHungbill)                                                    \
  X(EXTERN, ::zavropos::model::TRmHungflow)                                                    \
  X(EXTERN, ::zavropos::model::TRmPosAccount)                                                  \
  X(EXTERN, ::zavropos::model::TRmOperatorLog)                                                 \
  X(EXTERN, ::zavropos::model::TPosFunc)                                                       \
  X(EXTERN, ::zavropos::model::WxsfRewardLose)                                                 \
  X(EXTERN, ::zavropos::model::TWxLotteryHis)

namespace zavropos::db::detail {
// True when R is one of the family's records (the instantiation files check their lists).
template <class R, class... T>
constexpr bool OneOf(std::type_identity<std::tuple<T...>>) {
  return (std::is_same_v<R, T> || ...);
}
}  // namespace zavropos::db::detail

ZAVRO_ITEM_DB_RECORDS(ZAVRO_DB_RECORD, extern)
ZAVRO_SALE_DB_RECORDS(ZAVRO_DB_RECORD, extern)
