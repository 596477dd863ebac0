// The back-office fake as a program: serves the start-up and login endpoints on 127.0.0.1 with
// the sample branch and tills, prints its base address on the first line of standard output, and
// runs until it is told to stop (SIGINT, SIGTERM).
//
//   fake_backoffice [--port N] [--forward http://127.0.0.1:M/]
//
// --forward passes every other path on to another fake, so one address serves them all.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fakes/backoffice_login.h"

namespace {

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string forward;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--forward") == 0 && i + 1 < argc) {
      forward = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--port N] [--forward URL]\n", argv[0]);
      return 2;
    }
  }
  zavropos::fakes::FakeBackofficeLogin office;
  office.SetTills({
      {"0001", "样例门店", "1001", "一号收银台", "0"},
      {"0001", "样例门店", "1002", "二号收银台", "1"},
      {"0002", "样例分店", "2001", "分店收银台", "2"},
  });
  if (!forward.empty()) office.ForwardOthersTo(forward);
  office.Start(port);
  if (office.Port() <= 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", office.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  office.Stop();
  return 0;
}
