// The program update as the running till does it, on a copy of the program in a working folder of
// its own: the maker's service fake offers ZavroPOS-next (the same program with a later stamp) as
// a release that is not yet due, which the start-up installs quietly. What a kill during the
// install, or a new release that does not start, leaves behind is checked at the next start.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/fakes/maker_service.h"
#include "tests/program/running_program.h"
#include "tests/sanitized.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/zip/zip.h"

namespace zavropos::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Json = nlohmann::ordered_json;

// The till's folder, the maker's fake offering ZavroPOS-next, and the two programs' bytes.
class QuietRelease : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ShortTempFolder();
    ASSERT_FALSE(root_.empty());
    work_ = fs::path(root_) / "till";
    program_ = work_ / "ZavroPOS";
    oldBytes_ = ReadFile(ZAVRO_EXE);
    newBytes_ = ReadFile(ZAVRO_NEXT_EXE);
    ASSERT_NE(oldBytes_, newBytes_);

    fs::path staged = fs::path(root_) / "release" / "ZavroPOS";
    WriteFile(staged, newBytes_);
    fs::path archive = fs::path(root_) / "release.zip";
    ASSERT_TRUE(zip::ZipFiles({staged.string()}, archive.string()).ok());
    std::string zipped = ReadFile(archive);
    maker_.ServeFile("release.zip", zipped);
    Json reply = {{"Timestamp", ""},
                  {"LimitUpdateDate", "2099-12-31"},  // not yet forced: installed quietly
                  {"ID", ""},
                  {"Version", "2099123101"},
                  {"FileMd5", crypto::Md5Hex(newBytes_, true)},
                  {"ZipMd5", crypto::Md5Hex(zipped, true)},
                  {"DownUrl", maker_.FileUrl("release.zip")},
                  {"PosType", "R"},
                  {"ImmediateEffect", false},
                  {"Files", Json::array()},
                  {"KXParam", Json::object()}};
    maker_.SetReply("api/Version", reply.dump());
    FreshTill();
  }
  void TearDown() override { fs::remove_all(root_); }

  // The working folder as a till with the old program and no update begun.
  void FreshTill() {
    fs::remove_all(work_);
    Json config = {{"ProductType", "1"},
                   {"PosType", "R"},
                   {"MakerServiceBase", maker_.BaseUrl()},
                   {"MakerPublicKey", maker_.PublicKeyPem()},
                   {"MakerServiceIV", maker_.Iv()}};
    WriteFile(work_ / "config.json", config.dump());
    WriteFile(program_, oldBytes_);
    ::chmod(program_.c_str(), 0755);
  }

  std::unique_ptr<RunningProgram> Start(std::map<std::string, std::string> env = {}) {
    return std::make_unique<RunningProgram>(work_.string(), std::vector<std::string>{}, env,
                                            program_.string());
  }

  // The program file is one of the two releases, whole.
  ::testing::AssertionResult WholeProgram() {
    std::string bytes = ReadFile(program_);
    if (bytes == oldBytes_ || bytes == newBytes_) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the program file is neither release (" << bytes.size() << " bytes)";
  }

  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(work_)) {
      std::string name = e.path().filename().string();
      if (name.ends_with(".bak") || name.ends_with(".zavronew")) out.push_back(name);
    }
    return out;
  }

  bool Kept() {
    return ReadFile(work_ / "UpdateInstall.json").find("\"kept\"") != std::string::npos;
  }

  // Starts the old program, has the pages' start-up check run the quiet install, waits until it
  // is installed and ends the program.
  void InstallQuietly() {
    auto till = Start();
    ASSERT_NE(till->OpenPage(), nullptr);
    ASSERT_EQ(till->Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Kept() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(Kept());
    EXPECT_EQ(ReadFile(program_), newBytes_);
    EXPECT_EQ(till->Quit(), 0);
  }

  fakes::MakerServiceFake maker_;
  std::string root_;
  fs::path work_, program_;
  std::string oldBytes_, newBytes_;
};

TEST_F(QuietRelease, AReleaseThatStartsIsKeptAndItsBackupsGo) {
  InstallQuietly();
  EXPECT_FALSE(Leftovers().empty()) << "the old program is kept until the new one has started";
  auto till = Start();
  ASSERT_NE(till->OpenPage(), nullptr);
  EXPECT_EQ(ReadFile(program_), newBytes_);
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(work_ / "UpdateInstall.json"));
}

TEST_F(QuietRelease, AReleaseThatCannotStartIsUndoneAtTheNextStart) {
  InstallQuietly();
  // The new program's start fails before its single-instance step (here its lock folder is one
  // that others may write, which it refuses).
  fs::path open = fs::path(root_) / "open-runtime";
  fs::create_directories(open);
  ::chmod(open.c_str(), 0777);
  {
    auto failed = Start({{"XDG_RUNTIME_DIR", open.string()}});
    EXPECT_NE(failed->Wait(), 0);
  }
  EXPECT_EQ(ReadFile(program_), newBytes_);

  auto till = Start();
  ASSERT_NE(till->OpenPage(), nullptr) << "the till starts, with the old program";
  EXPECT_EQ(ReadFile(program_), oldBytes_);
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
  EXPECT_FALSE(fs::exists(work_ / "UpdateInstall.json"));
  EXPECT_THAT(till->Log("Error"), HasSubstr("新版本程序上次未能启动"));
}

// A power cut at any moment of the install: kills spread over the whole update, ten to a test
// (20 in all; fewer under a sanitizer) so that each test stays within its time.
class KilledInstall : public QuietRelease {
 protected:
  void KillRuns(unsigned seed, int runs) {
    // How long a whole update takes here, from the check's answer to the kept install.
    auto began = std::chrono::steady_clock::now();
    InstallQuietly();
    auto span = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - began);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, int(span.count()));
    for (int run = 0; run < runs; ++run) {
      FreshTill();
      int at = moment(random);
      {
        auto till = Start();
        ASSERT_NE(till->OpenPage(), nullptr);
        ASSERT_EQ(till->Call("initialize.App.CheckUpdate", Json::array())["code"], 200);
        std::this_thread::sleep_for(std::chrono::milliseconds(at));
        till->Kill();
      }
      EXPECT_TRUE(WholeProgram()) << "killed " << at << " ms after the check";
      auto next = Start();
      ASSERT_NE(next->OpenPage(), nullptr) << "killed " << at << " ms after the check";
      EXPECT_TRUE(WholeProgram()) << "killed " << at << " ms after the check";
      EXPECT_EQ(next->Quit(), 0);
    }
  }
};

TEST_F(KilledInstall, AnInstallKilledAtAnyMomentLeavesAWholeProgramAndTheTillStarts) {
  KillRuns(20261227, KillRunsHere(10));
}

TEST_F(KilledInstall, TenMoreKillsAtOtherMomentsLeaveAWholeProgramToo) { KillRuns(1227, KillRunsHere(10)); }

}  // namespace
}  // namespace zavropos::testing
