// The pending-order journal: records read back in order, the last record of a trade wins,
// yesterday's file counts, a record cut off by a crash spoils only itself, and the amount opens
// only under the merchant code it was sealed with.
#include "zavropos/app/pay/online/orders.h"

#include <fstream>

#include "zavropos/app/pay/pay_test_support.h"

namespace zavropos::pay::online {
namespace {

class OrdersTest : public pay::testing::PayTest {};

PendingOrder order(const std::string& no, const std::string& state) {
  return PendingOrder{no, "", "F1", SealAmount("10.00"), "2026-01-01 10:00:00", "WX", state, ""};
}

TEST_F(OrdersTest, RecordsReadBackInOrderAndTheLastOfATradeIsItsState) {
  ASSERT_TRUE(WriteOrder(order("N1", ""), "ZVP").ok());
  ASSERT_TRUE(WriteOrder(order("N2", ""), "ZVP").ok());
  ASSERT_TRUE(WriteOrder(order("N1", "paid"), "ZVP").ok());
  const std::string path = OrderFile("ZVP", os::Now());
  EXPECT_NE(path.find("/Log/ZvpHistoryOrder/ZVPHistoryOrder_"), std::string::npos);
  std::ifstream in(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all.substr(all.size() - 3), ",\r\n");
  EXPECT_EQ(ReadOrderFile("ZVP", os::Now()).size(), 3u);
  auto latest = LatestOrders("ZVP");
  ASSERT_EQ(latest.size(), 2u);
  EXPECT_EQ(latest[0].OutTradeNo, "N1");
  EXPECT_EQ(latest[0].State, "paid");
  EXPECT_EQ(latest[1].State, "");
  EXPECT_TRUE(TradeNoKnown("N2"));
  EXPECT_FALSE(TradeNoKnown("N3"));
  EXPECT_TRUE(LatestOrders("WX").empty());
  EXPECT_EQ(OrderFile("QPAY", os::Now()), "");
}

TEST_F(OrdersTest, YesterdaysOpenTradeIsStillFoundAfterMidnight) {
  const auto yesterday = os::Now() - std::chrono::hours(24);
  const std::string path = OrderFile("CRD", yesterday);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << model::ToJson(order("Y1", "")).dump() << ",\r\n";
  auto latest = LatestOrders("CRD");
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].OutTradeNo, "Y1");
  EXPECT_TRUE(TradeNoKnown("Y1"));
}

TEST_F(OrdersTest, ARecordCutOffByACrashSpoilsOnlyItself) {
  ASSERT_TRUE(WriteOrder(order("N1", ""), "WX").ok());
  {
    std::ofstream out(OrderFile("WX", os::Now()), std::ios::binary | std::ios::app);
    out << "{\"out_trade_no\":\"N2\",\"tra";
  }
  ASSERT_TRUE(WriteOrder(order("N1", "failed"), "WX").ok());
  auto latest = LatestOrders("WX");
  ASSERT_EQ(latest.size(), 1u);
  EXPECT_EQ(latest[0].State, "failed");
}

TEST_F(OrdersTest, TheAmountOpensOnlyUnderTheMerchantCodeItWasSealedWith) {
  const std::string before = gvar::CurMerchantId.Get();
  gvar::CurMerchantId.Set("12345");
  const std::string sealed = SealAmount("12.34");
  EXPECT_NE(sealed, "12.34");
  EXPECT_EQ(OpenAmount(sealed), "12.34");
  gvar::CurMerchantId.Set("99999");
  EXPECT_EQ(OpenAmount(sealed), "");
  EXPECT_EQ(OpenAmount("not base64!"), "");
  gvar::CurMerchantId.Set(before);
}

}  // namespace
}  // namespace zavropos::pay::online
