// Progress of a file download or update step (`UpdateCallBackParam`) and the counter that a
// download feeds with each chunk it copies (`WriteCounter`).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

// The progress record of a download or update step; JSON keys are the field names.
struct UpdateCallBackParam {
  std::string FuncCode;
  std::string CallerId;
  std::string ExecCode;
  std::string Msg;
  std::string ExecStatus;
  std::string Id;
  std::string Name;
  float Total = 0;
  float Current = 0;
  std::string Unit;
  std::string LockNo;
  std::string CurrVersion;
};

template <>
struct Describe<UpdateCallBackParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"FuncCode", &UpdateCallBackParam::FuncCode, "", "", "FuncCode"},
             Field{"CallerId", &UpdateCallBackParam::CallerId, "", "", "CallerId"},
             Field{"ExecCode", &UpdateCallBackParam::ExecCode, "", "", "ExecCode"},
             Field{"Msg", &UpdateCallBackParam::Msg, "", "", "Msg"},
             Field{"ExecStatus", &UpdateCallBackParam::ExecStatus, "", "", "ExecStatus"},
             Field{"Id", &UpdateCallBackParam::Id, "", "", "Id"},
             Field{"Name", &UpdateCallBackParam::Name, "", "", "Name"},
             Field{"Total", &UpdateCallBackParam::Total, "", "", "Total"},
             Field{"Current", &UpdateCallBackParam::Current, "", "", "Current"},
             Field{"Unit", &UpdateCallBackParam::Unit, "", "", "Unit"},
             Field{"LockNo", &UpdateCallBackParam::LockNo, "", "", "LockNo"},
             Field{"CurrVersion", &UpdateCallBackParam::CurrVersion, "", "", "CurrVersion"});
};

// Counts the bytes of one download into the progress record it reports. One per download, used
// from the task that copies the data.
struct WriteCounter {
  UpdateCallBackParam& ExecData;
  std::function<void(UpdateCallBackParam)> ExecProgress;  // may be empty

  // Adds the chunk to ExecData.Current (in megabytes when Unit is exactly "M", kilobytes when
  // exactly "K", else bytes), sets Msg to Name + "下载中...", reports a copy to ExecProgress when
  // set, and returns the chunk's length. Never fails.
  size_t Write(std::string_view chunk);
};

}  // namespace zavropos::model
