// The cloud flavour's upload run, its bill builder and the arrival check.
#include "zavropos/app/cloud/trans_data.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "platform/os/clock.h"
#include "zavropos/app/cloud/bills.h"
#include "zavropos/app/cloud/session.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/funclists.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/json_codec.h"
#include "zavropos/app/common/model/oper_tables.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/db/database.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/dataexchange/background.h"
#include "zavropos/app/initialize/dataexchange/exchange_control.h"
#include "zavropos/app/initialize/dataexchange/guard.h"
#include "zavropos/app/sale/cloud_action.h"

namespace zavropos::cloud {
namespace {

using dataexchange::kResultFailed;
using sale::CloudReply;

constexpr const char* kAppName = "zavro.pos.windows";

// The sign rule of returns: negated when the line's way is exactly "B"; never a negative zero.
float signed32(double v, const std::string& sellWay) {
  float f = static_cast<float>(sellWay == "B" ? -v : v);
  return f == 0 ? 0.0f : f;
}

std::string hexOf(int64_t v) {
  char buf[24];
  if (v < 0) {
    std::snprintf(buf, sizeof buf, "-%llx",
                  static_cast<unsigned long long>(-static_cast<unsigned long long>(v)));
  } else {
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  }
  return buf;
}

// The whole text as a signed 64-bit decimal number.
bool decimal64(const std::string& text, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && !text.empty();
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == sep) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

void cardOf(const model::TRmPayflow& p, model::CyPayFlow& f) {
  const bool ret = p.SellWay == "B";
  const auto parts = split(p.Memo, '/');
  const std::string& first = parts[0];
  auto prefixed = [&](const char* prefix) { return ret ? prefix : prefix + first; };
  if (p.PayWay == "QWX") {
    f.PayCardType = "WX";
    f.PayCardNo = prefixed("WX_");
  } else if (p.PayWay == "QZF") {
    f.PayCardType = "ALI";
    f.PayCardNo = prefixed("ALI_");
  } else if (p.PayWay == "QUP") {
    f.PayCardType = "UNIONPAY";
    f.PayCardNo = prefixed("UNIONPAY_");
  } else if (p.PayWay == "CRD") {
    if (parts.size() >= 3) {
      const std::string& kind = parts[2];
      f.PayCardNo = prefixed(kind == "A" ? "ALI_" : kind == "W" ? "WX_" : "UNIONPAY_");
    } else {
      f.PayCardNo = p.PayCard;
    }
  } else if (p.PayWay == "WXF" || p.PayWay == "ZFB") {
    f.PayCardNo = ret ? "" : p.Memo;
  } else {
    f.PayCardNo = p.PayCard;
  }
}

model::CyPayFlow payFlowOf(const model::TRmPayflow& p, int64_t memberId,
                           const std::vector<model::TBdPaymentInfo>& payWays) {
  model::CyPayFlow f;
  f.RowNo = static_cast<int32_t>(std::trunc(p.FlowId));
  f.PayFlag = p.PayWay == "CHG" ? 1 : p.SellWay == "D" ? 2 : 0;
  f.PayAmt = signed32(p.PayAmount, p.SellWay);
  f.PayMemberId = memberId;
  f.Memo = p.Memo;
  f.PaymentId = p.PayWayPkId;
  for (const auto& w : payWays) {
    if (w.PkId != p.PayWayPkId) continue;
    f.CurrencyId = w.CurrId;
    f.CurrencyRate = static_cast<float>(w.Rate);
    f.PaymentCode = w.PayCode;
    f.PaymentName = w.PayName;
    f.CurrencyCode = w.CurrCode;
    f.CurrencyName = w.CurrName;
    break;
  }
  cardOf(p, f);
  return f;
}

model::CySaleFlow saleFlowOf(const model::TRmSaleflow& s, const model::TBdItemInfo& item) {
  model::CySaleFlow f;
  f.RowNo = static_cast<int32_t>(std::trunc(s.FlowId));
  f.ItemId = s.ItemPkId;
  f.HexItemId = hexOf(s.ItemPkId);
  f.BrandId = s.BrandPkId;
  f.CategoryId = s.ClsPkId;
  f.CategoryCode = item.ItemClsno;
  f.VendorId = item.SupPkId;
  f.OriginalPrice = static_cast<float>(s.SourcePrice);
  f.Price = static_cast<float>(s.SalePrice);
  f.Qty = signed32(s.SaleQnty, s.SellWay);
  f.Amount = signed32(s.SaleMoney, s.SellWay);
  f.AllowMemberDiscount = item.VipDis == "1";
  f.AllowPromotion = item.AllowPro == "1";
  f.AllowDiscount = item.EnDis == "1";
  f.AllowGive = item.EnGift == "1";
  f.AllowChangePrice = item.ChangePrice == "1";
  f.DiscountType = s.SpecFlag.empty() ? 0 : CyGetDiscountType(s.SpecFlag);
  if (s.SellWay == "C" && f.DiscountType == 0) f.DiscountType = 5;
  f.DiscountSheetNo = s.PlanNo;
  f.SalesmanId = s.SaleManPkId;
  f.Memo = s.Memo;
  f.ItemCode = s.ItemNo;
  return f;
}

model::CyBillData headOf(const model::TRmPayflow& p, int64_t memberId, bool member,
                         const BillLookups& lookups) {
  model::CyBillData b;
  b.BillNo = p.FlowNo;
  b.ClientCode = lookups.clientCode;
  b.SaleWay = p.SellWay == "B" ? 1 : 0;
  b.SaleMoney = signed32(p.SaleAmount, p.SellWay);
  if (member) {
    b.HexMemberId = hexOf(memberId);
    b.MemberCode = p.CardNo;
  }
  b.SourceHexId = p.VoucherHexId;
  b.SourceBillNo = p.VoucherNo;
  b.OperatorId = p.OperPkId;
  b.OperatorCode = p.OperId;
  b.SalemanCode = p.SaleMan;
  if (!p.SaleMan.empty() && lookups.salesmanName) b.SalemanName = lookups.salesmanName(p.SaleMan);
  b.OperDate = p.OperDate;
  b.IsCountScore = p.AccFlag;
  return b;
}

// "?, ?, ..." for n values.
std::string marks(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += i ? ", ?" : "?";
  return s;
}

db::Args argsOf(const std::vector<std::string>& values) {
  db::Args a;
  a.reserve(values.size());
  for (const auto& v : values) a.emplace_back(v);
  return a;
}

// The oldest oper_date of a window: now less `hours`, local "yyyy-mm-dd hh:mm:ss".
std::string windowStart(int hours) {
  return gfunc::FormatLayout(os::Now() - std::chrono::hours(hours), "%Y-%m-%d %H:%M:%S");
}

// The fields every upload record starts with; PosId is the till's client id as decimal text.
sale::CloudRecordBuilder recordWith(std::function<void(Json&)> fields) {
  return [fields = std::move(fields)](const sale::CloudSession&) -> Result<Json> {
    Json rec{{"AppName", kAppName},
             {"AppVersion", gvar::AppVersionText()},
             {"PosId", std::to_string(gvar::CurClientId.load())}};
    fields(rec);
    return rec;
  };
}

// Logs a reply that was not accepted the way the uploads do; the refusal's text or `refused`.
void logFailure(const CloudReply& r, const char* transport, const char* refused) {
  switch (r.kind) {
    case CloudReply::Kind::Accepted:
      return;
    case CloudReply::Kind::Refused:
      logger::Error("%s", r.message.empty() ? std::string(refused) : r.message);
      return;
    case CloudReply::Kind::Transport:
      logger::Error("%s%+v", transport, WithStack(r.error));
      return;
    case CloudReply::Kind::Empty:
    case CloudReply::Kind::Undecodable:
      logger::Error("%s%+v", "json反序列化出错!", WithStack(r.error));
      return;
  }
}

std::vector<std::string> textsOf(const Json& data, const char* key) {
  std::vector<std::string> out;
  if (!data.is_object()) return out;
  auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return out;
  for (const auto& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

bool digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

}  // namespace

std::vector<model::CyBillData> BuildCloudBills(const std::vector<model::TRmPayflow>& pays,
                                               const std::vector<model::TRmSaleflow>& sales,
                                               const BillLookups& lookups) {
  std::vector<model::CyBillData> bills;
  std::map<std::string, size_t> index;    // flow number -> bill
  std::map<std::string, int64_t> member;  // flow number -> member id, 0 without
  for (const auto& p : pays) {
    auto it = index.find(p.FlowNo);
    if (it == index.end()) {
      int64_t id = 0;
      bool valid = false;
      if (!p.CardId.empty()) {
        valid = decimal64(p.CardId, id);
        if (!valid) {
          id = 0;
          logger::Error("[%s]单的CardId转换出错!%+v", p.FlowNo,
                        WithStack(Status::Error("not a decimal number: " + p.CardId)));
        }
      }
      member[p.FlowNo] = id;
      it = index.emplace(p.FlowNo, bills.size()).first;
      bills.push_back(headOf(p, id, valid, lookups));
    }
    bills[it->second].PayFlows.push_back(payFlowOf(p, member[p.FlowNo], lookups.payWays));
  }
  for (const auto& s : sales) {
    auto it = index.find(s.FlowNo);
    if (it == index.end()) continue;
    model::TBdItemInfo item = lookups.item ? lookups.item(s.ItemNo) : model::TBdItemInfo{};
    bills[it->second].SaleFlows.push_back(saleFlowOf(s, item));
  }
  return bills;
}

bool RecordTimeAsUtcText(const std::string& t, std::string& out) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
    return false;
  std::string_view v(t);
  for (auto [at, n] : {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}})
    if (!digits(v.substr(at, n))) return false;
  const int year = std::stoi(t.substr(0, 4)), month = std::stoi(t.substr(5, 2)),
            day = std::stoi(t.substr(8, 2));
  const int hour = std::stoi(t.substr(11, 2)), minute = std::stoi(t.substr(14, 2)),
            second = std::stoi(t.substr(17, 2));
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
    return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  out = t.substr(0, 10) + "T" + t.substr(11) + "Z";
  return true;
}

void TransDataCyImpl::report(bool combined, const std::string& code, const std::string& text,
                             bool end, bool ok) {
  using namespace dataexchange;
  auto send = [&](int& counter) {
    TransParam p;
    p.TransType = "2";
    p.ExecCode = end ? "5" : "3";
    p.ItemCode = code;
    p.MsgType = end && !ok ? "1" : "0";
    p.Msg = text + (end ? (ok ? " 完成" : " 出错") : " 开始");
    if (end) {
      counter += USpeed;
      if (!ok) UploadResult.store(kResultFailed);
    }
    p.Current = counter;
    p.TransResult = end ? UploadResult.load() : 1;
    TransCallBack callBack;
    if (combined) {
      // The shared counter's lock is held; the callback and the step total are the upload's.
      std::lock_guard lock(UploadCallBackLock);
      p.Count = UCount;
      callBack = UploadCallBack;
    } else {
      p.Count = UCount;  // UploadCallBackLock is held
      callBack = UploadCallBack;
    }
    if (callBack) callBack(p);
  };
  if (combined) {
    std::lock_guard lock(DUCurrentLock);
    send(DUCurrent);
  } else {
    std::lock_guard lock(UploadCallBackLock);
    send(UCurrent);
  }
}

void TransDataCyImpl::UploadData(int, bool combined) {
  using namespace dataexchange;
  Guarded(3, [&] {
    {
      std::lock_guard lock(UploadCallBackLock);
      UCount = TotalUCount + (combined ? TotalDCount : 0);
      UCurrent = 0;
      USpeed = 1;
      UploadResult.store(kResultGood);
    }
    // Shared with the tasks: the last one may still be leaving Done when the run goes on.
    auto tasks = std::make_shared<WaitGroup>();
    tasks->Add(TotalUCount);
    for (auto upload : {&TransDataCyImpl::cyUploadOrders, &TransDataCyImpl::cyCommitAccont,
                        &TransDataCyImpl::cyCommitLog}) {
      Go([this, upload, combined, tasks] {
        Guarded(3, [&] { (this->*upload)(combined); });
        tasks->Done();
      });
    }
    tasks->Wait();
  });
  // The closing steps run on every way out, so whoever waits on the run is released.
  {
    std::lock_guard lock(UploadCallBackLock);
    UploadCallBack = nullptr;
  }
  {
    std::lock_guard lock(UploadStateLock);
    UploadIdle = true;
  }
  UploadWait.Done();
}

void TransDataCyImpl::cyUploadOrders(bool combined) {
  const std::string text = "上传销售数据";
  report(combined, "Orders", text, false, true);
  bool ok = true;
  std::map<std::string, model::TBdItemInfo> items;  // misses kept as empty records
  BillLookups lookups;
  lookups.payWays = gfunc::PayWayList.Get();
  lookups.clientCode = gvar::CurPosNo.Get();
  lookups.item = [&items](const std::string& itemNo) {
    auto it = items.find(itemNo);
    if (it != items.end()) return it->second;
    model::TBdItemInfo found;
    if (auto itemDb = db::ItemDb()) {
      auto rows = itemDb->Select<model::TBdItemInfo>(
          "select * from t_bd_item_info where item_no = ? limit 1", {itemNo});
      if (!rows.ok()) {
        logger::Error("获取商品信息出错!%+v", WithStack(rows.status()));
      } else if (!rows->empty()) {
        found = rows->front();
      }
    }
    items.emplace(itemNo, found);
    return found;
  };
  lookups.salesmanName = [](const std::string& saleId) -> std::string {
    auto itemDb = db::ItemDb();
    if (!itemDb) return "";
    auto rows = itemDb->Select<model::TRmSaleman>(
        "select * from t_rm_saleman where sale_id = ? limit 1", {saleId});
    if (!rows.ok()) {
      logger::Error("获取营业员名称出错!%+v", WithStack(rows.status()));
      return "";
    }
    return rows->empty() ? "" : rows->front().SaleName;
  };
  auto saleDb = db::SaleDb();
  int64_t offset = 0;
  while (ok) {
    if (!saleDb) {
      logger::Error("读取待上传的单号出错!%+v", WithStack(Status::Error("sale.db is not open")));
      ok = false;
      break;
    }
    std::vector<std::string> flows;
    std::vector<model::TRmPayflow> pays;
    std::vector<model::TRmSaleflow> sales;
    {
      std::lock_guard lock(SaleDbLock);
      auto rows = saleDb->Query(
          "select distinct flow_no from t_rm_payflow where com_flag = '0' or com_flag = '' or "
          "com_flag is null limit ? offset ?",
          {kPageBills, offset});
      if (!rows.ok()) {
        logger::Error("读取待上传的单号出错!%+v", WithStack(rows.status()));
        ok = false;
        break;
      }
      for (const auto& row : *rows) flows.push_back(db::ValueText(row.at("flow_no")));
      if (!flows.empty()) {
        const std::string in = " where flow_no in (" + marks(flows.size()) + ")";
        auto p =
            saleDb->Select<model::TRmPayflow>("select * from t_rm_payflow" + in, argsOf(flows));
        if (!p.ok()) {
          logger::Error("读取待上传的付款数据出错!%+v", WithStack(p.status()));
          ok = false;
          break;
        }
        auto s =
            saleDb->Select<model::TRmSaleflow>("select * from t_rm_saleflow" + in, argsOf(flows));
        if (!s.ok()) {
          logger::Error("读取待上传的销售数据出错!%+v", WithStack(s.status()));
          ok = false;
          break;
        }
        pays = std::move(*p);
        sales = std::move(*s);
      }
    }
    if (pays.empty()) break;
    Json page = Json::array();
    for (const auto& bill : BuildCloudBills(pays, sales, lookups))
      page.push_back(model::ToJson(bill));
    BillAnswer answer = Commit(page);
    std::vector<std::string> accepted;
    if (answer.ok) {
      const std::string numbers = answer.data.is_string() ? answer.data.get<std::string>() : "";
      if (!numbers.empty()) accepted = split(numbers, ',');
    } else if (answer.message.find("单据已上传") != std::string::npos) {
      accepted = flows;
    } else {
      ok = false;
      break;
    }
    // Only numbers of this page are marked, and only they shorten the page.
    const std::set<std::string> inPage(flows.begin(), flows.end());
    std::vector<std::string> taken;
    for (const auto& n : accepted)
      if (inPage.count(n)) taken.push_back(n);
    Status marked;
    if (!taken.empty()) {
      std::lock_guard lock(SaleDbLock);
      const std::string in = " where flow_no in (" + marks(taken.size()) + ")";
      marked = saleDb->Transaction([&](db::Conn& c) -> Status {
        if (auto e = c.Exec("update t_rm_payflow set com_flag = '1'" + in, argsOf(taken));
            !e.ok()) {
          logger::Error("更新付款数据的上传标识出错!%+v", WithStack(e.status()));
          return e.status();
        }
        if (auto e = c.Exec("update t_rm_saleflow set com_flag = '1'" + in, argsOf(taken));
            !e.ok()) {
          logger::Error("更新销售数据的上传标识出错!%+v", WithStack(e.status()));
          return e.status();
        }
        return Status();
      });
    }
    const int64_t size = static_cast<int64_t>(flows.size());
    offset += marked.ok() ? std::max<int64_t>(0, size - static_cast<int64_t>(taken.size())) : size;
  }
  if (ArrivalCheckFree.exchange(false)) {
    checks_.Add(1);
    dataexchange::Go([this] {
      dataexchange::Guarded(3, [this] { CheckOrder(); });
      ArrivalCheckFree.store(true);
      checks_.Done();
    });
  }
  report(combined, "Orders", text, true, ok);
}

void TransDataCyImpl::CheckOrder() {
  auto saleDb = db::SaleDb();
  if (!saleDb) return;
  const std::string action = "bill/getbillcheckuploaddata";
  // Every bill is asked about once in a check: a page the platform answers without moving a mark
  // is not asked again at once, so a check makes one pass per page of sent bills and ends.
  std::set<std::string> asked;
  bool strayLogged = false;
  for (;;) {
    std::vector<std::string> sent;
    {
      std::lock_guard lock(SaleDbLock);
      auto rows = saleDb->Query(
          "select distinct flow_no from t_rm_payflow where com_flag = '1' limit ?",
          {static_cast<int64_t>(asked.size()) + kPageBills});
      if (!rows.ok()) {
        logger::Error("读取待确认的单号出错!%+v", WithStack(rows.status()));
        return;
      }
      for (const auto& row : *rows) {
        std::string n = db::ValueText(row.at("flow_no"));
        if (!asked.count(n) && static_cast<int64_t>(sent.size()) < kPageBills)
          sent.push_back(std::move(n));
      }
    }
    if (sent.empty()) return;
    asked.insert(sent.begin(), sent.end());
    CloudReply r = sale::PostCloudAction(
        action,
        [&](const sale::CloudSession& session) -> Result<Json> {
          auto tenant = sale::MakeTenantCode(session);
          if (!tenant.ok()) return tenant.status();
          Json rec{{"AppName", kAppName},
                   {"AppVersion", gvar::AppVersionText()},
                   {"PosId", std::to_string(gvar::CurClientId.load())},
                   {"PKV", "20240101"},
                   {"TenantCode", tenant->code},
                   {"SessionKey", SessionSnapshot().TenantKey},
                   {"UpBillNo", sent}};
          return rec;
        },
        60, true);
    if (r.kind == CloudReply::Kind::Transport && !r.sent) {
      logger::Error("%s%+v", "rsa加密出错!", WithStack(r.error));
      return;
    }
    if (r.kind != CloudReply::Kind::Accepted) {
      logFailure(r, "确认销售数据上传情况出错!", "确认销售数据上传情况失败!");
      return;
    }
    // Only the bills of this question are moved: an answer naming another bill (one confirmed
    // already, or one never sent) says nothing about it that this question asked.
    const std::set<std::string> inPass(sent.begin(), sent.end());
    std::vector<std::string> stray;
    auto ofPass = [&](std::vector<std::string> numbers) {
      std::vector<std::string> kept;
      for (auto& n : numbers) {
        if (inPass.count(n)) {
          kept.push_back(std::move(n));
        } else {
          stray.push_back(std::move(n));
        }
      }
      return kept;
    };
    std::vector<std::string> arrived = ofPass(textsOf(r.data, "UpBillNo"));
    for (auto& n : ofPass(textsOf(r.data, "BillNo"))) arrived.push_back(std::move(n));
    const std::vector<std::string> missing = ofPass(textsOf(r.data, "NoCommitBillNo"));
    if (!stray.empty() && !strayLogged) {
      strayLogged = true;
      logger::Error("确认销售数据上传情况:平台答复了未询问的单号[%s],不予处理", stray.front());
    }
    auto mark = [&](const std::vector<std::string>& numbers, const char* to, const char* onlyFrom,
                    const char* payText, const char* saleText) {
      if (numbers.empty()) return;
      std::lock_guard lock(SaleDbLock);
      std::string where = " where flow_no in (" + marks(numbers.size()) + ")";
      if (onlyFrom) {
        where += std::string(" and com_flag = '") + onlyFrom + "'";
      } else {
        // A row that has the mark already is no change.
        where += std::string(" and com_flag is not '") + to + "'";
      }
      (void)saleDb->Transaction([&](db::Conn& c) -> Status {
        auto p = c.Exec(std::string("update t_rm_payflow set com_flag = '") + to + "'" + where,
                        argsOf(numbers));
        if (!p.ok()) {
          logger::Error(payText, WithStack(p.status()));
          return p.status();
        }
        auto s = c.Exec(std::string("update t_rm_saleflow set com_flag = '") + to + "'" + where,
                        argsOf(numbers));
        if (!s.ok()) {
          logger::Error(saleText, WithStack(s.status()));
          return s.status();
        }
        return Status();
      });
    };
    mark(arrived, "2", "1", "更新付款数据的上传标识为2时出错!%+v",
         "更新销售数据的上传标识为2时出错!%+v");
    mark(missing, "0", nullptr, "更新付款数据的上传标识为0时出错!%+v",
         "更新销售数据的上传标识为0时出错!%+v");
  }
}

void TransDataCyImpl::WaitArrivalChecksForTest() { checks_.Wait(); }

void TransDataCyImpl::cyCommitAccont(bool combined) {
  const std::string text = "上传收银对账数据";
  report(combined, "Accont", text, false, true);
  bool ok = true;
  auto saleDb = db::SaleDb();
  std::vector<model::TRmPosAccount> rows;
  if (!saleDb) {
    logger::Error("读取收银对账数据 出错!%+v", WithStack(Status::Error("sale.db is not open")));
    ok = false;
  } else {
    std::lock_guard lock(SaleDbLock);
    auto r = saleDb->Select<model::TRmPosAccount>(
        "select * from t_rm_pos_account where com_flag <> '1' and oper_date >= ?",
        {windowStart(720)});
    if (!r.ok()) {
      logger::Error("读取收银对账数据 出错!%+v", WithStack(r.status()));
      ok = false;
    } else {
      rows = std::move(*r);
    }
  }
  if (ok && !rows.empty() && sale::Cloud) sale::Cloud->Renew(true);
  const int64_t tenantId = SessionSnapshot().TenantId;
  bool renewed = false;  // one forced login per upload
  for (size_t i = 0; ok && i < rows.size(); ++i) {
    const auto& a = rows[i];
    model::CyPosAccont m;
    m.TenantId = tenantId;
    m.BranchId = a.BranchPkId;
    m.PosCode = a.PosNo;
    m.OperId = a.OperPkId;
    if (!RecordTimeAsUtcText(a.OperDate, m.OperDate)) {
      logger::Error("对账数据的OperDate有误!%s", "parsing time \"" + a.OperDate + "\"");
      continue;
    }
    if (!RecordTimeAsUtcText(a.StartTime, m.StartTime)) {
      logger::Error("对账数据的StartTime有误!%s", "parsing time \"" + a.StartTime + "\"");
      continue;
    }
    if (!RecordTimeAsUtcText(a.EndTime, m.EndTime)) {
      logger::Error("对账数据的EndTime有误!%s", "parsing time \"" + a.EndTime + "\"");
      continue;
    }
    m.UpLaodDate = model::TimeJsonText(os::Now());
    m.SaleAmt = static_cast<float>(a.SaleAmt);
    m.HandAmt = static_cast<float>(a.HandAmt);
    m.ShiftNo = a.ShiftNo;
    m.RealDate = a.OperDate;
    CloudReply r = sale::PostCloudAction(
        "bill/upposaccont",
        recordWith([&](Json& rec) { rec["posAccontModel"] = model::ToJson(m); }), 15, false);
    if (r.kind == CloudReply::Kind::Refused && r.code == sale::kSessionExpired && !renewed) {
      // A new login; the record that met the expired session waits for the next run.
      renewed = true;
      if (sale::Cloud) sale::Cloud->Renew(false);
      continue;
    }
    if (r.kind == CloudReply::Kind::Transport || r.kind == CloudReply::Kind::Empty ||
        r.kind == CloudReply::Kind::Undecodable) {
      logFailure(r, "上传收银对账数据出错!", "");
      ok = false;
      break;
    }
    if (r.kind == CloudReply::Kind::Refused) {
      logFailure(r, "", "上传收银对账数据失败!");
      continue;
    }
    std::lock_guard lock(SaleDbLock);
    auto st =
        saleDb->Exec("update t_rm_pos_account set com_flag = '1' where flow_id = ?", {a.FlowId});
    if (!st.ok()) {
      logger::Error("更新本地收银对账数据状态出错!%+v", WithStack(st.status()));
    } else {
      logger::Trace("处理收银对账数据1条");
    }
  }
  report(combined, "Accont", text, true, ok);
}

void TransDataCyImpl::cyCommitLog(bool combined) {
  const std::string text = "上传日志数据";
  report(combined, "OperLog", text, false, true);
  bool ok = true;
  auto saleDb = db::SaleDb();
  int64_t offset = 0;
  while (ok) {
    std::vector<model::TRmOperatorLog> rows;
    {
      std::lock_guard lock(SaleDbLock);
      auto r =
          saleDb ? saleDb->Select<model::TRmOperatorLog>(
                       "select * from t_rm_operator_log where com_flag <> '1' and "
                       "oper_date >= ? limit ? offset ?",
                       {windowStart(240), kPageLogRows, offset})
                 : Result<std::vector<model::TRmOperatorLog>>(Status::Error("sale.db is not open"));
      if (!r.ok()) {
        logger::Error("读取操作日志数据 出错!%+v", WithStack(r.status()));
        ok = false;
        break;
      }
      rows = std::move(*r);
    }
    if (rows.empty()) break;
    Json list = Json::array();
    std::vector<int64_t> ids;
    for (const auto& row : rows) {
      model::CyExceptionLog e;
      e.OperId = row.OperPkId;
      e.OperType = row.OperType;
      e.BillNum = static_cast<int64_t>(std::trunc(static_cast<double>(row.Price)));
      e.Amount = static_cast<float>(row.Money);
      e.OperDate = row.OperDate;
      e.PosClientId = row.PosPkId;
      list.push_back(model::ToJson(e));
      ids.push_back(row.FlowNo);
    }
    CloudReply r =
        sale::PostCloudAction("system/operatoruploadlog",
                              recordWith([&](Json& rec) { rec["ExceptionLog"] = list; }), 15, true);
    if (r.kind != CloudReply::Kind::Accepted) {
      logFailure(r, "上传操作日志数据出错!", "上传操作日志数据失败!");
      ok = false;
      break;
    }
    std::lock_guard lock(SaleDbLock);
    db::Args args;
    for (int64_t id : ids) args.emplace_back(id);
    auto st = saleDb->Exec(
        "update t_rm_operator_log set com_flag = '1' where flow_no in (" + marks(ids.size()) + ")",
        args);
    if (!st.ok()) {
      logger::Error("更新本地操作日志数据状态出错!%+v", WithStack(st.status()));
      offset += static_cast<int64_t>(rows.size());
    } else {
      logger::Trace("处理操作日志数据%d条", static_cast<int>(rows.size()));
    }
  }
  report(combined, "OperLog", text, true, ok);
}

}  // namespace zavropos::cloud
