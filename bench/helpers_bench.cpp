// Throughput of unpacking a downloaded archive and of digesting it: a 50 MB archive made here
// from five 10 MB files of data that does not compress (as packed database pages nearly do not).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run.h"
#include "zavropos/app/common/utils/fileMD5/fileMD5.h"
#include "zavropos/app/common/utils/zip/zip.h"

namespace fs = std::filesystem;
using namespace zavropos;

namespace {

// Measures extraction and digesting on one archive that both benchmarks share. The fixture writes
// the source files and zips them on first use, then removes its folder when the program exits.
// Each benchmark reports bytes per second, but on a different base: unpacked bytes for extraction,
// archive bytes for the digest.
constexpr size_t kFileBytes = 10 << 20;
constexpr int kFiles = 5;

// Fills the file from a xorshift generator, so the same seed gives the same bytes in every run.
// The seed must not be zero: shifts and XORs of zero stay zero, and the file would then compress
// to almost nothing.
void writeDataFile(const fs::path& path, uint64_t seed) {
  std::vector<uint64_t> words(kFileBytes / sizeof(uint64_t));
  uint64_t x = seed;
  for (auto& w : words) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    w = x;
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(words.data()),
             static_cast<std::streamsize>(words.size() * sizeof(uint64_t)));
}

struct Fixture {
  fs::path dir = fs::temp_directory_path() / "zavro_helpers_bench";
  fs::path archive = dir / "tables.zip";
  uint64_t unpackedBytes = 0;

  Fixture() {
    fs::remove_all(dir);
    fs::create_directories(dir / "src");
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
      fs::path p = dir / "src" / ("t_bd_table_" + std::to_string(i) + ".db");
      // Adding the index gives each file its own seed, so no file repeats another's data.
      writeDataFile(p, 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(i));
      unpackedBytes += fs::file_size(p);
      files.push_back(p.string());
    }
    Status st = zip::ZipFiles(files, archive.string());
    if (!st.ok()) std::fprintf(stderr, "cannot make the archive: %s\n", st.message().c_str());
  }
  ~Fixture() { fs::remove_all(dir); }
};

Fixture& fixture() {
  // Built by whichever benchmark runs first, before its timed loop starts.
  static Fixture f;
  return f;
}

void BM_UnZip(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path out = f.dir / "out";
  for (auto _ : state) {
    // Each extraction starts from a folder holding nothing but a new copy of the archive, as UnZip
    // takes a folder and a file name in it. The clearing and copying are kept out of the timing.
    state.PauseTiming();
    fs::remove_all(out);
    fs::create_directories(out);
    fs::copy_file(f.archive, out / "tables.zip");
    state.ResumeTiming();
    Status st = zip::UnZip(out.string(), "tables.zip");
    if (!st.ok()) {
      state.SkipWithError(st.message().c_str());
      break;
    }
  }
  // Five files of 10,485,760 bytes make 52,428,800 bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.unpackedBytes));
}
BENCHMARK(BM_UnZip)->Unit(benchmark::kMillisecond);

void BM_FileMD5(benchmark::State& state) {
  Fixture& f = fixture();
  const auto size = static_cast<int64_t>(fs::file_size(f.archive));
  for (auto _ : state) {
    auto digest = fileMD5::FileMD5(f.archive.string());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_FileMD5)->Unit(benchmark::kMillisecond);

}  // namespace

ZAVRO_BENCH_MAIN();
