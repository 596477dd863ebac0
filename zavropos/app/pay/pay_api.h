// The payment roles, the same in both flavours; bound once by the entry point. The operations
// come with the payment package.
#pragma once

#include "zavropos/app/common/gvar/role.h"

namespace zavropos::pay {

class IPayMain {
 public:
  virtual ~IPayMain() = 0;
};
inline IPayMain::~IPayMain() = default;

class IPayCommon {
 public:
  virtual ~IPayCommon() = 0;
};
inline IPayCommon::~IPayCommon() = default;

class PayMainImpl final : public IPayMain {};
class PayCommonImpl final : public IPayCommon {};

inline gvar::Role<IPayMain> PayMain;
inline gvar::Role<IPayCommon> PayCommon;

}  // namespace zavropos::pay
