// The daily function-usage report.
#include "zavropos/app/initialize/upgrade/usage.h"

#include <mutex>

#include "platform/os/clock.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/upgrade/records.h"
#include "zavropos/app/initialize/upgrade/service_call.h"

namespace zavropos::upgrade {
namespace {

// Held by SendFunc for its whole run, the network call included, so two calls cannot send the same
// rows or clear the table under each other.
std::mutex reportLock;

std::string localDate(int daysBack) {
  auto t = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(os::Now()));
  std::tm tm = os::LocalTime(os::Now());
  // The day can drop to 0 or below here; mktime carries it into the month before, so 2024-03-01
  // less one day becomes 2024-02-29.
  tm.tm_mday -= daysBack;
  // With -1 mktime works out by itself whether summer time holds on the resulting day, which may
  // differ from today.
  tm.tm_isdst = -1;
  (void)t;
  std::time_t back = std::mktime(&tm);
  std::tm day{};
  localtime_r(&back, &day);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &day);
  return buf;
}

// Whether the service took the report: the reply opened and its Code, when given, is "0".
bool accepted(const MakerService& service, const std::string& record) {
  if (service.Base.empty()) {
    logger::Info("厂商服务[%s]未调用:未设置厂商服务地址", "api/SendFunc");
    return false;
  }
  // The session key that comes with the sealed body is kept until the answer arrives, because
  // OpenServiceReply needs it to open the reply.
  auto sealed = SealServiceRequest(service, record);
  if (!sealed.ok()) {
    logger::Error("rsa加密出错:%+v", WithStack(sealed.status()));
    return false;
  }
  auto body = PostServiceRequest(service, "api/SendFunc", sealed->Body, kServiceSeconds);
  if (!body.ok()) {
    logger::Error("上传功能使用记录出错:%s", body.status());
    return false;
  }
  ServiceReply reply = OpenServiceReply(service, *body, sealed->SessionKey);
  if (!reply.ok()) {
    logger::Error("上传功能使用记录返回值无效:%+v", reply.Err);
    return false;
  }
  auto inner = ReadServiceRecord(reply.Text);
  // Only a Code that can be read, is not empty and differs from "0" refuses the report; a reply
  // that opened without one counts as taken.
  if (inner.ok() && !inner->Code.empty() && inner->Code != "0") {
    logger::Error("上传功能使用记录失败:%s %s", inner->Code, inner->Msg);
    return false;
  }
  return true;
}

}  // namespace

void SendFunc() {
  std::unique_lock lock(reportLock, std::try_to_lock);
  if (!lock.owns_lock()) return;
  auto saleDb = db::SaleDb();
  if (!saleDb) {
    logger::Error("SendFunc err:%s", "sale.db is not open");
    return;
  }
  std::string yesterday = localDate(1);
  auto rows = saleDb->Select<model::TPosFunc>("select * from t_pos_func where oper_date = ?",
                                              {yesterday});
  if (!rows.ok()) {
    logger::Error("SendFunc err:%s", rows.status());
    return;
  }
  // Leaving here also skips the delete below, so older rows stay until a day that has something to
  // report.
  if (rows->empty()) {
    logger::Trace("%s", "SendFunc没有需要上传的数据");
    return;
  }
  const model::TPosFunc& first = rows->front();
  // The header is filled from the first row alone; rows of another branch still go into Data, but
  // without their own branch number.
  FuncRequestData report{first.OperDate, first.ProductType, first.ID,
                         first.BranchNo, first.PosNo,       first.ProductID, {}};
  for (const auto& r : *rows) report.Data.push_back({r.FuncId, r.FuncName, r.HitNum});
  if (!accepted(GetMakerService(), model::ToJsonText(report))) return;
  auto cleared = saleDb->Exec("delete from t_pos_func where oper_date <> ?", {localDate(0)});
  if (!cleared.ok()) logger::Error("SendFunc err:%s", cleared.status());
}

}  // namespace zavropos::upgrade
