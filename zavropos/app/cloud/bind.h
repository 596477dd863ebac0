// The cloud platform's client joined to the program: its session behind the sale core's cloud
// role, its bill commits behind the payment core's, and its start-up behind the initialisation's.
#pragma once

#include <string>
#include <utility>

namespace zavropos::cloud {

// The cloud flavour's start-up: the handshake address and the identity from config.json, the
// connection test on a task, item.db and sale.db opened when not yet open, the function keys, the
// bank settings and the AI task. Fails with "打开数据库item.db错误!" or "打开数据库sale.db错误!".
std::pair<bool, std::string> CyInitBaseData();

// Tests: blocks until the tasks the start-up began have ended.
void WaitStartupTasksForTest();

// Installs the platform's side of the cloud login and the cloud flavour's start-up, for every
// flavour (the back-office flavour never reaches them). The session (PlatformCloud, session.h),
// the bill commits (PlatformCommit, bills.h) and the exchange (TransDataCyImpl, trans_data.h)
// are bound by the program's binding table.
void BindCloud();

}  // namespace zavropos::cloud
