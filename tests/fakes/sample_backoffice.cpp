// A back office serving the sample store on loopback, for a till started on its own: prints its
// address (the till's ServiceUrl) and serves until it is interrupted. `--items N` makes the store
// N items large; `--mall` gives it its shop at the online mall (served by mall_server) and a gift
// certificate; `--relays` leaves out the aggregated pay channel's shop number, so that WeChat and
// Alipay codes go through their relays; `--like` lets a member search find members by part of
// their card, mobile or name. `--study` lists the recognition study data another till of the
// branch (1002) uploaded, and serves its file.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "tests/fakes/sample_store.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void onSignal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
  using namespace zavropos::fakes;
  SampleStore store;
  bool study = false;
  for (int i = 1; i < argc; ++i) {
    const char* end = nullptr;
    if (std::strcmp(argv[i], "--mall") == 0) {
      store.mallShop = true;
      continue;
    }
    if (std::strcmp(argv[i], "--relays") == 0) {
      store.relaysOnly = true;
      continue;
    }
    if (std::strcmp(argv[i], "--like") == 0) {
      store.likeSearch = true;
      continue;
    }
    if (std::strcmp(argv[i], "--study") == 0) {
      study = true;
      continue;
    }
    if (std::strcmp(argv[i], "--items") == 0 && i + 1 < argc) {
      const char* text = argv[++i];
      end = text + std::strlen(text);
      auto [at, ec] = std::from_chars(text, end, store.items);
      if (ec == std::errc() && at == end && store.items > 0 && store.items <= 1000000) continue;
    }
    std::fprintf(
        stderr,
        "usage: %s [--items N] [--mall] [--relays] [--like] [--study]  (N from 1 to 1000000)\n",
        argv[0]);
    return 2;
  }
  BaseDataCatalogue catalogue(store.branchNo, store.posId);
  store.Fill(catalogue);
  FakeBackofficeExchange fake;
  catalogue.Install(fake);
  // The connection test of the back office, so the till counts itself online.
  fake.SetFile("/api/ZavroPos/TestConnection", "true");
  // The stock query answers the sample stock whatever is asked.
  fake.SetNameReply("api/ZavroPos/GetStockQueryByKey", 200, store.StockListJson());
  // The online orders: one of every tab, whatever period is asked; the till's state reports
  // change them ("2", settled, is listed as "1"), and no order has a bill yet. An order paid in
  // the mall ("paystatus" "1") has one "WZF" payment of its amount; the count of new orders is
  // that of the orders not yet taken to a till ("IsDownload" "0").
  struct Orders {
    std::mutex mu;
    nlohmann::json rows;
    nlohmann::json reports = nlohmann::json::array();  // the till's state reports, in order
  };
  auto orders = std::make_shared<Orders>();
  orders->rows = nlohmann::json::parse(store.OrderRowsJson());
  auto param = [](const FakeBackofficeExchange::Params& p, const char* name) {
    auto it = p.find(name);
    return it == p.end() ? std::string() : it->second;
  };
  fake.SetNameHandler("api/ZavroPos/GetWOrderNewByWhere", [orders](const auto&) {
    std::lock_guard lock(orders->mu);
    return std::pair{200, orders->rows.dump()};
  });
  fake.SetNameHandler("api/ZavroPos/GetWOrderConditon", [orders, param](const auto& p) {
    std::lock_guard lock(orders->mu);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : orders->rows)
      if (row.value("sheet_no", "") == param(p, "sheetNo")) out.push_back(row);
    return std::pair{200, out.dump()};
  });
  fake.SetNameHandler("api/ZavroPos/UpdateWOrderNewState", [orders, param](const auto& p) {
    std::lock_guard lock(orders->mu);
    const std::string type = param(p, "strType");
    for (auto& row : orders->rows)
      if (row.value("sheet_no", "") == param(p, "sheet_no"))
        row["IsDownload"] = type == "2" ? "1" : type;
    orders->reports.push_back({{"sheet_no", param(p, "sheet_no")},
                               {"strType", type},
                               {"curFlowID", param(p, "curFlowID")}});
    return std::pair{200, std::string("true")};
  });
  fake.SetNameHandler("api/ZavroPos/GetWOrderPayList", [orders, param](const auto& p) {
    std::lock_guard lock(orders->mu);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& row : orders->rows)
      if (row.value("sheet_no", "") == param(p, "orderno") && row.value("paystatus", "") == "1")
        out.push_back({{"Id", static_cast<int>(out.size()) + 1},
                       {"OrderNo", row["sheet_no"]},
                       {"PaymodeName", "微支付"},
                       {"PayMode", "WZF"},
                       {"Amount", row["amt"]},
                       {"Remark", ""}});
    return std::pair{200, out.dump()};
  });
  fake.SetNameReply("api/ZavroPos/GetPayFlowByVoucherNo", 200, "[]");
  fake.SetNameHandler("api/POS/CheckNewWOrder", [orders](const auto&) {
    std::lock_guard lock(orders->mu);
    int n = 0;
    for (const auto& row : orders->rows) n += row.value("IsDownload", "") == "0";
    return std::pair{200, std::to_string(n)};
  });
  // For the browser tests: "fake/orders" answers the rows and the state reports received;
  // "fake/neworder?sheet_no=N" adds an order N like the first one, new and paid at the till.
  fake.SetNameHandler("fake/orders", [orders](const auto&) {
    std::lock_guard lock(orders->mu);
    return std::pair{200,
                     nlohmann::json{{"rows", orders->rows}, {"reports", orders->reports}}.dump()};
  });
  fake.SetNameHandler("fake/neworder", [orders, param](const auto& p) {
    std::lock_guard lock(orders->mu);
    const std::string no = param(p, "sheet_no");
    if (no.empty()) return std::pair{400, std::string("sheet_no missing")};
    nlohmann::json row = orders->rows.front();
    row["sheet_no"] = no;
    row["IsDownload"] = "0";
    row["paystatus"] = "0";
    row["pay_type"] = 0;
    row["deal_type"] = 0;
    row["auto_no"] = orders->rows.size() + 1;
    orders->rows.push_back(row);
    return std::pair{200, std::string("true")};
  });
  // The stored-value limit check, the grant and the back office's records of card payments,
  // reversals and recharges.
  store.AnswerMemberMoney(fake);
  // With the mall: one gift certificate of 20.00 without a type ("GC0001", whatever number or
  // card is asked) and its write-off and release.
  if (store.mallShop) {
    fake.SetNameReply("api/ZavroPos/GetGiftInfoDataSet", 200,
                      R"({"GetGiftInfo":[{"giftcert_no":"GC0001","gift_type":"0","gift_money":20,)"
                      R"("status":"0","branchlist":"","datatype":"","datalist":"","cert_code":"",)"
                      R"("card_id":"","begin_date":"2020-01-01","end_date":"2099-12-31"}],)"
                      R"("GetCertBaseInfo":[],"GetCertUseBranch":[],"GetCertLimitGoods":[],)"
                      R"("GetUsedNum":[]})");
    for (const char* path : {"api/ZavroPos/UpdateGiftInfo", "api/ZavroPos/UpdateGift"})
      fake.SetNameReply(path, 200, R"({"Result":null,"success":true,"message":""})");
    fake.SetNameReply("api/ZavroPos/GetMemberUsedCertNums", 200, "0");
  }
  // The study data of till 1002: a plain file named as the till names its local copy. The file is
  // asked for after the till's address, which ends with a slash.
  if (study) {
    fake.SetNameReply("api/ZavroPos/GetAiPosStudyDataList", 200,
                      R"([{"branch_name":"样例门店","pos_id":"1002","pos_desc":"二号收银台",)"
                      R"("pos_store":"0001","studyData":"0001_1002.txt",)"
                      R"("studyDataMD5":"5d41402abc4b2a76b9719d911017c592",)"
                      R"("last_time":"2026-01-02 10:00:00"}])");
    fake.SetFile("//AiStudyData/0001_1002.txt", "hello");
  }
  fake.Start();
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::printf("%s\n", fake.BaseUrl().c_str());
  std::fflush(stdout);
  while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  fake.Stop();
  return 0;
}
