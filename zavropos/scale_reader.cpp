// The scale role of the sale core over the pricing-scale reader, with its polling task: each
// reading starts as soon as the one before has returned, its weight is kept (rounded to three
// decimals, doubled with pos_qty_to_kg) and sent to the sale screen as "RefreshBalance".
#include "zavropos/scale_reader.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/serial/serial.h"
#include "zavropos/app.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/library_pc_adapters.h"
#include "zavropos/app/common/balancefatory/PCBalancefatory/pc_balance.h"
#include "zavropos/app/common/balancefatory/balancefatory.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/neighbours.h"

namespace zavropos::main {
namespace {

// A reading over a missing device returns at once; the polling never spins faster than this.
constexpr auto kLeastRound = std::chrono::milliseconds(20);

bool namesAModel(const std::string& model) {
  if (model.empty()) return false;
  std::string lower = model;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower != "none";
}

class ScaleReader final : public sale::IScale {
 public:
  ~ScaleReader() override { Stop(); }

  bool Configured() override { return gfunc::CurPrintParams.Load()->is_use_pcscaleapi; }
  bool Stable() override { return stable_.load(); }
  float Weight() override { return weight_.load(); }
  void ClearStopFlag() override { stop_ = false; }
  void StopTasks() override { stop_ = true; }
  std::string GetBalance() override { return balancefatory::GetBalance(); }

  // Starts the polling task unless one runs; a configured PC scale is chosen and initialised
  // first, and no polling starts when it cannot be used.
  void SetBalance() override {
    std::lock_guard lock(mu_);
    if (running_) return;
    auto s = gfunc::CurPrintParams.Load();
    if (s->is_use_pcscaleapi && namesAModel(s->pc_scalestype) && !pcbalancefatory::InitPC()) return;
    if (thread_.joinable()) thread_.join();
    running_ = true;
    thread_ = std::thread([this] {
      gfunc::CatchPanic(0, [this] { poll(); });
      running_ = false;
    });
  }

  // Ends the polling task and waits for its reading to finish.
  void Stop() {
    stop_ = true;
    std::lock_guard lock(mu_);
    if (thread_.joinable()) thread_.join();
  }

  void StopPolling() { stop_ = true; }
  bool Running() const { return running_.load(); }

 private:
  void poll() {
    std::string last[3];
    while (!stop_) {
      auto started = std::chrono::steady_clock::now();
      std::string text = GetBalance();
      float w = gfunc::ToFloat32(gfunc::Loose(text));
      if (gfunc::CurSaleParams.Load()->pos_qty_to_kg) w *= 2;
      w = gfunc::RoundToDecimalPlace(w, sale::kWeightDecimals);
      weight_ = w;
      stable_ = text == last[0] && text == last[1] && text == last[2];
      last[0] = last[1];
      last[1] = last[2];
      last[2] = text;
      refresh(w);
      auto spent = std::chrono::steady_clock::now() - started;
      if (spent < kLeastRound) std::this_thread::sleep_for(kLeastRound - spent);
    }
  }

  void refresh(float weight) {
    float price = 0;
    {
      std::lock_guard lock(gvar::BillLock);
      if (auto bill = gvar::CurSaleData;
          bill && bill->RowIndex >= 0 &&
          static_cast<size_t>(bill->RowIndex) < bill->SaleList.size())
        price = gfunc::Round(bill->SaleList[static_cast<size_t>(bill->RowIndex)].SalePrice,
                             sale::kPriceDecimals);
    }
    float money = gfunc::Round(sale::Times(weight, price), sale::kShowDecimals);
    sale::Json info = {{"balanceWd", stable_.load()},
                       {"balanceWeight", weight},
                       {"salePrice", price},
                       {"saleMoney", money},
                       {"balanceTare", pcbalancefatory::ScaleTare()}};
    if (!sale::Pages) return;
    sale::PageAnswer a = sale::Pages->CallUIFunc("RefreshBalance", "CallFunc", info, false);
    if (a.Code != 200) logger::Error("显示读称数据出错:%+v", a.Msg);
  }

  std::mutex mu_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> stable_{false};
  std::atomic<float> weight_{0};
};

// The reader bound last: the hooks and the program's end reach it from other threads.
std::atomic<ScaleReader*> reader{nullptr};

}  // namespace

bool ScalePollingRunning() {
  ScaleReader* r = reader.load();
  return r && r->Running();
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
  auto owned = std::make_unique<ScaleReader>();
  reader.store(owned.get());
  sale::Scale.Set(std::move(owned));
  balancefatory::SetPollingHooks({[] {
                                    ScaleReader* r = reader.load();
                                    return r ? r->Weight() : 0.0f;
                                  },
                                  [] {
                                    if (ScaleReader* r = reader.load()) r->StopPolling();
                                  }});
  services().BalanceTest = [] { return balancefatory::BalanceTest(); };
  balancefatory::SetPCBalance(
      [] {
        model::VRELWeightData r = pcbalancefatory::GetBalance();
        return balancefatory::PCReading{r.IsSuecess, r.Net};
      },
      [] { return pcbalancefatory::InitPC(); });
  // The ISMART library refresh copies only from where config.json says; nothing by default.
  if (auto local = config::LocalConfig())
    pcbalancefatory::SetIsmartRefreshSource(local->GetString("IsmartDllSource"));
  pcbalancefatory::SetHooks({nullptr, [] {
                               if (ScaleReader* r = reader.load()) r->StopPolling();
                             }});
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] {
      if (ScaleReader* r = reader.load()) r->Stop();
    });
  }
}

}  // namespace zavropos::main
