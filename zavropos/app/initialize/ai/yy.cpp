// The YY recognition program's link: JSON over HTTP on 127.0.0.1 ("-p" port), paths under
// "/grpc/". Replies carry their code flat or under "status"; code 1 is success.
#include <httplib.h>

#include <fstream>

#include "platform/base/log.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/ai/adapters.h"

namespace zavropos::ai {
namespace {

constexpr size_t kLoggedBody = 2048;

std::string programPath() { return gvar::AppDir() + "sdk/yutooaisdk.exe"; }

std::string logged(const std::string& body) {
  if (body.size() <= kLoggedBody) return body;
  return body.substr(0, kLoggedBody) + "...(" + std::to_string(body.size()) + " bytes)";
}

// One request; the body, or the transport failure (an empty reply for the callers).
Result<std::string> request(const char* method, const std::string& path, const std::string& body,
                            std::chrono::milliseconds wait) {
  const AiOptions o = Options();
  httplib::Client cli("127.0.0.1", o.yyPort);
  cli.set_connection_timeout(o.connect);
  cli.set_read_timeout(wait);
  cli.set_write_timeout(wait);
  const std::string url = "http://127.0.0.1:" + std::to_string(o.yyPort) + path;
  const bool get = std::string(method) == "GET";
  if (!get) {
    if (path == "/grpc/plu/sync") {
      AiLogLine("POST带参请求参数:{" + url + "}");
    } else {
      AiLogLine("POST带参请求参数:{" + url + "},{" + logged(body) + "}");
    }
  }
  httplib::Result res = get ? cli.Get(path) : cli.Post(path, body, "application/json");
  if (!res) {
    AiLogLine((get ? "Get请求错误, " + url + "," : std::string("POST带参请求出错:")) +
              httplib::to_string(res.error()));
  }
  if (!res) return Status::Error(httplib::to_string(res.error()));
  if (std::string(method) != "GET") AiLogLine("POST带参请求完成:" + logged(res->body));
  return res->body;
}

struct Reply {
  bool readable = false;
  Json j;
  int code = 0;
  std::string msg;
};

// The exchange, logged with the operation's lines. `nested`: the code is under "status".
Reply exchange(const char* method, const std::string& path, const Json& body,
               std::chrono::milliseconds wait, bool nested, const std::string& okLine,
               const std::string& badLine) {
  auto r = request(method, path, body.is_null() ? std::string("{}") : body.dump(), wait);
  Reply out;
  const std::string text = r.ok() ? *r : std::string();
  AiLogLine(okLine + logged(text));
  Json j = base::ParseJson<Json>(text);
  if (!j.is_object()) {
    AiLogLine(badLine + (r.ok() ? "回复不是JSON" : r.status().message()));
    return out;
  }
  out.readable = true;
  const Json& s = nested ? (j.contains("status") ? j["status"] : Json()) : j;
  if (s.is_object()) {
    if (s.contains("code") && s["code"].is_number_integer()) out.code = s["code"].get<int>();
    if (s.contains("msg") && s["msg"].is_string()) out.msg = s["msg"].get<std::string>();
  }
  out.j = std::move(j);
  return out;
}

ResultData simple(const Reply& r, const std::string& unreadable) {
  if (!r.readable) return ResultData::Fail(400, unreadable);
  if (r.code != 1) return ResultData::Fail(400, r.msg);
  return ResultData::Ok();
}

Json pluJson(const PluInfo& p) { return Json{{"code", p.Code}, {"name", p.Name}}; }
Json pluList(const std::vector<PluInfo>& items) {
  Json list = Json::array();
  for (const auto& p : items) list.push_back(pluJson(p));
  return list;
}
Json saleInfo(int32_t priceUnit) {
  return Json{{"sales", 0},  {"priceUnit", priceUnit}, {"price", 0}, {"salePrice", 0},
              {"amount", 0}, {"barCode", ""}};
}

class AiBalanceYY final : public IAiBalance {
 public:
  ResultData AiMark(int32_t markType, const PluInfo& plu, int32_t priceUnit) override {
    if (auto g = Guard()) return *g;
    const std::string id = RequestId();
    Json body{{"identifyID", id},
              {"markType", markType},
              {"plu", pluJson(plu)},
              {"pluSaleInfo", saleInfo(priceUnit)}};
    Reply r = exchange("POST", "/grpc/ai/mark", body, Options().other, false, "标记结果--",
                       "点选标记出错");
    if (r.readable) ClearRequestIdIf(id);
    return simple(r, "点选标记出错");
  }

  ResultData AiMatching() override {
    if (ProgramProcess::Running(programPath()) == 0)
      return ResultData::Fail(400, "识别错误，Ai识别服务未启动");
    BusyMark mark;
    if (!mark.taken()) return ResultData::Fail(400, "上一次识别还未结束，请稍候再试");
    if (auto g = Guard()) return *g;
    Json body{{"maxNum", State().maxNum.load()}, {"weight", 20}, {"stable", 1}, {"matchType", 1}};
    Reply r = exchange("POST", "/grpc/ai/matching", body, Options().recognition, true, "识别结果--",
                       "Ai识别错误");
    if (!r.readable) return ResultData::Fail(400, "Ai识别错误");
    SetRequestId(r.j.contains("identifyID") && r.j["identifyID"].is_string()
                     ? r.j["identifyID"].get<std::string>()
                     : "");
    if (r.code != 1) return ResultData::Fail(400, r.msg);
    Json list = Json::array();
    for (const auto& p : PluListFrom(r.j.value("pluList", Json::array())))
      list.push_back(pluJson(p));
    return ResultData::Ok(list);
  }

  ResultData CloseSdk() override { return CloseProgram(*this, programPath()); }

  ResultData CorrectStudyData(const std::vector<PluInfo>& items) override {
    if (auto g = Guard()) return *g;
    Json body{{"identifyID", RequestId()}, {"pluList", pluList(items)}};
    return simple(exchange("POST", "/grpc/correct/study/data", body, Options().other, false,
                           "矫正学习结果--", "矫正学习出错"),
                  "矫正学习出错");
  }

  ResultData GetAiBalanceName() override { return ResultData::Ok("由由AI识别"); }
  ResultData GetAiBalanceType() override { return ResultData::Ok("YY"); }

  ResultData GetStudyData() override {
    if (auto g = Guard()) return *g;
    Reply r = exchange("GET", "/grpc/study/data", nullptr, Options().other, true, "获取学习数据--",
                       "获取学习数据错误");
    if (r.code != 1) return ResultData::Fail(400, r.msg);
    const std::string folder = gvar::AppDir() + "AiStudyData";
    (void)gfunc::CreateDir(folder);
    const std::string file = folder + "/study.txt";
    const std::string data = r.j.value("studyData", "");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out.good()) {
      logger::Info("Error writing file:%s", file);
      return ResultData::Fail(400, "");
    }
    return ResultData::Ok(Json{{"studyDataFile", file},
                               {"studyData", data},
                               {"studyDataMd5", r.j.value("studyDataMd5", "")}});
  }

  ResultData GetVersion() override {
    if (auto g = Guard()) return *g;
    Reply r = exchange("GET", "/grpc/version", nullptr, Options().other, true, "获取版本信息--",
                       "获取版本错误");
    return ResultData::Ok(r.readable ? r.j : Json::object());
  }

  ResultData Init() override {
    AiState& s = State();
    if (!s.enabled) return ResultData::Fail(400, "未启用Ai，请先启用！");
    if (s.initDone) {
      s.ready = true;
      return ResultData::Ok(nullptr, "已经初始化");
    }
    Reply r = exchange("POST", "/grpc/init", Json::object(), Options().other, false,
                       "Init初始化SDK--", "Init初始化错误");
    s.initRun = true;
    const bool accepted = r.readable && r.code == 1;
    s.initDone = accepted;
    s.ready = accepted;
    Json data = r.readable ? r.j : Json();
    if (accepted) return ResultData::Ok(data);
    return ResultData{400, r.msg, data};
  }

  ResultData OpenSdk() override {
    if (!State().enabled) return ResultData::Fail(400, "");
    const std::string path = programPath();
    if (!gfunc::FileExist(path)) return ResultData::Fail(300, "Ai识别程序不存在!");
    const AiOptions o = Options();
    AiLogLine("AiSDK:http://127.0.0.1:" + std::to_string(o.yyPort));
    State().sdkStarted = true;
    if (std::string err = ProgramProcess::Stop(path); !err.empty()) {
      AiLogLine("kill老的识别程序异常:" + err);
      return ResultData::Fail(400, "");
    }
    ForgetInit();
    const std::string port = std::to_string(o.yyPort);
    if (std::string err =
            ProgramProcess::Start(path, {"-p", port, "-c", "ZAVRO"}, gvar::AppDir() + "sdk");
        !err.empty()) {
      logger::Info("启动识别程序失败:%s", err);
    }
    // The program opens its port a moment after it starts; Init before that would leave the run
    // without recognition.
    if (!ProgramProcess::WaitListening(o.yyPort, o.listenWait)) AiLogLine("识别程序未监听端口");
    return Init();
  }

  ResultData PluMatch(const std::vector<PluInfo>& items) override {
    if (auto g = Guard()) return *g;
    if (items.empty()) return ResultData::Fail(400, "批量同步商品接口,商品列表信息为空");
    Reply r = exchange("POST", "/grpc/plu/match", Json{{"pluList", pluList(items)}},
                       Options().other, true, "商品信息匹配--", "商品信息匹配错误");
    if (!r.readable) return ResultData::Fail(400, "商品信息匹配错误");
    if (r.code != 1) return ResultData::Fail(400, r.msg);
    return ResultData::Ok(r.j.value("resultList", Json::array()));
  }

  ResultData RemovePluStudyData(const std::vector<PluInfo>& items) override {
    if (auto g = Guard()) return *g;
    return simple(
        exchange("POST", "/grpc/delete/plu/study/data", Json{{"pluList", pluList(items)}},
                 Options().other, false, "移除指定商品的学习数据--", "移除指定商品的学习数据出错"),
        "移除指定商品的学习数据出错");
  }

  ResultData SetCameraArea() override {
    if (auto g = Guard()) return *g;
    return simple(exchange("GET", "/grpc/show/camera/area", nullptr, Options().other, false,
                           "调整识别区域--", "调整识别区域出错"),
                  "调整识别区域出错");
  }

  ResultData SetStudyData(const std::string& studyData, const std::string& md5,
                          SetStudyModeType mode) override {
    if (auto g = Guard()) return *g;
    Json body{{"mode", mode}, {"studyData", studyData}, {"studyDataMd5", md5}};
    return simple(exchange("POST", "/grpc/study/data", body, Options().other, false,
                           "配置学习数据--", "配置学习数据出错"),
                  "配置学习数据出错");
  }

  ResultData StudyModeMark(const std::string& code, const std::string&,
                           const std::vector<std::string>& pictureIds) override {
    if (auto g = Guard()) return *g;
    Json ids = Json::array();
    for (const auto& id : pictureIds) ids.push_back(id);
    Json body{{"identifyIDList", ids},
              {"imgList", nullptr},
              {"plu", Json{{"code", code}, {"name", ""}}},
              {"pluSaleInfo", saleInfo(0)}};
    return simple(exchange("POST", "/grpc/study/mode/mark", body, Options().other, false,
                           "学习模式[保存]--", "学习模式[保存]出错"),
                  "学习模式[保存]出错");
  }

  ResultData StudyModeMatching() override {
    if (auto g = Guard()) return *g;
    Reply r = exchange("POST", "/grpc/study/mode/matching", Json::object(), Options().picture, true,
                       "学习模式[识别]--", "配置学习数据出错");
    if (!r.readable) return ResultData::Fail(400, "配置学习数据出错");
    if (r.code != 1) return ResultData::Fail(400, r.msg);
    return ResultData::Ok(Json{{r.j.value("identifyID", ""), r.j.value("imgData", "")}});
  }

  ResultData SyncItemInfo(const std::vector<model::TBdItemInfo>& items) override {
    if (items.empty()) return ResultData::Fail(400, "同步商品信息,参数异常!");
    auto kept = SyncFilter(items);
    if (auto g = Guard()) return *g;
    if (kept.empty()) return ResultData::Fail(400, "批量同步商品接口,商品列表信息异常");
    AiLogLine("同步数据" + std::to_string(kept.size()) + "条");
    Json list = Json::array();
    for (const auto& item : kept)
      list.push_back(Json{{"plu", Json{{"code", item.ItemNo}, {"name", item.ItemName}}},
                          {"isSale", true},
                          {"isLock", false}});
    return simple(exchange("POST", "/grpc/plu/sync", Json{{"pluList", list}, {"isDemo", false}},
                           Options().itemSync, false, "商品信息同步--", "商品信息同步错误"),
                  "商品信息同步错误");
  }

  ResultData UnInit() override {
    Reply r = exchange("POST", "/grpc/uninit", Json::object(), Options().uninit, false, "释放SDK--",
                       "释放SDK错误");
    return ResultData::Ok(r.readable ? r.j : Json::object());
  }
};

}  // namespace

std::shared_ptr<IAiBalance> NewYyAdapter() { return std::make_shared<AiBalanceYY>(); }

}  // namespace zavropos::ai
