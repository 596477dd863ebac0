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
  // An empty payload counts as a failure even where the parser accepts it; otherwise a record with
  // default values would reach the pages.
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
  (void)Secret();
}

namespace {

// Inode, size and change time of a file: a new stamp means the file was replaced or changed.
std::string fileStamp(const std::string& path) {
  struct stat st {};
  // A missing file has the stamp ""; a present one reads like "812:1704:1700000000.25", where the
  // change time tells apart two texts of equal size.
  if (::stat(path.c_str(), &st) != 0) return "";
  return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The cached text of a file read by `read`, read again when the file's stamp changed.
template <class Read>
std::string cachedFile(const std::string& path, std::string& text, std::string& stamp, Read read,
                       const char* errorLog) {
  // The stamp is taken before the read: a file changed during the read then shows a different
  // stamp at the next call and is read again.
  const std::string now = fileStamp(path);
  // An empty text is tried again at each call, even with an unchanged stamp, so a passing read
  // failure heals by itself.
  if (now != stamp || text.empty()) {
    auto got = read();
    if (got.ok()) {
      text = std::move(*got);
    } else {
      // The old text is dropped, so a replaced file that cannot be read does not leave the former
      // key in use. The failure is logged when the stamp changed, not at each retry.
      text.clear();
      if (now != stamp) logger::Error(errorLog, got.status().message());
    }
    stamp = now;
  }
  return text;
}

}  // namespace

std::string SubService::privateKey() {
  // One mutex guards both caches and is held through the file read; the caller gets a copy that a
  // later re-read does not touch.
  std::lock_guard lock(keyMutex_);
  return cachedFile(
      oriaView::KeyFilePath(workDir_), key_, keyStamp_,
      [this] { return oriaView::ReadDisplayKey(workDir_); }, "读取副屏密钥出错:%s");
}

std::string SubService::Secret() {
  std::lock_guard lock(keyMutex_);
  return cachedFile(
      oriaView::SecretFilePath(workDir_), secret_, secretStamp_,
      [this] { return oriaView::ReadDisplaySecret(workDir_); }, "读取副屏密钥出错:%s");
}

std::string SubService::Handle(const std::string& method, const std::string& arg) {
  if (method == "Sub.SendSellData") {
    oriaView::SellListData bill;
    std::string err = openAs(arg, privateKey(), bill, "解释销售数据错误:%s");
    // The reply tells only whether the payload was opened and read: a failed send to the page is
    // logged and still answers "".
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
    // The settings must be re-read first, as SendParam takes its rows from them.
    InitConfig(posJsonPath_);
    SendParam();
    return "";
  }
  return "rpc: can't find method " + method;
}

}  // namespace zavropos::oriaview
