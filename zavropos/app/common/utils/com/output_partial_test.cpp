// A Quillport.dll without AddPrintData: nothing prints, the failure is logged, the call returns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/testing/library.h"
#include "zavropos/app/common/utils/com/testing/receipts.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::com {
namespace {

// Prints a cash sale with the system printer selected and a library that lacks the function for
// adding lines. PrintCommon must still return true, the library must record no call, and
// DriverLines must be left empty for the next job. The test then gathers the text of every file in
// its own log folder and looks for the prefix used for big lines.
TEST(PartialLibrary, WithoutAddPrintDataNothingPrintsAndTheFailureIsLogged) {
  const std::string log = testing::InstallFakeLibrary(FAKE_QUILLPORT_PARTIAL);
  const std::string logDir = ::testing::TempDir() + "/partial-logs";
  logger::SetLogDir(logDir);
  ReceiptEnv env = testing::DefaultEnv("40");
  // Changes a copy of the settings; env is captured by reference, so the callback returns the new
  // one.
  auto s = std::make_shared<gfunc::PrintSettings>(*env.print);
  s->select_win_print = true;
  s->PrinterName = "P1";
  env.print = s;
  testing::MapLookups look;
  SetReceiptInputs(&look, [&] { return env; });
  testing::SampleBill b = testing::CashSale();
  PrintCommonReQ req;
  req.SaleData = &b.bill;
  req.PayData = &b.pay;
  EXPECT_TRUE(PrintCommon("0", req));
  EXPECT_TRUE(testing::LibraryCalls(log).empty());
  EXPECT_TRUE(DriverLines.empty());
  std::string info;
  for (const auto& f : std::filesystem::directory_iterator(logDir)) {
    std::ifstream in(f.path());
    std::stringstream ss;
    ss << in.rdbuf();
    info += ss.str();
  }
  EXPECT_NE(info.find("WinPrintImpl：PrintOut1:"), std::string::npos);  // the big title first
  SetReceiptInputs(nullptr, nullptr);
}

}  // namespace
}  // namespace zavropos::com
