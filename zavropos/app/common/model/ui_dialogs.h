// Records of the common calls into the pages (event "CallCommonFunc"): the dialog, the download
// progress, the supervisor authorisation and the data-exchange progress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/describe.h"

namespace zavropos::model {

// The payload of "ShowDialog": the message, the button keys joined by "|" in display order and
// the key of the pre-selected button.
struct MsgBoxParam {
  std::string Msg;
  std::string Buttons;
  std::string Default;
};

template <>
struct Describe<MsgBoxParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(Field{"Msg", &MsgBoxParam::Msg, "", "", "Msg"},
                                        Field{"Buttons", &MsgBoxParam::Buttons, "", "", "Buttons"},
                                        Field{"Default", &MsgBoxParam::Default, "", "", "Default"});
};

// The progress of a download ("DownloadFile", "Upgrade"), forwarded unchanged.
struct UpdateCallBackParam {
  std::string FuncCode;    // kind of download; "1" the component downloads
  std::string CallerId;    // the download run the page started; "" nobody listens
  std::string ExecCode;    // "1" a run begins, "3" progress of one file
  std::string Msg;         // the file name followed by its state
  std::string ExecStatus;  // "1" requesting, "2" receiving, "3" finished, "4" failed
  std::string Id;
  std::string Name;
  float Total = 0;  // in the unit of Unit
  float Current = 0;
  std::string Unit;  // "M", "K", or "" for bytes
  std::string LockNo;
  std::string CurrVersion;
};

template <>
struct Describe<UpdateCallBackParam> {
  using T = UpdateCallBackParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"FuncCode", &T::FuncCode, "", "", "FuncCode"},
      Field{"CallerId", &T::CallerId, "", "", "CallerId"},
      Field{"ExecCode", &T::ExecCode, "", "", "ExecCode"}, Field{"Msg", &T::Msg, "", "", "Msg"},
      Field{"ExecStatus", &T::ExecStatus, "", "", "ExecStatus"}, Field{"Id", &T::Id, "", "", "Id"},
      Field{"Name", &T::Name, "", "", "Name"}, Field{"Total", &T::Total, "", "", "Total"},
      Field{"Current", &T::Current, "", "", "Current"}, Field{"Unit", &T::Unit, "", "", "Unit"},
      Field{"LockNo", &T::LockNo, "", "", "LockNo"},
      Field{"CurrVersion", &T::CurrVersion, "", "", "CurrVersion"});
};

// The payload of "Grant": the right number and its name.
struct GrantParam {
  int32_t Grant = 0;
  std::string GrantName;
};

template <>
struct Describe<GrantParam> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"Grant", &GrantParam::Grant, "", "", "Grant"},
             Field{"GrantName", &GrantParam::GrantName, "", "", "grantName"});
};

// The answer of "Grant": the outcome and the authorising operator.
struct GrantResult {
  std::string DialogResult;
  std::string OperId;
};

template <>
struct Describe<GrantResult> {
  static constexpr std::string_view table = "";
  static constexpr auto fields =
      Fields(Field{"DialogResult", &GrantResult::DialogResult, "", "", "DialogResult"},
             Field{"OperId", &GrantResult::OperId, "", "", "OperId"});
};

// The payload of "Trans": the progress of a data exchange.
struct TransParam {
  std::string TransType;
  std::string ExecCode;
  int32_t Count = 0;
  int32_t Current = 0;
  std::string ItemCode;
  int32_t ItemCount = 0;
  int32_t ItemCurrent = 0;
  std::string MsgType;
  std::string Msg;
  int32_t TransResult = 0;
  bool CanClose = false;
};

template <>
struct Describe<TransParam> {
  using T = TransParam;
  static constexpr std::string_view table = "";
  static constexpr auto fields = Fields(
      Field{"TransType", &T::TransType, "", "", "TransType"},
      Field{"ExecCode", &T::ExecCode, "", "", "ExecCode"},
      Field{"Count", &T::Count, "", "", "Count"}, Field{"Current", &T::Current, "", "", "Current"},
      Field{"ItemCode", &T::ItemCode, "", "", "ItemCode"},
      Field{"ItemCount", &T::ItemCount, "", "", "ItemCount"},
      Field{"ItemCurrent", &T::ItemCurrent, "", "", "ItemCurrent"},
      Field{"MsgType", &T::MsgType, "", "", "MsgType"}, Field{"Msg", &T::Msg, "", "", "Msg"},
      Field{"TransResult", &T::TransResult, "", "", "TransResult"},
      Field{"CanClose", &T::CanClose, "", "", "CanClose"});
};

}  // namespace zavropos::model
