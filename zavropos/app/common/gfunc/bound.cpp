// The settings methods of the bound initialisation object: arguments decoded from the pages'
// JSON, every call under the panic guard of kind 0.
#include "zavropos/app/common/gfunc/bound.h"

#include "platform/webshell/bind.h"
#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/funckeys.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::gfunc {
namespace {

using webshell::ArgType;
using webshell::Json;

// Runs a bound method's body under the guard; its answer as the pages receive it.
Json guarded(const std::function<model::ResultData()>& body) {
  model::ResultData out;
  CatchPanic(0, [&] { out = body(); });
  return Json(out.ToJson());
}

}  // namespace

void BindConfMethods(webshell::Methods& methods) {
  methods["LoadHotKey"] = {{}, [](const Json&) { return guarded(LoadHotKey); }};
  methods["GetDefaultHotKey"] = {{}, [](const Json&) { return guarded(GetDefaultHotKey); }};
  methods["SaveHotKey"] = {{ArgType::Array}, [](const Json& args) {
                             return guarded([&] {
                               // A key that does not decode whole is refused before anything is
                               // stored, so no field is saved as zero.
                               std::vector<model::TRmFunction> rows;
                               if (args[0].is_array()) {
                                 for (const auto& item : args[0]) {
                                   model::TRmFunction row;
                                   Status st = model::FromJson(item, row);
                                   if (!st.ok()) return model::ResultData::Fail(400, st.message());
                                   rows.push_back(std::move(row));
                                 }
                               }
                               return SaveHotKey(rows);
                             });
                           }};
  methods["LoadBankInfo"] = {{}, [](const Json&) { return guarded(conf::LoadBankInfo); }};
  methods["GetCurBankInfo"] = {{ArgType::String}, [](const Json& args) {
                                 std::string mchNo =
                                     args[0].is_string() ? args[0].get<std::string>() : "";
                                 return guarded([&] { return conf::GetCurBankInfo(mchNo); });
                               }};
  methods["SaveBankInfo"] = {{ArgType::Object}, [](const Json& args) {
                               return guarded([&] {
                                 BankInfo account;
                                 Status st = BankInfoFromJson(args[0], account);
                                 if (!st.ok()) return model::ResultData::Fail(400, st.message());
                                 return conf::SaveBankInfo(account);
                               });
                             }};
}

}  // namespace zavropos::gfunc
