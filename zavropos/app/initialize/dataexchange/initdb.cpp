// The creation task: item.db, the device catalogue, then sale.db, under DbMutex.
#include "zavropos/app/initialize/dataexchange/initdb.h"

#include <condition_variable>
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

namespace {

// The creation tasks still running, for WaitInitDb.
struct Creations {
  std::mutex mu;
  std::condition_variable ended;
  int running = 0;
};
// Never destroyed: a detached task may still end while the process exits.
Creations& creations() {
  static Creations* c = new Creations;
  return *c;
}

}  // namespace

bool WaitInitDb(std::chrono::milliseconds limit) {
  Creations& c = creations();
  std::unique_lock lock(c.mu);
  return c.ended.wait_for(lock, limit, [&] { return c.running == 0; });
}

Status InitDb(TaskGuard guard) {
  {
    std::lock_guard lock(creations().mu);
    ++creations().running;
  }
  std::thread([guard = std::move(guard)] {
    // Counted as ended on every way out, a fault too.
    struct Ended {
      ~Ended() {
        {
          std::lock_guard lock(creations().mu);
          --creations().running;
        }
        creations().ended.notify_all();
      }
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
