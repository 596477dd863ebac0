// config.json and pos.json over real files in a scratch working folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/json.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"

namespace zavropos::config {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Binary mode keeps the bytes as they are, so a comparison with "{}" also catches an added
// newline. A file that cannot be opened reads as "".
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The unnamed stream is destroyed at the end of the statement, so the text is flushed and the file
// closed before the caller's next line runs. An existing file is truncated first.
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Gives each test a scratch folder named after it. The registries, PosParams and the limits are
// process-wide, so a test that reads them calls InitLocalConfig first to load them from its own
// folder.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("zavro_till_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An earlier run may have left files here, and a leftover config.json would make a first start
    // look like a later one.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Must come before InitLocalConfig, which looks for config.json and pos.json in the working
    // folder set here.
    gvar::InitGlobals(dir_.string());
    logger::SetLogDir((dir_ / "Log").string());
    logger::SetConsoleEcho(false);
  }
  fs::path dir_;
};

TEST_F(ConfigTest, FirstStartCreatesBothFilesAsEmptyObjects) {
  auto r = InitLocalConfig();
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(r.Msg, "");
  EXPECT_EQ(readFile(dir_ / "config.json"), "{}");
  EXPECT_EQ(readFile(dir_ / "pos.json"), "{}");
  EXPECT_TRUE(gvar::PosParams.Load()->empty());
  EXPECT_EQ(LocalConfig()->GetString("ServiceUrl"), "");
}

TEST_F(ConfigTest, CreatingASettingsFileMakesOnlyAMissingOneAndNeverEmptiesAnother) {
  const fs::path pos = dir_ / "pos.json";
  // The umask is fixed so that the expected mode does not depend on the shell running the test:
  // 0666 & ~022 = 0644. It belongs to the whole process, so the old one is put back straight after
  // the call.
  const mode_t old = ::umask(022);
  ASSERT_TRUE(CreateCfgFile(pos.string()).ok());
  ::umask(old);
  EXPECT_EQ(readFile(pos), "{}");
  struct stat st {};
  ASSERT_EQ(::stat(pos.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "0666 less the umask";
  // From here the file exists with content. Neither the create nor the open may change a byte of
  // it, not even its spacing, since opening reads without writing back.
  writeFile(pos, R"({"pos":{"double_module":"1"}})");
  EXPECT_TRUE(CreateCfgFile(pos.string()).ok());
  EXPECT_TRUE(InitConfig(pos.string()).ok());
  EXPECT_EQ(readFile(pos), R"({"pos":{"double_module":"1"}})");
}

TEST_F(ConfigTest, TheTemporaryFileOfAnInterruptedWriteIsRemovedAtTheNextStart) {
  writeFile(dir_ / "config.json", R"({"ServiceUrl":"http://bo/"})");
  // The name fits the temporary pattern: "config.json." and then six letters or digits. The two
  // "kept" files miss it by length, "bak" having three characters and "a1B2c3d" seven.
  writeFile(dir_ / "config.json.a1B2c3", R"({"ServiceUrl":"half)");  // the write that was cut
  writeFile(dir_ / "pos.json.Zz9Yy8", "{");
  writeFile(dir_ / "config.json.bak", "kept");     // not one of ours
  writeFile(dir_ / "config.json.a1B2c3d", "kept");  // nor this
  ASSERT_EQ(InitLocalConfig().Code, 200);
  EXPECT_FALSE(fs::exists(dir_ / "config.json.a1B2c3"));
  EXPECT_FALSE(fs::exists(dir_ / "pos.json.Zz9Yy8"));
  EXPECT_TRUE(fs::exists(dir_ / "config.json.bak"));
  EXPECT_TRUE(fs::exists(dir_ / "config.json.a1B2c3d"));
  EXPECT_EQ(LocalConfig()->GetString("ServiceUrl"), "http://bo/");
}

// A limit may be written as text or as a number. A negative value, a non-number and one too large
// for 64 bits fall back to the default. The megabytes become bytes by a shift of 20, so 64 gives
// 67108864.
TEST_F(ConfigTest, DownloadLimitsComeFromConfigJsonOrKeepTheirDefaults) {
  struct Row {
    const char* config;
    int64_t maxBytes;
    int seconds;
  };
  const http::DownloadLimits defaults;
  const Row rows[] = {
      {R"({"DownloadMaxMB":"64","DownloadMaxSeconds":"90"})", int64_t{64} << 20, 90},
      {R"({"DownloadMaxMB":2048})", int64_t{2048} << 20, defaults.totalSeconds},
      {R"({"DownloadMaxMB":"-1","DownloadMaxSeconds":"x"})", defaults.maxBytes,
       defaults.totalSeconds},
      {R"({"DownloadMaxMB":"99999999999999999999"})", defaults.maxBytes, defaults.totalSeconds},
      {"{}", defaults.maxBytes, defaults.totalSeconds},
  };
  // The rows share one process, so a default expected after a row that set a limit also shows that
  // the start resets it: the second row expects default seconds although the first set 90.
  for (const auto& row : rows) {
    writeFile(dir_ / "config.json", row.config);
    ASSERT_EQ(InitLocalConfig().Code, 200) << row.config;
    EXPECT_EQ(http::GetDownloadLimits().maxBytes, row.maxBytes) << row.config;
    EXPECT_EQ(http::GetDownloadLimits().totalSeconds, row.seconds) << row.config;
  }
}

TEST_F(ConfigTest, TheNestingLimitOfOutsideJsonIsASetting) {
  writeFile(dir_ / "config.json", R"({"JsonMaxDepth":"64"})");
  ASSERT_EQ(InitLocalConfig().Code, 200);
  EXPECT_EQ(base::JsonDepthLimit(), 64);
  // With the setting gone the default must return, which also leaves the process-wide limit as
  // other tests expect it.
  writeFile(dir_ / "config.json", "{}");
  ASSERT_EQ(InitLocalConfig().Code, 200);
  EXPECT_EQ(base::JsonDepthLimit(), base::kJsonDepthLimit);
}

TEST_F(ConfigTest, UnreadableConfigJsonStopsTheStartAndIsLeftAlone) {
  writeFile(dir_ / "config.json", "{");
  auto r = InitLocalConfig();
  EXPECT_EQ(r.Code, 400);
  EXPECT_EQ(r.Msg, "基础配置文件初始化错误!");
  EXPECT_EQ(readFile(dir_ / "config.json"), "{");
  // A directory iterator equals the end iterator when the folder is empty, so this asks that the
  // failure left at least one entry in the log folder.
  auto logs = fs::directory_iterator(dir_ / "Log");
  ASSERT_NE(logs, fs::directory_iterator());
}

TEST_F(ConfigTest, ASettingOfTheWrongTypeStopsTheStartNamingItAndIsLeftAlone) {
  struct Row {
    const char* config;
    const char* msg;  // "" where the start goes on
  };
  // The first row has four wrong settings and expects ServiceUrl, the first of them, to be named.
  // The merchantid row shows that the message uses the program's spelling and not the file's. A
  // null passes as an absent value, as TenantName does.
  const Row rows[] = {
      {R"({"ServiceUrl":5,"BranchNo":1,"PosId":[1001],"ProductType":true})",
       "基础配置文件初始化错误!ServiceUrl应为文本"},
      {R"({"ServiceUrl":"http://bo/","BranchNo":1})", "基础配置文件初始化错误!BranchNo应为文本"},
      {R"({"PosId":[1001]})", "基础配置文件初始化错误!PosId应为文本"},
      {R"({"ProductType":true})", "基础配置文件初始化错误!ProductType应为文本"},
      {R"({"merchantid":{"a":"1"}})", "基础配置文件初始化错误!MerchantId应为文本"},
      {R"({"PosClientId":"x1"})", ""},  // text, read as a number where it is used
      {R"({"PosClientId":1.5})", "基础配置文件初始化错误!PosClientId应为整数"},
      // What the program, the platform's enrolment and the set-up write.
      {R"({"ServiceUrl":"http://bo/","BranchNo":"0001","PosId":"1001","ProductType":"1"})", ""},
      {R"({"PosClientId":0,"BranchNo":"","PosId":"","TenantName":null})", ""},
      {R"({"PosClientId":"7001","DownloadMaxMB":2048,"SerialPorts":{"COM1":"/dev/pts/3"}})", ""},
  };
  for (const auto& row : rows) {
    writeFile(dir_ / "config.json", row.config);
    auto r = InitLocalConfig();
    if (*row.msg == '\0') {
      EXPECT_EQ(r.Code, 200) << row.config << " " << r.Msg;
      continue;
    }
    EXPECT_EQ(r.Code, 400) << row.config;
    EXPECT_EQ(r.Msg, row.msg) << row.config;
    // A refused file must stay byte for byte, so that the operator can correct what was written
    // there.
    EXPECT_EQ(readFile(dir_ / "config.json"), row.config);
  }
}

// Unlike config.json, a broken pos.json does not stop the start: it becomes "{}" and the till
// parameters begin empty.
TEST_F(ConfigTest, UnreadablePosJsonIsReplaced) {
  writeFile(dir_ / "pos.json", "{");
  auto r = InitLocalConfig();
  EXPECT_EQ(r.Code, 200);
  EXPECT_EQ(readFile(dir_ / "pos.json"), "{}");
  EXPECT_TRUE(gvar::PosParams.Load()->empty());
}

TEST_F(ConfigTest, KeysAreReadWithoutRegardToCase) {
  writeFile(dir_ / "config.json", R"({"ServiceUrl":"http://bo/","PosClientId":12,"CyTest":"1"})");
  writeFile(dir_ / "pos.json", R"({"pos":{"Pos_Sale_CheckNetTime":"1","amt":0.5}})");
  ASSERT_EQ(InitLocalConfig().Code, 200);
  auto local = LocalConfig();
  EXPECT_EQ(local->GetString("serviceurl"), "http://bo/");
  EXPECT_EQ(local->GetString("SERVICEURL"), "http://bo/");
  EXPECT_EQ(local->GetString("PosClientId"), "12") << "numbers read as text";
  EXPECT_EQ(local->GetString("missing"), "");
  auto params = gvar::PosParams.Load();
  // The parameters are keyed by the lower-case id, although the file spells it
  // Pos_Sale_CheckNetTime. The assertion comes first because at() throws on a missing key.
  ASSERT_TRUE(params->count("pos_sale_checknettime"));
  EXPECT_EQ(params->at("pos_sale_checknettime").SysVarId, "pos_sale_checknettime");
  EXPECT_EQ(params->at("pos_sale_checknettime").SysVarValue, "1");
  EXPECT_EQ(params->at("amt").SysVarValue, "0.5");

  // After the first write the file holds the key in lower case, and it is still read.
  local->Set("TenantName", "t");
  // Write saves the whole tree from memory, whose keys were lowered when the file was opened, so
  // ServiceUrl changes its spelling on disk although only TenantName was set.
  ASSERT_TRUE(local->Write().ok());
  Json written = Json::parse(readFile(dir_ / "config.json"));
  EXPECT_EQ(written["serviceurl"], "http://bo/");
  EXPECT_FALSE(written.contains("ServiceUrl"));
  EXPECT_EQ(written["posclientid"], 12) << "a number stays a number";
  auto again = InitConfig((dir_ / "config.json").string());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)->GetString("ServiceUrl"), "http://bo/");
}

TEST_F(ConfigTest, SetConfigWritesTheSectionAndLeavesTheCacheAlone) {
  ASSERT_EQ(InitLocalConfig().Code, 200);
  auto pos = PosConfig();
  ASSERT_TRUE(SetConfig(*pos, "pos", "qr_code", "x").ok());
  Json written = Json::parse(readFile(dir_ / "pos.json"));
  EXPECT_EQ(written["pos"]["qr_code"], "x");
  // The new value is in the registry and the file but not in PosParams; code that wants it there
  // has to update the cache itself.
  EXPECT_FALSE(gvar::PosParams.Load()->count("qr_code"));
  ASSERT_TRUE(SetConfigMap(*pos, "pos", {{"Guide_Sale", "1"}, {"guide_pay", "0"}}).ok());
  written = Json::parse(readFile(dir_ / "pos.json"));
  EXPECT_EQ(written["pos"]["guide_sale"], "1");
  EXPECT_EQ(written["pos"]["guide_pay"], "0");
  // The second write rewrites the whole file from memory, so the key set by the earlier call must
  // still be in it.
  EXPECT_EQ(written["pos"]["qr_code"], "x");
  struct stat st{};
  ASSERT_EQ(::stat((dir_ / "pos.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0002, 0u) << "settings are not world-writable";
}

TEST_F(ConfigTest, AKeyThatIsNotOneNameIsRefusedAndLeavesTheFileAsItWas) {
  ASSERT_EQ(InitLocalConfig().Code, 200);
  auto pos = PosConfig();
  ASSERT_TRUE(SetConfigMap(*pos, "pos", {{"touchmode", "1"}, {"pos_theme_mode", "2"}}).ok());
  const std::string before = readFile(dir_ / "pos.json");
  // Taken as paths these would reach past the parameter: "touchmode.x" would turn the text "1" of
  // touchmode into an object holding x.
  const std::string members[] = {"touchmode.x", "pos_theme_mode.", ".touchmode", "a..b"};
  for (const std::string& key : members) {
    EXPECT_FALSE(SetConfig(*pos, "pos", key, "9").ok()) << key;
    // random_num is a good key beside a bad one. The check further down that it is absent proves
    // the map is refused as a whole.
    EXPECT_FALSE(SetConfigMap(*pos, "pos", {{"random_num", "1"}, {key, "9"}}).ok()) << key;
  }
  // These are full dotted keys given straight to the registry, past SetConfig. The string with a
  // NUL needs its length of 7, because the literal would otherwise end at the NUL.
  const std::string keys[] = {"pos.", "pos..touchmode", "", std::string("pos.a\0b", 7), "pos.a\nb"};
  for (const std::string& key : keys) {
    EXPECT_FALSE(pos->SetAndWrite({{key, "9"}}).ok()) << PrintableKey(key);
    EXPECT_FALSE(pos->Set(key, "9").ok()) << PrintableKey(key);
  }
  EXPECT_EQ(readFile(dir_ / "pos.json"), before);
  EXPECT_EQ(pos->GetString("pos.touchmode"), "1");
  EXPECT_EQ(pos->GetString("pos.pos_theme_mode"), "2");
  EXPECT_FALSE(pos->Has("pos.random_num"));
  EXPECT_EQ(PrintableKey(std::string("a\0b", 3)), "a\\x00b");
}

TEST(IsParamId, TakesLettersDigitsAndUnderscoreOnly) {
  for (const char* ok : {"touchmode", "pos_theme_mode", "Pos_PLU18", "_"}) {
    EXPECT_TRUE(IsParamId(ok)) << ok;
  }
  // The Chinese id is refused because its UTF-8 bytes lie outside ASCII.
  for (std::string bad : {"", "a.b", "a/b", "a\\b", "a b", "a-b", "参数", "a\tb"}) {
    EXPECT_FALSE(IsParamId(bad)) << bad;
  }
  // Built with a length, since a C string in the list above would stop at the NUL and pass as "a".
  EXPECT_FALSE(IsParamId(std::string("a\0b", 3)));
}

TEST_F(ConfigTest, FailedWriteIsReportedAndTheValueKept) {
  ASSERT_EQ(InitLocalConfig().Code, 200);
  auto pos = PosConfig();
  fs::remove_all(dir_);  // the folder is gone: the temporary file cannot be made
  Status st = SetConfig(*pos, "pos", "k", "v");
  EXPECT_FALSE(st.ok());
  // The value is set in memory before the write is tried and is not taken back when the write
  // fails, so the running till goes on with it.
  EXPECT_EQ(pos->GetString("pos.k"), "v");
}

TEST_F(ConfigTest, ConcurrentWritersAlwaysLeaveAWholeFile) {
  ASSERT_EQ(InitLocalConfig().Code, 200);
  auto pos = PosConfig();
  constexpr int kThreads = 8, kKeys = 40;
  std::atomic<bool> stop{false};
  // Reads the file without any lock while the writers run. Because a finished file is renamed into
  // place, each read must find either the old or the new text whole, never a part.
  std::thread reader([&] {
    while (!stop) {
      std::string text = readFile(dir_ / "pos.json");
      ASSERT_FALSE(Json::parse(text, nullptr, false).is_discarded()) << text;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      // Every thread writes keys of its own, k0_0 to k7_39, so 8 * 40 = 320 members must be in the
      // file at the end. A write made from a stale copy would lose some.
      for (int k = 0; k < kKeys; ++k)
        ASSERT_TRUE(SetConfig(*pos, "pos", "k" + std::to_string(t) + "_" + std::to_string(k), "v").ok());
    });
  for (auto& w : writers) w.join();
  // The reader is stopped after all the writers have been joined, so it covers the whole time of
  // writing.
  stop = true;
  reader.join();
  Json written = Json::parse(readFile(dir_ / "pos.json"));
  EXPECT_EQ(written["pos"].size(), static_cast<size_t>(kThreads * kKeys));
  // The trailing dot in "pos.json." matches the temporary names but not pos.json itself.
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_EQ(e.path().filename().string().find("pos.json."), std::string::npos) << "no temporary left";
}

TEST_F(ConfigTest, SaveConnectionNormalisesTheAddress) {
  ASSERT_EQ(InitLocalConfig().Code, 200);
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"192.168.1.5:8080", "http://192.168.1.5:8080/"},
      {"http://bo.example/", "http://bo.example/"},
      {"https://bo.example", "https://bo.example/"},
      {"HTTP://bo.example/api", "HTTP://bo.example/api/"},
  };
  // The branch and till numbers carry leading zeros, which survive only while they are stored as
  // text: "0001" must not become 1.
  model::TSysPosStatus till;
  till.BranchNo = "000101";
  till.BranchName = "一号店";
  till.PosId = "0001";
  for (const auto& c : cases) {
    auto r = SaveConnection(c.in, till);
    EXPECT_EQ(r.Code, 200);
    Json written = Json::parse(readFile(dir_ / "config.json"));
    EXPECT_EQ(written["serviceurl"], c.want) << c.in;
    EXPECT_EQ(written["branchno"], "000101");
    EXPECT_EQ(written["branchname"], "一号店");
    EXPECT_EQ(written["posid"], "0001");
  }
}

}  // namespace
}  // namespace zavropos::config
