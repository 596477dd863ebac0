// Batches and serial numbers: the batch key "pcxg" with the date and stock rules a batch must
// pass, the back office's batch list, and the serial number asked for a serial-numbered item,
// refusing a number already on the bill and, on a return against an earlier bill, one the back
// office does not know for that bill.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/sale/batch_records.h"
#include "zavropos/app/sale/records.h"
#include "zavropos/app/sale/roles.h"

namespace zavropos::sale {

class SaleItemBarCodeModImpl : public ISaleItemBarCodeMod {
 public:
  bool CheckItemBarCodeMod() override;
  std::pair<int, std::vector<ItemBarcode>> GetBatchCount() override;
  ResultData ItemBarCodeModQuery(const ItemBarCodeModQueryReq& req) override;
};

// The back office's batches of an item in a branch (`batchNo` empty: all). Offline: none and no
// request. Failures: "获取商品的批次信息失败!" (request) and "json反序列化失败!" (an answer that
// is no list of batches), both logged.
std::pair<Outcome, std::vector<ItemBarcode>> getItemBarCodeInfo(const std::string& itemNo,
                                                                const std::string& batchNo,
                                                                const std::string& branchNo,
                                                                bool blEmpty, bool blValid);

// The date rules of a batch (dates compared on their first 10 characters, against today), then
// its stock (when a check is active and the bill is no return). A rule's refusal is shown in a
// box; an expired batch asks "Yes|No". Effects of the stock check fall on `line`.
Outcome oneBatchVerification(model::SaleFlow& line, const std::string& batchNo,
                             const std::string& produceDate, const std::string& validDate,
                             float stockQty, int notSaleDays);

// Whether the back office knows the serial number of the item on the earlier bill: true when it
// answers exactly "true"; false without message for any other answer; false with the question
// "断网状态不能判断序列号是否有效!是否确认继续使用该序列号?" when the request failed (logged).
Outcome existItemSnForReturn(const std::string& itemNo, const std::string& itemSn,
                             const std::string& flowNo);

}  // namespace zavropos::sale
