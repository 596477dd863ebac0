// The steps of the start-up that reach the shared services: the guard, the connection test, the
// databases, the function keys, the pay-service information and the values read from item.db.
#pragma once

#include <functional>

#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/initialize/initialize.h"

namespace zavropos::initialize::steps {

// Runs body under the panic guard of `kind`.
void CatchPanic(int kind, const std::function<void()>& body);

// The shared connection test (guarded, through the loaded proxy setting); sets IsOnline.
void TestConnection();

// Opens item.db (sale.db) for the rest of the run unless it is open already.
Status OpenItemDb();
Status OpenSaleDb();

// The function keys from item.db; the pay-service information's load (on its own task, with
// its retries).
void InitHotKey();
void LoadBankInfo();

// ai_balance_type and double_module from the till parameters.
void ReadAiSettings();
// HttpProxy from the system parameter http_wgc_proxy of item.db, when the file exists.
void ReadProxy();
// Keeps the updater's answer for the update.
void KeepPendingUpdate(const UpdateCheck& check);

}  // namespace zavropos::initialize::steps
