// The bound records LoginClass and LockLoginClass of the initialisation object: the login page's
// methods in front of the flavour bound in loginApi and lockLoginApi, the agreement gate, the
// login page's start state and the salesperson of the bill.
#pragma once

#include <string>
#include <utility>

#include "platform/webshell/registry.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/initialize/login/login_api.h"

namespace zavropos::login {

// The agreement's refusal of a login or an unlock.
inline constexpr const char* kAgreementText = "请先阅读并勾选相关协议!";

// Writes AgreementReadStatus to pos.json ("login_read_status"); unless it is "1", 400
// kAgreementText and nothing else. Then the flavour's login; on 200 "login_account" = the
// account as sent and the salesperson task; the usage report in any case. The flavour's answer
// unchanged. No flavour bound: 400 kNotBuiltText.
model::ResultData LoginProcess(const LoginReq& req);

// The agreement gate as in LoginProcess, then the flavour's unlock.
model::ResultData LockLoginProcess(const LockLoginReq& req);

// AgreementReadStatus "1" for true, "0" for false (memory only).
void SetReadStatus(bool read);

// The login page's start state from pos.json: QrPollState, AgreementReadStatus, and the event
// "ChangeStatus" with the page to show ("1" QR, "0" password) and AgreementReadStatus.
void BeginInit();

// The flavour's exit: 300 when it does not go on; otherwise the program ends.
model::ResultData ExitApp();

// Sends the bill's salesperson to the sale screen ("RefreshSaleMan" on "CallFunc", no wait); the
// "none" salesperson goes as empty fields. Whether the send was accepted, and its message.
std::pair<bool, std::string> RefreshSaleMan();

// The salesperson task: the cashier's bound salesperson (back office), the bill's salesperson
// and name, RefreshSaleMan. Creates the current bill when there is none.
void SaleManTask();

// The methods of the two records, as the pages call them.
webshell::Methods LoginClassMethods();
webshell::Methods LockLoginClassMethods();

}  // namespace zavropos::login
