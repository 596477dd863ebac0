// The life of a trade that every online channel shares: the payment (the record written ahead,
// the create, the waiting loop on the same number), the watch of a trade its call left open, the
// refund of a paid trade no row records, the refund of a return bill under one number, the
// write-off of a pending order and the recovery at start. A channel gives only its protocol:
// how its requests are built and how its answers are read.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

#include "zavropos/app/common/gfunc/payservice.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/pay/online/frame.h"
#include "zavropos/app/pay/online/gateway.h"

namespace zavropos::pay::online {

// A request built once and sent as it stands (the waiting loop sends one body every round).
struct Request {
  gfunc::PayEnvelopeKeys keys;
  std::string body;
  // A query's trade: the number asked and, when `checkAmount`, the yuan text its paid answer must
  // name to the fen ("" when the record's amount cannot be opened: no paid answer is believed).
  std::string asked, yuan;
  bool checkAmount = false;
};

// How one exchange came out for the trade.
template <class Answer>
struct Step {
  enum Kind { Paid, Failed, Open } kind = Open;
  bool final = false;  // Failed: the trade can no longer be paid
  bool heard = false;  // a gateway's answer came back, whatever it said
  std::string text;    // the failure's text
  Answer answer{};
  // What the answer named about the trade ("" when nothing).
  std::string outTradeNo, tradeNo, payWay;
};

// What a refund is sent about.
struct RefundAsk {
  std::string sourceNo;  // the number the channel knows the paid trade by
  std::string total;     // the paid trade's amount, in the channel's amount text
  std::string amount;    // the refund's amount, in the channel's amount text
  std::string requestNo;
  std::string payWay, orgTime, flowNo;
};
enum class RefundResult { Done, Refused, Unknown };

// Values a request names besides the trade.
struct Identity {
  std::string shop, pos, operId, operName, branchNo, branchName, appName, merchant, lockSerial,
      version;
};
Identity CurrentIdentity(const std::string& merchantCode);

// A channel's protocol. Implementations are stateless singletons living for the program.
template <class Answer>
class Protocol {
 public:
  virtual ~Protocol() = default;
  virtual const char* Code() const = 0;   // pending-file and slot code
  virtual const char* Label() const = 0;  // the channel's name in the log
  virtual std::string Base() const = 0;   // the gateway's address, ending with "/"
  // The dialog's PayWay and its failure text for the call.
  virtual std::string Dialog(const ZvpParam& p) const = 0;
  virtual const char* DialogFailText() const = 0;
  // The pending record's pay_way of a new trade.
  virtual std::string Wallet(const ZvpParam& p) const = 0;
  // The call's amount as a yuan text ("%.2f") and as the channel's amount text.
  virtual std::string YuanText(double amount) const { return Money2(amount); }
  virtual std::string AmountText(const std::string& yuan) const { return yuan; }

  virtual Result<Request> Create(const ZvpParam& p, const CallValues& v) const = 0;
  virtual const char* CreatePath() const = 0;
  virtual Step<Answer> ReadCreate(const Result<std::string>& body, const Request& req) const = 0;
  virtual Result<Request> Query(const PendingOrder& trade, const std::string& orgTime) const = 0;
  virtual const char* QueryPath() const = 0;
  virtual Step<Answer> ReadQuery(const Result<std::string>& body, const Request& req) const = 0;
  virtual Result<Request> Refund(const RefundAsk& ask) const = 0;
  virtual const char* RefundPath() const = 0;
  virtual RefundResult ReadRefund(const Result<std::string>& body, const RefundAsk& ask,
                                  Answer& answer, std::string& text) const = 0;
  // The number a refund of the paid trade is sent about ("" when it is not known yet).
  virtual std::string RefundSource(const PendingOrder& trade) const { return trade.OutTradeNo; }
  // The name the log's refund summary gives that number.
  virtual const char* RefundSourceKey() const { return "out_trade_no"; }
  // The log's summary of an answer that was read: its main fields as a JSON text, never a key;
  // "" when the answer carries nothing readable (the log then keeps the raw text).
  virtual std::string Summary(const Answer& answer, bool refund) const = 0;
  // Whether the log's request summaries name the trade's wallet ("pay_way").
  virtual bool SummaryNamesPayWay() const { return false; }
  // The write-off query's exchange as its log lines name it.
  virtual const char* WriteOffExchange() const { return "核销查询"; }

  // The failure text put into the caller's answer.
  virtual void SetFailText(Answer& answer, const std::string& text) const = 0;
  // A paid answer completed from what the trade's record knows.
  virtual void Complete(Answer& answer, const PendingOrder& trade,
                        const std::string& timestamp) const = 0;
  // The answer that stands for a return's refund already done under its number.
  virtual Answer Refunded(const ZvpParam& p, const PendingOrder& refund,
                          const std::string& timestamp) const = 0;
  // The yuan text of a paid query answer whose amount the gateway vouches for (signed and
  // echoing the request); "" for a channel whose answers are not signed.
  virtual std::string AuthenticYuan(const Answer&) const { return ""; }
  // True when the write-off's query amount matches the tender's.
  virtual bool SameAmount(const Answer& paid, const ZvpParam& p) const = 0;
};

// A channel call: blocks until the worker's end or the cancel. A sale is paid (or, with IsHX,
// a pending order written off); any other bill is refunded.
template <class Answer>
void RunChannel(const Protocol<Answer>& proto, const ZvpParam& p, Answer& answer, std::string& msg,
                float& step);

// At start: every trade of the channel a kill may have left unsettled (see ResumeWithTrades).
// `attach` gives a paid trade its row in the unfinished bill of its flow number and answers
// true, or answers false and the trade is refunded.
template <class Answer>
void RecoverTrades(const Protocol<Answer>& proto,
                   const std::function<bool(const PendingOrder&, const Answer&)>& attach,
                   os::TimePoint deadline);

// A paid trade of the channel that its tender could not record is refunded on a task of its own
// unless a payment row names it.
template <class Answer>
void RefundIfUnrecorded(const Protocol<Answer>& proto, const std::string& outTradeNo);

// One worker at a time settles, refunds or writes off a trade: false when another holds it.
bool ClaimTrade(const std::string& outTradeNo);
void ReleaseTrade(const std::string& outTradeNo);
// The cashier's claim: a trade its watcher holds is asked of it, and taken once the watcher has
// given it up; false when the holder keeps it past `wait` (a refund on its way never gives way).
bool ClaimTradeFromWatcher(const std::string& outTradeNo, std::chrono::milliseconds wait);
// True while the cashier waits for the trade the watcher holds: the watcher then leaves it.
bool TradeWanted(const std::string& outTradeNo);

// True when a payment row names the trade: in sale.db ("memo" or "other1"), in the bill in
// payment or in a pending bill record. A database error counts as named (nothing is refunded
// on a guess).
bool TradeRecorded(const std::string& outTradeNo);

// The cloud platform's check that a trade may be written off: code 0 and "" when it may. Until
// the platform client answers it, the check answers as without a session.
struct WriteOffCheck {
  int code = 0;
  std::string msg;
};
inline std::function<WriteOffCheck(const std::string& tradeNo)> CheckWriteOffBill;

// The goods lines of the bill in payment as a JSON array (item number, name, "%.2f" figures).
Json GoodsLines();
// The log's summary of an answer's fields, in the order given, as a JSON text of texts; "" when
// every one is empty.
std::string FieldSummary(std::initializer_list<std::pair<const char*, std::string>> fields);

// True when a gateway's message tells of a lost connection, a time-out or a passing overload (the
// trade's outcome is then unknown): "responseheader", "基础连接已经关闭", "超时", "繁忙", or "time"
// and "out", any case.
bool TransientText(const std::string& msg);

}  // namespace zavropos::pay::online
