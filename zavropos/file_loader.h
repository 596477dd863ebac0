// FileLoader: the fallback handler of the pages' asset server in both programs. It serves the
// item pictures and the copied resource files of the working folder, nothing else.
#pragma once

#include "platform/webshell/server.h"

namespace zavropos::main {

class FileLoader {
 public:
  // 200 with the file's bytes, or 400 "无法加载文件：<path>" as plain text (see the .cpp for the
  // rules).
  void ServeHTTP(const webshell::FallbackRequest& req, webshell::FallbackResponse& res) const;
};

}  // namespace zavropos::main
