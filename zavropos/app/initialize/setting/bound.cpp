// The settings operations as methods of the embedded settings record, with their arguments
// decoded from the pages' JSON. A record that does not decode whole is refused before anything
// is stored.
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/initialize/setting/setting.h"

namespace zavropos::setting {
namespace {

using webshell::ArgType;
using webshell::Json;

Json answer(const model::ResultData& out) { return Json(out.ToJson()); }

template <class R>
Status decodeList(const Json& list, std::vector<R>& out) {
  if (list.is_null()) return Status();
  if (!list.is_array()) return Status::Error("参数不是列表");
  for (const auto& item : list) {
    R row;
    if (Status st = model::FromJson(item, row); !st.ok()) return st;
    out.push_back(std::move(row));
  }
  return Status();
}

Json save(const Json& args) {
  std::vector<model::TSysSystem> rows;
  if (Status st = decodeList(args[0], rows); !st.ok()) return answer({400, st.message(), nullptr});
  return answer(SavePosParam(rows));
}

// The values shown on the page: "setting" of the test request (its sample bill is not used).
Status testSettings(const Json& request, std::vector<TestSetting>& out) {
  if (!request.is_object()) return Status::Error("参数不是对象");
  std::vector<model::TSysSystem> rows;
  auto it = request.find("setting");
  if (it == request.end()) return Status();
  if (Status st = decodeList(*it, rows); !st.ok()) return st;
  for (auto& r : rows) out.push_back({std::move(r.SysVarId), std::move(r.SysVarValue)});
  return Status();
}

template <class F>
webshell::Method test(F run) {
  return {{ArgType::Object}, [run](const Json& args) {
            std::vector<TestSetting> setting;
            if (Status st = testSettings(args[0], setting); !st.ok())
              return answer({400, st.message(), nullptr});
            return answer(run(setting));
          }};
}

webshell::Method plain(model::ResultData (*run)()) {
  return {{}, [run](const Json&) { return answer(run()); }};
}

webshell::Method notYet(const std::string& name) {
  return {{}, [name](const Json&) { return answer({400, sale::NotBuilt(name), nullptr}); }};
}

std::string text(const Json& v) { return v.is_string() ? v.get<std::string>() : ""; }

}  // namespace

void BindSettingMethods(webshell::Methods& m) {
  m["LoadPosParam"] = plain(LoadPosParam);
  m["DefaultPosParam"] = plain(DefaultPosParam);
  m["SavePosParam"] = {{ArgType::Array}, save};
  m["SavePrinterParam"] = {{ArgType::Array}, save};
  m["SaveScaleParam"] = {{ArgType::Array}, save};
  m["SaveDeviceParam"] = {{ArgType::Array}, save};
  m["GetPosParams"] = {{ArgType::Array}, [](const Json& args) {
                         std::vector<std::string> ids;
                         for (const auto& v : args[0]) ids.push_back(text(v));
                         return answer(GetPosParams(ids));
                       }};
  m["DownloadQr"] = plain(DownloadQr);

  m["GetPLUKey"] = plain(GetPLUKey);
  m["SavePLUKey"] = {{ArgType::Array}, [](const Json& args) {
                       std::vector<model::TSysPluKey> keys;
                       if (Status st = decodeList(args[0], keys); !st.ok())
                         return answer({400, st.message(), nullptr});
                       return answer(SavePLUKey(std::move(keys)));
                     }};
  m["SearchItemInfo"] = {{ArgType::String},
                         [](const Json& args) { return answer(SearchItemInfo(text(args[0]))); }};

  m["LoadPrinterParam"] = plain(LoadPrinterParam);
  m["LoadScaleParam"] = plain(LoadScaleParam);
  m["LoadDeviceParam"] = plain(LoadDeviceParam);
  m["TestBalance"] = test(TestBalance);
  m["TestCashBox"] = test(TestCashBox);
  m["TestSalePrint"] = notYet("TestSalePrint");
  m["BalDownloadDll"] = notYet("BalDownloadDll");

  m["OpenSetting"] = plain(OpenSetting);
  m["OpenHelp"] = {{ArgType::String},
                   [](const Json& args) { return answer(OpenHelp(text(args[0]))); }};
  m["OpenFileDialog"] = {{ArgType::Bool, ArgType::Object}, [](const Json& args) {
                           return answer(OpenFileDialog(
                               args[0].get<bool>(), webshell::OpenDialogOptionsFromJson(args[1])));
                         }};
  m["Windowfullscreen"] = {{}, [](const Json&) {
                             Windowfullscreen();
                             return Json(nullptr);
                           }};
}

}  // namespace zavropos::setting
