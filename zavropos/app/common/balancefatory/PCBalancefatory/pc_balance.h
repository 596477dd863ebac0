// The PC-scale framework: the adapter interface of the PC-scale models, the registry keyed by
// pc_scalestype, the initialisation of the chosen adapter and one reading through it.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "zavropos/app/common/model/pc_scale.h"

namespace zavropos::pcbalancefatory {

// One PC-scale model family. The serial and TCP adapters keep nothing between calls.
class PCBalanceFunc {
 public:
  virtual ~PCBalanceFunc() = default;
  virtual model::VRELWeightData GetPCScaleWeight() const = 0;
  virtual bool Init() const = 0;  // true when the scale can be used
  virtual void OpenCashBox() const {}
  virtual void Print(const std::vector<model::VRELPrintString>&) const {}
  virtual void SetTare() const {}
  virtual void SetZero() const {}
};

// A name of the registry and its adapter's name.
struct PCModel {
  std::string_view Name;     // the value of pc_scalestype, byte for byte
  std::string_view Adapter;  // "VrelADSA", ...
};
std::span<const PCModel> PCModels();
// The adapter of an adapter name; null when there is none (yet).
const PCBalanceFunc* PCAdapterOf(std::string_view adapter);

// Sets CurPCBalance from pc_scalestype; an unknown name writes the Info line
// "设置的PC秤:%s 不在可使用范围内", asks the polling to stop and leaves CurPCBalance as it was.
void GetType();
// The current adapter (published atomically); null until a name was recognised.
const PCBalanceFunc* CurPCBalance();
// GetType, then Init of the chosen adapter; false when none is chosen or Init fails.
bool InitPC();
// One reading through CurPCBalance; the empty reading when none is chosen.
model::VRELWeightData GetBalance();
// The scale test's reading of the model pc_scalestype names: that model's adapter is initialised
// and read on its own. CurPCBalance stays as the sale screen chose it and the polling is not asked
// to stop; an unknown name (the Info line above) or a failed Init gives the empty reading, so a
// test never reads the model chosen before.
model::VRELWeightData TestReading();

// The sale core's start-up trace flag (its "DisplayWgt：" lines are written while it is set) and
// its polling's stop. Unset: off and nothing. Thread-safe.
struct Hooks {
  std::function<bool()> Trace;
  std::function<void()> StopPolling;
};
void SetHooks(Hooks hooks);
bool Tracing();

}  // namespace zavropos::pcbalancefatory
