// A back office serving the sample store on loopback, for a till started on its own: prints its
// address (the till's ServiceUrl) and serves until it is interrupted. `--items N` makes the store
// N items large.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "tests/fakes/sample_store.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  using namespace zavropos::fakes;
  SampleStore store;
  for (int i = 1; i < argc; ++i) {
    const char* end = nullptr;
    if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      end = text + std::strlen(text);
      auto [at, ec] = std::from_chars(text, end, store.items);
      if (ec == std::errc() && at == end && store.items > 0 && store.items <= 1000000) continue;
    }
    std::fprintf(stderr, "usage: %s [--items N]  (N from 1 to 1000000)\n", argv[0]);
    return 2;
  }
  BaseDataCatalogue catalogue(store.branchNo, store.posId);
  store.Fill(catalogue);
  FakeBackofficeExchange fake;
  catalogue.Install(fake);
  // The connection test of the back office, so the till counts itself online.
  fake.SetFile("/api/ZavroPos/TestConnection", "true");
  // The stock query answers the sample stock whatever is asked.
  fake.SetNameReply("api/ZavroPos/GetStockQueryByKey", 200, store.StockListJson());
  // The online orders: one of every tab, whatever period is asked.
  fake.SetNameReply("api/ZavroPos/GetWOrderNewByWhere", 200, store.OrderRowsJson());
  // The stored-value limit check and the back office's records of card payments and reversals.
  for (const char* path :
       {"api/ZavroPos/IsLimit", "api/ZavroPos/SavCardPlusAmtBySpecial",
        "api/ZavroPos/SavCardAddAmtBySpecial", "api/ZavroPos/SavCardRerutnAddAmtBySpecial"})
    fake.SetNameReply(path, 200, R"({"success":true,"message":"","Result":null})");
  fake.Start();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", fake.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fake.Stop();
  return 0;
}
