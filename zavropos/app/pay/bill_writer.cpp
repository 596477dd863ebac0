// The bill rows in sale.db: one finished bill per transaction, saved by one writer thread on a
// connection of its own, in the order the bills were finished.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"

namespace zavropos::pay {
namespace {

std::string flowNoOf(const model::SaleData& bill, const model::PayData& pay) {
  if (!pay.PayList.empty() && !pay.PayList[0].FlowNo.empty()) return pay.PayList[0].FlowNo;
  if (!bill.SaleList.empty() && !bill.SaleList[0].FlowNo.empty()) return bill.SaleList[0].FlowNo;
  return pay.FlowNo;
}

bool busy(const Status& st) {
  const std::string& m = st.message();
  return m.find("database is locked") != std::string::npos ||
         m.find("database table is locked") != std::string::npos ||
         m.find("busy") != std::string::npos;
}

}  // namespace

Status SaveBillRows(db::Conn& conn, const model::SaleData& bill, const model::PayData& pay) {
  const std::string flowNo = flowNoOf(bill, pay);
  return conn.Transaction([&](db::Conn& tx) -> Status {
    // No unique key guards the flow number: a bill already stored is recognised by its rows.
    auto have = tx.QueryValue("select 1 from t_rm_payflow where flow_no = ? limit 1", {flowNo});
    if (!have.ok()) return have.status();
    if (!std::holds_alternative<std::monostate>(*have)) {
      logger::Info("单号[%s]已保存到sale.db,不再保存", flowNo);
      return Status();
    }
    if (!bill.SaleList.empty()) {
      logger::Info("单号[%s]保存销售流水到sale.db开始", bill.SaleList[0].FlowNo);
      for (const model::SaleFlow& line : bill.SaleList) {
        model::TRmSaleflow row = line;
        if (line.StockType == "B") {
          row.ItemBarcode.clear();
          row.ProduceDate.clear();
          row.ValidDate.clear();
        }
        row.ComNo = 0;
        if (Status st = tx.Insert(row); !st.ok()) return st;
        Fault("between-inserts");
      }
      logger::Info("单号[%s]保存销售流水到sale.db结束", bill.SaleList[0].FlowNo);
    }
    logger::Info("单号[%s]保存付款流水到sale.db开始", flowNo);
    for (const model::TRmPayflow& p : pay.PayList) {
      model::TRmPayflow row = p;
      if (Status st = tx.Insert(row); !st.ok()) return st;
    }
    logger::Info("单号[%s]保存付款流水到sale.db结束", flowNo);
    return Status();
  });
}

struct BillWriter::State {
  Options options;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::pair<model::SaleData, model::PayData>> queue;
  bool running = false;  // a bill is being saved
  bool stop = false;
  std::vector<Done> handled;
  int busyRetries = 0;
  std::shared_ptr<db::Database> db;
  std::thread thread;

  // The connection opens on first use, so a writer made before sale.db exists still works; a
  // new working folder (tests) gets a new connection.
  Status open() {
    if (db && db->Path() == gvar::SaleDbPath()) return Status();
    db.reset();
    auto d = db::Database::Open(gvar::SaleDbPath(), db::Options{true, 1});
    if (!d.ok()) return d.status();
    db = *d;
    return Status();
  }

  bool saveOne(const model::SaleData& bill, const model::PayData& pay) {
    const std::string flowNo = flowNoOf(bill, pay);
    Status st;
    auto pause = options.firstPause;
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
      st = open();
      if (st.ok()) st = db->With([&](db::Conn& c) { return SaveBillRows(c, bill, pay); });
      if (st.ok()) Fault("after-commit");
      if (st.ok() || !busy(st) || attempt == options.attempts) break;
      logger::Trace("单号[%s]保存时sale.db忙,%d毫秒后第%d次重试", flowNo, pause.count(), attempt + 1);
      {
        std::lock_guard lock(mu);
        ++busyRetries;
      }
      std::this_thread::sleep_for(pause);
      pause *= 2;
    }
    if (!st.ok()) {
      logger::Error("单号[%s]保存数据到sale.db出错:%+v", flowNo, WithStack(st));
      if (NotifyCashier) NotifyCashier(logger::Format("单号[%s]保存到sale.db失败!", flowNo));
    } else if (Status rm = RemovePending(flowNo); !rm.ok()) {
      logger::Error("单号[%s]待保存记录删除出错:%+v", flowNo, rm);
    } else {
      Fault("after-removal");
    }
    if (UploadAfterSave) UploadAfterSave();
    return st.ok();
  }

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return stop || !queue.empty(); });
      if (queue.empty()) return;
      auto job = std::move(queue.front());
      queue.pop_front();
      running = true;
      lock.unlock();
      const bool ok = saveOne(job.first, job.second);
      lock.lock();
      running = false;
      handled.push_back({flowNoOf(job.first, job.second), ok});
      cv.notify_all();
    }
  }
};

BillWriter::BillWriter() : BillWriter(Options{}) {}

BillWriter::BillWriter(Options options) : s_(std::make_unique<State>()) {
  s_->options = options;
  s_->thread = std::thread([s = s_.get()] { s->loop(); });
}

BillWriter::~BillWriter() {
  {
    std::lock_guard lock(s_->mu);
    s_->stop = true;
  }
  s_->cv.notify_all();
  s_->thread.join();
}

void BillWriter::Enqueue(model::SaleData bill, model::PayData pay) {
  {
    std::lock_guard lock(s_->mu);
    s_->queue.emplace_back(std::move(bill), std::move(pay));
  }
  s_->cv.notify_all();
}

void BillWriter::Drain() {
  std::unique_lock lock(s_->mu);
  s_->cv.wait(lock, [&] { return s_->queue.empty() && !s_->running; });
}

std::vector<BillWriter::Done> BillWriter::Handled() {
  std::lock_guard lock(s_->mu);
  return s_->handled;
}

int BillWriter::BusyRetries() {
  std::lock_guard lock(s_->mu);
  return s_->busyRetries;
}

BillWriter& Writer() {
  // Never destroyed: a bill still queued at exit keeps its pending record for the next start.
  static BillWriter* writer = new BillWriter();
  return *writer;
}

Outcome SaveSaleOrderToSqlite(model::SaleData bill, model::PayData pay) {
  if (gfunc::CurSaleParams.Load()->studydisplay) return Outcome::Ok();
  Writer().Enqueue(std::move(bill), std::move(pay));
  return Outcome::Ok();
}

}  // namespace zavropos::pay
