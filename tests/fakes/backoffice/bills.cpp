// Back-office fake: the bill history the till asks for when sale.db does not hold a bill — the
// payment lines found for a search text, the sale and payment lines of a flow number and the
// recharge records of a top-up.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {
namespace {

std::string param(const Received& r, const char* name) {
  auto it = r.params.find(name);
  return it == r.params.end() ? "" : it->second;
}

}  // namespace

void FakeBackOffice::SetReturnPay(const std::string& billNo, const std::string& jsonText,
                                  TextForm form) {
  std::lock_guard lock(DataMutex());
  returnPay_[billNo] = InForm(jsonText, form);
}

void FakeBackOffice::SetBillSaleFlow(const std::string& flowNo, const std::string& jsonText,
                                     TextForm form) {
  std::lock_guard lock(DataMutex());
  billSaleFlow_[flowNo] = InForm(jsonText, form);
}

void FakeBackOffice::SetBillPayFlow(const std::string& flowNo, const std::string& jsonText,
                                    TextForm form) {
  std::lock_guard lock(DataMutex());
  billPayFlow_[flowNo] = InForm(jsonText, form);
}

void FakeBackOffice::SetRechargeList(const std::string& flowNo, const std::string& jsonText,
                                     TextForm form) {
  std::lock_guard lock(DataMutex());
  rechargeList_[flowNo] = InForm(jsonText, form);
}

void FakeBackOffice::addBillRoutes() {
  // Each answers the text kept under the request's key, "[]" for an unknown one; a request
  // without its key is refused as the service refuses a malformed call.
  auto keyed = [this](std::map<std::string, std::string> FakeBackOffice::*data, const char* key) {
    return [this, data, key](const Received& r) {
      if (!r.params.count(key)) return Reply{400, std::string(key) + " missing"};
      std::lock_guard lock(DataMutex());
      auto& m = this->*data;
      auto it = m.find(param(r, key));
      return Reply{200, it == m.end() ? "[]" : it->second};
    };
  };
  Route("POST", "/api/ZavroPos/GetReturnPay", [this](const Received& r) {
    if (!r.params.count("branchNo") || !r.params.count("billNo"))
      return Reply{400, "branchNo/billNo missing"};
    std::lock_guard lock(DataMutex());
    auto it = returnPay_.find(param(r, "billNo"));
    return Reply{200, it == returnPay_.end() ? "[]" : it->second};
  });
  Route("POST", "/api/ZavroPos/GetSaleFlow", keyed(&FakeBackOffice::billSaleFlow_, "flowNO"));
  // The till appends "/api/…" to an address that ends with "/", so the path has two slashes.
  Route("POST", "//api/ZavroPos/GetPayFlow", keyed(&FakeBackOffice::billPayFlow_, "flowNO"));
  Route("POST", "/api/ZavroPos/GetPayFlow", keyed(&FakeBackOffice::billPayFlow_, "flowNO"));
  Route("POST", "/api/ZavroPos/GetSaveListByFlowNo",
        keyed(&FakeBackOffice::rechargeList_, "flow_no"));
}

}  // namespace zavropos::fakes
