// The pay-service merchant accounts of the bank QR channel: the background load of the accounts
// the maker's pay service keeps for this merchant, the account in use and its balance message,
// and the settings page's methods that show, preview and choose the account.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "zavropos/app/common/gvar/guarded.h"
#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/result_data.h"
#include "zavropos/app/common/model/t_sys_system.h"
#include "zavropos/app/common/utils/logger/status.h"

namespace zavropos::gfunc {

// One merchant account at the pay service. Every field is text; Msg is never written to JSON.
struct BankInfo {
  std::string MchNo;           // "mch_no"
  std::string MchName;         // "mch_name"
  std::string BankMchno;       // "bank_mchno"
  std::string PayChannel;      // "pay_channel"
  std::string PayChannelName;  // "pay_channel_name"
  std::string BankNum;         // "bank_num"
  std::string MchType;         // "mch_type": "1" marks the accounts this till may use
  std::string MchBalance;      // "mch_balance"
  std::string Msg;             // the balance message

  bool operator==(const BankInfo&) const = default;
};

// The account's JSON object with the eight keys in the order above.
nlohmann::ordered_json BankInfoToJson(const BankInfo& info);
// Reads an account: keys matched exactly, else regardless of case; unknown keys ignored; a value
// that is not text leaves its field empty and the first such misfit is returned (the rest read).
Status BankInfoFromJson(const nlohmann::ordered_json& j, BankInfo& out);

// Load state: 0 not loaded (start, or the last load failed), 2 loading, 1 loaded. Read and
// written only under BankInfoLock.
inline std::mutex BankInfoLock;
inline int BankInfoState = 0;
// BankInfoState under BankInfoLock.
int GetBankInfoState();

// The account in use (empty until a load confirms the stored choice or the settings page saves
// one) and the accounts offered on the settings page (type "1" only).
inline gvar::Shared<BankInfo> CurBankInfo;
inline gvar::Shared<std::vector<BankInfo>> BankInfoList;

// Starts the background load when BankInfoState is 0 and CurMerchantId is set (test and change
// under one hold of BankInfoLock); otherwise does nothing. Returns at once.
void LoadBankInfo();

// Fetches the balance message of the account and writes it into its Msg, but only when the
// account's MchNo is still the one the request was made for. One attempt; failures are logged.
// A null account does nothing. Blocks for the request (callers run it as a task).
void GetBankMsg(gvar::Shared<BankInfo>* account);

// Starts GetBankMsg on CurBankInfo as a background task.
void StartBankMsgTask();

// The till-parameter save of the settings page (it writes pos.json, tells the customer display
// and reloads the settings), installed by the configuration package; SaveBankInfo answers
// 400 "此功能不支持" while none is installed.
using SavePosParamFn = std::function<model::ResultData(const std::vector<model::TSysSystem>&)>;
void SetSavePosParam(SavePosParamFn save);

// Tests: the pause after a failed load attempt (5 s), and waiting for the load and balance tasks.
void SetBankInfoRetryDelayForTest(std::chrono::milliseconds delay);
void WaitBankInfoTasksForTest();

// The settings page's methods (section "其它扫码付" of the bound initialisation object).
namespace conf {

// 200 with {"CurBankInfo": the account in use, "BankInfoList": the "none" entry followed by the
// loaded accounts}. Starts no load.
model::ResultData LoadBankInfo();

// 200 with the QR picture address of a loaded type-"1" account as data, or 200 without data when
// there is none or the request fails (the cause is logged). Blocks up to 28 s for the request.
model::ResultData GetCurBankInfo(const std::string& mchNo);

// Stores the account, encrypted, as the till parameter pos_bank_info through the till-parameter
// save; on its 200 the account becomes CurBankInfo and, for type "1", its balance is fetched in
// the background. Answers the save's answer, or 400 "银行云接口保存失败，" and the failure.
model::ResultData SaveBankInfo(const BankInfo& account);

}  // namespace conf
}  // namespace zavropos::gfunc

namespace zavropos::model {

template <>
struct Describe<gfunc::BankInfo> {
  using R = gfunc::BankInfo;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"MchNo", &R::MchNo, "", "", "mch_no"},
             Field{"MchName", &R::MchName, "", "", "mch_name"},
             Field{"BankMchno", &R::BankMchno, "", "", "bank_mchno"},
             Field{"PayChannel", &R::PayChannel, "", "", "pay_channel"},
             Field{"PayChannelName", &R::PayChannelName, "", "", "pay_channel_name"},
             Field{"BankNum", &R::BankNum, "", "", "bank_num"},
             Field{"MchType", &R::MchType, "", "", "mch_type"},
             Field{"MchBalance", &R::MchBalance, "", "", "mch_balance"},
             Field{"Msg", &R::Msg, "", "", ""});
};

}  // namespace zavropos::model
