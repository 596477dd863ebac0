// What the engine reads of the till once per call: the sale and print parameters, the
// product-code settings, the identity, and the moments it prices by. Taking them once keeps
// every executor of one call on the same values, and lets the tests hand in their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/clock.h"

namespace zavropos::promote {

// One current period of a multi-period plan (t_pub_plan_multime) and its rate in percent.
struct Period {
  std::string PlanNo;
  float RuleVal = 0;
};

struct Settings {
  // Sale parameters.
  bool sum_item = false;
  bool pos_return_tj = false;
  bool pos_vip_dct_item = false;
  bool pos_ps_nopu = false;
  bool discount_by_cuxiao = false;
  bool studydisplay = false;
  int QtyDecimals = 2;
  int AmtDecimals = 2;
  int PriceDecimals = 4;
  // Print parameters.
  bool pos_no_changeitem = false;
  bool unen_dis_nodis = false;
  bool ExactBrand = false;  // PromotionBrandSixDigits
  bool JoinFull = true;     // pos_amt_join_full, or pos_cx_ma_sepcitem
  bool pos_cx_ma_sepcitemex = true;
  // Identity and product-code settings, as membership of this till's product code.
  bool Cloud = false;                 // ProductType "3"
  std::string BranchNo;               // compared with the plans' branch rows
  std::string StoreNo;                // PosStoreNo, handed to the passes as the branch
  bool KeepItemSpecialPrice = false;  // KeepItemSpecialPriceProductIDs, lower-cased code
  bool MemberResetKeep = false;       // MemberResetKeepProductIDs
  bool NoPointsMarkOff = false;       // NoPointsMarkOffProductIDs
  bool DiscountGateA = false;         // DiscountGateProductIDs
  bool DiscountGateB = false;         // the second list of ProductCodeLists
  bool PeOddPieceMark = false;        // PeOddPieceMarkProductIDs
  bool AmountOrder = false;           // AmountOrderProductIDs, lower-cased code
  bool FlReturnExclude = false;       // FlReturnExcludeProductIDs
  bool SpecialPriceExclude = false;   // SpecialPriceExcludeProductIDs, lower-cased code
  bool pos_amt_on_source = false;
  bool ext_gi_pm_1 = false;
  // Moments: now, and the reference time of plan validity (the training date with the time of
  // day in training mode; ZeroTime() when that date does not read).
  os::TimePoint Now{};
  os::TimePoint Reference{};
  // The current periods, read once per call of an entry point by the first multi-period plan
  // that needs them (rather than once per item of the bill).
  mutable std::optional<std::vector<Period>> Periods;
};

// The settings as the program holds them now; `Now` from os::Now().
Settings CurrentSettings();

// The zero time: year 1, before every plan, window and period.
os::TimePoint ZeroTime();

// The reference time: `now`, or in training mode with a training date set, that date joined to
// the time of day of `now`; a date that does not read gives ZeroTime().
os::TimePoint ReferenceTime(bool training, const std::string& studyDate, os::TimePoint now);

// "yyyy-MM-dd HH:mm:ss" in local time, the year with four digits.
std::string DateTimeText(os::TimePoint t);
// Reads exactly "yyyy-MM-dd HH:mm:ss" (local time); false when the text is not that form or not a
// real date.
bool ReadDateTime(std::string_view text, os::TimePoint& t);
// A time of day on the date of `day`: "HH:mm:ss" read on that date; empty gives 00:00:00 of it;
// a text that does not read gives ZeroTime().
os::TimePoint TimeOfDayOn(os::TimePoint day, std::string_view hms);

// "/code/" occurs in `list` (codes enclosed by "/"); an empty code is in no list.
bool ListsCode(std::string_view list, std::string_view code);

// ASCII helpers of the rules' comparisons.
std::string Upper(std::string_view s);
std::string Lower(std::string_view s);
std::string TrimBlanks(std::string_view s);
bool EqualFold(std::string_view a, std::string_view b);
bool StartsWithFold(std::string_view s, std::string_view prefix);

}  // namespace zavropos::promote
