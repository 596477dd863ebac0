// How every benchmark program runs and ends: its registered benchmarks through a console
// reporter that notices a benchmark ending with an error, so that the program then exits with
// status 1 instead of printing a figure nobody has measured; and the quick mode
// (ZAVRO_BENCH_QUICK=1) in which the fixed iteration counts shrink to a few, so that CI runs every
// benchmark once and a broken one fails it.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace zavropos::bench {

// Set by ZAVRO_BENCH_QUICK to anything but empty or "0".
inline bool Quick() {
  const char* q = std::getenv("ZAVRO_BENCH_QUICK");
  return q && *q && std::string(q) != "0";
}

// `n` iterations, or a few in the quick mode.
inline int Iters(int n) { return Quick() ? std::min(n, 3) : n; }

// `full` normally, `quick` in the quick mode (sizes of the data a benchmark builds first).
inline int Sized(int full, int quick) { return Quick() ? quick : full; }

class CheckedReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (!r.error_occurred) continue;
      ++failed_;
      std::fprintf(stderr, "benchmark %s failed: %s\n", r.benchmark_name().c_str(),
                   r.error_message.c_str());
    }
  }
  int failed() const { return failed_; }

 private:
  int failed_ = 0;
};

// Runs the benchmarks named on the command line (all by default) with `reporter`; the exit
// status of the program: 0, or 1 when one of them ended with an error.
inline int RunBenchmarks(CheckedReporter& reporter) {
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (reporter.failed() > 0) {
    std::fprintf(stderr, "%d benchmark(s) failed\n", reporter.failed());
    return 1;
  }
  return 0;
}

inline int RunBenchmarks() {
  CheckedReporter reporter;
  return RunBenchmarks(reporter);
}

}  // namespace zavropos::bench

// The main of a benchmark program without set-up of its own.
#define ZAVRO_BENCH_MAIN()                   \
  int main(int argc, char** argv) {          \
    benchmark::Initialize(&argc, argv);      \
    return zavropos::bench::RunBenchmarks(); \
  }                                          \
  int main(int, char**)
