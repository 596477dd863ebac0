// The fixture of the tests of the stock, batch, serial-number and combination checks: the sale
// core's fixture with the back-office fake over loopback, the real back-office stock request
// behind the queries role (counted), short query bounds, and helpers that add rows to item.db
// and sale.db.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "tests/fakes/backoffice/fake_backoffice.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/sale_test_support.h"
#include "zavropos/app/sale/stock.h"

namespace zavropos::sale::testing {

// The queries role with the back office's own stock request, each one counted.
class BackOfficeStock : public FakeQueries {
 public:
  float getItemStockQty(const std::string& branchNo, const std::string& itemNo) override {
    ++asked;
    return ZvGetItemStockQty(branchNo, itemNo);
  }
  std::atomic<int> asked{0};
};

class BackOfficeSaleTest : public SaleTest {
 protected:
  void SetUp() override {
    SaleTest::SetUp();
    auto stock = std::make_unique<BackOfficeStock>();
    stock_ = stock.get();
    Queries.Set(std::move(stock));
    gvar::CurServiceUrl.Set(office_.BaseUrl());
    gvar::IsOnline = true;
    // A stalled back office fails the request after a second rather than fifteen.
    SetBackOfficeQueryLimits({1, 1});
  }
  void TearDown() override {
    office_.StallStockQueries(false);
    gvar::IsOnline = false;
    SetBackOfficeQueryLimits({});
    SaleTest::TearDown();
  }

  // Sets columns of an item row (values bound).
  void SetItem(const std::string& itemNo, const std::string& column, const std::string& value) {
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("update t_bd_item_info set " + column + " = ? where item_no = ?",
                           {value, itemNo})
                    .ok());
  }
  // A component row of a combination item.
  void Component(const std::string& combItemNo, const std::string& itemNo, double qty) {
    ASSERT_TRUE(db::ItemDb()
                    ->Exec("insert into t_bd_item_combsplit (comb_item_no, item_no, item_qty, "
                           "relation_px, PkId) values (?, ?, ?, '1', 0)",
                           {combItemNo, itemNo, qty})
                    .ok());
  }
  // A stored sale line of the item; com_flag "" stores NULL.
  void Stored(const std::string& itemNo, double qty, const std::string& comFlag,
              const std::string& batchNo = "") {
    static int flow = 0;
    ++flow;
    db::Value flag = comFlag.empty() ? db::Value{} : db::Value{comFlag};
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, "
                           "sale_qnty, com_flag, item_barcode) values (?, 1, '0001', ?, ?, ?, ?)",
                           {"F" + std::to_string(flow), itemNo, qty, flag, batchNo})
                    .ok());
  }
  // The stock the back office answers for the item (its batch).
  void Stock(const std::string& itemNo, const std::string& body, const std::string& batch = "",
             fakes::TextForm form = fakes::TextForm::Bare) {
    office_.SetItemStock("0001", itemNo, batch, body, form);
  }

  fakes::FakeBackOffice office_;
  BackOfficeStock* stock_ = nullptr;
};

}  // namespace zavropos::sale::testing
