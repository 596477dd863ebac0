// Test doubles of the sale core's neighbours and the fixture of its tests: a scratch working
// folder with real item.db and sale.db files made by the tests, the settings loaded by the real
// loader from the values a test gives, a fresh current bill, and a fake for every neighbour.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/item_tables.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/scale_keys.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale::testing {

using Values = std::map<std::string, std::string>;

// The pages: each function id answers from a script (200 with no data when unscripted); every
// call, message box and notice is recorded.
class FakePages : public IPages {
 public:
  // One recorded call, with the arguments as the code under test passed them. wait is whether the
  // caller asked to wait for the page's answer.
  struct Call {
    std::string funcId, event;
    Json data;
    bool wait = false;
  };
  PageAnswer CallUIFunc(const std::string& funcId, const std::string& event, const Json& data,
                        bool wait) override {
    // The script is copied under the lock and run after it is released, so it may call Answer,
    // CallsOf or LastNotice on this same object without deadlocking.
    std::function<PageAnswer(const Json&)> script;
    {
      std::lock_guard lock(mu);
      // Recorded before the script runs, so a script that looks at the calls finds its own among
      // them.
      calls.push_back({funcId, event, data, wait});
      if (auto it = scripts.find(funcId); it != scripts.end()) script = it->second;
    }
    return script ? script(data) : PageAnswer{200, "", nullptr};
  }
  // Scripted answers are used up from the front, then the default takes over. With boxAnswers
  // holding just "No", the first box answers "No" and the second "Yes". The other two texts are
  // not recorded.
  std::string MsgBox(const std::string& text, const std::string&, const std::string&) override {
    std::lock_guard lock(mu);
    boxes.push_back(text);
    if (boxAnswers.empty()) return defaultBoxAnswer;
    std::string a = boxAnswers.front();
    boxAnswers.erase(boxAnswers.begin());
    return a;
  }
  void ShowMessage(const std::string& text) override {
    std::lock_guard lock(mu);
    notices.push_back(text);
  }
  // The dialog answers the record with code 200.
  void Answer(const std::string& funcId, Json data, int code = 200) {
    // Replaces any earlier script for the same id and gives the same answer to each later call.
    // The data is held by value, so the test's own copy may change or go away.
    std::lock_guard lock(mu);
    scripts[funcId] = [data, code](const Json&) { return PageAnswer{code, "", data}; };
  }
  // Returns copies in the order the calls were made, so the result stays valid while other threads
  // go on recording.
  std::vector<Call> CallsOf(const std::string& funcId) {
    std::lock_guard lock(mu);
    std::vector<Call> out;
    for (const auto& c : calls)
      if (c.funcId == funcId) out.push_back(c);
    return out;
  }
  std::string LastNotice() {
    std::lock_guard lock(mu);
    return notices.empty() ? "" : notices.back();
  }
  std::string LastBox() {
    std::lock_guard lock(mu);
    return boxes.empty() ? "" : boxes.back();
  }
  // The last "RefreshSaleData" payload.
  Json LastRefresh() {
    // Takes no lock of its own because CallsOf does; locking here as well would deadlock. Without
    // any refresh the result is a null Json.
    auto c = CallsOf("RefreshSaleData");
    return c.empty() ? Json() : c.back().data;
  }

  // Guards the members below. The methods take it themselves, so a test reading the containers
  // directly should hold it while background work may still be recording.
  std::mutex mu;
  std::map<std::string, std::function<PageAnswer(const Json&)>> scripts;
  std::vector<Call> calls;
  std::vector<std::string> boxes, notices, boxAnswers;
  std::string defaultBoxAnswer = "Yes";
};

// Grants every right until a test fills refused or grantedBy, and records what was asked so a test
// can check which rights a key needs.
class FakeShared : public IShared {
 public:
  // grantedBy is looked at before refused and wins if a right is in both. With right 5 mapped to
  // "2002" the answer is granted, with the refusal text still filled in and "2002" as the grantor;
  // with 5 only in refused it is a refusal with no grantor.
  GrantResult PosCheckGrant(const std::string& operId, int right) override {
    std::lock_guard lock(mu);
    grantsAsked.push_back(right);
    const std::string missing = "您没有[" + GetOperGrantName(right) + "]操作权限!";
    // A right the cashier lacks that another operator grants in the supervisor dialog.
    if (auto by = grantedBy.find(right); by != grantedBy.end()) return {true, missing, by->second};
    if (refused.count(right)) return {false, missing, ""};
    // The supervisor dialog (no operator named) is granted by `supervisor`.
    return {true, "", operId.empty() ? supervisor : operId};
  }
  // Answers 1 for granted and 0 for refused. The password is recorded but not compared, and
  // grantedBy plays no part here, so only refused can make this check fail.
  std::pair<int, std::string> PosCheckGrantBase(const std::string& operId, int right,
                                                const std::string& password,
                                                bool checkPassword) override {
    std::lock_guard lock(mu);
    // The order in each record is operator, right as text, password, and "1" or "0" for whether
    // the password was to be checked.
    baseChecks.push_back({operId, std::to_string(right), password, checkPassword ? "1" : "0"});
    if (refused.count(right)) return {0, ""};
    return {1, ""};
  }
  // Right 12 gives "权限12", so a test can work out the full refusal message from the number alone.
  std::string GetOperGrantName(int right) override { return "权限" + std::to_string(right); }
  void WatchFunc(const std::string& name) override {
    std::lock_guard lock(mu);
    watched.push_back(name);
  }
  // The number moves only when advance is true: from the initial 100, the first advancing call
  // makes it 101.
  Outcome SetFlowNo(bool advance) override {
    if (advance) ++flowNo;
    return Outcome::Ok();
  }
  std::string StockBranchNo() override { return storeNo; }
  void GetCashierBindSaleMan() override {}
  std::string TakeBankNotice() override { return ""; }
  bool BankMerchantReady() override { return false; }
  // Runs the body directly and catches nothing, so an exception thrown inside Sale::Forward
  // reaches the test instead of being turned into an answer.
  void CatchPanic(int, const std::function<void()>& body) override { body(); }

  std::mutex mu;
  std::set<int> refused;
  std::map<int, std::string> grantedBy;  // right -> the operator who grants it for the cashier
  std::string supervisor = "1001";
  std::vector<int> grantsAsked;
  std::vector<std::vector<std::string>> baseChecks;
  std::vector<std::string> watched;
  // Atomic because SetFlowNo changes it without taking mu.
  std::atomic<int> flowNo{100};
  std::string storeNo = "0001";  // the till's store number; set before the calls that read it
};

class FakeConfig : public IConfig {
 public:
  // The key list is returned even when saleListFails is set, so a caller that ignores the outcome
  // would still see the keys.
  std::pair<Outcome, std::vector<model::TRmFunction>> LoadSaleFuncList(bool) override {
    return {saleListFails ? Outcome::Fail("读取功能键出错") : Outcome::Ok(), saleKeys};
  }
  // The list is empty on success as well as on failure; a test can vary only the outcome.
  std::pair<Outcome, std::vector<model::TRmFunction>> LoadPayFuncList(bool) override {
    return {payListFails ? Outcome::Fail("读取支付功能键出错") : Outcome::Ok(), {}};
  }
  void SetConfig(const std::string& section, const std::string& key,
                 const std::string& value) override {
    std::lock_guard lock(mu);
    // Section and key are joined with a dot, so a test looks up "section.key". A second write of
    // the same setting overwrites the first, leaving just the last value.
    written[section + "." + key] = value;
  }
  model::ResultData OpenHelp(const std::string& funcId) override {
    std::lock_guard lock(mu);
    opened.push_back("OpenHelp:" + funcId);
    return {200, "", nullptr};
  }
  model::ResultData OpenSetting() override {
    std::lock_guard lock(mu);
    opened.push_back("OpenSetting");
    return {200, "", nullptr};
  }
  void SetPluKeyChanged(std::function<void()>) override {}

  std::mutex mu;
  // Read without the lock, as is saleKeys, so these are to be set before the calls that load the
  // lists.
  bool saleListFails = false, payListFails = false;
  std::vector<model::TRmFunction> saleKeys;
  std::map<std::string, std::string> written;
  std::vector<std::string> opened;
};

// The payment core: records the hand-over and the scan-to-pay call; codes in `payCodes` are
// payment codes with a configured channel.
class FakePayment : public IPaymentCore {
 public:
  // Keeps the callbacks so that a test can invoke them itself and play the part of the payment
  // side.
  Outcome InitPay(PayCallbacks c) override {
    std::lock_guard lock(mu);
    callbacks = std::move(c);
    return Outcome::Ok();
  }
  // Takes mu first and BillLock second. Code that needs both locks must keep that order, or two
  // threads could wait for each other.
  Outcome StartPay() override {
    std::lock_guard lock(mu);
    ++started;
    if (gvar::PaySaleData) {
      std::lock_guard bill(gvar::BillLock);
      // The copy is made before PosState becomes "PAY", so handedOver shows the bill as the sale
      // side left it, while the live bill shows the changed state. With no payment bill set, only
      // the start is counted.
      handedOver = *gvar::PaySaleData;
      gvar::PaySaleData->PosState = "PAY";
    }
    return Outcome::Ok();
  }
  Outcome CalcPayAmt() override {
    ++calculated;
    return Outcome::Ok();
  }
  Outcome ShowPayUI() override {
    ++shown;
    return Outcome::Ok();
  }
  // A code in payCodes changes the caller's own record to "qpay" and succeeds. Any other code
  // fails and leaves the record untouched. Both kinds are added to offered.
  Outcome CheckPayWay(CallFuncParam& call) override {
    std::lock_guard lock(mu);
    offered.push_back(call.Input);
    if (payCodes.count(call.Input)) {
      call.FuncId = "qpay";
      return Outcome::Ok();
    }
    return Outcome::Fail("不是支付码");
  }
  model::ResultData PayKeyCall(const CallFuncParam& call) override {
    std::lock_guard lock(mu);
    // Stores the whole call, so a test can check the input and the function id that CheckPayWay
    // wrote.
    payCalls.push_back(call);
    return {200, "", nullptr};
  }
  bool IsBusy() override { return false; }
  void SetPreparing() override { ++preparing; }
  void RenewRoles() override { ++renewed; }
  void ClearVerifiedCoupons() override {}
  Outcome VipRefreshPayData() override { return Outcome::Ok(); }

  std::mutex mu;
  PayCallbacks callbacks;
  std::set<std::string> payCodes;
  std::vector<std::string> offered;
  std::vector<CallFuncParam> payCalls;
  model::SaleData handedOver;
  // Atomic because most of these counters are raised without mu, possibly from a background thread
  // while the test reads them.
  std::atomic<int> started{0}, calculated{0}, shown{0}, preparing{0}, renewed{0};
};

// The promotion engine: no plans unless a test gives a rule for the per-line or whole-bill pass;
// the last record of each pass is kept.
class FakePromotions : public IPromotions {
 public:
  // The rule edits the line list of the local copy in place, and that copy is both kept in
  // lastLine and returned. lastLine therefore shows the lines after the rule, not as they arrived.
  model::PromCalculateParam PromCalculateSale(model::PromCalculateParam param) override {
    ++linePasses;
    // Runs outside the lock, so a rule may read lastLine or lastBill under mu without deadlocking.
    if (lineRule) lineRule(param.FlowList);
    std::lock_guard lock(mu);
    lastLine = param;
    return param;
  }
  // Works as the per-line pass does, with its own rule, counter and record, so a test can tell
  // which of the two passes changed a line.
  model::PromCalculateParam PromCalculateTot(model::PromCalculateParam param) override {
    ++billPasses;
    if (billRule) billRule(param.FlowList);
    std::lock_guard lock(mu);
    lastBill = param;
    return param;
  }
  // Empty unless a test sets them, in which case the lines go back unchanged. They are read
  // without mu, so set them before the pass can run.
  std::function<void(std::vector<model::SaleFlow>&)> lineRule, billRule;
  std::atomic<int> linePasses{0}, billPasses{0};
  std::mutex mu;
  model::PromCalculateParam lastLine, lastBill;
};

class FakeMembership : public IMembership {
 public:
  void SelectFlavour(const std::string&) override { ++flavoured; }
  // A known member is found even while unreached is set; the flag changes only the answer for
  // unknown codes. Those get 400 either way, but with unreached the last field is true, which
  // tells a service failure from a missing member. Each code is recorded first, found or not.
  VipLookup GetVipInfo(const std::string& code) override {
    std::lock_guard lock(mu);
    lookedUp.push_back(code);
    if (auto it = members.find(code); it != members.end()) return {200, "", it->second};
    if (unreached) return {400, "连接会员服务失败", {}, true};
    return {400, "会员不存在", {}};
  }
  void GetVipReferParm(const std::string& cardType, bool) override {
    std::lock_guard lock(mu);
    // Only the card type is kept; the second argument is ignored.
    referParms.push_back(cardType);
  }
  std::pair<int, std::string> GetCodePayInfo(const std::string&) override { return {0, ""}; }
  bool JudgeWeiXinCardNo(const std::string&) override { return false; }
  std::vector<Json> GetVipCouponList(const std::string&) override { return {}; }
  void InputVip(const model::TRmVipInfo& m) override {
    std::lock_guard lock(mu);
    // Only the card number is kept, which is enough to check which members were shown and in what
    // order.
    shown.push_back(m.CardNo);
  }
  model::ResultData VipCancel(bool) override {
    ++cancelled;
    return {200, "", nullptr};
  }
  // Counts the VipCancel calls; the flag passed to them is not recorded.
  std::atomic<int> cancelled{0};
  model::ResultData FunKeyVip() override {
    ++vipKeys;
    return {200, "", nullptr};
  }
  Outcome AccessToken() override { return Outcome::Ok(); }
  void InitVipPay(std::function<Outcome()>, std::function<Outcome()>) override {}
  void InitVipSale(std::function<void(const model::SaleFlow&, bool)>) override {}
  void ClearSelectedCoupons() override {}

  std::mutex mu;
  std::map<std::string, model::TRmVipInfo> members;
  bool unreached = false;  // every lookup of an unknown code finds the service unreachable
  std::vector<std::string> lookedUp, shown, referParms;
  std::atomic<int> flavoured{0}, vipKeys{0};
};

// Shows nothing: it counts the calls and keeps the spoken texts. The amounts given to SendPayData
// are dropped, so a test can check that figures were sent but not which ones.
class FakeDisplay : public IDisplay {
 public:
  void OriaviewAction(bool) override {}
  void SendSellDataToViceOrEndSell() override { ++sent; }
  void EndPay() override { ++ended; }
  void SendPayData(double, double, double, double, double) override { ++payFigures; }
  void SendVipData() override { ++members; }
  // Just the text is kept, in the order spoken; the number passed with it is ignored.
  void PlayPay(const std::string& text, float) override {
    std::lock_guard lock(mu);
    spoken.push_back(text);
  }
  std::mutex mu;
  std::vector<std::string> spoken;
  std::atomic<int> sent{0}, ended{0}, payFigures{0}, members{0};
};

// Moves no data. The automatic exchange is counted in exchanges and the one with a progress
// callback in keyed, so a test can tell which of the two was started.
class FakeExchange : public IExchange {
 public:
  void AutoExchangeData() override { ++exchanges; }
  // Reports the prepared records one after another on the calling thread, and they have all been
  // delivered when it returns. With no records the call is still counted, but progress is never
  // invoked.
  void ExchangeData(std::function<void(const Json&)> progress) override {
    ++keyed;
    for (const auto& record : records) progress(record);
  }
  std::pair<int, int> ExchangeResults() override { return results; }
  void Upload() override { ++uploads; }
  std::atomic<int> uploads{0};
  // Records the kind asked for and reports success each time, so a failing download cannot be
  // played with this fake.
  bool Download(int kind) override {
    std::lock_guard lock(downloadMu);
    downloads.push_back(kind);
    return true;
  }
  // Guards downloads alone. records and results are read without a lock and belong in place before
  // the exchange starts.
  std::mutex downloadMu;
  std::vector<int> downloads;
  std::vector<Json> records;  // what the exchange reports, set before the key
  std::pair<int, int> results{0, 0};
  std::atomic<int> keyed{0};
  void AutoUpgrade() override { ++upgrades; }
  bool UpgradeRestartPending() override { return false; }
  void RestartProgram() override {}
  std::atomic<int> exchanges{0}, upgrades{0};
};

class FakeQueries : public IQueries {
 public:
  model::ResultData ItemQuery(const std::string& code) override {
    std::lock_guard lock(mu);
    queried.push_back(code);
    return {200, "", nullptr};
  }
  // The first argument is ignored, so the stock is the same for every branch. An item that is not
  // in the map has 0.
  float getItemStockQty(const std::string&, const std::string& item) override {
    auto it = stock.find(item);
    return it == stock.end() ? 0 : it->second;
  }
  // Keeps the method name and drops the argument, so a test can check that a method reached the
  // query role, but not what it was given.
  model::ResultData Forward(const std::string& method, const Json&) override {
    std::lock_guard lock(mu);
    forwarded.push_back(method);
    return {200, "", nullptr};
  }
  bool CheckAccount() override { return accountAllowed; }
  model::QueryPeriodRet SetQueryPeriod() override { return period; }
  bool accountAllowed = true;
  model::QueryPeriodRet period;
  std::mutex mu;
  // Read by getItemStockQty without the lock, so fill it before the calls that ask for stock.
  std::map<std::string, float> stock;
  std::vector<std::string> queried, forwarded;
};

// The scale reader: each reading answers the next scripted text (the last one again once the
// script is played), and `onReading`, when set, runs after each with the number of readings so
// far (while the reading is still in progress); zero, tare and the PC initialisation are recorded
// and answer as set.
class FakeScale : public IScale {
 public:
  std::string GetBalance() override {
    std::string text;
    size_t n = 0;
    std::function<void(size_t)> after;
    {
      std::lock_guard lock(mu);
      readers.insert(std::this_thread::get_id());
      // next counts readings and may run past the end of the script, so it is capped at the last
      // text. With texts "a" and "b", readings one to four give "a", "b", "b", "b". An empty
      // script gives an empty text.
      if (!texts.empty()) text = texts[std::min(next, texts.size() - 1)];
      // Counts from 1, so onReading receives 1 for the first reading.
      n = ++next;
      after = onReading;
    }
    // Raised only while the callback runs, which stands for the time a reading takes. A zero or
    // tare call arriving in that time is counted by record as an overlap.
    ++inReading;
    // Called without mu, so the callback may use Readings or the recorded commands, or block to
    // hold the reading open, without stopping other threads at the lock.
    if (after) after(n);
    --inReading;
    return text;
  }
  // Uses up a scripted text and counts as a reading, just like GetBalance.
  std::string TestBalance() override { return GetBalance(); }
  bool InitPC() override { return record("InitPC", pcUsable); }
  bool PCSetZero() override { return record("PCSetZero", pcUsable); }
  bool PCSetTare() override { return record("PCSetTare", pcUsable); }
  float PCTare() override { return tare; }
  bool LibraryClearZero() override { return record("LibraryClearZero", libraryLoaded); }
  bool LibrarySetTare() override { return record("LibrarySetTare", libraryLoaded); }
  // Answers true once after a test sets the flag and clears it in the same atomic step, so two
  // threads cannot both be told.
  bool TakeUnknownModel() override { return unknownModel.exchange(false); }
  // Serves the commands that must not run during a reading. The overlap is noted before the lock
  // is taken, so waiting for mu cannot hide it.
  bool record(const std::string& what, bool answer) {
    if (inReading > 0) ++overlaps;
    std::lock_guard lock(mu);
    calls.push_back(what);
    return answer;
  }
  size_t Readings() {
    std::lock_guard lock(mu);
    return next;
  }
  std::mutex mu;
  std::vector<std::string> texts, calls;
  size_t next = 0;
  std::function<void(size_t)> onReading;
  // The distinct threads that have taken a reading; a size of 1 shows that one thread did all of
  // them.
  std::set<std::thread::id> readers;
  // pcUsable decides the answers of InitPC, PCSetZero and PCSetTare, and libraryLoaded those of
  // the two Library calls, so the two ways of driving a scale can fail separately.
  std::atomic<bool> pcUsable{true}, libraryLoaded{true}, unknownModel{false};
  std::atomic<float> tare{0};
  // Readings in progress, and zero, tare or initialisation calls made during one.
  std::atomic<int> inReading{0}, overlaps{0};
};

// Recognises nothing. All three flags start false, so the AI side is off until a test switches it
// on.
class FakeAi : public IAi {
 public:
  bool Enabled() override { return enabled; }
  bool Initialised() override { return false; }
  bool Ready() override { return ready; }
  bool Recognising() override { return recognising; }
  std::atomic<bool> enabled{false}, ready{false}, recognising{false};
  std::string LastRecognition() override { return ""; }
  model::ResultData AiMark(int, const std::string&, const std::string&, bool) override {
    return {200, "", nullptr};
  }
  // Recorded as "aimatch", unlike its two neighbours, which are recorded under their method names;
  // a test must compare with that spelling.
  model::ResultData AiMatching() override { return record("aimatch"); }
  model::ResultData AiStudy() override { return record("AiStudy"); }
  model::ResultData AiCorrectStudy() override { return record("AiCorrectStudy"); }
  void SyncItemInfo(const std::vector<model::TBdItemInfo>&) override {}
  model::ResultData record(const std::string& what) {
    std::lock_guard lock(mu);
    called.push_back(what);
    return {200, "", nullptr};
  }
  std::mutex mu;
  std::vector<std::string> called;
};

// An item of the test catalogue: its row, its branch price and its extra barcodes.
struct TestItem {
  // Not explicit, so a catalogue can be written as nested brace lists. Everything after the price
  // has a default: {"12345", "苹果", 12.0f, "1"} sets the measure flag and leaves the sale flag "0",
  // with no extra barcodes.
  TestItem(std::string itemNo, std::string name, float price, std::string measureFlag = "0",
           std::string saleFlag = "0", std::vector<std::string> barcodes = {},
           std::string combineSta = "0", std::string rem = "", std::string memo = "",
           std::string snFlag = "", std::string stockFlag = "0")
      : itemNo(std::move(itemNo)),
        name(std::move(name)),
        price(price),
        measureFlag(std::move(measureFlag)),
        saleFlag(std::move(saleFlag)),
        barcodes(std::move(barcodes)),
        combineSta(std::move(combineSta)),
        rem(std::move(rem)),
        memo(std::move(memo)),
        snFlag(std::move(snFlag)),
        stockFlag(std::move(stockFlag)) {}
  std::string itemNo, name;
  float price = 0;
  std::string measureFlag;
  std::string saleFlag;  // of the branch price row; "-" for no row
  std::vector<std::string> barcodes;
  std::string combineSta;
  std::string rem;
  std::string memo;
  std::string snFlag;
  std::string stockFlag;
  // Not a constructor argument; a test that needs a minimum price sets it on the item before
  // passing it to Catalogue. MakeItemDb writes it to the item row.
  float minPrice = 0;
};

// Creates item.db's tables the sale core reads (with the indexes its look-ups use) in `path`
// and fills them with the items, in one transaction.
void MakeItemDb(const std::string& path, const std::vector<TestItem>& items,
                const std::string& branchNo = "0001");

// Tests derive from this and work through Key and Scan, then check the copy from Bill and the
// records in the fakes. SetUp replaces process-wide state, so two such tests cannot run at once in
// one process.
class SaleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads the settings from these till and system parameters through the real loader.
  void Settings(const Values& till, const Values& system = {});
  // Replaces the catalogue.
  void Catalogue(const std::vector<TestItem>& items);

  // Shortcuts to the bill and to the dispatcher.
  model::SaleData Bill();
  ResultData Key(const std::string& funcId, const std::string& input = "");
  // A scan is the "plu" function with the code as its input, so it takes the same path through
  // CallKeyFunc as a key and also waits for background work.
  ResultData Scan(const std::string& code) { return Key("plu", code); }

  // Named after the running test and emptied by SetUp, not by TearDown, so the files of a finished
  // test stay there to be looked at.
  std::filesystem::path dir_;
  std::shared_ptr<Sale> sale_;
  // This pointer and the ones below do not own the fakes; the roles do. They are null before SetUp
  // and must not be kept beyond the next one, which puts new fakes in the roles.
  FakePages* pages_ = nullptr;
  FakeShared* shared_ = nullptr;
  FakeConfig* config_ = nullptr;
  FakePayment* payment_ = nullptr;
  FakeMembership* members_ = nullptr;
  FakePromotions* promos_ = nullptr;
  FakeDisplay* display_ = nullptr;
  FakeExchange* exchange_ = nullptr;
  FakeQueries* queries_ = nullptr;
  FakeScale* scale_ = nullptr;
  FakeAi* ai_ = nullptr;
};

}  // namespace zavropos::sale::testing
