// The creation task: item.db, the device catalogue, then sale.db, under DbMutex.
#include "zavropos/app/initialize/dataexchange/initdb.h"

#include <exception>
#include <thread>

#include "zavropos/app/common/gfunc/running_count.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::dataexchange {

namespace {

// The item.db steps; false at the first failure, which ends them.
bool initItemDb() {
  if (Status st = CreateItemDb(nullptr); !st.ok()) {
    logger::Error("CreateItemDb err: %s", st);
    return false;
  }
  auto version = db::GetUserVersion("item");
  if (!version.ok()) {
    logger::Error("GetUserVersion err: %s", version.status());
    return false;
  }
  if (Status st = UpdateItemDb(*version, nullptr); !st.ok()) {
    logger::Error("UpdateItemDb err: %s", st);
    return false;
  }
  initPosDevice();
  return true;
}

}  // namespace

void RunInitDb() {
  std::lock_guard lock(DbMutex);
  logger::Trace("InitDb...begin");
  initItemDb();
  if (std::string fault = CheckSaleDb(); !fault.empty()) {
    gvar::SaleDbFault.Set(fault);
    logger::Error("sale.db已损坏,保持原样,不再写入:%s %s", gvar::SaleDbPath(), fault);
    return;
  }
  if (Status st = CreateSaleDb(); !st.ok()) {
    logger::Error("CreateSaleDb err: %s", st);
    return;
  }
  auto version = db::GetUserVersion("sale");
  if (!version.ok()) {
    logger::Error("GetUserVersion err: %s", version.status());
    return;
  }
  if (Status st = UpdateSaleDb(*version); !st.ok()) {
    logger::Error("UpdateSaleDb err: %s", st);
    return;
  }
  logger::Trace("InitDb...end");
}

namespace {

// The creation tasks still running, for WaitInitDb. Never destroyed: a detached task may still
// end while the process exits.
gfunc::RunningCount& creations() {
  static gfunc::RunningCount* c = new gfunc::RunningCount;
  return *c;
}

}  // namespace

bool WaitInitDb(std::chrono::milliseconds limit) { return creations().WaitFor(limit); }

Status InitDb(TaskGuard guard) {
  creations().Begin();
  std::thread([guard = std::move(guard)] {
    // Counted as ended on every way out, a fault too.
    struct Ended {
      ~Ended() { creations().End(); }
    } ended;
    if (guard) {
      guard(RunInitDb);
      return;
    }
    try {
      RunInitDb();
    } catch (const std::exception& e) {
      logger::Error("InitDb failed: %s", e.what());
    }
  }).detach();
  return Status();
}

}  // namespace zavropos::dataexchange
