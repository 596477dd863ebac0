// The facade the pages call: a recognition with its candidates from item.db, the study and
// correction pages, study photos and item pictures.
#include <filesystem>
#include <fstream>

#include "platform/base/log.h"
#include "platform/webshell/host.h"
#include "zavropos/app/common/gfunc/bridge.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/sale_data.h"
#include "zavropos/app/common/model/ui_sale.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/initialize/ai/adapters.h"

namespace zavropos::ai {
namespace fs = std::filesystem;

Json ToJson(const PluInfo& p) { return Json{{"code", p.Code}, {"name", p.Name}}; }

std::vector<PluInfo> PluListFrom(const Json& value) {
  Json list = value;
  if (value.is_string()) list = base::ParseJson<Json>(value.get<std::string>());
  std::vector<PluInfo> out;
  if (!list.is_array()) return out;
  for (const auto& j : list) {
    if (!j.is_object()) continue;
    PluInfo p;
    if (j.contains("code") && j["code"].is_string()) p.Code = j["code"].get<std::string>();
    if (j.contains("name") && j["name"].is_string()) p.Name = j["name"].get<std::string>();
    out.push_back(std::move(p));
  }
  return out;
}

namespace {

std::shared_ptr<IAiBalance> adapterOrRefuse(ResultData& refusal) {
  auto a = CurAiBalance();
  if (!a) refusal = ResultData::Fail(400, "请选择Ai识别类型");
  return a;
}

// Whether `path` names a regular file directly inside `folder` (both resolved).
bool fileInside(const std::string& path, const std::string& folder) {
  std::error_code ec;
  fs::path file = fs::weakly_canonical(path, ec);
  if (ec) return false;
  fs::path dir = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  return file.parent_path() == dir && SafeName(file.filename().string()) &&
         fs::is_regular_file(file, ec);
}

std::string pictureOf(const std::string& itemNo) {
  return gvar::AppDir() + "ItemImage/" + itemNo + ".jpg";
}

}  // namespace

ResultData AiMatching() {
  ResultData refusal;
  auto adapter = adapterOrRefuse(refusal);
  if (!adapter) return refusal;
  ResultData r = adapter->AiMatching();
  if (r.Code != 200) return ResultData::Fail(400, r.Msg);
  std::vector<PluInfo> plus = PluListFrom(r.Data);
  std::vector<model::ItemBtn> items;
  if (!plus.empty()) {
    auto db = db::ItemDb();
    if (!db) return ResultData::Fail(400, "Ai识别出错,数据库未打开");
    std::string sql =
        "select i.item_no, i.item_name, i.unit_no, p.sale_price from t_bd_item_info i "
        "join t_pc_branch_price p on p.item_no = i.item_no where p.branch_no = ? and "
        "i.item_no in (";
    db::Args args{gvar::CurBranchNo.Get()};
    for (size_t i = 0; i < plus.size(); ++i) {
      sql += i ? ",?" : "?";
      args.push_back(plus[i].Code);
    }
    sql += ") order by i.item_no asc";
    auto rows = db->Query(sql, args);
    if (!rows.ok()) return ResultData::Fail(400, "Ai识别出错," + rows.status().message());
    for (const auto& row : *rows) {
      model::ItemBtn b;
      auto text = [&](const char* key) {
        auto it = row.find(key);
        return it == row.end() ? std::string() : db::ValueText(it->second);
      };
      b.ItemNo = text("item_no");
      b.ItemName = text("item_name");
      b.UnitNo = text("unit_no");
      auto price = row.find("sale_price");
      if (price != row.end()) {
        if (auto* d = std::get_if<double>(&price->second)) b.SalePrice = static_cast<float>(*d);
        if (auto* n = std::get_if<int64_t>(&price->second)) b.SalePrice = static_cast<float>(*n);
      }
      items.push_back(std::move(b));
    }
  }
  std::vector<model::TBdItemInfo> infos;
  for (const auto& b : items) {
    model::TBdItemInfo info;
    info.ItemNo = b.ItemNo;
    info.ItemName = b.ItemName;
    infos.push_back(std::move(info));
  }
  DownLoadItemPic(infos, false);
  Json list = Json::array();
  for (const auto& b : items) list.push_back(model::ToJson(b));
  return ResultData::Ok(list);
}

ResultData AiCorrectStudyData(const std::vector<PluInfo>& items) {
  ResultData refusal;
  auto adapter = adapterOrRefuse(refusal);
  if (!adapter) return refusal;
  ResultData r = adapter->CorrectStudyData(items);
  if (r.Code != 200) return r;
  return AiMatching();
}

ResultData AiStudy() {
  if (!State().enabled) return ResultData::Fail(400, "未启用Ai识别");
  if (!State().ready) return ResultData::Fail(400, "Ai不可用");
  Json list = Json::array();
  {
    std::lock_guard lock(gvar::BillLock);
    auto bill = gvar::CurSaleData;
    if (bill) {
      for (const auto& line : bill->SaleList) {
        model::ItemBtn b;
        b.ItemNo = line.ItemNo;
        b.ItemName = line.ItemName;
        b.UnitNo = line.UnitNo;
        b.SalePrice = line.SalePrice;
        list.push_back(model::ToJson(b));
      }
    }
  }
  if (list.empty()) return ResultData::Fail(400, "请先录入商品再进行学习");
  auto sent = gfunc::CallUIFuncJson({"AiStudy", "CallFunc", list, false, {}});
  if (sent.Code != 200) {
    logger::Error("发送提示信息出错:%+v", sent.Msg);
    return ResultData::Fail(400, "");
  }
  return ResultData::Ok(list);
}

ResultData AiCorrectStudy() {
  auto sent = gfunc::CallUIFuncJson({"AiCorrectStudy", "CallFunc", "", false, {}});
  if (sent.Code != 200) {
    logger::Error("发送提示信息出错:%+v", sent.Msg);
    return ResultData::Fail(0, "");
  }
  return ResultData::Ok();
}

ResultData AiStudyModeMatching() {
  ResultData refusal;
  auto adapter = adapterOrRefuse(refusal);
  if (!adapter) return refusal;
  ResultData r = adapter->StudyModeMatching();
  if (r.Code != 200) return ResultData::Fail(0, r.Msg);
  if (!r.Data.is_object()) return ResultData::Fail(0, "学习图片数据错误");
  if (r.Data.empty()) return ResultData::Fail(0, "");
  auto it = r.Data.begin();
  if (!it.value().is_string()) return ResultData::Fail(0, "学习图片数据错误");
  const std::string id = it.key();
  const std::string picture = it.value().get<std::string>();
  auto path = SaveBase64Image(picture, id);
  if (!path.ok()) return ResultData::Fail(0, path.status().message());
  return ResultData::Ok(Json{{"Id", id}, {"FileName", *path}, {"Base64Str", picture}});
}

ResultData AiChangeImage(const std::string& itemNo, const std::string& fileName, bool choose) {
  if (!SafeName(itemNo)) return ResultData::Fail(400, "商品编码不合法");
  std::string source = fileName;
  if (choose) {
    webshell::Host* host = gvar::WindowContext.load();
    if (!host) return ResultData::Fail(400, "打开文件选择对话框出错,窗口未启动");
    auto picked = host->OpenFileDialog({});
    if (!picked.ok())
      return ResultData::Fail(400, "打开文件选择对话框出错," + picked.status().message());
    source = *picked;
  } else if (!source.empty() && !fileInside(source, gvar::AppDir() + "temp")) {
    // Only the study page's own photos are moved.
    return ResultData::Fail(400, "图片文件不在学习图片目录中");
  }
  const std::string target = pictureOf(itemNo);
  if (gfunc::FileExist(target) &&
      gfunc::MsgBox("商品图片已经存在，是否替换？", "Yes|No", "No") != "Yes")
    return ResultData::Ok();
  std::error_code ec;
  if (source.empty() || !fs::is_regular_file(source, ec)) return ResultData::Ok();
  (void)gfunc::CreateDir(gvar::AppDir() + "ItemImage");
  std::string from = source;
  if (choose) {
    // A picked file stays where it is: a copy beside the picture takes its place.
    from = target + ".new";
    auto [bytes, st] = gfunc::FileCopy(source, from);
    (void)bytes;
    if (!st.ok()) {
      fs::remove(from, ec);
      return ResultData::Fail(400, st.message());
    }
  }
  fs::rename(from, target, ec);
  if (ec) {
    if (choose) fs::remove(from, ec);
    return ResultData::Fail(400, ec.message());
  }
  return ResultData::Ok();
}

ResultData AiStudyModeMark(const std::string& itemNo, const std::string& itemName,
                           const std::vector<std::string>& pictureIds) {
  if (pictureIds.empty()) return ResultData::Fail(400, "请先拍照");
  for (const auto& id : pictureIds)
    if (!SafeName(id)) return ResultData::Fail(400, "图片编号不合法");
  ResultData refusal;
  auto adapter = adapterOrRefuse(refusal);
  if (!adapter) return refusal;
  ResultData r = adapter->StudyModeMark(itemNo, itemName, pictureIds);
  if (r.Code != 200) return ResultData::Fail(400, r.Msg);
  return ResultData::Ok();
}

ResultData AiRemovePluStudyData(const std::string& itemNo, const std::string& itemName) {
  if (gfunc::MsgBox("确认是否要清除学习该商品？\n\r清除学习后，之前的学习记录将删除", "Yes|No",
                    "No") != "Yes")
    return ResultData::Fail(0, "");
  ResultData refusal;
  auto adapter = adapterOrRefuse(refusal);
  if (!adapter) return refusal;
  ResultData r = adapter->RemovePluStudyData({{itemNo, itemName}});
  if (r.Code == 200) {
    gfunc::ShowMessageText("删除成功!");
  } else {
    gfunc::ShowMessageText("删除失败，" + r.Msg);
  }
  return ResultData::Ok();
}

void DownLoadItemPic(const std::vector<model::TBdItemInfo>& items, bool all) {
  auto adapter = CurAiBalance();
  if (!adapter) return;
  const std::string folder = gvar::AppDir() + "ItemImage";
  (void)gfunc::CreateDir(folder);
  const bool again = all && State().downloadAllPics;
  std::vector<PluInfo> wanted;
  for (const auto& item : items) {
    if (!SafeName(item.ItemNo)) continue;
    if (again || !gfunc::FileExist(pictureOf(item.ItemNo)))
      wanted.push_back({item.ItemNo, item.ItemName});
  }
  ResultData r = adapter->PluMatch(wanted);
  if (r.Code != 200) return;
  std::vector<std::pair<std::string, std::string>> pictures;  // item number, address
  if (r.Data.is_array()) {
    for (const auto& m : r.Data) {
      if (!m.is_object()) continue;
      const Json icons = m.value("iconList", Json::array());
      if (!icons.is_array() || icons.empty() || !icons[0].is_string()) continue;
      std::string code;
      if (m.contains("pluStatusInfo") && m["pluStatusInfo"].is_object()) {
        const Json& plu = m["pluStatusInfo"].value("plu", Json::object());
        if (plu.is_object() && plu.contains("code") && plu["code"].is_string())
          code = plu["code"].get<std::string>();
      }
      if (!SafeName(code)) continue;
      pictures.emplace_back(code, icons[0].get<std::string>() + "@jpg");
    }
  } else if (!r.Data.is_null()) {
    logger::Error("DownLoadItemPic err:%s\n", "图片列表格式错误");
  }
  AiLogLine("下载图片" + std::to_string(pictures.size()) + "张");
  for (const auto& [code, url] : pictures) {
    // The download lands under a temporary name and replaces the picture only when whole.
    if (Status st = http::DownloadFile(url, folder, code + ".jpg"); !st.ok())
      AiLogLine("无法下载图片:" + st.message());
  }
  // The count is of the pictures the program offered, not of the items asked about.
  if (all) gfunc::ShowMessage("下载完成, 共%d张图", static_cast<int>(pictures.size()));
}

Result<std::string> SaveBase64Image(const std::string& picture, const std::string& id) {
  if (!SafeName(id)) return Status::Error("图片编号不合法");
  auto bytes = crypto::Base64Decode(picture);
  if (!bytes.ok()) return bytes.status();
  const std::string folder = gvar::AppDir() + "temp";
  (void)gfunc::CreateDir(folder);
  const std::string path = folder + "/" + Now14() + "_" + id + ".jpg";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << *bytes;
  out.close();
  if (!out) return Status::Error("写入图片文件失败:" + path);
  return path;
}

}  // namespace zavropos::ai
