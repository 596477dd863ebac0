// The run command's receipt printer and drawer: a pseudo-terminal whose bytes are written, read as
// GB18030 and turned into UTF-8, to the file named by --output (what a cashier would see on paper,
// with the printer's command bytes left as they come). With --workdir it names the printer in the
// till's working folder before the till starts: config.json "SerialPorts" maps COM2 to the
// terminal, and pos.json's till parameters get COM2 as printer and drawer port unless ports are set
// there already. Prints "printer: <device>" and runs until it is stopped.
#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/till_files.h"

namespace {

namespace fakes = zavropos::fakes;

volatile std::sig_atomic_t stopped = 0;

bool nameThePrinter(const std::string& dir, const std::string& device) {
  auto config = fakes::ReadTillJson(dir + "/config.json");
  config["SerialPorts"]["COM2"] = device;
  auto pos = fakes::ReadTillJson(dir + "/pos.json");
  if (!pos["pos"].is_object()) pos["pos"] = nlohmann::ordered_json::object();
  auto& p = pos["pos"];
  for (const char* key : {"PrinterPort", "drawer"}) {
    std::string port = p.value(key, "");
    if (port.empty() || port == "NONE") p[key] = "COM2";
  }
  if (p.value("PrinterName", "").empty()) p["PrinterName"] = "POS58";
  return fakes::WriteTillJson(dir + "/config.json", config) &&
         fakes::WriteTillJson(dir + "/pos.json", pos);
}

// The bytes as UTF-8, read as GB18030; what does not convert is skipped.
std::string utf8(const std::string& gb) {
  iconv_t cd = iconv_open("UTF-8//IGNORE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return gb;
  std::string out(gb.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(gb.data());
  size_t inLeft = gb.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
      if (errno == EILSEQ) {
        ++in;
        --inLeft;
        continue;
      }
      break;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output = "printer-output.txt", workdir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--output") == 0) output = argv[i + 1];
    if (std::strcmp(argv[i], "--workdir") == 0) workdir = argv[i + 1];
  }
  std::signal(SIGTERM, [](int) { stopped = 1; });
  std::signal(SIGINT, [](int) { stopped = 1; });
  int master = -1, slave = -1;
  char name[128] = {};
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
    std::perror("printer: openpty");
    return 1;
  }
  // The terminal end stays open here too, so the printer's side reads no hang-up between jobs.
  if (!workdir.empty() && !nameThePrinter(workdir, name)) {
    std::fprintf(stderr, "printer: cannot write the settings in %s\n", workdir.c_str());
    return 1;
  }
  std::printf("printer: %s\n", name);
  std::fflush(stdout);
  std::string pending;
  while (!stopped) {
    struct pollfd pfd {master, POLLIN, 0};
    if (::poll(&pfd, 1, 200) <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) continue;
    pending.append(buf, static_cast<size_t>(n));
    // A whole line at a time, so a character is never cut between two reads.
    size_t end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    std::ofstream(output, std::ios::app | std::ios::binary) << utf8(pending.substr(0, end + 1));
    pending.erase(0, end + 1);
  }
  ::close(slave);
  ::close(master);
  return 0;
}
