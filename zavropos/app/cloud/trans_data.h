// The cloud flavour of the data exchange: the upload run that sends every saved bill, shift
// settlement and operator-log row of sale.db to the platform and marks what it took, and the
// arrival check that asks the platform which sent bills it holds. Runs are started only by the
// exchange control (Upload/Download of exchange_control.h), which binds this flavour for product
// type "3" through the factory BindCloud installs.
//
// Marks of t_rm_payflow/t_rm_saleflow: "0", "" or NULL pending, "1" taken by "bill/commit", "2"
// reported as arrived. A bill counts as sent only once the platform took it; nothing is deleted.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/cloud_bill_records.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/dataexchange/trans_data_api.h"
#include "zavropos/app/initialize/dataexchange/trans_param.h"
#include "zavropos/app/initialize/dataexchange/wait_group.h"

namespace zavropos::cloud {

// What the bill builder looks up outside the page's rows.
struct BillLookups {
  // The item of a sale line by item number: an empty record when there is none.
  std::function<model::TBdItemInfo(const std::string& itemNo)> item;
  // The salesperson's name by id: "" when there is none.
  std::function<std::string(const std::string& saleId)> salesmanName;
  std::vector<model::TBdPaymentInfo> payWays;  // the till's pay ways (PayWayList)
  std::string clientCode;                      // the till's number on the platform (PosId)
};

// The platform's bills of one page: one per flow number of `pays`, in the order first seen, each
// with its payment lines and the sale lines of `sales` that belong to it. Returns are sent with
// their amounts and quantities negated (a zero stays 0).
std::vector<model::CyBillData> BuildCloudBills(const std::vector<model::TRmPayflow>& pays,
                                               const std::vector<model::TRmSaleflow>& sales,
                                               const BillLookups& lookups);

// "yyyy-mm-dd hh:mm:ss" as RFC 3339 with "Z" (the clock reading kept as it is); false when the
// text is not exactly such a date-time.
bool RecordTimeAsUtcText(const std::string& text, std::string& out);

// The run's marks of the tables the fetches took into the temporary database: "1" taken whole,
// "0" storing failed, "keep" an empty answer for a table without which nobody logs in or pays
// (left as it is by the merge); no entry: not taken.
using TableMarks = std::map<std::string, std::string>;

// One of the ten plain table fetches (download.cpp holds their table).
struct FetchMember;

// Set at start; cleared by the first download that ends with result 2. While set, an automatic
// download (kind 1) runs as a full one (kind 0).
inline std::atomic<bool> FirstFullDownload{true};

class TransDataCyImpl final : public dataexchange::ITransDataApi {
 public:
  static constexpr int TotalDCount = 15;  // fourteen fetches and the merge
  static constexpr int TotalUCount = 3;   // bills, cash accounts, operator log
  static constexpr int kPageBills = 20;
  static constexpr int kPageLogRows = 20;

  // One base-data download (download.cpp): every fetch on a task of its own into a new temporary
  // database under AppDir/tempDb, then the merge into item.db table group by table group; kind 0
  // all, 1 automatic (items and plans first, the rest only when one of them changed), 2 the
  // mandatory one of the login (a failure is 4). The closing steps (callback cleared, idle set,
  // DownloadWait released) run on every way out.
  void DownloadData(int kind, bool combined) override;

  // The fetches of a run: each reports its step and releases one count of DwNece.
  void cyGetItemInfo(int kind, db::Database* tmp,
                     const std::vector<model::TSysCmBreakpoint>& breakpoints, TableMarks& marks,
                     bool combined, const std::string& tmpPath);
  void cyGetItemCombsplit(int kind, db::Database* tmp, TableMarks& marks, bool combined);
  void cyGetItemBarCode(int kind, db::Database* tmp, TableMarks& marks, bool combined);
  void cyGetPlanData(int kind, db::Database* tmp,
                     const std::vector<model::TSysCmBreakpoint>& breakpoints, TableMarks& marks,
                     bool combined);
  // The ten plain table fetches, by ItemCode ("SYS", "BranchInfo", ... "PluKey").
  void fetchTable(const std::string& code, int kind, db::Database* tmp, TableMarks& marks,
                  bool combined);
  // Merges the temporary file into item.db on a connection of its own, each table group in one
  // transaction (a reader sees a table before or after, never emptied half-way); reports the
  // last step.
  void cyAttachDataToItemDb(const std::string& tmpPath, int kind, TableMarks& marks, bool combined);
  // One plain table fetch and one paged list fetch, as the table of members gives them.
  template <class R>
  void fetchMember(const FetchMember& m, int kind, db::Database* tmp, TableMarks& marks,
                   bool combined);
  template <class R>
  void fetchPaged(const char* action, const char* code, const char* name, const char* table,
                  std::vector<std::string> keys, int timeout, int kind, db::Database* tmp,
                  TableMarks& marks, bool combined);
  // One upload run: the three uploads side by side; ends the run's state when all three ended.
  void UploadData(int kind, bool combined) override;

  // The three uploads of a run (each reports its start and end step).
  void cyUploadOrders(bool combined);
  void cyCommitAccont(bool combined);
  void cyCommitLog(bool combined);
  // Asks the platform about the sent bills 20 at a time until none is left at "1", a pass
  // changes no mark, or a failure; sets the arrival flag again at its end.
  void CheckOrder();

  // Tests: blocks until no arrival check started by this object runs.
  void WaitArrivalChecksForTest();

 private:
  // One step record of an upload ("Orders", "Accont", "OperLog"): the start, or the end with
  // its outcome; counted in UCurrent, or in the shared counter when combined.
  void report(bool combined, const std::string& code, const std::string& text, bool end, bool ok);

  // One step record of the download; `merge` closes the plain run's counter at DCount.
  void dstep(bool combined, int kind, const std::string& code, const std::string& text, bool end,
             bool ok, bool merge = false);
  void fail(int kind);
  void runDownload(int kind, bool combined);

  int DCount = TotalDCount;
  int DCurrent = 0;
  int DSpeed = 1;
  dataexchange::WaitGroup DwNece;
  std::mutex TempDbLock;               // every write into the temporary database and the marks
  std::vector<int64_t> deletedItems_;  // PkIds the platform deleted; under TempDbLock

  int UCount = TotalUCount;
  int UCurrent = 0;
  int USpeed = 1;
  std::mutex SaleDbLock;  // reads of pending rows and writes of marks in sale.db
  dataexchange::WaitGroup checks_;
};

// The arrival flag: set while no arrival check runs (true at program start).
inline std::atomic<bool> ArrivalCheckFree{true};

}  // namespace zavropos::cloud
