// Pieces shared by the creation and upgrade of both files (not part of the package's interface).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace zavropos::dataexchange::internal {

// An index the sale screen's lookups need on a table whose declaration we do not own.
struct ExtraIndex {
  std::string_view table;
  std::string_view name;
  std::string_view columns;
};

// Each table's creation statement followed by its own and the extra indexes, in list order.
template <class... R>
std::vector<CreateStatement> statementsOf(std::type_identity<std::tuple<R...>>,
                                          const std::vector<ExtraIndex>& extra) {
  std::vector<CreateStatement> out;
  auto add = [&]<class T>(std::type_identity<T>) {
    std::string table(model::Describe<T>::table);
    out.push_back({table, model::CreateTableSql<T>()});
    for (auto& sql : model::CreateIndexSqls<T>()) out.push_back({table, std::move(sql)});
    for (const auto& ix : extra) {
      if (ix.table != table) continue;
      out.push_back({table, "CREATE INDEX IF NOT EXISTS " + model::QuoteName(ix.name) + " ON " +
                                model::QuoteName(table) + " (" + std::string(ix.columns) + ")"});
    }
  };
  (add(std::type_identity<R>{}), ...);
  return out;
}

// Runs the creation statements in one transaction on `handle`; logs the first failure with its
// table and returns it.
Status runCreation(db::Database& handle, const std::vector<CreateStatement>& statements);

// Runs the upgrade statements in one transaction on `handle`; logs the first failure with its
// statement and returns it.
Status runUpgrade(db::Database& handle, const std::vector<std::string>& statements);

// Whether `table` has `column`, comparing names regardless of ASCII case as SQLite does. A failed
// query counts as not found.
bool hasColumn(db::Database& handle, std::string_view table, std::string_view column);

}  // namespace zavropos::dataexchange::internal
