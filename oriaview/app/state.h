// The display program's process-wide state: its RPC port and the start values the till passes
// on its command line (both fixed before the window opens), and the display settings read from
// the section "pos" of the shared pos.json (guarded by their own lock).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "zavropos/app/common/model/t_sys_system.h"

namespace zavropos::oriaview {

// The start record's values, "" when absent or not a text.
struct StartValues {
  std::string product_type;
  std::string product_id;
  std::string branch_name;
  std::string user_name;
  std::string product_name;
  std::string lock_no;
  std::string ExePid;
};

struct Arguments {
  std::string port = "20755";
  StartValues start;
  bool given = false;  // at least one argument
};

// The command line after the program name: the port (taken as it is) and the start record
// (JSON object; a text that does not parse leaves every value empty, members that are not texts
// are ignored).
Arguments ParseArguments(const std::vector<std::string>& args);

// The values of this run; set once by the start-up, read by every task.
const Arguments& Args();
void SetArgs(Arguments args);

// Re-reads pos.json (created as "{}" only when missing, never written otherwise) and stores
// every member of "pos" under its lower-case key; keys gone from the file keep their value. On
// failure logs "POS配置文件初始化错误!,%s" and keeps what was held.
void InitConfig(const std::string& posJsonPath);

// A copy of the settings, as rows.
std::map<std::string, model::TSysSystem> PosParams();
// One setting's value, "" when missing.
std::string PosParam(const std::string& key);
// Forgets every setting (tests).
void ClearPosParams();

}  // namespace zavropos::oriaview
