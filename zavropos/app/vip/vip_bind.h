// The methods of "vip.Vip" the pages call, as they stand while membership is missing from the
// program: no coupon is chosen, and choosing or looking one up, or changing a member's password,
// says "[会员]功能尚未提供!".
#pragma once

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::vip {

inline webshell::Methods UnbuiltVipMethods() {
  using webshell::ArgType;
  webshell::Methods m;
  auto refuse = [](const Json&) {
    return Json(model::ResultData{400, NotBuiltMember(), nullptr}.ToJson());
  };
  m["GetSelectedCouponList"] =
      webshell::Method{{}, [](const Json&) {
                         return Json(model::ResultData{200, "", Json::array()}.ToJson());
                       }};
  m["RefreshSAVPayData"] = webshell::Method{{ArgType::Bool, ArgType::Any}, refuse};
  m["RefreshSAVPayDataList"] = webshell::Method{{ArgType::Bool, ArgType::Any}, refuse};
  m["GetPayCouponList"] = webshell::Method{{ArgType::String}, refuse};
  // The password page's member form: card number, new and old password.
  m["UpdateVipPwd"] = webshell::Method{{ArgType::String, ArgType::String, ArgType::String}, refuse};
  return m;
}

}  // namespace zavropos::vip
