// The settings templates of the maker's template service: this till's parameters and function
// keys saved as a named template of the merchant, the merchant's templates listed, one renamed,
// one downloaded and applied to this till. The methods of the bound record ServerUD.
//
// A template carries what tills share: the parameters that belong to one till alone (its login,
// QR and bank settings, download and guide marks) are never uploaded, and an applied template
// keeps this till's own values of them.
#pragma once

#include <string_view>

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/server_ud.h"

namespace zavropos::serverupdown {

// 200 "上传POS设置信息成功", or 400 with the reason ("请输入模板名称" for an empty name, nothing sent).
model::ResultData UpSettings(const model::ServerUDReq& req);

// 200 with ServerUDRet (newest first; IsChange "1" for the merchant's own list, "0" for a search
// by name), or 400 with the reason.
model::ResultData GetProgrammes(const model::ServerUDReq& req);

// Asks the cashier, downloads the template and applies it: the till parameters, the function
// keys, pos.json's section "pos" (rewritten to exactly the parameters now held), t_rm_function and
// the loaded settings. 200 "下载POS设置信息成功，部分功能需重启系统后生效。"; 400 with an empty
// message when the cashier declines, else with the reason.
model::ResultData GetSettings(const model::ServerUDReq& req);

// 200 "更改模板名称成功", or 400 with the reason ("请输入模板名称" for an empty name, nothing sent).
model::ResultData UpdateName(const model::ServerUDReq& req);

// Whether a till parameter belongs to this till alone and never travels in a template.
bool IsTillLocal(std::string_view id);

// The four methods as bound methods of ServerUD, each with one ServerUDReq argument.
void BindServerUDMethods(webshell::Methods& methods);

}  // namespace zavropos::serverupdown
