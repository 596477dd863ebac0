// The version check and the program update against the fake maker service, in a scratch working
// folder: releases zipped by the test, the program itself a file of that folder, the launch of
// the new copy and the end of the process recorded.
#include "zavropos/app/initialize/upgrade/update.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/fakes/maker_service.h"
#include "zavropos/app/common/gfunc/services_db_test_fixture.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/crypto/crypto.h"
#include "zavropos/app/common/utils/zip/zip.h"
#include "zavropos/app/initialize/upgrade/install.h"
#include "zavropos/app/initialize/upgrade/release_files.h"

namespace zavropos::upgrade {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeAll(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string md5(const std::string& bytes) { return crypto::Md5Hex(bytes, true); }

class UpdateTest : public gfunc::ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    fake_ = std::make_unique<fakes::MakerServiceFake>();
    Json cfg = {{"MakerServiceBase", fake_->BaseUrl()},
                {"MakerPublicKey", fake_->PublicKeyPem()},
                {"MakerServiceIV", fake_->Iv()},
                {"MerchantId", "M0042"},
                {"PosId", "0101"},
                {"BranchNo", "0001"},
                {"ProductID", "1"},
                {"PosType", "R"},
                {"UpdateCacheIV", "0123456789abcdef"},
                {"UpdateCacheKey", "fedcba9876543210fedcba9876543210"}};
    WriteConfig(cfg.dump());
    gvar::CurPosType.Set("R");
    saved_ = updateHooks();
    program_ = dir_ / "ZavroPOS";
    writeAll(program_, "old program");
    ::chmod(program_.c_str(), 0755);
    auto& h = updateHooks();
    h.ProgramPath = [this] { return program_.string(); };
    h.Launch = [this](const std::string& path, const std::vector<std::string>& args) {
      std::lock_guard lock(mutex_);
      launches_.push_back({path, args});
      if (launchWorks_) std::thread([] { NoteRestartHandOver(); }).detach();
      return true;
    };
    h.Exit = [this](int code) {
      std::lock_guard lock(mutex_);
      exits_.push_back(code);
    };
    h.Emit = [this](const model::UpdateCallBackParam& r) {
      std::lock_guard lock(mutex_);
      emitted_.push_back(r);
    };
    h.DisplayUsed = [this] { return displayUsed_; };
    h.Display = [this](bool on) {
      std::lock_guard lock(mutex_);
      display_.push_back(on);
    };
    h.RestartWait = std::chrono::milliseconds(300);
    ResetUpdateStateForTest();
  }

  void TearDown() override {
    ResetUpdateStateForTest();
    updateHooks() = saved_;
    fake_.reset();
    ServicesDbTest::TearDown();
  }

  // A package of one file served by the fake; the release entry that names it.
  ReleaseFile Package(const std::string& name, const std::string& bytes,
                      const std::string& path = "") {
    fs::path src = dir_ / "src" / std::to_string(serial_++) / name;
    writeAll(src, bytes);
    std::string zipName = name + ".pkg" + std::to_string(serial_) + ".zip";
    fs::path zipPath = dir_ / "src" / zipName;
    EXPECT_TRUE(zip::ZipFiles({src.string()}, zipPath.string()).ok());
    std::string zipped = readAll(zipPath);
    fake_->ServeFile(zipName, zipped);
    ReleaseFile f;
    f.FileName = name;
    f.FilePath = path;
    f.Md5 = md5(bytes);
    f.ZipMd5 = md5(zipped);
    f.DownUrl = fake_->FileUrl(zipName);
    f.Version = "1";
    return f;
  }

  Json Reply(const std::vector<ReleaseFile>& files, const std::string& version = "",
             const std::string& limit = "2099-01-01") {
    Json r = {{"Timestamp", "20240318093015"}, {"LimitUpdateDate", limit}, {"ID", "M0042"},
              {"Version", version}, {"FileMd5", ""}, {"ZipMd5", ""}, {"DownUrl", ""},
              {"PosType", "R"}, {"ImmediateEffect", false}, {"Files", model::ToJson(files)},
              {"KXParam", {{"LockNo", "x"}, {"AiType", "y"}, {"Other", "z"}}}};
    return r;
  }

  // A release whose program is `bytes`.
  Json ProgramReply(const std::string& bytes, const std::string& version = "2099010101") {
    ReleaseFile p = Package("ZavroPOS", bytes);
    Json r = Reply({}, version);
    r["FileMd5"] = p.Md5;
    r["ZipMd5"] = p.ZipMd5;
    r["DownUrl"] = p.DownUrl;
    return r;
  }

  void Serve(const Json& reply) { fake_->SetReply("api/Version", reply.dump()); }

  std::vector<std::string> Finals() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& e : emitted_) {
      if (e.ExecCode == "4") out.push_back(e.Msg);
    }
    return out;
  }

  bool NoBackups() {
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      if (e.path().extension() == ".bak") return false;
    }
    return true;
  }

  std::unique_ptr<fakes::MakerServiceFake> fake_;
  UpdateHooks saved_;
  fs::path program_;
  int serial_ = 0;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::vector<std::string>>> launches_;
  std::vector<int> exits_;
  std::vector<model::UpdateCallBackParam> emitted_;
  std::vector<bool> display_;
  bool launchWorks_ = true;
  bool displayUsed_ = true;
};

TEST_F(UpdateTest, TheCheckSendsTheTillsRecordAndTheLoopSendsItsOwnMark) {
  Serve(Reply({}, gvar::AppVersion));
  EXPECT_TRUE(CheckUpdate(1).Msg.empty());
  CheckUpdate(0);
  auto requests = fake_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[0].RecordKeys(),
              ::testing::ElementsAre("Timestamp", "ID", "SN", "ProductId", "ProductName",
                                     "BranchNo", "BranchName", "PosNo", "UserName", "UserNum",
                                     "BranchFlag", "IdHq", "HqVer", "PosType", "PosVersion",
                                     "AiVer", "AiType"));
  EXPECT_EQ(requests[0].record["PosNo"], "0101");
  EXPECT_EQ(requests[1].record["PosNo"], "ZAVRODOWN");
  EXPECT_EQ(requests[0].record["ID"], "M0042");
  EXPECT_EQ(requests[0].record["PosVersion"], gvar::AppVersion);
  EXPECT_EQ(requests[0].record["UserNum"], 0);
  // 09:30:15 local on 2024-03-18; the stamp is UTC+8, fourteen digits.
  EXPECT_EQ(requests[0].record["Timestamp"].get<std::string>().size(), 14u);
  KXData kx = LastKXParam();
  EXPECT_EQ(kx.LockNo, "M0042");
  EXPECT_EQ(kx.AiType, "");
}

TEST_F(UpdateTest, AnUpdateIsDueOnlyWhenNewerAndForced) {
  struct Case {
    const char* name;
    std::string version;
    std::string limit;
    bool immediate;
    bool due;
  };
  std::string app = gvar::AppVersion;
  std::string higher = app.substr(0, app.size() - 1) + char(app.back() + 1);
  const Case cases[] = {
      {"same version", app, "2000-01-01", true, false},
      {"higher last digit, date passed", higher, "2024-03-17", false, true},
      {"shorter prefix is older", app.substr(0, 8), "2000-01-01", true, false},
      {"limit today is not yet forced", higher, "2024-03-18", false, false},
      {"empty limit forces", higher, "", false, true},
      {"immediate effect forces", higher, "2099-01-01", true, true},
  };
  for (const auto& c : cases) {
    Json r = Reply({}, c.version, c.limit);
    r["ImmediateEffect"] = c.immediate;
    Serve(r);
    VersionCheck check = CheckUpdate(1);
    EXPECT_EQ(check.Msg, "") << c.name;
    EXPECT_EQ(check.Due, c.due) << c.name;
  }
}

TEST_F(UpdateTest, EachFailureOfTheCheckAnswersItsOwnText) {
  fakes::MakerServiceFake other;
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* msg;
    const char* log;
  };
  const Case cases[] = {
      {"empty body", [&] { fake_->SetRawReply("api/Version", ""); }, "解析返回值出错!",
       "解析版本信息返回值出错"},
      {"both members empty", [&] { fake_->SetRawReply("api/Version", R"({"Data":"","Sign":""})"); },
       "缺少签名!", "获取版本信息，缺少签名!"},
      {"data empty", [&] { fake_->SetRawReply("api/Version", R"({"Data":"","Sign":"abc"})"); },
       "版本数据为空!", "获取版本信息，缺少数据!"},
      {"another key's signature",
       [&] {
         std::string data = crypto::Base64Encode("x");
         fake_->SetRawReply("api/Version",
                            Json{{"Data", data}, {"Sign", other.Sign(data)}}.dump());
       },
       "验签失败!", "验签失败"},
      {"twenty bytes of data",
       [&] {
         std::string data = crypto::Base64Encode(std::string(20, 'a'));
         fake_->SetRawReply("api/Version", Json{{"Data", data}, {"Sign", fake_->Sign(data)}}.dump());
       },
       "版本信息解密失败!", "版本信息返回值解密失败"},
      {"inner record not JSON",
       [&] { fake_->SetReply("api/Version", "not json"); },
       "解析版本信息出错!", "解析版本信息返回值出错"},
  };
  for (const auto& c : cases) {
    fake_ = std::make_unique<fakes::MakerServiceFake>();
    WriteConfig(Json{{"MakerServiceBase", fake_->BaseUrl()},
                     {"MakerPublicKey", fake_->PublicKeyPem()},
                     {"MakerServiceIV", fake_->Iv()}}
                    .dump());
    c.arrange();
    VersionCheck check = CheckUpdate(1);
    EXPECT_FALSE(check.Due) << c.name;
    EXPECT_EQ(check.Msg, c.msg) << c.name;
    EXPECT_THAT(Log("Error") + Log("Info"), ::testing::HasSubstr(c.log)) << c.name;
  }

  fake_->FailWith(fakes::Failure::ErrorStatus, 500);
  EXPECT_EQ(CheckUpdate(1).Msg, "获取版本信息出错!");
  fake_->Stop();
  EXPECT_EQ(CheckUpdate(1).Msg, "获取版本信息出错!");
  WriteConfig(Json{{"MakerServiceBase", "http://127.0.0.1:1/"}, {"MakerPublicKey", "junk"}}.dump());
  EXPECT_EQ(CheckUpdate(1).Msg, "加密出错!");
  EXPECT_THAT(Log("Error"), ::testing::HasSubstr("rsa加密出错"));
}

TEST_F(UpdateTest, ATillWithoutAServiceAddressAsksNothingAndLogsNoFailure) {
  // The build's defaults name no service and no key: the state of a till never set up for it.
  WriteConfig(Json{{"MerchantId", "M0042"}, {"PosId", "0101"}}.dump());
  VersionCheck check = CheckUpdate(1);
  EXPECT_FALSE(check.Due);
  EXPECT_EQ(check.Msg, "获取版本信息出错!");
  EXPECT_TRUE(fake_->Requests().empty());
  EXPECT_EQ(Log("Error"), "");
  EXPECT_THAT(Log("Info"), ::testing::HasSubstr("厂商服务[api/Version]未调用:未设置厂商服务地址"));
}

TEST_F(UpdateTest, AQuietUpdateInstallsTheChangedFilesAndRemembersThem) {
  writeAll(dir_ / "plugins" / "a.dat", "old a");
  ReleaseFile a = Package("a.dat", "new a", "plugins");
  ReleaseFile b = Package("b.dat", "new b");
  ReleaseFile same = Package("same.dat", "kept");
  writeAll(dir_ / "same.dat", "kept");
  Serve(Reply({a, b, same}));
  Upgrade(2);

  EXPECT_EQ(readAll(dir_ / "plugins" / "a.dat"), "new a");
  EXPECT_EQ(readAll(dir_ / "b.dat"), "new b");
  EXPECT_TRUE(NoBackups());
  EXPECT_FALSE(fs::exists(dir_ / "update"));
  EXPECT_TRUE(fs::exists(dir_ / "LocalFile.txt"));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "b.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  // The cache now answers for every file: nothing is needed, even with the files changed on disk.
  writeAll(dir_ / "b.dat", "tampered locally");
  EXPECT_TRUE(GetUpdateFiles({a, b, same}).empty());
}

TEST_F(UpdateTest, TheThirdOfFourFailingRestoresTheFirstTwoAndLeavesTheFourth) {
  writeAll(dir_ / "f1", "one");
  writeAll(dir_ / "f2", "two");
  writeAll(dir_ / "f3", "three");
  writeAll(dir_ / "f4", "four");
  SaveUpdateFiles({});
  ReleaseFile f1 = Package("f1", "ONE"), f2 = Package("f2", "TWO"), f3 = Package("f3", "THREE"),
              f4 = Package("f4", "FOUR");
  f3.ZipMd5 = md5("something else");
  Serve(Reply({f1, f2, f3, f4}));
  Upgrade(2);
  EXPECT_EQ(readAll(dir_ / "f1"), "one");
  EXPECT_EQ(readAll(dir_ / "f2"), "two");
  EXPECT_EQ(readAll(dir_ / "f3"), "three");
  EXPECT_EQ(readAll(dir_ / "f4"), "four");
  EXPECT_TRUE(NoBackups());
  EXPECT_FALSE(fs::exists(dir_ / "LocalFile.txt")) << "the cache keeps the previous release";
  EXPECT_THAT(Log("Error"), ::testing::HasSubstr("特征不正确"));
}

TEST_F(UpdateTest, NothingDownloadedIsInstalledUnlessItMatchesTheSignedReply) {
  struct Case {
    const char* name;
    std::function<ReleaseFile()> entry;
  };
  const Case cases[] = {
      {"tampered package",
       [&] {
         ReleaseFile f = Package("x.dat", "new");
         fake_->ServeFile(f.DownUrl.substr(f.DownUrl.rfind('/') + 1), "not the package");
         return f;
       }},
      {"unpacked file unlike its md5",
       [&] {
         ReleaseFile f = Package("x.dat", "new");
         f.Md5 = md5("other");
         return f;
       }},
      {"traversal in the path",
       [&] {
         ReleaseFile f = Package("x.dat", "new", "../outside");
         return f;
       }},
      {"absolute name",
       [&] {
         ReleaseFile f = Package("x.dat", "new");
         f.FileName = "/etc/x.dat";
         return f;
       }},
      {"drive in the path",
       [&] {
         ReleaseFile f = Package("x.dat", "new", "C:\\pos");
         return f;
       }},
  };
  for (const auto& c : cases) {
    writeAll(dir_ / "x.dat", "old");
    Serve(Reply({c.entry()}));
    Upgrade(2);
    EXPECT_EQ(readAll(dir_ / "x.dat"), "old") << c.name;
    EXPECT_FALSE(fs::exists(dir_.parent_path() / "outside")) << c.name;
    EXPECT_TRUE(NoBackups()) << c.name;
  }
}

TEST_F(UpdateTest, TheDisplayProgramIsLeftOutWhileTheDisplayIsOff) {
  ReleaseFile display = Package("Oriaview.exe", "display v2");
  Serve(Reply({display}));
  displayUsed_ = false;
  Upgrade(2);
  EXPECT_FALSE(fs::exists(dir_ / "Oriaview.exe"));
  displayUsed_ = true;
  Upgrade(2);
  EXPECT_EQ(readAll(dir_ / "Oriaview.exe"), "display v2");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(display_, (std::vector<bool>{false, true})) << "restarted after a quiet update";
}

TEST_F(UpdateTest, APackageAddressEndingInASlashIsStoredUnderANewName) {
  ReleaseFile f = Package("x.dat", "new");
  std::string name = f.DownUrl.substr(f.DownUrl.rfind('/') + 1);
  fake_->ServeFile("dir/", readAll(dir_ / "src" / name));
  f.DownUrl = fake_->FileUrl("dir/");
  Serve(Reply({f}));
  Upgrade(2);
  EXPECT_EQ(readAll(dir_ / "x.dat"), "new");
}

TEST_F(UpdateTest, ASecondUpdateWhileOneRunsReturnsAtOnce) {
  Serve(Reply({Package("x.dat", "new")}));
  fake_->FailWith(fakes::Failure::Hang);
  std::thread first([] { Upgrade(2); });
  ASSERT_TRUE(fake_->WaitForRequests(1, std::chrono::seconds(5)));
  Upgrade(2);  // returns without a check of its own
  EXPECT_EQ(fake_->Requests().size(), 1u);
  fake_->Release();
  first.join();
}

TEST_F(UpdateTest, ACacheWrittenOnAnotherComputerIsIgnored) {
  ReleaseFile f = Package("x.dat", "new");
  writeAll(dir_ / "x.dat", "new");
  auto sealed = crypto::AesEncrypt(R"([{"FileName":"x.dat","FilePath":"","Md5":"0"}])",
                                   "0000000000000000", "0123456789abcdef");
  ASSERT_TRUE(sealed.ok());
  writeAll(dir_ / "LocalFile.txt", *sealed);
  EXPECT_TRUE(GetUpdateFiles({f}).empty()) << "checked on disk, where it matches";
  // Under this computer's key the foreign cache either fails its padding check or, about once
  // in 256 keys, opens to bytes that are no file list: either way it is set aside.
  EXPECT_THAT(Log("Error"), ::testing::AnyOf(::testing::HasSubstr("本地文件信息解密失败"),
                                             ::testing::HasSubstr("json反序列化出错")));
}

TEST_F(UpdateTest, TheUpdateScreenInstallsTheProgramAndRestartsIntoIt) {
  Serve(ProgramReply("\x7f" "ELF new program"));
  SetLastVersionReply(CheckUpdate(1).Reply);
  Upgrade(1);
  EXPECT_EQ(readAll(program_), "\x7f" "ELF new program");
  struct stat st {};
  ASSERT_EQ(::stat(program_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_TRUE(NoBackups());
  EXPECT_THAT(Finals(), ::testing::ElementsAre("升级完成"));
  std::lock_guard lock(mutex_);
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].first, program_.string());
  ASSERT_EQ(launches_[0].second.size(), 1u);
  EXPECT_EQ(*crypto::Base64Decode(launches_[0].second[0]), R"({"CanStartNewPro":false})");
  EXPECT_EQ(exits_, std::vector<int>{0});
  bool progress = false;
  for (const auto& e : emitted_) progress |= e.ExecCode == "3" && e.Msg == "正在下载版本：2099010101";
  EXPECT_TRUE(progress);
}

TEST_F(UpdateTest, ACopyThatDoesNotStartGetsTheOldProgramBackAndTheTillGoesOn) {
  launchWorks_ = false;
  Json reply = ProgramReply("new program");
  reply["PosType"] = "D";
  Serve(reply);
  SetLastVersionReply(CheckUpdate(1).Reply);
  Upgrade(1);
  EXPECT_EQ(readAll(program_), "old program");
  EXPECT_TRUE(NoBackups());
  EXPECT_EQ(config::LocalConfig()->GetString("PosType"), "R");
  EXPECT_THAT(Finals(), ::testing::ElementsAre("升级失败"));
  EXPECT_FALSE(gvar::IsRestarting.load());
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(exits_.empty());
}

TEST_F(UpdateTest, AForcedUpdateOfTheLoopRestartsAtTheNextBillOrIsUndone) {
  writeAll(dir_ / "data.dat", "old data");
  fake_->SetReply("api/Version", [&] {
    Json r = ProgramReply("new program", "2099010101");
    r["ImmediateEffect"] = true;
    r["Files"] = model::ToJson(std::vector<ReleaseFile>{Package("data.dat", "new data")});
    return r.dump();
  }());
  Upgrade(0);
  EXPECT_TRUE(UpgradeRestartPending());
  EXPECT_EQ(readAll(program_), "new program");
  EXPECT_EQ(readAll(dir_ / "data.dat"), "new data");
  EXPECT_FALSE(NoBackups()) << "what it replaced is kept until the restart";

  // The same release is not installed twice in one run.
  Upgrade(0);
  EXPECT_EQ(fake_->Requests().size(), 2u);

  launchWorks_ = false;
  RestartProgram();
  EXPECT_FALSE(UpgradeRestartPending());
  EXPECT_EQ(readAll(program_), "old program");
  EXPECT_EQ(readAll(dir_ / "data.dat"), "old data") << "every replaced file, not only the program";
  EXPECT_TRUE(NoBackups());
  EXPECT_FALSE(fs::exists(dir_ / kInstallRecord));
}

TEST_F(UpdateTest, AForcedUpdateWhoseRestartWorksIsFinal) {
  fake_->SetReply("api/Version", [&] {
    Json r = ProgramReply("new program", "2099010101");
    r["ImmediateEffect"] = true;
    return r.dump();
  }());
  Upgrade(0);
  ASSERT_TRUE(UpgradeRestartPending());
  RestartProgram();
  EXPECT_EQ(readAll(program_), "new program");
  EXPECT_TRUE(NoBackups());
  EXPECT_FALSE(fs::exists(dir_ / kInstallRecord));
  std::lock_guard lock(mutex_);
  EXPECT_EQ(exits_, std::vector<int>{0});
}

// A quiet program update: the program, a replaced file and a file added in a new folder.
class QuietProgramUpdate : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    writeAll(dir_ / "data.dat", "old data");
    Json reply = ProgramReply(
        "\x7f"
        "ELF new program");
    reply["PosType"] = "O";
    reply["Files"] = model::ToJson(std::vector<ReleaseFile>{
        Package("data.dat", "new data"), Package("added.dat", "added", "plugins/new")});
    Serve(reply);
    Upgrade(2);
  }
  bool OldRelease() {
    return readAll(program_) == "old program" && readAll(dir_ / "data.dat") == "old data" &&
           !fs::exists(dir_ / "plugins") && !fs::exists(dir_ / "LocalFile.txt") &&
           config::LocalConfig()->GetString("PosType") == "R" && NoBackups() &&
           !fs::exists(dir_ / kInstallRecord);
  }
  bool NewRelease() {
    return readAll(program_) ==
               "\x7f"
               "ELF new program" &&
           readAll(dir_ / "data.dat") == "new data" &&
           readAll(dir_ / "plugins" / "new" / "added.dat") == "added" &&
           config::LocalConfig()->GetString("PosType") == "O";
  }
};

TEST_F(QuietProgramUpdate, KeepsEveryBackupUntilTheNewProgramHasReachedItsSingleInstanceStep) {
  EXPECT_TRUE(NewRelease());
  EXPECT_FALSE(NoBackups());
  EXPECT_FALSE(RecoverInstallAtStart(program_.string())) << "the new program's first start";
  EXPECT_FALSE(NoBackups());
  NoteProgramStarted(program_.string());
  EXPECT_TRUE(NewRelease());
  EXPECT_TRUE(NoBackups());
  EXPECT_FALSE(fs::exists(dir_ / kInstallRecord));
  EXPECT_FALSE(RecoverInstallAtStart(program_.string())) << "a later start changes nothing";
  EXPECT_TRUE(NewRelease());
}

TEST_F(QuietProgramUpdate, IsUndoneAtTheStartAfterAStartThatNeverReachedItsSingleInstanceStep) {
  EXPECT_FALSE(RecoverInstallAtStart(program_.string()));  // this start dies early
  EXPECT_TRUE(RecoverInstallAtStart(program_.string())) << "the old program must run instead";
  EXPECT_TRUE(OldRelease());
  EXPECT_THAT(Log("Error"), ::testing::HasSubstr("新版本程序上次未能启动"));
}

TEST_F(QuietProgramUpdate, WaitsWithTheNextUpdateUntilItsProgramHasStarted) {
  Json reply = Reply({Package("later.dat", "later")});
  Serve(reply);
  Upgrade(0);
  EXPECT_FALSE(fs::exists(dir_ / "later.dat"));
  EXPECT_FALSE(NoBackups()) << "the kept install is not overwritten";
  NoteProgramStarted(program_.string());
  Upgrade(0);
  EXPECT_EQ(readAll(dir_ / "later.dat"), "later");
}

// An install the process died in, at each of its steps: the next start puts the old files back.
TEST_F(UpdateTest, AnInstallEndedHalfWayIsUndoneAtTheNextStart) {
  for (size_t done = 0; done <= 3; ++done) {
    writeAll(program_, "old program");
    writeAll(dir_ / "a.dat", "old a");
    fs::remove_all(dir_ / "new");
    std::vector<std::string> targets = {program_.string(), (dir_ / "a.dat").string(),
                                        (dir_ / "new" / "deep" / "b.dat").string()};
    writeAll(dir_ / "src" / "x", "new bytes");
    {
      auto began = ReleaseInstall::Begin(targets, program_.string(), {"R", std::nullopt});
      ASSERT_TRUE(began.ok()) << began.status().message();
      for (size_t i = 0; i < done; ++i)
        ASSERT_TRUE((*began)->Install(i, (dir_ / "src" / "x").string(), 0644).ok());
      if (done < 3) writeAll(targets[done] + ".zavronew", "part");  // the copy under way
      EXPECT_FALSE(RecoverInstallAtStart(program_.string())) << "left alone while it installs";
    }  // the process ends here
    EXPECT_EQ(RecoverInstallAtStart(program_.string()), done > 0) << done;
    EXPECT_EQ(readAll(program_), "old program") << done;
    EXPECT_EQ(readAll(dir_ / "a.dat"), "old a") << done;
    EXPECT_FALSE(fs::exists(dir_ / "new")) << done;
    EXPECT_TRUE(NoBackups()) << done;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      EXPECT_NE(e.path().extension(), ".zavronew") << done;
  }
  EXPECT_THAT(Log("Error"), ::testing::HasSubstr("上次升级未完成"));
}

TEST_F(UpdateTest, ACraftedInstallRecordTouchesNothingOutsideTheFolder) {
  fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside");
  writeAll(outside / "victim", "keep me");
  writeAll(outside / "victim.bak", "replacement");
  const std::string records[] = {
      Json{{"State", "installing"},
           {"Program", (outside / "victim").string()},
           {"Entries", {{{"Target", (outside / "victim").string()}, {"Existed", true}}}},
           {"Folders", Json::array()}}
          .dump(),
      Json{{"State", "installing"},
           {"Program", ""},
           {"Entries",
            {{{"Target", "../" + outside.filename().string() + "/victim"}, {"Existed", false}}}},
           {"Folders", {"../" + outside.filename().string()}}}
          .dump(),
      std::string(100000, '[') + std::string(100000, ']'),
      "not a record",
  };
  for (const auto& record : records) {
    writeAll(dir_ / kInstallRecord, record);
    EXPECT_FALSE(RecoverInstallAtStart(program_.string()));
    EXPECT_EQ(readAll(outside / "victim"), "keep me");
    EXPECT_FALSE(fs::exists(dir_ / kInstallRecord)) << "a start is not stopped by it again";
  }
  fs::remove_all(outside);
}

TEST_F(UpdateTest, AFailedReleaseOfTwoThousandFilesLeavesNoAddedFileAndDownloadsFourAtOnce) {
  std::vector<ReleaseFile> files;
  for (int i = 0; i < 2000; ++i) {
    files.push_back(Package("f" + std::to_string(i) + ".dat", "file " + std::to_string(i),
                            "added/d" + std::to_string(i % 40)));
  }
  files.back().ZipMd5 = md5("not this package");
  writeAll(dir_ / "kept.dat", "mine");
  fake_->SetFileDelay(std::chrono::milliseconds(2));
  Serve(Reply(files));
  Upgrade(2);
  EXPECT_FALSE(fs::exists(dir_ / "added"));
  EXPECT_FALSE(fs::exists(dir_ / "update"));
  EXPECT_EQ(readAll(dir_ / "kept.dat"), "mine");
  EXPECT_TRUE(NoBackups());
  EXPECT_FALSE(fs::exists(dir_ / kInstallRecord));
  EXPECT_EQ(fake_->FileRequests(), 2000u);
  EXPECT_LE(fake_->MostConcurrentFiles(), kMaxDownloads);
  EXPECT_GE(fake_->MostConcurrentFiles(), 2u) << "the downloads do run side by side";
}

TEST_F(UpdateTest, AReplyChangingOnlyTheRunModeInstallsTheProgramQuietly) {
  Json reply = ProgramReply("same version new mode", gvar::AppVersion);
  reply["PosType"] = "O";
  Serve(reply);
  EXPECT_FALSE(CheckUpdate(1).Due);
  Upgrade(2);
  EXPECT_EQ(readAll(program_), "same version new mode");
  EXPECT_EQ(config::LocalConfig()->GetString("PosType"), "O");
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(launches_.empty());
}

TEST_F(UpdateTest, TheLoopStartsOncePerRunAndUpdatesAtItsPeriod) {
  Serve(Reply({}));
  SetAutoUpgradePeriodForTest(std::chrono::milliseconds(20));
  AutoUpgrade();
  AutoUpgrade();
  ASSERT_TRUE(fake_->WaitForRequests(2, std::chrono::seconds(5)));
  ResetUpdateStateForTest();
  SetAutoUpgradePeriodForTest(std::chrono::milliseconds(6000 * 1000));
  for (const auto& r : fake_->Requests()) EXPECT_EQ(r.record["PosNo"], "ZAVRODOWN");
}

}  // namespace
}  // namespace zavropos::upgrade
