// One exchange with the maker's service as its callers make it: the record sealed, posted and
// the reply opened, every failure logged and answered with the caller's own texts. The texts of
// each caller are data, one table per caller.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "zavropos/app/initialize/upgrade/envelope.h"

namespace zavropos::upgrade {

// The log line (its one placeholder takes the failing step's error) and the cashier's text of one
// failure; `info` logs at the information level without the error.
struct FailureText {
  const char* log;
  const char* msg;
  bool info = false;
};

// A caller's texts for each way an exchange fails, in the order the exchange meets them.
struct FailureTable {
  FailureText rsa;        // the record could not be sealed
  FailureText transport;  // no answer, or a status other than 200
  FailureText envelope;   // the reply is no envelope
  FailureText signature;  // Sign empty
  FailureText data;       // Data empty
  FailureText verify;     // the signature does not hold
  FailureText decrypt;    // Data does not decrypt
  FailureText inner;      // the reply record is not what the caller reads
};

// The update check of "api/Version".
inline constexpr FailureTable kVersionFailures{
    {"rsa加密出错:%+v", "加密出错!"},
    {"获取版本信息出错：%+v", "获取版本信息出错!"},
    {"解析版本信息返回值出错%+v", "解析返回值出错!"},
    {"获取版本信息，缺少签名!", "缺少签名!", true},
    {"获取版本信息，缺少数据!", "版本数据为空!", true},
    {"验签失败%+v", "验签失败!"},
    {"版本信息返回值解密失败%+v", "版本信息解密失败!"},
    {"解析版本信息返回值出错%+v", "解析版本信息出错!"}};

// The AI component list of "api/GetP".
inline constexpr FailureTable kAiListFailures{
    {"rsa加密出错:%+v", "下载Ai程序加密出错"},
    {"下载Ai程序出错，%s", "下载Ai程序出错"},
    {"下载Ai程序反序列化出错1，%s", "下载Ai程序反序列化出错1"},
    {"下载Ai程序，缺少签名!", "下载Ai程序，缺少签名！", true},
    {"下载Ai程序，缺少数据!", "下载Ai程序，缺少数据！", true},
    {"下载Ai程序，验签失败:%+v", "下载Ai程序，验签失败！"},
    {"下载Ai程序，数据解密失败:%+v", "下载Ai程序，数据解密失败！"},
    {"下载Ai程序反序列化出错2，%s", "下载Ai程序反序列化出错2"}};

// The scale driver list of "api/GetP".
inline constexpr FailureTable kScaleListFailures{
    {"rsa加密出错:%+v", "下载秤组件加密出错"},
    {"下载秤组件出错，%s", "下载秤组件出错"},
    {"下载秤组件反序列化出错1，%s", "下载秤组件反序列化出错1"},
    {"下载秤组件，缺少签名!", "下载秤组件，缺少签名！", true},
    {"下载秤组件，缺少数据!", "下载秤组件，缺少数据！", true},
    {"下载秤组件，验签失败:%+v", "下载秤组件，验签失败！"},
    {"下载秤组件，数据解密失败:%+v", "下载秤组件，数据解密失败！"},
    {"下载秤组件反序列化出错2，%s", "下载秤组件反序列化出错2"}};

// How long a whole exchange may take: 30 s for the component list, 5 s for the others.
inline constexpr int kServiceSeconds = 5;
inline constexpr int kComponentListSeconds = 30;

// The reply record's text, or the failure's cashier text in `msg` (its log line written).
struct ServiceAnswer {
  bool ok = false;
  std::string text;
  std::string msg;
};

// Seals `recordJson`, posts it to `path` within `seconds` and opens the reply. Without a
// service address nothing is sealed or sent: an information line, and the transport failure's
// cashier text.
ServiceAnswer CallService(const MakerService& service, std::string_view path,
                          std::string_view recordJson, int seconds, const FailureTable& texts);

// Logs the inner-record failure of a caller (the reply opened but its record is unreadable) and
// gives its text.
std::string InnerRecordFailure(const FailureTable& texts, const Status& err);

// The inner record {Code, Msg, Data} of the services that wrap their answer: Code and Msg as
// texts (a number as its decimal text), Data as sent, or decoded when it is a quoted JSON text.
struct ServiceRecord {
  std::string Code;
  std::string Msg;
  nlohmann::ordered_json Data;
};
Result<ServiceRecord> ReadServiceRecord(std::string_view text);

}  // namespace zavropos::upgrade
