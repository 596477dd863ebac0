// The entry point's steps, the shell's App and FileLoader.
#include "zavropos/app.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/os/files.h"
#include "platform/os/msgbox.h"
#include "platform/serial/serial.h"
#include "platform/webshell/bind.h"
#include "platform/webshell/shell.h"
#include "zavro_embed/pages.h"
#include "zavro_embed/webshell_js.h"
#include "zavropos/app/cloud/ai_study.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/bind.h"
#include "zavropos/app/common/gfunc/bankinfo.h"
#include "zavropos/app/common/gfunc/bound.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/flowno.h"
#include "zavropos/app/common/gfunc/panic.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/usage.h"
#include "zavropos/app/common/gvar/devices.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/main_param.h"
#include "zavropos/app/common/model/t_sys_pos_status.h"
#include "zavropos/app/common/model/test_print.h"
#include "zavropos/app/common/utils/audio/audio.h"
#include "zavropos/app/common/utils/cashbox/cashbox.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/port.h"
#include "zavropos/app/common/utils/com/test_receipt.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/common/utils/logger/stack.h"
#include "zavropos/app/initialize/ai/ai.h"
#include "zavropos/app/initialize/ai/bound.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/initialize/dataexchange/basedata.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"
#include "zavropos/app/initialize/dataexchange/loops.h"
#include "zavropos/app/initialize/dataexchange/serverupdown/serverupdown.h"
#include "zavropos/app/initialize/dataexchange/trans_data_api.h"
#include "zavropos/app/initialize/initialize.h"
#include "zavropos/app/initialize/login/login_api.h"
#include "zavropos/app/initialize/login/services.h"
#include "zavropos/app/initialize/login/session.h"
#include "zavropos/app/initialize/oriaView/link.h"
#include "zavropos/app/initialize/setting/setting.h"
#include "zavropos/app/initialize/upgrade/components.h"
#include "zavropos/app/initialize/upgrade/envelope.h"
#include "zavropos/app/initialize/upgrade/install.h"
#include "zavropos/app/initialize/upgrade/update.h"
#include "zavropos/app/initialize/upgrade/usage.h"
#include "zavropos/app/pay/completion.h"
#include "zavropos/app/pay/online/channels.h"
#include "zavropos/app/pay/online/flow.h"
#include "zavropos/app/pay/pay.h"
#include "zavropos/app/pay/pay_api.h"
#include "zavropos/app/pubConsole/promote/promote.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/vip/receipt_lookups.h"
#include "zavropos/app/vip/vip_api.h"
#include "zavropos/app/vip/vip_bind.h"
#include "zavropos/app/vip/vip_pay.h"
#include "zavropos/scale_reader.h"

namespace zavropos::main {
namespace {

using webshell::Json;

constexpr const char* kInstanceId = "bdabbbaa-e2b9-450b-92a2-096051485b12";
constexpr int kDefaultPort = 20754;

// Standard base64 with padding. On a bad character or length, the bytes decoded before it and
// the failure.
Result<std::string> decodeBase64(const std::string& text, std::string& decoded) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  decoded.clear();
  std::string clean;
  for (char c : text) {
    if (c != '\r' && c != '\n') clean.push_back(c);
  }
  for (size_t i = 0; i < clean.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      if (i + k >= clean.size()) {
        return Status::Error("illegal base64 data at input byte " + std::to_string(i + k));
      }
      char c = clean[i + k];
      if (c == '=' && k >= 2 && i + 4 == clean.size()) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0 || (v[k] = value(c)) < 0) {
        return Status::Error("illegal base64 data at input byte " + std::to_string(i + k));
      }
    }
    unsigned n =
        (unsigned(v[0]) << 18) | (unsigned(v[1]) << 12) | (unsigned(v[2]) << 6) | unsigned(v[3]);
    decoded.push_back(char(n >> 16));
    if (pad < 2) decoded.push_back(char((n >> 8) & 0xff));
    if (pad < 1) decoded.push_back(char(n & 0xff));
  }
  return decoded;
}

// MainParam from JSON: keys matched regardless of case, unknown keys ignored.
Status decodeMainParam(const std::string& bytes, model::MainParam& out) {
  Json j = base::ParseJson<Json>(bytes);
  if (j.is_discarded()) return Status::Error("invalid JSON");
  if (j.is_null()) return Status();
  if (!j.is_object())
    return Status::Error("cannot read a " + std::string(j.type_name()) + " as MainParam");
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string key = it.key();
    for (auto& c : key) c = char(std::tolower((unsigned char)c));
    if (key != "canstartnewpro") continue;
    if (it->is_boolean()) {
      out.CanStartNewPro = it->get<bool>();
    } else if (!it->is_null()) {
      return Status::Error("CanStartNewPro is not a boolean");
    }
  }
  return Status();
}

// The number as the program's JSON writes it: whole values without a fraction.
Json number(double v) {
  if (std::floor(v) == v && std::fabs(v) < 1e15) return Json(int64_t(v));
  return Json(v);
}

std::string readTill(const Json& till, const char* key) {
  if (!till.is_object()) return "";
  if (auto it = till.find(key); it != till.end())
    return it->is_string() ? it->get<std::string>() : "";
  for (auto it = till.begin(); it != till.end(); ++it) {
    if (strcasecmp(it.key().c_str(), key) == 0)
      return it->is_string() ? it->get<std::string>() : "";
  }
  return "";
}

// The receipt printer's and the drawer's serial port: the configured name ("COMn" mapped by
// config.json "SerialPorts") raw at 9600 8E1, without flow control.
class SerialPrinterPort final : public com::PrinterPort {
 public:
  explicit SerialPrinterPort(std::unique_ptr<serial::Port> port) : port_(std::move(port)) {}
  Status Write(std::string_view bytes, std::chrono::milliseconds timeout) override {
    auto data = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    auto written = port_->Write(data, std::chrono::nanoseconds(timeout).count());
    if (!written.ok()) return Status::Error(written.error);
    return Status();
  }
  void Close() override { (void)port_->Close(); }

 private:
  std::unique_ptr<serial::Port> port_;
};

Result<std::unique_ptr<com::PrinterPort>> openSerialPrinterPort(const std::string& name) {
  serial::PortConfig config;
  config.Name = name;
  config.Baud = 9600;
  config.Size = 8;
  config.Parity = 'E';
  config.StopBits = 1;
  auto port = serial::OpenPort(config);
  if (!port.ok()) return Status::Error(port.error);
  return std::unique_ptr<com::PrinterPort>(
      std::make_unique<SerialPrinterPort>(std::move(port.value)));
}

}  // namespace

Services& services() {
  static Services s;
  return s;
}

TestBuild& testBuild() {
  static TestBuild b;
  return b;
}

void App::startup(webshell::Host& ctx) {
  services().CatchPanic(1, [&] {
    ctx_ = &ctx;
    gvar::WindowContext = &ctx;
    logger::Trace("%s", "创建数据库开始.....");
    Status st = services().InitDb();
    if (st.ok()) {
      logger::Trace("%s", "创建数据库完成.....");
    } else {
      logger::Error("%s%+v", "本地数据库初始化错误!,", WithStack(st));
    }
  });
}

void App::shutdown(webshell::Host&) {
  services().CatchPanic(1, [] { sale::StopOrderTicker(); });
}

bool App::onSecondInstanceLaunch(const webshell::SecondLaunchData& data) {
  // The launch the program's own restart causes is ignored once.
  if (gvar::IsRestarting.exchange(false)) {
    upgrade::NoteRestartHandOver();
    return false;
  }
  webshell::Host* ctx = ctx_.load();
  if (!ctx) return true;
  ctx->Unminimise();
  ctx->Show();
  tasks_.Spawn([ctx, args = data.Args] {
    services().CatchPanic(1, [&] { ctx->Emit("launchArgs", Json::array({args})); });
  });
  return true;
}

std::string App::Greet(const std::string& name) {
  std::string out;
  services().CatchPanic(1, [&] { out = "Hello " + name + ", It's show time!"; });
  return out;
}

std::string App::FuncTest(const std::string& a, const std::string& b) {
  std::string out;
  services().CatchPanic(1, [&] { out = "你输入了：" + a + b; });
  return out;
}

std::string App::GoodsList() {
  std::string out;
  services().CatchPanic(1, [&] {
    struct Good {
      const char* name;
      const char* no;
      double delPrice, price;
      int num;
    };
    const Good goods[] = {
        {"苹果", "1", 0.01, 0.01, 1}, {"葡萄", "2", 20, 10, 1}, {"草莓", "3", 0.02, 0.01, 2}};
    Json list = Json::array();
    for (const auto& g : goods) {
      list.push_back(Json{{"name", g.name},
                          {"no", g.no},
                          {"del_price", number(g.delPrice)},
                          {"price", number(g.price)},
                          {"num", g.num},
                          {"discount", 1},
                          {"coupon", 1},
                          {"unit", 0}});
    }
    out = Json{{"code", 200}, {"msg", "成功"}, {"good", list}}.dump();
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
  });
  return out;
}

void App::PrintText() {
  services().CatchPanic(1, [] { services().PrintText(); });
}

void App::OpenCashBoxTest() {
  services().CatchPanic(1, [] { (void)services().OpenCashBox(); });
}

model::ResultData App::BalanceTest() {
  model::ResultData out;
  services().CatchPanic(1, [&] { out = services().BalanceTest(); });
  return out;
}

void ReadRestartArg(const std::vector<std::string>& args) {
  if (args.empty() || args[0].empty()) return;
  std::string bytes;
  auto decoded = decodeBase64(args[0], bytes);
  if (!decoded.ok()) logger::Error("传入参数不错误:%+v", WithStack(decoded.status()));
  model::MainParam param;
  Status parsed = decodeMainParam(bytes, param);
  if (!parsed.ok()) {
    logger::Error("json反序列化失败:%+v", parsed);
    return;
  }
  gvar::IsRestarting = false;
}

void BindFlavours(const std::string& productType) {
  const bool cloud = productType == "3";
  BindRoles(productType);
  gvar::DefaultSaleMan.Set(cloud ? "" : "9999");
  // The completion's, membership's and the channels' hooks of the payment core.
  pay::BindCompletion();
  vip::BindMembership();
  pay::BindChannels();
  // The cloud platform takes each saved bill at once; the back office's upload loop takes it later.
  pay::UploadAfterSave = nullptr;
  if (cloud) pay::UploadAfterSave = [] { dataexchange::Upload(0, nullptr, false, false); };
}

std::vector<webshell::BoundObject> BoundObjects(App& app) {
  using webshell::MakeMethod;
  webshell::BoundObject shell{"main", "App", {}, {}};
  shell.own["Greet"] = MakeMethod([&app](std::string name) { return app.Greet(name); });
  shell.own["FuncTest"] =
      MakeMethod([&app](std::string a, std::string b) { return app.FuncTest(a, b); });
  shell.own["GoodsList"] = MakeMethod([&app] { return app.GoodsList(); });
  shell.own["PrintText"] = MakeMethod([&app] { app.PrintText(); });
  shell.own["OpenCashBoxTest"] = MakeMethod([&app] { app.OpenCashBoxTest(); });
  shell.own["BalanceTest"] = MakeMethod([&app] { return app.BalanceTest(); });

  // The initialisation object embeds LoginClass, LockLoginClass, Conf, Ai and ServerUD; each
  // package adds its records' methods here as it lands.
  webshell::Methods loginClass, lockLoginClass, conf, ai, serverUD;
  conf["SaveConnection"] = webshell::Method{
      {webshell::ArgType::String, webshell::ArgType::Object}, [](const Json& args) {
        model::TSysPosStatus till;
        till.BranchNo = readTill(args[1], "BranchNo");
        till.BranchName = readTill(args[1], "BranchName");
        till.PosId = readTill(args[1], "PosId");
        std::string address = args[0].is_string() ? args[0].get<std::string>() : "";
        return Json(config::SaveConnection(address, till).ToJson());
      }};
  gfunc::BindConfMethods(conf);
  serverupdown::BindServerUDMethods(serverUD);
  setting::BindSettingMethods(conf);
  // The component downloads and the receipt test are their own packages' (bound after the
  // settings, whose stand-ins for them they replace).
  upgrade::BindComponentMethods(conf);
  ai::BindAiConfMethods(conf);
  ai::BindAiMethods(ai);
  conf["TestSalePrint"] =
      webshell::Method{{webshell::ArgType::Object}, [](const Json& args) {
                         model::TestPrintReQ request;
                         Status st = model::FromJson(args[0], request);
                         if (!st.ok())
                           return Json(model::ResultData::Fail(400, st.message()).ToJson());
                         return Json(com::TestSalePrint(request).ToJson());
                       }};
  webshell::BoundObject initialize{"initialize",
                                   "App",
                                   initialize::AppMethods(),
                                   {loginClass, lockLoginClass, conf, ai, serverUD}};
  std::vector<webshell::BoundObject> operations{
      initialize,
      {"sale", "Sale", sale::BoundMethods(sale::NewSale()), {}},
      {"pay", "Pay", pay::BoundMethods(), {}},
      {"vip", "Vip", vip::VipMethods(), {}}};
  // The shell's own methods arm kind 1 themselves; the operations of the other four get kind 0
  // here, so that none can be bound without it.
  GuardMethods(operations, 0);
  operations.insert(operations.begin(), shell);
  return operations;
}

void GuardMethods(std::vector<webshell::BoundObject>& objects, int kind) {
  auto guard = [kind](webshell::Methods& methods) {
    for (auto& entry : methods) {
      auto& method = entry.second;
      method.run = [kind, run = std::move(method.run)](const Json& args) {
        Json out;
        services().CatchPanic(kind, [&] { out = run(args); });
        return out;
      };
    }
  };
  for (auto& object : objects) {
    guard(object.own);
    for (auto& record : object.embedded) guard(record);
  }
}

// The program update and the usage report of the maker's service.
void installUpdateServices() {
  initialize::services().CheckForUpdate = [] {
    upgrade::VersionCheck check = upgrade::CheckUpdate(1);
    upgrade::SetLastVersionReply(check.Reply);
    return initialize::UpdateCheck{check.Due, check.Reply.Version, check.Msg};
  };
  initialize::services().Upgrade = [](int mode) { upgrade::Upgrade(mode); };
  initialize::services().ReplayBills = [] {
    pay::ReplayPending();
    // Deductions of the last run without their row are given back once its bills are replayed.
    vip::StartStoredValueReconciler();
  };
  gfunc::ReservedFlowNos = [] { return pay::PendingFlowNos(); };
  sale::ResumeUnfinishedBill = [] {
    // The channels are asked about open trades with the branch's accounts, system parameters that
    // a back-office till caches once this run's first download has stored them (a cloud till
    // reads them at its login). Asked without them, every trade would be refused for its account:
    // a download slower than the wait leaves the accounts item.db holds from the last one.
    if (gvar::CurProductType.Get() != "3") {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      while (!dataexchange::SysParamsReloaded.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!dataexchange::SysParamsReloaded.load() && !dataexchange::LoadStoredSysParams())
        logger::Error("%s", "读取item.db的系统参数失败,未结的线上支付以现有参数查询");
    }
    pay::ResumeWithTrades();
  };
  login::loginServices().SendFunc = [] { upgrade::SendFunc(); };
  auto& hooks = upgrade::updateHooks();
  hooks.Exit = [](int) { login::loginServices().EndProgram(); };
  hooks.DisplayUsed = [] { return initialize::DoubleModule.load(); };
  hooks.Display = [](bool on) { oriaView::OriaviewAction(on); };
  // The exit of both login flavours closes the customer display (while it is switched on) and
  // the recognition program this run started.
  login::loginServices().CloseDevices = [] {
    oriaView::OriaviewAction(false);
    ai::CloseAi();
  };
  // The recognition program's new files replace the old ones only once it has stopped.
  upgrade::componentHooks().CloseAiProgram = [] {
    if (auto adapter = ai::CurAiBalance()) (void)adapter->CloseSdk();
  };
  initialize::services().StartAi = [] { ai::StartAi(); };
  // A cloud till shares its study data through the platform.
  ai::SetCloudStudyData(cloud::PlatformStudyData());
  hooks.AiBalanceType = [] { return initialize::AiBalanceType.Get(); };
}
void InstallServices() {
  services().CatchPanic = [](int kind, const std::function<void()>& body) {
    gfunc::CatchPanic(kind, body);
  };
  installUpdateServices();
  services().ShowMessage = [](const std::string& title, const std::string& text) {
    os::ShowMessageBox(title, text);
  };
  services().GetPosType = [] { return gfunc::GetPosType(); };
  dataexchange::SetExchangeMarksReset([] {
    std::lock_guard lock(sale::RefreshFlagsLock);
    sale::DownloadDoneMark = 0;
    sale::UploadDoneMark = 0;
  });
  // The screen lock is the login's: the sale core asks it and hands the lock key over to it.
  sale::SetScreenLockedCheck(login::IsScreenLocked);
  sale::SetScreenLocker(login::LockScreen);
  sale::SetQrPollStateSetter([](int state) { login::QrPollState = state; });
  // The scale reader's hooks and the scale test.
  BindScaleReader();
  // The cloud login's and the cloud start-up's hooks, for every flavour: the back-office flavour
  // never reaches them.
  cloud::BindCloud();
  // A cloud till writes a pending online order off only when the platform does not know it.
  pay::online::CheckWriteOffBill = [](const std::string& tradeNo) {
    auto [code, msg] = cloud::CheckWriteOffBill(tradeNo);
    return pay::online::WriteOffCheck{code, msg};
  };
  // The settings: the till-parameter save behind the bank settings, and the shell's drawer test.
  gfunc::SetSavePosParam(setting::SavePosParam);
  services().OpenCashBox = [] { return setting::OpenDrawer(); };
  // Both databases are created (or brought up to date) at start, before a page can call.
  // A fault in the creation task is the start-up's: kind 1 logs it, reports it and ends.
  services().InitDb = [] {
    return dataexchange::InitDb(
        [](const std::function<void()>& body) { services().CatchPanic(1, body); });
  };
  // The printer's test text and the drawer (also the drawer of the statement print).
  services().PrintText = [] { com::PrintText(); };
  com::SetPortOpener(openSerialPrinterPort);
  // A member's receipt shows the member's figures after the sale.
  com::SetMemberLookups(vip::NewReceiptLookups());
  cashbox::Install();
  // The fatal-failure dialog of kinds 0 and 2 is the program's message box in the pages.
  gfunc::SetPanicDialog(
      [](const std::string& message, const std::string& buttons, const std::string& def) {
        return gfunc::MsgBox(message, buttons, def);
      });
  gfunc::SetCrashReportTransport(
      {[](const std::string& recordJson) -> Result<std::string> {
         auto sealed = upgrade::SealServiceRequest(upgrade::GetMakerService(), recordJson);
         if (!sealed.ok()) return sealed.status();
         return std::move(sealed->Body);
       },
       [](const std::string& body, int seconds) {
         return upgrade::PostServiceRequest(upgrade::GetMakerService(), "api/Panic", body, seconds)
             .status();
       }});
}

int PagesPort() {
  auto parse = [](const std::string& text) -> int {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return -1;
    }
    int port = std::stoi(text);
    return port <= 65535 ? port : -1;
  };
  if (const char* env = std::getenv("ZAVRO_PORT"); env && *env) {
    int port = parse(env);
    if (port >= 0) return port;
    logger::Error("ZAVRO_PORT=%s is not a port; using %d", env, kDefaultPort);
    return kDefaultPort;
  }
  if (auto local = config::LocalConfig(); local && local->Has("WebPort")) {
    int port = parse(local->GetString("WebPort"));
    if (port > 0) return port;
  }
  return kDefaultPort;
}

int RunMain(int argc, char** argv) {
  // Read while this is the only thread: files are created 0666 less this mask.
  (void)os::FileCreationMask();
  logger::PrepareSourcePositions();
  InstallServices();
  int rc = 0;
  services().CatchPanic(1, [&] {
    gvar::InitGlobals();
    logger::SetLogDir(gvar::LogDir());
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    ReadRestartArg(args);

    auto init = config::InitLocalConfig();
    if (init.Code != 200) {
      if (services().ShowMessage) {
        services().ShowMessage("错误", init.Msg);
      } else {
        std::fprintf(stderr, "错误: %s\n", init.Msg.c_str());
      }
      rc = 1;
      return;
    }
    // An update that a kill or a failed start left behind is undone before anything else runs
    // (the run mode it changed included); when that put the old program back, the old program
    // runs in place of this copy.
    if (std::string self = upgrade::updateHooks().ProgramPath();
        upgrade::RecoverInstallAtStart(self)) {
      logger::Info("启动恢复的原程序[%s]", self);
      ::execv(self.c_str(), argv);
      logger::Error("启动原程序[%s]失败:%s", self, std::strerror(errno));
    }
    gvar::CurProductType.Set(config::LocalConfig()->GetString("ProductType"));
    gvar::CurPosType.Set(services().GetPosType());
    BindFlavours(gvar::CurProductType.Get());
    if (testBuild().AfterRoles) testBuild().AfterRoles();

    // The cloud member service's and the online mall's addresses are settings of config.json;
    // a key that is missing keeps the built-in address.
    {
      auto local = config::LocalConfig();
      gfunc::SaleServiceAddresses a = gfunc::GetSaleServiceAddresses();
      for (auto [key, value] : {std::pair{"MemberServiceUrl", &a.memberProduction},
                                {"MemberServiceTestUrl", &a.memberTest},
                                {"MallServiceUrl", &a.mallProduction},
                                {"MallService88Url", &a.mallProduction88},
                                {"MallServiceTestUrl", &a.mallTest},
                                {"MallService88TestUrl", &a.mallTest88}}) {
        if (std::string v = local->GetString(key); !v.empty()) *value = v;
      }
      gfunc::SetSaleServiceAddresses(a);
    }
    static App app;  // lives as long as the process: background tasks may still use it
    webshell::AppOptions o;
    o.window.title = "ZavroPOS";
    o.window.width = 1366;
    o.window.height = 768;
    o.window.frameless = true;
    o.window.startMinimised = true;
    o.window.background = {27, 38, 54, 1};
    o.window.dataDir = gvar::AppDir() + "webview";
    o.windowKind = webshell::WindowKindFromEnvironment();
    o.port = PagesPort();
    o.assets = {zavro_embed::pages(), zavro_embed::webshell_js()};
    o.fallback = [](const webshell::FallbackRequest& req, webshell::FallbackResponse& res) {
      FileLoader().ServeHTTP(req, res);
    };
    o.bind = BoundObjects(app);
    if (testBuild().Objects)
      for (webshell::BoundObject& object : testBuild().Objects()) o.bind.push_back(object);
    o.onStartup = [](webshell::Host& ctx) { app.startup(ctx); };
    o.onShutdown = [](webshell::Host& ctx) { app.shutdown(ctx); };
    // The bill counter, the journal and sale.db are the working folder's: a second till on them
    // (another user session has a runtime folder of its own) would give the same bill numbers.
    o.singleInstance = webshell::SingleInstance::Options{
        kInstanceId, "", std::chrono::seconds(30), gvar::AppDir() + "zavropos.lock",
        logger::Format("工作目录[%s]已有收银程序在运行,一个工作目录只能运行一个收银程序!",
                       gvar::AppDir())};
    // A release installed quietly is final once its program has got this far.
    o.onSingleInstance = [] { upgrade::NoteProgramStarted(upgrade::updateHooks().ProgramPath()); };
    o.onSecondInstanceLaunch = [](const webshell::SecondLaunchData& d) {
      return app.onSecondInstanceLaunch(d);
    };
    char cwd[PATH_MAX];
    o.launch.Args = args;
    o.launch.WorkingDirectory = ::getcwd(cwd, sizeof cwd) ? cwd : "";
    o.waitForTasks = false;
    o.quitOnSignals = true;
    const std::string folderBusy = o.singleInstance->folderBusy;
    Status st = webshell::Run(std::move(o));
    if (!st.ok() && st.message() == folderBusy && services().ShowMessage) {
      logger::Error("%s", folderBusy);
      services().ShowMessage("错误", folderBusy);
      rc = 1;
    } else if (!st.ok()) {
      std::fprintf(stderr, "Error: %s\n", st.message().c_str());
      rc = 1;
    }
  });
  return rc;
}

}  // namespace zavropos::main
