// Back-office fake: the goods exchangeable for points and the records of points rewards, offsets
// and gift exchanges.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Answers the points and gift requests from two values the tests set, the goods text and a stock
// figure per item number. The handlers read them under DataMutex when a request arrives, so a
// later set changes the next reply.
void FakeBackOffice::SetGoodsByVip(const std::string& jsonText) {
  std::lock_guard lock(DataMutex());
  goodsByVip_ = jsonText;
}

void FakeBackOffice::SetGiftStock(const std::string& itemNo, double qty) {
  std::lock_guard lock(DataMutex());
  giftStock_[itemNo] = qty;
}

void FakeBackOffice::addMemberRoutes() {
  Route("POST", "/api/ZavroPos/GetItemStockQtyForCombineSta", [this](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto it = r.params.find("itemNo");
    // A missing itemNo and an item with no stock set both give 0. std::to_string writes six
    // decimals, so 2.5 is sent as 2.500000.
    const double qty =
        it != r.params.end() && giftStock_.count(it->second) ? giftStock_.at(it->second) : 0;
    return Reply{200,
                 "{\"Result\":" + std::to_string(qty) +
                     ",\"success\":true,\"message\":\"\",\"ErrorCode\":0,\"JsonContent\":null}"};
  });
  Route("POST", "/api/ZavroPos/GetGoodsByVip", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, InForm(goodsByVip_, TextForm::Quoted)};
  });
  // Nothing is kept here, so a recorded exchange leaves giftStock_ as it was.
  for (const char* path : {"/api/ZavroPos/AddScore", "/api/ZavroPos/InserGoodsFlowForPelto5",
                           "/api/ZavroPos/InserGoodsFlowWithMoney"}) {
    Route("POST", path, [](const Received&) { return Reply{200, "true"}; });
  }
}

}  // namespace zavropos::fakes
