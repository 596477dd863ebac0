// Back-office fake: the stored-value limit check, the records of stored-value payments and their
// reversals, and the daily rebate use of a card type.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

// Answers the stored-value requests from a limit text and a used amount that the tests set. The
// limit text is kept raw and put in its form at each request, under DataMutex.
void FakeBackOffice::SetSavLimitAnswer(const std::string& jsonText, TextForm form) {
  std::lock_guard lock(DataMutex());
  savLimit_ = jsonText;
  savLimitForm_ = form;
}

void FakeBackOffice::SetUsedSendAmt(const std::string& amount) {
  std::lock_guard lock(DataMutex());
  usedSendAmt_ = amount;
}

void FakeBackOffice::addStoredValueRoutes() {
  Route("POST", "/api/ZavroPos/IsLimit", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, InForm(savLimit_, savLimitForm_), "application/json; charset=utf-8"};
  });
  Route("POST", "/api/ZavroPos/GetUsedSendAmt", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    // The amount goes in as a JSON string without escaping, so it must hold no quote or backslash;
    // 12.5 is sent as "12.5".
    return Reply{200, R"({"success":true,"message":"","Result":")" + usedSendAmt_ + "\"}",
                 "application/json; charset=utf-8"};
  });
  // Payments, reversals and rebate records all succeed and leave no trace, so the used amount
  // changes only through SetUsedSendAmt.
  for (const char* path :
       {"/api/ZavroPos/SavCardPlusAmtBySpecial", "/api/ZavroPos/SavCardAddAmtBySpecial",
        "/api/ZavroPos/SavCardRerutnAddAmtBySpecial", "/api/ZavroPos/UploadSendAmtConsume",
        "/api/ZavroPos/RefundSendAmtConsume"}) {
    Route("POST", path, [](const Received&) {
      return Reply{200, R"({"success":true,"message":"","Result":null})",
                   "application/json; charset=utf-8"};
    });
  }
}

}  // namespace zavropos::fakes
