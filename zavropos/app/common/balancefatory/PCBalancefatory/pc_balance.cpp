// The PC-scale registry, its initialisation and one reading.
#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"

#include <atomic>
#include <mutex>

#include "zavropos/app/common/balancefatory/PCBalancefatory/callback_pc_adapters.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/library_pc_adapters.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/serial_pc_adapters.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::pcbalancefatory {
namespace {

// Maps the model name in the print settings to an adapter and sends initialisation and readings to
// it. GetType looks the name up in this table and stores the adapter in a shared atomic pointer;
// InitPC does that and then initialises it, so it has to run before GetBalance can give a weight.
// TestReading follows the same lookup without touching the stored adapter. The hooks supply
// tracing and a way to stop polling, and are copied under a mutex before use.
const PCModel kModels[] = {
    {"耐克斯ADS-A", "VrelADSA"},
    {"耐克斯ADS-P", "VrelSDL"},
    {"衡达-I5 PC秤", "VrelHD_I5"},
    {"衡顶HD1800B PC秤", "VrelHENGDING"},
    {"建宇TCS-15系列PC秤", "VrelJYTCS15"},
    {"麟罗PC秤", "VrelLL"},
    {"朗科LP7516", "VrelLP7516"},
    {"镨沃PC秤", "VrelPW6800W"},
    {"容大PC秤", "VrelRDPC"},
    {"首衡TCS_150A_Y12X PC秤", "VrelSHTCS150AY12X"},
    {"建宇TCS-15PC秤（旧接口）", "VrelTCS15"},
    {"易衡PC秤", "VrelYH"},
    {"易衡EH150 PC秤", "VrelYHEH150"},
    {"中崎PC秤", "VrelZQ"},
    {"寺冈RM-5800/RM-5801", "VrelDIGI5800"},
    {"顶尖TS4PC秤", "VrelDJ_TS4"},
    {"顶尖TS6PC秤", "VrelDJ_TS6"},
    {"顶尖TSX3", "VrelDJ_TSX3"},
    {"顶尖TSX4PC秤", "VrelDJ_TSX4"},
    {"易衡EH150S PC秤", "VrelEH150S"},
    {"衡顶 1800A", "VrelHD1800A"},
    {"海信618E PC秤", "VrelHX"},
    {"海信C-S1 PC秤", "VrelHX"},
    {"龙飞ACS-C2", "VrelLF_ACS_C2"},
    {"容大AURORA S1", "VrelRDAURORAS1"},
    {"容大Y1", "VrelRDY1PC"},
    {"松达W1600 PC秤", "VrelSDW1600PC"},
    {"松达W1900 PC秤", "VrelSDW1900PC"},
    {"石田电子收银秤i-ps", "VrelSTIPS"},
    {"台衡-TL-L15-PC-15PC秤", "VrelTHTLL15PC15"},
    {"托利多ismartPC秤/FreshWay", "VrelTLDISMART"},
    {"辉宏HR31、HR33系列PC秤", "VrelTLDISMART"},
    {"有安PC秤", "VrelUAN"},
    {"维拓PC秤15T", "VrelVTOP_15T"},
    {"壹佳一C-P1 PC秤", "VrelYJYPC"},
    {"壹佳一L1-LJ 地磅秤", "VrelYjyL1LJPC"},
    {"中科英泰PC秤", "VrelZKYT_ACS"},
};

// Null until GetType finds a model that has an adapter.
std::atomic<const PCBalanceFunc*> current{nullptr};
std::mutex hooksMu;
Hooks hooks;

// Returns a copy so that hooks run with the mutex released; a hook may therefore call SetHooks
// without a deadlock.
Hooks currentHooks() {
  std::lock_guard lock(hooksMu);
  return hooks;
}

void trace(const char* line) {
  if (Tracing()) logger::Info("%s", line);
}

}  // namespace

std::span<const PCModel> PCModels() { return kModels; }

const PCBalanceFunc* PCAdapterOf(std::string_view adapter) {
  if (const PCBalanceFunc* a = SerialPCAdapter(adapter)) return a;
  if (const PCBalanceFunc* a = LibraryPCAdapter(adapter)) return a;
  // Asked last, so its null means that no family has the adapter.
  return CallbackPCAdapter(adapter);
}

namespace {

// The registry's adapter of the name (null for a model without one); unknown names write the Info
// line.
const PCBalanceFunc* adapterOfName(const std::string& name, bool* known) {
  for (const auto& m : kModels) {
    if (m.Name == name) {
      *known = true;
      // `known` is true even if this gives null, which lets GetType tell a listed model without an
      // adapter from a name that is not listed.
      return PCAdapterOf(m.Adapter);
    }
  }
  *known = false;
  logger::Info("设置的PC秤:%s 不在可使用范围内\n", name);
  return nullptr;
}

}  // namespace

void GetType() {
  bool known = false;
  const PCBalanceFunc* a = adapterOfName(gfunc::CurPrintParams.Load()->pc_scalestype, &known);
  // A listed model without an adapter stores null and so clears the previous choice. An unlisted
  // name leaves `current` unchanged and calls StopPolling if it is set.
  if (known) {
    current.store(a);
    return;
  }
  if (auto h = currentHooks(); h.StopPolling) h.StopPolling();
}

const PCBalanceFunc* CurPCBalance() { return current.load(); }

bool InitPC() {
  trace("DisplayWgt：InitPC1");
  GetType();
  trace("DisplayWgt：InitPC2");
  // Loaded once, so the null test and the Init call use the same adapter even if another thread
  // runs GetType in between.
  const PCBalanceFunc* a = current.load();
  if (!a) return false;
  bool ok = a->Init();
  trace("DisplayWgt：InitPC3");
  return ok;
}

model::VRELWeightData TestReading() {
  bool known = false;
  const PCBalanceFunc* a = adapterOfName(gfunc::CurPrintParams.Load()->pc_scalestype, &known);
  // A missing adapter and a failed Init both give a default record with no message.
  if (!a || !a->Init()) return {};
  return a->GetPCScaleWeight();
}

model::VRELWeightData GetBalance() {
  trace("DisplayWgt：GetBalance1");
  trace("DisplayWgt：GetBalance2");
  const PCBalanceFunc* a = current.load();
  if (!a) return {};
  // Does not initialise: a library adapter whose Init has not succeeded answers with its own
  // failure record.
  model::VRELWeightData r = a->GetPCScaleWeight();
  trace("DisplayWgt：GetBalance3");
  return r;
}

void SetHooks(Hooks h) {
  std::lock_guard lock(hooksMu);
  hooks = std::move(h);
}

bool Tracing() {
  auto h = currentHooks();
  // An unset Trace hook means no tracing. The hook is asked again at each call, so tracing can be
  // switched while running.
  return h.Trace && h.Trace();
}

}  // namespace zavropos::pcbalancefatory
