// Background tasks on a task set that lives until the process ends.
#include "zavropos/app/initialize/dataexchange/background.h"

#include "platform/webshell/tasks.h"

namespace zavropos::dataexchange {
namespace {

// Never destroyed: the loops never end, and a destructor would wait for them at exit.
webshell::Tasks& tasks() {
  static auto* set = new webshell::Tasks;
  return *set;
}

}  // namespace

void Go(std::function<void()> task) { tasks().Spawn(std::move(task)); }

void WaitBackgroundForTest() { tasks().WaitIdle(); }

}  // namespace zavropos::dataexchange
