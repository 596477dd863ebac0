// The imports of downloaded tables into item.db. Each takes the path of a downloaded database
// file and the full-download flag. It first reads every table it imports from the file (a file
// that cannot be read, or holds a view or trigger, changes nothing); then, in one transaction on
// one connection, runs the full download's deletes, merges each table and copies the breakpoint
// the file carries, committing only when every part succeeded. Its course goes to the logs
// (counts and no-data lines to the trace log, failures to the error log). The file is removed on
// every path. Only one import runs at a time (the download's import gate).
#pragma once

#include <string>

#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::dataexchange {

// What became of an import, for the download's progress only.
enum class ImportOutcome { Imported, NoData, Failed };

// Base tables.
ImportOutcome ImportSysParm(const std::string& path, bool isGetAll);
ImportOutcome ImportPosInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportCashierInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportBranchInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportBaseCode(const std::string& path, bool isGetAll);
ImportOutcome ImportPaymentInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportItemInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportBranchItemInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportItemCls(const std::string& path, bool isGetAll);
ImportOutcome ImportItemBarcode(const std::string& path, bool isGetAll);
ImportOutcome ImportPromotionInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportItemComb(const std::string& path, bool isGetAll);
ImportOutcome ImportItemElement(const std::string& path, bool isGetAll);
ImportOutcome ImportItemKitchenPrint(const std::string& path, bool isGetAll);

// Member, promotion-plan, invoice and picture tables.
ImportOutcome ImportVipTypeInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportVipSavePaySet(const std::string& path, bool isGetAll);
ImportOutcome ImportVipBirthdayPlanInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportVipSpecPrice(const std::string& path, bool isGetAll);
ImportOutcome ImportAwardInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportVipPlusInfo(const std::string& path, bool isGetAll);
ImportOutcome ImportVipSaveSet(const std::string& path, bool isGetAll);
ImportOutcome ImportPubPlan(const std::string& path, bool isGetAll);
ImportOutcome ImportInvoice(const std::string& path, bool isGetAll);
ImportOutcome ImportDataPicInfo(const std::string& path);

// Seeds the 71 fixed promotion-rule rows into t_pub_plan_rule, in order, stopping at the first
// statement that fails (logged "写入t_pub_plan_rule数据出错%+v"). With a handle (the cloud client's
// temporary database) all in one transaction; without one on item.db, each row by itself.
void InsertPlanRule(db::Database* handle);

// The same on a connection, inside the caller's transaction (a savepoint of its own).
Status InsertPlanRuleOn(db::Conn& conn);

}  // namespace zavropos::dataexchange
