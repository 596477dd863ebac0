// The start-up's steps on the shared services.
#include "zavropos/app/initialize/startup_steps.h"

#include <filesystem>
#include <memory>

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/connection.h"
#include "zavropos/app/common/gfunc/funckeys.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::initialize::steps {

void CatchPanic(int kind, const std::function<void()>& body) { gfunc::CatchPanic(kind, body); }

void TestConnection() { (void)gfunc::TestConnection(); }

namespace {

// A second start-up keeps the handle already open: tasks of the first may be using it.
Status openOnce(std::shared_ptr<db::Database> (*get)(), void (*set)(std::shared_ptr<db::Database>),
                const std::string& path) {
  if (get()) return Status();
  auto opened = db::OpenDB(path);
  if (!opened.ok()) return opened.status();
  set(*opened);
  return Status();
}

}  // namespace

Status OpenItemDb() { return openOnce(&db::ItemDb, &db::SetItemDb, gvar::ItemDbPath()); }
Status OpenSaleDb() {
  // Opening writes the file (its journal mode): a damaged one is kept as the check found it.
  if (std::string fault = gvar::SaleDbFault.Get(); !fault.empty()) return Status::Error(fault);
  return openOnce(&db::SaleDb, &db::SetSaleDb, gvar::SaleDbPath());
}
void InitHotKey() { gfunc::InitHotKey(); }
void LoadBankInfo() { gfunc::LoadBankInfo(); }

void ReadProxy() {
  if (!std::filesystem::exists(gvar::ItemDbPath())) return;
  auto db = db::OpenDB(gvar::ItemDbPath());
  if (!db.ok()) {
    logger::Error("打开数据库[%s]出错:%+v", gvar::ItemDbPath(), db.status());
    return;
  }
  auto rows = (*db)->Query(
      "select sys_var_id, sys_var_value from t_sys_system where sys_var_id = 'http_wgc_proxy'");
  if (!rows.ok()) return;
  for (const auto& row : *rows) {
    auto id = row.find("sys_var_id");
    auto value = row.find("sys_var_value");
    if (id != row.end() && db::ValueText(id->second) == "http_wgc_proxy") {
      http::SetHttpProxy(value == row.end() ? "" : db::ValueText(value->second));
    }
  }
}

void ReadAiSettings() {
  if (auto ai = gfunc::FindPosParam("ai_balance_type"); ai && ai->size() >= 2) {
    AiBalanceType.Set(ai->rfind("SF", 0) == 0 ? "SF" : "YY");
  }
  DoubleModule = gfunc::FindPosParam("double_module").value_or("") == "1";
}

void KeepPendingUpdate(const UpdateCheck& check) { PendingUpdate.Set(check); }

}  // namespace zavropos::initialize::steps

namespace zavropos::initialize {

void ReadBranchValues() {
  auto db = db::ItemDb();
  if (!db) return;
  auto name = db->QueryValue("select branch_name from t_bd_branch_info where branch_no = ?",
                             {gvar::CurBranchNo.Get()});
  if (name.ok() && !std::holds_alternative<std::monostate>(*name)) {
    gvar::CurBranchName.Set(db::ValueText(*name));
  }
  auto store = db->QueryValue("select pos_store from t_sys_pos_status where pos_id = ?",
                              {gvar::CurPosNo.Get()});
  if (store.ok() && !std::holds_alternative<std::monostate>(*store)) {
    gvar::CurPosStore.Set(db::ValueText(*store));
  }
}

}  // namespace zavropos::initialize
