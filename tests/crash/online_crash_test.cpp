// The till (the crash driver) paying through each online channel while the gateways' fakes lose
// or delay the answers of creates, queries and refunds and the buyer confirms late, also after
// the cashier cancelled (then cash or a new scan), and on returns by bill refunded through the
// channel. It is killed at every point around each exchange and at random moments, and started
// again on the folder it left. Then the fakes' ledgers agree with sale.db: every trade charged
// and kept is the row of one bill, every other charge is given back whole, every refund is a
// return's row, no row names a trade without its money, and every trade and refund in the
// channel files is final. The runs of a test go on in parallel, each with gateways of its own.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "tests/crash/driver_run.h"
#include "tests/fakes/paygate/fake_bank.h"
#include "tests/fakes/paygate/fake_paygate.h"
#include "tests/fakes/paygate/fake_relays.h"
#include "tests/sanitized.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"

namespace zavropos::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::Fault;
using fakes::FaultMode;

// What goes wrong at the gateway during a run.
enum class Trouble {
  None,
  CreateLost,   // the create is carried out, its answer lost
  CreateLate,   // the create's answer comes after the till's limit
  QueryLost,    // the first query's answer lost
  QueryLate,    // the first query's answer late
  RefundLost,   // the first refund's answer lost
  RefundLate,   // the first refund's answer late
  RefundsLost,  // the first three refunds' answers lost: the outcome is unknown to the till
  ConfirmLate,  // the buyer confirms only after several queries
};
const char* troubleName(Trouble t) {
  switch (t) {
    case Trouble::None:
      return "nothing";
    case Trouble::CreateLost:
      return "create answer lost";
    case Trouble::CreateLate:
      return "create answer late";
    case Trouble::QueryLost:
      return "query answer lost";
    case Trouble::QueryLate:
      return "query answer late";
    case Trouble::RefundLost:
      return "refund answer lost";
    case Trouble::RefundLate:
      return "refund answer late";
    case Trouble::RefundsLost:
      return "three refund answers lost";
    case Trouble::ConfirmLate:
      return "buyer confirms late";
  }
  return "";
}

// One channel's paths at its fake.
struct Channel {
  const char* name;  // the driver's ZAVRO_CRASH_CHANNEL
  const char *create, *query, *refund;
};
const Channel kChannels[] = {
    {"zvp", "/vrelpay/v3tradepay", "/vrelpay/V3TradeQuery", "/vrelpay/v2traderefund"},
    {"bank", "/vrelpay/v3tradepay", "/vrelpay/V3TradeQuery", "/vrelpay/v2traderefund"},
    {"wx", "/api/V2MicroPay", "/api/V2OrderQuery", "/api/V2Refund"},
    {"ali", "/api/V2TradePay", "/api/v2tradeQuery", "/api/v2traderefund"},
};
const char* const kRoads[] = {"sale", "return", "cancel-cash", "cancel-scan"};

// The gateways of one run: the aggregated and bank gateways and the two relays.
struct Gateways {
  fakes::FakePayGate gate{"82348679"};
  fakes::FakeBankGate bank;
  fakes::FakeWxRelay wx{gate};
  fakes::FakeAliRelay ali{gate};

  fakes::TradeFake& of(const std::string& channel) {
    if (channel == "zvp") return gate;
    if (channel == "bank") return bank;
    if (channel == "wx") return wx;
    return ali;
  }
  std::map<std::string, std::string> Env() const {
    return {{"ZAVRO_CRASH_ZVP", gate.BaseUrl()},    {"ZAVRO_CRASH_ZVP_KEY", gate.PublicKeyPem()},
            {"ZAVRO_CRASH_BANK", bank.BaseUrl()},   {"ZAVRO_CRASH_BANK_KEY", bank.PublicKeyPem()},
            {"ZAVRO_CRASH_BANK_MCH", bank.MchNo()}, {"ZAVRO_CRASH_WX", wx.BaseUrl()},
            {"ZAVRO_CRASH_ALI", ali.BaseUrl()}};
  }
  std::vector<fakes::FakeTrade> Trades() const {
    std::vector<fakes::FakeTrade> all;
    for (const fakes::TradeFake* f :
         std::initializer_list<const fakes::TradeFake*>{&gate, &bank, &wx, &ali})
      for (const auto& [no, t] : f->Trades()) all.push_back(t);
    return all;
  }
  std::vector<std::string> Violations() const {
    std::vector<std::string> v = gate.Violations();
    for (const auto& more : {bank.Violations(), wx.Violations(), ali.Violations()})
      v.insert(v.end(), more.begin(), more.end());
    return v;
  }
};

// One trial: the channel, the road, where it is killed ("none", a point with "#n" for its n-th
// occurrence) or after how long, and the trouble at the gateway.
struct Trial {
  Trial(const Channel* c, std::string r, std::string p = "none", Trouble t = Trouble::None)
      : channel(c), road(std::move(r)), point(std::move(p)), trouble(t) {}
  const Channel* channel;
  std::string road, point;
  Trouble trouble;
  std::optional<std::chrono::microseconds> killAfter;
  // The buyers in turn: the new scan's confirms once its trade is made, the cancelled one's only
  // after the kill, so that the restarted till meets both trades charged.
  bool lateBuyer = false;
  // Done to the till's folder while it is down (a spoilt file), and what it is called.
  std::function<void(const std::filesystem::path& till)> whileDown;
  std::string downName;

  std::string Name() const {
    return std::string(channel->name) + " " + road + ", killed at " +
           (killAfter ? std::to_string(killAfter->count()) + " us" : point) + ", " +
           troubleName(trouble) + (lateBuyer ? ", the cancelled trade paid after the kill" : "") +
           (downName.empty() ? "" : ", " + downName);
  }
};

void Prepare(Gateways& g, const Trial& r) {
  fakes::TradeFake& f = g.of(r.channel->name);
  // A sale's buyer confirms after two queries, or late; a cancelled one after the cancel; the
  // source sale of a return at once. Unpaid trades close after a while.
  int queries = 2;
  if (r.trouble == Trouble::ConfirmLate) queries = 6;
  if (r.road.rfind("cancel", 0) == 0) queries = 8;
  f.SetBuyer(r.road == "return" ? fakes::Buyer::AtOnce : fakes::Buyer::AfterQueries, queries, 5s);
  const FaultMode lost{Fault::LostAfter, 500, 0ms, 1};
  const FaultMode late{Fault::LateAfter, 500, 1300ms, 1};
  switch (r.trouble) {
    case Trouble::CreateLost:
      f.SetFault(r.channel->create, lost);
      break;
    case Trouble::CreateLate:
      f.SetFault(r.channel->create, late);
      break;
    case Trouble::QueryLost:
      f.SetFault(r.channel->query, lost);
      break;
    case Trouble::QueryLate:
      f.SetFault(r.channel->query, late);
      break;
    case Trouble::RefundLost:
      f.SetFault(r.channel->refund, lost);
      break;
    case Trouble::RefundLate:
      f.SetFault(r.channel->refund, late);
      break;
    case Trouble::RefundsLost:
      f.SetFault(r.channel->refund, {Fault::LostAfter, 500, 0ms, 3});
      break;
    default:
      break;
  }
  if (r.lateBuyer) f.SetBuyer(fakes::Buyer::OnWord);
}

// The out_trade_no of the trades the till wrote in its pending-order files, in the order it
// wrote them (each before its create was sent). A run pays through one channel only.
std::vector<std::string> RecordedTrades(const fs::path& till) {
  std::vector<std::string> nos;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(till / "Log", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().find("HistoryOrder_") == std::string::npos) continue;
    std::istringstream lines(ReadAll(it->path()));
    for (std::string line; std::getline(lines, line);) {
      const std::string key = "\"out_trade_no\":\"";
      const size_t at = line.find(key);
      const size_t end = at == std::string::npos ? at : line.find('"', at + key.size());
      if (end == std::string::npos) continue;  // a line still being written
      const std::string no = line.substr(at + key.size(), end - at - key.size());
      if (std::find(nos.begin(), nos.end(), no) == nos.end()) nos.push_back(no);
    }
  }
  return nos;
}

// While the first run goes on: once the new scan made its trade, that trade's buyer confirms.
// The new scan's trade is the second the till recorded: the order in which the gateway made them
// does not tell, since a create whose answer was late may reach the gateway after the next one.
void ConfirmTheNewScan(fakes::TradeFake& f, const fs::path& till, const std::atomic<bool>& ended) {
  while (!ended) {
    const std::vector<std::string> nos = RecordedTrades(till);
    if (nos.size() >= 2 && f.Confirm(nos[1])) return;
    std::this_thread::sleep_for(2ms);
  }
}

// A payment row of an online channel in sale.db.
struct Row {
  std::string flowNo, sellWay, text;  // text: memo and other1, where the trade is named
  int64_t cents = 0;
};

struct Outcome {
  bool killed = false, resumed = false;
  std::string resumedLog, openTrades;
  bool openKnown = false;  // the resumed run wrote what it left open
  std::vector<Row> rows;
  int sales = 0;  // bills of sell way A in sale.db
};

Outcome Execute(Gateways& g, const fs::path& root, const Trial& r) {
  Outcome o;
  std::map<std::string, std::string> env = g.Env();
  env["ZAVRO_CRASH_KIND"] = "online";
  env["ZAVRO_CRASH_CHANNEL"] = r.channel->name;
  env["ZAVRO_CRASH_ROAD"] = r.road;
  std::string point = r.point, nth = "1";
  if (auto at = point.find('#'); at != std::string::npos) {
    nth = point.substr(at + 1);
    point = point.substr(0, at);
  }
  env["ZAVRO_CRASH_POINT"] = point;
  env["ZAVRO_CRASH_NTH"] = nth;
  std::atomic<bool> ended = false;
  std::thread buyer;
  if (r.lateBuyer)
    buyer = std::thread(
        [&] { ConfirmTheNewScan(g.of(r.channel->name), root / "sale_RunsTheBill", ended); });
  o.killed = KilledBySigkill(RunDriver(root, "RunsTheBill", env, r.killAfter));
  ended = true;
  if (buyer.joinable()) buyer.join();
  // The buyer of the cancelled trade confirms while the till is down.
  if (r.lateBuyer) g.of(r.channel->name).ConfirmAll();
  if (r.whileDown) r.whileDown(root / "sale_RunsTheBill");
  env.erase("ZAVRO_CRASH_POINT");
  o.resumed = PassedRun(RunDriver(root, "ResumesTheTill", env));
  o.resumedLog = ReadAll(root / "ResumesTheTill.txt");
  const fs::path till = root / "sale_RunsTheBill";
  o.openKnown = fs::exists(till / "open-trades.txt");
  o.openTrades = ReadAll(till / "open-trades.txt");
  auto conn = db::Database::Open((till / "sale.db").string());
  if (!conn.ok()) return o;
  auto rows = (*conn)->Query(
      "select flow_no as f, sell_way as s, pay_amount as a, "
      "ifnull(memo, '') || ' ' || ifnull(other1, '') as t "
      "from t_rm_payflow where pay_way in ('QWX', 'QZF', 'QUP', 'CRD', 'WXF', 'ZFB')");
  if (rows.ok()) {
    for (const auto& x : *rows) {
      Row row{db::ValueText(x.at("f")), db::ValueText(x.at("s")), db::ValueText(x.at("t"))};
      row.cents = std::llabs(std::llround(std::stod(db::ValueText(x.at("a"))) * 100));
      o.rows.push_back(row);
    }
  }
  auto sales =
      (*conn)->QueryValue("select count(distinct flow_no) from t_rm_payflow where sell_way = 'A'");
  if (sales.ok()) o.sales = static_cast<int>(std::get<int64_t>(*sales));
  return o;
}

// A row names a trade when one of the words of its memo and other1 (split at blanks and "/":
// the numbers and the trade time) is the trade's out_trade_no or its gateway's number. Whole
// words only: a number that merely contains another names nothing by it.
bool names(const Row& row, const fakes::FakeTrade& t) {
  size_t from = 0;
  while (from <= row.text.size()) {
    size_t end = row.text.find_first_of(" /", from);
    if (end == std::string::npos) end = row.text.size();
    const std::string word = row.text.substr(from, end - from);
    if (!word.empty() && (word == t.outTradeNo || (!t.tradeNo.empty() && word == t.tradeNo)))
      return true;
    from = end + 1;
  }
  return false;
}

// The ledgers against sale.db, and the run's own ends.
void ExpectMoneyAgrees(const Gateways& g, const Trial& r, const Outcome& o) {
  EXPECT_TRUE(o.resumed) << o.resumedLog;
  EXPECT_TRUE(o.openKnown) << "the restarted till waited for its trades";
  EXPECT_EQ(o.openTrades, "") << "every trade and refund final";
  EXPECT_LE(o.sales, 1) << "the sale saved once";
  const std::vector<fakes::FakeTrade> trades = g.Trades();
  if (r.lateBuyer) {
    EXPECT_EQ(trades.size(), 2u) << "the cancelled trade and the new scan's";
    for (const fakes::FakeTrade& t : trades)
      EXPECT_GT(t.chargedCents, 0) << "both buyers paid: " << t.outTradeNo;
  }
  for (const fakes::FakeTrade& t : trades) {
    SCOPED_TRACE("trade " + t.outTradeNo);
    int64_t returned = 0;
    int kept = 0;
    int64_t keptCents = 0;
    for (const Row& row : o.rows) {
      if (!names(row, t)) continue;
      if (row.sellWay == "A") {
        ++kept;
        keptCents += row.cents;
      } else {
        returned += row.cents;
      }
    }
    EXPECT_LE(kept, 1) << "one sale row per trade";
    EXPECT_LE(t.refundedCents, t.chargedCents) << "never refunded beyond its charge";
    if (kept == 1) {
      EXPECT_EQ(t.chargedCents, keptCents) << "the row holds the money charged";
      EXPECT_EQ(t.refundedCents, returned) << "refunded exactly by the returns' rows";
    } else {
      EXPECT_EQ(t.refundedCents, t.chargedCents) << "a charge no row keeps is given back whole";
      EXPECT_EQ(returned, 0) << "no return of a trade no sale kept";
    }
  }
  for (const Row& row : o.rows) {
    int named = 0;
    for (const fakes::FakeTrade& t : trades) named += names(row, t);
    EXPECT_EQ(named, 1) << "the " << row.sellWay << " row of " << row.flowNo << " (" << row.text
                        << ") names one trade with its money";
  }
  if (r.road == "return" && !r.killAfter && r.point == "none") {
    EXPECT_EQ(o.rows.size(), 2u) << "the sale's row and the return's";
  }
  const auto v = g.Violations();
  EXPECT_TRUE(v.empty()) << v.front();
}

// Runs `count` runs over a few threads, each with gateways of its own.
template <class F>
void InParallel(size_t count, F each) {
  const size_t workers = std::min<size_t>(kSanitized ? 2 : 4, count);
  std::atomic<size_t> next = 0;
  std::vector<std::thread> threads;
  for (size_t w = 0; w < workers; ++w)
    threads.emplace_back([&] {
      for (size_t i; (i = next++) < count;) each(i);
    });
  for (auto& t : threads) t.join();
}

// Executes the run in its folder against fresh gateways and checks the money; the folder is
// removed when it passed.
void Check(const fs::path& root, const Trial& r, bool mustBeKilled) {
  SCOPED_TRACE(r.Name());
  fs::remove_all(root);
  Gateways g;
  Prepare(g, r);
  Outcome o = Execute(g, root, r);
  if (mustBeKilled) {
    EXPECT_TRUE(o.killed) << "the run passes its point";
  }
  if (!r.killAfter && r.point == "none") {
    EXPECT_FALSE(o.killed);
  }
  ExpectMoneyAgrees(g, r, o);
  if (!::testing::Test::HasFailure()) fs::remove_all(root);
}

// The points of each road, each with the trouble the gateway makes on the way there.
struct PointCase {
  const char* point;
  Trouble trouble;
};
const std::map<std::string, std::vector<PointCase>>& points() {
  static const std::map<std::string, std::vector<PointCase>> table = {
      {"sale",
       {{"online-recorded", Trouble::None},
        {"online-recorded", Trouble::CreateLost},
        {"online-created", Trouble::CreateLost},
        {"online-created", Trouble::CreateLate},
        {"online-queried#1", Trouble::QueryLost},
        {"online-queried#2", Trouble::QueryLate},
        {"online-queried#3", Trouble::ConfirmLate},
        {"online-paid", Trouble::None},
        {"online-paid", Trouble::CreateLost},
        {"tender-row#1", Trouble::QueryLost},
        {"pending-copy", Trouble::None},
        {"after-commit", Trouble::ConfirmLate}}},
      {"return",
       {{"online-refund-recorded", Trouble::None},
        {"online-refund-recorded", Trouble::RefundLost},
        {"online-refund-answered", Trouble::None},
        {"online-refund-answered", Trouble::RefundLate},
        {"online-refund-answered", Trouble::RefundsLost},
        {"online-refund-answered#2", Trouble::RefundsLost},
        {"tender-row#1", Trouble::RefundLost},
        {"after-commit", Trouble::None}}},
      {"cancel-cash",
       {{"online-queried#1", Trouble::None},
        {"online-giveback-recorded", Trouble::None},
        {"online-giveback-answered", Trouble::RefundLost},
        {"tender-row#1", Trouble::QueryLate},
        {"after-commit", Trouble::CreateLost}}},
      {"cancel-scan",
       {{"online-recorded#2", Trouble::None},
        {"online-created#2", Trouble::CreateLate},
        {"online-paid#1", Trouble::QueryLost},
        {"online-giveback-recorded", Trouble::RefundLate},
        {"tender-row#1", Trouble::None}}},
  };
  return table;
}

void KillAtEveryPointOf(const std::string& road) {
  const fs::path base = fs::current_path() / "online-points" / road;
  std::vector<Trial> runs;
  for (const Channel& c : kChannels) {
    for (const PointCase& p : points().at(road)) runs.emplace_back(&c, road, p.point, p.trouble);
  }
  // Under a sanitizer each point on one channel, in turn.
  if (kSanitized) {
    std::vector<Trial> some;
    for (size_t i = 0; i < runs.size(); ++i)
      if (i % std::size(kChannels) == (i / std::size(kChannels)) % std::size(kChannels))
        some.push_back(runs[i]);
    runs = some;
  }
  InParallel(runs.size(),
             [&](size_t i) { Check(base / std::to_string(i), runs[i], /*mustBeKilled=*/true); });
}

TEST(OnlineKilled, ASaleKilledAroundEachExchangeChargesTheBuyerOnceOrGivesTheMoneyBack) {
  KillAtEveryPointOf("sale");
}
TEST(OnlineKilled, AReturnKilledAroundItsRefundRefundsOnceAndOnlyWithItsRow) {
  KillAtEveryPointOf("return");
}
TEST(OnlineKilled, ACancelledPaymentKilledWhileItIsGivenBackIsGivenBackOnceThenCashTakesTheBill) {
  KillAtEveryPointOf("cancel-cash");
}
TEST(OnlineKilled, ACancelledPaymentKilledBeforeTheNewScanKeepsOnlyTheTradeItsRowNames) {
  KillAtEveryPointOf("cancel-scan");
}

// The cashier cancels, the new scan pays the bill and the till is killed before the bill is
// saved, once the new trade was answered paid and once its row was kept; the cancelled trade's
// buyer pays while the till is down. The restarted till finds both trades charged: one of them
// pays the bill with its whole amount, the other is given back whole.
TEST(OnlineKilled, ACancelAndItsNewScanBothChargedAtTheRestartKeepOneTradeWholeAndRefundTheOther) {
  const fs::path base = fs::current_path() / "online-late-buyer";
  std::vector<Trial> runs;
  for (const Channel& c : kChannels) {
    for (const char* point : {"online-paid#1", "tender-row#2"}) {
      Trial r{&c, "cancel-scan", point};
      r.lateBuyer = true;
      runs.push_back(r);
    }
  }
  InParallel(runs.size(),
             [&](size_t i) { Check(base / std::to_string(i), runs[i], /*mustBeKilled=*/true); });
}

// Every record's sealed amount in the till's pending-order files made unreadable by `spoil`.
void SpoilAmounts(const fs::path& till, const std::function<void(nlohmann::ordered_json&)>& spoil) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(till / "Log", ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->path().filename().string().find("HistoryOrder_") == std::string::npos) continue;
    const std::string all = ReadAll(it->path());
    std::string out;
    for (size_t pos = 0; pos < all.size();) {
      const size_t at = all.find(",\r\n", pos);
      std::string part = all.substr(pos, at == std::string::npos ? std::string::npos : at - pos);
      pos = at == std::string::npos ? all.size() : at + 3;
      auto j = nlohmann::ordered_json::parse(part, nullptr, false);
      if (j.is_object() && j.contains("total_amount")) {
        spoil(j["total_amount"]);
        part = j.dump();
      }
      out += part + ",\r\n";
    }
    std::ofstream(it->path(), std::ios::binary | std::ios::trunc) << out;
  }
}

// A trade of the aggregated gateway charged, the till killed before the bill kept its row, and
// the sealed amount of its pending-order file spoilt while the till is down: the restarted till
// reads the amount from the gateway's signed answer and gives the trade its row in the bill.
TEST(OnlineKilled, ATradeWhoseSealedAmountIsSpoiltWhileTheTillIsDownStillGetsItsRow) {
  using Amount = nlohmann::ordered_json;
  const std::pair<const char*, std::function<void(Amount&)>> spoils[] = {
      // The amounts' fixed vector put before: the text still opens, to noise and the amount.
      {"a block put before the amount",
       [](Amount& a) {
         auto sealed = crypto::Base64Decode(a.get<std::string>());
         if (sealed.ok()) a = crypto::Base64Encode("7f1c2d9e8a3b6f05" + *sealed);
       }},
      {"the amount written as a number", [](Amount& a) { a = 4; }},
      {"the amount a text of 1 MB", [](Amount& a) { a = std::string(1 << 20, 'A'); }},
  };
  const fs::path base = fs::current_path() / "online-spoilt";
  std::vector<Trial> runs;
  for (const char* point : {"online-queried#2", "online-paid"}) {
    for (const auto& [name, spoil] : spoils) {
      Trial r{&kChannels[0], "sale", point};
      r.downName = name;
      r.whileDown = [spoil = spoil](const fs::path& till) { SpoilAmounts(till, spoil); };
      runs.push_back(r);
    }
  }
  InParallel(runs.size(), [&](size_t i) {
    const Trial& r = runs[i];
    const fs::path root = base / std::to_string(i);
    SCOPED_TRACE(r.Name());
    fs::remove_all(root);
    Gateways g;
    Prepare(g, r);
    Outcome o = Execute(g, root, r);
    EXPECT_TRUE(o.killed) << "the run passes its point";
    ExpectMoneyAgrees(g, r, o);
    // The bill kept its trade: one row of the money charged, nothing given back, no cash.
    const auto trades = g.Trades();
    ASSERT_EQ(trades.size(), 1u);
    EXPECT_GT(trades[0].chargedCents, 0);
    EXPECT_EQ(trades[0].refundedCents, 0);
    ASSERT_EQ(o.rows.size(), 1u);
    EXPECT_EQ(o.rows[0].cents, trades[0].chargedCents);
    EXPECT_EQ(o.sales, 1);
    if (!::testing::Test::HasFailure()) fs::remove_all(root);
  });
}

TEST(OnlineKilled, EveryRoadUnkilledThroughEachTroubleAgreesWithTheLedgers) {
  const fs::path base = fs::current_path() / "online-whole";
  const Trouble troubles[] = {Trouble::None,       Trouble::CreateLost,  Trouble::CreateLate,
                              Trouble::QueryLost,  Trouble::QueryLate,   Trouble::RefundLost,
                              Trouble::RefundLate, Trouble::RefundsLost, Trouble::ConfirmLate};
  // Each trouble on each road, the channels in turn (under a sanitizer a third of them).
  std::vector<Trial> runs;
  for (size_t road = 0; road < std::size(kRoads); ++road)
    for (size_t t = 0; t < std::size(troubles); ++t)
      if (!kSanitized || t % 3 == road % 3)
        runs.emplace_back(&kChannels[(road + t) % std::size(kChannels)], kRoads[road], "none",
                          troubles[t]);
  InParallel(runs.size(), [&](size_t n) { Check(base / std::to_string(n), runs[n], false); });
}

// Two hundred runs in all over the four roads (fewer under a sanitizer), killed at a moment
// within the time an unkilled run of the same channel and road takes.
constexpr int kRandomRunsPerRoad = KillRunsHere(50);

void KillAtRandomOn(const std::string& road, unsigned seed) {
  const fs::path base = fs::current_path() / "online-random" / road;
  std::map<std::string, int64_t> whole;
  for (const Channel& c : kChannels) {
    Gateways g;
    const Trial r{&c, road};
    Prepare(g, r);
    const auto start = std::chrono::steady_clock::now();
    Outcome o = Execute(g, base / ("whole-" + std::string(c.name)), r);
    ASSERT_FALSE(o.killed);
    // The first of the two processes, roughly: the moments fall within it.
    whole[c.name] = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count() /
                    2;
  }
  const Trouble troubles[] = {Trouble::None,       Trouble::CreateLost, Trouble::CreateLate,
                              Trouble::QueryLost,  Trouble::RefundLost, Trouble::RefundsLost,
                              Trouble::ConfirmLate};
  std::mt19937 random(seed);
  std::vector<Trial> runs;
  for (int n = 0; n < kRandomRunsPerRoad; ++n) {
    const Channel& c = kChannels[n % std::size(kChannels)];
    std::uniform_int_distribution<int64_t> moment(0, whole[c.name]);
    Trial r{&c, road};
    r.trouble = troubles[(n / std::size(kChannels)) % std::size(troubles)];
    r.killAfter = std::chrono::microseconds(moment(random));
    runs.push_back(r);
  }
  InParallel(runs.size(), [&](size_t n) { Check(base / std::to_string(n), runs[n], false); });
}

TEST(OnlineKilled, SalesKilledAtRandomMomentsNeverChargeTwiceNorKeepMoneyWithoutARow) {
  KillAtRandomOn("sale", 20261228);
}
TEST(OnlineKilled, ReturnsKilledAtRandomMomentsNeverRefundTwiceNorWithoutTheirRow) {
  KillAtRandomOn("return", 20261229);
}
TEST(OnlineKilled, CancelsThenCashKilledAtRandomMomentsGiveEveryUnkeptChargeBack) {
  KillAtRandomOn("cancel-cash", 20261230);
}
TEST(OnlineKilled, CancelsThenANewScanKilledAtRandomMomentsKeepOneTradePerTender) {
  KillAtRandomOn("cancel-scan", 20261231);
}

}  // namespace
}  // namespace zavropos::testing
