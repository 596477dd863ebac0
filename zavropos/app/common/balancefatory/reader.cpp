// The registry of the pricing-scale models, one reading and the scale test.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/serial/serial.h"
#include "zavropos/app/common/balancefatory/library_adapters.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/serial_adapters.h"
#include "zavropos/app/common/balancefatory/service_adapters.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::balancefatory {
namespace {

constexpr int kRounds = 50;
constexpr size_t kReadBuffer = 128;
// A silent scale ends a reading in 50 of these instead of waiting for ever on its first byte.
constexpr auto kFirstByteWait = std::chrono::milliseconds(100);

constexpr Line S = Line::Serial, L = Line::Library, T = Line::Tcp;
const Model kModels[] = {
    {"ACS15", {"太航ACS-15A-JJ"}, "a", S},
    {"ACS15Ab", {"大华ACS-15-Ab计价秤"}, "P", S},
    {"ACS30AB", {"ACS-30-Ab大华计价秤"}, "", S},
    {"ACSAa5a", {"大华ACS-Aa-5a"}, "P", S},
    {"ACSAb5a", {"大华ACS-Ab-5a"}, "P", S},
    {"ACSSY", {"托利多ACS-SY(VIVA)", "托利多ACS-SY（VIVA）"}, "\x04\x02\x31\x30\x03", S},
    {"ACS_318", {"楚江红ACS-318"}, "P", S},
    {"ACS_40D_XB", {"太航ACS-40D-XB"}, "", L},
    {"ACS_L", {"太航ACS-L/易衡PC秤"}, "", T},
    {"BizerKH800", {"碧彩KH800"}, "", L},
    {"BizerXC100", {"碧彩XC100"}, "", L},
    {"CAS_PR_PLUS", {"凯士(PR_PLUS)", "凯士（PR_PLUS）"}, "a", S},
    {"CAS_PR_PLUS_30", {"凯士(PR_PLUS)(30kg)", "凯士（PR_PLUS）（30kg）"}, "a", S},
    {"CAS_T_76_80", {"凯士T_76_80"}, "P", S},
    {"DIBALCS1100", {"迪宝 CS1100"}, "", T},
    {"DIBALCS1100N", {}, "", T},
    {"DIBALG100", {"迪宝 G100"}, "$", S},
    {"DIGI5800", {"寺冈RM-5800/RM-5801"}, "", L},
    {"DS1X", {"顶尖(DS1X)", "顶尖（DS1X）"}, "", S},
    {"DS781DIGI", {"DS-781 DIGI"}, "", S},
    // The settings page's catalogue spells this model with hyphens only.
    {"DS788DIGI", {"寺冈 DS-788 DIGI", "寺冈DS-788-DIGI"}, "", S},
    {"JSCAHW15D", {"台衡JSC-AHW-15-D"}, "", S},
    {"L10PC", {"台衡L10PC秤"}, "", S},
    {"OS2CX", {"顶尖(OS2CX)", "顶尖（OS2CX）"}, "\x11", S},
    {"OS2X", {"顶尖(OS2X)", "顶尖（OS2X）"}, "", S},
    {"PBX", {}, "", S},
    {"PBXOS2X", {"顶尖PBX系列OS2X"}, "", L},
    {"PS1X", {"顶尖(PS1X)", "顶尖（PS1X）"}, "", S},
    {"PS1XD", {"顶尖(PS1XD)", "顶尖（PS1XD）"}, "", S},
    {"TCS200", {"TCS-200 大华计价秤"}, "P", S},
    {"TCS_15", {"建宇TCS-15系列"}, "", S},
    {"TLDFreshWay", {"托利多FreshWay"}, "", L},
    {"TLDISMART", {"托利多ISMART/FreshWay"}, "", L},
    {"TT_L10PC", {"台衡PC秤（型号TT-L10PC）"}, "$", S},
    {"XK3190_A15", {"维肯XK3190-A15"}, "", S},
    {"ZKYT", {"中科英泰ACS-S363"}, "", L},
    {"ZKYT_ACS_S313", {"中科英泰ACS-S313"}, "", L},
};

std::atomic<const BalanceFunc*> active{nullptr};
std::atomic<const BalanceFunc*> replaced[std::size(kModels)];

// A weighing-service model's reading ends after this in all (a service that answers slowly each
// time would otherwise hold it for 50 of its waits).
constexpr auto kServiceReadingBound = std::chrono::milliseconds(5000);

std::mutex hooksMu;
PollingHooks hooks;
std::function<PCReading()> pcBalance;
std::function<PCReading()> pcTest;

PollingHooks currentHooks() {
  std::lock_guard lock(hooksMu);
  return hooks;
}

// The model of the current setting, published as ActiveBalance; null after the unknown-model
// line (and, for the polling, its stop).
const Model* chooseModel(const std::string& setting, ReadFor reader = ReadFor::Polling) {
  const Model* m = FindModel(setting);
  if (!m) {
    logger::Info("设置的计价秤:%s 不在可使用范围内\n", setting);
    if (auto h = currentHooks(); h.StopPolling && reader == ReadFor::Polling) h.StopPolling();
    return nullptr;
  }
  active.store(AdapterOf(m->Code));
  return m;
}

std::string lastWeightText() {
  auto h = currentHooks();
  return WeightText(h.LastWeight ? h.LastWeight() : 0.0f);
}

}  // namespace

std::span<const Model> Models() { return kModels; }

const Model* FindModel(std::string_view setting) {
  for (const auto& m : kModels) {
    if (m.Code == setting) return &m;
    for (std::string_view a : m.Accepted)
      if (!a.empty() && a == setting) return &m;
  }
  return nullptr;
}

void SetAdapter(std::string_view code, const BalanceFunc* adapter) {
  for (size_t i = 0; i < std::size(kModels); ++i)
    if (kModels[i].Code == code) replaced[i].store(adapter);
}

const BalanceFunc* AdapterOf(std::string_view code) {
  for (size_t i = 0; i < std::size(kModels); ++i)
    if (kModels[i].Code == code)
      if (const BalanceFunc* a = replaced[i].load()) return a;
  if (const BalanceFunc* a = SerialAdapter(code)) return a;
  if (const BalanceFunc* a = ServiceAdapter(code)) return a;
  return LibraryAdapter(code);
}

bool GetType() { return chooseModel(gfunc::CurPrintParams.Load()->weight_com_machine) != nullptr; }

const BalanceFunc* ActiveBalance() { return active.load(); }

std::string WeightText(float weight) { return gfunc::FloatText(weight); }

// A weight a line can take: finite and within kMaxWeight either way.
bool isWeight(float w) { return std::isfinite(w) && std::fabs(w) <= kMaxWeight; }

float ReadWeightField(std::string_view field) {
  const float w = gfunc::ToFloat32(gfunc::Loose(field));
  if (std::isnan(w)) return std::numeric_limits<float>::infinity();
  if (w != 0) return w;
  // A field reading 0 with a letter in it is no number ("1.2kg", "abc"; past a float's range,
  // "1e39", too).
  for (char c : field)
    if (std::isalpha(static_cast<unsigned char>(c))) return std::numeric_limits<float>::quiet_NaN();
  return w;
}

int64_t RequestWriteTimeout(size_t bytes, int baud) {
  const int64_t transfer =
      baud > 0 ? static_cast<int64_t>(bytes) * 10 * 1'000'000'000 / baud : int64_t(0);
  return transfer + 100'000'000;
}

Reading CollectRounds(serial::Port* port, const BalanceFunc& adapter,
                      std::chrono::milliseconds bound) {
  adapter.BeginReading();
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string collected;
  bool letters = false;  // the last round found letters where the weight belongs
  for (int round = 0; round < kRounds; ++round) {
    if (bound.count() > 0 && round > 0 && std::chrono::steady_clock::now() >= deadline) break;
    bool fresh = false;
    if (port) {
      uint8_t buf[kReadBuffer];
      auto got = port->Read(buf);
      if (got.ok() && got.value > 0) {
        collected.append(reinterpret_cast<char*>(buf), got.value);
        fresh = true;
      }
    } else {
      std::this_thread::sleep_for(kFirstByteWait);
    }
    BalanceData d = adapter.GetData(collected);
    if (d.GaveUp) break;
    // Letters where the weight belongs: the head of a frame still arriving can read so ("1.234K"
    // before its "G"), so only a collection the scale has stopped adding to is a garbled field.
    letters = std::isnan(d.Weight);
    if (letters) {
      if (!fresh) return {Reading::End::Garbled, ""};
      continue;
    }
    // A garbled field (999999, 1e38, nan) is no weight a cashier can sell by; the frame stays in
    // the collection, so asking again would find it again.
    if (!isWeight(d.Weight)) return {Reading::End::Garbled, ""};
    if (d.Weight > 0 || d.Ok) return {Reading::End::Weight, WeightText(d.Weight)};
  }
  if (letters) return {Reading::End::Garbled, ""};
  return {};
}

Reading ReadBalance(ReadFor reader) {
  auto s = gfunc::CurPrintParams.Load();
  if (int wait = gfunc::ToInt(gfunc::Loose(s->pos_getweight_sleep)); wait > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
  if (s->is_use_pcscaleapi && s->pc_scalestype.size() > 4) {
    std::function<PCReading()> pc;
    {
      std::lock_guard lock(hooksMu);
      pc = reader == ReadFor::Test ? pcTest : pcBalance;
    }
    PCReading r = pc ? pc() : PCReading{};
    if (!r.IsSuecess) return {Reading::End::PCFailed, ""};
    if (!isWeight(r.Net)) return {Reading::End::Garbled, ""};
    return {Reading::End::Weight, WeightText(r.Net)};
  }
  const Model* model = chooseModel(s->weight_com_machine, reader);
  if (!model) return {Reading::End::UnknownModel, ""};
  // This reading keeps the adapter its own choice found, whatever another reading publishes.
  const BalanceFunc* adapter = AdapterOf(model->Code);
  if (model->Via == Line::Tcp) return CollectRounds(nullptr, *adapter, kServiceReadingBound);
  if (model->Via != Line::Serial) return CollectRounds(nullptr, *adapter);

  serial::PortConfig config;
  config.Name = s->weight_com_port;
  config.Baud = gfunc::ToInt(gfunc::Loose(s->weight_com_bond));
  config.ReadTimeout = std::chrono::nanoseconds(kFirstByteWait).count();
  auto port = serial::OpenPort(config);
  if (!port.ok()) return {};
  // The port closes with its owner on every way out, an adapter's exception too.
  std::unique_ptr<serial::Port> open = std::move(port.value);
  if (!model->Request.empty()) {
    // A line that takes no bytes (a stalled adapter, a device that holds the line) must not hold
    // the reading: the request goes out within its transfer time, or there is no reading. Other
    // write failures are left to the rounds, as a scale may still send on its own.
    auto w = open->Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(model->Request.data()),
                                 model->Request.size()),
        RequestWriteTimeout(model->Request.size(), config.Baud));
    if (w.error == serial::kWriteTimedOut) {
      (void)open->Close();
      return {};
    }
  }
  Reading r = CollectRounds(open.get(), *adapter);
  (void)open->Close();
  return r;
}

std::string GetBalance() {
  Reading r = ReadBalance();
  if (r.end == Reading::End::UnknownModel || r.end == Reading::End::PCFailed ||
      r.end == Reading::End::Garbled)
    return lastWeightText();
  return r.Text;
}

std::string TestBalanceText() { return ReadBalance(ReadFor::Test).Text; }

model::ResultData BalanceTest() {
  std::string text = TestBalanceText();
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  if (text.empty()) return gfunc::ApiFormat("测试失败");
  return gfunc::ApiFormat(model::Json(text), "");
}

bool ClearZero() {
  const Model* m = FindModel(gfunc::CurPrintParams.Load()->weight_com_machine);
  return m && LibraryClearZero(m->Code);
}

bool SetTare() {
  const Model* m = FindModel(gfunc::CurPrintParams.Load()->weight_com_machine);
  return m && LibrarySetTare(m->Code);
}

void SetPollingHooks(PollingHooks h) {
  std::lock_guard lock(hooksMu);
  hooks = std::move(h);
}

void SetPCBalance(std::function<PCReading()> read, std::function<PCReading()> test) {
  std::lock_guard lock(hooksMu);
  pcBalance = std::move(read);
  pcTest = std::move(test);
}

}  // namespace zavropos::balancefatory
