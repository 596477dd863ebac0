// The login roles: the operator login and the screen-lock login, one flavour for the merchant's
// back office (Zv) and one for the cloud platform (Cy). The entry point binds them once by the
// product type; the login code only reads them.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "zavropos/app/common/gvar/role.h"
#include "zavropos/app/common/model/describe.h"
#include "zavropos/app/common/model/result_data.h"

namespace zavropos::login {

// The page's login record.
struct LoginReq {
  std::string Account;     // "account"
  std::string Password;    // "password"
  int PrivacyTag = 0;      // "privacyTag": 1 with the agreement box ticked
  std::string WxOpenId;    // "wxOpenId"
  int LoginMode = 0;       // "loginMode": 0 account, 1 binding, 2 scanned operator, 3 with right 13
  std::string LockNo;      // "LockNo"
};
// The page's unlock record.
struct LockLoginReq {
  std::string Account;   // "account"
  std::string Password;  // "password"
  int LoginMode = 0;     // "loginMode"
};
// Both read by the record codec (described below): keys exactly, then regardless of letter case;
// a missing key or a value that does not fit leaves the field.
void from_json(const nlohmann::ordered_json& j, LoginReq& r);
void from_json(const nlohmann::json& j, LoginReq& r);
void from_json(const nlohmann::ordered_json& j, LockLoginReq& r);
void from_json(const nlohmann::json& j, LockLoginReq& r);

// The answer of an operation not built in a flavour.
inline constexpr const char* kNotBuiltText = "此功能不支持";

class ILoginApi {
 public:
  virtual ~ILoginApi() = 0;
  virtual void addUserAgreement() = 0;
  // true: the exit may go on.
  virtual bool checkNeedUploadData() = 0;
  virtual model::ResultData exitApp() = 0;
  virtual model::ResultData getCommonParams() = 0;
  virtual int32_t handleShiftTime(const std::string& date, const std::string& time) = 0;
  // 1 accepted, -1 no such operator, -2 wrong password, -4 disabled.
  virtual int loginCheck(const std::string& account, const std::string& password) = 0;
  virtual model::ResultData loginProcess(LoginReq req) = 0;
  // The picture of the login code: 200 "success" with its base64 text, else 400 and why.
  virtual model::ResultData qrImage() = 0;
  virtual model::ResultData saveShiftNo(const std::string& date, const std::string& shift) = 0;
  virtual void setStatus(bool qr) = 0;
  // One poll of the code `id`: the scan result, "" while nobody has scanned it (or the service
  // failed). The back office answers the scanning WeChat identity, the platform the operator
  // who scanned and confirmed.
  virtual std::string getWxResp(const std::string& id) = 0;
  // The scan result of the code `id`, while the screen is not locked: the login it allows.
  virtual void bindAccount(const std::string& scan, const std::string& id) = 0;
  // A new code of this flavour under a new id: its picture, and the message of a failure
  // ("" when fetched).
  virtual std::pair<std::string, std::string> freshQrCode() = 0;
};
inline ILoginApi::~ILoginApi() = default;

class ILockLoginApi {
 public:
  virtual ~ILockLoginApi() = 0;
  // The scan result of the code `id` while the screen is locked: only the operator who locked
  // unlocks; anyone else is told so and gets a fresh code.
  virtual void lockBindAccount(const std::string& scan, const std::string& id) = 0;
  virtual model::ResultData lockLoginProcess(LockLoginReq req) = 0;
};
inline ILockLoginApi::~ILockLoginApi() = default;

// The back-office flavour: the operator table of item.db.
class loginZvImpl final : public ILoginApi {
 public:
  void addUserAgreement() override;
  bool checkNeedUploadData() override;
  model::ResultData exitApp() override;
  model::ResultData getCommonParams() override;
  int32_t handleShiftTime(const std::string& date, const std::string& time) override;
  int loginCheck(const std::string& account, const std::string& password) override;
  model::ResultData loginProcess(LoginReq req) override;
  model::ResultData qrImage() override;
  model::ResultData saveShiftNo(const std::string& date, const std::string& shift) override;
  void setStatus(bool qr) override;
  std::string getWxResp(const std::string& id) override;
  void bindAccount(const std::string& scan, const std::string& id) override;
  std::pair<std::string, std::string> freshQrCode() override;
};

// The cloud flavour.
class loginCyImpl final : public ILoginApi {
 public:
  void addUserAgreement() override {}
  // As the back office's, with an empty com_flag unsent too; "SynchronizeNow" starts the cloud
  // upload with its progress dialog.
  bool checkNeedUploadData() override;
  // Refused (300, after the cashier was told) while the screen is locked.
  model::ResultData exitApp() override;
  model::ResultData getCommonParams() override;
  int32_t handleShiftTime(const std::string& date, const std::string& time) override;
  // 1 accepted, -1 no such operator, -2 wrong password (the operator is still set while the
  // platform confirmed a scan), -4 disabled; the password test is the upper-case MD5 of the
  // password and the salt against the stored one.
  int loginCheck(const std::string& account, const std::string& password) override;
  // The local check when the till's identity is complete (the branch's name and id read from
  // t_bd_branch_info when either is missing), else the platform's login and the till's
  // enrolment; an identity still incomplete afterwards is refused until the base data can be
  // downloaded. After a local login while online, the platform checks the operator again in the
  // background. Another merchant number, once the cashier agreed, is logged in at the platform
  // first; only then are both databases backed up into dbbak (0700, backups 0600) and emptied
  // (item.db kept whole when sale.db cannot be emptied) and the old identity cleared.
  model::ResultData loginProcess(LoginReq req) override;
  // The platform's mini-program code; its expiry covers it on the page.
  model::ResultData qrImage() override;
  model::ResultData saveShiftNo(const std::string& date, const std::string& shift) override;
  void setStatus(bool qr) override;
  // The operator number once the platform reports the code scanned and confirmed.
  std::string getWxResp(const std::string& id) override;
  // The scan login of that operator under that code; on 200 "LoginSuccess" and the poll stops.
  void bindAccount(const std::string& scan, const std::string& id) override;
  std::pair<std::string, std::string> freshQrCode() override;
};

class lockLoginZvImpl final : public ILockLoginApi {
 public:
  void lockBindAccount(const std::string& scan, const std::string& id) override;
  model::ResultData lockLoginProcess(LockLoginReq req) override;
};
class lockLoginCyImpl final : public ILockLoginApi {
 public:
  void lockBindAccount(const std::string& scan, const std::string& id) override;
  // Only the operator who locked, by the salted password test of the cloud login.
  model::ResultData lockLoginProcess(LockLoginReq req) override;
};

inline gvar::Role<ILoginApi> loginApi;
inline gvar::Role<ILockLoginApi> lockLoginApi;

}  // namespace zavropos::login

namespace zavropos::model {

template <>
struct Describe<login::LoginReq> {
  using R = login::LoginReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Account", &R::Account, "", "", "account"},
                                        Field{"Password", &R::Password, "", "", "password", Secret},
                                        Field{"PrivacyTag", &R::PrivacyTag, "", "", "privacyTag"},
                                        Field{"WxOpenId", &R::WxOpenId, "", "", "wxOpenId"},
                                        Field{"LoginMode", &R::LoginMode, "", "", "loginMode"},
                                        Field{"LockNo", &R::LockNo, "", "", "LockNo"});
};

template <>
struct Describe<login::LockLoginReq> {
  using R = login::LockLoginReq;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Account", &R::Account, "", "", "account"},
                                        Field{"Password", &R::Password, "", "", "password", Secret},
                                        Field{"LoginMode", &R::LoginMode, "", "", "loginMode"});
};

}  // namespace zavropos::model
