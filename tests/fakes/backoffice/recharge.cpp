// Back-office fake: the amount a branch has recharged within a grant period and the records of
// member recharges, each kept by its recharge number (a number sent again is not kept twice).
#include <nlohmann/json.hpp>

#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetSavAmtAnswer(const std::string& jsonText, TextForm form) {
  std::lock_guard lock(DataMutex());
  savAmt_ = jsonText;
  savAmtForm_ = form;
}

std::vector<std::string> FakeBackOffice::RechargeRecords() const {
  std::lock_guard lock(DataMutex());
  return rechargeRecords_;
}

void FakeBackOffice::addRechargeRoutes() {
  Route("POST", "/api/ZavroPos/GetSavAmt", [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, InForm(savAmt_, savAmtForm_), "application/json; charset=utf-8"};
  });
  Route("POST", "/api/ZavroPos/SavCardAddAmtByParamNewPos", [this](const Received& r) {
    auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (!body.is_object() || !body.contains("flowNO") || !body["flowNO"].is_string())
      return Reply{200, R"({"success":false,"message":"参数错误","Result":null})",
                   "application/json; charset=utf-8"};
    std::lock_guard lock(DataMutex());
    rechargeRecords_.push_back(body["flowNO"].get<std::string>());
    return Reply{200, R"({"success":true,"message":"","Result":null})",
                 "application/json; charset=utf-8"};
  });
}

}  // namespace zavropos::fakes
