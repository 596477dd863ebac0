// Around the settings pages: the right check before they open, the help and the side bar sent to
// the sale screen, the file dialog that copies pictures and programs into resource/, the full
// screen switch, and the sale core's configuration neighbour built on them.
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/sale/pos_config.h"

namespace zavropos::setting {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kSettingRight = 13;

std::atomic<bool> IsFullScreenMode{true};

// Sends the function to the pages on "CallFunc" without data and without waiting.
model::ResultData sendFunc(const std::string& funcId) {
  gfunc::UICall call{funcId, "CallFunc", nullptr, false, {}};
  auto r = gfunc::CallUIFuncJson(call);
  if (r.Code != 200) {
    logger::Error("发送提示信息出错:%+v", WithStack(Status::Error(r.Msg)));
    return model::ResultData::Fail(400, "");
  }
  return model::ResultData::Ok(nullptr, "");
}

void countUse(const std::string& name) {
  const auto& funcs = gvar::PosFuncTable();
  if (auto it = funcs.find(name); it != funcs.end()) gfunc::WatchFunc(it->second);
}

// The file's own name: the last part of the path at either separator, made safe.
std::string ownName(const std::string& path) {
  auto cut = path.find_last_of("/\\");
  return gfunc::SafeFileName(cut == std::string::npos ? path : path.substr(cut + 1));
}

bool regularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string cleaned(const std::string& path) {
  std::error_code ec;
  auto p = std::filesystem::weakly_canonical(path, ec);
  return ec ? std::filesystem::path(path).lexically_normal().string() : p.string();
}

// Copies into a temporary name beside the target and renames it over the target, so a failed
// copy leaves the old file as it was.
Status copyInto(const std::string& source, const std::string& target) {
  const std::string temp = target + ".part";
  auto [n, st] = gfunc::FileCopy(source, temp);
  (void)n;
  if (!st.ok()) {
    std::remove(temp.c_str());
    return st;
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    Status err = Status::Error(std::string("rename ") + temp + ": " + std::strerror(errno));
    std::remove(temp.c_str());
    return err;
  }
  return Status();
}

class SettingsConfig final : public sale::PosFileConfig {
 public:
  model::ResultData OpenHelp(const std::string& funcId) override {
    return setting::OpenHelp(funcId);
  }
  model::ResultData OpenSetting() override { return setting::OpenSetting(); }
  void SetPluKeyChanged(std::function<void()> callback) override {
    SetPluKeyCallback(std::move(callback));
  }
};

}  // namespace

model::ResultData OpenSetting() {
  auto oper = gvar::CurOperator.Get();
  const std::string operId = oper ? oper->OperId : "";
  gfunc::GrantOutcome g = gfunc::PosCheckGrant(operId, kSettingRight);
  if (!g.Granted) return model::ResultData::Fail(400, g.Msg);
  // Only the operator's own right opens the settings: another operator's authorisation in the
  // dialog above is refused here.
  const bool cloud = gvar::CurProductType.Get() == "3";
  const std::string stored = oper ? oper->OperPw : "";
  gfunc::GrantBase own = gfunc::PosCheckGrantBase(
      operId, kSettingRight, cloud ? stored : gfunc::Decrypt(stored), gfunc::GrantMode::Password);
  if (own.Result == 1) return sendFunc("opensetting");
  if (!own.Msg.empty()) return model::ResultData::Fail(400, own.Msg);
  return model::ResultData::Fail(
      400, logger::Format("[%s]没有[%s]操作权限!", operId, gfunc::GetOperGrantName(kSettingRight)));
}

model::ResultData OpenHelp(const std::string& name) {
  std::string funcId = name;
  if (name == "help") {
    countUse("销售帮助");
    funcId = "openhelp";
  } else if (name == "navigation") {
    countUse("销售导航");
  }
  return sendFunc(funcId);
}

model::ResultData OpenFileDialog(bool multiple, const webshell::OpenDialogOptions& options) {
  webshell::Host* host = gvar::WindowContext.load();
  if (!host) return model::ResultData::Fail(400, "打开文件选择对话框出错,窗口未启动");
  std::vector<std::string> list;
  if (multiple) {
    auto r = host->OpenMultipleFilesDialog(options);
    if (!r.ok())
      return model::ResultData::Fail(400, "打开文件选择对话框出错," + r.status().message());
    list = std::move(*r);
  } else {
    auto r = host->OpenFileDialog(options);
    if (!r.ok())
      return model::ResultData::Fail(400, "打开文件选择对话框出错," + r.status().message());
    list.push_back(std::move(*r));
  }
  if (list.empty()) return model::ResultData::Ok(Json::array());
  const std::string folder = gvar::AppDir() + "resource";
  if (!gfunc::FileExist(folder)) {
    if (Status st = gfunc::CreateDir(folder); !st.ok())
      return model::ResultData::Fail(400, st.message());
    ::chmod(folder.c_str(), 0755);
  }
  for (auto& path : list) {
    if (path.empty() || !regularFile(path)) continue;
    const std::string name = ownName(path);
    const std::string target = folder + "/" + name;
    if (cleaned(path) != cleaned(target)) {
      if (Status st = copyInto(path, target); !st.ok())
        return model::ResultData::Fail(400, st.message());
    }
    path = "\\resource\\" + name;
  }
  Json out = list;
  logger::Trace("r=%s", out.dump());
  return model::ResultData::Ok(std::move(out));
}

void Windowfullscreen() {
  webshell::Host* host = gvar::WindowContext.load();
  if (!host) return;
  if (IsFullScreenMode.load()) {
    if (host->IsFullscreen()) host->Unfullscreen();
    auto pos = host->GetPosition();
    if (pos.x > 0 || pos.y > 0) {
      host->SetPosition(0, 0);
      host->SetSize(160, 80);
    }
  } else {
    host->Fullscreen();
  }
  IsFullScreenMode = !IsFullScreenMode.load();
}

void ResetFullScreenModeForTest() { IsFullScreenMode = true; }

std::unique_ptr<sale::IConfig> NewSaleConfig() { return std::make_unique<SettingsConfig>(); }

}  // namespace zavropos::setting
