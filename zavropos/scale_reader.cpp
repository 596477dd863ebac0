// The scale reader of the sale core in the program: one reading through the pricing-scale reader
// (which hands over to the PC-scale framework when a PC scale is configured), the PC scale's
// initialisation, zero, tare and tare value, and the pricing scales' library zero and tare.
#include "zavropos/scale_reader.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/serial/serial.h"
#include "zavropos/app.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/library_pc_adapters.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"
#include "zavropos/app/common/balancefatory/balancefatory.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/scale_keys.h"

namespace zavropos::main {
namespace {

class ScaleReader final : public sale::IScale {
 public:
  std::string GetBalance() override { return balancefatory::GetBalance(); }
  std::string TestBalance() override { return balancefatory::TestBalanceText(); }

  // The adapter chosen by the last InitPC is kept with whether its initialisation worked: zero and
  // tare reach only an adapter that can be used.
  bool InitPC() override {
    const bool ok = pcbalancefatory::InitPC();
    std::lock_guard lock(mu_);
    initialised_ = ok ? pcbalancefatory::CurPCBalance() : nullptr;
    return ok;
  }
  bool PCSetZero() override {
    const pcbalancefatory::PCBalanceFunc* a = usable();
    if (a) a->SetZero();
    return a != nullptr;
  }
  bool PCSetTare() override {
    const pcbalancefatory::PCBalanceFunc* a = usable();
    if (a) a->SetTare();
    return a != nullptr;
  }
  float PCTare() override { return pcbalancefatory::ScaleTare(); }
  bool LibraryClearZero() override { return balancefatory::ClearZero(); }
  bool LibrarySetTare() override { return balancefatory::SetTare(); }
  bool TakeUnknownModel() override { return unknown_.exchange(false); }

  // The model choice found the configured model unknown.
  void SignalUnknownModel() { unknown_ = true; }

 private:
  const pcbalancefatory::PCBalanceFunc* usable() {
    std::lock_guard lock(mu_);
    const pcbalancefatory::PCBalanceFunc* current = pcbalancefatory::CurPCBalance();
    return current && current == initialised_ ? current : nullptr;
  }

  std::mutex mu_;
  const pcbalancefatory::PCBalanceFunc* initialised_ = nullptr;  // under mu_
  std::atomic<bool> unknown_{false};
};

// The reader made last: the hooks reach it from other threads.
std::atomic<ScaleReader*> reader{nullptr};

}  // namespace

std::unique_ptr<sale::IScale> NewScaleReader() {
  auto owned = std::make_unique<ScaleReader>();
  reader.store(owned.get());
  return owned;
}

void BindScaleReader() {
  serial::SetPortMapSource([] {
    serial::PortMap map;
    auto local = config::LocalConfig();
    if (!local) return map;
    for (const auto& [name, device] : local->GetSection("SerialPorts")) {
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      map[upper] = device;
    }
    return map;
  });
  auto unknownModel = [] {
    if (ScaleReader* r = reader.load()) r->SignalUnknownModel();
  };
  // The polling keeps its weight doubled when the till counts in jin; the reader's last weight
  // is the kilograms it gave, or every reading that falls back to it would double it again.
  auto lastKilograms = [] {
    const float shown = sale::ScaleWeight.load();
    return gfunc::CurSaleParams.Load()->pos_qty_to_kg ? shown / 2 : shown;
  };
  balancefatory::SetPollingHooks({lastKilograms, unknownModel});
  services().BalanceTest = [] { return balancefatory::BalanceTest(); };
  balancefatory::SetPCBalance(
      [] {
        model::VRELWeightData r = pcbalancefatory::GetBalance();
        return balancefatory::PCReading{r.IsSuecess, r.Net};
      },
      [] {
        model::VRELWeightData r = pcbalancefatory::TestReading();
        return balancefatory::PCReading{r.IsSuecess, r.Net};
      });
  // The ISMART library refresh copies only from where config.json says; nothing by default.
  if (auto local = config::LocalConfig())
    pcbalancefatory::SetIsmartRefreshSource(local->GetString("IsmartDllSource"));
  pcbalancefatory::SetHooks({[] { return sale::WeightDisplayTrace.load(); }, unknownModel});
  // The sale screen's scale tasks end with the program, which waits for their last reading.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] { sale::EndScaleTasks(); });
  }
}

}  // namespace zavropos::main
