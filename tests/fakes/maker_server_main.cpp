// The maker's service fake as a program, for the end-to-end tests and the run command: keeps
// settings templates per merchant, and with --release offers that program file as the current
// release, due at once. Its address, public key and IV are written into the till's config.json
// (the file is created when missing; its other keys are kept), its address printed on the first
// line of standard output. Beside it, on a port of its own, runs the maker's WeChat QR-login
// service of the back-office till ("WxApi/GetWxQr", "WxApi/GetWxUser"; "WxApi/fake/scan" says
// who scans the shown code), its address and key written as "WxQrServiceUrl" and "WxQrAesKey"; it
// runs until told to stop (SIGINT, SIGTERM). With --scale-driver the component list of every
// package holds that file, zipped, for the folder Posdll. With --ai-program the component list of
// every package is that file as the YY recognition program ("yutooaisdk.exe", zipped, for the
// folder sdk, kept there as "yy.pkg").
//
//   maker_server --config work/config.json [--port N] [--release FILE --version V]
//                [--scale-driver FILE] [--ai-program FILE]
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/fakes/maker_service.h"
#include "tests/fakes/till_files.h"
#include "tests/fakes/wx_qr.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/zip/zip.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeConfig(const std::string& path, const zavropos::fakes::MakerServiceFake& fake,
                 const zavropos::fakes::FakeWxQrService& wx) {
  Json config = zavropos::fakes::ReadTillJson(path);
  config["MakerServiceBase"] = fake.BaseUrl();
  config["MakerPublicKey"] = fake.PublicKeyPem();
  config["MakerServiceIV"] = fake.Iv();
  config["WxQrServiceUrl"] = wx.BaseUrl();
  config["WxQrAesKey"] = wx.Key();
  return zavropos::fakes::WriteTillJson(path, config);
}

// Offers the file as the program of release `version`: zipped under the running program's
// name, with both MD5s in the reply.
bool offerRelease(zavropos::fakes::MakerServiceFake& fake, const std::string& file,
                  const std::string& version, const std::string& programName) {
  fs::path dir = fs::temp_directory_path() / ("maker_release_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path staged = dir / programName;
  std::error_code ec;
  fs::copy_file(file, staged, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::path archive = dir / "release.zip";
  if (!zavropos::zip::ZipFiles({staged.string()}, archive.string()).ok()) return false;
  std::string zipped = readAll(archive.string());
  fake.ServeFile("release.zip", zipped);
  Json reply = {{"Timestamp", ""},
                {"LimitUpdateDate", ""},
                {"ID", ""},
                {"Version", version},
                {"FileMd5", zavropos::crypto::Md5Hex(readAll(staged.string()), true)},
                {"ZipMd5", zavropos::crypto::Md5Hex(zipped, true)},
                {"DownUrl", fake.FileUrl("release.zip")},
                {"PosType", "R"},
                {"ImmediateEffect", true},
                {"Files", Json::array()},
                {"KXParam", Json::object()}};
  fake.SetReply("api/Version", reply.dump());
  fs::remove_all(dir, ec);
  return true;
}

// Lists the file as the one component of any package asked for ("api/GetP"), under its own name
// in the folder Posdll.
bool offerScaleDriver(zavropos::fakes::MakerServiceFake& fake, const std::string& file) {
  fs::path dir = fs::temp_directory_path() / ("maker_driver_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path staged = dir / fs::path(file).filename();
  std::error_code ec;
  fs::copy_file(file, staged, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::path archive = dir / "driver.zip";
  if (!zavropos::zip::ZipFiles({staged.string()}, archive.string()).ok()) return false;
  std::string zipped = readAll(archive.string());
  fake.ServeFile("driver.zip", zipped);
  Json listed = Json::array({{{"FileName", staged.filename().string()},
                              {"FilePath", "Posdll"},
                              {"Md5", zavropos::crypto::Md5Hex(readAll(staged.string()), true)},
                              {"ZipMd5", zavropos::crypto::Md5Hex(zipped, true)},
                              {"DownUrl", fake.FileUrl("driver.zip")},
                              {"Version", "1"}}});
  fake.SetReply("api/GetP", Json{{"Code", "0"}, {"Msg", ""}, {"Data", listed.dump()}}.dump());
  fs::remove_all(dir, ec);
  return true;
}

// Lists the file as the recognition program's package: the archive holds it under the program's
// name, and is kept in the folder under the listed name, whose MD5 is the archive's.
bool offerAiProgram(zavropos::fakes::MakerServiceFake& fake, const std::string& file) {
  fs::path dir = fs::temp_directory_path() / ("maker_ai_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path staged = dir / "yutooaisdk.exe";
  std::error_code ec;
  fs::copy_file(file, staged, fs::copy_options::overwrite_existing, ec);
  if (ec) return false;
  fs::path archive = dir / "ai.zip";
  if (!zavropos::zip::ZipFiles({staged.string()}, archive.string()).ok()) return false;
  std::string zipped = readAll(archive.string());
  fake.ServeFile("ai.zip", zipped);
  const std::string md5 = zavropos::crypto::Md5Hex(zipped, true);
  Json listed = Json::array({{{"FileName", "yy.pkg"},
                              {"FilePath", "sdk"},
                              {"Md5", md5},
                              {"ZipMd5", md5},
                              {"DownUrl", fake.FileUrl("ai.zip")},
                              {"Version", "1"}}});
  fake.SetReply("api/GetP", Json{{"Code", "0"}, {"Msg", ""}, {"Data", listed.dump()}}.dump());
  fs::remove_all(dir, ec);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string config, release, version, programName = "ZavroPOS", driver, aiProgram;
  for (int i = 1; i < argc; ++i) {
    auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (std::strcmp(argv[i], "--config") == 0) {
      config = next();
    } else if (std::strcmp(argv[i], "--release") == 0) {
      release = next();
    } else if (std::strcmp(argv[i], "--version") == 0) {
      version = next();
    } else if (std::strcmp(argv[i], "--program-name") == 0) {
      programName = next();
    } else if (std::strcmp(argv[i], "--scale-driver") == 0) {
      driver = next();
    } else if (std::strcmp(argv[i], "--ai-program") == 0) {
      aiProgram = next();
    } else {
      std::fprintf(stderr,
                   "usage: %s --config FILE [--release FILE --version V [--program-name N]] "
                   "[--scale-driver FILE] [--ai-program FILE]\n",
                   argv[0]);
      return 2;
    }
  }
  zavropos::fakes::MakerServiceFake fake;
  fake.EnableTemplateStore();
  fake.SetReply("api/SendFunc", R"({"Code":"0"})");
  if (!release.empty() && !offerRelease(fake, release, version, programName)) {
    std::fprintf(stderr, "cannot offer %s as the release\n", release.c_str());
    return 1;
  }
  if (!driver.empty() && !offerScaleDriver(fake, driver)) {
    std::fprintf(stderr, "cannot offer %s as the scale driver\n", driver.c_str());
    return 1;
  }
  if (!aiProgram.empty() && !offerAiProgram(fake, aiProgram)) {
    std::fprintf(stderr, "cannot offer %s as the recognition program\n", aiProgram.c_str());
    return 1;
  }
  zavropos::fakes::FakeWxQrService wx;
  if (!config.empty() && !writeConfig(config, fake, wx)) {
    std::fprintf(stderr, "cannot write %s\n", config.c_str());
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", fake.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) pause();
  return 0;
}
