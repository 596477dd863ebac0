// The recognition settings page: its parameters, the choice of the recognition type (which starts
// that type's program and stops the other's), item pictures, the camera area, the log folder and
// the loading of another till's study data.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/log.h"
#include "platform/os/launch.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/initialize/ai/adapters.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/initialize/upgrade/components.h"

namespace zavropos::ai {
namespace fs = std::filesystem;
namespace {

model::TSysSystem row(const char* key) {
  auto table = gvar::PosParams.Load();
  auto it = table->find(key);
  return it == table->end() ? model::TSysSystem{} : it->second;
}

void putParam(const std::string& key, const std::string& value) {
  model::TSysSystem r;
  r.SysVarId = key;
  r.SysVarValue = value;
  gfunc::StorePosParams({r});
}

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace

ResultData LoadAiParm() {
  Json rows = Json::array();
  for (const char* key : {"ai_balance_type", "ai_maxnum", "ai_matchrange", "ai_clsrange",
                          "ai_nopic", "ai_downloadpicall"})
    rows.push_back(model::ToJson(row(key)));
  for (const auto& [key, r] : *gvar::PosParams.Load()) rows.push_back(model::ToJson(r));
  return ResultData::Ok(
      Json{{"AiTypeList", Json::array({"NONE", "YY:由图智能识别", "SF:食方智能识别"})},
           {"MatchRangeList", Json::array({"0:计重/计数商品", "1:所有商品"})},
           {"AiMatchNumList", Json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"})},
           {"Params", rows}});
}

ResultData SaveAiParm(const std::vector<model::TSysSystem>& rows) {
  return setting::SavePosParam(rows);
}

ResultData AiTypeSelected(const std::string& type) {
  const std::string value = upper(type);
  putParam("ai_balance_type", value);
  if (value == "NONE") {
    putParam("ai_use", "0");
    State().enabled = false;
    return ResultData::Ok();
  }
  if (value.rfind("YY", 0) != 0 && value.rfind("SF", 0) != 0) {
    State().enabled = false;
    return ResultData::Fail(400, "");
  }
  // The program of the type chosen before is stopped: two recognition programs would fight over
  // the camera.
  const std::string before = CurAiType();
  auto old = CurAiBalance();
  if (old && !before.empty() && value.rfind(before, 0) != 0 && State().sdkStarted)
    (void)old->CloseSdk();
  State().enabled = true;
  NewAi();
  auto adapter = CurAiBalance();
  if (!adapter) return ResultData::Fail(400, "");
  ResultData r = adapter->OpenSdk();
  if (r.Code == 200) {
    putParam("ai_use", "1");
    return r;
  }
  if (r.Code == 300) {
    if (gfunc::MsgBox("Ai识别程序不存在，是否下载？", "Yes|No", "Yes") == "Yes")
      return upgrade::AiDownloadSdk();
  }
  return r;
}

ResultData AiDownLoadItemPic() {
  auto db = db::ItemDb();
  if (!db) return ResultData::Fail(400, "商品档案无数据");
  auto items = db->Select<model::TBdItemInfo>("select * from t_bd_item_info");
  if (!items.ok() || items->empty()) return ResultData::Fail(400, "商品档案无数据");
  DownLoadItemPic(*items, true);
  return ResultData::Ok();
}

ResultData AiSetCameraArea() {
  auto adapter = CurAiBalance();
  if (!State().enabled || !adapter) return ResultData::Fail(400, "请选择Ai识别类型");
  return adapter->SetCameraArea();
}

ResultData AiOpenLogs() {
  logger::Info("%s", "打开日志");
  // The folder opens in the desktop's file manager; the path is one argument, never a command.
  auto started = os::StartProgram("/usr/bin/xdg-open", {gvar::AppDir() + "Log"}, "");
  if (started.ok()) {
    const int pid = started.value;
    std::thread([pid] {
      for (int i = 0; i < 600 && os::ReapChild(pid) == os::ChildState::Running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }).detach();
  }
  return ResultData::Ok();
}

ResultData AiSetStudyData(const std::string& studyData, const std::string& md5,
                          SetStudyModeType mode) {
  auto adapter = CurAiBalance();
  if (!adapter) return ResultData::Fail(400, "请选择Ai识别类型");
  // Only the study files the exchange put into AiStudyData are loaded.
  std::error_code ec;
  fs::path file = fs::weakly_canonical(studyData, ec);
  fs::path dir = fs::weakly_canonical(gvar::AppDir() + "AiStudyData", ec);
  if (studyData.empty() || ec || file.parent_path() != dir || !SafeName(file.filename().string()))
    return ResultData::Fail(400, "学习数据文件不在学习数据目录中");
  std::string data = studyData;
  if (CurAiType() == "YY") {
    std::ifstream in(file, std::ios::binary);
    if (!in) return ResultData::Fail(400, "open " + studyData + ": 文件无法读取");
    std::ostringstream text;
    text << in.rdbuf();
    data = text.str();
  } else {
    data = file.string();
  }
  ResultData r = adapter->SetStudyData(data, md5, mode);
  if (r.Code == 200) return ResultData::Ok();
  return ResultData::Fail(400, r.Msg);
}

}  // namespace zavropos::ai
