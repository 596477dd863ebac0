// The record codec over any text: a bill line, a parameter row and a plan with its lists.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/plan_master.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/model/t_sys_system.h"

using namespace zavropos::model;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  TRmSaleflow line;
  if (FromJsonText(text, line).ok()) (void)ToJsonText(line);
  TSysSystem row;
  (void)FromJsonText(text, row);
  TRmPlanMasterExtend plan;
  if (FromJsonText(text, plan).ok()) (void)ToJsonText(plan);
  return 0;
}
