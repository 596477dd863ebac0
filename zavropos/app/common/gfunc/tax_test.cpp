// The e-invoice load over a real item.db: merchant and payment-way flags, the caption font found
// in the configured folders and parsed with FreeType, and the clean-up of old day folders.
#include "zavropos/app/common/gfunc/tax.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "zavropos/app/common/gfunc/services_db_test_fixture.h"

namespace zavropos::gfunc {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A TrueType font of the system, copied under the names the load looks for.
const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TaxTest : public ServicesDbTest {
 protected:
  void SetUp() override {
    ServicesDbTest::SetUp();
    if (!fs::exists(kSystemFont)) GTEST_SKIP() << "no system font at " << kSystemFont;
    ResetTaxForTest();
    fonts_ = dir_ / "fonts";
    fs::create_directories(fonts_);
    SetInvoiceFontDirs({(dir_ / "nofonts").string(), fonts_.string()});
  }
  void TearDown() override {
    ResetTaxForTest();
    SetInvoiceFontDirs({});
    ServicesDbTest::TearDown();
  }

  static void Exec(const std::string& sql) {
    auto done = db::ItemDb()->Exec(sql);
    ASSERT_TRUE(done.ok()) << done.status().message();
  }
  void Merchant() {
    Exec(
        "insert into t_fp_group_info (group_id, group_name, merchant_no) values ('G1', 'g', "
        "'FP88')");
    Exec("insert into t_fp_branch_group (branch_no, group_id) values ('0001', 'G1')");
    Exec("insert into t_fp_payment_set (branch_no, pay_way, invoice) values ('0001', 'RMB', '1')");
    Exec("insert into t_fp_payment_set (branch_no, pay_way, invoice) values ('0001', 'SAV', '0')");
    Exec("insert into t_fp_payment_set (branch_no, pay_way, invoice) values ('0002', 'RMB', '1')");
  }
  void Font(const std::string& name) {
    fs::copy_file(kSystemFont, fonts_ / name, fs::copy_options::overwrite_existing);
  }
  void Garbage(const std::string& name) {
    std::ofstream(fonts_ / name, std::ios::binary) << "not a font at all";
  }
  void Load() {
    GetTAXParam();
    WaitTaxTaskForTest();
  }

  fs::path fonts_;
};

TEST_F(TaxTest, ABranchWithoutMerchantStillClearsOldDayFolders) {
  fs::path tax(gvar::TaxDir());
  for (const char* d : {"20240318", "20240218", "20240216", "backup", "2024ab16", "2024021"}) {
    fs::create_directories(tax / d / "inner");
  }
  std::ofstream(tax / "20240101") << "a file, not a day folder";
  Font("simhei.ttf");

  Load();

  EXPECT_THAT(Log("Info"), HasSubstr("TAX 读取开票设置参数"));
  EXPECT_THAT(Log("Info"), HasSubstr("TAX ShopId为空"));
  EXPECT_EQ(InvoiceMchNo.Get(), "");
  EXPECT_EQ(InvoiceFont.Get(), nullptr);
  EXPECT_TRUE(fs::exists(tax / "20240318"));
  EXPECT_TRUE(fs::exists(tax / "20240218"));   // 29 days back
  EXPECT_FALSE(fs::exists(tax / "20240216"));  // 31 days back
  EXPECT_TRUE(fs::exists(tax / "backup"));
  EXPECT_TRUE(fs::exists(tax / "2024ab16"));
  EXPECT_TRUE(fs::exists(tax / "2024021"));
  EXPECT_TRUE(fs::exists(tax / "20240101"));
}

TEST_F(TaxTest, TheBranchsSettingsAndTheFirstFontThatParses) {
  Merchant();
  Garbage("simsun.ttc");
  Font("simhei.ttf");
  Font("simfang.ttf");

  Load();

  EXPECT_EQ(InvoiceMchNo.Get(), "FP88");
  auto ways = InvoicePayWays.Get();
  ASSERT_EQ(ways.size(), 2u);
  EXPECT_EQ(ways[0].PayWay, "RMB");
  EXPECT_EQ(ways[0].Invoice, "1");
  EXPECT_EQ(ways[1].PayWay, "SAV");
  EXPECT_EQ(ways[1].Invoice, "0");
  auto font = InvoiceFont.Get();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->Name, "黑体");
  EXPECT_EQ(font->Path, (fonts_ / "simhei.ttf").string());
  EXPECT_EQ(font->Bytes.size(), fs::file_size(kSystemFont));
  std::string errors = Log("Error");
  EXPECT_THAT(errors, HasSubstr("TAX 将[宋体]字体数据转换成字体时出错:"));
  EXPECT_THAT(errors, Not(HasSubstr("仿宋")));
}

TEST_F(TaxTest, NoUsableFontLeavesNone) {
  Merchant();
  Garbage("simfang.ttf");
  Load();
  EXPECT_EQ(InvoiceFont.Get(), nullptr);
  std::string errors = Log("Error");
  EXPECT_THAT(errors, HasSubstr("TAX 打开[宋体]字体文件出错:"));
  EXPECT_THAT(errors, HasSubstr("TAX 打开[黑体]字体文件出错:"));
  EXPECT_THAT(errors, HasSubstr("TAX 将[仿宋]字体数据转换成字体时出错:"));
}

TEST_F(TaxTest, LoadsOncePerRun) {
  Merchant();
  Load();
  EXPECT_EQ(InvoiceMchNo.Get(), "FP88");
  Exec("update t_fp_group_info set merchant_no = 'FP99'");
  Load();
  EXPECT_EQ(InvoiceMchNo.Get(), "FP88");
  std::string info = Log("Info");
  EXPECT_EQ(info.find("TAX 读取开票设置参数"), info.rfind("TAX 读取开票设置参数"));
}

TEST_F(TaxTest, AnUnreadableMerchantTableIsLoggedAndTheCleanUpRuns) {
  fs::create_directories(fs::path(gvar::TaxDir()) / "20240101");
  Exec("drop table t_fp_group_info");
  Load();
  EXPECT_THAT(Log("Error"), HasSubstr("TAX 读取票通商户信息出错:"));
  EXPECT_FALSE(fs::exists(fs::path(gvar::TaxDir()) / "20240101"));
}

TEST_F(TaxTest, AnUnreadablePaymentTableKeepsTheMerchant) {
  Merchant();
  Exec("drop table t_fp_payment_set");
  Load();
  EXPECT_EQ(InvoiceMchNo.Get(), "FP88");
  EXPECT_TRUE(InvoicePayWays.Get().empty());
  EXPECT_THAT(Log("Error"), HasSubstr("TAX 读取付款方式开票设置信息出错:"));
}

}  // namespace
}  // namespace zavropos::gfunc
