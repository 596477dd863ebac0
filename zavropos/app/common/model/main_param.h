// MainParam: the start-up record a restarting copy passes to the new one, as base64 JSON.
#pragma once

namespace zavropos::model {

struct MainParam {
  bool CanStartNewPro = false;  // "CanStartNewPro"
};

}  // namespace zavropos::model
