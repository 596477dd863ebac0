// The records of the settings templates kept on the maker's template service: the pages' argument,
// one stored template, the list answer and the template text itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/t_sys_system.h"

namespace zavropos::model {

// The argument of the four template methods; PkId -1 names no stored template.
struct ServerUDReq {
  int32_t PkId = -1;
  std::string CfgName;
};

// One stored template as the service lists it.
struct Programme {
  int32_t PkId = 0;
  std::string CfgName;
  std::string CfgJson;
  std::string LastDate;
};

// The list answer: IsChange "1" for the merchant's own list, "0" for a search by name.
struct ServerUDRet {
  std::vector<Programme> ProgrammeList;
  std::string IsChange;
};

// The template text: the till parameters and the function keys, by id.
struct SettingsTemplate {
  std::map<std::string, TSysSystem> PosParam;
  std::map<std::string, TRmFunction> HotKey;
};

template <>
struct Describe<ServerUDReq> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"PkId", &ServerUDReq::PkId, "", "", "pkId"},
                                        Field{"CfgName", &ServerUDReq::CfgName, "", "", "cfgName"});
};

template <>
struct Describe<Programme> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"PkId", &Programme::PkId, "", "", "PkId"},
                                        Field{"CfgName", &Programme::CfgName, "", "", "CfgName"},
                                        Field{"CfgJson", &Programme::CfgJson, "", "", "CfgJson"},
                                        Field{"LastDate", &Programme::LastDate, "", "", "LastDate"});
};

template <>
struct Describe<ServerUDRet> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"ProgrammeList", &ServerUDRet::ProgrammeList, "", "", "programmeList"},
             Field{"IsChange", &ServerUDRet::IsChange, "", "", "isChange"});
};

template <>
struct Describe<SettingsTemplate> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"PosParam", &SettingsTemplate::PosParam, "", "", "posParam"},
             Field{"HotKey", &SettingsTemplate::HotKey, "", "", "hotKey"});
};

}  // namespace zavropos::model
