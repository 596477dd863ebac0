// Cost of formatting and appending one log line.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/run.h"
#include "zavropos/app/common/utils/logger/logger.h"

using namespace zavropos;

static void BM_FormatLine(benchmark::State& state) {
  for (auto _ : state) {
    auto s = logger::Format("item %s qty %v amount %.2f", "6901234567890", 2.5f, 19.99);
    // Marks the otherwise unused string as needed, so that the optimizer can't drop the formatting
    // from the loop.
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_FormatLine);

static void BM_InfoLine(benchmark::State& state) {
  auto dir = std::filesystem::temp_directory_path() / "zavro_logger_bench";
  logger::SetLogDir(dir.string());
  logger::SetConsoleEcho(false);
  for (auto _ : state) logger::Info("item %s qty %v", "6901234567890", 2.5f);
  // The library stops its clock when the loop ends, so deleting the log folder isn't part of the
  // figure.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InfoLine);

ZAVRO_BENCH_MAIN();
