// The run command's pricing scale: an ACS15 scale on a pseudo-terminal that weighs what the file
// named by --weight-file says (kilograms as text; a missing or unreadable file weighs 0). With
// --workdir it names the scale in the till's working folder before the till starts: config.json
// "SerialPorts" maps COM1 to the terminal, and pos.json's till parameters get the ACS15 model on
// COM1 at 9600 baud unless a scale model is set there already. With --model ADSA it is a
// 耐克斯ADS-A PC scale instead, mapped as COM2 and named in pc_scalestype. With --received FILE
// every byte the till has written to it is kept in FILE as upper-case hexadecimal pairs joined by
// blanks. Prints "scale: <device>" and runs until it is stopped.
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

// The ADS-A frame of `kg`: the tare field, a status byte (bit 7: flags valid, bit 0: stable) and
// the weight field at byte offset 15.
std::string adsaFrame(float kg) {
  char weight[16];
  std::snprintf(weight, sizeof weight, "%06.3f", kg < 0 ? 0.0 : static_cast<double>(kg));
  std::string frame = std::string("\x01x0000.000xxx\x81x", 15) + std::string(weight).substr(0, 6);
  return frame + "xxxxx";
}

std::string hexOf(const std::string& bytes) {
  std::string out;
  char pair[4];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", c);
    if (!out.empty()) out += ' ';
    out += pair;
  }
  return out;
}

bool nameTheScale(const std::string& dir, const std::string& device, const std::string& model) {
  auto config = fakes::ReadTillJson(dir + "/config.json");
  auto pos = fakes::ReadTillJson(dir + "/pos.json");
  if (!pos["pos"].is_object()) pos["pos"] = nlohmann::ordered_json::object();
  auto& p = pos["pos"];
  if (model == "ADSA") {
    config["SerialPorts"]["COM2"] = device;
    p["pc_scalestype"] = "耐克斯ADS-A";
  } else {
    config["SerialPorts"]["COM1"] = device;
    std::string set = p.value("weight_com_machine", "");
    if (set.empty() || set == "NONE") {
      p["weight_com_machine"] = "ACS15";
      p["weight_com_port"] = "COM1";
      p["weight_com_bond"] = "9600";
    }
  }
  return fakes::WriteTillJson(dir + "/config.json", config) &&
         fakes::WriteTillJson(dir + "/pos.json", pos);
}

}  // namespace

int main(int argc, char** argv) {
  std::string weightFile = "scale-weight", workdir, model = "ACS15", receivedFile;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--weight-file") == 0) weightFile = argv[i + 1];
    if (std::strcmp(argv[i], "--workdir") == 0) workdir = argv[i + 1];
    if (std::strcmp(argv[i], "--model") == 0) model = argv[i + 1];
    if (std::strcmp(argv[i], "--received") == 0) receivedFile = argv[i + 1];
  }
  if (model != "ACS15" && model != "ADSA") {
    std::fprintf(stderr, "scale: unknown model %s (ACS15 or ADSA)\n", model.c_str());
    return 2;
  }
  std::signal(SIGTERM, [](int) { stopped = 1; });
  std::signal(SIGINT, [](int) { stopped = 1; });
  zavropos::fakes::PtyScale scale;
  if (model == "ADSA") {
    scale.AnswerWith(
        "\x13", [weightFile] { return std::vector<std::string>{adsaFrame(weightIn(weightFile))}; });
  } else {
    scale.AnswerWith("a", [weightFile] {
      return std::vector<std::string>{zavropos::fakes::Acs15Frame(weightIn(weightFile))};
    });
  }
  if (!workdir.empty() && !nameTheScale(workdir, scale.Path(), model)) {
    std::fprintf(stderr, "scale: cannot write the settings in %s\n", workdir.c_str());
    return 1;
  }
  std::printf("scale: %s\n", scale.Path().c_str());
  std::fflush(stdout);
  std::string kept;
  while (!stopped) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (receivedFile.empty()) continue;
    std::string now = scale.Received();
    if (now == kept) continue;
    kept = now;
    // Written beside and renamed, so a reader never sees half a file.
    std::ofstream(receivedFile + ".tmp") << hexOf(kept);
    std::rename((receivedFile + ".tmp").c_str(), receivedFile.c_str());
  }
  return 0;
}
