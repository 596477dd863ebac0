// The study data the tills of a merchant share: the list of what the tills uploaded, with each
// new file fetched into AiStudyData/, and the upload of this till's study data. The back office
// is built in; the cloud platform's flavour is reached through its seam.
#include "zavropos/app/initialize/ai/exchange.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/base/log.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/percent.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/zip/zip.h"
#include "zavropos/app/initialize/ai/adapters.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::ai {
namespace fs = std::filesystem;
namespace {

std::mutex exchangeMu;  // one exchange at a time

CloudStudyData& cloudSeam() {
  static CloudStudyData seam;
  return seam;
}

std::string studyFolder() { return gvar::AppDir() + "AiStudyData/"; }

std::string text(const Json& j, const char* key) {
  if (!j.is_object() || !j.contains(key)) return "";
  const Json& v = j[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return v.dump();
  return "";
}

}  // namespace

void StoreStudySetting(const std::string& id, const std::string& value) {
  model::TSysSystem r;
  r.SysVarId = id;
  r.SysVarValue = value;
  gfunc::StorePosParams({r});
  // The value holds for this run either way; one not written is lost at the next start.
  auto pos = config::PosConfig();
  Status st = pos ? config::SetConfig(*pos, "pos", id, value)
                  : Status::Error("pos.json is not open");
  if (!st.ok()) logger::Error("保存AI参数[%s]到pos.json出错,%+v", id, WithStack(st));
}

void SetCloudStudyData(CloudStudyData seam) {
  std::lock_guard lock(exchangeMu);
  cloudSeam() = std::move(seam);
}

std::string QueryEscape(std::string_view value) { return gfunc::PercentEncode(value); }

Result<Json> DecodeStudyList(const std::string& reply) {
  if (reply.empty()) return Json::array();
  Json j = base::ParseJson<Json>(reply);
  // A list whose quotes alone are escaped, without the enclosing ones.
  if (j.is_discarded() && !reply.empty() && reply[0] != '"') {
    std::string plain;
    for (size_t i = 0; i < reply.size(); ++i) {
      if (reply[i] == '\\' && i + 1 < reply.size() && reply[i + 1] == '"') continue;
      plain += reply[i];
    }
    j = base::ParseJson<Json>(plain);
  }
  // The list may come as a JSON text inside a JSON string.
  if (j.is_string()) {
    const std::string inner = j.get<std::string>();
    j = inner.empty() ? Json::array() : base::ParseJson<Json>(inner);
  }
  if (!j.is_array()) return Status::Error("json序列化出错");
  for (const auto& e : j)
    if (!e.is_object()) return Status::Error("json序列化出错");
  return j;
}

void FetchStudyEntries(std::vector<StudyEntry>& entries) {
  (void)gfunc::CreateDir(studyFolder());
  for (auto& e : entries) {
    if (e.localName.empty() || !SafeName(e.localName) || !SafeName(e.fileName) ||
        e.address.empty()) {
      // An entry whose names would leave the folder is listed, never fetched.
      e.row["studyData"] = e.localName.empty() || !SafeName(e.localName)
                               ? std::string()
                               : studyFolder() + e.localName;
      continue;
    }
    const std::string local = studyFolder() + e.localName;
    e.row["studyData"] = local;
    const std::string last = gfunc::FindPosParam("ai_last_time").value_or("");
    const std::string when = text(e.row, "last_time");
    if (gfunc::FileExist(local) && when < last) continue;
    if (Status st = http::DownloadFile(e.address, studyFolder(), e.fileName); !st.ok()) {
      logger::Error("下载文件出错,%s", st.message());
      continue;
    }
    if (e.fileName.size() > 4 && e.fileName.compare(e.fileName.size() - 4, 4, ".zip") == 0) {
      if (Status st = zip::UnZip(studyFolder(), e.fileName); !st.ok())
        logger::Error("解压学习数据出错,%s", st.message());
    }
    StoreStudySetting("ai_last_time", when);
  }
}

ResultData AiSyncStudyData() {
  std::lock_guard lock(exchangeMu);
  if (gvar::CurProductType.Get() == "3") {
    if (!cloudSeam().List) return ResultData::Fail(400, "[云平台]功能尚未提供!");
    return cloudSeam().List();
  }
  const std::string base = gvar::CurServiceUrl.Get();
  auto reply = http::Post(
      base + "api/ZavroPos/GetAiPosStudyDataList?posId=" + QueryEscape(gvar::CurPosNo.Get()), "{}");
  if (!reply.ok())
    return ResultData::Fail(400, "获取其它收银机学习数据失败," + reply.status().message());
  auto list = DecodeStudyList(*reply);
  if (!list.ok()) return ResultData::Fail(400, list.status().message());
  std::vector<StudyEntry> entries;
  for (const auto& row : *list) {
    StudyEntry e;
    e.row = row;
    const std::string store = text(row, "pos_store");
    // A store code shorter than four bytes names the file whole.
    const std::string prefix = store.size() >= 4 ? store.substr(0, 4) : store;
    const std::string posId = text(row, "pos_id");
    if (SafeName(prefix) && SafeName(posId)) e.localName = prefix + "_" + posId + ".txt";
    e.fileName = text(row, "studyData");
    if (SafeName(e.fileName)) e.address = base + "/AiStudyData/" + QueryEscape(e.fileName);
    entries.push_back(std::move(e));
  }
  FetchStudyEntries(entries);
  Json out = Json::array();
  for (auto& e : entries) out.push_back(std::move(e.row));
  return ResultData::Ok(out);
}

ResultData AiUpStudyData() {
  std::lock_guard lock(exchangeMu);
  if (!State().enabled) return ResultData::Fail(400, "请选择Ai识别类型");
  const bool cloud = gvar::CurProductType.Get() == "3";
  if (cloud && !cloudSeam().Upload) return ResultData::Fail(400, "[云平台]功能尚未提供!");
  auto adapter = CurAiBalance();
  if (!adapter) return ResultData::Fail(400, "请选择Ai识别类型");
  ResultData got = adapter->GetStudyData();
  if (got.Code != 200) return ResultData::Fail(400, got.Msg);
  if (!got.Data.is_object()) return ResultData::Fail(400, "学习数据上传解释出错,数据不是对象");
  for (const auto& [k, v] : got.Data.items())
    if (!v.is_string()) return ResultData::Fail(400, "学习数据上传解释出错,值不是文本:" + k);
  const std::string file = text(got.Data, "studyDataFile");
  const std::string md5 = text(got.Data, "studyDataMd5");
  // Only the program's study data in AiStudyData is sent.
  std::error_code ec;
  fs::path source = fs::weakly_canonical(file, ec);
  fs::path dir = fs::weakly_canonical(gvar::AppDir() + "AiStudyData", ec);
  if (file.empty() || ec || source.parent_path() != dir || !fs::is_regular_file(source, ec))
    return ResultData::Fail(400, "重命名文件时发生错误,学习数据文件不在学习数据目录中");
  const std::string stem = gvar::CurBranchNo.Get() + "_" + gvar::CurPosNo.Get() + "_" + Now14();
  if (!SafeName(stem))
    return ResultData::Fail(400, "重命名文件时发生错误,门店或机号不能作为文件名");
  const std::string upload = studyFolder() + stem + ".txt";
  const std::string zipPath = studyFolder() + stem + ".zip";
  if (gfunc::FileExist(upload)) {
    fs::remove(upload, ec);
    if (ec) return ResultData::Fail(400, "删除文件时发生错误," + ec.message());
  }
  fs::rename(source, upload, ec);
  if (ec) return ResultData::Fail(400, "重命名文件时发生错误," + ec.message());
  if (Status st = zip::ZipFiles({upload}, zipPath); !st.ok())
    return ResultData::Fail(400, "压缩文件出错," + st.message());
  if (cloud) return cloudSeam().Upload(zipPath, stem + ".zip", md5);
  std::string lastTime = gfunc::CurrentTime();
  lastTime.erase(std::remove(lastTime.begin(), lastTime.end(), ' '), lastTime.end());
  const std::string address =
      gvar::CurServiceUrl.Get() +
      "api/Pos/UploadAiStudyData?branchNo=" + QueryEscape(gvar::CurBranchNo.Get()) +
      "&posId=" + QueryEscape(gvar::CurPosNo.Get()) + "&studyDataMD5=" + QueryEscape(md5) +
      "&last_time=" + QueryEscape(lastTime) + "&zipFileName=" + QueryEscape(stem + ".zip");
  std::ifstream in(zipPath, std::ios::binary);
  if (!in) return ResultData::Fail(400, "读取文件错误,无法打开" + zipPath);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto reply = http::Post(address, "\"" + crypto::Base64Encode(bytes.str()) + "\"");
  if (!reply.ok()) return ResultData::Fail(400, "上传失败," + reply.status().message());
  Json dto = base::ParseJson<Json>(*reply);
  if (!dto.is_object()) return ResultData::Fail(400, "json序列化出错");
  if (dto.value("success", false) == true) return ResultData::Ok(nullptr, "上传完成!");
  return ResultData::Fail(400, text(dto, "message"));
}

}  // namespace zavropos::ai
