// TPosFunc: one function-usage count of a day (t_pos_func in sale.db).
#pragma once

#include <cstdint>
#include <string>

namespace zavropos::model {

struct TPosFunc {  // "t_pos_func"
  std::string OperDate;
  std::string ProductType;
  std::string ID;
  std::string BranchNo;
  std::string PosNo;
  std::string ProductID;
  std::string FuncId;
  std::string FuncName;
  int32_t HitNum = 0;
  std::string ComFlag;
};

}  // namespace zavropos::model
