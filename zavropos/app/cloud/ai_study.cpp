// The study-data list and upload on the cloud platform.
#include "zavropos/app/cloud/ai_study.h"

#include <map>
#include <string_view>
#include <vector>

#include "platform/base/log.h"
#include "zavropos/app/cloud/envelope.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/system.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/sale/cloud_action.h"

namespace zavropos::cloud {
namespace {

constexpr const char* kListAction = "system/aistudy";
constexpr const char* kUploadAction = "system/uploadzipaistudy";

std::string textOf(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return "";
  const Json& v = j[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<int64_t>());
  return "";
}

std::string trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  return std::string(s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1));
}

// One upload attempt under one session snapshot.
sale::CloudReply uploadOnce(const sale::CloudSession& session, const std::string& zipPath,
                            const std::string& zipName, const std::string& md5) {
  Json record{{"AppName", "zavro.pos.windows"},
              {"AppVersion", gvar::AppVersionText()},
              {"Id", gfunc::ToInt32(gfunc::FindPosParam("cy_ai_posid").value_or("0"))},
              {"PosNo", gvar::CurPosNo.Get()},
              {"PosName", gfunc::GetComputerName()},
              {"MD5", md5}};
  std::map<std::string, std::string> headers = {{"apptoken", session.AccessToken},
                                                {"timestamp", std::to_string(std::time(nullptr))},
                                                {"noncestr", gfunc::GetGuid()},
                                                {"appkey", session.AppKey}};
  // The form fields are not signed: only the four headers and the action.
  headers["sign"] = CySign(CyGetSingData(headers, kUploadAction));
  const std::map<std::string, std::string> fields = {{"PosNo", gvar::CurPosNo.Get()},
                                                     {"jsonRequest", sale::CloudJsonText(record)}};
  auto body = http::UploadFileCy(session.ApiBase + "api/v1/clientpos/post?action=" + kUploadAction,
                                 zipPath, zipName, headers, fields);
  if (!body.ok()) {
    sale::CloudReply r;
    r.kind = sale::CloudReply::Kind::Transport;
    r.message = body.status().message();
    r.error = body.status();
    return r;
  }
  return sale::ReadCloudReply(*body);
}

}  // namespace

ai::ResultData AiStudyList() {
  sale::CloudReply r = sale::PostCloudAction(
      kListAction,
      [](const sale::CloudSession&) -> Result<Json> {
        return Json{{"BranchId", gvar::CurBranchNo.Get()}};
      },
      15, true);
  using Kind = sale::CloudReply::Kind;
  // A reply that cannot be read is a failed fetch, not an empty list.
  if (r.kind == Kind::Transport || r.kind == Kind::Empty || r.kind == Kind::Undecodable) {
    logger::Error("获取Ai学习数据出错，%s", r.kind == Kind::Empty ? "返回为空" : r.message);
    return ai::ResultData::Fail(400, "获取Ai学习数据出错!");
  }
  if (r.kind == Kind::Refused) return ai::ResultData::Fail(400, r.message);
  if (!r.data.is_null() && !r.data.is_array()) {
    logger::Error("获取Ai学习数据出错，%s", "Data不是列表");
    return ai::ResultData::Fail(400, "获取Ai学习数据出错!");
  }
  const int64_t tenant = SessionSnapshot().TenantId;
  std::vector<ai::StudyEntry> entries;
  for (const auto& rec : r.data.is_array() ? r.data : Json::array()) {
    if (!rec.is_object()) continue;
    std::string when = textOf(rec, "ModifiedDate");
    for (auto& c : when)
      if (c == 'T') c = ' ';
    const std::string url = trimmed(textOf(rec, "StudyDataUrl"));
    ai::StudyEntry e;
    e.row = Json{{"branch_name", textOf(rec, "BranchName")},
                 {"pos_id", textOf(rec, "PosNo")},
                 {"pos_desc", textOf(rec, "PosName")},
                 {"pos_store", ""},
                 {"studyData", url},
                 {"studyDataMD5", textOf(rec, "StudyDataMD5")},
                 {"last_time", when}};
    if (rec.contains("TenantId") && rec["TenantId"].is_number_integer() &&
        rec["TenantId"].get<int64_t>() == tenant &&
        textOf(rec, "BranchCode") == gvar::CurBranchNo.Get() &&
        textOf(rec, "PosNo") == gvar::CurPosNo.Get()) {
      ai::StoreStudySetting("cy_ai_posid", textOf(rec, "Id"));
    }
    e.fileName = url.substr(url.rfind('/') == std::string::npos ? 0 : url.rfind('/') + 1);
    e.localName = e.fileName;
    if (e.localName.size() >= 4 && e.localName.compare(e.localName.size() - 4, 4, ".zip") == 0)
      e.localName.replace(e.localName.size() - 4, 4, ".txt");
    // Only web addresses are fetched; anything else is listed and passed over.
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) e.address = url;
    entries.push_back(std::move(e));
  }
  ai::FetchStudyEntries(entries);
  Json out = Json::array();
  for (auto& e : entries) out.push_back(std::move(e.row));
  return ai::ResultData::Ok(out);
}

ai::ResultData AiStudyUpload(const std::string& zipPath, const std::string& zipName,
                             const std::string& md5) {
  sale::CloudReply r;
  for (int attempt = 0; attempt < 2; ++attempt) {
    sale::Cloud->Renew(attempt == 0);
    std::optional<sale::CloudSession> session = sale::Cloud->Session();
    if (!session) {
      r = sale::CloudReply{};
      r.message = "云平台未登录";
      break;
    }
    r = uploadOnce(*session, zipPath, zipName, md5);
    if (!(r.kind == sale::CloudReply::Kind::Refused && r.code == sale::kSessionExpired)) break;
  }
  using Kind = sale::CloudReply::Kind;
  if (r.kind == Kind::Transport) {
    const std::string message = "上传失败" + r.message;
    logger::Error("%s", message);
    return ai::ResultData::Fail(400, message);
  }
  // An answer that cannot be read leaves it open whether the platform took the zip.
  if (r.kind == Kind::Empty || r.kind == Kind::Undecodable)
    return ai::ResultData::Fail(400, "上传失败,云平台返回无法解析");
  if (r.kind == Kind::Refused) return ai::ResultData::Fail(400, r.message);
  return ai::ResultData::Ok();
}

ai::CloudStudyData PlatformStudyData() { return {AiStudyList, AiStudyUpload}; }

}  // namespace zavropos::cloud
