// The pricing-scale reader: the adapter interface of the scale models, the registry that picks
// the adapter of the configured model, one weight reading over the scale's serial port (or its
// library or local weighing service), and the scale test of the main bound object. Settings come
// from the loaded print parameters at every reading; nothing is held between readings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "zavropos/app/common/model/result_data.h"

namespace zavropos::balancefatory {

// What an adapter found in the text: the weight in kilograms, a status text (never shown) and
// whether the reading must be taken even when the weight is zero or negative.
struct BalanceData {
  float Weight = 0;
  std::string Msg;
  bool Ok = false;
  // The source did not answer at all (a weighing service that refused, or did not connect or
  // answer in time): the reading ends at once without a weight instead of asking again.
  bool GaveUp = false;
};

// The largest weight a line takes, in kilograms. A reading beyond it (either sign), or one that is
// no finite number, is a garbled field and no weight.
inline constexpr float kMaxWeight = 999.999f;

// One scale model family. Adapters keep no state; GetData sees every byte the scale sent since
// the port was opened for this reading (library and TCP models ignore it). Never throws for any
// input text.
class BalanceFunc {
 public:
  virtual ~BalanceFunc() = default;
  virtual BalanceData GetData(std::string_view text) const = 0;
  // Called once at the start of every reading that uses the adapter (a library model writes the
  // Error line of a library that cannot serve here, not on each of the reading's rounds).
  virtual void BeginReading() const {}
};

// Whether weight_com_machine names a known model (byte for byte); on a match the model's adapter
// becomes ActiveBalance. Otherwise writes the Info line "设置的计价秤:%s 不在可使用范围内", asks
// the polling to stop (SetPollingHooks) and leaves ActiveBalance as it was.
bool GetType();

// The adapter the last recognising GetType published; null before any.
const BalanceFunc* ActiveBalance();

// How one reading ended.
struct Reading {
  enum class End {
    Weight,        // Text holds the weight read
    None,          // no weight: the port did not open, the request could not be written in time,
                   // the weighing service gave up, or 50 rounds found none
    UnknownModel,  // the configured model is not in the registry
    PCFailed,      // the PC scale gave no reading
    Garbled,       // the scale sent a field that is no weight (not finite, or past kMaxWeight)
  };
  End end = End::None;
  std::string Text;  // the weight as the shortest decimal text of a float; "" unless Weight
};

// Who reads: the sale screen's polling, or a scale test. A test reads the PC model it tests
// (SetPCBalance's test reading) and never asks the polling to stop.
enum class ReadFor { Polling, Test };

// One reading with the current settings: waits pos_getweight_sleep ms, hands over to the PC scale
// when one is configured, else opens weight_com_port at weight_com_bond, writes the model's
// request (within its transfer time and 100 ms; a write that times out ends the reading with
// End::None) and collects at most 50 reads (each waiting at most 100 ms for its first byte) until
// the adapter gives a positive weight or sets Ok. The weighing-service models end at once when the
// service gives up and after about 5 s in all. The port is closed on every way out; a port that
// cannot be opened (missing, busy, a line speed the system lacks) gives End::None.
Reading ReadBalance(ReadFor reader = ReadFor::Polling);

// The reading as the sale screen's polling takes it: the weight text; the last weight shown
// (SetPollingHooks) for an unknown model, a failed PC reading or a garbled field; "" when no
// weight was read.
std::string GetBalance();

// The reading as a scale test takes it: the weight text, or "" when no scale sent a weight (an
// unknown model, a failed PC reading and a garbled field too, so a test never shows an old weight
// as success).
std::string TestBalanceText();

// Reads with TestBalanceText, prints the text as a line on standard output and answers
// {400, "测试失败"} for "" and {200, "success", text} otherwise.
model::ResultData BalanceTest();

// The zero and tare keys on the configured pricing scale (weight_com_machine): whether a library
// call ran; false for every model without that call or whose library cannot serve.
bool ClearZero();
bool SetTare();

// What the reader needs of the sale screen's polling: the last weight it showed (in kilograms, as
// the reader gave it), and the way to stop it when the model is unknown. Unset: 0 and nothing.
// Thread-safe.
struct PollingHooks {
  std::function<float()> LastWeight;
  std::function<void()> StopPolling;
};
void SetPollingHooks(PollingHooks hooks);

// The PC scale's reading: success and the net weight; `read` reads the model the sale screen
// chose, `test` chooses, initialises and reads the model pc_scalestype names for a scale test.
// Until the PC-scale framework installs its own, every PC reading fails.
struct PCReading {
  bool IsSuecess = false;
  float Net = 0;
};
void SetPCBalance(std::function<PCReading()> read, std::function<PCReading()> test = nullptr);

// Where the local weighing services listen: ACS_L on `acsPort`, the DIBAL models on `dibalPort`.
struct WeighingServices {
  std::string Host = "127.0.0.1";
  int AcsPort = 1688;
  int DibalPort = 9090;
};
void SetWeighingServices(WeighingServices services);
WeighingServices GetWeighingServices();

}  // namespace zavropos::balancefatory
