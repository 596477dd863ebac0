// Pieces of the login package shared by its flavours and its bound methods.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "zavropos/app/common/gfunc/rights.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/shift.h"

namespace zavropos::login {

// GetOperInfo and PosCheckGrant of the shared functions.
gfunc::OperInfo FindOperator(const std::string& operId, const std::string& branchNo);
gfunc::GrantOutcome CheckOperRight(const std::string& operId, int right);

// Runs body on a background task of the login under the panic guard of `kind`.
void Spawn(int kind, std::function<void()> body);

// The first login's wait for the start-up's first download phase (bounded); after it
// "down_data" = "1" in pos.json and the branch values read. Once per run.
void WaitFirstDownloadOnce();
bool firstDownloadDone();
void markFirstDownloadDone();

// The end of a successful login or unlock: "login_qr_status" from QrPollState, QrPollState 2, the
// lock off.
void EndQrAndLock();

// saveShiftNo of both flavours: the checks, then CurShiftNo.
model::ResultData SaveShift(const std::string& date, const std::string& shift);
// getCommonParams of both flavours: 200 with the till identity.
model::ResultData CommonParams();
// addUserAgreement of both flavours: posts the record when the service's address is set.
void RecordUserAgreement();
// The branch's shift parameters (t_sys_system_branch_shift), rows with an empty id left out.
std::map<std::string, std::string> BranchShiftParams();
// The end of a successful login of both flavours: the QR state and the lock ended, then 200 with
// the operator, the till's identity and the shift plan.
model::ResultData LoginSucceeded(const ShiftPlan& plan, const std::string& titleAll1);
// The cloud flavour's stored form of a cashier password: the upper-case MD5 of it and the salt.
std::string CloudStoredPassword(const std::string& password);
// checkNeedUploadData of both flavours: the cloud flavour also counts an empty com_flag as
// unsent and uploads with the progress dialog.
bool CheckUnsentBills(bool cloud = false);
// exitApp of the back-office flavour: 300 when the exit does not go on, else the program ends.
model::ResultData ExitProgram();

}  // namespace zavropos::login
