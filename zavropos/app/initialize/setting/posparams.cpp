// The till parameters as the settings pages read, save and reset them, and the member QR picture
// of the online mall that the customer display shows.
#include <map>

#include "platform/os/path.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/backoffice.h"
#include "zavropos/app/initialize/setting/internal.h"
#include "zavropos/app/initialize/setting/setting.h"

namespace zavropos::setting {
namespace {

using Json = nlohmann::ordered_json;

// Keeps the till parameters in step between the table in memory, the "pos" section of pos.json and
// the customer display. SavePosParam checks the ids, stores the rows, writes the section from
// memory, tells the display and re-initialises the system parameters; it may then fetch the member
// QR picture. DownloadQr downloads the picture first and then takes the same path for its single
// row. DefaultPosParam changes the table in memory without writing the file.
constexpr const char* kQrFailed = "下载二维码出错";
constexpr const char* kQrPath = "/mall/api/services/app/VipInfo/GetQRCoderByOffline";
// The code inside the reply's result must equal this too; an outer success of true is not enough.
constexpr int kMallSuccess = 1000000;

Json rowsJson(const std::vector<model::TSysSystem>& rows) {
  // Starting from an array makes an empty set come out as [] and not as null.
  Json list = Json::array();
  for (const auto& r : rows) list.push_back(model::ToJson(r));
  return list;
}

// Writes the whole table in memory and not just the rows of one save, so new values must be stored
// before it is called.
Status writePosSection() {
  auto pos = config::PosConfig();
  if (!pos) return Status::Error("pos.json未打开");
  std::map<std::string, std::string> table;
  for (const auto& [key, row] : *gvar::PosParams.Load()) {
    // A row the back office's defaults brought under an id no table uses has no place in the
    // file; it must not make every later save fail.
    if (!config::IsParamId(key)) {
      logger::Error("POS设置跳过参数编号错误的行:%s", config::PrintableKey(key));
      continue;
    }
    table[key] = row.SysVarValue;
  }
  return config::SetConfigMap(*pos, "pos", table);
}

// The first row whose id no parameter table could hold, or nullptr.
const model::TSysSystem* badIdRow(const std::vector<model::TSysSystem>& rows) {
  for (const auto& row : rows) {
    if (!config::IsParamId(row.SysVarId)) return &row;
  }
  return nullptr;
}

// A missing parameter reads as empty, so callers cannot tell it from one that is set to nothing.
std::string posValue(const char* id) { return gfunc::FindPosParam(id).value_or(""); }

}  // namespace

namespace internal {

void TellDisplay() {
  auto* link = gvar::DisplayLink.Get();
  if (!link) return;
  // The true says nothing by itself; it gives Bounded a value, so that a missing one means the
  // call was late or failed. A late call goes on with the bare link pointer after this returns, so
  // the link must outlive it.
  if (!Bounded<bool>([link] {
        link->ReadConfig();
        return true;
      })) {
    logger::Error("副屏发送读取参数失败:%s", "副屏程序没有及时应答");
  }
}

}  // namespace internal

model::ResultData LoadPosParam() {
  std::vector<model::TSysSystem> rows;
  for (const auto& [key, row] : *gvar::PosParams.Load()) rows.push_back(row);
  return model::ResultData::Ok(rowsJson(rows));
}

model::ResultData DefaultPosParam() {
  if (gvar::CurProductType.Get() == "3") return model::ResultData::Fail(400, "此功能不支持");
  auto [rows, st] = dataexchange::GetDefaultPosParam();
  if (!st.ok()) return model::ResultData::Fail(400, st.message());
  // Every lookup goes by the lower-cased id, so the defaults are stored the same way.
  gfunc::StorePosParams(rows);
  // Answers the whole table, not just the defaults. They reach pos.json with a later SavePosParam,
  // which writes the table in full.
  return LoadPosParam();
}

model::ResultData SavePosParam(const std::vector<model::TSysSystem>& rows) {
  // Checked before anything is stored: a refused save changes no setting, in memory or on disk.
  if (const model::TSysSystem* bad = badIdRow(rows)) {
    const std::string shown = config::PrintableKey(bad->SysVarId);
    logger::Error("POS设置保存错误 参数编号错误:\"%s\"", shown);
    return model::ResultData::Fail(400,
                                   "参数编号错误:\"" + shown + "\",只能由字母、数字和下划线组成");
  }
  // Must come before writePosSection, which takes its values from the table and not from rows.
  gfunc::StorePosParams(rows);
  if (Status st = writePosSection(); !st.ok()) {
    logger::Error("POS设置保存错误 %+v", WithStack(st));
    return model::ResultData::Fail(400, st.message());
  }
  // The display reads pos.json for itself, so it is told after the file has been written.
  internal::TellDisplay();
  gfunc::InitSysParams("1");
  // Looks at the first row alone: double_module with "1" further down starts no download. The
  // picture is fetched when a shop id is set and qr_code is still empty, and its failure does not
  // change the answer to the save.
  if (!rows.empty() && rows.front().SysVarId == "double_module" &&
      rows.front().SysVarValue == "1" && !gfunc::CurSaleParams.Load()->wx_shopid.empty() &&
      posValue("qr_code").empty()) {
    (void)DownloadQr();
  }
  if (!gfunc::CurSaleParams.Load()->studydisplay) gvar::StudyProDate.Set("");
  return model::ResultData::Ok(nullptr, "");
}

// Answers one row per id in the order asked, so a caller can match by position. A till parameter
// goes before a system parameter of the same id, and an unknown id gives an empty row.
model::ResultData GetPosParams(const std::vector<std::string>& ids) {
  auto pos = gvar::PosParams.Load();
  auto sys = gvar::SysParams.Load();
  std::vector<model::TSysSystem> rows;
  for (const auto& id : ids) {
    if (auto it = pos->find(id); it != pos->end()) {
      rows.push_back(it->second);
    } else if (auto s = sys->find(id); s != sys->end()) {
      rows.push_back(s->second);
    } else {
      rows.push_back({});
    }
  }
  return model::ResultData::Ok(rowsJson(rows));
}

// The prefix keeps test and live pictures of one shop apart: abc gives 0_abc.jpg normally and
// 1_abc.jpg when wxtest is "1". Without a local configuration it counts as live.
std::string QrFileName(const std::string& shopId) {
  auto local = config::LocalConfig();
  const bool test = local && local->GetString("wxtest") == "1";
  return std::string(test ? "1" : "0") + "_" + gfunc::SafeFileName(shopId) + ".jpg";
}

model::ResultData DownloadQr() {
  auto sale = gfunc::CurSaleParams.Load();
  const std::string fileName = QrFileName(sale->wx_shopid);
  const std::string current = posValue("qr_code");
  const std::string local = os::JoinPath(gvar::AppDir(), current);
  // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the whole text is
  // kept. "\resource\0_abc.jpg" gives 0_abc.jpg.
  std::string lastPart = current.substr(current.find_last_of('\\') + 1);
  // Refuses only while the row names this shop's picture and the file is there. Another shop id, a
  // changed wxtest or a deleted file lets the download go ahead.
  if (lastPart == fileName && !current.empty() && gfunc::FileExist(local)) {
    return model::ResultData::Fail(400, "已经下载过,请勿重复下载");
  }

  Json body = {{"shopId", sale->wx_shopid}};
  auto reply =
      http::PostJsonString(sale->MallServiceUrl + kQrPath, sale->HttpProxy, body.dump(), 15);
  if (!reply.ok()) {
    logger::Error("下载会员二维码post请求错误:%s", reply.status().message());
    return model::ResultData::Fail(400, kQrFailed);
  }
  Json j = base::ParseJson<Json>(*reply);
  // Points into j, so j must stay alive and unchanged while result is used. The shape is checked
  // before values are taken, because get throws on a wrong type.
  const Json* result = j.is_object() && j.contains("result") ? &j["result"] : nullptr;
  if (!j.is_object() || !j.contains("success") || !j["success"].is_boolean() || !result ||
      !result->is_object()) {
    logger::Error("会员二维码json反序列化出错:%s", *reply);
    return model::ResultData::Fail(400, kQrFailed);
  }
  if (!j["success"].get<bool>()) {
    logger::Error("下载会员二维码post返回错误:%s", *reply);
    return model::ResultData::Fail(400, kQrFailed);
  }
  const Json& code = (*result)["code"];
  const Json& url = (*result)["qrCodeUrl"];
  if (!code.is_number_integer() || code.get<int64_t>() != kMallSuccess || !url.is_string() ||
      url.get<std::string>().empty()) {
    logger::Error("下载会员二维码post返回错误:%s", *reply);
    return model::ResultData::Fail(400, kQrFailed);
  }
  // The row names the picture only once the picture is there, so a failed download never leaves
  // pos.json pointing at a missing file.
  Status got = http::DownloadFile(url.get<std::string>(), gvar::AppDir() + "resource", fileName);
  if (!got.ok()) {
    logger::Error("下载二维码图片失败:%s", got.message());
    return model::ResultData::Fail(400, kQrFailed);
  }
  // Backslashes match the form that OpenFileDialog answers and that the check at the top of this
  // method splits.
  const std::string value = "\\resource\\" + fileName;
  gfunc::StorePosParams({{"qr_code", value, true}});
  if (auto pos = config::PosConfig(); pos) {
    // Writes this one key and leaves the rest of the section alone. A failure is just logged, as
    // the picture is on disk and the table in memory already names it.
    if (Status st = config::SetConfig(*pos, "pos", "qr_code", value); !st.ok()) {
      logger::Error("POS设置保存错误 %+v", WithStack(st));
    }
  }
  internal::TellDisplay();
  gfunc::InitSysParams("0");
  return model::ResultData::Ok(nullptr, "下载二维码成功");
}

}  // namespace zavropos::setting
