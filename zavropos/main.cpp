// ZavroPOS entry point: prepares the working folder (the program's own folder), its settings
// files and logs.
#include <cstdio>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

using namespace zavropos;

int main() {
  gvar::InitGlobals();
  logger::SetLogDir(gvar::LogDir());
  auto init = config::InitLocalConfig();
  if (init.Code != 200) {
    std::fprintf(stderr, "错误: %s\n", init.Msg.c_str());
    return 1;
  }
  logger::Info("ZavroPOS %s started in %s", gvar::AppVersionText(), gvar::AppDir());
  std::printf("ZavroPOS %s: working folder %s ready (config.json, pos.json, Log/)\n",
              gvar::AppVersionText().c_str(), gvar::AppDir().c_str());
  return 0;
}
