// A back office serving the sample store on loopback, for a till started on its own: prints its
// address (the till's ServiceUrl) and serves until it is interrupted.
#include <csignal>
#include <cstdio>
#include <thread>

#include "tests/fakes/sample_store.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }
}  // namespace

int main() {
  using namespace zavropos::fakes;
  SampleStore store;
  BaseDataCatalogue catalogue(store.branchNo, store.posId);
  store.Fill(catalogue);
  FakeBackofficeExchange fake;
  catalogue.Install(fake);
  // The connection test of the back office, so the till counts itself online.
  fake.SetFile("/api/ZavroPos/TestConnection", "true");
  fake.Start();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", fake.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fake.Stop();
  return 0;
}
