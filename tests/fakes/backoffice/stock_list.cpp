// Back-office fake: the stock list of a search key (POST api/ZavroPos/GetStockQueryByKey, a form
// whose fields also stand in the query). Every request is kept in Requests(); the reply is the
// rows set, in the form set. Faults (a stall, an error status) go through SetFault.
#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {

void FakeBackOffice::SetStockList(const std::string& jsonText, TextForm form) {
  std::lock_guard lock(DataMutex());
  stockList_ = InForm(jsonText, form);
}

void FakeBackOffice::addStockListRoutes() {
  Route("POST", kStockListPath, [this](const Received&) {
    std::lock_guard lock(DataMutex());
    return Reply{200, stockList_, "application/json; charset=utf-8"};
  });
}

}  // namespace zavropos::fakes
