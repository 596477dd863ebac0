// The online-order slip: the customer's and the merchant's copy of an order, laid out in the
// receipt's columns and printed as prepared system-printer lines (print kind "9").
#include <mutex>

#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/utils/com/composer.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/online_orders_internal.h"
#include "zavropos/app/sale/online_orders_ops.h"

namespace zavropos::sale {
namespace {

// Guards the replaceable printer below, which is set and read from separate functions.
std::mutex printerMu;
OrderSlipPrinter printer;

// A column setting as a width: a whole number, anything else 0.
int columnWidth(const std::string& setting, const char* unset) {
  // Only an empty setting takes the default. A setting such as "1.5" or "-3" contains a character
  // that is no digit and gives 0, which drops the column, while "18" gives 18.
  const std::string& s = setting.empty() ? std::string(unset) : setting;
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return 0;
  return gfunc::ToInt(s);
}

// The text in a column; a column of width 0 prints nothing.
std::string col(std::string_view s, int n, std::string_view align) {
  return n <= 0 ? std::string() : gfunc::PrintStrAlign(s, n, align);
}

}  // namespace

std::vector<model::TPosPrinterOut> OrderSlipLines(const WxOrderMaster& order, int copy, int w,
                                                  const std::string& title, int item, int qty,
                                                  int amt) {
  std::vector<model::TPosPrinterOut> out;
  auto add = [&](std::string text, bool big) { out.push_back({std::move(text), big, ""}); };
  // Long text is split into pieces of the paper width and each piece becomes its own line. Address
  // and item names go this way; the other texts are set as one column.
  auto wrapped = [&](const std::string& text, bool big) {
    com::Lines pieces;
    com::PrintIn(pieces, w, text);
    for (auto& p : pieces) add(col(p, w, "Left"), big);
  };
  // A negative count would turn into a huge unsigned size and make the string constructor throw,
  // hence the clamp to 0.
  const std::string dashes(w > 0 ? w : 0, '-');
  // Copy 1 is the customer's; any other number gives the merchant's heading.
  add(col(copy == 1 ? "顾客联" : "商家联", w, "Center"), true);
  add(col(title, w, "Center"), true);
  add(col((order.Source == "7" ? "【微订单】#" : "【外卖单】#") + std::to_string(order.SN), w,
          "Center"),
      true);
  wrapped("地址:" + order.Address, true);
  add(col("联系电话:" + order.Mobile, w, "Left"), true);
  if (!order.PrivacyMobile.empty()) add(col("隐私小号:" + order.PrivacyMobile, w, "Left"), true);
  add(col("备注:" + order.Memo, w, "Left"), true);
  add(col(dashes, w, "Left"), false);
  add(col("品项", item, "Left") + col("数量", qty, "Center") + col("金额", amt, "Right"), true);
  for (const WxOrderDetail& l : order.OrderDetail) {
    wrapped(l.ItemName, false);
    // The name stands on its own lines above, so the code can share this line with quantity and
    // amount under the headings. With the default widths the line is 18 + 6 + 8 = 32 characters.
    add(col("UPC:" + l.ItemNo, item, "Left") + col(gfunc::FloatText(l.ItemQty), qty, "Center") +
            col(gfunc::FloatText(l.ItemAmt), amt, "Right"),
        false);
    for (const auto& p : l.PropertysList) add(col("加工类型:" + p, w, "Left"), false);
  }
  add(col(dashes, w, "Left"), false);
  auto sum = [&](const char* label, float v) {
    // The value spans the quantity and amount columns, 6 + 8 = 14 by default, so its right edge
    // lines up with the item amounts.
    add(col(label, item, "Left") + col(gfunc::FloatText(v), qty + amt, "Right"), false);
  };
  // The packing fee is left out for source "7" and when it is zero. The four sums after it are
  // printed even at zero.
  if (order.Source != "7" && order.MealFee > 0) sum("打包费", order.MealFee);
  sum("配送费", order.DeliveryFee);
  sum("订单总价", order.OriginPrice);
  sum("优惠合计", order.DiscountPrice);
  sum("实付", order.SheetAmt);
  return out;
}

// Passing an empty function brings back the real printer, since PrintOrderSlip tests for one.
void SetOrderSlipPrinterForTest(OrderSlipPrinter p) {
  std::lock_guard lock(printerMu);
  printer = std::move(p);
}

void PrintOrderSlip(com::PrintCommonReQ& job) {
  // The printer is copied under the lock and called after its release. A slow print job then
  // blocks nobody, and a printer that sets a new one does not deadlock on the mutex.
  OrderSlipPrinter p;
  {
    std::lock_guard lock(printerMu);
    p = printer;
  }
  if (p)
    p("9", job);
  else
    com::PrintCommon("9", job);
}

ResultData WxOrderOps::WxOrderPrint(const WxOrderMaster& order) {
  SharedFuncs->CatchPanic(0, [&] {
    auto [lookups, env] = com::CurrentReceiptInputs();
    com::MemberFacts facts;
    // The composer serves only to work out the paper width; the lines themselves come from
    // OrderSlipLines.
    com::Composer composer(env, *lookups, facts, nullptr);
    const int w = composer.GetPaperCharLen();
    const auto& p = *env.print;
    const std::string title = p.SysReceiptTitle.empty() ? p.ReceiptDefaultTitle : p.SysReceiptTitle;
    // Each copy is a print job of its own, the customer's first.
    for (int copy : {1, 2}) {
      com::PrintCommonReQ job;
      job.PrinterList =
          OrderSlipLines(order, copy, w, title, columnWidth(p.xp_item_len, "18"),
                         columnWidth(p.xp_qty_len, "6"), columnWidth(p.xp_prc_len, "8"));
      PrintOrderSlip(job);
    }
  });
  return ResultData{200, "", nullptr};
}

}  // namespace zavropos::sale
