// The pay-service merchant accounts: the background load with its retries, the balance message,
// and the settings page's methods.
#include "zavropos/app/common/gfunc/bankinfo.h"

#include <condition_variable>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "platform/webshell/tasks.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/payservice.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::gfunc::replies {

// The answer of vrelpay/GetMchNo inside rsp_aes_data.
struct BankAesData {
  // loadAttempt compares the two random texts with the keys made for that attempt, and a mismatch
  // loses the attempt.
  std::string random_str_a, random_str_b, rsp_time;
  // Holds accounts of every mch_type; loadAttempt keeps those of type "1".
  std::vector<BankInfo> mch_nos;
};

// The answer of vrelpay/V3MchBalance.
struct Balance {
  std::string bal_msg;
};

// The answer of vrelpay/V3ChargeQr.
struct ChargeQr {
  // This code sits inside the decrypted data and is checked apart from the code of the outer
  // reply.
  std::string code, qr_url;
};

}  // namespace zavropos::gfunc::replies

namespace zavropos::model {

// The last text of each Field is the JSON key. The specialisation has to stand before readReply is
// first used with the record, and the elements of mch_nos are read through the Describe of
// BankInfo.
template <>
struct Describe<gfunc::replies::BankAesData> {
  using R = gfunc::replies::BankAesData;
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"random_str_a", &R::random_str_a, "", "", "random_str_a"},
             Field{"random_str_b", &R::random_str_b, "", "", "random_str_b"},
             Field{"rsp_time", &R::rsp_time, "", "", "rsp_time"},
             Field{"mch_nos", &R::mch_nos, "", "", "mch_nos"});
};

template <>
struct Describe<gfunc::replies::Balance> {
  using R = gfunc::replies::Balance;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"bal_msg", &R::bal_msg, "", "", "bal_msg"});
};

template <>
struct Describe<gfunc::replies::ChargeQr> {
  using R = gfunc::replies::ChargeQr;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"code", &R::code, "", "", "code"},
                                        Field{"qr_url", &R::qr_url, "", "", "qr_url"});
};

}  // namespace zavropos::model

namespace zavropos::gfunc {
namespace {

using Json = nlohmann::ordered_json;
using replies::BankAesData;

// Reads the reply text into the record; a text that is no JSON object is an error.
template <class R>
Status readReply(const std::string& text, R& out) {
  Json j = base::ParseJson<Json>(text);
  // Valid JSON of another shape, such as [] or 5, is refused here as well, so FromJson is only
  // given objects.
  if (j.is_discarded() || !j.is_object()) {
    return Status::Error("invalid character in answer: not a JSON object");
  }
  return model::FromJson(j, out);
}

// Eleven attempts have ten pauses between them: at 5 s each, 50 s of waiting on top of the
// requests.
constexpr int kLoadAttempts = 11;

// The load and balance tasks. At the end of the process the pause between attempts is cut short,
// so waiting for the tasks never takes the full series of retries.
struct Background {
  std::mutex mutex;
  std::condition_variable wake;
  bool stopping = false;
  std::chrono::milliseconds delay{5000};
  webshell::Tasks tasks;  // declared last: destroyed (and waited for) first

  ~Background() {
    {
      // Set under the mutex, so a task that has just seen the flag clear is already waiting when
      // the notification comes; without the lock it could miss the wake-up and sleep out its whole
      // delay.
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_all();
  }
};
Background& background() {
  // Built on the first call, and therefore destroyed before the globals that were initialised
  // ahead of that call, which the tasks may still be using.
  static Background b;
  return b;
}

// The pause after a failed attempt; false when the process is ending.
bool pause() {
  Background& b = background();
  std::unique_lock lock(b.mutex);
  // The condition is tested before sleeping too, so a pause begun after the shutdown signal
  // returns at once, and a spurious wake-up does not shorten the delay.
  b.wake.wait_for(lock, b.delay, [&] { return b.stopping; });
  return !b.stopping;
}

// Guards savePosParam, which can be installed or removed while the settings page is saving.
std::mutex savePosParamMutex;
SavePosParamFn savePosParam;

// Read again for each request, so a changed proxy already applies to the next attempt of a running
// load.
std::string httpProxy() { return CurSaleParams.Load()->HttpProxy; }

// One attempt of the load; true when the accounts were taken.
bool loadAttempt(int n, const PayServiceSettings& cfg, const BankInfo& stored) {
  // Fresh keys for each attempt: the answer to an earlier attempt would not carry the random texts
  // expected now.
  PayEnvelopeKeys keys = NewPayEnvelopeKeys();
  auto sealed = SealPayKeyRecord(keys, cfg.publicKey);
  // After a successful sealing this is a placeholder that BuildPayEnvelope's result replaces;
  // otherwise it carries the sealing failure. One check below then covers both steps.
  Result<std::string> envelope = sealed.ok() ? Result<std::string>(Status()) : sealed.status();
  if (sealed.ok()) {
    // The JSON type keeps insertion order, so the fields go out in the order written here. dog_nos
    // is a list, though it holds just this merchant's number.
    Json request{{"random_str_b", keys.B},
                 {"timestamp", ChinaTimestamp(os::Now())},
                 {"branch_no", gvar::CurBranchNo.Get()},
                 {"pos_id", gvar::CurPosNo.Get()},
                 {"dog_nos", Json::array({gvar::CurMerchantId.Get()})}};
    envelope = BuildPayEnvelope(keys, *sealed, request);
  }
  if (!envelope.ok()) {
    logger::Error("CRD[%d] 加密出错:%+v", n, WithStack(envelope.status()));
    return false;
  }
  // The path is appended without a separator, so gatewayUrl has to end in a slash.
  auto body = http::PostJsonString(cfg.gatewayUrl + "vrelpay/GetMchNo", httpProxy(), *envelope, 30);
  if (!body.ok()) {
    logger::Error("CRD[%d] 获取数据出错:%+v", n, WithStack(body.status()));
    return false;
  }
  auto reply = ReadPayReply(*body);
  if (!reply.ok()) {
    logger::Error("CRD[%d] Json反序列化出错:%+v", n, WithStack(reply.status()));
    return false;
  }
  // The signature is checked before the data is decrypted, so nothing from an unverified reply is
  // read into the record.
  if (Status st = VerifyPayReply(*reply, cfg.publicKey); !st.ok()) {
    logger::Error("CRD[%d] 验签失败:%+v", n, WithStack(st));
    return false;
  }
  auto plain = OpenPayReply(*reply, keys);
  if (!plain.ok()) {
    logger::Error("CRD[%d] 数据解密失败:%+v", n, WithStack(plain.status()));
    return false;
  }
  BankAesData data;
  if (Status st = readReply(*plain, data); !st.ok()) {
    logger::Error("CRD[%d] Json反序列化出错:%+v", n, WithStack(st));
    return false;
  }
  if (data.random_str_a.size() != 16 || data.random_str_a != keys.A) {
    logger::Info("CRD[%d] 随机字符串A错误!", n);
    return false;
  }
  if (data.random_str_b.size() != 16 || data.random_str_b != keys.B) {
    logger::Info("CRD[%d] 随机字符串B错误!", n);
    return false;
  }

  std::vector<BankInfo> usable;
  bool storedOffered = false;
  for (auto& info : data.mch_nos) {
    // Accounts of other types are dropped before the comparison with the stored number. From A1
    // (type 1), A2 (type 2) and A3 (type 1), the list becomes A1, A3, and a stored A2 counts as
    // not offered.
    if (info.MchType != "1") continue;
    // Has to come before the move below, which takes the texts out of info. The test for an empty
    // number keeps an absent stored choice from matching an account without a number.
    if (!info.MchNo.empty() && info.MchNo == stored.MchNo) storedOffered = true;
    usable.push_back(std::move(info));
  }
  BankInfoList.Set(std::move(usable));
  if (storedOffered) {
    // The stored record is used, not the one just received, so name and balance fields are those
    // saved earlier. It is set before the task starts because the task reads CurBankInfo only when
    // it runs.
    CurBankInfo.Set(stored);
    if (stored.MchType == "1") StartBankMsgTask();
  }
  // Taken last, so whoever sees state 1 finds the list and the account already in place, and the
  // lock is never held during the request.
  std::lock_guard lock(BankInfoLock);
  BankInfoState = 1;
  return true;
}

void loadTask() {
  // A state still at "loading" goes back to "not loaded" on every way out, so a later call of
  // LoadBankInfo tries again.
  struct ResetLoading {
    ~ResetLoading() {
      std::lock_guard lock(BankInfoLock);
      // A successful attempt has already set 1, which stays. The lock is free again by now, since
      // loadAttempt released it on returning.
      if (BankInfoState == 2) BankInfoState = 0;
    }
  } reset;

  // Taken once, so all attempts of this load use the same address and keys; changed settings apply
  // from the next load.
  PayServiceSettings cfg = GetPayServiceSettings();
  BankInfo stored;
  // A missing or empty parameter leaves stored empty, and so does one that fails to decrypt. The
  // load still goes on and fills the list, just without an account in use.
  if (auto text = FindPosParam("pos_bank_info"); text && !text->empty()) {
    auto plain = crypto::AesDecrypt(*text, cfg.bankInfoKey, cfg.bankInfoIv);
    if (!plain.ok()) {
      logger::Error("CRD 本地设置数据解密失败:%+v", WithStack(plain.status()));
    } else {
      Json j = base::ParseJson<Json>(*plain);
      Status st = j.is_discarded() ? Status::Error("invalid character in pos_bank_info: not JSON")
                                   : BankInfoFromJson(j, stored);
      if (!st.ok()) {
        logger::Error("CRD Json反序列化出错:%+v", WithStack(st));
        // A failed read may have filled some fields already: {"mch_no":"A3","mch_type":1} gives a
        // number but no type. Clearing the record keeps such a half-read choice from being
        // confirmed.
        stored = BankInfo{};
      }
    }
  }
  for (int n = 0; n < kLoadAttempts; ++n) {
    if (loadAttempt(n, cfg, stored)) return;
    // No pause follows the last attempt, and a pause cut short by the end of the process ends the
    // series.
    if (n + 1 < kLoadAttempts && !pause()) return;
  }
}

}  // namespace

Json BankInfoToJson(const BankInfo& info) { return model::ToJson(info); }

// On failure out may be partly filled; a caller that wants all or nothing has to reset it, as
// loadTask does.
Status BankInfoFromJson(const Json& j, BankInfo& out) { return model::FromJson(j, out); }

int GetBankInfoState() {
  std::lock_guard lock(BankInfoLock);
  return BankInfoState;
}

void LoadBankInfo() {
  {
    std::lock_guard lock(BankInfoLock);
    // A second caller finds 2 and leaves, so two loads never run together. Without a merchant
    // number the state stays 0, and a call made after the number is set can still load.
    if (BankInfoState != 0 || gvar::CurMerchantId.Get().empty()) return;
    BankInfoState = 2;
  }
  // Started after the lock is released, because the task takes BankInfoLock itself.
  background().tasks.Spawn([] { CatchPanic(3, loadTask); });
}

namespace {

void getBankMsg(gvar::Shared<BankInfo>* account) {
  // Remembered before the request, which can take long enough for another account to be chosen
  // meanwhile.
  const std::string noted = account->Get().MchNo;
  PayServiceSettings cfg = GetPayServiceSettings();
  PayEnvelopeKeys keys = NewPayEnvelopeKeys();
  auto sealed = SealPayKeyRecord(keys, cfg.publicKey);
  Result<std::string> envelope = sealed.ok() ? Result<std::string>(Status()) : sealed.status();
  if (sealed.ok()) {
    Json request{{"random_str_b", keys.B},
                 {"timestamp", ChinaTimestamp(os::Now())},
                 {"vrel_pay_id", noted},
                 {"softdog_id", gvar::CurMerchantId.Get()}};
    envelope = BuildPayEnvelope(keys, *sealed, request);
  }
  if (!envelope.ok()) {
    logger::Error("CRD 获取提示信息,加密出错:%+v", WithStack(envelope.status()));
    return;
  }
  auto body =
      http::PostJsonString(cfg.gatewayUrl + "vrelpay/V3MchBalance", httpProxy(), *envelope, 30);
  if (!body.ok()) {
    logger::Error("CRD 获取提示信息出错:%+v", WithStack(body.status()));
    return;
  }
  auto reply = ReadPayReply(*body);
  if (!reply.ok()) {
    logger::Error("CRD 获取提示信息,Json反序列化出错:%+v", WithStack(reply.status()));
    return;
  }
  if (Status st = VerifyPayReply(*reply, cfg.publicKey); !st.ok()) {
    logger::Error("CRD 获取提示信息,验签失败:%+v", WithStack(st));
    return;
  }
  auto plain = OpenPayReply(*reply, keys);
  if (!plain.ok()) {
    logger::Error("CRD 获取提示信息,数据解密失败:%+v", WithStack(plain.status()));
    return;
  }
  replies::Balance balance;
  if (Status st = readReply(*plain, balance); !st.ok()) {
    logger::Error("CRD 获取提示信息,Json反序列化出错:%+v", WithStack(st));
    return;
  }
  const std::string& message = balance.bal_msg;
  // Comparison and write share one Update; a Get followed by a Set could overwrite an account
  // chosen in between. An empty bal_msg is written too and clears the earlier message.
  account->Update([&](BankInfo& info) {
    if (info.MchNo == noted) info.Msg = message;
  });
}

}  // namespace

void GetBankMsg(gvar::Shared<BankInfo>* account) {
  if (!account) return;
  // The guard sits here and not in StartBankMsgTask, so direct callers are covered as well.
  CatchPanic(3, [account] { getBankMsg(account); });
}

void StartBankMsgTask() {
  background().tasks.Spawn([] { GetBankMsg(&CurBankInfo); });
}

// An empty function, or nullptr, removes the installed save.
void SetSavePosParam(SavePosParamFn save) {
  std::lock_guard lock(savePosParamMutex);
  savePosParam = std::move(save);
}

void SetBankInfoRetryDelayForTest(std::chrono::milliseconds delay) {
  Background& b = background();
  std::lock_guard lock(b.mutex);
  // A pause already running keeps the delay it started with.
  b.delay = delay;
}

void WaitBankInfoTasksForTest() { background().tasks.WaitIdle(); }

namespace conf {

model::ResultData LoadBankInfo() {
  Json list = Json::array();
  // The entry for choosing no account. Its type "0" keeps SaveBankInfo from starting a balance
  // task when it is saved.
  BankInfo none;
  none.PayChannelName = "NONE";
  none.MchType = "0";
  list.push_back(BankInfoToJson(none));
  for (const auto& info : BankInfoList.Get()) list.push_back(BankInfoToJson(info));
  return model::ResultData::Ok(
      Json{{"CurBankInfo", BankInfoToJson(CurBankInfo.Get())}, {"BankInfoList", list}});
}

model::ResultData GetCurBankInfo(const std::string& mchNo) {
  if (mchNo.empty()) return model::ResultData::Ok();
  BankInfo account;
  bool found = false;
  for (const auto& info : BankInfoList.Get()) {
    if (info.MchNo == mchNo) {
      account = info;
      found = true;
      break;
    }
  }
  // The load puts only type "1" into the list, so a type "2" account is normally just not found;
  // the type test keeps the rule however the list was filled. Either way no request is sent.
  if (!found || account.MchType != "1") return model::ResultData::Ok();

  PayServiceSettings cfg = GetPayServiceSettings();
  PayEnvelopeKeys keys = NewPayEnvelopeKeys();
  auto sealed = SealPayKeyRecord(keys, cfg.publicKey);
  Result<std::string> envelope = sealed.ok() ? Result<std::string>(Status()) : sealed.status();
  if (sealed.ok()) {
    Json request{{"random_str_b", keys.B},
                 {"softdog_id", gvar::CurMerchantId.Get()},
                 {"vrel_pay_id", account.MchNo},
                 {"timestamp", ChinaTimestamp(os::Now())}};
    envelope = BuildPayEnvelope(keys, *sealed, request);
  }
  if (!envelope.ok()) {
    logger::Error("银联设置,rsa加密出错:%+v", WithStack(envelope.status()));
    return model::ResultData::Ok();
  }
  auto body =
      http::PostJsonString(cfg.gatewayUrl + "vrelpay/V3ChargeQr", httpProxy(), *envelope, 28);
  if (!body.ok()) {
    logger::Error("银联设置,通讯出错:%+v", WithStack(body.status()));
    return model::ResultData::Ok();
  }
  auto reply = ReadPayReply(*body);
  if (!reply.ok()) {
    logger::Error("银联设置,json反序列化失败:%+v", WithStack(reply.status()));
    return model::ResultData::Ok();
  }
  auto upper = [](std::string s) {
    // The cast is needed because toupper is undefined for negative char values, which bytes
    // outside ASCII can be.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  // Code, signature and data are looked at before the verification, so a refusal by the service is
  // logged as such and not as a wrong signature.
  if (upper(reply->code) != "SUCCESS") {
    logger::Info("%s", "银联设置,获取数据失败!");
    return model::ResultData::Ok();
  }
  if (reply->sign.empty()) {
    logger::Info("%s", "银联设置,缺少签名!");
    return model::ResultData::Ok();
  }
  if (reply->rsp_aes_data.empty()) {
    logger::Info("%s", "银联设置,缺少数据!");
    return model::ResultData::Ok();
  }
  if (Status st = VerifyPayReply(*reply, cfg.publicKey); !st.ok()) {
    logger::Error("银联设置,验签失败:%+v", WithStack(st));
    return model::ResultData::Ok();
  }
  auto plain = OpenPayReply(*reply, keys);
  if (!plain.ok()) {
    logger::Error("银联设置,数据解密失败:%+v", WithStack(plain.status()));
    return model::ResultData::Ok();
  }
  replies::ChargeQr qr;
  if (Status st = readReply(*plain, qr); !st.ok()) {
    logger::Error("银联设置,json反序列化失败:%+v", WithStack(st));
    return model::ResultData::Ok();
  }
  const std::string& code = qr.code;
  const std::string& url = qr.qr_url;
  // The outer code only says that the request was answered; this one says whether there is an
  // address for the account.
  if (upper(code) != "SUCCESS") {
    logger::Info("%s", "银联设置,URL FAIL!");
    return model::ResultData::Ok();
  }
  return model::ResultData::Ok(url);
}

model::ResultData SaveBankInfo(const BankInfo& account) {
  std::string text;
  try {
    // dump throws when a field is not valid UTF-8. Msg is not part of the JSON, so the stored
    // choice never contains a balance message.
    text = BankInfoToJson(account).dump();
  } catch (const Json::exception& e) {
    return model::ResultData::Fail(400, std::string("银行云接口保存失败，") + e.what());
  }
  PayServiceSettings cfg = GetPayServiceSettings();
  auto sealed = crypto::AesEncrypt(text, cfg.bankInfoKey, cfg.bankInfoIv);
  if (!sealed.ok()) {
    return model::ResultData::Fail(400, "银行云接口保存失败，" + sealed.status().message());
  }
  model::TSysSystem row{"pos_bank_info", *sealed, false};
  // Comes before the save, so FindPosParam gives the new value even when the save then fails or
  // none is installed.
  StorePosParams({row});
  SavePosParamFn save;
  {
    std::lock_guard lock(savePosParamMutex);
    // Copied under the lock and called outside it, so a slow save does not block SetSavePosParam.
    save = savePosParam;
  }
  if (!save) return model::ResultData::Fail(400, "此功能不支持");
  model::ResultData answer = save({row});
  // On any other answer the account in use stays as it was. On success the account's own Msg shows
  // until the balance task replaces it.
  if (answer.Code == 200) {
    CurBankInfo.Set(account);
    if (account.MchType == "1") StartBankMsgTask();
  }
  return answer;
}

}  // namespace conf
}  // namespace zavropos::gfunc
