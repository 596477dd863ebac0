// Print jobs: PrintCommon queues a job, runs it as a task and waits for it; the tasks print one
// job at a time, oldest first, through the job slot. A job takes DeviceLock for each copy it
// prints, so the drawer, held-bill slips and test prints interleave only between copies.
//
// Print types: "0" sale receipt (copies by the copy settings), "1" reprint, "2" recharge slip,
// "3" prepared lines then the drawer when Isopen, "9" prepared system-printer lines.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/common/model/pay_data.h"
#include "zavropos/app/common/model/print_records.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::com {

// One print request. The pointed-to records belong to the caller, who waits while the job reads
// them (a sale receipt writes the names and member fields its blocks refresh).
struct PrintCommonReQ {
  model::SaleData* SaleData = nullptr;
  model::PayData* PayData = nullptr;
  model::PrintAccountReq* PrintAccountReq = nullptr;
  model::BillPayFlowItem* BillPayFlowItem = nullptr;
  std::string PrintType;
  std::vector<model::TPosPrinterOut> PrinterList;
};

// The member look-ups of the receipt's member and payment blocks, made once per job before its
// copies, each bounded by `timeout`. The membership and cloud packages install the real ones;
// until then each fails (no record, code 1001, no cards).
class MemberLookups {
 public:
  virtual ~MemberLookups() = default;
  // The cloud platform's member query (VipInfo); nullopt on failure.
  virtual std::optional<model::TRmVipInfo> VipInfo(const std::string& card,
                                                   std::chrono::seconds timeout) = 0;
  // The maker's member service (QueryMemberCompleteInfo): its code (1000 found) and record.
  virtual std::pair<int, model::TRmVipInfo> QueryMemberCompleteInfo(
      const std::string& card, std::chrono::seconds timeout) = 0;
  // The back office's card query (GetSingleVipCard); empty offline or on failure.
  virtual std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string& cardId,
                                                          std::chrono::seconds timeout) = 0;
};
// Installs the look-ups (null: the failing defaults). Thread-safe.
void SetMemberLookups(std::shared_ptr<MemberLookups> lookups);
// The time-out each member look-up of a print job gets.
inline constexpr std::chrono::seconds kMemberLookupTimeout{3};

// The drawer kick print type "3" uses (installed by the cashbox package).
void SetDrawerOpener(std::function<Status()> opener);

class PrintImpl;

// Queues the request as a job of `printType`, runs it on a task of its own and waits for that
// task. Always true: printer failures are logged and shown by the output, never returned.
bool PrintCommon(const std::string& printType, const PrintCommonReQ& request);

// Prints one job (only the print task calls it): the result of the recharge slip for "2", true
// for everything else. Takes DeviceLock around each copy.
bool PrintCommonPro(const std::string& printType, PrintCommonReQ& request);

// Replaces the look-ups and settings a job composes with (tests, the benchmark); the defaults
// are DbLookups() and CurrentReceiptEnv().
void SetReceiptInputs(ReceiptLookups* lookups, std::function<ReceiptEnv()> env);

// The look-ups and settings in force (the replaced ones, else the till's).
std::pair<ReceiptLookups*, ReceiptEnv> CurrentReceiptInputs();

// The member figures of the bill's member as the blocks need them (the job's single fetch).
MemberFacts FetchMemberFacts(const ReceiptEnv& env, const model::SaleData& bill,
                             const model::PayData& pay);

// A whole sale receipt copy (header, items, payment block, footer lines) on the serial path,
// composed with the current inputs; what the serial printer gets, line by line.
Lines ComposeSaleReceipt(const ReceiptEnv& env, ReceiptLookups& lookups, const MemberFacts& facts,
                         model::SaleData& bill, model::PayData& pay, bool reprint);

}  // namespace zavropos::com
