// The model registry of the pricing scales as data (each accepted value of weight_com_machine,
// its adapter and the request the reader writes), and the reader's rounds over an open port, which
// the tests and the benchmark reach directly.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/serial/serial.h"
#include "zavropos/app/common/balancefatory/balancefatory.h"

namespace zavropos::balancefatory {

// How the reader reaches a model: its serial line, its vendor library or a local service.
enum class Line { Serial, Library, Tcp };

struct Model {
  std::string_view Code;         // the adapter's name, also an accepted value
  std::string_view Accepted[3];  // further accepted values ("" ends the list)
  std::string_view Request;      // bytes written at the start of a reading; "" none
  Line Via = Line::Serial;
};

// Every model, in the registry's order.
std::span<const Model> Models();
// The model whose code or accepted value equals the setting byte for byte; null when none.
const Model* FindModel(std::string_view setting);
// The adapter of a model code; null for an unknown code.
const BalanceFunc* AdapterOf(std::string_view code);

// Puts an adapter in place of a model's own (the vendor libraries' adapters replace the
// stand-ins that read nothing; tests put theirs). Null puts the model's own back; an unknown code
// changes nothing. Thread-safe; a reading already running keeps the adapter it chose.
void SetAdapter(std::string_view code, const BalanceFunc* adapter);

// A serial scale's weight field as a number: ToFloat32 of it, except that a field which reads as
// no number but holds a letter ("abcdef", "1.2kg") is NaN, the mark of a field that is no weight
// at all, and a field reading "nan" is +infinity (garbled like any other out-of-range field).
float ReadWeightField(std::string_view field);

// The rounds of one reading: at most 50 reads of up to 128 bytes (none when `port` is null, with
// a pause of 100 ms in their place), each followed by GetData over everything collected. A
// positive weight or Ok ends it with the weight; a weight that is infinite or past kMaxWeight
// ends it with End::Garbled; a NaN weight (letters where the weight belongs) ends it with
// End::Garbled once a round brings no new bytes (at once without a port), while a frame still
// arriving goes on being read; an adapter that gave up, or the `bound` (when not zero) running
// out before a round, ends it with End::None; so do 50 rounds without a weight, unless the last
// of them was a NaN weight (End::Garbled). Exceptions pass through.
Reading CollectRounds(serial::Port* port, const BalanceFunc& adapter,
                      std::chrono::milliseconds bound = std::chrono::milliseconds(0));

// How long writing `bytes` bytes at `baud` may take: their transfer time (ten bits a byte) and
// 100 ms, in nanoseconds.
int64_t RequestWriteTimeout(size_t bytes, int baud);

// The shortest decimal text of a weight, as the reader answers it.
std::string WeightText(float weight);

}  // namespace zavropos::balancefatory
