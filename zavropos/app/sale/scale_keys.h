// The sale screen's scale: the weight the polling task keeps, the two background tasks of the
// screen (the polling of the scale and the AI matching) and their end.
#pragma once

#include <atomic>
#include <string>

namespace zavropos::sale {

// The latest weight (3 decimals) and whether it equals the three readings before it; written by
// the polling task only.
inline std::atomic<float> ScaleWeight{0};
inline std::atomic<bool> ScaleStable{false};
// The tare the PC scale reported with the latest reading.
inline std::atomic<float> ScaleTare{0};
// A scale is configured (the print parameters' is_use_pcscaleapi, which also holds when
// pc_scalestype or weight_com_machine names a model); taken by InitSale.
inline std::atomic<bool> ScaleConfigured{false};
// The scale tasks are to end: set at the program's end, by the exit key and when the reader finds
// the configured model unknown; cleared by InitSale.
inline std::atomic<bool> StopScaleTasks{false};

// The scale start-up trace: set by InitSale just before it starts the polling, cleared once the
// first weight has reached the page; while set, the scale code writes its "DisplayWgt：" lines.
inline std::atomic<bool> WeightDisplayTrace{false};

// Sets StopScaleTasks and wakes both tasks from their wait, so they end at once.
void StopScaleTasksNow();

// Ends both tasks and waits for them (the program's end).
void EndScaleTasks();

// Whether the polling or the matching task runs.
bool ScalePollingRunning();
bool ScaleMatchingRunning();

// The configuration a polling task started with: kind "1" and the pc_scalestype text for a PC
// scale, "0" and the weight_com_machine text for a pricing scale, "" when neither names a model.
struct PolledScale {
  std::string kind, model;
};

// Whether the current print parameters still name the scale the task started with.
bool ScaleSettingUnchanged(const PolledScale& started);

// One tick of the matching task with the weight remembered at the tick before: whether the task
// goes on. `failed` (when given) tells whether the recognition failed, after which the task waits
// longer; a failure is logged once until it changes.
bool MatchTick(float& remembered, bool* failed = nullptr);

}  // namespace zavropos::sale
