// The upsert clause of the merge, and the cloud client's two deletes.
#include "zavropos/app/initialize/dataexchange/merge.h"

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange {
namespace detail {

Result<std::shared_ptr<db::Database>> OpenItemDbForMerge() {
  return db::OpenDB(gvar::ItemDbPath());
}

}  // namespace detail

void DelItemDbOfPkId(const std::vector<int64_t>& ids) {
  if (ids.empty()) return;
  auto itemDb = db::ItemDb();
  if (!itemDb) {
    logger::Error("同步删除商品出错:%s", "item.db未打开");
    return;
  }
  // In slices well inside SQLite's limit on bound values.
  constexpr size_t kSlice = 1000;
  for (size_t from = 0; from < ids.size(); from += kSlice) {
    std::string sql = "DELETE FROM t_bd_item_info WHERE PkId IN (";
    db::Args args;
    for (size_t i = from; i < ids.size() && i < from + kSlice; ++i) {
      sql += i > from ? ", ?" : "?";
      args.emplace_back(ids[i]);
    }
    sql += ")";
    if (auto r = itemDb->Exec(sql, args); !r.ok()) {
      logger::Error("同步删除商品出错:%s", r.status());
      return;
    }
  }
}

void DelPluKey() {
  auto itemDb = db::ItemDb();
  if (!itemDb) {
    logger::Error("删除畅销商品出错:%s", "item.db未打开");
    return;
  }
  if (auto r = itemDb->Exec("DELETE FROM t_sys_plukey WHERE item_type != '1'"); !r.ok()) {
    logger::Error("删除畅销商品出错:%s", r.status());
  }
}

}  // namespace zavropos::dataexchange
