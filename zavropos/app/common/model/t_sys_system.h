// TSysSystem: one parameter row of t_sys_system, and the value type of the parameter caches.
#pragma once

#include <string>

namespace zavropos::model {

struct TSysSystem {  // "t_sys_system"
  std::string SysVarId;
  std::string SysVarValue;
  bool IsChanged = false;  // working field: the settings page changed the value
};

}  // namespace zavropos::model
