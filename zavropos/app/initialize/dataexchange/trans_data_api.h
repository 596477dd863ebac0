// The data-exchange role: downloads from and uploads to the merchant's back office (Zv) or the
// cloud platform (Cy). The program's binding table binds the back-office flavour for product
// type "1" and the cloud flavour for "3", once at start.
#pragma once

#include "zavropos/app/common/gvar/role.h"

namespace zavropos::dataexchange {

// kind: 0 all data, 1 automatic (periodic or after a change made at the till), 2 mandatory (the
// download before a cloud login). combined: a download and an upload started together share one
// progress bar.
class ITransDataApi {
 public:
  virtual ~ITransDataApi() = 0;
  // One download run; runs on the task that Download started and ends that run's state.
  virtual void DownloadData(int kind, bool combined) = 0;
  // One upload run; runs on the task that Upload started and ends that run's state.
  virtual void UploadData(int kind, bool combined) = 0;
};
inline ITransDataApi::~ITransDataApi() = default;

// The back-office flavour: its loops and key call the package operations directly (DownloadData
// of basedata.h, DataUpload of upload.h), so both role operations do nothing.
class TransDataZvImpl final : public ITransDataApi {
 public:
  void DownloadData(int, bool) override {}
  void UploadData(int, bool) override {}
};

inline gvar::Role<ITransDataApi> TransDataApi;

}  // namespace zavropos::dataexchange
