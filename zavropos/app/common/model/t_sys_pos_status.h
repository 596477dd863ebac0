// TSysPosStatus: a till of the branch (t_sys_pos_status in item.db).
#pragma once

#include <cstdint>
#include <string>

namespace zavropos::model {

struct TSysPosStatus {  // "t_sys_pos_status"
  int32_t FlowId = 0;
  std::string BranchNo;
  std::string PosId;
  std::string PosMac;
  std::string PosDesc;
  std::string PosStore;
  std::string HostIp;
  std::string HostName;
  std::string OperDate;
  float Amount = 0;
  float OrderQty = 0;
  std::string LastTime;
  std::string LastCashier;
  std::string Status;
  std::string Other;
  std::string BranchName;  // working field, JSON only
  std::string IsClose;     // working field, JSON only
};

}  // namespace zavropos::model
