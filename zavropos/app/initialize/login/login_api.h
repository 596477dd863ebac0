// The login roles: the operator login and the screen-lock login, one flavour for the merchant's
// back office (Zv) and one for the cloud platform (Cy). The entry point binds them once by the
// product type; the login code only reads them. The operations come with the login package.
#pragma once

#include "zavropos/app/common/gvar/role.h"

namespace zavropos::login {

class ILoginApi {
 public:
  virtual ~ILoginApi() = 0;
};
inline ILoginApi::~ILoginApi() = default;

class ILockLoginApi {
 public:
  virtual ~ILockLoginApi() = 0;
};
inline ILockLoginApi::~ILockLoginApi() = default;

class loginZvImpl final : public ILoginApi {};
class loginCyImpl final : public ILoginApi {};
class lockLoginZvImpl final : public ILockLoginApi {};
class lockLoginCyImpl final : public ILockLoginApi {};

inline gvar::Role<ILoginApi> loginApi;
inline gvar::Role<ILockLoginApi> lockLoginApi;

}  // namespace zavropos::login
