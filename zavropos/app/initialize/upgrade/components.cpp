// The component downloads: the AI recognition program and the PC-scale drivers.
#include "zavropos/app/initialize/upgrade/components.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/os/path.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/fileMD5/fileMD5.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/utils/zip/zip.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/upgrade/install.h"
#include "zavropos/app/initialize/upgrade/records.h"
#include "zavropos/app/initialize/upgrade/release_files.h"
#include "zavropos/app/initialize/upgrade/service_call.h"

namespace zavropos::upgrade {

// The request of "api/GetP"; two of its keys end in a blank, as the service reads them.
struct ComponentListReq {
  std::string ID, PosVersion, Version, ProductId, ProductName, BranchNo, BranchName, PosNo,
      UserName, FileType, PackName;
};

}  // namespace zavropos::upgrade

namespace zavropos::model {
template <>
struct Describe<upgrade::ComponentListReq> {
  using T = upgrade::ComponentListReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"ID", &T::ID, "", "", "ID"}, Field{"PosVersion", &T::PosVersion, "", "", "PosVersion "},
      Field{"Version", &T::Version, "", "", "Version "},
      Field{"ProductId", &T::ProductId, "", "", "ProductId"},
      Field{"ProductName", &T::ProductName, "", "", "ProductName"},
      Field{"BranchNo", &T::BranchNo, "", "", "BranchNo"},
      Field{"BranchName", &T::BranchName, "", "", "BranchName"},
      Field{"PosNo", &T::PosNo, "", "", "PosNo"},
      Field{"UserName", &T::UserName, "", "", "UserName"},
      Field{"FileType", &T::FileType, "", "", "FileType"},
      Field{"PackName", &T::PackName, "", "", "PackName"});
};
}  // namespace zavropos::model

namespace zavropos::upgrade {
namespace fs = std::filesystem;

ComponentHooks& componentHooks() {
  static ComponentHooks hooks;
  return hooks;
}

namespace {

using Json = nlohmann::ordered_json;

// One component's download state: running or not, and the downloads a cancel stops.
struct DownLoadEntity {
  std::string Id;
  int ExecStatus = 0;
  std::vector<std::shared_ptr<http::DownloadControl>> ItemArray;
  std::mutex LockFlag;
};

DownLoadEntity AiDownloadEntity;
DownLoadEntity BalDownloadEntity;

// What differs between the two components.
struct Kind {
  bool ai;
  DownLoadEntity& entity;
  const char* entityId;
  const char* cancelled;
  const char* listUnreadableLog;
  const char* listUnreadable;
  const char* downloadFailed;
  const char* unpackFailed;
  const FailureTable& texts;
};

const Kind kAi{true,
               AiDownloadEntity,
               "AiDownload",
               "取消下载Ai组件",
               "下载Ai程序反序列化出错3，%s",
               "下载Ai程序反序列化出错3",
               "下载Ai程序错误：%s",
               "解压Ai程序错误：%s",
               kAiListFailures};
const Kind kBal{false,
                BalDownloadEntity,
                "BalDownload",
                "取消下载秤组件",
                "下载秤组件反序列化出错3，%s",
                "下载秤组件反序列化出错3",
                "下载秤组件错误：%s",
                "解压秤组件错误：%s",
                kScaleListFailures};

struct DriverRow {
  const char* scale;
  const char* package;  // nullptr: the scale name itself
  const char* library;
};

constexpr DriverRow kDrivers[] = {
    {"ZKYT", nullptr, "pos_ad_dll_zkyt.dll"},
    {"中科英泰ACS-S363", nullptr, "pos_ad_dll_zkyt.dll"},
    {"ZKYT_ACS_S313", nullptr, "pos_ad_dll_zkyt313.dll"},
    {"中科英泰ACS-S313", nullptr, "pos_ad_dll_zkyt313.dll"},
    {"PBXOS2X", nullptr, "SensorDll.dll"},
    {"顶尖PBX系列OS2X", nullptr, "SensorDll.dll"},
    {"维拓PC秤15T", "顶尖PBX系列OS2X", "SensorDll.dll"},
    {"DIGI5800", nullptr, "pos_ad_dll_stdcall.dll"},
    {"寺冈RM-5800/RM-5801", nullptr, "pos_ad_dll_stdcall.dll"},
    {"容大Y1", nullptr, "pcboxdllv1.dll"},
    {"容大AURORA S1", "容大Y1", "pcboxdllv1.dll"},
    {"TLDISMART", "托利多FreshWay", "pos_ad_dll.dll"},
    {"TLDFreshWay", nullptr, "pos_ad_dll.dll"},
    {"托利多FreshWay", nullptr, "pos_ad_dll.dll"},
    {"托利多ISMART/FreshWay", "托利多FreshWay", "pos_ad_dll.dll"},
    {"托利多ismartPC秤/FreshWay", "托利多FreshWay", "pos_ad_dll.dll"},
    // The scale binder loads this driver as "pos_ad_dll.dll", like the other FreshWay models.
    {"辉宏HR31、HR33系列PC秤", "托利多FreshWay", "pos_ad_dll.dll"},
    {"BizerKH800", "碧彩XC100", "BizOposLib.dll"},
    {"BizerXC100", nullptr, "BizOposLib.dll"},
    {"碧彩KH800", "碧彩XC100", "BizOposLib.dll"},
    {"碧彩XC100", nullptr, "BizOposLib.dll"},
    {"ACS_40D_XB", nullptr, "myport.dll"},
    {"太航ACS-40D-XB", nullptr, "myport.dll"},
    {"顶尖TSX3", nullptr, "AcsTSX3.dll"},
    {"有安PC秤", nullptr, "pos_ad_dll_UAN.dll"},
    {"衡顶 1800A", nullptr, "HD1800A_SensorDll.dll"},
    {"龙飞ACS-C2", nullptr, "LF_ACS_C2.dll"},
    {"顶尖TS4PC秤", nullptr, "DJ_TS4_SensorDll.dll"},
    {"顶尖TS6PC秤", nullptr, "DJ_TS6_SensorDll.dll"},
    {"顶尖TSX4PC秤", nullptr, "DJ_TSX4_SensorDll.dll"},
    {"中科英泰PC秤", nullptr, "WintecScale.dll"},
    {"松达W1600 PC秤", nullptr, "SD_W1600_SensorDll.dll"},
    {"松达W1900 PC秤", nullptr, "SD_W1900_SensorDll.dll"},
    {"海信618E PC秤", nullptr, "ScalesSDK.dll"},
    {"海信C-S1 PC秤", "海信618E PC秤", "ScalesSDK.dll"},
    {"壹佳一L1-LJ 地磅秤", "海信618E PC秤", "ScalesSDK.dll"},
    {"壹佳一C-P1 PC秤", nullptr, "YJYScalesSDK.dll"},
    {"易衡EH150S PC秤", nullptr, "EHEScale.dll"},
    {"台衡-TL-L15-PC-15PC秤", nullptr, "pos_ad_dll_TH.dll"},
    {"石田电子收银秤i-ps", nullptr, "ST_I_PS.dll"},
};

std::string setting(const char* key) {
  auto local = config::LocalConfig();
  return local ? local->GetString(key) : std::string();
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The file of that name in the folder, its letter case ignored as a Windows till would (the
// drivers are named in either case); the exact path when there is none.
std::string existingFile(const std::string& folder, const std::string& name) {
  std::string exact = os::JoinPath(folder, name);
  std::error_code ec;
  if (fs::exists(exact, ec)) return exact;
  std::string wanted = lower(fs::path(exact).filename().string());
  fs::path dir = fs::path(exact).parent_path();
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (lower(e.path().filename().string()) == wanted) return e.path().string();
  }
  return exact;
}

// Where the scale binder loads a driver library from: the Posdll folder, the name exactly.
std::string driverPath(const std::string& library) {
  return os::JoinPath(gvar::AppDir() + "Posdll", library);
}

// Where a listed file is installed: a scale package's driver library (its name in any case, in the
// Posdll folder) under the exact name the binder loads, any other file beside its namesake.
std::string installedPath(const ReleaseFile& f, const std::string& library) {
  std::string folder = f.FilePath;
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  while (!folder.empty() && (folder.front() == '/' || folder.front() == '\\')) folder.erase(0, 1);
  if (!library.empty() && lower(f.FileName) == lower(library) && lower(folder) == "posdll")
    return driverPath(library);
  return existingFile(os::JoinPath(gvar::AppDir(), f.FilePath), f.FileName);
}

void progress(const Kind& kind, model::UpdateCallBackParam record) {
  {
    std::lock_guard lock(kind.entity.LockFlag);
    record.CallerId = kind.entity.Id;
  }
  record.FuncCode = "1";
  gfunc::ChangeProgrress(record);
}

model::UpdateCallBackParam record(const std::string& execCode, const std::string& msg) {
  model::UpdateCallBackParam r;
  r.ExecCode = execCode;
  r.Msg = msg;
  return r;
}

bool running(const Kind& kind) {
  std::lock_guard lock(kind.entity.LockFlag);
  return kind.entity.ExecStatus == 1;
}

// The listed files: the inner Data as a list, or as a quoted text holding one.
Result<std::vector<ReleaseFile>> releaseList(const Json& data) {
  std::vector<ReleaseFile> files;
  Json list = data;
  if (data.is_string()) {
    std::string text = data.get<std::string>();
    for (size_t at = text.find("\\\""); at != std::string::npos; at = text.find("\\\"", at)) {
      text.replace(at, 2, "\"");
      ++at;
    }
    if (!text.empty() && text.front() == '"')
      text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
    if (text.empty()) return files;
    list = base::ParseJson<Json>(text);
  }
  if (list.is_discarded() || !list.is_array())
    return Status::Error("not a list: " + data.dump().substr(0, 200));
  Status st = model::FromJson(list, files);
  if (!st.ok()) return st;
  return files;
}

// The twins: list, compare, download, check and install the files of one package; `library` is
// the scale driver the package brings ("" for the AI program).
model::ResultData download(const Kind& kind, const std::string& package,
                           const model::UpdateCallBackParam& first,
                           const std::string& library = "") {
  model::UpdateCallBackParam final =
      kind.ai ? record("4", "下载" + package + "结束") : record("4", "下载秤组件结束");
  bool sendFinal = kind.ai;
  std::string updateDir = gvar::AppDir() + "update/";
  bool madeFolder = false;
  struct End {
    const Kind& kind;
    model::UpdateCallBackParam& final;
    bool& send;
    const std::string& dir;
    bool& made;
    ~End() {
      if (send) progress(kind, final);
      std::error_code ec;
      if (made) fs::remove_all(dir, ec);
    }
  } end{kind, final, sendFinal, updateDir, madeFolder};

  if (!kind.ai) progress(kind, first);
  ComponentListReq req;
  req.ID = setting("MerchantId");
  req.PosVersion = gvar::AppVersion;
  req.ProductId = setting("ProductID");
  req.ProductName = gvar::ProductName.Get();
  req.BranchNo = setting("BranchNo");
  req.BranchName = setting("BranchName");
  req.PosNo = setting("PosId");
  req.UserName = setting("TenantName");
  req.FileType = gvar::CurPosType.Get();
  req.PackName = package;
  if (!running(kind)) return model::ResultData::Fail(400, kind.cancelled);

  ServiceAnswer answer = CallService(GetMakerService(), "api/GetP", model::ToJsonText(req),
                                     kComponentListSeconds, kind.texts);
  if (!answer.ok) {
    sendFinal = true;
    return model::ResultData::Fail(400, answer.msg);
  }
  auto inner = ReadServiceRecord(answer.text);
  if (!inner.ok()) {
    sendFinal = true;
    return model::ResultData::Fail(400, InnerRecordFailure(kind.texts, inner.status()));
  }
  if (inner->Code != "0") {
    sendFinal = true;
    return model::ResultData::Fail(400, inner->Msg);
  }
  if (inner->Data.is_null() || (inner->Data.is_string() && inner->Data.get<std::string>().empty()))
    return model::ResultData::Fail(200, "");
  auto listed = releaseList(inner->Data);
  if (!listed.ok()) {
    sendFinal = true;
    logger::Error(kind.listUnreadableLog, listed.status());
    return model::ResultData::Fail(400, kind.listUnreadable);
  }
  sendFinal = true;

  std::vector<ReleaseFile> needed;
  for (const auto& f : *listed) {
    if (EscapesFolder(f.FilePath) || EscapesFolder(f.FileName) || f.FileName.empty()) {
      logger::Error("组件文件[%s]的路径[%s]无效", f.FileName, f.FilePath);
      continue;
    }
    std::string installed = installedPath(f, library);
    std::error_code ec;
    if (!fs::exists(installed, ec)) {
      needed.push_back(f);
      continue;
    }
    auto md5 = fileMD5::FileMD5(installed);
    if (md5.ok() && *md5 != f.Md5) needed.push_back(f);
  }
  if (needed.empty()) {
    if (kind.ai) {
      gfunc::MsgBox("已经是最新版本，不需要下载更新。", "OK", "OK");
      return model::ResultData::Fail(400, "");
    }
    final.Msg = "已经是最新版本，不需要下载更新";
    return model::ResultData::Fail(200, "");
  }
  if (!running(kind)) {
    sendFinal = kind.ai;
    return model::ResultData::Fail(400, kind.cancelled);
  }
  if (kind.ai) progress(kind, first);

  std::error_code ec;
  fs::create_directories(updateDir, ec);
  ::chmod(updateDir.c_str(), 0755);
  madeFolder = true;
  for (auto& f : needed) {
    f.DownDir = os::WithTrailingSeparator(os::JoinPath(updateDir, f.FilePath));
    f.ZipName = PackageName(f.DownUrl);
    f.Err = Status::Error("defaultErr");
    f.Name = f.FileName;
  }
  ForEachBounded(needed.size(), kMaxDownloads, [&](size_t i) {
    ReleaseFile& f = needed[i];
    {
      gfunc::CatchPanic(1, [&] {
        http::DownloadJob job{f.DownUrl, f.DownDir, f.ZipName, f.Name, Status::Error("defaultErr")};
        http::DownloadUpdateFile(
            [&kind](const http::DownloadProgress& p) {
              model::UpdateCallBackParam r = record(p.ExecCode.empty() ? "3" : p.ExecCode, p.Msg);
              r.ExecStatus = p.ExecStatus;
              r.Id = p.Id;
              r.Name = p.Name;
              r.Total = p.Total;
              r.Current = p.Current;
              r.Unit = p.Unit;
              progress(kind, r);
            },
            [&kind](const std::shared_ptr<http::DownloadControl>& control) {
              std::lock_guard lock(kind.entity.LockFlag);
              kind.entity.ItemArray.push_back(control);
              return kind.entity.ExecStatus == 1;
            },
            job);
        f.Err = job.Err;
      });
    }
  });
  progress(kind, record("5", "正在解压文件"));

  for (const auto& f : needed) {
    if (!f.Err.ok()) {
      logger::Error(kind.downloadFailed, f.Err);
      continue;
    }
    std::string packagePath = f.DownDir + f.ZipName;
    auto md5 = fileMD5::FileMD5(packagePath);
    if (!md5.ok()) {
      logger::Error("验证文件[%s]特征出错：%s", packagePath, md5.status());
      continue;
    }
    if (*md5 != f.ZipMd5) {
      logger::Error("文件[%s]特征不正确!", packagePath);
      continue;
    }
    std::string folder = os::JoinPath(gvar::AppDir(), f.FilePath);
    if (Status st = gfunc::CreateDir(folder); !st.ok()) {
      logger::Error("创建文件夹失败%s", folder);
      continue;
    }
    if (kind.ai) {
      // The AI package is the program's folder: unpacked where it is installed once checked,
      // and kept under the listed name so that the next run compares it with its MD5.
      componentHooks().CloseAiProgram();
      fs::path staging = fs::path(f.DownDir) / (f.ZipName + ".d");
      std::error_code stageEc;
      fs::create_directories(staging, stageEc);
      fs::rename(packagePath, staging / f.ZipName, stageEc);
      if (Status st = zip::UnZip(staging.string(), f.ZipName); !st.ok()) {
        logger::Error(kind.unpackFailed, st);
        continue;
      }
      for (const auto& e : fs::recursive_directory_iterator(staging, stageEc)) {
        if (!e.is_regular_file() || e.path() == staging / f.ZipName) continue;
        fs::path target = fs::path(folder) / fs::relative(e.path(), staging, stageEc);
        struct stat old {};
        bool replaces = ::stat(target.c_str(), &old) == 0;
        unsigned mode =
            InstalledMode(e.path().string(), replaces ? static_cast<int>(old.st_mode) : -1);
        if (Status st = InstallFileInPlace(e.path().string(), target.string(), mode); !st.ok()) {
          logger::Error("Ai程序替换[%s]文件失败，%s", target.string(), st);
        }
      }
      if (Status st = InstallFileInPlace((staging / f.ZipName).string(),
                                         os::JoinPath(folder, f.FileName), 0644);
          !st.ok()) {
        logger::Error("Ai程序替换[%s]文件失败，%s", f.FileName, st);
      }
      continue;
    }
    if (Status st = zip::UnZip(f.DownDir, f.ZipName); !st.ok()) {
      logger::Error(kind.unpackFailed, st);
      continue;
    }
    std::string unpacked = os::JoinPath(f.DownDir, f.FileName);
    auto fileMd5 = fileMD5::FileMD5(unpacked);
    if (!fileMd5.ok() || *fileMd5 != f.Md5) {
      logger::Error("文件[%s]特征不正确!", unpacked);
      continue;
    }
    std::string target = installedPath(f, library);
    struct stat old {};
    bool replaces = ::stat(target.c_str(), &old) == 0;
    unsigned mode = InstalledMode(unpacked, replaces ? static_cast<int>(old.st_mode) : -1);
    // Written beside the driver and renamed over it: a failed copy keeps the old driver whole.
    if (Status st = InstallFileInPlace(unpacked, target, mode); !st.ok()) {
      logger::Error("秤组件替换[%s]文件失败，%s", target, st);
    }
  }
  return model::ResultData::Fail(200, "");
}

// Takes the component's entity for one download; false (after the progress record) while
// another download of it runs.
bool begin(const Kind& kind, const model::UpdateCallBackParam& first) {
  {
    std::lock_guard lock(kind.entity.LockFlag);
    if (kind.entity.ExecStatus != 1) {
      kind.entity.Id = kind.entityId;
      kind.entity.ExecStatus = 1;
      kind.entity.ItemArray.clear();
      return true;
    }
  }
  progress(kind, first);
  return false;
}

void finish(const Kind& kind) {
  std::lock_guard lock(kind.entity.LockFlag);
  kind.entity.ExecStatus = 0;
}

bool aiSwitchedOn() {
  std::string type = gfunc::FindPosParam("ai_balance_type").value_or("");
  for (auto& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
  return !type.empty() && type != "NONE";
}

}  // namespace

ScaleDriver ScaleDriverOf(std::string_view scaleName) {
  for (const auto& row : kDrivers) {
    if (scaleName == row.scale) return {row.package ? row.package : row.scale, row.library};
  }
  return {};
}

model::ResultData AiDownloadSdk() {
  if (!aiSwitchedOn()) return model::ResultData::Fail(400, "请选择Ai识别类型");
  std::string type = gfunc::FindPosParam("ai_balance_type").value_or("");
  if (type.empty() || type == "NONE") return model::ResultData::Fail(400, "请选择Ai识别类型");
  if (type.size() == 1) return model::ResultData::Fail(400, "");
  std::string package;
  if (type.rfind("YY", 0) == 0) {
    package = "由由Ai程序";
  } else if (type.rfind("SF", 0) == 0) {
    package = "食方Ai程序";
  } else {
    return model::ResultData::Fail(400, "Ai类型不能为空");
  }
  model::UpdateCallBackParam first = record("1", "正在下载" + package);
  if (!begin(kAi, first)) return model::ResultData::Fail(400, "");
  model::ResultData out = download(kAi, package, first);
  finish(kAi);
  return out;
}

model::ResultData BalDownloadDll(const std::string& scaleName, const std::string& flag) {
  model::UpdateCallBackParam first = record("1", "正在下载秤组件");
  if (!begin(kBal, first)) return model::ResultData::Fail(400, "");
  struct Finish {
    ~Finish() { finish(kBal); }
  } done;
  if (scaleName.empty() || scaleName == "NONE" || scaleName.size() == 1)
    return model::ResultData::Fail(400, "");
  ScaleDriver driver = ScaleDriverOf(scaleName);
  if (driver.Library.empty()) {
    std::string text = "当前选择的秤:" + scaleName + " 不需要下载秤组件\n";
    logger::Info("%s", text);
    return model::ResultData::Fail(400, flag == "1" ? text : "");
  }
  // Present means loadable: the file the binder opens, by its exact name.
  std::string path = driverPath(driver.Library);
  std::error_code ec;
  std::string question = fs::exists(path, ec)
                             ? "[" + scaleName + "]秤组件已存在，是否继续下载覆盖最新秤组件?"
                             : "[" + scaleName + "]秤组件不存在，是否下载？";
  if (fs::exists(path, ec) && flag != "1") return model::ResultData::Fail(400, "");
  if (gfunc::MsgBox(question, "Yes|No", "Yes") != "Yes") return model::ResultData::Fail(400, "");
  return download(kBal, driver.Package, first, driver.Library);
}

model::ResultData CancelDownload(const std::string& id) {
  DownLoadEntity* entity = id == "AiDownload"    ? &AiDownloadEntity
                           : id == "BalDownload" ? &BalDownloadEntity
                                                 : nullptr;
  if (!entity) return model::ResultData::Fail(300, "取消失败");
  std::lock_guard lock(entity->LockFlag);
  for (const auto& control : entity->ItemArray) {
    if (control) control->Cancel();
  }
  entity->ExecStatus = 0;
  return model::ResultData::Fail(200, "");
}

void BindComponentMethods(webshell::Methods& methods) {
  using webshell::ArgType;
  auto text = [](const Json& args, size_t i) {
    return i < args.size() && args[i].is_string() ? args[i].get<std::string>() : std::string();
  };
  methods["AiDownloadSdk"] = {{ArgType::String},
                              [](const Json&) { return Json(AiDownloadSdk().ToJson()); }};
  methods["BalDownloadDll"] = {{ArgType::String, ArgType::String}, [text](const Json& args) {
                                 return Json(BalDownloadDll(text(args, 0), text(args, 1)).ToJson());
                               }};
  methods["CancelDownload"] = {{ArgType::String}, [text](const Json& args) {
                                 return Json(CancelDownload(text(args, 0)).ToJson());
                               }};
}

}  // namespace zavropos::upgrade
