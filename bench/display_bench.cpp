// The customer display's envelope for a bill of 300 lines: sealing it at the till (JSON, AES, RSA),
// opening and parsing it at the display, and one whole call over loopback to a display service
// that opens and parses it. Repetitions give the median and the p99 against the goals: 5 ms for
// sealing and for opening, 10 ms for one call.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "bench/measure.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/initialize/oriaView/envelope.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"
#include "zavropos/app/initialize/oriaView/link.h"
#include "zavropos/app/initialize/oriaView/rpc.h"

namespace {

using namespace zavropos;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Times three stages of one envelope: sealing it, opening it, and sending it through a running
// server that opens it. main makes the key pair and sealedBill before the benchmarks run, because
// the opening and call benchmarks only read them. Each benchmark appends one duration per
// iteration to its own vector, and main reduces the vectors to median and p99 after the run.
std::string privateKey, publicKey, sealedBill;
std::vector<double> sealMicros, openMicros, callMicros;

// Quantities cycle through 1, 2 and 3, so three lines cost 12.5 + 25 + 37.5 = 75 and the whole
// bill 7500. These amounts are exact in binary floating point, so the total gathers no rounding
// error.
model::SaleData bill300() {
  model::SaleData bill;
  for (int i = 0; i < 300; ++i) {
    model::SaleFlow l;
    l.ItemNo = std::to_string(100000 + i);
    l.ItemName = "商品名称较长的一件货品" + std::to_string(i);
    l.SaleQnty = 1 + static_cast<float>(i % 3);
    l.SalePrice = 12.5f;
    l.VipPrice = 11.8f;
    l.SaleMoney = l.SaleQnty * l.SalePrice;
    bill.TotalAmt += l.SaleMoney;
    bill.SaleList.push_back(l);
  }
  // Zero-based index of the last of the 300 lines.
  bill.RowIndex = 299;
  return bill;
}

void BM_Seal(benchmark::State& state) {
  const model::SaleData bill = bill300();
  for (auto _ : state) {
    const auto t = Clock::now();
    // Two JSON passes fall inside the timed span: the payload becomes text before encryption, and
    // the envelope that Encrypt returns becomes text afterwards. Building the bill stays outside.
    std::string text = model::ToJsonText(
        oriaView::Encrypt(model::ToJsonText(oriaView::BillPayload(bill, 2, true)), publicKey));
    sealMicros.push_back(bench::Micros(Clock::now() - t));
    benchmark::DoNotOptimize(text);
  }
}
// With a fixed iteration count the library makes no trial runs, whose samples would otherwise land
// in the same vector.
BENCHMARK(BM_Seal)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_OpenAndParse(benchmark::State& state) {
  for (auto _ : state) {
    const auto t = Clock::now();
    oriaView::SellListData bill;
    Status st = model::FromJsonText(oriaView::Decrypt(sealedBill, privateKey), bill);
    openMicros.push_back(bench::Micros(Clock::now() - t));
    // Checked after the clock has been read, so the check is not in the sample. The line count
    // also catches text that parses but does not carry the whole bill.
    if (!st.ok() || bill.SellList.size() != 300) state.SkipWithError("the envelope did not open");
  }
}
BENCHMARK(BM_OpenAndParse)->Unit(benchmark::kMicrosecond)->Iterations(300);

void BM_Call(benchmark::State& state) {
  const std::string secret(64, 'a');
  // The handler does the same work as BM_OpenAndParse, so the difference between the two results
  // is the cost of the call itself. It answers an empty string on success and the error text
  // otherwise.
  oriaView::SubServer server(
      [](const std::string&, const std::string& arg) {
        oriaView::SellListData bill;
        Status st = model::FromJsonText(oriaView::Decrypt(arg, privateKey), bill);
        return st.ok() ? std::string() : st.message();
      },
      [secret] { return secret; });
  // Port 0 lets the system pick a free port; the client learns the real one from server.Port().
  if (!server.Listen(0).ok()) {
    state.SkipWithError("no port");
    return;
  }
  std::thread serving([&] { server.Serve(); });
  {
    // Connected once, before the loop, so the samples hold calls and no connection set-up. The
    // enclosing block destroys the client before the server is stopped.
    auto client =
        oriaView::SubClient::Connect(std::to_string(server.Port()), std::chrono::seconds(1), secret);
    for (auto _ : state) {
      const auto t = Clock::now();
      // A failed connection is turned into a failed result, so the check below reports both kinds
      // of failure and the client is dereferenced only when it exists.
      auto r = client.ok()
                   ? (*client)->Call("Sub.SendSellData", sealedBill, std::chrono::seconds(2))
                   : Result<std::string>(client.status());
      callMicros.push_back(bench::Micros(Clock::now() - t));
      if (!r.ok()) state.SkipWithError(r.status().message().c_str());
    }
  }
  // Stop has to precede join, which waits until Serve returns on the other thread.
  server.Stop();
  serving.join();
}
BENCHMARK(BM_Call)->Unit(benchmark::kMicrosecond)->Iterations(300);

// Samples are in microseconds and the goal in milliseconds: a p99 of 4200 becomes 4.2 and is
// within 5. A p99 equal to the goal counts as outside.
void report(const char* what, const std::vector<double>& micros, double goalMs) {
  const double p99 = bench::Percentile(micros, 0.99) / 1000;
  std::printf("%s: median %.2f ms, p99 %.2f ms: %s the %.0f ms goal\n", what,
              bench::Percentile(micros, 0.5) / 1000, p99, p99 < goalMs ? "within" : "OUTSIDE",
              goalMs);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path dir =
      fs::temp_directory_path() / ("zavro_display_bench_" + std::to_string(::getpid()));
  bench::StartIn(dir);
  privateKey = *oriaView::EnsureDisplayKey(dir.string() + "/");
  publicKey = *oriaView::PublicKeyOf(privateKey);
  // Built with the same payload arguments as in BM_Seal, so the other two benchmarks open what
  // that one produces.
  sealedBill = model::ToJsonText(
      oriaView::Encrypt(model::ToJsonText(oriaView::BillPayload(bill300(), 2, true)), publicKey));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  report("sealing a 300-line bill", sealMicros, 5);
  report("opening and parsing it", openMicros, 5);
  report("one call over loopback", callMicros, 10);
  fs::remove_all(dir);
  return 0;
}
