// Back-office fake: the stock of an item or a batch, the batches of an item, the serial numbers
// sold on a bill and the goods deposited from a bill; with a stall that holds every one of them
// unanswered.
#include <chrono>

#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {
namespace {

// Answers four stock queries from replies the tests set, and can hold all four at once. The
// setters apply the form as they store, so the handlers only build the same key from the request
// and send what they find. The order of these paths matters: addStockRoutes picks each one by its
// index, while StallStockQueries walks the whole list.
const char* const kStockQueryPaths[] = {
    "/api/POS/GetItemStockQtyForCombineSta", "/api/ZavroPos/GetItemBarCodeInfo",
    "/api/Pos/IsExistItemSnForReturn", "/api/ZavroPos/GetYJCGoods"};

std::string param(const Received& r, const char* name) {
  auto it = r.params.find(name);
  return it == r.params.end() ? "" : it->second;
}

}  // namespace

void FakeBackOffice::SetItemStock(const std::string& branchNo, const std::string& itemNo,
                                  const std::string& batchNo, const std::string& body,
                                  TextForm form) {
  std::lock_guard lock(DataMutex());
  // The route rebuilds this key from branchNo, itemNo and itemBarcode. With an empty batchNo it is
  // "B1|I1|", which a request without itemBarcode also yields.
  stock_[branchNo + "|" + itemNo + "|" + batchNo] = InForm(body, form);
}

void FakeBackOffice::SetItemBatches(const std::string& itemNo, const std::string& jsonText,
                                    TextForm form) {
  std::lock_guard lock(DataMutex());
  batches_[itemNo] = InForm(jsonText, form);
}

// Only sold numbers are stored. Any other combination of item, serial number and bill is answered
// with a plain "false", whatever form was used here.
void FakeBackOffice::SetSoldItemSn(const std::string& itemNo, const std::string& itemSn,
                                   const std::string& flowNo, TextForm form) {
  std::lock_guard lock(DataMutex());
  soldSn_[itemNo + "|" + itemSn + "|" + flowNo] = InForm("true", form);
}

void FakeBackOffice::SetDepositedGoods(const std::string& flowNo, const std::string& jsonText,
                                       TextForm form) {
  std::lock_guard lock(DataMutex());
  deposits_[flowNo] = InForm(jsonText, form);
  // The last form set also shapes the empty list sent for bills without deposits.
  depositForm_ = form;
}

// The hold lasts an hour, long enough for a caller's own timeout to run out first in a test.
// Passing false sets Fault::None on all four paths.
void FakeBackOffice::StallStockQueries(bool stalled) {
  for (const char* path : kStockQueryPaths) {
    if (stalled) {
      SetFault(path, FaultMode{Fault::Timeout, 500, std::chrono::hours(1), -1});
    } else {
      SetFault(path, Fault::None);
    }
  }
}

void FakeBackOffice::addStockRoutes() {
  Route("POST", kStockQueryPaths[0], [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto it = stock_.find(param(r, "branchNo") + "|" + param(r, "itemNo") + "|" +
                          param(r, "itemBarcode"));
    return Reply{200, it == stock_.end() ? "0" : it->second};
  });
  Route("POST", kStockQueryPaths[1], [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    // Only presence is checked, so an empty value passes. The reply names the first field missing
    // in this order.
    for (const char* name : {"itemNo", "itemBarCode", "branchNo", "blEmpty", "blValid"})
      if (!r.params.count(name)) return Reply{400, std::string(name) + " missing"};
    auto it = batches_.find(param(r, "itemNo"));
    // An unknown item gets an empty body, not an empty list.
    return Reply{200, it == batches_.end() ? "" : it->second};
  });
  Route("POST", kStockQueryPaths[2], [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto it = soldSn_.find(param(r, "itemNo") + "|" + param(r, "itemSn") + "|" +
                           param(r, "returnSrcFlowNo"));
    return Reply{200, it == soldSn_.end() ? "false" : it->second};
  });
  Route("POST", kStockQueryPaths[3], [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    // A missing flowNo is a 400, whereas a bill without deposits gets an empty list.
    if (!r.params.count("flowNo")) return Reply{400, "flowNo missing"};
    auto it = deposits_.find(param(r, "flowNo"));
    return Reply{200, it == deposits_.end() ? InForm("[]", depositForm_) : it->second,
                 "application/json; charset=utf-8"};
  });
}

}  // namespace zavropos::fakes
