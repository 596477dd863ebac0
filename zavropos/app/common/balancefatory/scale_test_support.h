// The scale settings of the reader's tests: the loaded print parameters and scale_acs.
#pragma once

#include <string>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"

namespace zavropos::balancefatory::testing {

// Test fixture in which one value describes a scale setup and Apply publishes it to the two global
// stores the adapters read. Fields left alone keep the defaults below.
struct ScaleSettings {
  std::string machine;
  std::string port;
  std::string bond = "9600";
  std::string sleep = "0";
  std::string pcModel;
  bool inUse = true;
  bool aa5a = false, tcs200 = false, tcsDigit = false;
  std::string scaleAcs;  // till parameter scale_acs; "" absent
};

inline void Apply(const ScaleSettings& s) {
  // Starts from a fresh PrintSettings, so nothing set by an earlier Apply carries over into the
  // stored one.
  gfunc::PrintSettings p;
  p.weight_com_machine = s.machine;
  p.weight_com_port = s.port;
  p.weight_com_bond = s.bond;
  p.pos_getweight_sleep = s.sleep;
  p.pc_scalestype = s.pcModel;
  p.is_use_pcscaleapi = s.inUse;
  p.pos_is_AcsAa5a = s.aa5a;
  p.pos_is_Tcs200 = s.tcs200;
  p.pos_is_TcsDigit = s.tcsDigit;
  gfunc::CurPrintParams.Store(std::move(p));
  std::vector<model::TSysSystem> rows;
  // An empty scaleAcs passes no row at all; "1" is the value acsDivisor turns into 100.
  if (!s.scaleAcs.empty()) {
    model::TSysSystem row;
    row.SysVarId = "scale_acs";
    row.SysVarValue = s.scaleAcs;
    rows.push_back(row);
  }
  gfunc::ReplacePosParams(rows);
}

}  // namespace zavropos::balancefatory::testing
