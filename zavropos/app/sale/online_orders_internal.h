// What the online-order files share: the requests to the back office and the mall, the mall's
// address and shop id, and the pieces the tests check on their own (times, states, slips, the
// encrypted refund text).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/online_order_records.h"

namespace zavropos::sale {

// POST of the JSON text of an empty string to the back office's `path` (no leading "/") with the
// arguments in the URL query, through the proxy, within the back-office query bounds; the body
// for status 200, else the failure.
Result<std::string> PostOrderRequest(const std::string& path, const QueryArgs& args);

// The back office's reading of a clock text as the till shows it: "T" read as a blank, the first
// 19 characters, or a date alone as that day at 23:59:59; "yyyy-mm-ddThh:mm:ss", or
// "0001-01-01T00:00:00" for a text that cannot be read.
std::string OrderTime(const std::string& text);

// The orders the rows make, in the order their numbers first appear, each with its lines, its
// sums, its tab, state and actions.
std::vector<WxOrderMaster> OrdersOfRows(const std::vector<TOrderBillWeixin>& rows);

// The pay-way code a prepaid order paid in one go is posted under.
std::string PayWayOfPayType(int payType);

// The mall: the shop id and the base address (no trailing "/"), as the flavour keeps them; the
// address is empty for a shop id of two characters or fewer.
std::string MallShopId();
std::string MallBaseUrl();
// What the cashier is told when MallBaseUrl is empty: the setting to set where one is missing.
std::string MallAddressMissing();
// The base address followed by "/mall" for shop ids beginning with "88", then "/OperAtion/C".
std::string MallOperationUrl();

// The refund key (config.json "WddRefundKey"; never logged). Tests replace it; an empty text
// restores the setting.
std::string WddRefundKey();
void SetWddRefundKeyForTest(std::string key);

// The refund request's encrypted text: the JSON text of `data` under DES-CBC with the key as key
// and IV, PKCS#5 padded, in lower-case hex. An error when the key is not 8 bytes.
Result<std::string> EncryptRefund(const RefundData& data, const std::string& key);

// The two slips' printer lines for one copy (1 the customer's, any other the merchant's).
std::vector<model::TPosPrinterOut> OrderSlipLines(const WxOrderMaster& order, int copy,
                                                  int paperWidth, const std::string& title,
                                                  int itemWidth, int qtyWidth, int amtWidth);

// Where the slips go: PrintCommon of the receipt printing unless a test installs a recorder
// (nullptr restores it).
using OrderSlipPrinter = std::function<void(const std::string& type, com::PrintCommonReQ& job)>;
void SetOrderSlipPrinterForTest(OrderSlipPrinter printer);
void PrintOrderSlip(com::PrintCommonReQ& job);

}  // namespace zavropos::sale
