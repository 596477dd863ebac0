// TransParam: the progress record of a data exchange, sent to the pages as FuncId "Trans" on
// "CallCommonFunc"; its JSON keys are the field names.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace zavropos::dataexchange {

struct TransParam {
  std::string TransType;  // "1" download, "2" upload
  std::string ExecCode;  // "1" exchange starts, "3" step starts, "5" step ended, "2" exchange ended
  int Count = 0;         // steps of the run
  int Current = 0;       // steps finished so far
  std::string ItemCode;  // short code of the step
  int ItemCount = 0;
  int ItemCurrent = 0;
  std::string MsgType;  // "0" information, "1" error
  std::string Msg;
  int TransResult = 0;
  bool CanClose = false;  // the progress view may be closed
};

inline nlohmann::ordered_json ToJson(const TransParam& p) {
  return {{"TransType", p.TransType},     {"ExecCode", p.ExecCode}, {"Count", p.Count},
          {"Current", p.Current},         {"ItemCode", p.ItemCode}, {"ItemCount", p.ItemCount},
          {"ItemCurrent", p.ItemCurrent}, {"MsgType", p.MsgType},   {"Msg", p.Msg},
          {"TransResult", p.TransResult}, {"CanClose", p.CanClose}};
}

// A progress callback: takes each record of a run; none when empty. It runs while the run holds
// its direction's callback lock: it must return promptly and never start an exchange.
using TransCallBack = std::function<void(const TransParam&)>;

}  // namespace zavropos::dataexchange
