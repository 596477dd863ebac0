// The supervisor tickets: an "OK" stands only with a ticket issued for that operator and right
// while the request was open, and only once.
#include "zavropos/app/common/gfunc/grant_ticket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zavropos::gfunc {
namespace {

TEST(GrantTicket, OnlyATicketOfThisRequestOperatorAndRightGrants) {
  GrantTickets tickets;
  // Issued before any request: nobody waits, so there is no ticket at all.
  EXPECT_EQ(tickets.Issue("1001", 3), "");

  GrantRequest request(3, tickets);
  const std::string good = tickets.Issue("1001", 3);
  ASSERT_FALSE(good.empty());
  const std::string otherRight = tickets.Issue("1001", 9);  // no request for right 9
  EXPECT_EQ(otherRight, "");

  struct Case {
    const char* name;
    std::string ticket;
    std::string operId;
    bool granted;
  };
  // Each failed redeem uses up the ticket it names, so the good one comes last.
  const std::string forOperator = tickets.Issue("1002", 3);
  const std::vector<Case> cases = {
      {"an emitted OK without a ticket", "", "1001", false},
      {"a made-up ticket", "0123456789abcdef0123456789abcdef", "1001", false},
      {"another operator's ticket", forOperator, "1001", false},
      {"the right ticket", good, "1001", true},
      {"the same ticket again", good, "1001", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request.Redeem(c.ticket, c.operId), c.granted) << c.name;
  }
}

TEST(GrantTicket, ATicketServesNeitherAnEarlierNorALaterRequest) {
  GrantTickets tickets;
  std::string kept;
  {
    GrantRequest first(13, tickets);
    kept = tickets.Issue("1001", 13);
    ASSERT_FALSE(kept.empty());
  }  // the first dialog closed without using it
  GrantRequest second(13, tickets);
  EXPECT_FALSE(second.Redeem(kept, "1001"));

  // A ticket issued for the second request is no good once it has closed.
  std::string late;
  uint64_t closed = 0;
  {
    GrantRequest third(13, tickets);
    closed = third.id();
    late = tickets.Issue("1001", 13);
  }
  EXPECT_FALSE(tickets.Redeem(closed, late, "1001"));
}

TEST(GrantTicket, ConcurrentRequestsEachRedeemTheirOwnTicketOnce) {
  GrantTickets tickets;
  constexpr int kThreads = 8;
  std::atomic<int> granted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      GrantRequest request(100 + i, tickets);
      std::string t = tickets.Issue("op" + std::to_string(i), 100 + i);
      if (request.Redeem(t, "op" + std::to_string(i))) ++granted;
      if (request.Redeem(t, "op" + std::to_string(i))) ++granted;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(granted.load(), kThreads);
}

}  // namespace
}  // namespace zavropos::gfunc
