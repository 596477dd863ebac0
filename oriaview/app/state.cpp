// Arguments, start values and the display settings.
#include "oriaview/app/state.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <shared_mutex>

#include "platform/base/json.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::oriaview {
namespace {

// Keeps the run's arguments and the display settings in function-local statics, each built on
// first use. The arguments carry no lock, so SetArgs has to finish before another thread calls
// Args, which hands out a reference to the same object. The settings map is touched under
// paramsLock, exclusively by InitConfig and ClearPosParams and shared by the readers, which return
// copies.
Arguments& args() {
  static Arguments a;
  return a;
}

std::shared_mutex& paramsLock() {
  static std::shared_mutex m;
  return m;
}

std::map<std::string, model::TSysSystem>& params() {
  static std::map<std::string, model::TSysSystem> p;
  return p;
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string>& list) {
  Arguments a;
  if (list.empty()) return a;
  a.given = true;
  a.port = list[0];
  if (list.size() < 2) return a;
  auto j = base::ParseJson<nlohmann::json>(list[1]);
  if (j.is_discarded() || !j.is_object()) return a;
  auto take = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    // A JSON number is skipped too: ExePid 123 stays "", which Watch turns into pid 0 and so no
    // till check.
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
  };
  take("product_type", a.start.product_type);
  take("product_id", a.start.product_id);
  take("branch_name", a.start.branch_name);
  take("user_name", a.start.user_name);
  take("product_name", a.start.product_name);
  take("lock_no", a.start.lock_no);
  take("ExePid", a.start.ExePid);
  return a;
}

const Arguments& Args() { return args(); }
void SetArgs(Arguments a) { args() = std::move(a); }

void InitConfig(const std::string& posJsonPath) {
  auto reg = config::InitConfig(posJsonPath);
  if (!reg.ok()) {
    logger::Error("POS配置文件初始化错误!,%s", reg.status().message());
    return;
  }
  auto section = (*reg)->GetSection("pos");
  // Taken after the file is read, so readers wait only for the map update and see it whole.
  std::unique_lock lock(paramsLock());
  for (const auto& [key, value] : section) params()[key] = model::TSysSystem{key, value, false};
}

std::map<std::string, model::TSysSystem> PosParams() {
  std::shared_lock lock(paramsLock());
  return params();
}

std::string PosParam(const std::string& key) {
  std::shared_lock lock(paramsLock());
  auto it = params().find(key);
  // find leaves the map unchanged, as a shared lock requires; operator[] would insert a missing
  // key.
  return it == params().end() ? "" : it->second.SysVarValue;
}

void ClearPosParams() {
  std::unique_lock lock(paramsLock());
  params().clear();
}

}  // namespace zavropos::oriaview
