// One pricing-scale reading per serial adapter: 50 GetData calls over a collection that grows by
// 128 noise bytes a round, the model's frame arriving last, as a reading over a chattering line
// at its worst. Prints the median and 99th percentile of a whole reading; the goal is a p99 under
// 1 ms for every adapter. PS1X is timed without the fixed 100 ms wait it makes before each look.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/run.h"
#include "tests/fakes/scales/scale_frames.h"
#include "zavropos/app/common/balancefatory/models.h"
#include "zavropos/app/common/balancefatory/serial_adapters.h"

using namespace zavropos;

namespace {

constexpr int kRounds = 50;
constexpr size_t kChunk = 128;

std::map<std::string, std::vector<double>> micros;

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The texts the adapter sees in one reading: noise growing by a chunk a round, then the frame.
std::vector<std::string> readingTexts(const std::string& frame) {
  std::mt19937 rng(7);
  const std::string noise = "abcdefhijlmnopqrstvwxyz ";
  std::vector<std::string> texts;
  std::string collected;
  for (int r = 0; r < kRounds; ++r) {
    if (r == kRounds - 1) {
      collected += frame;
    } else {
      for (size_t i = 0; i < kChunk; ++i) collected += noise[rng() % noise.size()];
    }
    texts.push_back(collected);
  }
  return texts;
}

void BM_Reading(benchmark::State& state, const fakes::ScaleFrame& f) {
  const std::vector<std::string> texts = readingTexts(f.frame);
  const balancefatory::BalanceFunc* a =
      f.code == "PS1X" ? nullptr : balancefatory::AdapterOf(f.code);
  auto& out = micros[std::string(f.code)];
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    float w = 0;
    for (const auto& t : texts) w += a ? a->GetData(t).Weight : balancefatory::PS1XFrame(t).Weight;
    benchmark::DoNotOptimize(w);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    out.push_back(s * 1e6);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (const auto& f : fakes::kScaleFrames) {
    benchmark::RegisterBenchmark(("BM_Reading/" + std::string(f.code)).c_str(),
                                 [&f](benchmark::State& s) { BM_Reading(s, f); })
        ->UseManualTime()
        ->Iterations(zavropos::bench::Iters(300))
        ->Unit(benchmark::kMicrosecond);
  }
  // OS2X prints each text it cannot read; that output is part of its cost but not of the report.
  std::fflush(stdout);
  int saved = ::dup(1);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  const int rc = zavropos::bench::RunBenchmarks();
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(null);
  ::close(saved);

  std::printf("\n%-16s %14s %14s\n", "adapter", "median (us)", "p99 (us)");
  bool within = true;
  for (const auto& f : fakes::kScaleFrames) {
    const auto& v = micros[std::string(f.code)];
    const double p99 = percentile(v, 0.99);
    within = within && p99 < 1000;
    std::printf("%-16s %14.1f %14.1f%s\n", std::string(f.code).c_str(), percentile(v, 0.5), p99,
                p99 < 1000 ? "" : "  OVER");
  }
  std::printf("every serial adapter's reading p99 %s the 1 ms goal\n", within ? "within" : "OVER");
  return rc;
}
