// The till's two settings files, config.json (identity and connection) and pos.json (till
// parameters under "pos"), and the operations on them that the whole program uses.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/t_sys_pos_status.h"
#include "zavropos/app/common/utils/logger/status.h"
#include "zavropos/app/initialize/config/registry.h"

namespace zavropos::config {

// The registries made by InitLocalConfig; nullptr before it ran.
std::shared_ptr<Registry> LocalConfig();
std::shared_ptr<Registry> PosConfig();

// Opens one settings file, creating it as "{}" first when it is missing. Returns the failure to
// create, read or parse it.
Result<std::shared_ptr<Registry>> InitConfig(const std::string& path);

// Creates the file as "{}" when it is missing (mode 0666 less the umask); a file that exists is
// left as it is, never emptied.
Status CreateCfgFile(const std::string& path);

// Whether `id` can be a till parameter's id: one or more ASCII letters, digits and "_", the
// characters of every id in the parameter tables. Any other character could place the value
// elsewhere in pos.json ("." makes a section of another setting) or in no place a reader names.
bool IsParamId(std::string_view id);

// Sets section.key to value and rewrites the file; returns the write's failure. A key that is not
// one name (it holds "." or a control character, or is empty) is refused and nothing is written.
// Does not touch the parameter caches.
Status SetConfig(Registry& registry, const std::string& section, const std::string& key,
                 const std::string& value);

// Sets every section.key of `values`, then rewrites the file once; when one key is refused (as by
// SetConfig), nothing is set or written.
Status SetConfigMap(Registry& registry, const std::string& section,
                    const std::map<std::string, std::string>& values);

// First step of the start: the machine's MAC into LocalMac, both registries opened (a broken
// pos.json is replaced by "{}"), PosParams filled from the section "pos". Answers 200, or 400
// "基础配置文件初始化错误!" / "POS配置文件初始化错误!" (the file left as it was in the first case);
// a setting of the identity of another JSON type than it is read as is refused like an unreadable
// file, the message naming it ("基础配置文件初始化错误!PosId应为文本").
model::ResultData InitLocalConfig();

// The address as the connection step requests it: a trailing "/" added, and "http://" put in
// front when the text names no scheme.
std::string NormalizeServiceUrl(const std::string& address);

// Stores the back-office address and the chosen till (BranchNo, BranchName, PosId) in
// config.json with one write. 200, or 400 with the write's failure.
model::ResultData SaveConnection(const std::string& address, const model::TSysPosStatus& till);

}  // namespace zavropos::config
