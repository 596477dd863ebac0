// The settings templates: the four exchanges with the template service and the apply.
#include "zavropos/app/initialize/dataexchange/serverupdown/serverupdown.h"

#include <algorithm>
#include <array>

#include "platform/webshell/json.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/backoffice.h"
#include "zavropos/app/initialize/upgrade/service_call.h"

namespace zavropos::serverupdown {
namespace {

using Json = nlohmann::ordered_json;
using upgrade::FailureTable;

// What one method says of each way its exchange fails, and of a refusal by the service.
struct MethodTexts {
  // Read at two points: CallService takes it for failures of the call itself, and exchange() uses
  // it again when the answer arrived but its inner record cannot be read.
  FailureTable exchange;
  // A log format whose single %s takes the service's Msg.
  const char* refusedLog;
  const char* refusedMsg;  // followed by the service's Msg
};

// These log formats are shared between the tables below, so the methods are told apart by the
// second text of each entry, the one that comes back as the answer's Msg.
constexpr const char* kSignMissing = "获取POS设置信息，缺少签名!";
constexpr const char* kDataMissing = "获取POS设置信息，缺少数据!";
constexpr const char* kUnreadable = "解析POS设置信息返回值错误%s";
constexpr const char* kVerify = "获取POS设置信息，验签失败:%+v";
constexpr const char* kDecrypt = "获取POS设置信息，数据解密失败:%+v";
constexpr const char* kRsa = "rsa加密出错:%+v";

// The entries are matched by position, so their order must follow the members of FailureTable. A
// reply with status 500 yields the second entry's text, an empty Sign the fourth, and an inner
// record that is not JSON the eighth.
const MethodTexts kUpload{
    {{kRsa, "上传POS设置信息时rsa加密出错"},
     {"上传POS设置信息错误：%s", "上传POS设置信息时出错，请检查网络环境。"},
     {kUnreadable, "上传POS设置信息时解析出错"},
     {kSignMissing, "上传POS设置信息时签名出错", true},
     {kDataMissing, "上传POS设置信息时数据出错", true},
     {kVerify, "上传POS设置信息时验签出错"},
     {kDecrypt, "上传POS设置信息时数据解密失败"},
     {kUnreadable, "上传POS设置信息时解析出错2"}},
    "上传POS设置信息失败，返回错误：%s",
    "上传POS设置信息时出错:"};

const MethodTexts kList{
    {{kRsa, "查询POS设置信息时rsa加密出错"},
     {"获取POS设置信息错误：%s", "查询POS设置信息时出错，请检查网络环境。"},
     {kUnreadable, "查询POS设置信息时解析出错"},
     {kSignMissing, "查询POS设置信息时签名出错"},
     {kDataMissing, "查询POS设置信息时数据出错"},
     {kVerify, "查询POS设置信息时验签出错"},
     {kDecrypt, "查询POS设置信息时数据解密失败"},
     {kUnreadable, "查询POS设置信息时解析出错2"}},
    "查询POS设置信息失败，返回错误：%s",
    "查询POS设置信息失败，返回错误："};

const MethodTexts kDownload{
    {{kRsa, "下载POS设置信息时rsa加密出错"},
     {"获取POS设置信息错误：%s", "下载POS设置信息时出错，请检查网络环境。"},
     {kUnreadable, "下载POS设置信息时解析出错"},
     {kSignMissing, "下载POS设置信息时签名出错"},
     {kDataMissing, "下载POS设置信息时数据出错"},
     {kVerify, "下载POS设置信息时验签出错"},
     {kDecrypt, "下载POS设置信息时数据解密失败"},
     {kUnreadable, "下载POS设置信息时解析出错2"}},
    "下载POS设置信息失败，返回错误：%s",
    "下载POS设置信息失败，返回错误："};

// The decryption entry carries its own log format here instead of kDecrypt.
const MethodTexts kRename{
    {{kRsa, "更改方案名称时rsa加密出错"},
     {"更改方案名称错误：%s", "更改方案名称时出错，请检查网络环境。"},
     {kUnreadable, "更改方案名称时签名解析出错"},
     {kSignMissing, "更改方案名称时签名出错"},
     {kDataMissing, "更改方案名称时签名数据出错"},
     {kVerify, "更改方案名称时签名验签出错"},
     {"获取POS设置信息，数据解密失败%s", "更改方案名称时数据解密解失败"},
     {kUnreadable, "更改方案名称时签名解析出错2"}},
    "更改模板名称失败，返回错误：%s",
    "更改模板名称失败，返回错误："};

// The parameters of this till alone: exact ids and id prefixes.
constexpr std::array<std::string_view, 8> kLocalIds = {
    "login_account", "login_qr_status", "login_read_status", "qr_code",
    "pos_bank_info", "down_data",       "ai_last_time",      "cy_ai_posid"};
// Both lists are compared with a lower-cased id, so a new entry must be written in lower case.
// "guide_" catches "guide_sale"; "other_scan" has no closing underscore and so also matches that
// bare id.
constexpr std::array<std::string_view, 3> kLocalPrefixes = {"qrcode_", "guide_", "other_scan"};

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // can hold for bytes outside ASCII.
  for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The inner record of a successful exchange, or the method's answer of its failure.
struct Outcome {
  // Decides which member counts: record when true, answer when false.
  bool ok = false;
  upgrade::ServiceRecord record;
  model::ResultData answer;
};

// Runs one request through three gates: the call, the reading of the inner record and the
// service's own Code. The first gate that fails fills answer with a 400, which the calling method
// returns unchanged.
Outcome exchange(std::string_view path, const Json& request, const MethodTexts& texts) {
  Outcome out;
  upgrade::ServiceAnswer a =
      upgrade::CallService(upgrade::GetMakerService(), path, request.dump(), upgrade::kServiceSeconds,
                           texts.exchange);
  if (!a.ok) {
    out.answer = model::ResultData::Fail(400, a.msg);
    return out;
  }
  // A successful call only means that a text arrived; whether it is a usable record is settled
  // here, with the failure text still taken from the same table.
  auto record = upgrade::ReadServiceRecord(a.text);
  if (!record.ok()) {
    out.answer =
        model::ResultData::Fail(400, upgrade::InnerRecordFailure(texts.exchange, record.status()));
    return out;
  }
  // Code is compared as text, so "00" counts as a refusal just as "1" does.
  if (record->Code != "0") {
    logger::Error(texts.refusedLog, record->Msg);
    // The two parts are joined without a separator, which is why each refusedMsg ends in a colon:
    // an upload refused with Msg "拒" answers "上传POS设置信息时出错:拒".
    out.answer = model::ResultData::Fail(400, texts.refusedMsg + record->Msg);
    return out;
  }
  out.ok = true;
  out.record = std::move(*record);
  return out;
}

std::string productType() {
  std::string t = gvar::CurProductType.Get();
  // A till with no product type set is sent as type "1".
  return t.empty() ? "1" : t;
}

// The inner Data as the text the service meant: a quoted text loses its quotes and escapes.
std::string dataText(const Json& data) {
  // Callers take "" to mean that the service sent no content, which they do not treat as an error.
  if (data.is_null()) return "";
  // Data sent as a real object or array is turned back into text, so callers have one form to
  // parse.
  if (!data.is_string()) return data.dump();
  std::string text = data.get<std::string>();
  // Turns each backslash-quote pair into a bare quote, one level deep. The text "[{\"PkId\":1}]"
  // with its outer quotes becomes "[{"PkId":1}]" here, and the next step leaves [{"PkId":1}].
  for (size_t at = text.find("\\\""); at != std::string::npos; at = text.find("\\\"", at)) {
    text.replace(at, 2, "\"");
    ++at;
  }
  // Cuts the first and last characters when the text opens with a quote. A lone quote gives "",
  // since size() - 2 would wrap around for a text of length one.
  if (!text.empty() && text.front() == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  return text;
}

// The till parameters as the template carries them: every parameter but this till's own.
std::map<std::string, model::TSysSystem> sharedParams() {
  std::map<std::string, model::TSysSystem> out;
  for (const auto& [id, row] : *gvar::PosParams.Load()) {
    if (!IsTillLocal(id)) out[id] = row;
  }
  return out;
}

// The parameters to hold after an apply: the template's shared ones and this till's own.
std::vector<model::TSysSystem> appliedParams(const std::map<std::string, model::TSysSystem>& from) {
  std::vector<model::TSysSystem> rows;
  for (const auto& [id, row] : from) {
    // A template may still hold another till's login or bank settings; they are dropped here so
    // that they cannot overwrite this till's.
    if (IsTillLocal(id)) continue;
    model::TSysSystem r = row;
    // Rows of the plain form may come without an id of their own. {"a": {"SysVarValue": "1"}} then
    // yields a row whose SysVarId is "a".
    if (r.SysVarId.empty()) r.SysVarId = id;
    rows.push_back(std::move(r));
  }
  // ReplacePosParams swaps the whole table, so this till's own rows must be carried over or they
  // would be lost. They are read while the old table is still held: GetSettings builds this list
  // as the argument of the replacing call.
  for (const auto& [id, row] : *gvar::PosParams.Load()) {
    if (IsTillLocal(id)) rows.push_back(row);
  }
  return rows;
}

// pos.json's section "pos" rewritten to exactly the parameters held now.
Status writePosSection() {
  auto pos = config::PosConfig();
  if (!pos) return Status::Error("pos.json is not open");
  // Starting from an empty object is what removes ids that are no longer held from the file.
  Json section = Json::object();
  // An ordered_json keeps the order of insertion, so the ids pass through a std::map first to give
  // the section a fixed alphabetical order.
  std::map<std::string, std::string> sorted;
  for (const auto& [id, row] : *gvar::PosParams.Load()) sorted[id] = row.SysVarValue;
  for (const auto& [id, value] : sorted) section[id] = value;
  return pos->SetAndWrite({{"pos", section}});
}

// Every function key held, upserted into t_rm_function in one transaction; an empty table
// writes nothing.
Status saveFunctionKeys() {
  std::vector<model::TRmFunction> rows;
  {
    // The rows are copied under the lock and written after it is released, so the database work
    // does not hold up other users of the key table.
    std::lock_guard lock(gfunc::FuncKeyLock);
    for (const auto& [id, row] : gfunc::FuncKeyMap) rows.push_back(row);
  }
  // Tested before item.db is looked up, so a till without keys succeeds even when that database is
  // not open.
  if (rows.empty()) return Status();
  auto itemDb = db::ItemDb();
  if (!itemDb) return Status::Error("item.db is not open");
  return itemDb->UpsertBatch(std::span<const model::TRmFunction>(rows));
}

}  // namespace

// Ignores case, because ids may arrive capitalised, as in "POS_New". Upload and apply both use
// this one test, which keeps what is left out of a template equal to what survives an apply.
bool IsTillLocal(std::string_view id) {
  std::string key = lower(id);
  for (auto local : kLocalIds) {
    if (key == local) return true;
  }
  for (auto prefix : kLocalPrefixes) {
    // With a start position of 0, rfind can match only at the beginning, so a prefix found in the
    // middle of an id does not count.
    if (key.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

model::ResultData UpSettings(const model::ServerUDReq& req) {
  if (req.CfgName.empty()) return model::ResultData::Fail(400, "请输入模板名称");
  // A till without parameters first tries the back office's defaults and holds them from then on.
  // A failed fetch does not stop the upload, which then goes out with an empty posParam.
  if (gvar::PosParams.Load()->empty()) {
    auto [rows, st] = dataexchange::GetDefaultPosParam();
    (void)st;
    gfunc::StorePosParams(rows);
  }
  model::SettingsTemplate text;
  text.PosParam = sharedParams();
  {
    // The lock covers just the copy and is gone before the request is sent.
    std::lock_guard lock(gfunc::FuncKeyLock);
    text.HotKey = gfunc::FuncKeyMap;
  }
  std::string merchant = gvar::CurMerchantId.Get();
  // The merchant number goes out as both ID and HqId. CfgJson is a string that holds JSON, not a
  // nested object, so a reader has to parse twice.
  Json request = {{"ProductType", productType()}, {"Product", gvar::ProductName.Get()},
                  {"Ver", gvar::AppVersion},      {"ID", merchant},
                  {"BranchNo", gvar::CurBranchNo.Get()}, {"PosNo", gvar::CurPosNo.Get()},
                  {"HqId", merchant},             {"CfgName", req.CfgName},
                  {"CfgJson", model::ToJsonText(text)}};
  Outcome out = exchange("api/UpSettings", request, kUpload);
  if (!out.ok) return out.answer;
  logger::Info("%s", "上传POS设置信息成功");
  return model::ResultData{200, "上传POS设置信息成功", nullptr};
}

model::ResultData GetProgrammes(const model::ServerUDReq& req) {
  // A name turns the call into a search: ProductType and ID are then sent empty, leaving CfgName
  // as the one member with a value. Without a name those two select the merchant's own list.
  bool search = !req.CfgName.empty();
  Json request = {{"ProductType", search ? "" : productType()},
                  {"Product", ""},
                  {"Ver", ""},
                  {"ID", search ? "" : gvar::CurMerchantId.Get()},
                  {"BranchNo", ""},
                  {"PosNo", ""},
                  {"HqId", ""},
                  {"CfgName", req.CfgName}};
  Outcome out = exchange("api/GetProgrammes", request, kList);
  if (!out.ok) return out.answer;
  model::ServerUDRet ret;
  ret.IsChange = search ? "0" : "1";
  std::string text = dataText(out.record.Data);
  // Empty Data is a valid answer: the list stays empty and the method still returns 200.
  if (!text.empty()) {
    Json list = base::ParseJson<Json>(text);
    // FromJson is reached only with a real array. The error quotes at most 200 bytes of the reply,
    // to keep the log line short.
    Status st = list.is_discarded() || !list.is_array()
                    ? Status::Error("not a list: " + text.substr(0, 200))
                    : model::FromJson(list, ret.ProgrammeList);
    if (!st.ok()) {
      logger::Error("解析POS设置信息查询返回值错误%s", st);
      return model::ResultData::Fail(400, "查询POS设置信息时解析出错3");
    }
  }
  std::stable_sort(ret.ProgrammeList.begin(), ret.ProgrammeList.end(),
                   [](const model::Programme& a, const model::Programme& b) {
                     // Dates are compared as text, which gives newest first for year-first dates
                     // of equal width: "2024-03-01" sorts before "2024-01-01". Equal dates keep
                     // the service's order.
                     return a.LastDate > b.LastDate;
                   });
  return model::ResultData{200, "", model::ToJson(ret)};
}

model::ResultData GetSettings(const model::ServerUDReq& req) {
  // Asked before the request is built, so any answer other than "Yes" leaves both the service and
  // the till untouched.
  if (gfunc::MsgBox("是否确定下载使用此模板？", "Yes|No", "Yes") != "Yes")
    return model::ResultData::Fail(400, "");
  Json request = {{"PkId", req.PkId}, {"ID", gvar::CurMerchantId.Get()}};
  Outcome out = exchange("api/GetSettings", request, kDownload);
  if (!out.ok) return out.answer;

  std::string text = dataText(out.record.Data);
  // With empty Data nothing is replaced, yet the tables already held are still written out below.
  if (!text.empty()) {
    Json parsed = base::ParseJson<Json>(text);
    model::SettingsTemplate tpl;
    Status st = parsed.is_discarded() || !parsed.is_object() ? Status::Error("not an object")
                                                              : model::FromJson(parsed, tpl);
    if (!st.ok()) {
      logger::Error("解析POS设置信息下载返回值错误%s", st);
      return model::ResultData::Fail(400, "下载POS设置信息时解析出错3");
    }
    // Each part is replaced only when the template has it, so an empty hotKey leaves the present
    // function keys in place.
    if (!tpl.PosParam.empty()) gfunc::ReplacePosParams(appliedParams(tpl.PosParam));
    if (!tpl.HotKey.empty()) {
      std::lock_guard lock(gfunc::FuncKeyLock);
      gfunc::FuncKeyMap = tpl.HotKey;
    }
    // With neither part present, the same object is read again in its plain form, a direct map
    // from id to parameter.
    if (tpl.PosParam.empty() && tpl.HotKey.empty()) {
      std::map<std::string, model::TSysSystem> plain;
      Status plainSt = model::FromJson(parsed, plain);
      if (!plainSt.ok()) {
        logger::Error("解析POS设置信息下载返回值错误%s", plainSt);
        return model::ResultData::Fail(400, "下载POS设置信息时解析出错4");
      }
      // Three entries change nothing, four replace the table. An object holding just an empty
      // posParam and an empty hotKey has two entries and so cannot wipe the parameters.
      if (plain.size() > 3) gfunc::ReplacePosParams(appliedParams(plain));
    }
  }

  // Both writes take their content from the tables in memory, so they must come after the
  // replacements above.
  if (Status st = writePosSection(); !st.ok()) {
    logger::Error("下载POS设置保存错误 %s", WithStack(st));
    return model::ResultData::Fail(400, st.message());
  }
  if (Status st = saveFunctionKeys(); !st.ok()) {
    logger::Error("下载快捷键设置失败, %s", st);
    return model::ResultData::Fail(400, "下载快捷键设置失败, " + st.message());
  }
  // Reached only once both writes have succeeded.
  gfunc::InitSysParams("1");
  logger::Info("%s", "下载POS设置信息成功");
  return model::ResultData{200, "下载POS设置信息成功，部分功能需重启系统后生效。", nullptr};
}

model::ResultData UpdateName(const model::ServerUDReq& req) {
  if (req.CfgName.empty()) return model::ResultData::Fail(400, "请输入模板名称");
  // PkId picks the template and CfgName is its new name.
  Json request = {{"PkId", req.PkId}, {"CfgName", req.CfgName}, {"ID", gvar::CurMerchantId.Get()}};
  Outcome out = exchange("api/UpdateName", request, kRename);
  if (!out.ok) return out.answer;
  logger::Info("%s", "更改模板名称成功");
  return model::ResultData{200, "更改模板名称成功", nullptr};
}

void BindServerUDMethods(webshell::Methods& methods) {
  using Fn = model::ResultData (*)(const model::ServerUDReq&);
  // fn is captured by value because the stored handler outlives this call; a reference to the
  // parameter would dangle.
  auto bind = [&](const char* name, Fn fn) {
    methods[name] = webshell::Method{{webshell::ArgType::Object}, [fn](const Json& args) {
                                       model::ServerUDReq req;
                                       // An argument that cannot be read as a request is answered
                                       // with 400 and the method does not run.
                                       Status st = model::FromJson(args[0], req);
                                       if (!st.ok())
                                         return Json(model::ResultData::Fail(400, st.message()).ToJson());
                                       return Json(fn(req).ToJson());
                                     }};
  };
  bind("UpSettings", UpSettings);
  bind("GetProgrammes", GetProgrammes);
  bind("GetSettings", GetSettings);
  bind("UpdateName", UpdateName);
}

}  // namespace zavropos::serverupdown
