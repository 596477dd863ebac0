// The completion of a covered bill. Its record in the journal is written with the filled lines
// and rows before the first effect outside the till, and each outside stage is marked begun and
// done there, so a crash at any moment leaves the bill either in sale.db or finishable at the next
// start without moving money twice.
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/sale/hung_bill.h"

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/cashbox/cashbox.h"
#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/pay/impl.h"

namespace zavropos::pay {
namespace {

bool cloud() { return gvar::CurProductType.Get() == "3"; }

// The unfinished records the start-up left for the sale screen, oldest first, and the flow number
// of the one now in payment. Its number was reserved before the counter moved past it, so the
// bill after it takes the counter as it stands.
std::mutex RestoreLock;
std::vector<std::string> LeftAtStart;
std::string RestoredFlowNo;

bool takeRestored(const std::string& flowNo) {
  std::lock_guard lock(RestoreLock);
  if (flowNo.empty() || flowNo != RestoredFlowNo) return false;
  RestoredFlowNo.clear();
  return true;
}

bool moreLeft() {
  std::lock_guard lock(RestoreLock);
  return !LeftAtStart.empty();
}
bool training() { return gfunc::CurSaleParams.Load()->studydisplay; }

// Whether a bill's points go out to the member service at all: the cloud flavour's member roles
// keep no points orders, and without the service's merchant id nothing is posted.
bool pointsGoOut() {
  if (cloud()) return false;
  auto merchant = gfunc::ToInt64(SysParam("Cloud_merchantId_bak"));
  return merchant.second.ok() && merchant.first != 0;
}

void show(const std::string& text) {
  if (!text.empty() && NotifyCashier) NotifyCashier(text);
}

// The function-use names of the tender keys.
std::string usageName(std::string funcId) {
  for (char& c : funcId) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, std::string> names = {
      {"qpay", "澜岳Pay"}, {"crd", "其它扫码付"}, {"hxq", "优惠券"}, {"rmb", "现金支付"},
      {"sav", "会员支付"}, {"wxf", "微信"},       {"zfb", "支付宝"}};
  auto it = names.find(funcId);
  return it == names.end() ? "其它付款" : it->second;
}

struct Filled {
  std::vector<CyCommitPayRequestItem> commitItems;
  std::vector<CommitReturnPayBySourceOrderRequestSaleItem> returnLines;
};

// The fields only a finished bill has, on the lines and rows of the bill in payment.
Filled fill(model::SaleData& bill, model::PayData& pay, const std::string& flowNo) {
  Filled out;
  const std::string billDate = gfunc::FormatLayout(gfunc::GetDefDateTime(), "%Y-%m-%d %H:%M:%S");
  const std::string shiftDate = gfunc::FormatLayout(gfunc::GetShiftDateTime(), "%Y-%m-%d %H:%M:%S");
  const std::string saleMan = bill.SaleMan;
  const std::string cardId = bill.CurVipData.CardId;
  const std::string cardNo = cardId.empty() ? "" : bill.CurVipData.CardNo;
  const std::string memberId = cardId;
  auto op = gvar::CurOperator.Get();
  const std::string operId = op ? op->OperId : gvar::CurOperId.Get();
  const int64_t operPkId = op ? op->PkId : 0;
  const std::string branch = gvar::CurBranchNo.Get(), till = gvar::CurPosNo.Get();
  const std::string shift = gvar::CurShiftNo.Get(), defMan = gvar::DefaultSaleMan.Get();
  const bool manyMen = PosParam("pos_saleman_more") == "1";
  const bool isCloud = cloud();
  const bool bySheet = bill.CurSaleWay == "B" && (bill.ReturnALL || bill.IsReturnBySheet);
  std::string lastCardNo;
  for (size_t i = 0; i < bill.SaleList.size(); ++i) {
    model::SaleFlow& l = bill.SaleList[i];
    if (l.CounterNo.empty()) l.CounterNo = bill.CounterNo.empty() ? "9999" : bill.CounterNo;
    if (l.SaleMan.empty()) l.SaleMan = saleMan.empty() ? defMan : saleMan;
    if (!manyMen && i > 0 && l.SaleMan != bill.SaleList[0].SaleMan)
      l.SaleMan = bill.SaleList[0].SaleMan;
    if (l.OperDate.empty()) l.OperDate = billDate;
    if (l.BranchNo.empty()) l.BranchNo = branch;
    l.OperId = operId;
    l.FlowNo = flowNo;
    l.FlowId = static_cast<float>(i + 1);
    l.ShiftDate = shiftDate;
    l.ShiftNo = l.RealShiftNo = shift;
    l.PosId = till;
    l.ComFlag = "0";
    if (l.SaleMoney != 0 && l.SellWay == "C") l.SellWay = "A";
    if (l.Discount == 0) l.Discount = 1;
    if (l.CardId.empty() && !cardId.empty()) l.CardId = cardId;
    if (l.CardNo.empty() && !cardNo.empty()) l.CardNo = cardNo;
    lastCardNo = l.CardNo;
    l.OperPkId = operPkId;
    if (isCloud && bySheet)
      out.returnLines.push_back({l.CyLineId != 0 ? l.CyLineId : static_cast<int64_t>(l.OldFlowId),
                                 static_cast<float>(l.SaleQnty)});
  }
  const auto ways = gfunc::PayWayList.Get();
  for (size_t k = 0; k < pay.PayList.size(); ++k) {
    model::TRmPayflow& p = pay.PayList[k];
    if (p.CounterNo.empty()) p.CounterNo = bill.CounterNo.empty() ? "9999" : bill.CounterNo;
    if (p.SaleMan.empty()) {
      if (!saleMan.empty())
        p.SaleMan = saleMan;
      else if (!isCloud)
        p.SaleMan = defMan;
    }
    if (isCloud && bySheet && !pay.ReturnSrcPayList.empty())
      p.VoucherHexId = pay.ReturnSrcPayList[0].VoucherHexId;
    p.OperDate = billDate;
    if (p.BranchNo.empty()) p.BranchNo = branch;
    p.OperId = operId;
    p.OperPkId = operPkId;
    p.CashierNo = p.OperId;
    p.FlowNo = flowNo;
    p.FlowId = static_cast<float>(k + 1);
    p.ShiftNo = shift;
    p.ShiftDate = shiftDate;
    p.PosId = till;
    p.VipNo = lastCardNo;
    p.ComFlag = "0";
    p.PayFlag = "1";
    for (const model::TBdPaymentInfo& w : ways) {
      if (w.PayWay != p.PayWay) continue;
      p.PayWayPkId = w.PkId;
      if (!w.PayCardType.empty()) p.PayCardType = w.PayCardType;
      if (isCloud && (p.PayWay == "SAV" || w.PayCode == "YHJ" || w.PayCode == "SCO")) {
        auto [id, st] = gfunc::ToInt64(p.CardId);
        out.commitItems.push_back(
            {st.ok() ? id : 0, p.PayWayPkId, p.PayWay, p.PayAmount, p.PayCard});
      }
    }
  }
  (void)memberId;
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

using Ids = std::map<std::string, int64_t>;

// The ids of item.db's rows of R whose `column` is one of `keys`, by that key in lower case, in
// one query; none where it fails (logged after `failure`).
template <class R>
Ids idsByKey(db::Database& item, const std::string& table, const std::string& column,
             const std::set<std::string>& keys, std::string R::*key, int64_t R::*id,
             const char* failure) {
  db::Args args;
  std::string list = "(";
  for (const std::string& k : keys) {
    list += args.empty() ? "?" : ",?";
    args.push_back(k);
  }
  Ids ids;
  auto rows =
      item.Select<R>("select * from " + table + " where " + column + " in " + list + ")", args);
  if (!rows.ok()) {
    logger::Error("%s%+v", failure, rows.status());
    return ids;
  }
  for (const R& r : *rows) ids[lower(r.*key)] = r.*id;
  return ids;
}

// The cloud identifiers of the lines' brands, classes and salespersons, each list of distinct keys
// read from item.db in one query; 0 where no row is found or the query failed (logged).
void cloudIds(std::vector<model::SaleFlow>& lines) {
  std::set<std::string> brands, classes, men;
  for (const model::SaleFlow& l : lines) {
    brands.insert(l.ItemBrand);
    classes.insert(l.ItemClsNo);
    men.insert(l.SaleMan);
  }
  Ids brandIds, clsIds, manIds;
  auto item = db::ItemDb();
  if (item && !lines.empty()) {
    brandIds =
        idsByKey(*item, "t_bd_item_brand", "item_brand", brands, &model::TBdItemBrand::ItemBrand,
                 &model::TBdItemBrand::PkId, "根据销售列表获取商品品牌信息出错!");
    clsIds = idsByKey(*item, "t_bd_item_cls", "item_clsno", classes, &model::TbdItemCls::ItemClsno,
                      &model::TbdItemCls::PKId, "根据销售列表获取商品类别信息出错!");
    manIds = idsByKey(*item, "t_rm_saleman", "sale_id", men, &model::TRmSaleman::SaleId,
                      &model::TRmSaleman::PkId, "根据销售列表获取营业员信息出错!");
  }
  auto id = [](const Ids& ids, const std::string& key) {
    auto it = ids.find(lower(key));
    return it == ids.end() ? int64_t{0} : it->second;
  };
  for (model::SaleFlow& l : lines) {
    l.BrandPkId = id(brandIds, l.ItemBrand);
    l.ClsPkId = id(clsIds, l.ItemClsNo);
    l.SaleManPkId = id(manIds, l.SaleMan);
  }
}

class CompletionImpl final : public ICompletion {
 public:
  bool RowsChanged() override { return JournalRows(); }
  Outcome Abandoned(const std::string& action) override { return EndAbandonedRecord(action); }
  std::string StoredValueRowsFixed() override { return pay::StoredValueRowsFixed(); }
  std::string CommittedRowsFixed() override { return pay::CommittedRowsFixed(); }

  Outcome Complete(const TenderEnd& end) override {
    if (end.State != 2) return closing(end, Outcome{end.Ok, end.Msg});
    Outcome calc = PayCommon->CalcPayAmt();
    if (!calc.ok) return closing(end, Outcome::Fail(calc.msg));
    PayCommon->RefreshPayData();
    if (gfunc::CompareMoney(end.Chg, 0) < 0) {
      bool coupons = false;
      {
        std::lock_guard lock(gvar::BillLock);
        coupons = !SelectedCoupons.empty();
      }
      if (coupons) {
        CallFuncParam shp;
        shp.FuncId = shp.Code = "SHP";
        return PayCommon->inPayment(shp);
      }
      return closing(end, Outcome::Ok(calc.msg));
    }
    auto done = complete(end, calc.msg);
    if (!done) return Outcome::Fail("结算已完成，请勿重复付款！");
    return closing(end, *done);
  }

 private:
  // Steps of a covered bill; nullopt for the refusal of a finished payment (no closing steps).
  std::optional<Outcome> complete(const TenderEnd& end, std::string text) {
    std::string flowNo = end.FlowNo;
    PendingBill rec;
    Filled filled;
    bool finishedAlready = false;
    {
      std::lock_guard lock(gvar::BillLock);
      if (!gvar::PaySaleData || !gvar::PayPayData) return Outcome::Fail(text);
      model::PayData& pay = *gvar::PayPayData;
      if (pay.Caller == 1) flowNo = pay.SavCardAddAmtInfo.FlowNO;
      if (flowNo.empty()) flowNo = pay.FlowNo;
      filled = fill(*gvar::PaySaleData, pay, flowNo);
      finishedAlready = pay.PayFinished;
      rec.Bill = *gvar::PaySaleData;
      rec.Pay = pay;
    }
    if (finishedAlready) {
      logger::Info("结算已完成，请勿重复付款:[%+v]", flowNo);
      return std::nullopt;
    }
    if (cloud()) {
      // Looked up outside the bill's lock; the lines of the bill in payment get the same ids.
      cloudIds(rec.Bill.SaleList);
      std::lock_guard lock(gvar::BillLock);
      if (gvar::PaySaleData && gvar::PaySaleData->SaleList.size() == rec.Bill.SaleList.size()) {
        for (size_t i = 0; i < rec.Bill.SaleList.size(); ++i) {
          model::SaleFlow& l = gvar::PaySaleData->SaleList[i];
          l.BrandPkId = rec.Bill.SaleList[i].BrandPkId;
          l.ClsPkId = rec.Bill.SaleList[i].ClsPkId;
          l.SaleManPkId = rec.Bill.SaleList[i].SaleManPkId;
        }
      }
    }
    rec.FlowNo = flowNo;
    if (auto old = ReadPending(flowNo)) rec.Marks = old->Marks;
    // Restored after a restart: a stage begun and not done was interrupted by the crash.
    const StageMarks entry = rec.Marks;
    auto journal = [&]() -> bool {
      if (Status st = WritePending(rec); !st.ok()) {
        logger::Error("单号[%s]写入待保存记录出错:%+v", flowNo, st);
        return false;
      }
      return true;
    };
    const std::string noJournal = logger::Format("单号[%s]写入待保存记录失败!", flowNo);
    if (!journal()) return Outcome::Fail(noJournal);
    Fault("pending-copy");

    const model::SaleData& bill = rec.Bill;
    const model::PayData& pay = rec.Pay;
    bool ok = true;

    // Hourly logs.
    if (!rec.Marks.LogsDone) {
      if (!(pay.Caller == 1 && cloud())) {
        rec.Marks.LogsBegun = true;
        if (!journal()) return Outcome::Fail(noJournal);
        Fault("before-logs");
        Outcome logs = SaveSaleOrderToFile(bill, pay);
        if (!logs.ok) return Outcome::Fail(logger::Format("单号[%s]写入备份文件失败!", flowNo));
        Fault("after-logs");
      }
      rec.Marks.LogsDone = true;
      if (!journal()) return Outcome::Fail(noJournal);
    }

    // Member points: never blocking; a training bill earns none.
    if (pay.Caller == 0 && bill.VipSaleState && !bill.CurVipData.CardNo.empty() &&
        !rec.Marks.PointsDone && !training()) {
      if (entry.PointsBegun) {
        // A posting that may have reached the member service is asked before it is sent again.
        if (pointsGoOut()) postPoints(bill, pay, flowNo, true);
      } else {
        rec.Marks.PointsBegun = true;
        if (!journal()) return Outcome::Fail(noJournal);
        Fault("before-points");
        postPoints(bill, pay, flowNo);
        Fault("after-points");
      }
      rec.Marks.PointsDone = true;
      if (!journal()) return Outcome::Fail(noJournal);
    }

    // Member recharge: sent again under the same flow number when a crash cut it off.
    if (pay.Caller == 1 && !pay.SavCardAddAmtInfo.FlowNO.empty() && !rec.Marks.RechargeDone) {
      // The recharge goes to the member service with the lines that paid it.
      model::SavCardAddAmtDTO paid = pay.SavCardAddAmtInfo;
      paid.PayInfo = pay.PayList;
      {
        std::lock_guard lock(LastRechargeLock);
        LastRecharge = paid;
      }
      rec.Marks.RechargeBegun = true;
      if (!journal()) return Outcome::Fail(noJournal);
      Fault("before-recharge");
      Outcome r = BillMembers->SetSavCardAddAmtFlow(paid);
      text = r.msg;
      if (!r.ok) return Outcome::Fail(r.msg);
      Fault("after-recharge");
      rec.Marks.RechargeDone = true;
      if (!journal()) return Outcome::Fail(noJournal);
    }

    // Cloud commit.
    const bool bySheet = bill.CurSaleWay == "B" && (bill.ReturnALL || bill.IsReturnBySheet);
    if (cloud() && !rec.Marks.CommitDone &&
        ((!filled.commitItems.empty() && bill.CurSaleWay == "A") || bySheet)) {
      // From the moment it is sent until its answer is read the platform may have taken the
      // money; once it did, no later answer makes that untrue.
      const bool charged = rec.Marks.Charge == CommitCharge::Charged;
      rec.Marks.CommitBegun = true;
      if (!charged) rec.Marks.Charge = CommitCharge::Unknown;
      if (!journal()) return Outcome::Fail(noJournal);
      Fault("before-cloud");
      // A refusal or a failure stays in the record with what it left at the platform.
      auto failed = [&](const CommitAnswer& a) {
        if (!charged) rec.Marks.Charge = a.charge;
        if (!journal()) logger::Error("单号[%s]云平台提交结果未能写入待保存记录", flowNo);
        // Nothing else moves for the bill until the same commit is sent again: the cashier is
        // told to send it.
        if (a.charge == CommitCharge::Unknown) show("云平台提交结果未知,请按确认重试");
        return Outcome::Fail(a.result.msg);
      };
      if (!filled.commitItems.empty() && bill.CurSaleWay == "A") {
        CommitAnswer r = CloudCommit->CommitForePayCharged(flowNo, bill.CurVipData.CardId,
                                                           filled.commitItems, false);
        text = r.result.msg;
        if (!r.result.ok) return failed(r);
      }
      if (bySheet) {
        CommitAnswer r = CloudCommit->CommitReturnPayCharged(
            flowNo, bill.CurVipData.CardId, filled.commitItems, true,
            pay.PayList.empty() ? "" : pay.PayList[0].VoucherNo, filled.returnLines,
            bill.ReturnALL);
        text = r.result.msg;
        if (!r.result.ok) return failed(r);
      }
      Fault("after-cloud");
      rec.Marks.Charge = CommitCharge::Charged;
      rec.Marks.CommitDone = true;
      if (!journal()) return Outcome::Fail(noJournal);
    }
    (void)ok;

    // Finish: the finished copy is in the journal before the save is queued.
    model::SaleData billCopy;
    model::PayData payCopy;
    std::shared_ptr<model::SaleData> cur;
    std::shared_ptr<model::PayData> curPay;
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PayPayData->PayFinished = true;
      billCopy = *gvar::PaySaleData;
      payCopy = *gvar::PayPayData;
    }
    rec.Bill = billCopy;
    rec.Pay = payCopy;
    rec.Finished = true;
    if (training()) {
      RemovePending(flowNo);
    } else {
      if (!journal()) show(noJournal);
      Fault("finished-copy");
      SaveSaleOrderToSqlite(billCopy, payCopy);
    }
    if (!billCopy.IsWRD) PrintOrder(billCopy, payCopy);
    return finish(payCopy, text, takeRestored(flowNo));
  }

  // `resumed`: a killed till had begun the posting, which may have reached the member service.
  void postPoints(const model::SaleData& bill, const model::PayData& pay, const std::string& flowNo,
                  bool resumed = false) {
    // The platform counts a cloud member's points from the bill itself: the till posts none.
    if (cloud()) return;
    const auto& v = bill.CurVipData;
    if (resumed && bill.CurSaleWay == "B") {
      // The points taken back with a return have no order to ask: the cashier checks them.
      std::string t =
          logger::Format("计算销售单[%s]积分保存出错:%s ，请手动积分！", flowNo, "积分结果未知");
      logger::Info("%s", t);
      show(t);
      return;
    }
    if (bill.CurSaleWay == "B" && bill.ReturnALL) {
      BillMembers->RefundSheetScored(bill.ReturnSrcFlowNo, flowNo);
      return;
    }
    auto [points, err] = BillMembers->GetVipCurConsumeAccPos(bill, pay);
    if (!err.empty()) {
      logger::Info("计算销售单[%s]积分出错:%s", flowNo, err);
      return;
    }
    auto merchant = gfunc::ToInt64(SysParam("Cloud_merchantId_bak"));
    if (!merchant.second.ok() || merchant.first == 0) return;
    const double pts = gfunc::Round64(points, 2);
    const double total = gfunc::Round64(bill.TotalAmt, 2);
    PointsAnswer a;
    if (bill.CurSaleWay == "B")
      a = BillMembers->AddScored(flowNo, flowNo, v.CardNo, 105, pts, "", "退货退积分");
    else if (resumed)
      a = BillMembers->ResumeScored(flowNo, flowNo, v.CardNo, total, pts);
    else
      a = BillMembers->SaveScored(flowNo, flowNo, v.CardNo, total, pts);
    if (a.Code == 1000) {
      model::TRmVipAcclist row;
      row.FlowNo = flowNo;
      row.CardId = v.CardNo;
      row.AccNum = static_cast<float>(v.NowAccNum);
      row.CurNum = static_cast<float>(bill.CurSaleWay == "B" ? -pts : pts);
      row.RemainAcc = row.AccNum + row.CurNum;
      row.ResidualAmt = static_cast<float>(gfunc::Round64(v.ResidualAmt, 2));
      row.UseNum = v.UseNum - 1;
      BillMembers->SaveScroeToSqlite(row);
      logger::Info("计算销售单[%s]积分成功！", flowNo);
    } else if (a.Unknown) {
      const std::string t = "积分结果未知,请核对会员积分";
      logger::Info("计算销售单[%s]%s", flowNo, t);
      show(t);
    } else {
      std::string t = logger::Format("计算销售单[%s]积分保存出错:%s ，请手动积分！", flowNo, a.Msg);
      logger::Info("%s", t);
      // The cloud flavour's roles keep no points orders: nothing was refused, nothing to enter.
      if (!cloud()) show(t);
    }
  }

  Outcome finish(model::PayData& payCopy, std::string text, bool restored) {
    Fault("before-next");
    sale::PayCallbacks cb = TakeCallbacks();
    int model = payCopy.PayModel;
    if (model == 1 && payCopy.PayDataFlag == 0) model = 0;
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurSaleData && gvar::CurSaleData != gvar::PaySaleData &&
          gvar::CurSaleData->PosState == "PAY")
        gvar::CurSaleData->PosState = "PLU";
    }
    if (model == 1) {
      {
        std::lock_guard lock(gvar::BillLock);
        if (!gvar::CurPayData || gvar::CurPayData->PayDataFlag == 1) {
          auto p = std::make_shared<model::PayData>();
          p->ReturnALLPayIndex = -1;
          gvar::CurPayData = p;
        }
      }
      if (Status st = gfunc::SetFlowNo(true); !st.ok()) show(st.message());
      if (cb.RefreshSaleAmt) cb.RefreshSaleAmt();
      if (payCopy.PayUIStatus == 1) return PayCommon->closePayUI();
      return Outcome::Ok(text);
    }
    // What a stage had to tell (a recharge's bonus of unknown outcome, say) is shown here, where
    // no answer carries it back to the page.
    show(text);
    if (cb.PayFinished) {
      Outcome next = cb.PayFinished(restored ? 1 : 0);
      if (!next.ok) show(next.msg);
    }
    Outcome closed = PayCommon->closePayUI();
    if (restored && moreLeft()) std::thread([] { ResumePending(); }).detach();
    return closed;
  }

  Outcome closing(const TenderEnd& end, Outcome result) {
    auto table = gvar::PosFuncTable();
    auto it = table.find(usageName(end.FuncId));
    if (!end.FuncId.empty() && it != table.end()) gfunc::WatchFunc(it->second);
    bool reset = false;
    {
      std::lock_guard lock(gvar::BillLock);
      if (end.State == -1 && gvar::PayPayData && gvar::PayPayData->RealAmtPay &&
          gvar::PayPayData->PayList.empty()) {
        gvar::PayPayData->RealAmtPay = false;
        reset = true;
      }
      OnlineCouponBatchDone = false;
    }
    if (reset) {
      PayCommon->CalcPayAmt();
      PayCommon->RefreshPayData();
    }
    int payModel = 0, uiStatus = 0;
    bool quick = false, show = false;
    {
      std::lock_guard lock(gvar::BillLock);
      payModel = gvar::CurPayData ? gvar::CurPayData->PayModel : 0;
      const int flag = gvar::CurSaleData ? gvar::CurSaleData->PayDataFlag : 0;
      uiStatus = gvar::PayPayData ? gvar::PayPayData->PayUIStatus : 0;
      if (gvar::CurPosType.Get() == "D")
        logger::Info("支付逻辑结束。PModel:%d,sPDFlag:%d,UIStatus:%d", payModel, flag, uiStatus);
      quick = payModel == 1 && gvar::PayPayData && gvar::PaySaleData;
      if (quick) {
        if (gvar::CurSaleData && gvar::CurSaleData->PayDataFlag == 0)
          gvar::PayPayData->PayDataFlag = 1;
      }
    }
    if (quick) {
      result = PayCommon->CalcPayAmt();
      {
        std::lock_guard lock(gvar::BillLock);
        if (gvar::PaySaleData) gvar::PaySaleData->PosState = "PAY";
        show = gvar::PayPayData && gvar::PayPayData->PayUIStatus == 0;
      }
      if (show) PayCommon->ShowPayUI();
    }
    return result;
  }
};

// The printing package as the completion's printer.
class PackagePrinter final : public IReceiptPrinter {
 public:
  void PrintCommon(const std::string& printType, model::SaleData* bill, model::PayData* pay,
                   model::BillPayFlowItem* recharge) override {
    com::PrintCommonReQ req;
    req.SaleData = bill;
    req.PayData = pay;
    req.BillPayFlowItem = recharge;
    com::PrintCommon(printType, req);
  }
  void OpenCashBox() override { (void)cashbox::OpenCashBox(); }
  void OpenCashBoxIf(const std::function<bool()>& stillWanted) override {
    (void)cashbox::OpenCashBox(stillWanted);
  }
};

}  // namespace

void PrintOrder(model::SaleData bill, model::PayData pay) {
  if (!sale::PrintReceipts.load() || training()) return;
  IReceiptPrinter* printer = ReceiptPrinter.Get();
  if (!printer) return;
  bool cash = false;
  for (const auto& p : pay.PayList) {
    std::string w = p.PayWay;
    for (char& c : w) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (w == "RMB") cash = true;
  }
  struct Job {
    model::SaleData bill;
    model::PayData pay;
    std::optional<model::BillPayFlowItem> recharge;
    std::string type;
    bool print = true;
  };
  auto job = std::make_shared<Job>();
  if (bill.SaleList.empty() && pay.Caller == 1) {
    const auto& r = pay.SavCardAddAmtInfo;
    if (r.FlowNO.empty()) {
      job->print = false;
    } else {
      model::BillPayFlowItem it;
      it.FlowNo = r.FlowNO;
      it.BranchNo = r.BranchNo;
      it.SaleAmount = it.RealAmt = static_cast<float>(r.PayAmt);
      it.CardNo = r.CardNo;
      it.OperDate = gfunc::CurrentTime();
      it.PayName = "人民币现金";
      it.PayInfo = pay.PayList;
      it.VipName = r.CardName;
      it.Mobile = r.Mobile;
      it.GiveAmt = static_cast<float>(r.SendAmt);
      // The record already holds the balance after its credit.
      it.RemainAmt = static_cast<float>(r.RemainAmt);
      it.AccNum = static_cast<float>(r.AddAcc);
      it.SaleMan = r.SaleId;
      job->recharge = std::move(it);
      job->type = "2";
    }
  } else {
    job->type = "0";
  }
  job->bill = std::move(bill);
  job->pay = std::move(pay);
  auto printedSignal = std::make_shared<std::promise<void>>();
  auto drawerSignal = std::make_shared<std::promise<void>>();
  std::future<void> printed = printedSignal->get_future();
  std::future<void> drawer = drawerSignal->get_future();
  // Still waited for: cleared when the completion goes on without the drawer.
  auto wanted = std::make_shared<std::atomic<bool>>(true);
  // The printer may never answer, nor a supervisor asked for the drawer's right: the job owns its
  // records, and the completion waits only so long.
  std::thread([job, printedSignal, drawerSignal, printer, cash, wanted] {
    if (job->print) {
      if (job->recharge)
        printer->PrintCommon(job->type, nullptr, nullptr, &*job->recharge);
      else
        printer->PrintCommon(job->type, &job->bill, &job->pay, nullptr);
    }
    printedSignal->set_value();
    if (cash) printer->OpenCashBoxIf([wanted] { return wanted->load(); });
    drawerSignal->set_value();
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + PrintWait;
  if (printed.wait_until(deadline) != std::future_status::ready) {
    // The drawer still follows the receipt when the printer answers late.
    logger::Error("单号[%s]小票打印超时", job->pay.FlowNo);
    show("小票打印超时,请检查打印机!");
    return;
  }
  if (drawer.wait_until(deadline) != std::future_status::ready) {
    wanted->store(false);
    logger::Info("单号[%s]开钱箱未获授权,本单不开钱箱", job->pay.FlowNo);
  }
}

std::unique_ptr<ICompletion> NewCompletion() { return std::make_unique<CompletionImpl>(); }

std::unique_ptr<IReceiptPrinter> NewPackagePrinter() { return std::make_unique<PackagePrinter>(); }

void BindCompletion() {
  if (!NotifyCashier) NotifyCashier = [](const std::string& t) { gfunc::ShowMessageText(t); };
}

void ReplayPending() {
  auto saleDb = db::SaleDb();
  if (!saleDb) {
    // Without sale.db nothing can be told saved from unsaved: every record waits.
    logger::Error("%s", "sale.db未打开,待保存单据留待下次启动");
    return;
  }
  RemoveStaleWrites();
  std::vector<std::string> unfinished;
  for (PendingBill& r : ListPending()) {
    auto have =
        saleDb->QueryValue("select 1 from t_rm_payflow where flow_no = ? limit 1", {r.FlowNo});
    if (have.ok() && !std::holds_alternative<std::monostate>(*have)) {
      // Only the record of the bill already stored is done with; another bill under a stored
      // number keeps its record and is refused, in clear, at its save.
      auto mine = saleDb->With([&](db::Conn& c) { return StoredRowsAreThisBill(c, r.Bill, r.Pay); });
      if (mine.ok() && *mine) {
        RemovePending(r.FlowNo);
        continue;
      }
      logger::Error("单号[%s]已被sale.db中另一张小票使用,待保存记录保留", r.FlowNo);
    }
    if (r.Finished) {
      logger::Info("单号[%s]启动时保存到sale.db", r.FlowNo);
      Writer().Enqueue(r.Bill, r.Pay);
    } else if (r.Pay.PayList.empty() && !MoneyStageBegun(r.Marks) &&
               !(OnlineTradeOpen && OnlineTradeOpen(r.FlowNo)) &&
               !(CardRefundOpen && CardRefundOpen(r.FlowNo))) {
      // Left with no payment, nothing moved outside and no online trade the buyer may have paid:
      // the bill was abandoned, not cut off.
      logger::Info("单号[%s]无付款记录,不再恢复", r.FlowNo);
      RemovePending(r.FlowNo);
    } else {
      logger::Info("单号[%s]未结算完成,待销售界面启动时恢复", r.FlowNo);
      unfinished.push_back(r.FlowNo);
    }
  }
  Writer().Drain();
  std::lock_guard lock(RestoreLock);
  LeftAtStart = std::move(unfinished);
}

bool RestorePending() {
  for (;;) {
    std::string flowNo;
    {
      std::lock_guard lock(RestoreLock);
      if (LeftAtStart.empty()) return false;
      flowNo = LeftAtStart.front();
      LeftAtStart.erase(LeftAtStart.begin());
    }
    std::optional<PendingBill> r = ReadPending(flowNo);
    if (!r || r->Finished) continue;
    auto bill = std::make_shared<model::SaleData>(r->Bill);
    auto pay = std::make_shared<model::PayData>(r->Pay);
    // A recalled held bill in payment: its held rows, still stored, stay out of the list.
    if (!bill->TakenHoldNo.empty()) sale::TakeHold(bill->TakenHoldNo);
    // The payment opens again as an ordinary one on this till's screen: nothing of the screen,
    // the busy flag or the keys run at its first start is carried over from before the crash.
    pay->IsBusy = false;
    pay->PayUIStatus = 0;
    pay->PayFinished = false;
    pay->PayModel = 0;
    pay->PayDataFlag = 0;
    pay->FirstExecFunc.clear();
    bill->PayDataFlag = 0;
    bill->PosState = "PAY";
    {
      std::lock_guard lock(gvar::BillLock);
      gvar::PaySaleData = gvar::CurSaleData = bill;
      gvar::PayPayData = gvar::CurPayData = pay;
    }
    std::lock_guard lock(RestoreLock);
    RestoredFlowNo = flowNo;
    return true;
  }
}

bool ResumePending() {
  if (!RestorePending()) return false;
  std::string flowNo;
  {
    std::lock_guard lock(RestoreLock);
    flowNo = RestoredFlowNo;
  }
  SetStartState(1);
  PayCommon->CalcPayAmt();
  Outcome shown = PayCommon->ShowPayUI();
  SetStartState(2);
  if (!shown.ok) logger::Error("单号[%s]恢复结算界面出错:%s", flowNo, shown.msg);
  const std::string text = logger::Format("单号[%s]上次未完成结算,已恢复,请继续结算!", flowNo);
  logger::Info("%s", text);
  show(text);
  return true;
}

bool MoneyStageBegun(const StageMarks& m) { return m.RechargeBegun || m.CommitBegun; }

CommitCharge CommitChargeOf(const std::string& flowNo) {
  std::optional<PendingBill> rec = flowNo.empty() ? std::nullopt : ReadPending(flowNo);
  return rec ? rec->Marks.Charge : CommitCharge::NotBegun;
}

namespace {

// Why the rows the bill's cloud commit carries may not change now, in the words of `charged` or
// `unknown`; empty when they may.
std::string committedRowsFixed(const char* charged, const char* unknown) {
  std::string flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PayPayData) return "";
    const model::PayData& pay = *gvar::PayPayData;
    flowNo = pay.Caller == 1 ? pay.SavCardAddAmtInfo.FlowNO : pay.FlowNo;
  }
  switch (CommitChargeOf(flowNo)) {
    case CommitCharge::Charged:
      return charged;
    case CommitCharge::Unknown:
      return unknown;
    case CommitCharge::NotBegun:
    case CommitCharge::Refused:
      break;
  }
  return "";
}

}  // namespace

std::string StoredValueRowsFixed() {
  return committedRowsFixed("云平台已扣款,不能修改储值卡付款,请继续结算!",
                            "云平台扣款结果未知,不能修改储值卡付款,请继续结算!");
}

std::string CommittedRowsFixed() {
  return committedRowsFixed("云平台已扣款,不能修改此付款,请继续结算!",
                            "云平台扣款结果未知,不能修改此付款,请继续结算!");
}

bool JournalRows() {
  PendingBill rec;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PaySaleData || !gvar::PayPayData || gvar::PayPayData->PayFinished) return true;
    const model::PayData& pay = *gvar::PayPayData;
    rec.FlowNo = pay.Caller == 1 ? pay.SavCardAddAmtInfo.FlowNO : pay.FlowNo;
    if (rec.FlowNo.empty()) return true;
    rec.Bill = *gvar::PaySaleData;
    rec.Pay = pay;
  }
  if (auto old = ReadPending(rec.FlowNo)) rec.Marks = old->Marks;
  // Hourly logs and points written for a bill whose rows are all gone owe nothing: the record
  // goes with its last row. A begun money stage keeps it until the bill is finished.
  Status st = rec.Pay.PayList.empty() && !MoneyStageBegun(rec.Marks) ? RemovePending(rec.FlowNo)
                                                                     : WritePending(rec);
  if (!st.ok()) {
    logger::Error("单号[%s]写入待保存记录出错:%+v", rec.FlowNo, st);
    show(logger::Format("单号[%s]写入待保存记录失败!", rec.FlowNo));
    return false;
  }
  Fault("tender-row");
  return true;
}

Outcome EndAbandonedRecord(const std::string& action) {
  std::string flowNo;
  {
    std::lock_guard lock(gvar::BillLock);
    if (!gvar::PayPayData) return Outcome::Ok();
    const model::PayData& pay = *gvar::PayPayData;
    flowNo = pay.Caller == 1 ? pay.SavCardAddAmtInfo.FlowNO : pay.FlowNo;
  }
  if (flowNo.empty()) return Outcome::Ok();
  std::optional<PendingBill> rec = ReadPending(flowNo);
  if (rec && !rec->Finished && MoneyStageBegun(rec->Marks)) {
    const std::string text =
        logger::Format("单号[%s]已开始会员充值或云平台提交,不能%s,请完成结算!", flowNo, action);
    logger::Info("%s", text);
    return Outcome::Fail(text);
  }
  if (Status st = RemovePending(flowNo); !st.ok()) {
    // The replay restores no record without rows or money stage: the bill still stays away.
    logger::Error("单号[%s]删除待保存记录出错:%+v", flowNo, st);
  }
  return Outcome::Ok();
}

}  // namespace zavropos::pay
