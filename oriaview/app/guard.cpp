// The failure guard of the display program's tasks and its crash report.
#include "oriaview/app/guard.h"

#include <sys/stat.h>

#include <thread>

#include "oriaview/app/state.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/config/registry.h"
#include "zavropos/app/initialize/upgrade/envelope.h"

namespace zavropos::oriaview {
namespace {

// The maker's crash service as the till knows it: config.json read (never written), else the
// build's defaults.
upgrade::MakerService makerService(const std::string& dir) {
  upgrade::MakerService s = upgrade::GetMakerService();
  struct stat st {};
  if (::stat((dir + "config.json").c_str(), &st) != 0) return s;
  auto reg = config::Registry::Open(dir + "config.json");
  if (!reg.ok()) return s;
  auto take = [&](const char* key, std::string& out) {
    std::string v = (*reg)->GetString(key);
    if (!v.empty()) out = v;
  };
  take("MakerServiceBase", s.Base);
  take("MakerPublicKey", s.PublicKey);
  take("MakerServiceIV", s.Iv);
  if (!s.Base.empty() && s.Base.back() != '/') s.Base += '/';
  return s;
}

// The report of the guard carries the till's identity from the start record.
}  // namespace

void InstallCrashReport(const std::string& dir) {
  const StartValues& v = Args().start;
  gvar::CurMerchantId.Set(v.lock_no);
  gvar::CurBranchNo.Set("");
  gvar::CurPosNo.Set("");
  gvar::CurProductID.Set(v.product_id);
  gvar::ProductName.Set(v.product_name);
  gvar::CurTenantName.Set(v.user_name);
  gvar::CurPosType.Set("");
  const upgrade::MakerService service = makerService(dir);
  gfunc::SetCrashReportTransport(
      {[service](const std::string& recordJson) -> Result<std::string> {
         auto sealed = upgrade::SealServiceRequest(service, recordJson);
         if (!sealed.ok()) return sealed.status();
         return std::move(sealed->Body);
       },
       [service](const std::string& body, int seconds) {
         return upgrade::PostServiceRequest(service, "api/Panic", body, seconds).status();
       }});
}

void GoGuarded(std::function<void()> task) {
  std::thread([task = std::move(task)] { gfunc::CatchPanic(3, task); }).detach();
}

}  // namespace zavropos::oriaview
