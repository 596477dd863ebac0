// The stock query in its two flavours: the merchant's back office ("GetStockQueryByKey", its rows
// completed from the local catalogue) and the cloud platform ("item/stockqty"). The stock page's
// list and the one-item stock the sale core asks while it sells.
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/stock.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

constexpr const char* kOffline = "断网状态，操作取消!";
constexpr const char* kNoKey = "请输入查询条件!";

// The checks both flavours make before anything is sent: online, right 21 across stores only
// (a query of this branch was allowed by the key's right 20), a key across stores. The first
// refusal, or nullopt.
std::optional<ResultData> refusal(const StockPagerReq& req) {
  if (!gvar::IsOnline) return ResultData{400, kOffline, nullptr};
  if (req.IsCrossStore) {
    GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 21);
    if (!g.granted) return ResultData{400, g.msg, nullptr};
    if (req.KeyQuery.empty()) return ResultData{400, kNoKey, nullptr};
  }
  return std::nullopt;
}

// The branch's trade type in item.db; "" when there is none or it cannot be read.
std::string tradeType(const std::string& branchNo) {
  auto db = ItemDbHandle();
  if (!db.ok()) return "";
  auto v =
      (*db)->QueryValue("select trade_type from t_bd_branch_info where branch_no = ?", {branchNo});
  if (!v.ok() || std::holds_alternative<std::monostate>(*v)) return "";
  return db::ValueText(*v);
}

// Each row takes the secondary number and the unit of its item in the local catalogue, one
// look-up for all the rows' items. When the catalogue knows none of them the rows stay as sent.
void completeFromCatalogue(std::vector<StockItem>& rows) {
  std::set<std::string> seen;
  Json numbers = Json::array();
  for (const StockItem& r : rows)
    if (seen.insert(r.ItemNo).second) numbers.push_back(r.ItemNo);
  if (numbers.empty()) return;
  auto db = ItemDbHandle();
  if (!db.ok()) return;
  auto found = (*db)->Query(
      "select item_no, item_subno, unit_no from t_bd_item_info where item_no in "
      "(select value from json_each(?))",
      {numbers.dump()});
  if (!found.ok()) {
    logger::Error("查询库存商品信息出错:%s", found.status().message());
    return;
  }
  if (found->empty()) return;
  std::map<std::string, std::pair<std::string, std::string>> catalogue;
  for (const auto& row : *found)
    catalogue[db::ValueText(row.at("item_no"))] = {db::ValueText(row.at("item_subno")),
                                                   db::ValueText(row.at("unit_no"))};
  for (StockItem& r : rows) {
    auto it = catalogue.find(r.ItemNo);
    r.ItemSubno = it == catalogue.end() ? "" : it->second.first;
    r.UnitNo = it == catalogue.end() ? "" : it->second.second;
  }
}

class SaleStockQueryImpl final : public ISaleStockQuery {
 public:
  ResultData GetStockPager(const StockPagerReq& req) override {
    if (auto refused = refusal(req)) return *refused;
    const std::string branch = gvar::CurBranchNo.Get();
    const http::Form form = {{"branchNo", req.IsCrossStore ? "ALL" : branch},
                             {"keyQuery", req.KeyQuery},
                             {"cashierNo", CurrentOperId()},
                             {"loginBranchNo", branch},
                             {"loginTradeType", tradeType(branch)},
                             {"itemCls", ""},
                             {"isNotZero", "false"}};
    // The request has the bounds of every back-office query: a stalled server fails it.
    const QueryLimits bounds = BackOfficeQueryLimits();
    auto reply = http::PostFormWithin(gvar::CurServiceUrl.Get() + "api/ZavroPos/GetStockQueryByKey",
                                      form, bounds.connectSeconds, bounds.totalSeconds);
    if (!reply.ok()) {
      logger::Error("时间:{%s}，请求库存获取失败：%+v\n", gfunc::CurrentTime(),
                    WithStack(reply.status()));
      return ResultData{400, "请求库存获取失败：" + reply.status().message(), nullptr};
    }
    std::vector<StockItem> rows;
    Json list = base::ParseJson<Json>(ReplyText(*reply));
    if (list.is_discarded() || !list.is_array() || !model::FromJson(list, rows).ok()) {
      logger::Error("获取库存信息反序列化出错:%s", *reply);
      return ResultData{400, "获取库存信息反序列化出错", nullptr};
    }
    completeFromCatalogue(rows);
    return ResultData{200, "", model::ToJson(rows)};
  }

  float getItemStockQty(const std::string& branchNo, const std::string& itemNo) override {
    return ZvGetItemStockQty(branchNo, itemNo);
  }
};

// The platform's number of this branch, as config.json keeps it ("BranchId"); "" when unset.
std::string cloudBranchId() { return config::LocalConfig()->GetString("BranchId"); }

class SaleStockQueryCyImpl final : public ISaleStockQuery {
 public:
  ResultData GetStockPager(const StockPagerReq& req) override {
    if (auto refused = refusal(req)) return *refused;
    CloudReply r = PostCloudAction(
        "item/stockqty",
        [&](const CloudSession& session) -> Result<Json> {
          Json record = CloudRecord(session);
          record["PosId"] = std::to_string(session.PosId);
          record["PageIndex"] = 1;
          record["PageSize"] = 100;
          record["ItemCode"] = req.KeyQuery;
          record["BranchIds"] = cloudBranchId();
          for (const char* empty :
               {"CategoryIds", "BrandIds", "VendorIds", "IsStockNotZero", "StockState"})
            record[empty] = "";
          record["IsPreciseQuery"] = false;
          record["ToSort"] = "";
          record["IsDesc"] = "";
          record["IsShowPromotion"] = false;
          record["IsFilterBranch"] = !req.IsCrossStore;
          return record;
        },
        15, true);
    switch (r.kind) {
      case CloudReply::Kind::Transport:
        logger::Error("库存查询出错!%+v", WithStack(r.error));
        return ResultData{400, "库存查询出错!", nullptr};
      case CloudReply::Kind::Empty:
      case CloudReply::Kind::Undecodable:
        logger::Error("json反序列化出错!%s", r.message);
        return ResultData{400, "json反序列化出错!", nullptr};
      case CloudReply::Kind::Refused:
        logger::Error("%s", r.message.empty() ? "库存查询失败!" : r.message);
        return ResultData{200, "", nullptr};
      case CloudReply::Kind::Accepted:
        break;
    }
    std::vector<CyStockRemain> stocks;
    if (r.data.is_object() && r.data.contains("Stocks") && r.data["Stocks"].is_array() &&
        !model::FromJson(r.data["Stocks"], stocks).ok()) {
      logger::Error("%s", "json反序列化出错!");
      return ResultData{400, "json反序列化出错!", nullptr};
    }
    if (stocks.empty()) return ResultData{200, "", nullptr};
    std::vector<StockItem> rows;
    rows.reserve(stocks.size());
    for (const CyStockRemain& s : stocks)
      rows.push_back(StockItem{s.ItemCode, s.ItemName, s.Specification, s.Qty, s.BranchCode,
                               s.BranchName, s.CategoryName, "", s.SelfCode, s.UnitName});
    return ResultData{200, "", model::ToJson(rows)};
  }

  // The list of this branch for the item's number, read back as rows: the stock of the row of
  // exactly this item in the branch given.
  float getItemStockQty(const std::string& branchNo, const std::string& itemNo) override {
    ResultData list = GetStockPager(StockPagerReq{itemNo, false});
    const std::string text = list.Data.dump();
    logger::Trace("%s", text);
    std::vector<StockItem> rows;
    if (!list.Data.is_null() && !model::FromJson(list.Data, rows).ok())
      logger::Error("%s", "json反序列化出错!");
    for (const StockItem& r : rows)
      if (r.ItemNo == itemNo && r.BranchNo == branchNo) return r.StockQty;
    return 0;
  }
};

}  // namespace

std::unique_ptr<ISaleStockQuery> NewStockQuery() { return std::make_unique<SaleStockQueryImpl>(); }
std::unique_ptr<ISaleStockQuery> NewCloudStockQuery() {
  return std::make_unique<SaleStockQueryCyImpl>();
}
std::unique_ptr<ISaleStockQuery> NewStockQueryFor(const std::string& productType) {
  return productType == "3" ? NewCloudStockQuery() : NewStockQuery();
}

}  // namespace zavropos::sale
