// The two parameter caches as the program reads and fills them: till parameters (PosParams,
// keyed by the lower-cased id) are looked up before system parameters (SysParams, keyed by the id
// exactly as stored), and InitSysParams turns both into the sale and print settings.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/t_sys_system.h"

namespace zavropos::gfunc {

// Serialises the sale-parameter loader with the writers of SysParams.
inline std::mutex SaleParamsLock;
// Serialises runs of the print-parameter loader. Never held together with SaleParamsLock.
inline std::mutex PrintParamsLock;

// The value of a till parameter, looked up under the lower-cased id; nullopt when absent.
std::optional<std::string> FindPosParam(std::string_view id);

// The value of a system parameter, looked up under the id exactly as given; nullopt when absent.
std::optional<std::string> FindSysParam(std::string_view id);

// Whether the parameter's value is exactly `expected`: the till parameter under the lower-cased
// id when there is one, else the system parameter under the lower-cased id, else false.
bool GetSystemBool(std::string_view id, std::string_view expected);

// Stores till parameters under their lower-cased ids (the row's SysVarId lower-cased too). With
// keepPresent, an id already in the cache keeps its value. Writers are serialised among themselves;
// readers keep the table they loaded.
void StorePosParams(const std::vector<model::TSysSystem>& rows, bool keepPresent = false);

// Replaces the whole till-parameter cache by the rows, each under its lower-cased id.
void ReplacePosParams(const std::vector<model::TSysSystem>& rows);

// Stores system parameters under their ids as given, replacing rows of the same id and keeping
// every other row. Takes SaleParamsLock; does not reload the settings.
void StoreSysParams(const std::vector<model::TSysSystem>& rows);

// Reloads every sale setting (under SaleParamsLock; "1" asks the cashier for the training date
// first) and then every print setting (under PrintParamsLock). Always answers 200.
model::ResultData InitSysParams(const std::string& askTrainingDate);

}  // namespace zavropos::gfunc
