// The bill rows in sale.db: one finished bill per transaction, saved by one writer thread on a
// connection of its own, in the order the bills were finished.
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/hung_bill.h"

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

Result<bool> StoredRowsAreThisBill(db::Conn& conn, const model::SaleData& bill,
                                   const model::PayData& pay) {
  const std::string flowNo = flowNoOf(bill, pay);
  auto rows = conn.Select<model::TRmPayflow>(
      "select * from t_rm_payflow where flow_no = ? order by flow_id, com_no", {flowNo});
  if (!rows.ok()) return rows.status();
  auto lines = conn.Select<model::TRmSaleflow>(
      "select * from t_rm_saleflow where flow_no = ? order by flow_id, com_no", {flowNo});
  if (!lines.ok()) return lines.status();
  // Amounts go through the column's affinity (a whole 3.0 comes back as 3): equal to the cent.
  auto same = [](double a, double b) { return std::fabs(a - b) < 0.005; };
  if (rows->size() != pay.PayList.size() || lines->size() != bill.SaleList.size()) return false;
  for (size_t i = 0; i < rows->size(); ++i) {
    const model::TRmPayflow& s = (*rows)[i];
    const model::TRmPayflow& p = pay.PayList[i];
    if (s.FlowId != p.FlowId || s.PayWay != p.PayWay || !same(s.PayAmount, p.PayAmount) ||
        !same(s.SaleAmount, p.SaleAmount) || s.OperId != p.OperId || s.OperDate != p.OperDate ||
        s.SellWay != p.SellWay || s.CashierNo != p.CashierNo) {
      return false;
    }
  }
  for (size_t i = 0; i < lines->size(); ++i) {
    const model::TRmSaleflow& s = (*lines)[i];
    const model::SaleFlow& l = bill.SaleList[i];
    if (s.FlowId != l.FlowId || s.ItemNo != l.ItemNo || !same(s.SaleQnty, l.SaleQnty) ||
        !same(s.SaleMoney, l.SaleMoney) || s.OperId != l.OperId || s.OperDate != l.OperDate) {
      return false;
    }
  }
  return true;
}

Status SaveBillRows(db::Conn& conn, const model::SaleData& bill, const model::PayData& pay) {
  const std::string flowNo = flowNoOf(bill, pay);
  // Every settlement sums by cashier: a bill without one would be in none of them.
  auto noCashier = [](const std::string& id) { return id.empty(); };
  bool cashierMissing = false;
  for (const auto& p : pay.PayList)
    cashierMissing = cashierMissing || noCashier(p.OperId) || noCashier(p.CashierNo);
  for (const auto& l : bill.SaleList) cashierMissing = cashierMissing || noCashier(l.OperId);
  return conn.Transaction([&](db::Conn& tx) -> Status {
    // No unique key guards the flow number: a bill already stored is recognised by its rows.
    auto have = tx.QueryValue("select 1 from t_rm_payflow where flow_no = ? limit 1", {flowNo});
    if (!have.ok()) return have.status();
    if (!std::holds_alternative<std::monostate>(*have)) {
      auto mine = StoredRowsAreThisBill(tx, bill, pay);
      if (!mine.ok()) return mine.status();
      // The same bill replayed from the journal after its save had committed.
      if (*mine) {
        logger::Info("单号[%s]已保存到sale.db,不再保存", flowNo);
        return Status();
      }
      return Status::Error(
          logger::Format("单号[%s]已被另一张小票使用,本单未保存,已留在待保存记录中!", flowNo));
    }
    if (cashierMissing) {
      return Status::Error(logger::Format("单号[%s]没有收银员,不能保存到sale.db!", flowNo));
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
    // The held bill it was recalled from goes with it: stored once, as this bill.
    if (!bill.TakenHoldNo.empty()) return sale::DeleteHeldRows(tx, bill.TakenHoldNo);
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
    if (st.ok() && !bill.TakenHoldNo.empty()) sale::ReleaseHold(bill.TakenHoldNo);
    if (!st.ok()) {
      logger::Error("单号[%s]保存数据到sale.db出错:%+v", flowNo, WithStack(st));
      // A bill refused for what it is gets its own reason; a failing database the plain notice.
      const bool refused = st.message().rfind("单号[" + flowNo + "]", 0) == 0;
      if (NotifyCashier) {
        NotifyCashier(refused ? st.message() : logger::Format("单号[%s]保存到sale.db失败!", flowNo));
      }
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
