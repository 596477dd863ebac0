// TSysSystem: one parameter row of t_sys_system, and the value type of the parameter caches.
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

struct TSysSystem {  // "t_sys_system"
  static constexpr std::string_view TableName() { return "t_sys_system"; }

  std::string SysVarId;
  std::string SysVarValue;
  bool IsChanged = false;  // working field: the settings page changed the value
};

template <>
struct Describe<TSysSystem> {
  static constexpr std::string_view table = TSysSystem::TableName();
  static constexpr std::string_view constraints =
      "constraint pk_t_sys_system primary key (sys_var_id)";
  static constexpr auto fields =
      Fields(Field{"SysVarId", &TSysSystem::SysVarId, "sys_var_id",
                   "varchar(20) not NULL collate nocase", "SysVarId", Key},
             Field{"SysVarValue", &TSysSystem::SysVarValue, "sys_var_value",
                   "varchar(40) collate nocase", "SysVarValue"},
             Field{"IsChanged", &TSysSystem::IsChanged, "", "", "IsChanged"});
};

}  // namespace zavropos::model
