// Held-bill printing: the hold slip's and the recall's golden text, the held-bill paper rules,
// and a held-bill header composed while a receipt prints.
#include "zavropos/app/common/utils/com/held_print.h"

#include <gtest/gtest.h>

#include <thread>

#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"
#include "zavropos/app/common/utils/crypto/crypto.h"

namespace zavropos::com {
namespace {

// Runs held printing against a pseudo-terminal, with sample look-ups and settings in place of the
// till's.
class HeldPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPortOpener(testing::PathPortOpener());
    look_ = testing::SampleLookups();
    env_ = testing::DefaultEnv("40", pty_.SlavePath());
    // The lambda reads `env_` at each call, so a test's later changes reach the next composition.
    // It captures the fixture, so TearDown must uninstall it before the fixture goes.
    SetReceiptInputs(&look_, [this] { return env_; });
  }
  void TearDown() override { SetReceiptInputs(nullptr, nullptr); }
  // The settings are shared as const, so a change is made on a fresh copy that replaces the old
  // one. Snapshots already taken keep their former values.
  gfunc::PrintSettings& settings() {
    auto copy = std::make_shared<gfunc::PrintSettings>(*env_.print);
    env_.print = copy;
    return *copy;
  }
  testing::Pty pty_;
  testing::MapLookups look_;
  ReceiptEnv env_;
};

TEST_F(HeldPrinting, TheHoldSlipAndTheRecallPrintTheirGoldenText) {
  for (const char* paper : {"32", "40"}) {
    // A fresh environment for each paper drops the settings changed in the previous round.
    env_ = testing::DefaultEnv(paper, pty_.SlavePath());
    settings().pos_serialno = "1";
    testing::SampleBill b = testing::CashSale();
    // Gives the second line a salesperson different from its neighbour's, which DiffSaleItem must
    // report below.
    b.bill.SaleList[1].SaleMan = "01";
    SalePrintImpl held;
    // The hold slip as the sale core composes it: header, then each line's rows numbered from 1.
    Lines slip = held.HeaderLines(b.bill, model::PayData{});
    for (size_t i = 0; i < b.bill.SaleList.size(); ++i) {
      const auto& l = b.bill.SaleList[i];
      // The line's own salesperson is passed as the previous one, so no change of salesperson
      // shows between rows. Nothing prints yet; the whole slip goes out in one PrintOut.
      Lines rows = held.PrintAtOnceSaleRow(l, "", l.SaleMan, false, false, static_cast<int>(i + 1));
      slip.insert(slip.end(), rows.begin(), rows.end());
    }
    held.PrintOut(slip);
    const std::string slipName = std::string("hold_") + paper;
    const std::string slipText = testing::SerialText(slip);
    EXPECT_EQ(slipText, testing::Golden(slipName, slipText));
    // The golden text is UTF-8 but the port receives GB2312, hence the conversion. Reading also
    // drains the terminal, so the later check sees the recall's bytes alone.
    EXPECT_EQ(pty_.ReadAvailable(), *crypto::UTF8TOGB2312(slipText));

    // The recall: the header at once, then every line at once, one print each.
    settings().pos_serialno = "";
    settings().pos_prn_atonce = "1";
    std::string recall;
    Lines header = held.HeaderLines(b.bill, model::PayData{});
    held.PrintHeader(false, b.bill, model::PayData{});
    recall += testing::SerialText(header);
    const bool several = held.DiffSaleItem(b.bill);
    EXPECT_TRUE(several);
    for (const auto& l : b.bill.SaleList) {
      recall += testing::SerialText(held.PrintAtOnceSaleRow(l, "", "", true, several, 0));
    }
    const std::string recallName = std::string("recall_") + paper;
    EXPECT_EQ(recall, testing::Golden(recallName, recall));
    EXPECT_EQ(pty_.ReadAvailable(), *crypto::UTF8TOGB2312(recall));
  }
}

TEST_F(HeldPrinting, PaperWidthComesFromThePaperSettingAlone) {
  struct Case {
    const char* paper;
    const char* size;
    size_t columns;
  } cases[] = {{"32", "8", 29}, {"40", "12", 40}, {"36", "9", 36}};
  // Font size, system-printer mode and the configured title are set to show that they have no
  // effect here. The width is counted on the underscore line: paper "32" gives 29 columns, "40"
  // gives 40 and "36" gives 36.
  for (const auto& c : cases) {
    auto& s = settings();
    s.xp_prt_len = c.paper;
    s.print_fontsize = c.size;
    s.select_win_print = true;
    s.SysReceiptTitle = "不印的标题";
    Lines header = SalePrintImpl().HeaderLines(model::SaleData{}, model::PayData{});
    EXPECT_EQ(header.front(), "澜岳便利店") << c.paper;  // unpadded, first
    EXPECT_NE(header.at(1), "   ");
    bool separator = false;
    for (const auto& l : header) separator |= l == std::string(c.columns, '_');
    EXPECT_TRUE(separator) << c.paper;
  }
}

TEST_F(HeldPrinting, AHeldHeaderComposedWhileAReceiptPrintsKeepsBothNumberLines) {
  std::atomic<bool> printing{true};
  std::string printed;
  // Drains the terminal while receipts print, since a full terminal buffer could block the writer.
  // Until the join, `printed` belongs to this thread alone.
  std::thread reader([&] {
    while (printing) printed += pty_.ReadAvailable();
  });
  std::thread receipts([&] {
    for (int i = 0; i < 10; ++i) {
      testing::SampleBill b = testing::CashSale();
      PrintCommonReQ req;
      req.SaleData = &b.bill;
      req.PayData = &b.pay;
      PrintCommon("0", req);
    }
  });
  for (int i = 0; i < 200; ++i) {
    Lines header = SalePrintImpl().HeaderLines(model::SaleData{}, model::PayData{});
    bool number = false;
    // The held header must start a line with the number ending in 002, while the receipts printed
    // alongside carry the one ending in 001.
    for (const auto& l : header) number |= l.rfind("NO.00011001261219002", 0) == 0;
    EXPECT_TRUE(number) << i;
  }
  receipts.join();
  // The reader is stopped once the receipts are done. It may leave its loop before taking the last
  // bytes, so one more read follows the join.
  printing = false;
  reader.join();
  printed += pty_.ReadAvailable();
  size_t receiptsWithNumber = 0;
  for (size_t at = printed.find("NO.00011001261219001"); at != std::string::npos;
       at = printed.find("NO.00011001261219001", at + 1)) {
    ++receiptsWithNumber;
  }
  // Ten receipts of one copy each give ten numbers; the 200 held headers are composed but not
  // printed, so they add none.
  EXPECT_EQ(receiptsWithNumber, 10u);
}

}  // namespace
}  // namespace zavropos::com
