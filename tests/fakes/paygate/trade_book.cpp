// The pay fakes' trade book and its routes.
#include "tests/fakes/paygate/trade_book.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace zavropos::fakes {

// The whole text has to parse: "12.5x" gives -1 because stod stops before the x, and empty text
// gives -1 through the exception. Rounding matters since 19.99 * 100 is slightly below 1999 in
// binary and a plain cast would lose a cent.
int64_t AmountCents(const std::string& amount) {
  try {
    size_t used = 0;
    const double v = std::stod(amount, &used);
    if (used != amount.size()) return -1;
    return std::llround(v * 100);
  } catch (const std::exception&) {
    return -1;
  }
}

// Query and age read these settings at each call, so a change also reaches trades already waiting.
// Leaving out closeAfter sets it back to 0, which turns closing off.
void TradeBook::SetBuyer(Buyer buyer, int queries, std::chrono::milliseconds closeAfter) {
  std::lock_guard lock(mu_);
  buyer_ = buyer;
  confirmQueries_ = queries;
  closeAfter_ = closeAfter;
}

// No timer closes trades; an overdue one turns CLOSED when Confirm, ConfirmAll, Create or Query
// next touches it. Trades() may therefore still show it as WAIT. The caller must hold mu_, which
// is not recursive.
void TradeBook::age(FakeTrade& t) {
  if (t.state == "WAIT" && closeAfter_.count() > 0 &&
      std::chrono::steady_clock::now() - t.created > closeAfter_) {
    t.state = "CLOSED";
  }
}

bool TradeBook::Confirm(const std::string& no) {
  std::lock_guard lock(mu_);
  auto it = trades_.find(no);
  if (it == trades_.end()) return false;
  // Aging comes first, so a buyer who confirms too late finds the trade closed and pays nothing.
  age(it->second);
  if (it->second.state != "WAIT") return false;
  it->second.state = "PAID";
  it->second.chargedCents = AmountCents(it->second.amount);
  return true;
}

int TradeBook::ConfirmAll() {
  std::lock_guard lock(mu_);
  int n = 0;
  for (auto& [no, t] : trades_) {
    age(t);
    if (t.state != "WAIT") continue;
    t.state = "PAID";
    t.chargedCents = AmountCents(t.amount);
    ++n;
  }
  return n;
}

std::map<std::string, FakeTrade> TradeBook::Trades() const {
  std::lock_guard lock(mu_);
  return trades_;
}

// Refunds are not subtracted here; they are summed separately by RefundedCents.
int64_t TradeBook::ChargedCents() const {
  std::lock_guard lock(mu_);
  int64_t n = 0;
  for (const auto& [no, t] : trades_) n += t.chargedCents;
  return n;
}

int64_t TradeBook::RefundedCents() const {
  std::lock_guard lock(mu_);
  int64_t n = 0;
  for (const auto& [no, t] : trades_) n += t.refundedCents;
  return n;
}

std::optional<FakeTrade> TradeBook::Create(const std::string& no, const std::string& amount,
                                           const std::string& wallet, const std::string& authCode,
                                           const std::string& prefix) {
  std::lock_guard lock(mu_);
  auto it = trades_.find(no);
  if (it == trades_.end()) {
    // Only new numbers are checked. A known number returns its stored trade even if the amount or
    // wallet now differs.
    if (no.empty() || AmountCents(amount) <= 0) return std::nullopt;
    FakeTrade t;
    t.outTradeNo = no;
    // The counter runs across all prefixes, so the first trade gets the prefix followed by 100001.
    t.tradeNo = prefix + std::to_string(100000 + ++seq_);
    t.amount = amount;
    t.authCode = authCode;
    t.wallet = wallet;
    t.state = buyer_ == Buyer::AtOnce ? "PAID" : "WAIT";
    if (t.state == "PAID") t.chargedCents = AmountCents(amount);
    t.created = std::chrono::steady_clock::now();
    it = trades_.emplace(no, t).first;
  }
  age(it->second);
  return it->second;
}

std::optional<FakeTrade> TradeBook::Query(const std::string& no) {
  std::lock_guard lock(mu_);
  auto it = trades_.find(no);
  if (it == trades_.end()) return std::nullopt;
  FakeTrade& t = it->second;
  age(t);
  ++t.queries;
  // The count includes this query: with confirmQueries_ at 2 the first query answers WAIT and the
  // second already answers PAID. Both 0 and 1 pay on the first query.
  if (t.state == "WAIT" && buyer_ == Buyer::AfterQueries && t.queries >= confirmQueries_) {
    t.state = "PAID";
    t.chargedCents = AmountCents(t.amount);
  }
  return t;
}

TradeBook::RefundOutcome TradeBook::Refund(const std::string& number, const std::string& requestNo,
                                           int64_t cents, FakeTrade* out) {
  std::lock_guard lock(mu_);
  auto it = trades_.find(number);
  if (it == trades_.end()) {
    it = std::find_if(trades_.begin(), trades_.end(),
                      [&](const auto& kv) { return kv.second.tradeNo == number; });
  }
  if (it == trades_.end()) return RefundOutcome::NoTrade;
  FakeTrade& t = it->second;
  // Copied before the checks so that Again and Refused also hand back the trade; NoTrade leaves it
  // untouched.
  if (out) *out = t;
  // This must precede the amount check: repeating a full refund of 1000 cents would otherwise be
  // Refused instead of Again.
  if (std::find(t.refundNos.begin(), t.refundNos.end(), requestNo) != t.refundNos.end())
    return RefundOutcome::Again;
  // Partial refunds add up: of 1000 charged, 600 is Done, a further 500 is Refused and 400 is
  // Done. A refused request number is not recorded, so it may be tried again.
  if (t.state != "PAID" || cents <= 0 || t.refundedCents + cents > t.chargedCents)
    return RefundOutcome::Refused;
  t.refundedCents += cents;
  t.refundNos.push_back(requestNo);
  if (out) *out = t;
  return RefundOutcome::Done;
}

TradeFake::TradeFake() {
  Route("POST", "/fake/confirm", [this](const Received&) {
    return Reply{200, std::to_string(ConfirmAll())};
  });
  Route("POST", "/fake/buyer", [this](const Received& r) {
    auto param = [&](const char* k) {
      auto it = r.params.find(k);
      return it == r.params.end() ? std::string() : it->second;
    };
    const std::string mode = param("mode");
    const int queries = param("queries").empty() ? 0 : std::atoi(param("queries").c_str());
    // A missing or unknown mode means AtOnce.
    Buyer b = mode == "onword"  ? Buyer::OnWord
              : mode == "never" ? Buyer::Never
              : mode == "after" ? Buyer::AfterQueries
                                : Buyer::AtOnce;
    SetBuyer(b, queries);
    return Reply{200, "ok"};
  });
  // The next answer of a path ("path") held back for "ms" after the request took effect.
  Route("POST", "/fake/late", [this](const Received& r) {
    auto path = r.params.find("path");
    auto ms = r.params.find("ms");
    if (path == r.params.end() || ms == r.params.end()) return Reply{400, "path and ms"};
    // Applies to one request only, then the path answers normally again. The 500 is merely the
    // status field's filler, which LateAfter does not read.
    SetFault(path->second, FaultMode{Fault::LateAfter, 500,
                                     std::chrono::milliseconds(std::atoi(ms->second.c_str())), 1});
    return Reply{200, "ok"};
  });
  Route("GET", "/fake/ledger", [this](const Received&) {
    nlohmann::ordered_json j{{"charged", ChargedCents()},
                             {"refunded", RefundedCents()},
                             {"trades", static_cast<int>(Trades().size())}};
    return Reply{200, j.dump(), "application/json"};
  });
}

}  // namespace zavropos::fakes
