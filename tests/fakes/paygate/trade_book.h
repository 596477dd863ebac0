// The trade book the pay fakes share: trades by out_trade_no with their amount, wallet and
// state, the buyers' ways of confirming, unpaid trades closing after a while, a known number's
// second create charging nothing, refunds de-duplicated by their request number, and the money
// ledger per trade. TradeFake is a RecordingFake that keeps one, with the routes a test running
// the fake as a program uses ("/fake/confirm", "/fake/buyer", "/fake/ledger", and "/fake/late",
// which holds the next answer of a path back after its request took effect).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/recording_fake.h"

namespace zavropos::fakes {

// When the buyer of a new trade confirms it.
enum class Buyer {
  AtOnce,        // the create is answered paid
  AfterQueries,  // after the set number of queries
  OnWord,        // when the test calls Confirm
  Never,
};

// One trade in a book.
struct FakeTrade {
  std::string outTradeNo, tradeNo, amount, wallet, authCode;
  std::string state;  // "WAIT", "PAID", "CLOSED"
  int queries = 0;
  int64_t chargedCents = 0, refundedCents = 0;
  std::vector<std::string> refundNos;
  std::chrono::steady_clock::time_point created;
};

// Cents of a decimal amount text; -1 when it is none.
int64_t AmountCents(const std::string& amount);

class TradeBook {
 public:
  // How the buyers of new trades behave; `queries` for Buyer::AfterQueries. Unpaid trades close
  // `closeAfter` after their create (0: never).
  void SetBuyer(Buyer buyer, int queries = 0,
                std::chrono::milliseconds closeAfter = std::chrono::milliseconds(0));
  // The buyer of a waiting trade confirms; false when there is no such waiting trade.
  bool Confirm(const std::string& outTradeNo);
  int ConfirmAll();
  std::map<std::string, FakeTrade> Trades() const;
  int64_t ChargedCents() const;
  int64_t RefundedCents() const;

  // A create: a new number opens a trade under a trade number of `prefix` (paid at once when the
  // buyer does so); a known number is its trade as it stands, nothing charged again. None for an
  // empty number or an amount that is no positive amount.
  std::optional<FakeTrade> Create(const std::string& outTradeNo, const std::string& amount,
                                  const std::string& wallet, const std::string& authCode,
                                  const std::string& prefix);
  // A query by out_trade_no: the trade after it (the buyer may confirm now); none when unknown.
  std::optional<FakeTrade> Query(const std::string& outTradeNo);

  enum class RefundOutcome { Done, Again, NoTrade, Refused };
  // A refund of the trade named by out_trade_no or trade number: a request number seen before
  // is answered Again without money; more than the paid amount is refused.
  RefundOutcome Refund(const std::string& number, const std::string& requestNo, int64_t cents,
                       FakeTrade* trade = nullptr);

 private:
  void age(FakeTrade& t);
  mutable std::mutex mu_;
  Buyer buyer_ = Buyer::AtOnce;
  int confirmQueries_ = 0;
  std::chrono::milliseconds closeAfter_{0};
  std::map<std::string, FakeTrade> trades_;
  int seq_ = 0;
};

// A recording fake with a trade book and the book's routes for tests outside the process.
class TradeFake : public RecordingFake {
 public:
  TradeFake();
  void SetBuyer(Buyer buyer, int queries = 0,
                std::chrono::milliseconds closeAfter = std::chrono::milliseconds(0)) {
    book_.SetBuyer(buyer, queries, closeAfter);
  }
  bool Confirm(const std::string& outTradeNo) { return book_.Confirm(outTradeNo); }
  int ConfirmAll() { return book_.ConfirmAll(); }
  std::map<std::string, FakeTrade> Trades() const { return book_.Trades(); }
  int64_t ChargedCents() const { return book_.ChargedCents(); }
  int64_t RefundedCents() const { return book_.RefundedCents(); }

 protected:
  TradeBook book_;
};

}  // namespace zavropos::fakes
