// The upload pass.
#include "zavropos/app/initialize/dataexchange/upload.h"

#include <chrono>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/base/json.h"
#include "platform/os/clock.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/sale_tables.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/guard.h"
#include "zavropos/app/initialize/dataexchange/pages.h"

namespace zavropos::dataexchange {
namespace {

using Json = nlohmann::ordered_json;

std::mutex passMutex;  // one pass at a time

std::mutex refusalsMutex;
std::map<std::string, int> refusals;  // flow number -> passes that refused it

// What became of one request.
enum class Sent { Accepted, Refused, Unreachable };

std::string localTime(os::TimePoint t) { return gfunc::FormatLayout(t, "%Y-%m-%d %H:%M:%S"); }

template <class R>
std::string arrayText(const std::vector<R>& rows) {
  Json arr = Json::array();
  for (const auto& r : rows) arr.push_back(model::ToJson(r));
  return arr.dump();
}

// The address of an upload: these paths keep their own leading "/".
std::string uploadUrl(const char* path) { return gvar::CurServiceUrl.Get() + path; }

// POST of the JSON text as a JSON string; the reply, or the transport failure.
Result<std::string> post(const char* path, const std::string& jsonText) {
  return http::PostJson(uploadUrl(path), http::HttpProxy(), Json(jsonText));
}

// A reply that is a JSON text, or a JSON string holding one.
Json decodeReply(const std::string& body) {
  Json j = base::ParseJson<Json>(body);
  if (!j.is_discarded() && j.is_string()) j = base::ParseJson<Json>(j.get<std::string>());
  return j;
}

template <class R>
Result<std::vector<R>> rowsOfBill(db::Database& saleDb, const char* table,
                                  const std::string& flowNo) {
  return saleDb.Select<R>(std::string("select * from ") + table + " where flow_no = ?", {flowNo});
}

struct BillResult {
  Sent sent = Sent::Unreachable;
  Status error;
};

BillResult uploadSaleData(const std::string& saleFlow, const std::string& payFlow,
                          const std::string& vipAccFlow, const std::string& lotteryLoss) {
  Json parts = Json::object();
  parts["LotteryLloss"] = lotteryLoss;
  parts["Payflow"] = payFlow;
  parts["SaleFlow"] = saleFlow;
  parts["VipAccFlow"] = vipAccFlow;
  auto reply = post("/api/ZavroPos/UploadSaleData", parts.dump());
  if (!reply.ok()) return {Sent::Unreachable, reply.status()};
  Json r = decodeReply(*reply);
  if (!r.is_object())
    return {Sent::Unreachable, Status::Error("回复无法解析: " + reply->substr(0, 200))};
  int code = 400;
  if (auto it = r.find("code"); it != r.end() && it->is_number_integer()) code = it->get<int>();
  if (code == 1) return {Sent::Accepted, Status()};
  std::string msg;
  if (auto it = r.find("msg"); it != r.end() && it->is_string()) msg = it->get<std::string>();
  return {Sent::Refused, Status::Error(msg)};
}

BillResult uploadBill(db::Database& saleDb, const std::string& flowNo) {
  auto sale = rowsOfBill<model::TRmSaleflow>(saleDb, "t_rm_saleflow", flowNo);
  auto pay = rowsOfBill<model::TRmPayflow>(saleDb, "t_rm_payflow", flowNo);
  auto vip = rowsOfBill<model::TRmVipAcclist>(saleDb, "t_rm_vip_acclist", flowNo);
  auto lottery = rowsOfBill<model::WxsfRewardLose>(saleDb, "wxsf_reward_lose", flowNo);
  for (const Status* st : {&sale.status(), &pay.status(), &vip.status(), &lottery.status()}) {
    if (!st->ok()) return {Sent::Unreachable, *st};
  }
  BillResult r =
      uploadSaleData(arrayText(*sale), arrayText(*pay), arrayText(*vip), arrayText(*lottery));
  if (r.sent != Sent::Accepted) return r;
  // updateFlow: both tables marked together, so the bill is either sent or due again.
  Status marked = saleDb.Transaction([&](db::Conn& c) -> Status {
    if (auto e = c.Exec("update t_rm_saleflow set com_flag = '1' where flow_no = ?", {flowNo});
        !e.ok()) {
      return e.status();
    }
    return c.Exec("update t_rm_payflow set com_flag = '1' where flow_no = ?", {flowNo}).status();
  });
  if (!marked.ok()) logger::Error("单号[%s]上传标记失败,%s", flowNo, marked);
  return r;
}

// Counts a refusal of the bill; true when the cashier is to be told now.
bool countRefusal(const std::string& flowNo) {
  std::lock_guard lock(refusalsMutex);
  return ++refusals[flowNo] == kRefusalsBeforeNotice;
}

void forgetRefusal(const std::string& flowNo) {
  std::lock_guard lock(refusalsMutex);
  refusals.erase(flowNo);
}

// Sends the unsent rows of a table in one request, accepted only by the reply "success", and
// marks them by their key. "" or the failure's text.
template <class R, class Key>
Status uploadUnsent(db::Database& saleDb, const std::string& select, const db::Args& args,
                    const char* path, const char* keyColumn, Key R::*key, const char* table) {
  auto rows = saleDb.Select<R>(select, args);
  if (!rows.ok()) return rows.status();
  if (rows->empty()) return Status();
  auto reply = post(path, arrayText(*rows));
  if (!reply.ok()) return reply.status();
  if (*reply != "success") return Status::Error("上传失败");
  Status marked = saleDb.Transaction([&](db::Conn& c) -> Status {
    const std::string sql =
        std::string("update ") + table + " set com_flag = '1' where " + keyColumn + " = ?";
    for (const auto& r : *rows) {
      if (auto e = c.Exec(sql, {r.*key}); !e.ok()) return e.status();
    }
    return Status();
  });
  if (!marked.ok()) logger::Error("%s上传标记失败,%s", table, marked);
  return Status();
}

model::ResultData pass() {
  auto saleDb = db::SaleDb();
  if (!saleDb) return model::ResultData::Fail(0, "sale.db未打开");
  deleteFlowLog(7);

  std::string firstFailure;
  auto flows = getFlow();
  if (!flows.ok()) {
    logger::Error("读取待上传销售数据失败,%s", flows.status());
    return model::ResultData::Fail(0, flows.status().message());
  }
  for (const auto& flowNo : *flows) {
    BillResult r = uploadBill(*saleDb, flowNo);
    if (r.sent == Sent::Accepted) {
      forgetRefusal(flowNo);
      continue;
    }
    logger::Error("单号[%s]销售数据上传失败,%s", flowNo, r.error);
    const std::string msg = logger::Format("单号[%s]销售数据上传失败!", flowNo);
    if (firstFailure.empty()) firstFailure = msg;
    if (r.sent == Sent::Unreachable) return model::ResultData::Fail(0, firstFailure);
    // Refused: the later bills and the other parts still go.
    if (countRefusal(flowNo)) ShowText(msg);
  }

  Status st = uploadUnsent<model::TRmPosAccount>(
      *saleDb, "select * from t_rm_pos_account where ifnull(com_flag, '') <> '1'", {},
      "/api/ZavroPos/UploadPosAccount", "flow_id", &model::TRmPosAccount::FlowId,
      "t_rm_pos_account");
  if (!st.ok()) {
    const std::string msg = logger::Format("上传对账记录失败,%s", st);
    logger::Error("%s", msg);
    return model::ResultData::Fail(0, firstFailure.empty() ? msg : firstFailure);
  }

  st = uploadUnsent<model::TRmOperatorLog>(
      *saleDb,
      "select * from t_rm_operator_log where datetime(oper_date) > ? and "
      "ifnull(com_flag, '') <> '1'",
      {localTime(os::Now() - std::chrono::hours(24 * 35))}, "/api/ZavroPos/UploadOperatorLog",
      "flow_no", &model::TRmOperatorLog::FlowNo, "t_rm_operator_log");
  if (!st.ok()) {
    const std::string msg = logger::Format("上传操作日志失败,%s", st);
    logger::Error("%s", msg);
    return model::ResultData::Fail(0, firstFailure.empty() ? msg : firstFailure);
  }
  if (!firstFailure.empty()) return model::ResultData::Fail(0, firstFailure);
  return model::ResultData::Ok(nullptr, "");
}

}  // namespace

void deleteFlowLog(int days) {
  auto saleDb = db::SaleDb();
  if (!saleDb) return;
  const std::string before = "date('now', '-" + std::to_string(days) + " days')";
  const std::string sent = "com_flag = '1' and date(oper_date) < " + before;
  Status st = saleDb->Transaction([&](db::Conn& c) -> Status {
    for (const char* table :
         {"t_rm_saleflow", "t_rm_payflow", "t_rm_operator_log", "t_rm_pos_account"}) {
      if (auto e = c.Exec(std::string("delete from ") + table + " where " + sent); !e.ok()) {
        return e.status();
      }
    }
    // Member-account lines go only with their bill: never while a payment row is unsent.
    return c
        .Exec("delete from t_rm_vip_acclist where date(oper_date) < " + before +
              " and not exists (select 1 from t_rm_payflow p where p.flow_no = "
              "t_rm_vip_acclist.flow_no and ifnull(p.com_flag, '') <> '1')")
        .status();
  });
  if (!st.ok()) logger::Error("删除已上传的历史销售数据失败,%s", st);
}

Result<std::vector<std::string>> getFlow() {
  auto saleDb = db::SaleDb();
  if (!saleDb) return Status::Error("sale.db未打开");
  // A bill is saved in one transaction, so whichever rows this reads make whole bills; the age
  // leaves the bills of the last seconds to the next pass, as they always were. A bill dated
  // later than now was made while the clock ran ahead (or the clock went back since): it is due
  // at once, else it would wait until the clock came up to its date.
  const os::TimePoint now = os::Now();
  const std::string nowText = localTime(now);
  auto rows = saleDb->Query(
      "select flow_no, max(oper_date) as dated, max(datetime(oper_date) > ?) as ahead from "
      "t_rm_payflow where (datetime(oper_date) < ? or datetime(oper_date) > ?) and "
      "ifnull(com_flag, '') <> '1' group by flow_no order by flow_no",
      {nowText, localTime(now - std::chrono::seconds(5)), nowText});
  if (!rows.ok()) return rows.status();
  std::vector<std::string> out;
  for (const auto& r : *rows) {
    auto it = r.find("flow_no");
    if (it == r.end()) continue;
    out.push_back(db::ValueText(it->second));
    if (auto a = r.find("ahead"); a != r.end() && db::ValueText(a->second) == "1")
      logger::Info("单号[%s]的日期[%s]晚于系统时间[%s],照常上传", out.back(),
                   db::ValueText(r.at("dated")), nowText);
  }
  return out;
}

model::ResultData DataUpload() {
  model::ResultData result = model::ResultData::Fail(0, "");
  Guarded(0, [&] {
    std::lock_guard one(passMutex);
    result = pass();
  });
  return result;
}

void ResetUploadRefusalsForTest() {
  std::lock_guard lock(refusalsMutex);
  refusals.clear();
}

}  // namespace zavropos::dataexchange
