// The function-key settings of the settings page.
#include "zavropos/app/common/gfunc/funckeys.h"

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc {
namespace {

using model::TRmFunction;
using Json = nlohmann::ordered_json;

// "系统默认", percent-encoded for the request line.
constexpr const char* kDefaultBranch = "%E7%B3%BB%E7%BB%9F%E9%BB%98%E8%AE%A4";

// Scanning resumes after the inserted text, so a replacement is not itself replaced again. `from`
// must not be empty: an empty text matches at every position and the loop would not end.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

// The cast to unsigned char matters for UTF-8 ids: std::toupper is undefined for a negative char.
std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Json listJson(const std::vector<TRmFunction>& list) {
  Json out = Json::array();
  for (const auto& f : list) out.push_back(model::ToJson(f));
  return out;
}

}  // namespace

void InitHotKey() {
  std::lock_guard lock(FuncKeyLock);
  // Cleared before the database is even asked for, so a closed item.db also leaves no old keys
  // behind. Changes marked but not yet saved are dropped with them.
  FuncKeyMap.clear();
  auto itemDb = db::ItemDb();
  if (!itemDb) return;
  auto rows = itemDb->Select<TRmFunction>("select * from t_rm_function");
  if (!rows.ok()) return;
  // The key is looked up before the assignment moves the row out, so row.FuncId is still intact
  // here.
  for (auto& row : *rows) FuncKeyMap[row.FuncId] = std::move(row);
}

model::ResultData LoadHotKey() {
  // Called without FuncKeyLock, because both loaders take it themselves when merging. The sale
  // list is published before the payment ways are read, so a failure there leaves the new
  // SaleFuncList beside the old PayFuncList.
  FuncList sale = LoadSaleFuncList(true);
  if (!sale.Ok) return model::ResultData::Fail(400, sale.Msg);
  SaleFuncList.Set(sale.List);
  FuncList pay = LoadPayFuncList(true);
  if (!pay.Ok) return model::ResultData::Fail(400, pay.Msg);
  std::vector<TRmFunction> shown;
  for (auto& f : pay.List) {
    // Only the shown list drops this key; the loader has already merged it into FuncKeyMap, under
    // the lower-case id "shp".
    if (upper(f.FuncId) != "SHP") shown.push_back(std::move(f));
  }
  PayFuncList.Set(shown);
  return model::ResultData::Ok(
      Json{{"SaleFuncList", listJson(sale.List)}, {"PayFuncList", listJson(shown)}});
}

model::ResultData GetDefaultHotKey() {
  if (gvar::CurProductType.Get() == "3") return model::ResultData::Fail(400, "此功能不支持");
  auto body = http::Post(
      gvar::CurServiceUrl.Get() + "api/ZavroPos/GetDefaultHotKey?branchNo=" + kDefaultBranch, "");
  if (!body.ok()) {
    logger::Error("GetDefaultHotKey err %s", WithStack(body.status()).Detailed());
    return model::ResultData::Fail(400, body.status().message());
  }
  // A reply that already is a JSON list is read as it is: the unescaping below is meant for a
  // list sent as a quoted text, and would spoil quotes and backslashes inside a bare list's texts.
  Json parsed = base::ParseJson<Json>(*body);
  if (parsed.is_discarded() || !parsed.is_array()) {
    // A reply "[{\"FuncId\":\"a\"}]" with its outer quotes becomes "[{"FuncId":"a"}]" here, and
    // the step below strips the outer pair, leaving a plain JSON list.
    std::string text = replaceAll(replaceAll(*body, "\\\"", "\""), "\\\\", "\\");
    // This check must come before text.front(), which is undefined on an empty string.
    if (text.empty()) return model::ResultData::Fail(400, "");
    if (text.front() == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
    parsed = base::ParseJson<Json>(text);
  }
  std::vector<TRmFunction> defaults;
  Status st;
  if (parsed.is_discarded()) {
    st = Status::Error("invalid character in reply: not JSON");
  } else if (!parsed.is_array()) {
    st = Status::Error(std::string("cannot read a JSON ") + parsed.type_name() +
                       " as a list of TRmFunction");
  } else {
    for (const auto& item : parsed) {
      TRmFunction f;
      Status one = model::FromJson(item, f);
      // The first failure is kept and the walk goes on. One bad item refuses the whole reply,
      // since st is checked before FuncKeyMap is touched.
      if (!one.ok() && st.ok()) st = one;
      defaults.push_back(std::move(f));
    }
  }
  if (!st.ok()) {
    logger::Error("查询默认快捷键反序列化错误 %s", WithStack(st).Detailed());
    return model::ResultData::Fail(400, st.message());
  }

  {
    // The block ends the lock before LoadHotKey, whose merge takes FuncKeyLock again.
    std::lock_guard lock(FuncKeyLock);
    for (auto& row : defaults) {
      if (auto it = FuncKeyMap.find(row.FuncId); it != FuncKeyMap.end()) {
        const TRmFunction& saved = it->second;
        row.IsVisible = saved.IsVisible;
        row.IsEnabled = saved.IsEnabled;
        row.Location = saved.Location;
        row.FuncGroup = saved.FuncGroup;
        row.FuncIndex = saved.FuncIndex;
        row.FuncType = saved.FuncType;
        // The mark makes the next SaveHotKey write the row; an id new to the map is not marked
        // here.
        row.IsChanged = true;
      }
      // The merge takes settings only from an entry of the same type, so these two must be "0" to
      // reach the sale list. The match is exact: "PRC" keeps its type.
      if (row.FuncId == "prc" || row.FuncId == "dct") row.FuncType = "0";
      FuncKeyMap[row.FuncId] = row;
    }
  }
  return LoadHotKey();
}

model::ResultData SaveHotKey(const std::vector<TRmFunction>& rows) {
  if (rows.empty()) return model::ResultData::Fail(400, "快捷键无修改");
  std::lock_guard lock(FuncKeyLock);
  for (auto row : rows) {
    row.IsChanged = true;
    FuncKeyMap[row.FuncId] = std::move(row);
  }
  auto itemDb = db::ItemDb();
  // The walk covers the whole map, not just `rows`, so keys still marked from merged defaults or
  // an earlier failed save are written too.
  for (auto& [id, row] : FuncKeyMap) {
    if (!row.IsChanged) continue;
    Status st = itemDb ? itemDb->Upsert(row) : Status::Error("item.db is not open");
    if (!st.ok()) {
      logger::Error("%s", "保存失败, " + st.message());
      return model::ResultData::Fail(400, st.message());
    }
    // Unmarked only after its own write succeeded, so a later failure does not lose track of what
    // is stored.
    row.IsChanged = false;
  }
  return model::ResultData::Ok(nullptr, "");
}

}  // namespace zavropos::gfunc
