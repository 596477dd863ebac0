// The back office's base data as versioned change logs, served on the fake back office the way
// the till's download asks for it, and the sample store that a new till (and the tests) start
// from: one branch and its till, two cashiers with passwords, three item classes, three dozen
// items with barcodes and branch prices (one of them sold by weight), payment ways and a few
// system parameters.
//
// Every change of a table is a new version of its download method: a flow id for the flow
// tables, a timestamp "0x" + 16 hex digits for the timestamp tables, and a date-time (the
// catalogue's start plus that many seconds) for the date-time tables. A request sends the rows
// changed since the breakpoint it names, all rows when it asks "isGetAll", and nothing ("") when
// nothing is new; each file carries the breakpoint reached.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "tests/fakes/backoffice_exchange.h"

namespace zavropos::fakes {

class BaseDataCatalogue {
 public:
  BaseDataCatalogue(std::string branchNo, std::string posId);

  // Appends rows to a table as one change (the next version of the table's method). Rows of
  // later changes win over earlier ones on the till (the merge is an upsert). Thread-safe.
  void Put(const std::string& table, const std::vector<std::string>& columns,
           const std::vector<std::vector<Cell>>& rows);

  // Serves every method of the base-data download on the fake, and the newest timestamps.
  void Install(FakeBackofficeExchange& fake);

  // The download method ("GetZipItemCls") and the path it is asked under for a table.
  static std::string MethodOf(const std::string& table);
  // Every table the download brings, in step order.
  static std::vector<std::string> Tables();
  // How many zip files a method sent so far.
  int Sent(const std::string& method) const;
  // How many rows of a table the catalogue serves, over all its changes.
  size_t Rows(const std::string& table) const;
  // Every change so far as a table of its rows, in the order they were put (a till that merged
  // them in this order holds what a full download brings).
  std::vector<SqlTable> Changes() const;

  // One download method: the tables its files hold and how its breakpoint counts.
  struct Method;

 private:
  struct Change {
    int64_t version;
    std::string table;
    std::vector<std::string> columns;
    std::vector<std::vector<Cell>> rows;
  };
  std::optional<Offer> answer(const Method& m, const FakeBackofficeExchange::Params& p);
  std::string tsText(int64_t v) const;
  std::string dateText(int64_t v) const;
  int64_t versionOfDate(const std::string& digits) const;

  std::string branchNo_, posId_;
  os::TimePoint start_;
  mutable std::mutex mutex_;
  std::map<std::string, int64_t> versions_;  // method -> newest version
  std::vector<Change> changes_;
  std::map<std::string, int> sent_;
  FakeBackofficeExchange* fake_ = nullptr;
  int files_ = 0;
};

// The sample store's data.
struct SampleStore {
  std::string branchNo = "0001";
  std::string branchName = "样例门店";
  std::string posId = "1001";
  struct Cashier {
    std::string id, name, password;
  };
  std::vector<Cashier> cashiers{{"1001", "张三", "1234"}, {"1002", "李四", "5678"}};
  // Sold by weight; five digits, as a scale barcode "22" + item + amount carries them.
  std::string scaleItemNo = "20001";
  // Items sold by the piece, each with a barcode and a branch price; past the first 35 every
  // tenth has an extra barcode (a large store for the download's benchmark).
  int items = 35;
  // The store's account at the cloud member service (system parameters Cloud_merchantId_bak,
  // Cloud_privateSecretKey_bak, Cloud_privateSecretOffset_bak) and its member types "01"
  // 普通会员 and "02" 金卡会员, both buying at the items' member prices.
  int64_t memberMerchantId = 7001;
  std::string memberKey = "Zv7001MemberKey!";
  std::string memberIv = "Zv7001MemberIv00";
  // The store's shop at the online mall (system parameters wx_shopid, wxsf_privateSecretKey,
  // wxsf_privateSecretOffset, only when `mallShop` is set: a till with a shop asks the mall for
  // a member's coupons whenever its payment screen shows the member): its coupons are served by
  // the mall fake (mall_server).
  bool mallShop = false;
  std::string mallShopId = "5100001";
  std::string mallKey = "Zv5100001MallKey";
  std::string mallIv = "Zv5100001MallIv0";

  // A store without the shop number of the aggregated pay channel (vrelpay_shopno empty): its
  // WeChat and Alipay codes go through the relays.
  bool relaysOnly = false;

  // A store whose member search also looks for members by part of a card, mobile or name
  // (pos_vip_IsLike "1"), so that one search may find several members.
  bool likeSearch = false;

  // Puts every table of the sample store into the catalogue (one change per table).
  void Fill(BaseDataCatalogue& catalogue) const;
  // The item numbers of the sample store, the scale item among them.
  std::vector<std::string> ItemNos() const;
  // The back office's stock list (its rows as JSON text): every item but the scale item, 10 more
  // of each item number's last digits in this branch and 5 in the branch "0002".
  std::string StockListJson() const;
  // The back office's answers to a till's stored-value payments and recharges: the card limit
  // and the grant passed, every record taken.
  void AnswerMemberMoney(FakeBackofficeExchange& fake) const;
  // The branch's online-mall orders as the back office's rows: one order of every tab (taken for
  // pick-up and for delivery, awaiting delivery, completed, cancelled, refunded); every period
  // asked lists them all.
  std::string OrderRowsJson() const;
  // The item sold at 10.00 with the store's special price of 8.50; the class "02" (snacks)
  // sells at 80 % of its prices.
  std::string SpecialPriceItemNo() const;
  // The item (9.00, class 01) whose first two pieces sell at 8.00 at the total.
  std::string LimitedPriceItemNo() const;
  // The item (99.00) sold by serial number, and the bundle (20.00) of one 100001 and two 100002;
  // neither has a barcode.
  std::string SerialItemNo() const;
  std::string BundleItemNo() const;

  // The 8-byte key the shop shares with the mall for the refunds of online orders (a till's
  // config.json "WddRefundKey", written there by the mall fake, which opens refunds with it).
  std::string mallRefundKey = "Zv51Rf8!";
};

}  // namespace zavropos::fakes
