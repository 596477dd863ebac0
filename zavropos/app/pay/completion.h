// The completion of a covered bill and what it leaves behind: the bill's journal (one pending
// record per flow number, written before every outside effect), the bill writer that saves
// finished bills into sale.db one at a time on its own connection, the hourly text logs, the
// receipt and the drawer, and the replay of the journal at start. The neighbours it reaches
// (the member points and recharge, the cloud commit, the printer) are roles of their own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/pay/pay_api.h"

namespace zavropos::pay {

// ---- neighbours -------------------------------------------------------------------------------

// The member service's part of a completion: the points a bill earns and their posting, the
// stored points record, the points taken back with a whole returned bill and the recharge
// booking. Answers carry the member service's code (1000 success).
struct PointsAnswer {
  int Code = 0;
  std::string Msg;
  bool Unknown = false;  // no answer told whether the order was taken
};
class IBillMembers {
 public:
  virtual ~IBillMembers() = default;
  // The points the bill earns; the error text when they cannot be computed.
  virtual std::pair<float, std::string> GetVipCurConsumeAccPos(const model::SaleData& bill,
                                                               const model::PayData& pay) = 0;
  virtual PointsAnswer SaveScored(const std::string& flowNo, const std::string& sheetNo,
                                  const std::string& cardNo, double amount, double points) = 0;
  // The consume order of a posting a killed till had begun: asked by its number first, sent when
  // the service never had it. Unknown when no answer tells.
  virtual PointsAnswer ResumeScored(const std::string&, const std::string&, const std::string&,
                                    double, double) {
    return {0, "", true};
  }
  virtual PointsAnswer AddScored(const std::string& flowNo, const std::string& sheetNo,
                                 const std::string& cardNo, int kind, double points,
                                 const std::string& note, const std::string& memo) = 0;
  virtual PointsAnswer RefundSheetScored(const std::string& srcFlowNo,
                                         const std::string& flowNo) = 0;
  virtual void SaveScroeToSqlite(const model::TRmVipAcclist& row) = 0;
  // Books a paid recharge on the member's card.
  virtual Outcome SetSavCardAddAmtFlow(const model::SavCardAddAmtDTO& recharge) = 0;
};

// The cloud platform's commit of a paid bill's member payments and of a return by bill.
struct CyCommitPayRequestItem {
  int64_t MemberId = 0;
  int64_t PaymentId = 0;
  std::string PaymentCode;
  double Amount = 0;
  std::string PayCardNo;
};
struct CommitReturnPayBySourceOrderRequestSaleItem {
  int64_t Id = 0;
  float Qty = 0;
};
// What the platform did with the money of a bill's commit, as far as the till knows. It charges
// a bill number once: a commit sent again for a charged bill takes nothing more.
enum class CommitCharge {
  NotBegun,  // never sent
  Refused,   // the platform answered no: nothing was taken
  Charged,   // the platform took it (its confirmation may still be missing)
  Unknown,   // sent and no answer read: it may have been taken
};
struct CommitAnswer {
  Outcome result;
  CommitCharge charge = CommitCharge::Unknown;
};
class ICloudCommit {
 public:
  virtual ~ICloudCommit() = default;
  virtual Outcome CommitForePay(const std::string& flowNo, const std::string& memberId,
                                const std::vector<CyCommitPayRequestItem>& items, bool retry) = 0;
  virtual Outcome CommitReturnPay(
      const std::string& flowNo, const std::string& memberId,
      const std::vector<CyCommitPayRequestItem>& items, bool isReturn,
      const std::string& sourceFlowNo,
      const std::vector<CommitReturnPayBySourceOrderRequestSaleItem>& lines, bool whole) = 0;
  // The same commits with what they left at the platform. A commit that cannot tell a refusal
  // from a lost answer leaves every failure unknown.
  virtual CommitAnswer CommitForePayCharged(const std::string& flowNo, const std::string& memberId,
                                            const std::vector<CyCommitPayRequestItem>& items,
                                            bool retry) {
    Outcome r = CommitForePay(flowNo, memberId, items, retry);
    return {r, r.ok ? CommitCharge::Charged : CommitCharge::Unknown};
  }
  virtual CommitAnswer CommitReturnPayCharged(
      const std::string& flowNo, const std::string& memberId,
      const std::vector<CyCommitPayRequestItem>& items, bool isReturn,
      const std::string& sourceFlowNo,
      const std::vector<CommitReturnPayBySourceOrderRequestSaleItem>& lines, bool whole) {
    Outcome r = CommitReturnPay(flowNo, memberId, items, isReturn, sourceFlowNo, lines, whole);
    return {r, r.ok ? CommitCharge::Charged : CommitCharge::Unknown};
  }
};

// The receipt printer and the drawer as the completion uses them. PrintCommon waits until the
// job has been printed; the records behind the pointers live until it returns.
class IReceiptPrinter {
 public:
  virtual ~IReceiptPrinter() = default;
  virtual void PrintCommon(const std::string& printType, model::SaleData* bill, model::PayData* pay,
                           model::BillPayFlowItem* recharge) = 0;
  virtual void OpenCashBox() = 0;
  // The drawer of a completion, which stops waiting for it after a while: opens only when
  // `stillWanted` answers true once the operator's right is granted (a supervisor's grant that
  // comes after the wait opens nothing).
  virtual void OpenCashBoxIf(const std::function<bool()>& stillWanted) {
    if (stillWanted()) OpenCashBox();
  }
};

inline gvar::Role<IBillMembers> BillMembers;
inline gvar::Role<ICloudCommit> CloudCommit;
inline gvar::Role<IReceiptPrinter> ReceiptPrinter;

// ---- the bill's journal -----------------------------------------------------------------------

// The stages that reach outside the till, each marked begun and done in the bill's record.
struct StageMarks {
  bool LogsBegun = false, LogsDone = false;
  bool PointsBegun = false, PointsDone = false;
  bool RechargeBegun = false, RechargeDone = false;
  bool CommitBegun = false, CommitDone = false;
  // What the cloud commit left at the platform (stored once it was sent).
  CommitCharge Charge = CommitCharge::NotBegun;
};

// One pending record: the bill (its lines and rows as last written), its payment state, the
// stage marks and whether the bill is finished (only the save is left).
struct PendingBill {
  std::string FlowNo;
  model::SaleData Bill;
  model::PayData Pay;
  StageMarks Marks;
  bool Finished = false;
};

// The folder of the records: "pending" in the working folder, ending with "/".
std::string PendingDir();
// Writes the record whole (a temporary file, fsync, rename, fsync of the folder).
Status WritePending(const PendingBill& record);
// Reads one record by flow number; nullopt when there is none or it cannot be read.
std::optional<PendingBill> ReadPending(const std::string& flowNo);
// Removes the record (and syncs the folder); no record is no failure.
Status RemovePending(const std::string& flowNo);
// Every record, oldest flow number first. A file that is no readable record of the bill it names
// (no JSON, nested too deep, not a bill) is moved to "pending-unreadable" beside the folder and
// logged once with its name, so one bad file never stops the till.
std::vector<PendingBill> ListPending();
// A record's text read back (through the nesting limit of outside JSON); nullopt with the reason
// in `why` when it is none.
std::optional<PendingBill> ParsePending(std::string_view text, std::string* why = nullptr);
// The flow numbers of every record in the folder.
std::set<std::string> PendingFlowNos();
// Removes the temporary files of writes a crash cut off (the records they replace are whole).
void RemoveStaleWrites();

// ---- sale.db ----------------------------------------------------------------------------------

// Whether the rows stored under the bill's flow number are this very bill's: the same number of
// payment rows and lines, each row with the same number, pay way, amounts, sell way, operator,
// cashier and date, each line with the same number, item, quantity, amount, operator and date, in
// order. The completion stamps every row and line with the cashier and the second the bill was
// finished, so another bill (another till on the folder, a counter set back) differs in these
// even with the same goods; only the journal's copy of a bill already stored matches.
Result<bool> StoredRowsAreThisBill(db::Conn& conn, const model::SaleData& bill,
                                   const model::PayData& pay);

// Stores one finished bill: its lines in "t_rm_saleflow", then its rows in "t_rm_payflow", in
// one transaction on `conn`. A bill whose rows are already stored (StoredRowsAreThisBill) is not
// stored again (ok); another bill under a stored flow number is refused ("单号[…]已被另一张小票
// 使用…"), and so is a bill with a row or line without its cashier ("单号[…]没有收银员…"): both
// texts begin with "单号[" and the number. The error of the step that failed otherwise; nothing
// of the bill then stays.
Status SaveBillRows(db::Conn& conn, const model::SaleData& bill, const model::PayData& pay);

// The bill writer: one thread and its own connection on gvar::SaleDbPath(), saving the queued
// bills in order. A busy database is tried again with a growing pause; a save that finally fails
// keeps the bill's pending record and tells the cashier. The record is removed after COMMIT.
class BillWriter {
 public:
  struct Options {
    int attempts = 6;
    std::chrono::milliseconds firstPause{50};
  };
  BillWriter();
  explicit BillWriter(Options options);
  ~BillWriter();  // saves what is queued, then stops
  void Enqueue(model::SaleData bill, model::PayData pay);
  // Waits until every queued bill has been handled (tests, the replay).
  void Drain();
  // How the last save of `flowNo` ended (tests).
  struct Done {
    std::string FlowNo;
    bool Ok = false;
  };
  std::vector<Done> Handled();
  // How often a save met a busy sale.db and was tried again (tests).
  int BusyRetries();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// The program's writer, started on first use.
BillWriter& Writer();

// The save of a finished bill: nothing in training mode, otherwise queued on the writer; the
// cloud upload follows each save. Always true: the writer reports its own failures.
Outcome SaveSaleOrderToSqlite(model::SaleData bill, model::PayData pay);

// Hooks of the writer: the notice shown to the cashier and the upload after a save.
inline std::function<void(const std::string&)> NotifyCashier;
inline std::function<void()> UploadAfterSave;

// ---- hourly logs, receipt ---------------------------------------------------------------------

// The bill's lines and rows as the two hourly log texts (TAB separated, CRLF ended).
std::string SaleFlowLogText(const model::SaleData& bill);
std::string PayFlowLogText(const model::PayData& pay);
// Appends them to the two files of the hour of GetDefDateTime under gvar::DataBakDir(); nothing
// in training mode. False when a file could not be opened or written (logged).
Outcome SaveSaleOrderToFile(const model::SaleData& bill, const model::PayData& pay);

// The receipt of a finished bill and the drawer for a cash row, through ReceiptPrinter. The
// wait for both is bounded by PrintWait: a printer that does not answer within it is told to the
// cashier ("小票打印超时"); a drawer still waiting then (for a supervisor's grant of right 9) is
// skipped, and only the drawer. Nothing while the sale screen has receipts switched off, nor in
// training mode.
void PrintOrder(model::SaleData bill, model::PayData pay);
inline std::chrono::milliseconds PrintWait{30000};

// The recharge most recently completed, for the recharge receipt of membership.
inline std::mutex LastRechargeLock;
inline model::SavCardAddAmtDTO LastRecharge;

// Called with the name of each point of the completion, of the writer and of the online
// channels' exchanges where a crash must leave a finishable bill or a findable trade; only the
// crash tests install it.
inline std::function<void(const char*)> FaultPoint;
inline void Fault(const char* point) {
  if (FaultPoint) FaultPoint(point);
}

// ---- binding, start-up ------------------------------------------------------------------------

// The completion of a covered bill, and the receipt printer through the printing package.
std::unique_ptr<ICompletion> NewCompletion();
std::unique_ptr<IReceiptPrinter> NewPackagePrinter();

// Gives the completion's notice to the cashier its default, the message box, when nothing set it.
void BindCompletion();

// After sale.db is open: records of bills already in sale.db are removed, finished ones saved,
// unfinished ones that can still owe money (payment rows, or a money stage begun) kept for the
// sale screen (RestorePending), the others (abandoned bills) removed. Waits for the saves.
void ReplayPending();
// The oldest unfinished record left at start (by ReplayPending), made the bill in payment (its
// payment screen state cleared, ordinary pay mode); false when there is none.
bool RestorePending();
// At the start of the sale screen: the oldest unfinished record left at start becomes the bill
// in payment and its payment screen opens, the cashier told; the next one follows when it is
// finished. False when there is none.
bool ResumePending();

// Set by the online channels: true when an online trade of the flow number is still open or paid
// and not yet recorded in the bill, or a return's refund of it was sent or done, so a bill without
// payment rows is not abandoned at start.
inline std::function<bool(const std::string& flowNo)> OnlineTradeOpen;

// Set by the stored-value payment: true when a card refund of the return `flowNo` was sent and no
// row records it yet (its outcome unknown, or given back to the card), so a return without payment
// rows is not abandoned at start: its stored-value key settles the refund under its number and
// gives the return its row.
inline std::function<bool(const std::string& flowNo)> CardRefundOpen;

// A stage that moves money outside the till began: the recharge booking or the cloud commit. Its
// record must be finished, never dropped nor replayed silently.
bool MoneyStageBegun(const StageMarks& marks);

// What the cloud commit of the bill `flowNo` left at the platform, from its record; NotBegun
// when there is none.
CommitCharge CommitChargeOf(const std::string& flowNo);

// Why the stored-value rows of the bill in payment may not change now: its cloud commit charged
// them, or was sent with no answer read (the next completion sends it again under the same
// number). Empty when they may: never sent, or refused by the platform.
std::string StoredValueRowsFixed();
// The same for the bill's other rows its cloud commit carries (those of the pay ways whose
// platform code is "YHJ" or "SCO").
std::string CommittedRowsFixed();

// The row step's write: the bill in payment and its rows as they stand now, into the bill's
// record (its stage marks kept); the record is removed when no row is left and no money stage
// began. False when the record could not be written or removed (logged, the cashier told).
bool JournalRows();

// The bill in payment is left ("退出") or dropped ("整单取消") with no payment row: its record is
// removed, so the bill does not come back at the next start. When a money stage began the record
// is kept and the leaving refused with the text that says so.
Outcome EndAbandonedRecord(const std::string& action);

}  // namespace zavropos::pay
