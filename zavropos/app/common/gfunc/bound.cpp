// The settings methods of the bound initialisation object, with their arguments decoded from the
// pages' JSON.
#include "zavropos/app/common/gfunc/bound.h"

#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/funckeys.h"
#include "zavropos/app/common/model/json_codec.h"

namespace zavropos::gfunc {
namespace {

using webshell::ArgType;
using webshell::Json;

Json answer(const model::ResultData& out) { return Json(out.ToJson()); }

// The keys the settings page saves. A key that does not decode whole is refused before anything
// is stored, so no field is saved as zero.
model::ResultData saveHotKey(const Json& list) {
  std::vector<model::TRmFunction> rows;
  if (list.is_array()) {
    for (const auto& item : list) {
      model::TRmFunction row;
      Status st = model::FromJson(item, row);
      if (!st.ok()) return model::ResultData::Fail(400, st.message());
      rows.push_back(std::move(row));
    }
  }
  return SaveHotKey(rows);
}

model::ResultData saveBankInfo(const Json& record) {
  BankInfo account;
  Status st = BankInfoFromJson(record, account);
  if (!st.ok()) return model::ResultData::Fail(400, st.message());
  return conf::SaveBankInfo(account);
}

}  // namespace

void BindConfMethods(webshell::Methods& methods) {
  methods["LoadHotKey"] = {{}, [](const Json&) { return answer(LoadHotKey()); }};
  methods["GetDefaultHotKey"] = {{}, [](const Json&) { return answer(GetDefaultHotKey()); }};
  methods["SaveHotKey"] = {{ArgType::Array},
                           [](const Json& args) { return answer(saveHotKey(args[0])); }};
  methods["LoadBankInfo"] = {{}, [](const Json&) { return answer(conf::LoadBankInfo()); }};
  methods["GetCurBankInfo"] = {{ArgType::String}, [](const Json& args) {
                                 std::string mchNo =
                                     args[0].is_string() ? args[0].get<std::string>() : "";
                                 return answer(conf::GetCurBankInfo(mchNo));
                               }};
  methods["SaveBankInfo"] = {{ArgType::Object},
                             [](const Json& args) { return answer(saveBankInfo(args[0])); }};
}

}  // namespace zavropos::gfunc
