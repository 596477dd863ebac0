// The device sections of the settings page: the model and port lists of the device catalogue and
// the system's printers beside the till parameters, and the scale and drawer tests with the
// values being edited.
#include "zavropos/app/common/gvar/devices.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/setting/internal.h"
#include "zavropos/app/initialize/setting/setting.h"

namespace zavropos::setting {
namespace {

using Json = nlohmann::ordered_json;

std::atomic<int64_t> deviceWaitMs{10000};

Result<std::vector<model::TPosDevice>> catalogue(const char* kind) {
  auto db = db::ItemDb();
  if (!db) return Status::Error("数据库连接未初始化");
  return db->Select<model::TPosDevice>(
      "select * from t_pos_device where param_type = ? order by sort_id", {kind});
}

Json ids(const char* kind, const char* what) {
  Json out = Json::array();
  auto rows = catalogue(kind);
  if (!rows.ok()) {
    logger::Error("%s err,%s", what, rows.status().message());
    return out;
  }
  for (const auto& r : *rows) out.push_back(r.SysVarId);
  return out;
}

Json wholeRows(const char* kind, const char* what) {
  Json out = Json::array();
  auto rows = catalogue(kind);
  if (!rows.ok()) {
    logger::Error("%s err,%s", what, rows.status().message());
    return out;
  }
  for (const auto& r : *rows) out.push_back(model::ToJson(r));
  return out;
}

Json GetPrinterList() { return ids("printer_type", "GetPrinterList"); }
Json GetPCList() { return ids("pcscale_type", "GetPCList"); }
Json GetScaleList() { return wholeRows("scale_type", "GetScaleList"); }
Json GetCardRWList() { return wholeRows("card_reader_type", "GetCardRWList"); }

Json GetPortList() {
  Json out = Json::array();
  auto rows = catalogue("port_type");
  if (!rows.ok()) {
    logger::Error("GetPortList err,%s", rows.status().message());
    return out;
  }
  if (rows->empty()) return out;
  Json list = base::ParseJson<Json>(rows->front().SysVarValue);
  bool texts = list.is_array();
  if (texts) {
    for (const auto& v : list) texts = texts && v.is_string();
  }
  if (!texts) {
    logger::Error("GetPortList Unmarshal err,%s", rows->front().SysVarValue);
    return out;
  }
  return list;
}

Json GetWinPrinters() {
  Json out = Json::array();
  auto* printers = gvar::SystemPrinters.Get();
  if (!printers) return out;
  auto names = printers->GetWinPrinters();
  if (!names.ok()) {
    logger::Error("获取windows驱动打印机列表错误,%s", names.status().message());
    return out;
  }
  for (const auto& n : *names) out.push_back(n);
  return out;
}

Json params() {
  Json out = Json::array();
  for (const auto& [key, row] : *gvar::PosParams.Load()) out.push_back(model::ToJson(row));
  return out;
}

bool isNone(const std::string& v) {
  if (v.empty()) return true;
  std::string lower = v;
  for (auto& c : lower) c = char(std::tolower((unsigned char)c));
  return lower == "none";
}

// The tests never write the published settings: they publish a copy with the tested values, as
// a reload would, so readers of the settings always see a whole version.
template <class F>
void publishTested(F&& change) {
  std::lock_guard lock(gfunc::PrintParamsLock);
  gfunc::PrintSettings next = *gfunc::CurPrintParams.Load();
  change(next);
  gfunc::CurPrintParams.Store(std::move(next));
}

}  // namespace

namespace internal {
namespace {
std::mutex backgroundMu;
webshell::Tasks* background = new webshell::Tasks;
}  // namespace

webshell::Tasks& Background() {
  std::lock_guard lock(backgroundMu);
  return *background;
}

std::chrono::milliseconds DeviceWait() { return std::chrono::milliseconds(deviceWaitMs.load()); }
}  // namespace internal

Status OpenDrawer() {
  auto* drawer = gvar::CashDrawer.Get();
  if (!drawer) return Status::Error(sale::NotBuilt("开钱箱"));
  auto st = internal::Bounded<Status>([drawer] { return drawer->OpenCashBox(); });
  if (!st) return Status::Error("钱箱没有及时应答");
  return *st;
}

void SetDeviceWaitForTest(std::chrono::milliseconds wait) { deviceWaitMs = wait.count(); }

// The tasks are replaced by a fresh set whose old one is joined, so no thread outlives a test.
void WaitTasksForTest() {
  webshell::Tasks* old;
  {
    std::lock_guard lock(internal::backgroundMu);
    old = internal::background;
    internal::background = new webshell::Tasks;
  }
  old->WaitIdle();
  delete old;
}

model::ResultData LoadPrinterParam() {
  Json d = {{"PrinterList", GetPrinterList()},
            {"PortList", GetPortList()},
            {"GetWinPrinters", GetWinPrinters()},
            {"Params", params()}};
  return model::ResultData::Ok(std::move(d));
}

model::ResultData LoadScaleParam() {
  Json d = {{"PCList", GetPCList()},
            {"ScaleList", GetScaleList()},
            {"PortList", GetPortList()},
            {"Params", params()}};
  return model::ResultData::Ok(std::move(d));
}

model::ResultData LoadDeviceParam() {
  Json d = {{"DisplayerList", Json::array({"NONE", "客显1"})},
            {"CardRWList", GetCardRWList()},
            {"OSDList", Json::array({"NONE", "上海畅奇网络高清字符叠加摄像机",
                                     "无锡迪杰网络高清字符叠加摄像机"})},
            {"PortList", GetPortList()},
            {"Params", params()}};
  return model::ResultData::Ok(std::move(d));
}

model::ResultData TestBalance(const std::vector<TestSetting>& setting) {
  publishTested([&](gfunc::PrintSettings& p) {
    for (const auto& s : setting) {
      if (s.SysVarId == "pos_getweight_sleep") p.pos_getweight_sleep = s.SysVarValue;
      if (s.SysVarId == "pc_scalestype") p.pc_scalestype = s.SysVarValue;
      if (s.SysVarId == "weight_com_bond") p.weight_com_bond = s.SysVarValue;
      if (s.SysVarId == "weight_com_port") p.weight_com_port = s.SysVarValue;
      if (s.SysVarId == "weight_com_machine") p.weight_com_machine = s.SysVarValue;
    }
    if (p.pos_getweight_sleep.empty()) p.pos_getweight_sleep = "80";
    if (p.weight_com_bond.empty()) p.weight_com_bond = "9600";
    if (!isNone(p.pc_scalestype) || !isNone(p.weight_com_machine)) p.is_use_pcscaleapi = true;
  });
  std::string weight;
  if (auto* scale = sale::Scale.Get()) {
    // The test's own reading: a dead or unknown scale fails it, never the weight the sale screen
    // showed last.
    weight = internal::Bounded<std::string>([scale] { return scale->TestBalance(); }).value_or("");
  }
  if (weight.empty()) {
    gfunc::ShowMessageText("测试失败");
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", double(gfunc::ToFloat32(weight)));
    gfunc::ShowMessageText(std::string("测试成功！输出： ") + text);
  }
  return model::ResultData::Ok(nullptr, "");
}

model::ResultData TestCashBox(const std::vector<TestSetting>& setting) {
  publishTested([&](gfunc::PrintSettings& p) {
    for (const auto& s : setting) {
      if (s.SysVarId == "win_print_cashbox") p.win_print_cashbox = s.SysVarValue;
      if (s.SysVarId == "drawer") p.drawer = s.SysVarValue;
      if (s.SysVarId == "drawer_ord") p.drawer_ord = s.SysVarValue;
    }
  });
  if (Status st = OpenDrawer(); !st.ok()) {
    logger::Error("测试开钱箱失败:%s", st.message());
    gfunc::ShowMessageText("测试开钱箱失败");
  }
  return model::ResultData::Ok(nullptr, "");
}

}  // namespace zavropos::setting
