// The records of a PC scale: one reading (VRELWeightData) and one line for its printer
// (VRELPrintString).
#pragma once

#include <string>
#include <string_view>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

// One reading; the record with every field false, zero or empty is the empty reading. Callers use
// IsSuecess and Net; the rest is what the scale reported.
struct VRELWeightData {
  bool IsSuecess = false;  // the reading produced a weight the caller may use
  float Net = 0;           // kilograms; negative for a negative load
  float Trae = 0;          // tare in kilograms
  bool IsWD = false;       // stable
  bool IsLW = false;       // at zero
  bool IsPZ = false;       // a tare is taken
  std::string Msg;         // why the reading failed, or a remark
  std::string NetStr;      // Net in its shortest decimal text
  std::string TraeStr;     // Trae in the same form
  bool IsUnderLoad = false;
  bool IsOverLoad = false;
  std::string StrLong;  // free text of a library adapter
};

template <>
struct Describe<VRELWeightData> {
  using T = VRELWeightData;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"IsSuecess", &T::IsSuecess, "", "", "isSuecess"}, Field{"Net", &T::Net, "", "", "net"},
      Field{"Trae", &T::Trae, "", "", "trae"}, Field{"IsWD", &T::IsWD, "", "", "isWd"},
      Field{"IsLW", &T::IsLW, "", "", "isLw"}, Field{"IsPZ", &T::IsPZ, "", "", "isPz"},
      Field{"Msg", &T::Msg, "", "", "msg"}, Field{"NetStr", &T::NetStr, "", "", "netStr"},
      Field{"TraeStr", &T::TraeStr, "", "", "traeStr"},
      Field{"IsUnderLoad", &T::IsUnderLoad, "", "", "isUnderLoad"},
      Field{"IsOverLoad", &T::IsOverLoad, "", "", "isOverLoad"},
      Field{"StrLong", &T::StrLong, "", "", "strLong"});
};

// One line for the scale's printer.
struct VRELPrintString {
  std::string PrtSrt;
  bool IsBigSize = false;  // large type
};

template <>
struct Describe<VRELPrintString> {
  using T = VRELPrintString;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"PrtSrt", &T::PrtSrt, "", "", "prtSrt"},
                                        Field{"IsBigSize", &T::IsBigSize, "", "", "isBigSize"});
};

}  // namespace zavropos::model
