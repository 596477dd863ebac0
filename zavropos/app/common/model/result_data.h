// ResultData: the answer of every bound method, as the pages receive it.
#pragma once

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace zavropos::model {

struct ResultData {
  int Code = 200;              // "code": 200 success, 300 incomplete set-up, 400 refused or failed
  std::string Msg;             // "msg": the text shown to the cashier
  nlohmann::ordered_json Data; // "data": the result

  static ResultData Ok(nlohmann::ordered_json data = nullptr, std::string msg = "") {
    return {200, std::move(msg), std::move(data)};
  }
  static ResultData Fail(int code, std::string msg) { return {code, std::move(msg), nullptr}; }

  nlohmann::ordered_json ToJson() const {
    return nlohmann::ordered_json{{"code", Code}, {"msg", Msg}, {"data", Data}};
  }
};

}  // namespace zavropos::model
