// The six methods of "Sub".
#include "oriaview/app/service.h"

#include <sys/stat.h>

#include "oriaview/app/pages.h"
#include "oriaview/app/state.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/oriaView/envelope.h"
#include "zavropos/app/initialize/oriaView/keyfile.h"

namespace zavropos::oriaview {
namespace {

// The payload of an envelope as a record: the parse failure's text, "" when it was read.
template <class R>
std::string openAs(const std::string& envelope, const std::string& key, R& record,
                   const char* errorLog) {
  const std::string payload = oriaView::Decrypt(envelope, key);
  Status parsed = model::FromJsonText(payload, record);
  if (parsed.ok() && payload.empty()) parsed = Status::Error("unexpected end of JSON input");
  if (!parsed.ok()) {
    logger::Error(errorLog, parsed.message());
    return parsed.message();
  }
  return "";
}

}  // namespace

SubService::SubService(std::string workDir, std::string posJsonPath)
    : workDir_(std::move(workDir)), posJsonPath_(std::move(posJsonPath)) {
  (void)privateKey();
}

std::string SubService::privateKey() {
  std::lock_guard lock(keyMutex_);
  struct stat st {};
  std::string stamp;
  if (::stat(oriaView::KeyFilePath(workDir_).c_str(), &st) == 0)
    stamp = std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
            std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
  if (stamp != keyStamp_ || key_.empty()) {
    auto read = oriaView::ReadDisplayKey(workDir_);
    if (read.ok()) {
      key_ = std::move(*read);
    } else {
      key_.clear();
      logger::Error("读取副屏密钥出错:%s", read.status().message());
    }
    keyStamp_ = stamp;
  }
  return key_;
}

std::string SubService::Handle(const std::string& method, const std::string& arg) {
  if (method == "Sub.SendSellData") {
    oriaView::SellListData bill;
    std::string err = openAs(arg, privateKey(), bill, "解释销售数据错误:%s");
    if (err.empty()) SendSellData(bill);
    return err;
  }
  if (method == "Sub.SendPayData") {
    oriaView::PayData p;
    std::string err = openAs(arg, privateKey(), p, "解释付款数据错误:%s");
    if (err.empty()) SendPayData(p.TotalAmt, p.RecAmt, p.PreAmt, p.RealAmt, p.OddAmt);
    return err;
  }
  if (method == "Sub.SendVipData") {
    oriaView::VipData v;
    std::string err = openAs(arg, privateKey(), v, "解释会员数据错误:%s");
    if (err.empty()) SendVipData(v.VipId, v.VipName, v.VipAcc);
    return err;
  }
  if (method == "Sub.EndSell") {
    EndSell();
    return "";
  }
  if (method == "Sub.EndPay") {
    EndPay();
    return "";
  }
  if (method == "Sub.ReadConfig") {
    InitConfig(posJsonPath_);
    SendParam();
    return "";
  }
  return "rpc: can't find method " + method;
}

}  // namespace zavropos::oriaview
