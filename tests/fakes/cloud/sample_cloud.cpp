// The sample store's platform fake, its till's settings and its seeded item.db.
#include "tests/fakes/cloud/sample_cloud.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>
#include <vector>

#include "platform/os/clock.h"
#include "tests/fakes/cloud/fake_cloud_bills.h"
#include "tests/fakes/cloud/fake_cloud_data.h"
#include "tests/fakes/cloud/item_library.h"
#include "tests/fakes/cloud/members.h"
#include "tests/fakes/cloud/scan_login.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/model/sql_text.h"
#include "zavropos/app/common/model/value_text.h"
#include "zavropos/app/common/utils/db/access.h"
#include "zavropos/app/initialize/dataexchange/initdb.h"

namespace zavropos::fakes {
namespace {

db::Value valueOf(const Cell& c) {
  return std::visit([](const auto& v) -> db::Value { return v; }, c);
}

// The empty value of a column of the declared type, as the record mapper reads a missing one.
db::Value emptyOf(std::string type) {
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto has = [&](const char* word) { return type.find(word) != std::string::npos; };
  if (has("date") || has("time")) return model::TimeSqlText(model::TimePoint{});
  if (has("int") || has("long") || has("bit") || has("bool")) return int64_t{0};
  if (has("real") || has("float") || has("double") || has("numeric") || has("decimal") ||
      has("money"))
    return 0.0;
  return std::string();
}

// The stock query ("item/stockqty"): every sample item but the scale's, 10 plus its last digit in
// this branch and 5 in a second one; the items whose code holds ItemCode, only this branch's rows
// when IsFilterBranch is set.
void serveSampleStock(FakeCloudPlatform& platform, const SampleStore& store) {
  std::vector<nlohmann::ordered_json> rows;
  for (const std::string& no : store.ItemNos()) {
    if (no == store.scaleItemNo) continue;
    const int last = no.back() - '0';
    for (const auto& [branch, name, qty] :
         {std::tuple{store.branchNo, store.branchName, 10 + last},
          std::tuple{std::string("0002"), std::string("样例分店"), 5}})
      rows.push_back({{"ItemCode", no},
                      {"ItemName", "样例商品" + no},
                      {"Specification", ""},
                      {"Qty", qty},
                      {"BranchCode", branch},
                      {"BranchName", name},
                      {"CategoryName", ""},
                      {"SelfCode", ""},
                      {"UnitName", ""}});
  }
  const std::string thisBranch = store.branchNo;
  platform.Serve("item/stockqty", [rows, thisBranch](const CloudRequest& r) {
    const std::string code =
        r.body.is_object() && r.body.contains("ItemCode") && r.body["ItemCode"].is_string()
            ? r.body["ItemCode"].get<std::string>()
            : "";
    const bool here = r.body.is_object() && r.body.value("IsFilterBranch", false);
    nlohmann::ordered_json stocks = nlohmann::ordered_json::array();
    for (const auto& row : rows) {
      if (row["ItemCode"].get<std::string>().find(code) == std::string::npos) continue;
      if (here && row["BranchCode"] != thisBranch) continue;
      stocks.push_back(row);
    }
    const size_t count = stocks.size();
    return Reply{200, CloudReplyBody(0, "", {{"Count", count}, {"Stocks", std::move(stocks)}}),
                 "application/json"};
  });
}

}  // namespace

std::unique_ptr<FakeCloudPlatform> MakeSampleCloudPlatform(
    const SampleStore& store, const SampleCloudAccount& account,
    std::shared_ptr<FakeCloudBaseData>* baseData) {
  auto platform = std::make_unique<FakeCloudPlatform>();
  platform->SetMerchant(account.merchantId, 3, account.tenantId);
  platform->SetTill(account.branchId, store.branchNo, store.branchName, account.posClientId,
                    store.posId);
  for (const auto& cashier : store.cashiers) platform->AddOperator(cashier.id, cashier.password);
  // The store's shop at the online mall, as the platform's login names it.
  platform->SetMall(store.mallShopId, store.mallKey, store.mallIv);
  // Further groups of the platform's actions install themselves here, so that the tests and the
  // program serve them alike.
  InstallScanLogin(*platform);
  auto base = std::make_shared<FakeCloudBaseData>(store, account);
  base->Install(*platform);
  platform->Keep(base);
  if (baseData) *baseData = base;
  FakeCloudMembers members(*platform);
  AddSampleCloudMembers(members);
  auto bills = ServeCloudBills(*platform);
  bills->Add(SampleCloudBill(store));
  bills->NameItems([weak = std::weak_ptr<FakeCloudBaseData>(base)](const std::string& itemNo) {
    auto known = weak.lock();
    return known ? known->ItemName(itemNo) : std::string();
  });
  // The uploads: bills taken and confirmed on the arrival check, cash accounts, the operator log.
  // The bills the till uploads are the platform's to answer for, and its returns by bill count
  // on the lines they give back.
  auto data = std::make_shared<FakeCloudData>(*platform);
  data->OnTaken([bills](const nlohmann::ordered_json& bill) { bills->Uploaded(bill); });
  platform->OnFirstReturnCommit([bills](const nlohmann::ordered_json& body) {
    auto field = [&](const char* key) {
      return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : "";
    };
    bills->Returned(field("SourceBillNo"), field("BillNo"),
                    body.contains("Saleflows") ? body["Saleflows"] : nlohmann::ordered_json());
  });
  platform->Keep(data);
  serveSampleStock(*platform, store);
  // The item library: the merchant's tills may make an item of a barcode they do not know, and
  // the library proposes a name and price for one such barcode.
  auto library = ServeCloudItemLibrary(*platform);
  library->Know(kSampleCloudNewBarcode, kSampleCloudNewItemName, 6.5);
  platform->Keep(library);
  base->SetSystemParam("isautobarcode", "Y");
  // Members with a payment password give it at the till.
  base->SetSystemParam("pos_vip_pay_password", "1");
  return platform;
}

nlohmann::ordered_json SampleCloudBill(const SampleStore& store) {
  const std::tm t = os::LocalTime(os::Now());
  char today[40];
  std::snprintf(today, sizeof today, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  const std::string cashier = store.cashiers.empty() ? "" : store.cashiers.front().id;
  using J = nlohmann::ordered_json;
  J line = {{"HexId", "1000001"}, {"HexItemId", "2a"}, {"OriginalPrice", 10},
            {"Price", 10},        {"Qty", 2},          {"Amount", 20},
            {"ReturnQty", 0},     {"Memo", ""},        {"ItemCode", "100001"},
            {"ItemName", "可乐"}};
  J pay = {{"PayAmt", 20},   {"PayMemberId", 0},  {"PayCardNo", ""},     {"Memo", ""},
           {"PaymentId", 1}, {"CurrencyRate", 1}, {"PaymentCode", "RMB"}};
  J bill = {{"HexId", "5a1"},
            {"BillNo", kSampleCloudBillNo},
            {"SaleWay", 0},
            {"SaleMoney", 20},
            {"HexMemberId", ""},
            {"MemberCode", ""},
            {"MemberName", ""},
            {"Phone", ""},
            {"OperatorCode", cashier},
            {"SalemanCode", ""},
            {"OperDate", std::string(today) + " 09:30:00"},
            {"SaleFlows", J::array({line})},
            {"PayFlows", J::array({pay})}};
  return J{{"Bill", bill}, {"RefReturnBills", J::array()}, {"MemberAccountScore", 0}};
}

nlohmann::ordered_json SampleCloudConfig(const FakeCloudPlatform& platform,
                                         const SampleStore& store,
                                         const SampleCloudAccount& account) {
  std::string host = platform.BaseUrl();
  if (!host.empty() && host.back() == '/') host.pop_back();
  return {{"ProductType", "3"},
          {"CyHost", host},
          {"CyTest", "0"},
          {"CyScanLoginHost", host + "/scan"},
          {"CyPublicKey", platform.PublicKeyPem()},
          {"CyPasswordSalt", account.passwordSalt},
          {"MerchantId", account.merchantId},
          {"TenantName", account.tenantName},
          {"BranchNo", store.branchNo},
          {"StockBranchNo", store.branchNo},
          {"BranchName", store.branchName},
          {"PosId", store.posId},
          {"PosClientId", std::to_string(account.posClientId)}};
}

std::string CloudStoredPassword(const std::string& password, const std::string& salt) {
  std::string digest = gfunc::Md5Utf8(password + salt);
  for (auto& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return digest;
}

std::string SeedCloudItemDb(const std::string& path, const SampleStore& store,
                            const SampleCloudAccount& account) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  auto opened = db::OpenDB(path);
  if (!opened.ok()) return opened.status().message();
  std::shared_ptr<db::Database> item = *opened;
  if (Status st = dataexchange::CreateItemDb(item.get()); !st.ok()) return st.message();
  BaseDataCatalogue catalogue(store.branchNo, store.posId);
  store.Fill(catalogue);
  Status st = item->Transaction([&](db::Conn& tx) -> Status {
    for (SqlTable table : catalogue.Changes()) {
      // Only the columns the till's table has, as the download's merge takes them; a required
      // column the store leaves out (or empty) gets the empty value of its kind.
      auto info = tx.Query("select name, type, \"notnull\", dflt_value from pragma_table_info(?)",
                           {table.name});
      if (!info.ok()) return info.status();
      std::map<std::string, db::Value> known, required;
      for (const auto& row : *info) {
        const std::string name = db::ValueText(row.at("name"));
        db::Value empty = emptyOf(db::ValueText(row.at("type")));
        known[name] = empty;
        if (db::ValueText(row.at("notnull")) == "1" &&
            std::holds_alternative<std::monostate>(row.at("dflt_value")))
          required[name] = empty;
      }
      if (known.empty()) continue;
      std::vector<size_t> taken;
      std::vector<std::string> missing;
      std::string names, marks;
      auto add = [&](const std::string& column) {
        names += (names.empty() ? "" : ", ") + model::QuoteName(column);
        marks += marks.empty() ? "?" : ", ?";
      };
      for (size_t i = 0; i < table.columns.size(); ++i) {
        if (!known.count(table.columns[i])) continue;
        taken.push_back(i);
        add(table.columns[i]);
      }
      for (const auto& [column, empty] : required) {
        if (std::find(table.columns.begin(), table.columns.end(), column) != table.columns.end())
          continue;
        missing.push_back(column);
        add(column);
      }
      const std::string sql = "insert or replace into " + model::QuoteName(table.name) + " (" +
                              names + ") values (" + marks + ")";
      const bool operators = table.name == "t_sys_operator";
      for (auto& row : table.rows) {
        db::Args args;
        for (size_t i : taken) {
          const std::string& column = table.columns[i];
          if (operators && column == "oper_pw") {
            // The cashier's password as the platform's data carries it.
            std::string plain;
            for (size_t k = 0; k < table.columns.size(); ++k)
              if (table.columns[k] == "oper_id") {
                for (const auto& c : store.cashiers)
                  if (std::get<std::string>(row[k]) == c.id) plain = c.password;
              }
            args.emplace_back(CloudStoredPassword(plain, account.passwordSalt));
          } else if (std::holds_alternative<std::monostate>(row[i]) && required.count(column)) {
            args.emplace_back(required[column]);
          } else {
            args.emplace_back(valueOf(row[i]));
          }
        }
        for (const auto& column : missing) args.emplace_back(required[column]);
        if (auto done = tx.Exec(sql, args); !done.ok()) return done.status();
      }
    }
    // The branch's id at the platform, which the platform's data carries.
    auto done = tx.Exec("update t_bd_branch_info set PkId = ? where branch_no = ?",
                        {account.branchId, store.branchNo});
    if (!done.ok()) return done.status();
    // The platform's pay way of the online mall's coupons, which a cloud till pays coupons by,
    // and each pay way's id at the platform (cash 1, as the sample bill's payment has it).
    done = tx.Exec("update t_bd_payment_info set pay_way = 'QJVYHQ' where pay_way = 'SHP'");
    if (!done.ok()) return done.status();
    done = tx.Exec("update t_bd_payment_info set PkId = rowid where ifnull(PkId, 0) = 0");
    if (!done.ok()) return done.status();
    // The store's items take part in its promotions: the platform marks them so, and a cloud till
    // prices no plan on an item that is not marked.
    done = tx.Exec("update t_bd_item_info set allow_pro = '1'");
    if (!done.ok()) return done.status();
    // The platform's plans always carry their hours of the day, which a cloud till checks every
    // plan against: a plan of the whole day runs from 00:00:00 to 23:59:59.
    done = tx.Exec(
        "update t_pub_plan_master set time_begin = '00:00:00' where ifnull(time_begin, '') = ''");
    if (!done.ok()) return done.status();
    done = tx.Exec(
        "update t_pub_plan_master set time_end = '23:59:59' where ifnull(time_end, '') = ''");
    return done.ok() ? Status() : done.status();
  });
  return st.ok() ? "" : std::string(st.message());
}

}  // namespace zavropos::fakes
