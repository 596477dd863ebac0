// config.json and pos.json.
#include "zavropos/app/initialize/config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/json.h"
#include "platform/os/net.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::config {
namespace {

std::mutex registriesMutex;
std::shared_ptr<Registry> localConfig;
std::shared_ptr<Registry> posConfig;

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::string lowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string joinKey(const std::string& section, const std::string& key) {
  return section.empty() ? key : section + "." + key;
}

// A member of a section is one name: a "." in it would name a member of another section.
Status checkMember(const std::string& key) {
  if (key.find('.') == std::string::npos) return Status();
  return Status::Error("setting key \"" + PrintableKey(key) + "\" is not one name");
}

}  // namespace

std::shared_ptr<Registry> LocalConfig() {
  std::lock_guard lock(registriesMutex);
  return localConfig;
}

std::shared_ptr<Registry> PosConfig() {
  std::lock_guard lock(registriesMutex);
  return posConfig;
}

Status CreateCfgFile(const std::string& path) {
  // Only a missing file is made: another program (the display) may read or the till may write
  // it at the same moment, and emptying a file that exists would lose the till's parameters.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) return Status();
  if (fd < 0) return Status::Error("open " + path + ": " + std::strerror(errno));
  if (::write(fd, "{}", 2) != 2) std::printf("write %s: %s\n", path.c_str(), std::strerror(errno));
  ::close(fd);
  return Status();
}

Result<std::shared_ptr<Registry>> InitConfig(const std::string& path) {
  if (!fileExists(path)) {
    Status st = CreateCfgFile(path);
    if (!st.ok()) return st;
  }
  return Registry::Open(path);
}

bool IsParamId(std::string_view id) {
  return !id.empty() && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

Status SetConfig(Registry& registry, const std::string& section, const std::string& key,
                 const std::string& value) {
  if (Status st = checkMember(key); !st.ok()) return st;
  return registry.SetAndWrite({{joinKey(section, key), value}});
}

Status SetConfigMap(Registry& registry, const std::string& section,
                    const std::map<std::string, std::string>& values) {
  std::map<std::string, nlohmann::ordered_json> all;
  for (const auto& [k, v] : values) {
    if (Status st = checkMember(k); !st.ok()) return st;
    all[joinKey(section, k)] = v;
  }
  return registry.SetAndWrite(all);
}

namespace {
// A whole positive number of config.json below `below`, else 0.
int64_t positive(const Registry& local, const char* key, int64_t below) {
  const std::string text = local.GetString(key);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0 || v >= below) return 0;
  return v;
}

// The limits of every file download, from config.json: "DownloadMaxMB" and "DownloadMaxSeconds";
// absent or unreadable ones keep the generous defaults.
void applyDownloadLimits(const Registry& local) {
  http::DownloadLimits limits;
  limits.maxBytes = positive(local, "DownloadMaxMB", int64_t{1} << 40) << 20;
  limits.totalSeconds = static_cast<int>(positive(local, "DownloadMaxSeconds", 1 << 30));
  http::SetDownloadLimits(limits);
}
}  // namespace

namespace {
// The settings of the till's identity and flavour and the back office's address, read as text,
// and the platform's number of the till, read as a whole number. A value of another JSON type
// reads as a text no one wrote ("5/" for an address, "[1001]" for a till, "true" for a flavour),
// so the till would start and fail at every sale: such a file is refused at the start, as an
// unreadable one is. The till number of the platform is taken as a number or as its text, as the
// program and its set-up write it.
constexpr const char* kTextKeys[] = {"ServiceUrl", "BranchNo",      "BranchName",
                                     "PosId",      "ProductType",   "ProductID",
                                     "MerchantId", "StockBranchNo", "TenantName"};
constexpr const char* kWholeKeys[] = {"PosClientId"};

// The first setting of the wrong type with the type it wants, or "" when every one is right.
std::string wrongType(const Registry& local) {
  for (const char* key : kTextKeys) {
    auto v = local.Get(key);
    if (v && !v->is_string() && !v->is_null()) return std::string(key).append("应为文本");
  }
  for (const char* key : kWholeKeys) {
    auto v = local.Get(key);
    if (v && !v->is_string() && !v->is_null() && !v->is_number_integer() &&
        !v->is_number_unsigned())
      return std::string(key).append("应为整数");
  }
  return "";
}
}  // namespace

model::ResultData InitLocalConfig() {
  gvar::LocalMac.Set(os::GetLocalMac());

  auto local = InitConfig(gvar::ConfigJsonPath());
  if (!local.ok()) {
    logger::Error("%s%+v", "基础配置文件初始化错误!", logger::WithStack(local.status()));
    return model::ResultData::Fail(400, "基础配置文件初始化错误!");
  }
  if (std::string wrong = wrongType(**local); !wrong.empty()) {
    std::string msg = "基础配置文件初始化错误!";
    msg.append(wrong);
    logger::Error("%s", msg);
    return model::ResultData::Fail(400, msg);
  }
  auto pos = InitConfig(gvar::PosJsonPath());
  if (!pos.ok()) {
    // An unreadable pos.json costs its parameters, never the start.
    ::unlink(gvar::PosJsonPath().c_str());
    pos = InitConfig(gvar::PosJsonPath());
    if (!pos.ok()) {
      logger::Error("%s,%+v", "POS配置文件初始化错误!", logger::WithStack(pos.status()));
      return model::ResultData::Fail(400, "POS配置文件初始化错误!");
    }
  }
  {
    std::lock_guard lock(registriesMutex);
    localConfig = *local;
    posConfig = *pos;
  }

  applyDownloadLimits(**local);
  base::SetJsonDepthLimit(static_cast<int>(positive(**local, "JsonMaxDepth", 1 << 20)));

  gvar::ParamTable params;
  for (const auto& [key, value] : (*pos)->GetSection("pos")) {
    std::string id = lowerAscii(key);
    params[id] = model::TSysSystem{id, value, false};
  }
  gvar::PosParams.Store(std::move(params));
  return model::ResultData::Ok();
}

std::string NormalizeServiceUrl(const std::string& address) {
  std::string url = address;
  if (url.empty() || url.back() != '/') url += "/";
  // A scheme is letters, digits, "+", "-" or "." after a first letter, followed by "://".
  size_t colon = url.find("://");
  bool hasScheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(url[0]));
  for (size_t i = 0; hasScheme && i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    hasScheme = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  if (!hasScheme) url = "http://" + url;
  return url;
}

model::ResultData SaveConnection(const std::string& address, const model::TSysPosStatus& till) {
  auto local = LocalConfig();
  if (!local) return model::ResultData::Fail(400, "基础配置文件初始化错误!");
  Status st = local->SetAndWrite({{"ServiceUrl", NormalizeServiceUrl(address)},
                                  {"BranchNo", till.BranchNo},
                                  {"BranchName", till.BranchName},
                                  {"PosId", till.PosId}});
  if (!st.ok()) {
    logger::Error("%s%+v", "保存连接设置失败:", logger::WithStack(st));
    return model::ResultData::Fail(400, st.message());
  }
  return model::ResultData::Ok();
}

}  // namespace zavropos::config
