// The data-exchange role: downloads from and uploads to the merchant's back office (Zv) or the
// cloud platform (Cy). The entry point binds the back-office flavour for product type "1"; the
// cloud login binds the cloud flavour. The operations come with the data-exchange package.
#pragma once

#include "zavropos/app/common/gvar/role.h"

namespace zavropos::dataexchange {

class ITransDataApi {
 public:
  virtual ~ITransDataApi() = 0;
};
inline ITransDataApi::~ITransDataApi() = default;

class TransDataZvImpl final : public ITransDataApi {};

inline gvar::Role<ITransDataApi> TransDataApi;

}  // namespace zavropos::dataexchange
