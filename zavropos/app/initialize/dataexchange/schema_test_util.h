// The fixture of the schema tests (tests only): both files created once by the creation task,
// the lists of record types, and the round-trip checks every record type goes through.
#pragma once
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "zavropos/app/common/model/item_db_tables.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/main_param.h"
#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/record_test_util.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/t_printer_parameters.h"
#include "zavropos/app/common/model/t_sys_pos_status.h"
#include "zavropos/app/common/model/write_counter.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/initdb_test_util.h"

namespace zavropos::dataexchange {

namespace fs = std::filesystem;

using model::testing::Differences;
using model::testing::Filled;
using model::testing::JsonKeys;
using model::testing::Over;

// The record types that map tables, besides those in the creation lists.
using OtherTableRecords = std::tuple<model::CySysSystem, model::CyTSysPluKey, model::SaleFlow>;

// Every record type that travels as JSON.
using SharedRecords =
    std::tuple<model::SaleData, model::SaleFlow, model::PayData, model::HungInfo,
               model::TRmTendVipInfo, model::TRmVipdayItemcls, model::TRmGzcustomer,
               model::TWxsfPayList, model::SavCardAddAmtDTO, model::AutoExecData,
               model::TRmPlanMasterExtend, model::PlanMaster, model::TRmPlanGift,
               model::TRmPlanSave, model::PalnBarCode, model::TRmPlanExceptGoods, model::GroupModel,
               model::MainParam, model::UpdateCallBackParam, model::TPrinterParameters>;

template <class... T, class F>
void forEach(std::type_identity<std::tuple<T...>>, F&& fn) {
  (fn(std::type_identity<T>{}), ...);
}

// forEach over the types at positions [Begin, End) only: a long list's checks split over
// translation units that compile side by side.
template <size_t Begin, size_t End, class... T, class F>
void forEachIn(std::type_identity<std::tuple<T...>>, F&& fn) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if constexpr (I >= Begin && I < End) fn(std::type_identity<T>{});
        }(),
        ...);
  }
  (std::index_sequence_for<T...>{});
}

// Where the item.db list is split between its two round-trip files: the goods, prices, till and
// operator tables before, the promotion, member and gift tables from here.
inline constexpr size_t kFirstPlanTable = 30;

class SchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    workDir = testing::FreshWorkDir("schema");
    RunInitDb();
    auto item = db::OpenDB(gvar::ItemDbPath());
    auto sale = db::OpenDB(gvar::SaleDbPath());
    ASSERT_TRUE(item.ok() && sale.ok());
    itemDb = *item;
    saleDb = *sale;
  }
  static void TearDownTestSuite() {
    itemDb.reset();
    saleDb.reset();
    fs::remove_all(workDir);
  }

  template <class R>
  static db::Database& fileOf() {
    bool inSale = false;
    forEach(std::type_identity<model::SaleDbTables>{}, [&]<class T>(std::type_identity<T>) {
      inSale = inSale || model::Describe<T>::table == model::Describe<R>::table;
    });
    return inSale ? *saleDb : *itemDb;
  }

  static inline fs::path workDir;
  static inline std::shared_ptr<db::Database> itemDb;
  static inline std::shared_ptr<db::Database> saleDb;
};

// Writes a fully set record and reads it back: every stored field comes back the same.
template <class R>
void expectSqlRoundTrip(db::Database& db) {
  const std::string table(model::Describe<R>::table);
  ASSERT_TRUE(db.Exec("delete from " + model::QuoteName(table)).ok());
  R a = Filled<R>();
  Status st = db.Insert(a);
  ASSERT_TRUE(st.ok()) << table << ": " << st.message();
  auto rows = db.Select<R>("select * from " + model::QuoteName(table));
  ASSERT_TRUE(rows.ok()) << table;
  ASSERT_EQ(rows->size(), 1u) << table;
  EXPECT_EQ(Differences(a, rows->front(), Over::Sql), std::vector<std::string>{}) << table;
  ASSERT_TRUE(db.Exec("delete from " + model::QuoteName(table)).ok());
}

// Writes a fully set record as JSON text and reads it back: every JSON field the same, the keys in
// declaration order.
template <class R>
void expectJsonRoundTrip() {
  R a = Filled<R>(3);
  model::Json j = model::ToJson(a);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, JsonKeys<R>()) << typeid(R).name();
  R b{};
  Status st = model::FromJsonText(model::ToJsonText(a), b);
  EXPECT_TRUE(st.ok()) << typeid(R).name() << ": " << st.message();
  EXPECT_EQ(Differences(a, b, Over::Json), std::vector<std::string>{}) << typeid(R).name();
}

}  // namespace zavropos::dataexchange
