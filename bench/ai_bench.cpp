// The recognition's hot paths: the candidates of one recognition (10 codes looked up among
// 100,000 items, as the sale screen asks every time the weight rises), the item filter of the
// item sync over the whole catalogue, and the SF reader gathering a 4 MB frame from 64 KB reads.
// Prints the median and 99th percentile of each; the goals: candidates p99 under 5 ms, the sync's
// filter under 300 ms.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/catalogue.h"
#include "bench/run.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/ai/adapters.h"
#include "zavropos/app/initialize/ai/ai.h"
#include "zavropos/app/initialize/ai/sf_frames.h"

using namespace zavropos;

namespace {

std::map<std::string, std::vector<double>> micros;

double percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// A recognition program that names ten items at once and offers no pictures.
class TenCodes final : public ai::IAiBalance {
 public:
  ai::ResultData AiMatching() override {
    ai::Json list = ai::Json::array();
    for (int i = 0; i < 10; ++i)
      list.push_back({{"code", bench::ordinaryCode(bench::kScaleItems + i * 8999)}, {"name", ""}});
    return ai::ResultData::Ok(list);
  }
  ai::ResultData PluMatch(const std::vector<ai::PluInfo>&) override { return ai::ResultData::Ok(); }
  ai::ResultData AiMark(int32_t, const ai::PluInfo&, int32_t) override { return {}; }
  ai::ResultData CloseSdk() override { return {}; }
  ai::ResultData CorrectStudyData(const std::vector<ai::PluInfo>&) override { return {}; }
  ai::ResultData GetAiBalanceName() override { return {}; }
  ai::ResultData GetAiBalanceType() override { return {}; }
  ai::ResultData GetStudyData() override { return {}; }
  ai::ResultData GetVersion() override { return {}; }
  ai::ResultData Init() override { return {}; }
  ai::ResultData OpenSdk() override { return {}; }
  ai::ResultData RemovePluStudyData(const std::vector<ai::PluInfo>&) override { return {}; }
  ai::ResultData SetCameraArea() override { return {}; }
  ai::ResultData SetStudyData(const std::string&, const std::string&, int32_t) override {
    return {};
  }
  ai::ResultData StudyModeMark(const std::string&, const std::string&,
                               const std::vector<std::string>&) override {
    return {};
  }
  ai::ResultData StudyModeMatching() override { return {}; }
  ai::ResultData SyncItemInfo(const std::vector<model::TBdItemInfo>&) override { return {}; }
  ai::ResultData UnInit() override { return {}; }
};

template <class F>
void timed(benchmark::State& state, const char* name, F&& body) {
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    micros[name].push_back(s * 1e6);
  }
}

void BM_Candidates(benchmark::State& state) {
  timed(state, "candidates", [] {
    ai::ResultData r = ai::AiMatching();
    if (r.Code != 200 || r.Data.size() != 10) std::abort();
  });
}

void BM_SyncFilter(benchmark::State& state, const std::vector<model::TBdItemInfo>& items) {
  timed(state, "sync filter", [&] { benchmark::DoNotOptimize(ai::SyncFilter(items).size()); });
}

void BM_SfReader(benchmark::State& state) {
  const std::string frame = ai::Frame("{\"cmd\":204,\"img\":\"" + std::string(4 << 20, 'A') + "\"}");
  timed(state, "sf 4MB frame", [&] {
    ai::SfFrames reader;
    for (size_t at = 0; at < frame.size(); at += 65536) {
      reader.Feed(std::string_view(frame).substr(at, 65536));
      if (auto f = reader.Next()) benchmark::DoNotOptimize(f->size());
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / ("ai_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  gvar::InitGlobals(dir.string());
  logger::SetConsoleEcho(false);
  db::SetItemDb(bench::MakeCatalogue(dir / "item.db"));
  gvar::CurBranchNo.Set("0001");
  ai::SetAdapterForTest(std::make_shared<TenCodes>(), "YY");
  std::vector<model::TBdItemInfo> items(bench::kItems);
  for (int i = 0; i < bench::kItems; ++i) {
    items[i].ItemNo = i < bench::kScaleItems ? std::to_string(10000 + i) : bench::ordinaryCode(i);
    items[i].ItemClsno = i % 2 ? "0101" : "0201";
    items[i].MeasureFlag = i < bench::kScaleItems ? "1" : "0";
  }
  benchmark::RegisterBenchmark("BM_Candidates", BM_Candidates)
      ->UseManualTime()
      ->Iterations(bench::Iters(500))
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_SyncFilter",
                               [&](benchmark::State& s) { BM_SyncFilter(s, items); })
      ->UseManualTime()
      ->Iterations(bench::Iters(30))
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_SfReader", BM_SfReader)
      ->UseManualTime()
      ->Iterations(bench::Iters(30))
      ->Unit(benchmark::kMillisecond);
  const int rc = bench::RunBenchmarks();
  std::printf("\n%-16s %14s %14s\n", "path", "median (us)", "p99 (us)");
  for (const auto& [name, v] : micros)
    std::printf("%-16s %14.1f %14.1f\n", name.c_str(), percentile(v, 0.5), percentile(v, 0.99));
  std::printf("candidates p99 %s the 5 ms goal\n",
              percentile(micros["candidates"], 0.99) < 5000 ? "within" : "OVER");
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
  return rc;
}
