// The recognition's methods of the initialisation object: the facade's on the embedded Ai record,
// the settings' on Conf, with their arguments decoded from the pages' JSON.
#include "zavropos/app/initialize/ai/bound.h"

#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/initialize/ai/ai.h"
#include "zavropos/app/initialize/ai/exchange.h"

namespace zavropos::ai {
namespace {

using webshell::ArgType;
using WJson = webshell::Json;

WJson answer(const ResultData& out) { return WJson(out.ToJson()); }

// Reading a string out of another JSON type throws, so a null or a number becomes an empty text
// here and the called method decides about it.
std::string text(const WJson& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

// Anything but an array gives an empty list, and entries that are not objects are skipped. An
// object with neither key still yields an entry with empty texts.
std::vector<PluInfo> plus(const WJson& list) {
  std::vector<PluInfo> out;
  if (!list.is_array()) return out;
  for (const auto& j : list) {
    if (!j.is_object()) continue;
    // The pages send candidates as item buttons or as {code, name}.
    PluInfo p;
    // Presence decides, not content: {"code": null, "ItemNo": "12"} gives an empty Code. The
    // contains test is also needed because indexing a constant object with a missing key is
    // undefined.
    p.Code = text(j.contains("code") ? j["code"] : j.value("ItemNo", WJson()));
    p.Name = text(j.contains("name") ? j["name"] : j.value("ItemName", WJson()));
    out.push_back(std::move(p));
  }
  return out;
}

// Entries that are not strings are dropped, so later ones move up: ["a", 5, "b"] gives "a", "b".
std::vector<std::string> texts(const WJson& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const auto& v : list)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

}  // namespace

// Each entry pairs the argument types with a handler that reads them by position, so a change to
// one list needs the same change in the other. The keys are the names the pages call.
void BindAiMethods(webshell::Methods& ai) {
  ai["AiMatching"] = {{}, [](const WJson&) { return answer(AiMatching()); }};
  ai["AiCorrectStudyData"] = {
      {ArgType::Any}, [](const WJson& a) { return answer(AiCorrectStudyData(plus(a[0]))); }};
  ai["AiStudy"] = {{}, [](const WJson&) { return answer(AiStudy()); }};
  ai["AiCorrectStudy"] = {{}, [](const WJson&) { return answer(AiCorrectStudy()); }};
  ai["AiStudyModeMatching"] = {{}, [](const WJson&) { return answer(AiStudyModeMatching()); }};
  ai["AiChangeImage"] = {{ArgType::String, ArgType::String, ArgType::Bool}, [](const WJson& a) {
                           // Unlike the texts, the flag is read without a fallback: a value that
                           // is not a boolean would throw, so this relies on the declared Bool.
                           return answer(AiChangeImage(text(a[0]), text(a[1]), a[2].get<bool>()));
                         }};
  ai["AiStudyModeMark"] = {{ArgType::String, ArgType::String, ArgType::Any}, [](const WJson& a) {
                             return answer(AiStudyModeMark(text(a[0]), text(a[1]), texts(a[2])));
                           }};
  ai["AiRemovePluStudyData"] = {{ArgType::String, ArgType::String}, [](const WJson& a) {
                                  return answer(AiRemovePluStudyData(text(a[0]), text(a[1])));
                                }};
}

void BindAiConfMethods(webshell::Methods& conf) {
  conf["LoadAiParm"] = {{}, [](const WJson&) { return answer(LoadAiParm()); }};
  // All rows are decoded before anything is saved. If the second of three rows is bad, the answer
  // is 400 with the decoder's message and the first row is not stored either. An argument that is
  // not an array reaches SaveAiParm as an empty list.
  conf["SaveAiParm"] = {{ArgType::Any}, [](const WJson& a) {
                          std::vector<model::TSysSystem> rows;
                          if (a[0].is_array()) {
                            for (const auto& j : a[0]) {
                              model::TSysSystem r;
                              if (Status st = model::FromJson(j, r); !st.ok())
                                return answer(ResultData::Fail(400, st.message()));
                              rows.push_back(std::move(r));
                            }
                          }
                          return answer(SaveAiParm(rows));
                        }};
  conf["AiTypeSelected"] = {{ArgType::String},
                            [](const WJson& a) { return answer(AiTypeSelected(text(a[0]))); }};
  conf["AiDownLoadItemPic"] = {{}, [](const WJson&) { return answer(AiDownLoadItemPic()); }};
  conf["AiSetCameraArea"] = {{}, [](const WJson&) { return answer(AiSetCameraArea()); }};
  conf["AiSyncStudyData"] = {{}, [](const WJson&) { return answer(AiSyncStudyData()); }};
  conf["AiUpStudyData"] = {{}, [](const WJson&) { return answer(AiUpStudyData()); }};
  conf["AiOpenLogs"] = {{}, [](const WJson&) { return answer(AiOpenLogs()); }};
  conf["AiSetStudyData"] = {
      {ArgType::String, ArgType::String, ArgType::Int32}, [](const WJson& a) {
        // The path and the mode (0 merge, 1 replace) are passed on unchecked; AiSetStudyData
        // itself refuses a path outside the study folder.
        return answer(AiSetStudyData(text(a[0]), text(a[1]), a[2].get<int32_t>()));
      }};
}

}  // namespace zavropos::ai
