// MainParam: the start-up argument a restarted program receives, as the base64 text of its JSON.
#pragma once

#include <string_view>
#include <tuple>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

struct MainParam {
  bool CanStartNewPro = false;
};

template <>
struct Describe<MainParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"CanStartNewPro", &MainParam::CanStartNewPro, "", "", "CanStartNewPro"});
};

}  // namespace zavropos::model
