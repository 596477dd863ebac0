// Back-office fake: the online-mall orders of the branch. The order list
// (api/ZavroPos/GetWOrderNewByWhere), one order (GetWOrderConditon), the state report
// (UpdateWOrderNewState: "2" marks an order settled, "3" returned), an order's payments
// (GetWOrderPayList), the payment lines of its bill (GetPayFlowByVoucherNo) and the dispatch
// records (DadaOrderSend, UpdateOrderDeliver, UpdateWddDealbyCandao). Every reply goes in the
// form set; faults go through SetFault.
#include <nlohmann/json.hpp>

#include "tests/fakes/backoffice/fake_backoffice.h"

namespace zavropos::fakes {
namespace {

// Answers the order requests from rows and payment texts the tests set beforehand. The list and
// single-order routes filter orderRows_, and the state route changes the same rows in place, so
// later queries and OrderState see the new IsDownload. Payment texts are kept as given by order
// number, but go out in the form that was set with the rows. Setters and handlers share this state
// under DataMutex.
std::string param(const Received& r, const char* k) {
  auto it = r.params.find(k);
  return it == r.params.end() ? std::string() : it->second;
}

// Strips spaces only, not tabs, from both ends, so a padded sheet_no such as "A1  " still matches
// the number "A1".
std::string trimmed(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(s.begin());
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// Malformed text makes parse throw before anything is assigned, so the earlier rows and form stay.
// The form also applies to both payment replies.
void FakeBackOffice::SetOrderRows(const std::string& jsonText, TextForm form) {
  std::lock_guard lock(DataMutex());
  orderRows_ = nlohmann::json::parse(jsonText);
  orderForm_ = form;
}

void FakeBackOffice::SetOrderPayList(const std::string& orderNo, const std::string& jsonText) {
  std::lock_guard lock(DataMutex());
  orderPays_[orderNo] = jsonText;
}

void FakeBackOffice::SetOrderPayFlow(const std::string& orderNo, const std::string& jsonText) {
  std::lock_guard lock(DataMutex());
  orderPayFlow_[orderNo] = jsonText;
}

void FakeBackOffice::SetDispatchRecordAnswer(std::string body) {
  std::lock_guard lock(DataMutex());
  dispatchAnswer_ = std::move(body);
}

// An unknown order and a row without IsDownload both give an empty string. A value of another JSON
// type, such as a number, makes value() throw.
std::string FakeBackOffice::OrderState(const std::string& orderNo) {
  std::lock_guard lock(DataMutex());
  for (const auto& r : orderRows_)
    if (trimmed(r.value("sheet_no", "")) == orderNo) return r.value("IsDownload", "");
  return "";
}

void FakeBackOffice::addOrderRoutes() {
  auto json = [](std::string body) {
    return Reply{200, std::move(body), "application/json; charset=utf-8"};
  };
  Route("POST", "/api/ZavroPos/GetWOrderNewByWhere", [this, json](const Received& r) {
    std::lock_guard lock(DataMutex());
    const std::string branch = param(r, "branchNo"), keys = param(r, "keys");
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : orderRows_) {
      // A branchNo of "%" matches every branch.
      if (branch != "%" && row.value("branch_no", "") != branch) continue;
      // A key matches anywhere in the order number or the telephone: "38" finds "W1380". Empty
      // keys filter nothing.
      if (!keys.empty() && row.value("sheet_no", "").find(keys) == std::string::npos &&
          row.value("ordertel", "").find(keys) == std::string::npos)
        continue;
      out.push_back(row);
    }
    return json(InForm(out.dump(), orderForm_));
  });
  Route("POST", "/api/ZavroPos/GetWOrderConditon", [this, json](const Received& r) {
    std::lock_guard lock(DataMutex());
    // The reply is a list even for one order, and an empty list for an unknown one.
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : orderRows_)
      if (trimmed(row.value("sheet_no", "")) == param(r, "sheetNo")) out.push_back(row);
    return json(InForm(out.dump(), orderForm_));
  });
  Route("POST", "/api/ZavroPos/UpdateWOrderNewState", [this, json](const Received& r) {
    std::lock_guard lock(DataMutex());
    const std::string type = param(r, "strType");
    // Type "2" is stored as "1", and other types as they come, so "3" stays "3". An unknown order
    // changes nothing and still gets true.
    for (auto& row : orderRows_)
      if (trimmed(row.value("sheet_no", "")) == param(r, "sheet_no"))
        row["IsDownload"] = type == "2" ? "1" : type;
    return json("true");
  });
  Route("POST", "/api/ZavroPos/GetWOrderPayList", [this, json](const Received& r) {
    std::lock_guard lock(DataMutex());
    // Looked up without trimming, so the number must be the very one given to SetOrderPayList.
    auto it = orderPays_.find(param(r, "orderno"));
    return json(InForm(it == orderPays_.end() ? "[]" : it->second, orderForm_));
  });
  Route("POST", "/api/ZavroPos/GetPayFlowByVoucherNo", [this, json](const Received& r) {
    std::lock_guard lock(DataMutex());
    auto it = orderPayFlow_.find(param(r, "voucherNo"));
    return json(InForm(it == orderPayFlow_.end() ? "[]" : it->second, orderForm_));
  });
  for (const char* path : {"/api/ZavroPos/DadaOrderSend", "/api/ZavroPos/UpdateOrderDeliver",
                           "/api/ZavroPos/UpdateWddDealbyCandao"}) {
    Route("POST", path, [this, json](const Received&) {
      std::lock_guard lock(DataMutex());
      // Sent as set, without InForm, so the test supplies the exact body.
      return json(dispatchAnswer_);
    });
  }
}

}  // namespace zavropos::fakes
