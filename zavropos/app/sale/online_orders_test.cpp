// The online-mall orders through the sale screen's bound methods, against the back-office fake
// and the mall fake over loopback: the rows grouped into orders and tabs, the state table, the
// clock readings, the requests, the keys, the slips, the dispatch checks and records, and the
// refund text checked against the openssl command line.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/fakes/mall.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/sale/backoffice_test_support.h"
#include "zavropos/app/sale/hung_bill.h"
#include "zavropos/app/sale/online_orders_internal.h"
#include "zavropos/app/sale/online_orders_ops.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale::testing {
namespace {

using ::testing::ElementsAre;

// Order rows built here are served by the back-office fake, the role under test is driven through
// the bound methods or directly, and the checks read its answers together with the requests the
// two fakes recorded. The fixture installs the real roles and points the global settings at the
// fakes, so its teardown has to put those globals back. SettleOrdersTest adds a payment core that
// records postings, and scripts the payment screen. Settling and returning start background work
// in places, which the tests wait for before they look at the bill.
Json row(const std::string& sheet, const std::string& item, float amt, const std::string& state,
         int dealType = 1, int deliveryType = 0, const std::string& date = "2024-05-01 10:00:00") {
  return Json{{"sheet_no", sheet},
              {"item_no", item},
              {"item_name", "商品" + item},
              {"amt", amt},
              {"real_qty", 1},
              {"price", amt},
              {"IsDownload", state},
              {"deal_type", dealType},
              {"delivery_type", deliveryType},
              {"oper_date", date},
              {"branch_no", "0001"},
              {"auto_no", 7},
              {"ordertel", "13900000000"},
              {"paystatus", "0"}};
}

// The base fixture supplies the back-office fake, the sale screen and the page and rights fakes;
// this one adds the mall and the settings that lead to it.
class OnlineOrdersTest : public BackOfficeSaleTest {
 protected:
  void SetUp() override {
    BackOfficeSaleTest::SetUp();
    Queries.Set(NewQueries());
    OrderQueries.Set(NewOrderQueries());
    iSaleWxOrder.Set(NewWxOrders());
    mall_.Start();
    gvar::CurBranchNo.Set("0001");
    gvar::CurProductType.Set("3");  // the mall values of the cloud flavour are plain settings
    // Four characters pass the length check of MallBaseUrl, and as the id does not begin with "88"
    // the mall is asked at /OperAtion/C without the "/mall" part.
    gvar::MallShopId.Set("5123");
    gvar::MallApiUrl.Set(mall_.BaseUrl());
  }
  // These settings are globals that outlive the fixture, so a value left here would reach the next
  // test.
  void TearDown() override {
    gvar::MallShopId.Set("");
    gvar::MallApiUrl.Set("");
    gvar::CurProductType.Set("");
    SetWddRefundKeyForTest("");
    std::error_code ec;
    // Whatever a test left in this file would otherwise be found by the next one. The overload
    // with an error code does not throw when the removal fails.
    std::filesystem::remove(gvar::AppDir() + "wdd_pending_dispatch.json", ec);
    mall_.Stop();
    BackOfficeSaleTest::TearDown();
  }
  // Replaces the rows the fake serves. Tests call it again within a loop to put an order back to
  // its starting state after a report has changed it.
  void Rows(const Json& rows) { office_.SetOrderRows(rows.dump()); }
  // Goes in through Forward with a JSON argument, as the page does, so the decoding of the
  // argument is covered too. Tests that call iSaleWxOrder directly skip that step.
  ResultData Call(const std::string& method, const Json& arg) {
    return sale_->Forward(method, arg);
  }
  fakes::FakeMall mall_;
};

// The unreadable cases fail at different points. The empty text becomes a blank and 23:59:59,
// which lacks a date; "not a time at all!!" is exactly 19 characters long, so it gets no
// end-of-day time and fails in the reading; month 13 is read and then fails the range check.
TEST(OnlineOrderTimes, ClockReadingsAreReadAsTheBackOfficeWritesThem) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"2024-05-01 10:20:30", "2024-05-01T10:20:30"},
      {"2024-05-01T10:20:30.123", "2024-05-01T10:20:30"},
      {"2024-05-01", "2024-05-01T23:59:59"},
      {"", "0001-01-01T00:00:00"},
      {"not a time at all!!", "0001-01-01T00:00:00"},
      {"2024-13-01 10:00:00", "0001-01-01T00:00:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(OrderTime(c.in), c.out) << c.in;
}

// State "1" is the one where both types count: deal type 0 or 4 is finished, deal type 1 is
// finished once the delivery type is not 0, and deal type 2 still waits for delivery.
TEST(OnlineOrderStates, EachStateGivesItsTabStateAndActions) {
  struct Case {
    std::string state;
    int deal, delivery;
    std::string tab, shown;
    std::vector<std::string> buttons;
  } cases[] = {
      {"0", 1, 0, "1", "1", {"打印", "已拣货", "退单"}},
      {"0", 0, 0, "1", "1", {"打印", "核销订单", "退单"}},
      {"1", 0, 0, "3", "2", {"打印", "退单"}},
      {"1", 4, 0, "3", "2", {"打印", "退单"}},
      {"1", 1, 2, "3", "2", {"打印", "退单"}},
      {"1", 1, 0, "2", "6", {"打印", "配送", "退单"}},
      {"1", 2, 0, "2", "6", {"打印", "配送", "退单"}},
      {"2", 1, 0, "3", "3", {"打印"}},
      {"3", 1, 0, "3", "4", {"打印"}},
      {"4", 1, 0, "3", "2", {"打印", "退单"}},
      {"5", 1, 0, "", "", {}},
      {"", 1, 0, "", "", {}},
  };
  for (const Case& c : cases) {
    TOrderBillWeixin r;
    r.SheetNO = "W1";
    r.IsDownload = c.state;
    r.DealType = c.deal;
    r.DeliveryType = c.delivery;
    // stateOf is local to its source file, so the table is checked through a single-row order.
    auto orders = OrdersOfRows({r});
    ASSERT_EQ(orders.size(), 1u);
    EXPECT_EQ(orders[0].SelectStatus, c.tab) << c.state << "/" << c.deal;
    EXPECT_EQ(orders[0].OrderStatus, c.shown) << c.state << "/" << c.deal;
    EXPECT_EQ(orders[0].ButtonList, c.buttons) << c.state << "/" << c.deal;
  }
}

TEST_F(OnlineOrdersTest, RowsOfOneOrderBecomeOneOrderWithItsLinesSortedIntoTabsNewestFirst) {
  // W1 comes in three spellings that trim to one number, and its time is that of its first row,
  // 09:00. W2 has a bare date and so counts as 23:59:59. W3 has state "5", which belongs to no
  // tab.
  Rows(Json::array({row(" W1", "A1", 3, "0", 1, 0, "2024-05-01 09:00:00"),
                    row("W1 ", "A2", 4.5f, "0"), row("W1", "A3", 2, "0"),
                    row("W2", "A1", 1, "0", 1, 0, "2024-05-02"), row("W3", "A1", 1, "5")}));
  ResultData r = Call("GetWOrderByWhere", Json{{"beginDate", "2024-05-01"},
                                               {"endDate", "2024-05-31"},
                                               {"keys", ""},
                                               {"branchNo", "ALL"}});
  ASSERT_EQ(r.Code, 200) << r.Msg;
  const Json& taken = r.Data["ReceivingOrders"];
  // Two and not three: W3 is absent here and from the other tabs checked below.
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0]["SheetId"], "W2");  // 2024-05-02 23:59:59 is the newer
  EXPECT_EQ(taken[1]["SheetId"], "W1");
  EXPECT_EQ(taken[1]["OrderDetail"].size(), 3u);
  // 3 + 4.5 + 2, the amounts of the three rows of W1.
  EXPECT_FLOAT_EQ(taken[1]["SheetAmt"].get<float>(), 9.5f);
  for (const char* tab :
       {"InProgressOrders", "CompletedOrders", "RefundRequestOrders", "AbnormalOrders"})
    EXPECT_TRUE(r.Data[tab].is_array() && r.Data[tab].empty()) << tab;
  auto sent = office_.RequestsTo("/api/ZavroPos/GetWOrderNewByWhere");
  ASSERT_EQ(sent.size(), 1u);
  // "ALL" from the page is sent as the pattern "%".
  EXPECT_EQ(sent[0].params["branchNo"], "%");
  EXPECT_EQ(sent[0].params["currentBranchNo"], "0001");
  EXPECT_EQ(sent[0].params["beginDate"], "2024-05-01");
  EXPECT_EQ(sent[0].body, "\"\"");
}

TEST_F(OnlineOrdersTest, TheOrderListSaysWhenTheBackOfficeCannotBeReadInAnyReplyForm) {
  // The same rows come as plain JSON, as quoted text and as escaped text, and each form must give
  // the same single order.
  for (auto form : {fakes::TextForm::Bare, fakes::TextForm::Quoted, fakes::TextForm::Escaped}) {
    office_.SetOrderRows(Json::array({row("W1", "A1", 3, "0")}).dump(), form);
    ResultData r = Call("GetWOrderByWhere", Json{{"branchNo", "0001"}});
    EXPECT_EQ(r.Code, 200);
    EXPECT_EQ(r.Data["ReceivingOrders"].size(), 1u);
  }
  // The two faults take different ways to 400: malformed text passes the request and fails in the
  // decoding, while the error status fails the request itself.
  office_.SetFault("/api/ZavroPos/GetWOrderNewByWhere", fakes::Fault::Malformed);
  EXPECT_EQ(Call("GetWOrderByWhere", Json{{"branchNo", "0001"}}).Code, 400);
  office_.SetFault("/api/ZavroPos/GetWOrderNewByWhere", fakes::Fault::ErrorStatus);
  EXPECT_EQ(Call("GetWOrderByWhere", Json{{"branchNo", "0001"}}).Code, 400);
}

TEST_F(OnlineOrdersTest, AStalledBackOfficeFailsTheOrderRequestsWithinTheQueryBounds) {
  Rows(Json::array({row("W1", "A1", 3, "0")}));
  // With a usable key set, the 400 of the return below comes from the stalled request and not from
  // a missing key.
  SetWddRefundKeyForTest("k3y!ab12");
  struct Case {
    std::string path, method;
    Json arg;
  } cases[] = {
      {"/api/ZavroPos/GetWOrderNewByWhere", "GetWOrderByWhere", Json{{"branchNo", "0001"}}},
      {"/api/ZavroPos/GetWOrderConditon", "ReturnWddOrder", Json{{"SheetId", "W1"}}},
  };
  for (const Case& c : cases) {
    // The fake holds its answer for an hour, so the call can end in time only through the client's
    // own bound.
    office_.SetFault(c.path, fakes::FaultMode{fakes::Fault::Timeout, 500, std::chrono::hours(1)});
    const auto start = std::chrono::steady_clock::now();
    ResultData r = Call(c.method, c.arg);
    const auto took = std::chrono::steady_clock::now() - start;
    office_.SetFault(c.path, fakes::Fault::None);
    EXPECT_EQ(r.Code, 400) << c.method;
    // Ten seconds leaves a slow machine wide room above the bound of one second, yet is far below
    // the fake's delay.
    EXPECT_LT(took, std::chrono::seconds(10)) << c.method << ": the bounds here are 1 s";
  }
  // The return stops when the order cannot be read, before the mall is asked for money.
  EXPECT_TRUE(mall_.Refunds().empty());
}

// Each obstacle is set alone and then lifted, so every refusal has one cause.
TEST_F(OnlineOrdersTest, TheOrderKeysCheckRightOnlineReturnModeAndAnEmptyBill) {
  EXPECT_EQ(iSaleWxOrder->FunKeyWRD().Code, 200);
  EXPECT_EQ(pages_->CallsOf("wrd").size(), 1u);
  EXPECT_EQ(iSaleWxOrder->FunKeyJHWM().Code, 200);
  // Right 48 is asked for by the first key alone, hence the different answers of the next two
  // lines.
  shared_->refused.insert(48);
  EXPECT_EQ(iSaleWxOrder->FunKeyWRD().Code, 400);
  EXPECT_EQ(iSaleWxOrder->FunKeyJHWM().Code, 200);  // no right asked
  shared_->refused.clear();
  gvar::IsOnline = false;
  EXPECT_EQ(iSaleWxOrder->FunKeyWRD().Msg, "断网状态，操作取消!");
  gvar::IsOnline = true;
  {
    // orderKey reads the sale way under this lock, so the test changes it under the same one.
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "B";
  }
  EXPECT_EQ(iSaleWxOrder->FunKeyWRD().Msg, "退货状态下不允许使用微订单功能!");
  EXPECT_EQ(iSaleWxOrder->FunKeyJHWM().Msg, "退货状态下不允许使用聚合外卖功能!");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "A";
  }
}

TEST(OnlineOrderSlip, TheCopyIsLaidOutInTheColumnsOfThePaper) {
  WxOrderMaster o;
  o.SN = 12;
  o.Source = "7";
  o.Address = "幸福路1号";
  o.Mobile = "13900000000";
  o.MealFee = 2;
  o.OriginPrice = o.SheetAmt = 12.5f;
  WxOrderDetail l;
  l.ItemName = "苹果";
  l.ItemNo = "A1";
  l.ItemQty = 2;
  l.ItemAmt = 12.5f;
  l.PropertysList = {"切块", "去皮"};
  o.OrderDetail = {l};
  // The column widths stay 18, 6 and 8 on both papers. The centred titles, the dashed rule and the
  // processing lines follow the paper width, so on 40 columns an item line still fills 32.
  for (int w : {32, 40}) {
    auto lines = OrderSlipLines(o, 1, w, "澜岳", 18, 6, 8);
    std::vector<std::string> texts;
    for (const auto& p : lines) texts.push_back(p.Text);
    EXPECT_EQ(texts[0], gfunc::PrintStrAlign("顾客联", w, "Center"));
    EXPECT_EQ(texts[2], gfunc::PrintStrAlign("【微订单】#12", w, "Center"));
    EXPECT_TRUE(lines[0].BigFont);
    EXPECT_EQ(texts[6], std::string(w, '-'));
    // Quantity and amount have columns of their own here. The fee and total lines further down
    // join them into one of 6 + 8 = 14.
    EXPECT_EQ(texts[9], gfunc::PrintStrAlign("UPC:A1", 18, "Left") +
                            gfunc::PrintStrAlign("2", 6, "Center") +
                            gfunc::PrintStrAlign("12.5", 8, "Right"));
    // Each property takes a line of its own, which moves the lines after it down; the index of the
    // fee line below depends on the two given here.
    EXPECT_EQ(texts[10], gfunc::PrintStrAlign("加工类型:切块", w, "Left"));
    EXPECT_EQ(texts[11], gfunc::PrintStrAlign("加工类型:去皮", w, "Left"));
    // Source "7": no packing fee.
    EXPECT_EQ(texts[13],
              gfunc::PrintStrAlign("配送费", 18, "Left") + gfunc::PrintStrAlign("0", 14, "Right"));
    EXPECT_EQ(texts.back(),
              gfunc::PrintStrAlign("实付", 18, "Left") + gfunc::PrintStrAlign("12.5", 14, "Right"));
  }
  // Another source changes the title and brings in the packing fee. At index 13, where source "7"
  // had the delivery fee, the packing fee of 2 now stands, and with an item width of 0 just its 14
  // columns of value remain.
  o.Source = "1";
  auto other = OrderSlipLines(o, 2, 32, "澜岳", 0, 6, 8);  // a column of width 0 prints nothing
  EXPECT_EQ(other[0].Text, gfunc::PrintStrAlign("商家联", 32, "Center"));
  EXPECT_EQ(other[2].Text, gfunc::PrintStrAlign("【外卖单】#12", 32, "Center"));
  EXPECT_EQ(other[13].Text, gfunc::PrintStrAlign("2", 14, "Right"));  // 打包费
}

TEST_F(OnlineOrdersTest, PrintingSendsBothCopiesAsPreparedLines) {
  std::vector<std::string> firsts;
  // The recorder holds a reference to a local list, so it has to be removed before the test
  // returns.
  SetOrderSlipPrinterForTest([&](const std::string& type, com::PrintCommonReQ& job) {
    EXPECT_EQ(type, "9");
    firsts.push_back(job.PrinterList.at(0).Text);
  });
  EXPECT_EQ(Call("WxOrderPrint", Json{{"SheetId", "W1"}, {"Source", "7"}}).Code, 200);
  SetOrderSlipPrinterForTest(nullptr);
  // One call prints two copies, the customer's first and the merchant's second.
  ASSERT_EQ(firsts.size(), 2u);
  EXPECT_NE(firsts[0].find("顾客联"), std::string::npos);
  EXPECT_NE(firsts[1].find("商家联"), std::string::npos);
}

// An independent tool decrypts the text, so a mistake made alike in encryption and a matching
// decryption of our own could not hide.
TEST(OnlineOrderRefund, TheRefundTextOpensWithTheKeyUnderOpenssl) {
  const std::string key = "k3y!ab12";
  RefundData d{"5123", "W1", "12.5", "all", "1700000000000"};
  auto text = EncryptRefund(d, key);
  ASSERT_TRUE(text.ok());
  // A DES block is 8 bytes, or 16 hex digits. The expected JSON is 86 bytes, padded to 88, which
  // makes 11 blocks and 176 digits.
  EXPECT_EQ(text->size() % 16, 0u);
  // The command line takes key and IV in hex. The loop reads unsigned bytes, since a negative char
  // would print as more than two digits.
  auto hex = [](const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) std::snprintf(b, sizeof b, "%02x", c), out += b;
    return out;
  };
  const std::string dir = ::testing::TempDir();
  { std::ofstream(dir + "refund.hex") << *text; }
  // The stream that wrote the file was a temporary and is closed by now, so the text is complete
  // on disk. Single DES lives in OpenSSL's legacy provider, which must be named explicitly. Error
  // output is merged in, so a failing command shows its reason in the comparison below.
  const std::string cmd = "xxd -r -p " + dir + "refund.hex | openssl enc -d -des-cbc -provider " +
                          "legacy -provider default -K " + hex(key) + " -iv " + hex(key) + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string plain;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, p)) plain.append(buf, n);
  pclose(p);
  EXPECT_EQ(
      plain,
      R"({"shopid":"5123","orderno":"W1","amt":"12.5","type":"all","timestamp":"1700000000000"})");
  // Five characters are not the 8 bytes DES needs, and the answer is an error instead of a padded
  // or cut key.
  EXPECT_FALSE(EncryptRefund(d, "short").ok());
}

TEST_F(OnlineOrdersTest, AnOrderNotTakenIsRefundedWholeAndReportedReturned) {
  // Lines of 3 and 7 make the order worth 10, against the 99 the page sends below.
  Rows(Json::array({row("W1", "A1", 3, "0"), row("W1", "A2", 7, "0")}));
  SetWddRefundKeyForTest("k3y!ab12");
  // The page's amount is not what is refunded: the back office's lines are.
  ResultData r = Call("ReturnWddOrder", Json{{"SheetId", "W1"}, {"SheetAmt", 99}});
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_EQ(mall_.Refunds().size(), 1u);
  // The fake changes the state on the report, so this shows that the report reached it and named
  // the right order.
  EXPECT_EQ(office_.OrderState("W1"), "3");
  auto reports = office_.RequestsTo("/api/ZavroPos/UpdateWOrderNewState");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].params["strType"], "3");
}

// The refusal comes first and the success second on the same order, which also shows that a
// refused refund leaves the order fit for another try.
TEST_F(OnlineOrdersTest, TheMallOpensTheRefundWithTheSharedKeyAndOneItCannotOpenChangesNothing) {
  Rows(Json::array({row("W1", "A1", 3, "0"), row("W1", "A2", 7, "0")}));
  mall_.SetRefundKey("k3y!ab12");
  // A till whose key differs from the mall's: the mall's refusal is shown, the order stays new.
  SetWddRefundKeyForTest("other!k8");
  ResultData refused = Call("ReturnWddOrder", Json{{"SheetId", "W1"}, {"SheetAmt", 10}});
  EXPECT_EQ(refused.Code, 400);
  // The mall's own message reaches the cashier unchanged.
  EXPECT_EQ(refused.Msg, "退款数据无法解密");
  EXPECT_EQ(office_.OrderState("W1"), "0");
  // The report to the back office follows a successful refund; sent earlier, it would mark as
  // returned an order whose money was not given back.
  EXPECT_TRUE(office_.RequestsTo("/api/ZavroPos/UpdateWOrderNewState").empty());
  EXPECT_TRUE(mall_.OpenedRefunds().empty());

  SetWddRefundKeyForTest("k3y!ab12");
  ResultData r = Call("ReturnWddOrder", Json{{"SheetId", "W1"}, {"SheetAmt", 10}});
  ASSERT_EQ(r.Code, 200) << r.Msg;
  auto opened = mall_.OpenedRefunds();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["shopid"], "5123");
  EXPECT_EQ(opened[0]["orderno"], "W1");
  // 3 + 7 from the back office's lines, written without decimals.
  EXPECT_EQ(opened[0]["amt"], "10");
  EXPECT_EQ(opened[0]["type"], "all");
  EXPECT_EQ(office_.OrderState("W1"), "3");
}

TEST_F(OnlineOrdersTest, ReturnsAreRefusedBeforeAnyRefund) {
  SetWddRefundKeyForTest("k3y!ab12");
  struct Case {
    std::string state;
    std::string msg;
  } cases[] = {
      {"3", "当前订单顾客已在线上申请退款!"},
      {"2", "当前订单顾客退款!"},
      {"1", "订单W1 未查询到结算数据, 请重新查询微订单."},  // settled, no bill anywhere
  };
  // States "3" and "2" are refused on the state alone. State "1" goes further and needs the till's
  // settlement data, which does not exist here.
  for (const Case& c : cases) {
    Rows(Json::array({row("W1", "A1", 3, c.state)}));
    ResultData r = Call("ReturnWddOrder", Json{{"SheetId", "W1"}, {"SheetAmt", 3}});
    EXPECT_EQ(r.Code, 400) << c.state;
    EXPECT_EQ(r.Msg, c.msg) << c.state;
  }
  // Settled elsewhere: this till holds none of its lines, so the return bill would be empty.
  office_.SetOrderPayFlow("W1", R"([{"flow_no":"F9","voucher_no":"W1"}])");
  // The rows are still those of the last case, W1 in state "1", but now the back office names a
  // bill for it.
  EXPECT_EQ(Call("ReturnWddOrder", Json{{"SheetId", "W1"}, {"SheetAmt", 3}}).Code, 400);
  // The back office now knows W9 alone, so W1 is not found.
  Rows(Json::array({row("W9", "A1", 3, "0")}));
  EXPECT_EQ(Call("ReturnWddOrder", Json{{"SheetId", "W1"}}).Msg, "订单信息为空！");
  shared_->refused.insert(48);
  EXPECT_EQ(Call("ReturnWddOrder", Json{{"SheetId", "W9"}}).Code, 400);
  shared_->refused.clear();
  // The empty text removes the replacement and brings back the configured key, which is no usable
  // one in this setup.
  SetWddRefundKeyForTest("");
  Rows(Json::array({row("W9", "A1", 3, "0")}));
  EXPECT_EQ(Call("ReturnWddOrder", Json{{"SheetId", "W9"}}).Msg, "微订单退货加密数据异常");
  // Stands for the whole test: none of the refusals above came after a refund.
  EXPECT_TRUE(mall_.Refunds().empty());
}

// Several cases break more than one rule, and the message shows which is checked first. State "3"
// wins over self-collection, deal type 0 wins over a delivery type that is set, and deal type 4
// with delivery type 3 gives the 达达 text and not the one for the combined delivery.
TEST_F(OnlineOrdersTest, DispatchChecksTheOrderFirstInTheirOrder) {
  struct Case {
    std::string state;
    int deal, delivery;
    std::string msg;
  } cases[] = {
      {"3", 0, 0, "当前订单顾客已在线上申请退款!"},
      {"1", 0, 1, "当前订单为到店自提，不能配送!"},
      {"1", 1, 2, "当前订单已经由快递或配送员配送，不能多次配送！"},
      {"1", 4, 3, "当前订单已经由达达配送，不能多次配送！"},
      {"1", 4, 0, "当前订单已推送至聚合配送，不能多次配送！"},
  };
  for (const Case& c : cases) {
    Rows(Json::array({row("W1", "A1", 3, c.state, c.deal, c.delivery)}));
    EXPECT_EQ(iSaleWxOrder->PushCandaoOrder("W1").Msg, c.msg) << c.state << c.deal << c.delivery;
  }
  EXPECT_EQ(iSaleWxOrder->PushCandaoOrder("W404").Msg, "订单信息为空！");
  // Two characters count as a shop id without an address, while an empty id is a till with no shop
  // registered; the two give different messages.
  gvar::MallShopId.Set("51");
  EXPECT_EQ(iSaleWxOrder->GetExpressCompany().Msg, "商城地址为空！");
  gvar::MallShopId.Set("");
  EXPECT_EQ(iSaleWxOrder->GetExpressCompany().Msg, "未注册商城！");
}

TEST_F(OnlineOrdersTest, DispatchesGoThroughTheMallAndAreRecorded) {
  // State "1" with deal type 1 and delivery type 0 is an order waiting for delivery, which passes
  // the checks before a dispatch.
  Rows(Json::array({row("W1", "A1", 3, "1", 1, 0)}));
  ResultData price = iSaleWxOrder->GetDadaQueryPrice("W1", 1.5f);
  ASSERT_EQ(price.Code, 200) << price.Msg;
  auto asked = mall_.RequestsTo("/OperAtion/C");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params["weight"], "1.5");
  EXPECT_EQ(asked[0].params["operation"], "DadaQueryPrice");
  // The code is checked for its range and not for a fixed value.
  const int code = std::stoi(asked[0].params["code"]);
  EXPECT_GE(code, 10000);
  EXPECT_LE(code, 99998);
  // The quoted price is decoded from the answer and handed on to the dispatch, the way the two
  // calls depend on each other in use.
  DeliverFeeResult fee;
  (void)model::FromJson(price.Data, fee);
  ASSERT_EQ(iSaleWxOrder->DadaOrderSend("W1", 2, fee).Code, 200);
  auto rec = office_.RequestsTo("/api/ZavroPos/DadaOrderSend");
  ASSERT_EQ(rec.size(), 1u);
  // The body is a JSON string whose content is JSON again, so it is parsed twice.
  Json inner = Json::parse(Json::parse(rec[0].body).get<std::string>());
  EXPECT_FLOAT_EQ(inner["deliverFee"].get<float>(), 6.5f);
  EXPECT_EQ(inner["deliveryNo"], "DDW1");
  // The weight goes with the price query; the dispatch does not repeat it, although 2 was passed.
  EXPECT_EQ(mall_.RequestsTo("/OperAtion/C").back().params.count("weight"), 0u);
  EXPECT_EQ(iSaleWxOrder->GetExpressCompany().Code, 200);
  EXPECT_EQ(iSaleWxOrder->GetDeliveryStaff().Code, 200);
  // A company name that contains "error" is taken as a failure of the service, even though the
  // reply is a well-formed list.
  mall_.SetOperationReply("GetExpressCompany", R"([{"expressname":"error co"}])");
  EXPECT_EQ(iSaleWxOrder->GetExpressCompany().Msg, "服务错误，获取快递公司出错!");
  mall_.SetOperationReply("GetDeliveryStaff", "");
  EXPECT_EQ(iSaleWxOrder->GetDeliveryStaff().Msg, "配送员信息为空,请在微商城增加配送员信息。");
}

TEST_F(OnlineOrdersTest, ACandaoPushTheBackOfficeFailedToRecordIsResentNotPushedAgain) {
  Rows(Json::array({row("W1", "A1", 3, "1", 1, 0)}));
  // The mall accepts the push and the record at the back office fails, which leaves the two sides
  // disagreeing until the record is sent again.
  office_.SetFault("/api/ZavroPos/UpdateWddDealbyCandao", fakes::Fault::ErrorStatus);
  ResultData first = iSaleWxOrder->PushCandaoOrder("W1");
  EXPECT_EQ(first.Code, 400);
  // rfind from position 0 tests for the prefix; the text after it is left open.
  EXPECT_EQ(first.Msg.rfind("推送聚合配送失败", 0), 0u) << first.Msg;
  office_.SetFault("/api/ZavroPos/UpdateWddDealbyCandao", fakes::Fault::None);
  ResultData second = iSaleWxOrder->PushCandaoOrder("W1");
  EXPECT_EQ(second.Msg, "订单已发起配送，无需再次配送!");
  // The failed record and its resending make two. The mall count below stays at one, so the second
  // call did not push again.
  EXPECT_EQ(office_.RequestsTo("/api/ZavroPos/UpdateWddDealbyCandao").size(), 2u);
  EXPECT_EQ(mall_.RequestsTo("/OperAtion/C").size(), 1u);  // pushed once
  // The mall's own "already dispatched" makes no record.
  EXPECT_EQ(iSaleWxOrder->PushCandaoOrder("W1").Msg, "订单已发起配送，无需再次配送!");
  EXPECT_EQ(office_.RequestsTo("/api/ZavroPos/UpdateWddDealbyCandao").size(), 2u);
}

// The refusal comes from the bound method, before the role's own code could settle and return an
// order.
TEST_F(OnlineOrdersTest, TheTestEntryIsRefusedOutsideTheTestBuild) {
  EXPECT_EQ(Call("OrderWx", nullptr).Msg, "此功能不支持");
}

// The payment core for settled orders: each posting's WxPayInfo as it was when posted; the bill is
// paid once the postings reach its total, and `refuseFrom` refuses that posting and the later ones.
class PostingPayment : public FakePayment {
 public:
  // calls also counts refused attempts, posted just the accepted ones, so their difference shows
  // how far a settlement got.
  model::ResultData PayKeyCall(const CallFuncParam& call) override {
    std::lock_guard bill(gvar::BillLock);
    calls.push_back(call.FuncId);
    // With refuseFrom at 1 the first posting finds 0 accepted and passes; the next finds 1 and is
    // refused.
    if (static_cast<int>(posted.size()) >= refuseFrom) return {400, "其他支付进行中", nullptr};
    posted.push_back(gvar::PayPayData->WxPayInfo);
    paid += gvar::PayPayData->WxPayInfo.Amount;
    // The margin absorbs rounding in the sum of float amounts, which could otherwise leave a fully
    // paid bill open.
    if (paid + 0.001 >= gvar::PaySaleData->TotalAmt) gvar::PayPayData->PayFinished = true;
    return {200, "", nullptr};
  }
  std::vector<std::string> calls;
  std::vector<model::TWxsfPayList> posted;
  double paid = 0;
  int refuseFrom = 1 << 20;
};

class SettleOrdersTest : public OnlineOrdersTest {
 protected:
  void SetUp() override {
    OnlineOrdersTest::SetUp();
    auto pay = std::make_unique<PostingPayment>();
    // The raw pointer is taken before ownership moves to PaymentCore, and is good for as long as
    // that holds this payment.
    posting_ = pay.get();
    PaymentCore.Set(std::move(pay));
    // The check for orders already settled looks for payment lines of this till, and some tests
    // insert such lines themselves.
    ASSERT_TRUE(db::SaleDb()->Exec(model::CreateTableSql<model::TRmPayflow>()).ok());
    // Water 2 x 2.5 and bread 1 x 8: 13.
    Rows(Json::array({row("W1", "6901234567892", 5, "0"), row("W1", "6900000000001", 8, "0")}));
  }
  // payStatus "1" is an order paid in the mall, whose payments are posted without a screen; "0" is
  // one to be paid at the till. payType matters for the first kind.
  WxOrderMaster Order(const std::string& payStatus, int payType = 2) {
    WxOrderMaster o;
    o.SheetId = "W1";
    o.PayStatus = payStatus;
    o.PayType = payType;
    auto line = [](const std::string& item, const std::string& name, float qty, float price) {
      WxOrderDetail d;
      d.ItemNo = item;
      d.ItemName = name;
      d.ItemQty = qty;
      d.ItemPrice = price;
      d.ItemAmt = qty * price;
      return d;
    };
    o.OrderDetail = {line("6901234567892", "矿泉水", 2, 2.5f), line("6900000000001", "面包", 1, 8)};
    return o;
  }
  ResultData Settle(const std::vector<WxOrderMaster>& orders) {
    return Call("BatchAccount", model::ToJson(orders));
  }
  // The shared pointer is copied under the lock, so the bill stays alive for the checks after the
  // lock is released.
  std::shared_ptr<SaleData> BillInPayment() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::PaySaleData;
  }
  std::shared_ptr<model::PayData> PayInPayment() {
    std::lock_guard lock(gvar::BillLock);
    return gvar::PayPayData;
  }
  // Counts from the start of the test, so cases in one loop add up.
  size_t StateReports() { return office_.RequestsTo("/api/ZavroPos/UpdateWOrderNewState").size(); }
  // The payment screen closes, paid or not.
  void PaymentScreenCloses(bool paid, int code = 200) {
    // The values are captured by copy because the script runs long after this function has
    // returned. It marks the payment before it answers, as the settlement looks at the bill once
    // the screen is closed.
    pages_->scripts["WXOrderPay"] = [paid, code](const Json&) {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::PayPayData) gvar::PayPayData->PayFinished = paid;
      return PageAnswer{code, "", nullptr};
    };
  }
  PostingPayment* posting_ = nullptr;
};

// Both signs are needed: a screen that answers 200 unpaid is not reported, nor is one that marks
// the bill paid but answers 400.
TEST_F(SettleOrdersTest, AnOrderPaidAtTheTillIsReportedSettledOnlyWhenItsPaymentScreenEndsPaid) {
  struct Case {
    bool paid;
    int code;
    std::string stateAfter;
  } cases[] = {{true, 200, "1"}, {false, 200, "0"}, {true, 400, "0"}};
  for (const Case& c : cases) {
    // The first case turns the order to state "1", so it is put back to "0" for the next.
    Rows(Json::array({row("W1", "6901234567892", 5, "0"), row("W1", "6900000000001", 8, "0")}));
    PaymentScreenCloses(c.paid, c.code);
    ASSERT_EQ(Settle({Order("0")}).Code, 200);
    WaitBackgroundForTest();  // the payment screen's start
    EXPECT_EQ(office_.OrderState("W1"), c.stateAfter) << c.paid << "/" << c.code;
    auto bill = BillInPayment();
    ASSERT_TRUE(bill);
    EXPECT_EQ(bill->PosState, "PAY");
    EXPECT_TRUE(bill->IsWRD && bill->IsWRDSheet);
    // 2 x 2.5 + 1 x 8.
    EXPECT_DOUBLE_EQ(bill->TotalAmt, 13);
    ASSERT_EQ(bill->SaleList.size(), 2u);
    // The settled bill's lines are numbered as any bill's, from 1.
    EXPECT_EQ(bill->SaleList[0].FlowId, 1);
    EXPECT_EQ(bill->SaleList[1].FlowId, 2);
    EXPECT_DOUBLE_EQ(bill->SaleList[0].SaleQnty, 2);
    EXPECT_EQ(PayInPayment()->WxPayInfo.OrderNo, "W1");
    EXPECT_FALSE(PayInPayment()->IsWPayed);
  }
  EXPECT_EQ(pages_->CallsOf("WXOrderPay").size(), 3u);
  // Three screens over the loop, but one report, from the case that was paid and answered 200.
  EXPECT_EQ(StateReports(), 1u);
  EXPECT_EQ(posting_->started, 3);
}

TEST_F(SettleOrdersTest, PrepaidPaymentsArePostedOneByOneAsTheBackOfficeListsThem) {
  auto pays = [](std::vector<std::tuple<std::string, float, std::string>> rows) {
    std::vector<model::TWxsfPayList> out;
    for (auto& [mode, amount, remark] : rows) {
      model::TWxsfPayList p;
      p.OrderNo = "W1";
      p.PayMode = mode;
      p.Amount = amount;
      p.Remark = remark;
      out.push_back(p);
    }
    return model::ToJson(out).dump();
  };
  // The total is 13. A single row of 30 is posted once as 13 under the order's own type, 7 giving
  // ZZF. A coupon of 5 beside a payment of 10 is cut to 13 - 10 = 3. Payments of 10 and 10 come to
  // 20, so they become one posting of 13, with type 6 giving SAV. Rows of 8 and 5 fit and are
  // posted as listed, without the empty coupon.
  struct Case {
    std::string name, rows;
    int payType;
    std::vector<std::pair<std::string, float>> posted;
    std::string firstName;
  } cases[] = {
      {"one row above the total", pays({{"WZF", 30, ""}}), 7, {{"ZZF", 13}}, "商城微支付"},
      {"a coupon and a payment",
       pays({{"SHP", 5, "12"}, {"WZF", 10, ""}}),
       2,
       {{"SHP", 3}, {"WZF", 10}},
       ""},
      {"two payments above the total",
       pays({{"WZF", 10, ""}, {"VIP", 10, ""}}),
       6,
       {{"SAV", 13}},
       "储值卡"},
      {"payments of the total, an empty coupon left out",
       pays({{"SHP", 0, "1"}, {"WZF", 8, ""}, {"QWX", 5, ""}}),
       2,
       {{"WZF", 8}, {"QWX", 5}},
       ""},
  };
  for (const Case& c : cases) {
    Rows(Json::array({row("W1", "6901234567892", 5, "0"), row("W1", "6900000000001", 8, "0")}));
    office_.SetOrderPayList("W1", c.rows);
    // Both have to be reset: with 13 left in paid, the next bill would count as paid after its
    // first posting.
    posting_->posted.clear();
    posting_->paid = 0;
    ASSERT_EQ(Settle({Order("1", c.payType)}).Code, 200) << c.name;
    ASSERT_EQ(posting_->posted.size(), c.posted.size()) << c.name;
    for (size_t i = 0; i < c.posted.size(); ++i) {
      EXPECT_EQ(posting_->posted[i].PayMode, c.posted[i].first) << c.name;
      EXPECT_FLOAT_EQ(posting_->posted[i].Amount, c.posted[i].second) << c.name;
      EXPECT_EQ(posting_->posted[i].OrderNo, "W1") << c.name;
    }
    if (!c.firstName.empty()) {
      EXPECT_EQ(posting_->posted[0].PaymodeName, c.firstName) << c.name;
    }
    if (c.posted[0].first == "SHP") {
      // The list gave "12" as the coupon's remark; the reduced coupon is posted with "1".
      EXPECT_EQ(posting_->posted[0].Remark, "1") << c.name;
    }
    EXPECT_EQ(office_.OrderState("W1"), "1") << c.name;
    // This flag separates an order paid in the mall from one paid at the till, where it stays
    // false.
    EXPECT_TRUE(PayInPayment()->IsWPayed) << c.name;
  }
  EXPECT_EQ(StateReports(), 4u);
}

TEST_F(SettleOrdersTest, ARefusedPostingLeavesTheOrderUnsettledAndUnreported) {
  office_.SetOrderPayList("W1", R"([{"OrderNo":"W1","PayMode":"WZF","Amount":8},)"
                                R"({"OrderNo":"W1","PayMode":"QWX","Amount":5}])");
  posting_->refuseFrom = 1;  // the first posting goes through, the second is refused
  // The call itself answers 200 although the order failed; what went wrong with a single order is
  // told in a message box.
  ASSERT_EQ(Settle({Order("1")}).Code, 200);
  EXPECT_EQ(posting_->calls.size(), 2u);
  EXPECT_EQ(pages_->LastBox(), "其他支付进行中");
  EXPECT_EQ(office_.OrderState("W1"), "0");
  EXPECT_EQ(StateReports(), 0u);
  // Postings that go through but leave the bill unpaid are not reported either.
  posting_->refuseFrom = 1 << 20;
  posting_->posted.clear();
  // Starting at -100, postings of 8 and 5 reach -87, well under 13, so both are accepted while the
  // bill stays unpaid.
  posting_->paid = -100;
  ASSERT_EQ(Settle({Order("1")}).Code, 200);
  EXPECT_EQ(pages_->LastBox(), "微订单W1支付未完成,未结算");
  EXPECT_EQ(StateReports(), 0u);
}

// Three separate guards are tested: the numbers already handled in the same call, the order's
// state at the back office, and the payment lines stored on this till.
TEST_F(SettleOrdersTest, AnOrderIsNeverSettledTwice) {
  PaymentScreenCloses(true);
  // Listed twice in one call: settled once.
  ASSERT_EQ(Settle({Order("0"), Order("0")}).Code, 200);
  EXPECT_EQ(pages_->CallsOf("WXOrderPay").size(), 1u);
  EXPECT_EQ(office_.OrderState("W1"), "1");
  // The back office no longer lists it as taken.
  ASSERT_EQ(Settle({Order("0")}).Code, 200);
  EXPECT_EQ(pages_->LastBox(), "订单W1 已结算过,不允许再次结算！请重新查询微订单.");
  EXPECT_EQ(pages_->CallsOf("WXOrderPay").size(), 1u);
  // Taken again at the back office, but a payment line of this till carries the order.
  Rows(Json::array({row("W1", "6901234567892", 5, "0"), row("W1", "6900000000001", 8, "0")}));
  // The order number stands in voucher_no, which is how a payment line is matched to its order.
  ASSERT_TRUE(
      db::SaleDb()
          ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, voucher_no, "
                 "pay_way, pay_amount) values ('F77', 1, '0001', '1001', 'W1', 'WZF', 13)")
          .ok());
  ASSERT_EQ(Settle({Order("1")}).Code, 200);
  // The stored payment is enough: nothing is posted again, and the missing report is made up for
  // below.
  EXPECT_TRUE(posting_->posted.empty());
  auto reports = office_.RequestsTo("/api/ZavroPos/UpdateWOrderNewState");
  // The first settlement and this catching up make two; the refusal between them reported nothing.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].params["strType"], "2");
  EXPECT_EQ(office_.OrderState("W1"), "1");
}

TEST_F(SettleOrdersTest, AnOrderWithAnUnknownItemOrWithoutTheRightIsNotSettled) {
  WxOrderMaster unknown = Order("0");
  // The first line is still a known item, so this also shows that one unknown item stops the whole
  // order and no bill is started.
  unknown.OrderDetail[1].ItemNo = "NOSUCH";
  // Were the screen reached, it would end paid, so the missing report really comes from the
  // refusal.
  PaymentScreenCloses(true);
  ASSERT_EQ(Settle({unknown}).Code, 200);
  EXPECT_EQ(pages_->LastBox(),
            "订单W1 商品[NOSUCH]不存在或您没有该商品的销售权限,该笔微订单不允许结算");
  EXPECT_FALSE(BillInPayment());
  shared_->refused.insert(48);
  ASSERT_EQ(Settle({Order("0")}).Code, 200);
  EXPECT_EQ(pages_->LastBox(), "您没有[权限48]操作权限!");
  shared_->refused.clear();
  EXPECT_FALSE(BillInPayment());
  EXPECT_EQ(StateReports(), 0u);
}

TEST_F(SettleOrdersTest, TheOrdersMemberIsPutOnTheBillWithItsPointsParameters) {
  model::TRmVipInfo m;
  m.CardId = "C1";
  m.CardNo = "8800001";
  m.CardType = "VT2";
  // The fake is keyed by card number, which is the CardNo the order carries below.
  members_->members["8800001"] = m;
  WxOrderMaster o = Order("0");
  o.CardId = "C1";
  o.CardNo = "8800001";
  PaymentScreenCloses(true);
  ASSERT_EQ(Settle({o}).Code, 200);
  // The screen starts in the background, so the bill is read after that work has ended.
  WaitBackgroundForTest();
  auto bill = BillInPayment();
  ASSERT_TRUE(bill);
  EXPECT_TRUE(bill->VipSaleState);
  EXPECT_EQ(bill->CurVipData.CardNo, "8800001");
  // The points parameters are asked for by the member's card type, once.
  EXPECT_THAT(members_->referParms, ElementsAre("VT2"));
}

// The link runs from order W1 through the voucher number of the payment line to bill F55, and from
// there to its sale lines.
TEST_F(SettleOrdersTest, ASettledOrdersReturnBillIsBuiltFromItsSaleAndHandedOverAfterTheRefund) {
  SetWddRefundKeyForTest("k3y!ab12");
  Rows(Json::array({row("W1", "6901234567892", 5, "1"), row("W1", "6900000000001", 8, "1")}));
  auto sold = [](int id, const std::string& item, double qty, double price) {
    ASSERT_TRUE(db::SaleDb()
                    ->Exec("insert into t_rm_saleflow (flow_no, flow_id, branch_no, item_no, "
                           "sale_qnty, sale_price, sale_money, sell_way) values ('F55', ?, "
                           "'0001', ?, ?, ?, ?, 'A')",
                           {id, item, qty, price, qty * price})
                    .ok());
  };
  ASSERT_TRUE(
      db::SaleDb()
          ->Exec("insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, voucher_no, "
                 "pay_way, pay_amount) values ('F55', 1, '0001', '1001', 'W1', 'WZF', 13)")
          .ok());
  // With just this line the bill comes to 5 against the order's 13, so it cannot stand for the
  // order.
  sold(1, "6901234567892", 2, 2.5);
  // A bill of another sum is refused before any refund.
  ResultData refused = Call("ReturnWddOrder", Json{{"SheetId", "W1"}});
  EXPECT_EQ(refused.Msg, "订单W1 未查询到结算数据, 请重新查询微订单.");
  EXPECT_TRUE(mall_.Refunds().empty());
  // The second line brings the bill to 5 + 8 = 13, and the same request now goes through.
  sold(2, "6900000000001", 1, 8);
  ResultData r = Call("ReturnWddOrder", Json{{"SheetId", "W1"}, {"SheetAmt", 99}});
  ASSERT_EQ(r.Code, 200) << r.Msg;
  ASSERT_EQ(mall_.Refunds().size(), 1u);
  EXPECT_EQ(office_.OrderState("W1"), "3");
  WaitBackgroundForTest();
  auto bill = BillInPayment();
  ASSERT_TRUE(bill);
  EXPECT_EQ(bill->CurSaleWay, "B");
  EXPECT_TRUE(bill->ReturnALL && bill->IsWRD && bill->IsWRDSheet);
  ASSERT_EQ(bill->SaleList.size(), 2u);
  for (const auto& l : bill->SaleList) EXPECT_EQ(l.SellWay, "B");
  // Return lines keep the line number of the sale they reverse.
  EXPECT_EQ(bill->SaleList[1].OldFlowId, 2);
  EXPECT_DOUBLE_EQ(bill->TotalAmt, 13);
  auto pay = PayInPayment();
  // The return payment refers to the number of the original bill, not to that of the order.
  EXPECT_EQ(pay->WxPayInfo.OrderNo, "F55");
  EXPECT_EQ(pay->WxPayInfo.PayMode, "WZF");
  EXPECT_FLOAT_EQ(pay->WxPayInfo.Amount, 13);
  EXPECT_THAT(posting_->calls, ElementsAre("wdd"));
}

// Only bare digits count: "2.5" is not whole, and a quoted "4" is a text and not a number.
TEST_F(OnlineOrdersTest, TheNewOrderCountReadsAnythingButAWholeNumberAsNone) {
  struct Case {
    std::string body;
    int count;
  } cases[] = {{"3", 3}, {"0", 0}, {"abc", 0}, {"", 0}, {"2.5", 0}, {"\"4\"", 0}};
  for (const Case& c : cases) {
    office_.SetNewWOrderCount(c.body);
    auto n = GetWxOrderNum();
    ASSERT_TRUE(n.ok()) << c.body;
    EXPECT_EQ(*n, c.count) << c.body;
  }
  // An error page is an answer too; only no answer at all is a failure.
  office_.SetFault("/api/POS/CheckNewWOrder", fakes::Fault::ErrorStatus);
  // The call succeeds with 0 here, unlike the next case, where nothing answers and the result is
  // an error.
  EXPECT_EQ(GetWxOrderNum().value(), 0);
  office_.SetFault("/api/POS/CheckNewWOrder", fakes::Fault::None);
  gvar::CurServiceUrl.Set("http://127.0.0.1:1/");
  EXPECT_FALSE(GetWxOrderNum().ok());
  // The server is still out of reach, yet the result is a plain 0, so being offline is decided
  // before any request.
  gvar::IsOnline = false;
  EXPECT_EQ(GetWxOrderNum().value(), 0);
}

}  // namespace
}  // namespace zavropos::sale::testing
