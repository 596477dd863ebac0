// The stock checks of the sale core: before a line is added or its quantity raised, the stock the
// back office reports for the till's stock branch, less what this till sold and has not uploaded
// yet, against the quantity asked for. Three parameters make a shortage a refusal, a warning that
// needs right 37, or nothing; with the defaults no check runs and nothing is asked.
//
// The checks run on the caller's thread and block it during requests and dialogs; they take
// BillLock only for their own reads and never hold it across a call out.
#pragma once

#include <string>
#include <utility>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/sale/records.h"

namespace zavropos::sale {

// The stock check of a quantity raised on the bill: true to go on. Passes at once on a return, an
// opened customer order or a deposit line. A refusal (selling beyond stock not allowed) is shown
// in a box with ",不允许销售!"; a warning (alert on) asks "OK|Cancel" with ",不足本单销售!" and
// then right 37. Works on a copy of `line`: the stock found is not written back.
bool checkItemStockQtyKeyNum(float onBill, const model::SaleFlow& line, float add);
// The same on the caller's line, which receives StockNum (and 0.01 as SaleQnty when a fractional
// rest is sold).
bool checkItemStockQtyKeyNumOnLine(float onBill, model::SaleFlow& line, float add);

// The stock arithmetic itself, silent: success with a warning text, or failure with the refusal
// text ("" when nothing is to be said). Writes the available stock to line.StockNum (not for
// bundles) and 0.01 to SaleQnty for a fractional rest.
Outcome checkItemStockQtyKeyNumBase(float onBill, model::SaleFlow& line, float add);

// The stock check of a chosen batch: sets line.ItemBarcode to the batch first. A refusal is shown
// unchanged; a warning asks "OK|Cancel" and only "OK" goes on to right 37, whose outcome it is.
Outcome checkItemStockQty(float onBill, model::SaleFlow& line, const std::string& batchNo);

// The back office's stock of one batch of an item in a branch. Offline with `onlyOnline`: 0 and
// no request. Failures: "查询具体仓库具体商品对应批次库存出错!" (request) and "数据转换出错!"
// (an answer that is no number), both logged.
std::pair<Outcome, float> getItemBarcodeStockQty(const std::string& branchNo,
                                                 const std::string& itemNo,
                                                 const std::string& batchNo, bool onlyOnline);

// The quantity of the item (of its batch) in sale.db not uploaded yet; 0 when none. A read
// failure: "查询未上传的销售数量出错", logged.
std::pair<Outcome, float> getUnUploadQty(const std::string& itemNo);
std::pair<Outcome, float> getUnUploadBarcodeQty(const std::string& itemNo,
                                                const std::string& batchNo);

// The back-office flavour's stock of one item in a branch: asked only while online; every
// failure (offline, request, an answer that is no number) gives 0 and is only logged.
float ZvGetItemStockQty(const std::string& branchNo, const std::string& itemNo);

// Whether a stock check is active at all: alert on, or selling beyond stock not allowed.
bool StockCheckActive();

}  // namespace zavropos::sale
