// One-use tickets of supervisor authorisations. The pages answer the "Grant" dialog with "OK" and
// the authorising operator once the sale screen's CheckGrantParams has accepted that operator's
// account and password for the right asked; since any page-side emit can send such an answer,
// the right check accepts it only together with the ticket that CheckGrantParams issued for that
// operator and right while this very request was open. A ticket is used up by its first redeem.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/os/clock.h"

namespace zavropos::gfunc {

// The JSON key of the ticket in the answer of CheckGrantParams and in GrantResult.
inline constexpr const char* kGrantTicketKey = "Ticket";

class GrantTickets {
 public:
  // Opens a request for `right` (the right check, just before it opens the dialog); its id.
  uint64_t Open(int right);
  // Ends the request: tickets issued for it are worthless from now on.
  void Close(uint64_t request);

  // A new ticket for `operId` and `right` (CheckGrantParams, after the operator passed the check);
  // "" when no request for that right is open, since then no dialog is waiting for it.
  std::string Issue(const std::string& operId, int right);

  // Whether the "OK" answer of `request` stands: `ticket` was issued while the request was open,
  // for that operator and the request's right, and not redeemed before. The ticket is used up.
  bool Redeem(uint64_t request, const std::string& ticket, const std::string& operId);

 private:
  struct Request {
    int right = 0;
    uint64_t openedAt = 0;  // serial
  };
  struct Ticket {
    std::string operId;
    int right = 0;
    uint64_t issuedAt = 0;  // serial
    os::TimePoint issued;
  };
  void prune(os::TimePoint now);

  std::mutex mu_;
  uint64_t serial_ = 0;
  std::map<uint64_t, Request> requests_;
  std::map<std::string, Ticket> tickets_;
};

// The tickets of the running program.
GrantTickets& Grants();

// Opens a request on construction and closes it on every way out.
class GrantRequest {
 public:
  explicit GrantRequest(int right, GrantTickets& tickets = Grants())
      : tickets_(tickets), id_(tickets.Open(right)) {}
  ~GrantRequest() { tickets_.Close(id_); }
  GrantRequest(const GrantRequest&) = delete;
  GrantRequest& operator=(const GrantRequest&) = delete;

  uint64_t id() const { return id_; }
  bool Redeem(const std::string& ticket, const std::string& operId) {
    return tickets_.Redeem(id_, ticket, operId);
  }

 private:
  GrantTickets& tickets_;
  uint64_t id_;
};

}  // namespace zavropos::gfunc
