// The promotion engine's two entry points, as the sale core calls them through its role
// `Promotions`: PromCalculateSale prices the bill's lines by the per-line plans (at item entry,
// and with IsVipRead by the member's prices), PromCalculateTot prices the bill at the total.
// Both price the bill the record carries (its lines, sale way, member and return-by-bill flag),
// never the sale screen's current bill, and always return a record. One engine mutex covers both
// and the engine's bill record and plan cache, so calls from the sale screen, the payment
// callbacks and a scan-to-pay task never overlap.
#pragma once

#include <memory>

#include "zavropos/app/common/model/prom_param.h"
#include "zavropos/app/pubConsole/promote/settings.h"

namespace zavropos::sale {
class IPromotions;
}

namespace zavropos::promote {

model::PromCalculateParam PromCalculateSale(model::PromCalculateParam param);
model::PromCalculateParam PromCalculateTot(model::PromCalculateParam param);

// The same with the settings handed in (tests and benchmarks).
model::PromCalculateParam PromCalculateSale(model::PromCalculateParam param, const Settings& s);
model::PromCalculateParam PromCalculateTot(model::PromCalculateParam param, const Settings& s);

// Forgets the bill record and the plan cache (a new working folder in tests).
void ResetEngine();

// The engine as the sale core's role.
std::unique_ptr<sale::IPromotions> NewPromotions();

}  // namespace zavropos::promote
