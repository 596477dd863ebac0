// The member look-ups a receipt makes before it prints (the member's figures after the sale):
// the maker's member service without logging its answer, and the back office's card query, each
// bounded so a hanging service delays the print by at most the receipts' bound; and the cloud
// platform's member look-up with the receipts' figures (UseNum, the consumption).
#pragma once

#include <memory>

#include "zavropos/app/common/utils/com/jobs.h"

namespace zavropos::vip {

// The look-ups the receipts use (installed at start with com::SetMemberLookups).
std::shared_ptr<com::MemberLookups> NewReceiptLookups();

// The back office's card query: offline, or for a failure or an unreadable answer, no cards.
std::vector<model::TRmVipInfo> GetSingleVipCard(const std::string& cardId,
                                                std::chrono::seconds timeout);

}  // namespace zavropos::vip
