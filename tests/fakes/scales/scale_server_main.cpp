// The run command's pricing scale: an ACS15 scale on a pseudo-terminal that weighs what the file
// named by --weight-file says (kilograms as text; a missing or unreadable file weighs 0). With
// --workdir it names the scale in the till's working folder before the till starts: config.json
// "SerialPorts" maps COM1 to the terminal, and pos.json's till parameters get the ACS15 model on
// COM1 at 9600 baud unless a scale model is set there already. Prints "scale: <device>" and runs
// until it is stopped.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "tests/fakes/scales/pty_scale.h"
#include "tests/fakes/scales/scale_frames.h"
#include "tests/fakes/till_files.h"

namespace {

namespace fakes = zavropos::fakes;

volatile std::sig_atomic_t stopped = 0;

float weightIn(const std::string& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  try {
    size_t used = 0;
    float kg = std::stof(text, &used);
    return used > 0 ? kg : 0.0f;
  } catch (...) {
    return 0.0f;
  }
}

bool nameTheScale(const std::string& dir, const std::string& device) {
  auto config = fakes::ReadTillJson(dir + "/config.json");
  config["SerialPorts"]["COM1"] = device;
  auto pos = fakes::ReadTillJson(dir + "/pos.json");
  if (!pos["pos"].is_object()) pos["pos"] = nlohmann::ordered_json::object();
  auto& p = pos["pos"];
  std::string model = p.value("weight_com_machine", "");
  if (model.empty() || model == "NONE") {
    p["weight_com_machine"] = "ACS15";
    p["weight_com_port"] = "COM1";
    p["weight_com_bond"] = "9600";
  }
  return fakes::WriteTillJson(dir + "/config.json", config) &&
         fakes::WriteTillJson(dir + "/pos.json", pos);
}

}  // namespace

int main(int argc, char** argv) {
  std::string weightFile = "scale-weight", workdir;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--weight-file") == 0) weightFile = argv[i + 1];
    if (std::strcmp(argv[i], "--workdir") == 0) workdir = argv[i + 1];
  }
  std::signal(SIGTERM, [](int) { stopped = 1; });
  std::signal(SIGINT, [](int) { stopped = 1; });
  zavropos::fakes::PtyScale scale;
  scale.AnswerWith("a", [weightFile] {
    return std::vector<std::string>{zavropos::fakes::Acs15Frame(weightIn(weightFile))};
  });
  if (!workdir.empty() && !nameTheScale(workdir, scale.Path())) {
    std::fprintf(stderr, "scale: cannot write the settings in %s\n", workdir.c_str());
    return 1;
  }
  std::printf("scale: %s\n", scale.Path().c_str());
  std::fflush(stdout);
  while (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return 0;
}
