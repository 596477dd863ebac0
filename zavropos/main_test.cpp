// The shell of the program: the restart argument, the flavour bindings, the test methods, the
// hooks with the in-memory page, FileLoader, and the real program in two processes (the single-
// instance hand-over) and in headless mode over loopback HTTP.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <pty.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/webshell/single_instance.h"
#include "platform/webshell/testing/fake_page.h"
#include "platform/webshell/testing/http_page.h"
#include "tests/program/running_program.h"
#include "zavropos/app.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/audio/audio.h"
#include "zavropos/app/common/utils/cashbox/cashbox.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/trans_data_api.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/pay/impl.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/vip/vip_api.h"

namespace zavropos::main {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using webshell::Json;

// A fresh folder per test: ctest runs the tests of one program side by side in one folder.
std::string scratch(const std::string& name) {
  // The running test's name keeps two tests that ask for the same prefix apart. It comes from
  // current_test_info(), which is null outside a test, so this may only be called while a test
  // runs.
  fs::path dir = fs::current_path() /
                 (name + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Whatever an earlier run left is removed, so the folder starts empty. A second call with the
  // same name in one test wipes the first call's files too; the row loop of the restart test
  // relies on that.
  fs::remove_all(dir);
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  return dir.string();
}

std::string readFile(const fs::path& p) {
  // A file that is missing or cannot be opened reads as "", the same as an empty one, so a caller
  // that must tell them apart has to check for existence itself.
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& data) {
  // An ofstream creates the file but not its folders, so these come first. The stream is a
  // temporary: the data is flushed and the file closed by the end of the next statement.
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}

// Everything the error log of a folder holds.
std::string errorLog(const std::string& logDir) {
  std::string all;
  // Iterating a folder that does not exist would throw; a test in which nothing was logged gets ""
  // instead.
  if (!fs::exists(logDir)) return all;
  for (const auto& e : fs::directory_iterator(logDir)) {
    // rfind with position 0 only matches at the start, so this is a prefix test. The iteration
    // order is unspecified, so callers look for substrings or count them and do not compare the
    // whole text.
    if (e.path().filename().string().rfind("Error", 0) == 0) all += readFile(e.path());
  }
  return all;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // Matches do not overlap, because the search resumes after the whole match: "aa" is counted
  // twice in "aaaa". The searched text must not be empty, since the position would then never
  // advance and the loop would not end.
  for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size()) ++n;
  return n;
}

std::string base64(const std::string& in) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Full groups of three bytes. Written as i + 2 < size because size() is unsigned, and size() - 2
  // would wrap to a huge number for inputs shorter than two bytes.
  for (; i + 2 < in.size(); i += 3) {
    // The casts matter for UTF-8 text: a plain char of 0x80 or more may be negative and would set
    // all the higher bits of n.
    unsigned n =
        (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8 | (unsigned char)in[i + 2];
    // n has 24 bits, so the top six need no mask. "Man" becomes 0x4D616E, which splits into 19,
    // 22, 5 and 46 and gives "TWFu".
    out += {t[n >> 18], t[(n >> 12) & 63], t[(n >> 6) & 63], t[n & 63]};
  }
  // One byte left over fills two letters and needs two padding signs: "M" is 0x4D0000, giving 19
  // and 16, so "TQ==".
  if (in.size() - i == 1) {
    unsigned n = (unsigned char)in[i] << 16;
    out += {t[n >> 18], t[(n >> 12) & 63], '=', '='};
  } else if (in.size() - i == 2) {
    // Two bytes left over fill three letters and need one padding sign: "Ma" gives "TWE=".
    unsigned n = (unsigned char)in[i] << 16 | (unsigned char)in[i + 1] << 8;
    out += {t[n >> 18], t[(n >> 12) & 63], t[(n >> 6) & 63], '='};
  }
  return out;
}

TEST(RestartArgument, EveryFormStartsAndOnlyAValidOneClearsTheFlag) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    bool clears;
    int decodeErrors, parseErrors;
  };
  // A missing and an empty argument are both silent. Text that fails to decode is still handed to
  // the JSON step, so it logs two errors, while broken JSON in good base64 logs one. The last row
  // shows that the key's case does not matter and that even the value false clears the flag.
  const Row rows[] = {
      {"none", {}, false, 0, 0},
      {"empty", {""}, false, 0, 0},
      {"not base64", {"not base64!"}, false, 1, 1},
      {"bad JSON", {base64("{\"CanStartNewPro\":")}, false, 0, 1},
      {"valid", {base64("{\"CanStartNewPro\":true}")}, true, 0, 0},
      {"valid, other case", {base64("{\"canstartnewpro\":false}")}, true, 0, 0},
  };
  for (const auto& row : rows) {
    std::string dir = scratch("restart_arg");
    // The folder has just been emptied, so the counts below belong to this row alone.
    logger::SetLogDir(dir + "/Log");
    gvar::IsRestarting = true;
    ReadRestartArg(row.args);
    EXPECT_EQ(gvar::IsRestarting, !row.clears) << row.what;
    std::string log = errorLog(dir + "/Log");
    EXPECT_EQ(count(log, "传入参数不错误:"), row.decodeErrors) << row.what;
    EXPECT_EQ(count(log, "json反序列化失败:"), row.parseErrors) << row.what;
  }
  // The flag is global to the test process; rows that do not clear it would otherwise leave it set
  // for later tests.
  gvar::IsRestarting = false;
}

TEST(Flavours, TheCloudFlavourOnlyForExactlyThreeAndTheExchangeOnlyForExactlyOne) {
  struct Row {
    const char* productType;
    bool cloud;
    bool exchange;
  };
  // The product type is compared as exact text: " 3" and "03" are neither trimmed nor read as
  // numbers, so they get the same bindings as an unset type.
  const Row rows[] = {{"", false, false}, {"1", false, true},   {"2", false, false},
                      {"3", true, false}, {" 3", false, false}, {"03", false, false}};
  for (const auto& row : rows) {
    // Each row starts from a reset binding, so what an earlier row such as "1" bound cannot decide
    // the answer of a later one.
    dataexchange::TransDataApi.ResetForTest();
    BindFlavours(row.productType);
    const std::string t = row.productType;
    // dynamic_cast gives null for a null pointer or another class. Testing both classes therefore
    // also catches a slot left empty, which a single "is not the cloud one" check would let
    // through.
    EXPECT_EQ(dynamic_cast<login::loginCyImpl*>(login::loginApi.Get()) != nullptr, row.cloud) << t;
    EXPECT_EQ(dynamic_cast<login::loginZvImpl*>(login::loginApi.Get()) != nullptr, !row.cloud) << t;
    EXPECT_EQ(dynamic_cast<login::lockLoginCyImpl*>(login::lockLoginApi.Get()) != nullptr,
              row.cloud);
    EXPECT_EQ(dynamic_cast<login::lockLoginZvImpl*>(login::lockLoginApi.Get()) != nullptr,
              !row.cloud);
    EXPECT_EQ(gvar::DefaultSaleMan.Get(), row.cloud ? "" : "9999") << t;
    EXPECT_EQ(dynamic_cast<vip::CyVipBaseImpl*>(vip::iVipBase.Get()) != nullptr, row.cloud) << t;
    EXPECT_EQ(dynamic_cast<vip::VipBaseImpl*>(vip::iVipBase.Get()) != nullptr, !row.cloud) << t;
    EXPECT_EQ(dynamic_cast<vip::CyVipPayImpl*>(vip::iVipPay.Get()) != nullptr, row.cloud) << t;
    EXPECT_EQ(dynamic_cast<vip::VipPayImpl*>(vip::iVipPay.Get()) != nullptr, !row.cloud) << t;
    EXPECT_EQ(dynamic_cast<vip::CyCouponImpl*>(vip::iCoupon.Get()) != nullptr, row.cloud) << t;
    EXPECT_EQ(dynamic_cast<vip::CouponImpl*>(vip::iCoupon.Get()) != nullptr, !row.cloud) << t;
    // The payment objects are the same in every flavour, so these two checks do not depend on the
    // row.
    EXPECT_NE(dynamic_cast<pay::PayMainImpl*>(pay::PayMain.Get()), nullptr) << t;
    EXPECT_NE(dynamic_cast<pay::PayCommonImpl*>(pay::PayCommon.Get()), nullptr) << t;
    EXPECT_EQ(
        dynamic_cast<dataexchange::TransDataZvImpl*>(dataexchange::TransDataApi.Get()) != nullptr,
        row.exchange)
        << t;
  }
}

TEST(AppTestMethods, AnswerTheirFixedTexts) {
  App app;
  EXPECT_EQ(app.Greet("x"), "Hello x, It's show time!");
  // Percent signs come back untouched: the name is inserted as text and never used as a format
  // itself.
  EXPECT_EQ(app.Greet("%s%d"), "Hello %s%d, It's show time!");
  EXPECT_EQ(app.FuncTest("a", "b"), "你输入了：ab");
  EXPECT_EQ(
      app.GoodsList(),
      R"({"code":200,"msg":"成功","good":[)"
      R"({"name":"苹果","no":"1","del_price":0.01,"price":0.01,"num":1,"discount":1,"coupon":1,"unit":0},)"
      R"({"name":"葡萄","no":"2","del_price":20,"price":10,"num":1,"discount":1,"coupon":1,"unit":0},)"
      R"({"name":"草莓","no":"3","del_price":0.02,"price":0.01,"num":2,"discount":1,"coupon":1,"unit":0}]})");
  EXPECT_EQ(app.BalanceTest().Code, 400);
  app.PrintText();
  app.OpenCashBoxTest();
}

TEST(InstallServices, TheDrawerTestReachesTheDrawer) {
  InstallServices();
  BindRoles("1");
  cashbox::SetGrantCheck([](const std::string&, int) {
    gfunc::GrantOutcome g;
    g.Granted = true;
    return g;
  });
  // No drawer port is configured: the drawer itself answers, not the shell's placeholder.
  EXPECT_EQ(services().OpenCashBox().message(), "需先设置钱箱端口");
  cashbox::SetGrantCheck(nullptr);
  setting::WaitTasksForTest();  // the bounded device call's task ends with the test
}

TEST(InstallServices, TheDrawerKickGoesOutOnItsSerialPort) {
  int master = -1, slave = -1;
  char name[128] = {};
  // A pseudo-terminal plays the serial port: openpty writes the slave's device path into name, and
  // bytes written to that device can be read from master. The test keeps its own slave descriptor
  // open until the end, so the pair stays connected in the meantime.
  ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
  InstallServices();
  BindRoles("1");
  cashbox::SetGrantCheck([](const std::string&, int) {
    gfunc::GrantOutcome g;
    g.Granted = true;
    return g;
  });
  // The current settings are copied, changed and stored as a whole, so the fields this test does
  // not touch keep their values.
  gfunc::PrintSettings settings = *gfunc::CurPrintParams.Load();
  settings.select_win_print = false;
  settings.drawer = name;
  // The command is a list of decimal byte values; 27,112,0,128,128 must arrive as the bytes 1b 70
  // 00 80 80.
  settings.drawer_ord = "27,112,0,128,128";
  gfunc::CurPrintParams.Store(settings);
  Status st = services().OpenCashBox();
  EXPECT_TRUE(st.ok()) << st.message();
  std::string got;
  struct pollfd pfd {master, POLLIN, 0};
  // The bytes may arrive in pieces, so reading goes on until five are there. A gap of two seconds
  // ends the loop, and the comparison below then fails instead of the test hanging.
  while (got.size() < 5 && ::poll(&pfd, 1, 2000) > 0) {
    char buf[16];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  // The length is given because the third byte is zero; built from the literal alone, the string
  // would stop after two characters.
  EXPECT_EQ(got.substr(0, 5), std::string("\x1b\x70\x00\x80\x80", 5));
  gfunc::CurPrintParams.Store(gfunc::PrintSettings{});
  cashbox::SetGrantCheck(nullptr);
  // Waited for before the descriptors are closed, so a task still busy with the device does not
  // lose its port midway.
  setting::WaitTasksForTest();
  ::close(slave);
  ::close(master);
}

TEST(InstallServices, TheSaleCoresVoiceSpeaks) {
  const std::string wav = scratch("voice") + "/voice.wav";
  // The sound goes to a file, so the test needs no audio device. CloseOutput comes before the size
  // is taken, so that the file is finished by then.
  audio::UseOutput("wav", wav);
  InstallServices();
  BindRoles("1");
  sale::Display->PlayPay("收款成功", 0);
  audio::CloseOutput();
  // The clip counts four bytes per frame. The file must be larger than that, because a WAV header
  // comes on top of the samples.
  EXPECT_GT(std::filesystem::file_size(wav), audio::Clip("收款成功").outFrames * 4);
}

TEST(BoundObjects, FiveObjectsInOrderWithTheShellsMethodsAndSaveConnection) {
  BindRoles("1");
  App app;
  auto objects = BoundObjects(app);
  std::vector<std::string> names;
  for (const auto& o : objects) names.push_back(o.package + "." + o.type);
  EXPECT_THAT(names, ElementsAre("main.App", "initialize.App", "sale.Sale", "pay.Pay", "vip.Vip"));
  webshell::Registry r;
  for (const auto& o : objects) r.Bind(o);
  // The packages add their methods as they join; the shell's own and SaveConnection are there.
  EXPECT_THAT(r.Names(),
              ::testing::IsSupersetOf({"initialize.App.SaveConnection", "main.App.BalanceTest",
                                       "main.App.FuncTest", "main.App.GoodsList", "main.App.Greet",
                                       "main.App.OpenCashBoxTest", "main.App.PrintText"}));
  // Check looks at the argument types without running the method: a string is accepted for Greet
  // and a number is refused.
  EXPECT_TRUE(r.Check("main.App.Greet", Json::array({"x"})).ok());
  EXPECT_FALSE(r.Check("main.App.Greet", Json::array({1})).ok());
  // The payment screen's object, and the sale core hands its bills to the payment package.
  EXPECT_THAT(r.Names(), ::testing::IsSupersetOf(
                             {"pay.Pay.CallKeyFunc", "pay.Pay.CheckPrcOrDctParams",
                              "pay.Pay.CancelMobilePay", "vip.Vip.GetSelectedCouponList"}));
  ASSERT_TRUE(sale::PaymentCore);
  EXPECT_TRUE(pay::Completion);
  EXPECT_TRUE(pay::Channels);

  // SaveConnection stores the address and the chosen till.
  std::string dir = scratch("save_connection");
  gvar::InitGlobals(dir);
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  Json answer =
      r.Find("initialize.App.SaveConnection")
          ->run(Json::array(
              {"10.0.0.5:8080",
               {{"BranchNo", "0001"}, {"branchname", "一店"}, {"PosId", "02"}, {"Status", "0"}}}));
  EXPECT_EQ(answer["code"], 200);
  auto local = config::LocalConfig();
  EXPECT_EQ(local->GetString("ServiceUrl"), "http://10.0.0.5:8080/");
  EXPECT_EQ(local->GetString("BranchName"), "一店");
  EXPECT_EQ(local->GetString("PosId"), "02");
}

TEST(BoundObjects, TheOperationsRunUnderKindZeroAndTheShellsMethodsUnderTheirOwnKindOne) {
  std::vector<int> kinds;
  auto saved = services().CatchPanic;
  // The replacement guard notes the kind and must still run the body, because the method's work
  // and its result happen in there.
  services().CatchPanic = [&](int kind, const std::function<void()>& body) {
    kinds.push_back(kind);
    body();
  };
  App app;
  webshell::Registry r;
  for (const auto& o : BoundObjects(app)) r.Bind(o);
  r.Find("main.App.Greet")->run(Json::array({"x"}));
  // An exact match: the call passes the guard once, under kind 1, and is not wrapped a second time
  // under kind 0.
  EXPECT_THAT(kinds, ElementsAre(1));

  kinds.clear();
  gvar::InitGlobals(scratch("guarded_operation"));
  ASSERT_EQ(config::InitLocalConfig().Code, 200);
  r.Find("initialize.App.SaveConnection")->run(Json::array({"10.0.0.5", Json::object()}));
  EXPECT_THAT(kinds, ElementsAre(0));
  services().CatchPanic = saved;
}

TEST(Services, TheInstalledGuardStopsAFaultOfAnOperationShowsItAndEndsTheProcess) {
  std::string dir = scratch("installed_guard");
  gvar::InitGlobals(dir);
  logger::SetLogDir(dir + "/Log");
  // InstallServices replaces this guard, so the old one is kept here and put back at the end for
  // the other tests.
  auto saved = services().CatchPanic;
  InstallServices();
  std::vector<int> ends;
  std::vector<std::string> dialogs;
  // Without this replacement the fault would end the test program itself. With it, control comes
  // back from the guard and the results can be checked.
  gfunc::SetProcessEndForTest([&](int status) { ends.push_back(status); });
  // The dialog is answered at once, so nothing waits for a person, and its text is kept for the
  // checks below.
  gfunc::SetPanicDialog([&](const std::string& message, const std::string&, const std::string&) {
    dialogs.push_back(message);
    return std::string("OK");
  });
  std::vector<webshell::BoundObject> objects{{"sale", "Sale", {}, {}}};
  objects[0].own["Boom"] =
      webshell::Method{{}, [](const Json&) -> Json { throw std::logic_error("坏了"); }};
  // The methods present in the objects are wrapped in place, so "Boom" has to be added before this
  // call. The 0 is the kind that shows up as "type:0" in the log.
  GuardMethods(objects, 0);

  Json out = objects[0].own["Boom"].run(Json::array());

  // The body threw before it produced a value, so the wrapped method answers null and the
  // exception does not reach the caller.
  EXPECT_TRUE(out.is_null());
  EXPECT_THAT(errorLog(dir + "/Log"), HasSubstr("exit: type:0,var:2024031802, "));
  // No maker's key is configured in a fresh build and working folder: no report is sealed.
  EXPECT_THAT(errorLog(dir + "/Log"), HasSubstr("rsa加密出错:key error"));
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_THAT(dialogs[0], HasSubstr("发生严重错误,程序即将退出!"));
  EXPECT_THAT(dialogs[0], HasSubstr("坏了"));
  EXPECT_THAT(ends, ElementsAre(2));
  gfunc::SetProcessEndForTest(nullptr);
  gfunc::SetPanicDialog(nullptr);
  gfunc::SetCrashReportTransport({});
  services().CatchPanic = saved;
}

TEST(AppHooks, StartupKeepsTheContextAndLogsTheDatabaseStart) {
  std::string dir = scratch("startup");
  logger::SetLogDir(dir + "/Log");
  webshell::testing::FakePage page;
  App app;
  // A database that fails to start is only logged: startup still keeps the page as its context, as
  // the checks below show.
  services().InitDb = [] { return Status::Error("disk full"); };
  app.startup(page);
  services().InitDb = [] { return Status(); };
  EXPECT_EQ(app.context(), &page);
  EXPECT_EQ(gvar::WindowContext.load(), &page);
  EXPECT_THAT(errorLog(dir + "/Log"), HasSubstr("本地数据库初始化错误!,disk full"));
  app.shutdown(page);
  // The page lives on this test's stack, so the global pointer must not outlast it.
  gvar::WindowContext = nullptr;
}

TEST(AppHooks, ASecondLaunchRestoresTheWindowAndEmitsItsArgumentsUnlessRestarting) {
  webshell::testing::FakePage page;
  App app;
  app.startup(page);
  gvar::IsRestarting = true;
  // While restarting, a launch is declined with false and uses up the flag, so the next one is
  // treated as ordinary.
  EXPECT_FALSE(app.onSecondInstanceLaunch({{"ignored"}, "/"}));
  EXPECT_FALSE(gvar::IsRestarting);
  EXPECT_TRUE(page.window().Commands().empty());
  EXPECT_TRUE(app.onSecondInstanceLaunch({{"a", "b"}, "/elsewhere"}));
  // The event may arrive after the launch call has returned, so the test waits for it. WaitIdle
  // further down lets late work finish before the count proves there was only one event.
  auto got = page.WaitReceived(1);
  // The event carries one argument, which is itself the list of launch arguments: [["a","b"]].
  EXPECT_EQ(got[0], std::make_pair(std::string("launchArgs"), Json::array({{"a", "b"}})));
  EXPECT_THAT(page.window().Commands(), ElementsAre("unminimise", "show"));
  app.WaitIdle();
  EXPECT_EQ(page.Received().size(), 1u);
  gvar::WindowContext = nullptr;
}

class FileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = scratch("file_loader");
    gvar::InitGlobals(dir);
    // The length is explicit because the data holds a zero byte; it shows that a picture is not
    // cut off there.
    picture = std::string("\x89PNG\r\n\x1a\n\0\x01", 10);
    writeFile(fs::path(dir) / "ItemImage" / "6901.png", picture);
    writeFile(fs::path(dir) / "ItemImage" / "图片 1.jpg", "jpeg");
    writeFile(fs::path(dir) / "resource" / "logo.png", "logo");
    writeFile(fs::path(dir) / "config.json", "{\"secret\":1}");
    writeFile(fs::path(dir) / "item.db", "SQLite format 3");
    writeFile(fs::path(dir) / "pos.json", "{}");
    writeFile(fs::path(dir) / "ItemImage" / "notes.txt", "text");
    // A folder and a link, both with a picture's name: the extension alone must not be enough to
    // be served. The link leads to config.json, whose "secret" the traversal test looks for.
    fs::create_directories(fs::path(dir) / "ItemImage" / "dir.png");
    fs::create_symlink(fs::path(dir) / "config.json", fs::path(dir) / "ItemImage" / "link.png");
  }

  webshell::FallbackResponse get(const std::string& path, const std::string& query = "") {
    webshell::FallbackResponse res;
    FileLoader().ServeHTTP({path, query}, res);
    return res;
  }

  std::string dir, picture;
};

TEST_F(FileLoaderTest, AnItemPictureComesBackByteForByteWithOrWithoutAQuery) {
  for (const char* query : {"", "t=123"}) {
    auto res = get("/ItemImage/6901.png", query);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.contentType, "image/png");
    EXPECT_EQ(res.body, picture);
  }
  // The path arrives percent-encoded and FileLoader decodes it: the escapes stand for 图片 and %20
  // for the space.
  EXPECT_EQ(get("/ItemImage/%E5%9B%BE%E7%89%87%201.jpg").body, "jpeg");
  EXPECT_EQ(get("/resource/logo.png").body, "logo");
  auto missing = get("/ItemImage/6902.jpg");
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body, "无法加载文件：ItemImage/6902.jpg");
  EXPECT_EQ(missing.contentType, "text/plain; charset=utf-8");
}

TEST_F(FileLoaderTest, TraversalAttemptsGetNoFileBytes) {
  // These cover private files by name, ".." both plain and encoded, both kinds of slash, a zero
  // byte, an invalid escape and a folder that is not served. "/ItemImage/./6901.png" and
  // "/ItemImage//6901.png" would lead to a real picture, yet they are refused for their form.
  const char* attempts[] = {
      "/config.json",
      "/item.db",
      "/pos.json",
      "/../x",
      "/%2e%2e/config.json",
      "/ItemImage/%2e%2e/config.json",
      "/ItemImage/../../pos.json",
      "/ItemImage/..%2fconfig.json",
      "/ItemImage/..%5cconfig.json",
      "/ItemImage\\..\\config.json",
      "//etc/passwd",
      "/%2fetc/passwd",
      "/ItemImage/6901.png%00.png",
      "/ItemImage/notes.txt",
      "/ItemImage/dir.png",
      "/ItemImage/link.png",
      "/ItemImage/./6901.png",
      "/ItemImage//6901.png",
      "/ItemImage/%zz.png",
      "/Log/Error.png",
  };
  for (const char* path : attempts) {
    auto res = get(path);
    EXPECT_EQ(res.status, 400) << path;
    EXPECT_THAT(res.body, ::testing::StartsWith("无法加载文件：")) << path;
    EXPECT_THAT(res.body, ::testing::Not(HasSubstr("secret"))) << path;
    EXPECT_THAT(res.body, ::testing::Not(HasSubstr("SQLite"))) << path;
  }
}

// Must be the same text as the program's own instance id: the started copies meet this test's lock
// only under the same name, and the lock file is named after it.
constexpr const char* kInstanceId = "bdabbbaa-e2b9-450b-92a2-096051485b12";

TEST(TwoProcesses, ALaterLaunchIsHandedOverAndIsRestartingIgnoresExactlyOne) {
  // A runtime folder of its own keeps these processes away from any other copy running on the
  // machine.
  std::string runtime = zavropos::testing::ShortTempFolder();
  std::string work = scratch("two_processes_work");
  webshell::testing::FakePage page;
  App app;
  app.startup(page);
  // The test process itself plays the first copy. Its callback's answer decides about a launch:
  // false declines it and leaves the new process waiting, true takes over its arguments and lets
  // it end.
  auto first = webshell::SingleInstance::Acquire(
      {kInstanceId, runtime, std::chrono::seconds(60), "", ""}, {},
      [&](const webshell::SecondLaunchData& d) { return app.onSecondInstanceLaunch(d); });
  ASSERT_TRUE(first.ok()) << first.status().message();
  std::map<std::string, std::string> env{
      {"XDG_RUNTIME_DIR", runtime}, {"ZAVRO_WINDOW", "headless"}, {"ZAVRO_PORT", "0"}};

  // The program restarts itself: the launch it causes is declined and waits for this copy.
  gvar::IsRestarting = true;
  zavropos::testing::RunningProgram restarted(work, {base64("{\"CanStartNewPro\":true}")}, env);
  // A plain launch meanwhile is handed over and ends.
  while (gvar::IsRestarting) std::this_thread::yield();
  // Started only once the flag has been cleared, that is after the restarted copy was declined.
  // Any earlier, this launch could be the one that is ignored.
  zavropos::testing::RunningProgram plain(work, {"one", "两"}, env);
  EXPECT_EQ(plain.Wait(), 0);
  auto got = page.WaitReceived(1);
  EXPECT_EQ(got[0], std::make_pair(std::string("launchArgs"), Json::array({{"one", "两"}})));
  EXPECT_THAT(page.window().Commands(), ElementsAre("unminimise", "show"));
  EXPECT_FALSE(gvar::IsRestarting);

  // This copy ends: the restarted one takes the lock and runs.
  first->reset();
  // Port 0 lets the system choose a free port, so the real one is only known from this line. It
  // appears once the restarted copy has got the lock released above.
  std::string line = restarted.ReadLine("Open http://127.0.0.1:");
  ASSERT_THAT(line, HasSubstr("/?token="));
  int port = std::stoi(line.substr(line.find("127.0.0.1:") + 10));
  std::string token = line.substr(line.find("token=") + 6);
  token = token.substr(0, token.find(' '));
  webshell::testing::HttpPage browser(port, token);
  ASSERT_TRUE(browser.Open().ok());
  EXPECT_EQ(browser.Window("quit", Json::array()).first, 200);
  EXPECT_EQ(restarted.Wait(), 0);
  app.WaitIdle();
  // Still one event: the declined launch was not delivered later on.
  EXPECT_EQ(page.Received().size(), 1u);
  gvar::WindowContext = nullptr;
  fs::remove_all(runtime);
}

TEST(HeadlessProgram, AnUnreadableConfigJsonEndsTheProgramBeforeAnyWindow) {
  std::string runtime = zavropos::testing::ShortTempFolder();
  std::string work = scratch("broken_config_work");
  // A folder in the file's place fails to read for every user, whereas removed permissions would
  // not stop root.
  fs::create_directories(fs::path(work) / "config.json");  // cannot be read as a file
  zavropos::testing::RunningProgram program(
      work, {}, {{"XDG_RUNTIME_DIR", runtime}, {"ZAVRO_WINDOW", "headless"}, {"ZAVRO_PORT", "0"}});
  EXPECT_EQ(program.ReadLine("Open http://"), "");
  EXPECT_EQ(program.Wait(), 1);
  // No lock file exists, so the program gave up before it claimed the single instance.
  EXPECT_FALSE(fs::exists(fs::path(runtime) / (std::string(kInstanceId) + ".lock")));
  fs::remove_all(runtime);
}

TEST(HeadlessProgram, PrintsItsAddressRefusesStrangersAndAnswersTheShellsMethods) {
  std::string runtime = zavropos::testing::ShortTempFolder();
  std::string work = scratch("headless_work");
  writeFile(fs::path(work) / "ItemImage" / "1.png", std::string("\x89PNG\0data", 9));
  // Type "3" selects the cloud flavour; "s3" is the marker that must not appear in the answer for
  // config.json.
  writeFile(fs::path(work) / "config.json", "{\"ProductType\":\"3\",\"secret\":\"s3\"}");
  zavropos::testing::RunningProgram program(
      work, {}, {{"XDG_RUNTIME_DIR", runtime}, {"ZAVRO_WINDOW", "headless"}, {"ZAVRO_PORT", "0"}});
  std::string line = program.ReadLine("Open http://127.0.0.1:");
  ASSERT_THAT(line, HasSubstr(" in a browser"));
  int port = std::stoi(line.substr(line.find("127.0.0.1:") + 10));
  std::string token = line.substr(line.find("token=") + 6);
  token = token.substr(0, token.find(' '));

  httplib::Client cli("127.0.0.1", port);
  const std::string greet = R"({"id":1,"method":"main.App.Greet","args":["x"]})";
  // This client has no session cookie, so both the call and the page itself are refused.
  EXPECT_EQ(cli.Post("/bridge/call", greet, "application/json")->status, 403);
  EXPECT_EQ(cli.Get("/")->status, 403);
  webshell::testing::HttpPage page(port, token);
  ASSERT_TRUE(page.Open().ok());
  // The cookie is valid here and only the Host header is foreign; the next request does the same
  // with Origin. Each is refused on its own, so the cookie alone is not enough.
  httplib::Headers otherHost{{"Cookie", page.Cookie()},
                             {"Host", "attacker.example:" + std::to_string(port)}};
  EXPECT_EQ(cli.Post("/bridge/call", otherHost, greet, "application/json")->status, 403);
  httplib::Headers otherOrigin{{"Cookie", page.Cookie()}, {"Origin", "http://attacker.example"}};
  EXPECT_EQ(cli.Post("/bridge/call", otherOrigin, greet, "application/json")->status, 403);

  EXPECT_EQ(page.Call("main.App.Greet", Json::array({"x"})).get()["value"],
            "Hello x, It's show time!");
  EXPECT_EQ(page.Call("main.App.Greet", Json::array({1})).get()["refused"], 400);
  auto index = page.Get("/");
  EXPECT_EQ(index.first, 200);
  EXPECT_THAT(index.second, HasSubstr("<title>ZavroPOS</title>"));
  // /login brings the same page as the root, unlike /config.json below, which is refused.
  EXPECT_EQ(page.Get("/login").second, index.second);
  // The query is not part of the file name, and the picture's zero byte survives the way over
  // HTTP.
  EXPECT_EQ(page.Get("/ItemImage/1.png?v=2"), std::make_pair(200, std::string("\x89PNG\0data", 9)));
  auto config = page.Get("/config.json");
  EXPECT_EQ(config.first, 400);
  EXPECT_THAT(config.second, ::testing::Not(HasSubstr("s3")));
  EXPECT_EQ(page.Window("isMaximised", Json::array()).second["value"], false);
  EXPECT_EQ(page.Window("quit", Json::array()).first, 200);
  EXPECT_EQ(program.Wait(), 0);
  fs::remove_all(runtime);
}

// The program prices the sale screen's lines through the promotion engine: the lines come back
// in the engine's form (round brackets in the shown texts), which no placeholder gives.
TEST(Services, TheSaleCorePricesThroughThePromotionEngine) {
  std::string dir = scratch("promotions_bound");
  gvar::InitGlobals(dir);
  logger::SetLogDir(dir + "/Log");
  auto saved = services().CatchPanic;
  InstallServices();
  BindRoles("1");
  model::PromCalculateParam param;
  model::SaleFlow line;
  // Square brackets go in and round ones must come back, which shows that the line really went
  // through the engine.
  line.ItemName = "苹果[大]";
  param.FlowList = {line};
  auto out = sale::Promotions->PromCalculateTot(param);
  ASSERT_EQ(out.FlowList.size(), 1u);
  EXPECT_EQ(out.FlowList[0].ItemName, "苹果(大)");
  services().CatchPanic = saved;
}

}  // namespace
}  // namespace zavropos::main
