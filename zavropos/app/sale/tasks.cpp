// Background tasks and the first-use guides.
#include "zavropos/app/sale/tasks.h"

#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::sale {
namespace {

webshell::Tasks& tasks() {
  // Ends with the program, after waiting for the tasks still running (their waits for the pages
  // are released when the pages go away).
  static webshell::Tasks t;
  return t;
}

}  // namespace

void Spawn(std::function<void()> task) {
  tasks().Spawn([task = std::move(task)] { SharedFuncs->CatchPanic(0, task); });
}

void WaitBackgroundForTest() { tasks().WaitIdle(); }

std::string CurrentOperId() {
  auto oper = gvar::CurOperator.Get();
  if (oper) return oper->OperId;
  return gvar::CurOperId.Get();
}

void GuideStep(const std::string& funcId, const std::string& param) {
  const std::string operId = CurrentOperId();
  const std::string seen = gfunc::FindPosParam(param).value_or("");
  if (seen.find(operId) != std::string::npos) return;
  Pages->CallUIFunc(funcId, "CallCommonFunc", Json(""), false);
  const std::string value = seen + "|" + operId;
  Config->SetConfig("pos", param, value);
  model::TSysSystem row;
  row.SysVarId = param;
  row.SysVarValue = value;
  gfunc::StorePosParams({row});
}

}  // namespace zavropos::sale
