// The MD5 digest of a file, as the update and download checks compare it.
#pragma once

#include <string>

#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::fileMD5 {

// 32 upper-case hex digits of the MD5 of the whole file, read in pieces. Errors:
// "无法打开文件 %s: %v" and "读取文件%s时发生错误: %v" with the path and the system's text.
Result<std::string> FileMD5(const std::string& path);

}  // namespace zavropos::fileMD5
