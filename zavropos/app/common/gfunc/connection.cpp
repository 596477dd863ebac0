// The connection test and the cashier-bound salesperson.
#include "zavropos/app/common/gfunc/connection.h"

// g++ 12 reports a false overlap in std::string::replace at -O2 (its bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {

namespace {

bool testConnection() {
  const std::string url = gvar::CurServiceUrl.Get();
  // The process-wide proxy: the start-up's update check reads it before any settings are loaded.
  const std::string proxy = http::HttpProxy();
  bool online = false;
  if (gvar::CurProductType.Get() == "3") {
    online = http::PostJsonString(url, proxy, "1", 5).ok();
  } else {
    auto body = http::Get(url + "api/ZavroPos/TestConnection", "", proxy);
    if (!body.ok()) {
      logger::Error("获取联网状态出错 %s", body.status());
    } else {
      online = *body == "true";
    }
  }
  gvar::IsOnline = online;
  return online;
}

void getCashierBindSaleMan() {
  const std::string none = gvar::DefaultSaleMan.Get();
  if (!gvar::IsOnline.load()) {
    gvar::CashierBindSaleMan.Set("");
  } else {
    auto oper = gvar::CurOperator.Get();
    http::Form form{{"cashierId", oper ? oper->OperId : std::string()},
                    {"branchNo", gvar::CurBranchNo.Get()}};
    // Only a 200 answer names the salesperson: an error page is no salesperson's number.
    auto body = http::PostFormOk(gvar::CurServiceUrl.Get() + "api/POS/GetCashierBindSaleMan", form);
    if (!body.ok()) {
      logger::Error("获取收银员绑定的营业员异常,%s", body.status());
    } else {
      std::string text;
      for (size_t i = 0; i < body->size(); ++i) {
        if ((*body)[i] == '\\' && i + 1 < body->size() && (*body)[i + 1] == '"') continue;
        text.push_back((*body)[i]);
      }
      // A lone quotation mark names nobody: it counts as an empty answer.
      if (text.empty() || text == "\"") {
        text = none;
      } else if (text.size() >= 2 && text.front() == '"') {
        text = text.substr(1, text.size() - 2);
      }
      gvar::CashierBindSaleMan.Set(text);
    }
  }
  std::string bound = gvar::CashierBindSaleMan.Get();
  gvar::CurSaleMan.Set(bound.empty() ? none : bound);
}

}  // namespace

bool TestConnection() { return CatchPanic(0, testConnection); }

void GetCashierBindSaleMan() { CatchPanic(0, getCashierBindSaleMan); }

}  // namespace zavropos::gfunc
