// The creation task: item.db, the device catalogue, then sale.db, under DbMutex.
#include "zavropos/app/initialize/dataexchange/initdb.h"

#include <exception>
#include <thread>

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

Status InitDb(TaskGuard guard) {
  std::thread([guard = std::move(guard)] {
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
