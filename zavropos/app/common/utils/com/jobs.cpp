// Print jobs and their dispatch by print type.
#include "zavropos/app/common/utils/com/jobs.h"

#include <deque>
#include <future>
#include <thread>

#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/utils/com/layout_text.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::com {
namespace {

using namespace layout;

class FailingMembers final : public MemberLookups {
 public:
  std::optional<model::TRmVipInfo> VipInfo(const std::string&, std::chrono::seconds) override {
    return std::nullopt;
  }
  std::pair<int, model::TRmVipInfo> QueryMemberCompleteInfo(const std::string&,
                                                            std::chrono::seconds) override {
    return {1001, {}};
  }
  std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string&,
                                                  std::chrono::seconds) override {
    return {};
  }
};

// Guards the four replaceable roles below. Users copy a role under the lock and call it after
// release, so a slow look-up or drawer kick does not block the setters.
std::mutex rolesMutex;
std::shared_ptr<MemberLookups> memberLookups;
std::function<Status()> drawerOpener;
ReceiptLookups* lookupsOverride = nullptr;
std::function<ReceiptEnv()> envOverride;

// Returns a shared pointer, so look-ups replaced during a job live until that job drops them. A
// null one is filled with the failing defaults on first use.
std::shared_ptr<MemberLookups> members() {
  std::lock_guard lock(rolesMutex);
  if (!memberLookups) memberLookups = std::make_shared<FailingMembers>();
  return memberLookups;
}

}  // namespace

std::pair<ReceiptLookups*, ReceiptEnv> CurrentReceiptInputs() {
  ReceiptLookups* look = nullptr;
  std::function<ReceiptEnv()> env;
  {
    std::lock_guard lock(rolesMutex);
    look = lookupsOverride;
    env = envOverride;
  }
  // The environment function runs outside the lock, so it may itself call the setters. The
  // look-ups are a raw pointer and must outlive the jobs that use them.
  return {look ? look : &DbLookups(), env ? env() : CurrentReceiptEnv()};
}

namespace {

// Jobs wait here in queue order; the slot lets one task print.
std::mutex jobsMutex;
// A queued job with the promise its own caller waits on: a task may print an earlier caller's
// job, and a caller must not return (freeing the records its job points at) before its own job
// has printed.
struct QueuedJob {
  PrintCommonReQ req;
  std::shared_ptr<std::promise<void>> printed;
};
std::deque<QueuedJob> printJobs;
// Held from taking a job off the queue until it has printed. jobsMutex is held just for the push
// or pop, so callers can queue while another job prints.
std::mutex printSlot;

// Row codes are upper-cased before comparing, so "sav" matches "SAV"; the codes in `ways` must
// therefore be given in upper case. No payment record counts as no match.
bool anyPayWay(const model::PayData* pay, std::initializer_list<const char*> ways) {
  if (pay == nullptr) return false;
  for (const auto& row : pay->PayList) {
    const std::string code = Upper(row.PayWay);
    for (const char* w : ways) {
      if (code == w) return true;
    }
  }
  return false;
}

// Ends one copy: the system printer gets DriverLines, the serial printer the copy's lines.
void finishCopy(const gfunc::PrintSettings& s, const Lines& lines) {
  if (s.select_win_print) {
    if (PrinterConfigured(s)) {
      FlushDriverLines(s);
    } else {
      // Without a configured printer the queued lines are dropped, or they would come out at the
      // head of the next copy.
      DriverLines.clear();
      PrintImpl().PrintOut({}, s);
    }
    return;
  }
  PrintImpl().PrintOut(lines, s);
}

// Member figures are fetched once, before DeviceLock is taken, so a slow member service does not
// hold up other users of the printer. Absent records are replaced by empty ones.
void printReceipt(const ReceiptEnv& env, ReceiptLookups& look, PrintCommonReQ& req, int copies,
                  bool reprint) {
  model::SaleData empty;
  model::PayData emptyPay;
  model::SaleData& bill = req.SaleData ? *req.SaleData : empty;
  model::PayData& pay = req.PayData ? *req.PayData : emptyPay;
  const MemberFacts facts = FetchMemberFacts(env, bill, pay);
  for (int i = 0; i < copies; ++i) {
    // The lock covers composing as well as output, because the composer appends to the shared
    // DriverLines in system-printer mode.
    std::lock_guard lock(DeviceLock);
    const auto& s = *env.print;
    if (reprint && s.select_win_print) {
      // This composer only supplies the paper width for centring. The mark is queued first so that
      // it stands above the header.
      Composer c(env, look, facts, nullptr);
      DriverLines.push_back({Center("----重打印----", c.GetPaperCharLen()), false, ""});
    }
    Composer c(env, look, facts, s.select_win_print ? &DriverLines : nullptr);
    // The blocks must be composed in print order, since each also queues its lines in DriverLines.
    // PrintPayInfo writes refreshed names and member fields into the caller's records, which a
    // second copy then reads.
    Lines lines = c.PrintHeader(bill, pay);
    Lines items = c.PrintSaleItem(bill);
    lines.insert(lines.end(), items.begin(), items.end());
    Lines payLines = c.PrintPayInfo(reprint && s.pos_vip_reprint, false, bill, pay);
    lines.insert(lines.end(), payLines.begin(), payLines.end());
    Lines footer = c.PrintFooterLines(pay);
    lines.insert(lines.end(), footer.begin(), footer.end());
    finishCopy(s, lines);
  }
}

// Each rule can raise the count but not lower it, so the largest that applies wins. With
// pos_prn_num 1, pos_save_num 3 and pos_wxf_zfb_num 2, a bill paid by SAV and WXF gets 3 copies,
// one paid by WXF alone gets 2.
int copyCount(const gfunc::PrintSettings& s, const PrintCommonReQ& req) {
  int n = Num(s.pos_prn_num);
  // A setting of 0 still gives one copy.
  if (n < 1) ++n;
  if (n < Num(s.pos_save_num) && anyPayWay(req.PayData, {"SAV"})) n = Num(s.pos_save_num);
  if (n < Num(s.pos_wxf_zfb_num) && anyPayWay(req.PayData, {"WXF", "ZFB"})) {
    n = Num(s.pos_wxf_zfb_num);
  }
  if (n < Num(s.pos_vrelpay_num) && anyPayWay(req.PayData, {"QWX", "QZF", "QUP"})) {
    n = Num(s.pos_vrelpay_num);
  }
  if (n < Num(s.pos_prn_num_worder) && req.SaleData && req.SaleData->IsWRD) {
    n = Num(s.pos_prn_num_worder);
  }
  return n;
}

}  // namespace

void SetMemberLookups(std::shared_ptr<MemberLookups> lookups) {
  std::lock_guard lock(rolesMutex);
  memberLookups = std::move(lookups);
}

void SetDrawerOpener(std::function<Status()> opener) {
  std::lock_guard lock(rolesMutex);
  drawerOpener = std::move(opener);
}

void SetReceiptInputs(ReceiptLookups* lookups, std::function<ReceiptEnv()> env) {
  std::lock_guard lock(rolesMutex);
  lookupsOverride = lookups;
  envOverride = std::move(env);
}

MemberFacts FetchMemberFacts(const ReceiptEnv& env, const model::SaleData& bill,
                             const model::PayData& pay) {
  MemberFacts facts;
  const auto& m = bill.CurVipData;
  // A bill without a member sale or card id makes no look-up, and the facts stay empty.
  if (!bill.VipSaleState || m.CardId.empty()) return facts;
  auto look = members();
  if (env.cloud()) {
    // The platform finds a member by its card number or code; CardId is the platform's own id.
    facts.cloud = look->VipInfo(m.CardNo.empty() ? m.CardId : m.CardNo, kMemberLookupTimeout);
    if (anyPayWay(&pay, {"SAV"})) facts.cloudSav = facts.cloud;
    return facts;
  }
  auto [code, record] = look->QueryMemberCompleteInfo(m.CardId, kMemberLookupTimeout);
  facts.completeCode = code;
  facts.complete = std::move(record);
  // Online, this is a second look-up after the member service's, so with 3 seconds each the first
  // copy can wait about 6 seconds.
  if (env.online) facts.cards = look->GetSingleVipCard(m.CardId, kMemberLookupTimeout);
  return facts;
}

// The null driver leaves DriverLines untouched, so no DeviceLock is needed. The bill and payment
// are still written to by PrintPayInfo, as in a real print.
Lines ComposeSaleReceipt(const ReceiptEnv& env, ReceiptLookups& lookups, const MemberFacts& facts,
                         model::SaleData& bill, model::PayData& pay, bool reprint) {
  Composer c(env, lookups, facts, nullptr);
  Lines lines = c.PrintHeader(bill, pay);
  Lines items = c.PrintSaleItem(bill);
  lines.insert(lines.end(), items.begin(), items.end());
  Lines payLines = c.PrintPayInfo(reprint && env.print->pos_vip_reprint, false, bill, pay);
  lines.insert(lines.end(), payLines.begin(), payLines.end());
  Lines footer = c.PrintFooterLines(pay);
  lines.insert(lines.end(), footer.begin(), footer.end());
  return lines;
}

bool PrintCommonPro(const std::string& printType, PrintCommonReQ& req) {
  // The switch looks at one character, so an empty or longer type prints nothing and still counts
  // as done.
  if (printType.size() != 1) return true;
  auto [look, env] = CurrentReceiptInputs();
  const auto& s = *env.print;
  switch (printType[0]) {
    case '0':
      printReceipt(env, *look, req, copyCount(s, req), false);
      return true;
    case '1':
      printReceipt(env, *look, req, 1, true);
      return true;
    case '2': {
      if (req.BillPayFlowItem == nullptr) return false;
      MemberFacts none;
      Composer c(env, *look, none, nullptr);
      Lines lines = c.PrintSAV(*req.BillPayFlowItem);
      // The slip is composed before the lock is taken, as it queues nothing in DriverLines.
      std::lock_guard lock(DeviceLock);
      PrintImpl().PrintOut(lines, s);
      return true;
    }
    case '3': {
      if (req.PrintAccountReq == nullptr) return true;
      {
        std::lock_guard lock(DeviceLock);
        PrintImpl().PrintOut(req.PrintAccountReq->Liststr, s);
      }
      if (req.PrintAccountReq->Isopen) {
        // DeviceLock is already released here, so other prints can use the device during this
        // one-second pause.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::function<Status()> open;
        {
          std::lock_guard lock(rolesMutex);
          open = drawerOpener;
        }
        // The kick takes DeviceLock itself; the slot held here orders it after the lines.
        if (open) (void)open();
      }
      return true;
    }
    case '9': {
      std::lock_guard lock(DeviceLock);
      if (s.select_win_print && PrinterConfigured(s)) {
        DriverLines = req.PrinterList;
        FlushDriverLines(s);
      } else {
        // Serial output takes plain text, so just the Text of each prepared line is kept.
        Lines texts;
        for (const auto& l : req.PrinterList) texts.push_back(l.Text);
        PrintImpl().PrintOut(texts, s);
      }
      DriverLines.clear();
      return true;
    }
    default:
      return true;
  }
}

bool PrintCommon(const std::string& printType, const PrintCommonReQ& request) {
  QueuedJob job{request, std::make_shared<std::promise<void>>()};
  job.req.PrintType = printType;
  std::future<void> mine = job.printed->get_future();
  std::thread task([job = std::move(job)]() mutable {
    gfunc::CatchPanic(0, [&] {
      {
        std::lock_guard lock(jobsMutex);
        // The job must be queued before the task waits for the slot. Each task then adds one job
        // and takes one, whichever order the tasks get the slot in.
        printJobs.push_back(std::move(job));
      }
      std::lock_guard slot(printSlot);
      QueuedJob head;
      {
        std::lock_guard lock(jobsMutex);
        if (printJobs.empty()) return;
        head = std::move(printJobs.front());
        printJobs.pop_front();
      }
      PrintCommonPro(head.req.PrintType, head.req);
      // Releases the caller whose job this was, who may not be the one that started this task.
      head.printed->set_value();
    });
  });
  task.join();
  // Joining is not enough. If A and B queue in that order and B's task gets the slot first, it
  // prints A's job, and B must still wait until A's task has printed B's.
  mine.wait();
  return true;
}

}  // namespace zavropos::com
