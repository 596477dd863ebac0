// The SF recognition program's link: framed JSON over one TCP connection to 127.0.0.1. One
// exchange holds the link from its request to its reply; a reply for another command is skipped;
// the wait for a reply is bounded; a broken connection is closed and made again by the next send.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/log.h"
#include "zavropos/app/common/gfunc/files.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/initialize/ai/adapters.h"
#include "zavropos/app/initialize/ai/sf_frames.h"

namespace zavropos::ai {

bool SfFrames::Feed(std::string_view bytes) {
  buf_.append(bytes);
  if (buf_.size() > kMaxFrameBytes + kFrameStart.size() + kFrameEnd.size()) {
    buf_.clear();
    scanned_ = 0;
    return false;
  }
  return true;
}

std::optional<std::string> SfFrames::Next() {
  const size_t start = buf_.find(kFrameStart);
  if (start == std::string::npos) {
    // Keep a tail that may be the beginning of a start marker.
    const size_t keep = std::min(buf_.size(), kFrameStart.size() - 1);
    buf_.erase(0, buf_.size() - keep);
    scanned_ = 0;
    return std::nullopt;
  }
  if (start > 0) {
    buf_.erase(0, start);
    scanned_ = scanned_ > start ? scanned_ - start : 0;
  }
  const size_t from = std::max(kFrameStart.size(), scanned_);
  const size_t end = buf_.find(kFrameEnd, from);
  if (end == std::string::npos) {
    scanned_ = buf_.size() >= kFrameEnd.size() ? buf_.size() - (kFrameEnd.size() - 1) : 0;
    return std::nullopt;
  }
  std::string text = buf_.substr(kFrameStart.size(), end - kFrameStart.size());
  buf_.erase(0, end + kFrameEnd.size());
  scanned_ = 0;
  return text;
}

std::string Frame(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 10);
  out.append(kFrameStart).append(json).append(kFrameEnd);
  return out;
}

namespace {

using PlainJson = nlohmann::json;  // members written in ascending order of their names

std::string programPath() { return gvar::AppDir() + "shifang/bin/SFScalePlugin.exe"; }

class SfLink {
 public:
  // Connects (closing a connection held before): "" or the failure.
  std::string Connect() {
    std::lock_guard lock(mu_);
    closeLocked();
    return connectLocked();
  }
  void Close() {
    std::lock_guard lock(mu_);
    closeLocked();
  }

  // One exchange: the reply object, or a failure reply {"status": 1, "message": ...}; {} when
  // no reply came within the wait.
  PlainJson Exchange(const PlainJson& request, std::chrono::milliseconds wait) {
    std::lock_guard lock(mu_);
    const int cmd = request.value("cmd", 0);
    std::string json;
    try {
      json = request.dump();
    } catch (const std::exception& e) {
      logger::Error("食方Ai识别发送数据序列化,%s", e.what());
      return failure("发送数据失败");
    }
    // Bytes an earlier exchange left (a late reply) belong to nobody now.
    frames_.Clear();
    drainLocked();
    if (fd_ < 0 && !connectLocked().empty()) {
      AiLogLine("发送数据失败,没有连接");
      return failure("发送数据失败");
    }
    const std::string frame = Frame(json);
    if (!writeAllLocked(frame)) {
      logger::Error("食方Ai识别发送数据失败,%s", std::strerror(errno));
      AiLogLine(std::string("发送数据失败,") + std::strerror(errno));
      closeLocked();
      return failure("发送数据失败");
    }
    if (fd_ < 0) return failure("接收数据失败：没有服务");
    const auto end = std::chrono::steady_clock::now() + wait;
    char buf[65536];
    while (true) {
      while (auto text = frames_.Next()) {
        PlainJson reply = base::ParseJson<PlainJson>(*text);
        int got = 0;
        if (reply.is_object() && reply.contains("cmd") && reply["cmd"].is_number_integer())
          got = reply["cmd"].get<int>();
        AiLogLine("请求" + std::to_string(cmd) + "接收数据:" + text->substr(0, 2048));
        if (got != cmd) {
          AiLogLine("接收的cmd与请求不一致,请求cmd:" + std::to_string(cmd) +
                    "接收cmd:" + std::to_string(got));
          continue;
        }
        return reply;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      // No reply within the wait: the connection is closed, so a late reply cannot meet the
      // next request, whose command may be the same.
      if (left.count() <= 0) return closeLocked(), PlainJson::object();
      pollfd p{fd_, POLLIN, 0};
      int n = ::poll(&p, 1, static_cast<int>(left.count()));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) return closeLocked(), PlainJson::object();
      ssize_t got = n > 0 ? ::recv(fd_, buf, sizeof buf, 0) : -1;
      if (got <= 0) {
        closeLocked();
        return failure("接收错误");
      }
      if (!frames_.Feed(std::string_view(buf, static_cast<size_t>(got)))) {
        closeLocked();
        return failure("Ai接收数据异常:数据过长");
      }
    }
  }

 private:
  static PlainJson failure(const std::string& message) {
    return PlainJson{{"status", 1}, {"message", message}};
  }

  std::string connectLocked() {
    const AiOptions o = Options();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::strerror(errno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(o.sfPort));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      rc = ::poll(&p, 1, static_cast<int>(o.connect.count())) == 1 ? 0 : -1;
      int err = rc == 0 ? 0 : ETIMEDOUT;
      socklen_t len = sizeof err;
      if (rc == 0) ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) {
        ::close(fd);
        return std::strerror(err);
      }
    } else if (rc != 0) {
      std::string e = std::strerror(errno);
      ::close(fd);
      return e;
    }
    // Reads are polled; writes wait for the whole frame.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    return "";
  }

  void closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    frames_.Clear();
  }

  void drainLocked() {
    if (fd_ < 0) return;
    char buf[65536];
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) != 1) return;
      ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) {
        // The program closed the connection: the send makes a new one.
        closeLocked();
        return;
      }
    }
  }

  bool writeAllLocked(const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  std::mutex mu_;
  int fd_ = -1;
  SfFrames frames_;
};

SfLink& link() {
  static SfLink l;
  return l;
}

bool statusOk(const PlainJson& r) {
  return r.is_object() && r.contains("status") && r["status"].is_number_integer() &&
         r["status"].get<int>() == 0;
}
std::string messageOf(const PlainJson& r) {
  return r.is_object() && r.contains("message") && r["message"].is_string()
             ? r["message"].get<std::string>()
             : "";
}
std::string textOf(const PlainJson& r, const char* key) {
  if (!r.is_object() || !r.contains(key)) return "";
  const auto& v = r[key];
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return "";
  return v.dump();
}
Json toOrdered(const PlainJson& j) { return Json::parse(j.dump()); }

PlainJson exchange(PlainJson request, std::chrono::milliseconds wait, const std::string& line) {
  PlainJson r = link().Exchange(request, wait);
  AiLogLine(line + r.dump().substr(0, 2048));
  return r;
}
std::chrono::milliseconds other() { return Options().other; }

ResultData answer(const PlainJson& r) {
  return statusOk(r) ? ResultData::Ok() : ResultData::Fail(400, messageOf(r));
}

class AiBalanceSF final : public IAiBalance {
 public:
  ResultData AiMark(int32_t, const PluInfo& plu, int32_t) override {
    if (auto g = Guard()) return *g;
    const std::string id = RequestId();
    PlainJson r = exchange({{"cmd", 201},
                            {"requestId", id},
                            {"data", PlainJson{{"code", plu.Code}, {"name", plu.Name}}.dump()}},
                           other(), "标记结果--");
    ClearRequestIdIf(id);
    return answer(r);
  }

  ResultData AiMatching() override {
    if (ProgramProcess::Running(programPath()) == 0)
      return ResultData::Fail(400, "识别错误，Ai识别服务未启动");
    BusyMark mark;
    if (!mark.taken()) return ResultData::Fail(400, "上一次识别还未结束，请稍候再试");
    if (auto g = Guard()) return *g;
    PlainJson r = exchange({{"cmd", 200}, {"topK", State().maxNum.load()}}, Options().recognition,
                           "SF识别结果--");
    if (!statusOk(r)) return ResultData::Fail(400, messageOf(r));
    SetRequestId(textOf(r, "requestId"));
    Json list = Json::array();
    for (const auto& p : PluListFrom(r.contains("data") ? toOrdered(r["data"]) : Json()))
      list.push_back(ToJson(p));
    return ResultData::Ok(list);
  }

  ResultData CloseSdk() override { return CloseProgram(*this, programPath()); }

  ResultData CorrectStudyData(const std::vector<PluInfo>& items) override {
    if (auto g = Guard()) return *g;
    std::string lastFailure;
    for (const auto& item : items) {
      PlainJson r = exchange({{"cmd", 217}, {"requestId", RequestId()}, {"code", item.Code}},
                             other(), "SF矫正学习结果--");
      if (!statusOk(r)) lastFailure = messageOf(r);
    }
    return ResultData::Ok(nullptr, lastFailure);
  }

  ResultData GetAiBalanceName() override { return ResultData::Ok("食方AI识别"); }
  ResultData GetAiBalanceType() override { return ResultData::Ok("SF"); }

  ResultData GetStudyData() override {
    if (auto g = Guard()) return *g;
    const std::string dir = gvar::AppDir() + "AiStudyData";
    (void)gfunc::CreateDir(dir);
    PlainJson r = exchange({{"cmd", 211}, {"outputDir", dir}}, other(), "SF获取学习数据--");
    if (!statusOk(r)) return ResultData::Fail(400, messageOf(r));
    return ResultData::Ok(Json{{"studyDataFile", textOf(r, "file")},
                               {"studyData", "SF学习资料获取"},
                               {"studyDataMd5", "SF学习资料获取"}});
  }

  ResultData GetVersion() override {
    if (auto g = Guard()) return *g;
    PlainJson r = exchange({{"cmd", 209}}, other(), "SF获取版本--");
    return ResultData::Ok(Json{{"status", Json{{"code", 1}, {"msg", ""}}},
                               {"sdkVersion", textOf(r, "ver")},
                               {"identifyVersion", ""},
                               {"matchingVersion", ""},
                               {"cameraVersion", ""},
                               {"machineVersion", ""}});
  }

  ResultData Init() override {
    AiState& s = State();
    std::this_thread::sleep_for(Options().sfInitWait);
    if (!s.enabled) return ResultData::Fail(400, "未启用Ai，请先启用！");
    if (s.initDone) {
      s.ready = true;
      return ResultData::Ok(nullptr, "已经初始化");
    }
    if (std::string err = link().Connect(); !err.empty())
      return ResultData::Fail(400, "连接错误:" + err);
    PlainJson r = exchange({{"cmd", 100}, {"enableBaseLib", true}}, other(), "SF初始化--");
    s.initDone = statusOk(r);
    s.initRun = true;
    if (statusOk(r)) return ResultData::Ok(toOrdered(r));
    return ResultData{400, messageOf(r), toOrdered(r)};
  }

  ResultData OpenSdk() override {
    if (!State().enabled) return ResultData::Fail(400, "");
    const std::string path = programPath();
    if (!gfunc::FileExist(path)) return ResultData::Fail(300, "Ai识别程序不存在!");
    State().sdkStarted = true;
    if (std::string err = ProgramProcess::Stop(path); !err.empty()) {
      AiLogLine("kill老的识别程序异常:" + err);
      return ResultData::Fail(400, "");
    }
    // A new program knows nothing of the connection or the Init of the one before.
    link().Close();
    ForgetInit();
    if (std::string err = ProgramProcess::Start(path, {}, gvar::AppDir() + "shifang/bin");
        !err.empty()) {
      logger::Info("启动识别程序失败:%s", err);
    }
    const AiOptions o = Options();
    if (!ProgramProcess::WaitListening(o.sfPort, o.listenWait)) AiLogLine("识别程序未监听端口");
    (void)GetVersion();
    return Init();
  }

  ResultData PluMatch(const std::vector<PluInfo>&) override { return ResultData::Ok(); }

  ResultData RemovePluStudyData(const std::vector<PluInfo>& items) override {
    if (auto g = Guard()) return *g;
    return each(items, [](const PluInfo& p) {
      return exchange({{"cmd", kRemoveStudyCmd}, {"code", p.Code}}, other(),
                      "SF移除指定商品的学习数据--");
    });
  }

  ResultData SetCameraArea() override {
    if (auto g = Guard()) return *g;
    return answer(exchange({{"cmd", 103},
                            {"ShowCameraInfo", true},
                            {"ShowTriggerInfo", false},
                            {"ShowFuncInfo", false}},
                           other(), "SF调整识别区域--"));
  }

  ResultData SetStudyData(const std::string& studyData, const std::string&,
                          SetStudyModeType) override {
    if (auto g = Guard()) return *g;
    return answer(exchange({{"cmd", 212}, {"file", studyData}}, other(), "SF配置学习数据--"));
  }

  ResultData StudyModeMark(const std::string& code, const std::string& name,
                           const std::vector<std::string>& pictureIds) override {
    if (auto g = Guard()) return *g;
    std::vector<PluInfo> ids;
    for (const auto& id : pictureIds) ids.push_back({id, ""});
    return each(ids, [&](const PluInfo& id) {
      return exchange({{"cmd", 207}, {"code", code}, {"name", name}, {"imageFile", id.Code}},
                      other(), "SF学习模式[循环保存]--");
    });
  }

  ResultData StudyModeMatching() override {
    if (auto g = Guard()) return *g;
    PlainJson r = exchange({{"cmd", 204}}, Options().picture, "SF学习模式[获取图片]--");
    if (!statusOk(r)) return ResultData::Fail(400, messageOf(r));
    return ResultData::Ok(Json{{"SF" + Now14(), textOf(r, "img")}});
  }

  ResultData SyncItemInfo(const std::vector<model::TBdItemInfo>& items) override {
    if (items.empty()) return ResultData::Fail(400, "同步商品信息,参数异常!");
    auto kept = SyncFilter(items);
    if (auto g = Guard()) return *g;
    if (kept.empty()) return ResultData::Fail(400, "批量同步商品接口,商品列表信息异常");
    AiLogLine("SF同步数据" + std::to_string(kept.size()) + "条");
    PlainJson list = PlainJson::array();
    for (const auto& item : kept) list.push_back({{"code", item.ItemNo}, {"name", item.ItemName}});
    PlainJson r = link().Exchange({{"cmd", 220}, {"data", list.dump()}}, Options().itemSync);
    AiLogLine("SF商品信息同步--" + r.dump().substr(0, 2048));
    return answer(r);
  }

  ResultData UnInit() override {
    PlainJson r = exchange({{"cmd", 219}}, Options().uninit, "SF释放SDK--");
    return ResultData{statusOk(r) ? 200 : 400, statusOk(r) ? "" : messageOf(r), toOrdered(r)};
  }

 private:
  // The program's command for clearing one item's study data.
  static constexpr int kRemoveStudyCmd = 208;

  // One exchange per entry: 200 when any succeeded; the message of the last that failed.
  template <class F>
  static ResultData each(const std::vector<PluInfo>& entries, F&& one) {
    bool any = false;
    std::string lastFailure;
    for (const auto& e : entries) {
      PlainJson r = one(e);
      if (statusOk(r)) {
        any = true;
      } else {
        lastFailure = messageOf(r);
      }
    }
    return ResultData{any ? 200 : 400, lastFailure, nullptr};
  }
};

}  // namespace

std::shared_ptr<IAiBalance> NewSfAdapter() { return std::make_shared<AiBalanceSF>(); }

}  // namespace zavropos::ai
