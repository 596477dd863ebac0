// What the two adapters share inside the package: their factories, the guard of the operations
// that talk to a program, the item filter of the item sync, and the program's process (only this
// user's process of this folder's program file is ever looked at or stopped).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zavropos/app/initialize/ai/ai.h"

namespace zavropos::ai {

std::shared_ptr<IAiBalance> NewSfAdapter();
std::shared_ptr<IAiBalance> NewYyAdapter();

// 400 "未启用Ai，请先启用！" while recognition is off, 400 "Ai识别程序未初始化" before the first
// Init of the run; nullopt when the operation may go on.
std::optional<ResultData> Guard();

// The items handed to the program: weighed and counted ones (all with ai_matchrange "1"), of the
// class prefixes of ai_clsrange.
std::vector<model::TBdItemInfo> SyncFilter(const std::vector<model::TBdItemInfo>& items);

// The program file's process. `path` is the program file under the working folder.
struct ProgramProcess {
  // The pid of this user's process of exactly that file, the one we started first; 0 when none.
  static int Running(const std::string& path);
  // Stops every such process; "" or the first failure.
  static std::string Stop(const std::string& path);
  // Starts it in `dir` with `args`; "" or the failure.
  static std::string Start(const std::string& path, const std::vector<std::string>& args,
                           const std::string& dir);
  // Waits until something listens on 127.0.0.1:port, at most `wait`; false when nothing did.
  static bool WaitListening(int port, std::chrono::milliseconds wait);
};

// The common close: UnInit, then the program stopped (Code 0 when it could not be).
ResultData CloseProgram(IAiBalance& adapter, const std::string& path);

// Forgets the initialisation of the program run before: a restarted program gets Init again.
void ForgetInit();

std::string Now14();  // local time as yyyymmddhhmmss

}  // namespace zavropos::ai
