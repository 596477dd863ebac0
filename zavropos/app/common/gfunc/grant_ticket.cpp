// The one-use tickets of supervisor authorisations.
#include "zavropos/app/common/gfunc/grant_ticket.h"

#include <chrono>

#include "zavropos/app/common/gfunc/text.h"

namespace zavropos::gfunc {
namespace {

// A ticket nobody redeems is dropped after this; the dialog it was made for has long gone.
constexpr auto kTicketLife = std::chrono::minutes(10);
constexpr size_t kMaxTickets = 256;

}  // namespace

uint64_t GrantTickets::Open(int right) {
  std::lock_guard lock(mu_);
  uint64_t id = ++serial_;
  requests_[id] = Request{right, id};
  return id;
}

void GrantTickets::Close(uint64_t request) {
  std::lock_guard lock(mu_);
  requests_.erase(request);
}

std::string GrantTickets::Issue(const std::string& operId, int right) {
  const auto now = os::Now();
  std::lock_guard lock(mu_);
  prune(now);
  bool waiting = false;
  for (const auto& [id, r] : requests_) waiting = waiting || r.right == right;
  if (!waiting || operId.empty()) return "";
  std::string ticket = GetGuid();
  tickets_[ticket] = Ticket{operId, right, ++serial_, now};
  return ticket;
}

bool GrantTickets::Redeem(uint64_t request, const std::string& ticket, const std::string& operId) {
  std::lock_guard lock(mu_);
  auto t = tickets_.find(ticket);
  if (ticket.empty() || t == tickets_.end()) return false;
  Ticket used = t->second;
  tickets_.erase(t);
  auto r = requests_.find(request);
  return r != requests_.end() && used.right == r->second.right && used.operId == operId &&
         used.issuedAt > r->second.openedAt;
}

void GrantTickets::prune(os::TimePoint now) {
  for (auto it = tickets_.begin(); it != tickets_.end();) {
    it = now - it->second.issued > kTicketLife ? tickets_.erase(it) : std::next(it);
  }
  while (tickets_.size() >= kMaxTickets) {
    auto oldest = tickets_.begin();
    for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
      if (it->second.issuedAt < oldest->second.issuedAt) oldest = it;
    }
    tickets_.erase(oldest);
  }
}

GrantTickets& Grants() {
  static GrantTickets tickets;
  return tickets;
}

}  // namespace zavropos::gfunc
