// The test receipt: its settings from the page, its golden text on the serial port, and the
// running print settings left as they were.
#include "zavropos/app/common/utils/com/test_receipt.h"

#include <gtest/gtest.h>

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::com {
namespace {

std::vector<std::string> notices;
void keepNotice(const std::string& text) { notices.push_back(text); }

model::TestPrintData sample() {
  model::TestPrintData d;
  d.BranchName = "样例门店";
  d.SalesmanName = "";
  d.OperName = "张三";
  d.FlowNo = "00011001261219009";
  d.OperDate = "2026-12-19 11:00:00";
  d.GoodsList = {{"可口可乐", "3.50", "3.50", "2", "7.00", "100001", "01"},
                 {"精品红富士果", "14.00", "12.80", "1", "12.80", "100002", "02"}};
  d.TotalQty = "3";
  d.TotalMoney = "19.80";
  d.DiscountMoney = "1.20";
  d.WxMoney = "19.80";
  return d;
}

class TestReceipt : public ::testing::Test {
 protected:
  void SetUp() override {
    SetNotice(keepNotice);
    notices.clear();
    SetPortOpener(testing::PathPortOpener());
    gvar::PosParams.Store(gvar::ParamTable{});
    gfunc::StorePosParams(
        {{"PrinterName", "POS80", false}, {"PrinterPort", pty_.SlavePath(), false}});
    running_ = std::make_shared<gfunc::PrintSettings>(*testing::DefaultEnv("40").print);
    gfunc::CurPrintParams.Store(running_);
  }
  testing::Pty pty_;
  std::shared_ptr<const gfunc::PrintSettings> running_;
};

TEST_F(TestReceipt, ColumnWidthsFollowThePagesPaper) {
  struct Case {
    const char* paper;
    const char* item;
    const char* qty;
    const char* price;
  } cases[] = {{"32", "14", "6", "6"}, {"58", "18", "6", "8"}, {"40", "18", "6", "8"}};
  for (const auto& c : cases) {
    auto s =
        TestPrintSettings(*running_, {{"xp_prt_len", c.paper, true}, {"XP_PRT_LEN", "99", true}});
    EXPECT_EQ(s.xp_prt_len, c.paper);
    EXPECT_EQ(s.xp_item_len, c.item);
    EXPECT_EQ(s.xp_qty_len, c.qty);
    EXPECT_EQ(s.xp_prc_len, c.price);
    EXPECT_EQ(s.PrinterName, "POS80");
  }
}

TEST_F(TestReceipt, PrintsItsGoldenTextOnceAndLeavesTheRunningSettings) {
  model::TestPrintReQ req;
  req.Setting = {{"pos_serialno", "1", true},
                 {"pos_prn_dis_amt", "1", true},
                 {"pos_prn_footer1", "谢谢惠顾\n欢迎再来", true}};
  req.Data = sample();
  EXPECT_EQ(TestSalePrint(req).Code, 0);
  const std::string got = pty_.ReadAvailable();
  const std::string golden = testing::Golden("test_receipt_40", *crypto::GbkToUtf8(got));
  EXPECT_EQ(got, *crypto::UTF8TOGB2312(golden));
  EXPECT_NE(golden.find("\n1 可口可乐"), std::string::npos);
  EXPECT_NE(golden.find("\n2 精品红富士果"), std::string::npos);
  EXPECT_EQ(gfunc::CurPrintParams.Load(), running_);
  EXPECT_EQ(gfunc::CurPrintParams.Load()->pos_serialno, running_->pos_serialno);
  EXPECT_TRUE(notices.empty());
}

TEST_F(TestReceipt, WithoutAPrinterItSaysSoAndPrintsNothing) {
  gvar::PosParams.Store(gvar::ParamTable{});
  auto none = std::make_shared<gfunc::PrintSettings>(*running_);
  none->PrinterName = "";
  gfunc::CurPrintParams.Store(none);
  model::TestPrintReQ req;
  req.Data = sample();
  EXPECT_EQ(TestSalePrint(req).Code, 0);
  EXPECT_EQ(notices, std::vector<std::string>{
                         "请先在设置-打印/钱箱-打印设置中选择设备型号/端口/打印驱动后再测试打印"});
  EXPECT_EQ(pty_.ReadAvailable(), "");
}

}  // namespace
}  // namespace zavropos::com
