// The connection test and the cashier-bound salesperson.
#include "zavropos/app/common/gfunc/connection.h"

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {

bool TestConnection() {
  const std::string url = gvar::CurServiceUrl.Get();
  const std::string proxy = CurSaleParams.Load()->HttpProxy;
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

}  // namespace zavropos::gfunc
