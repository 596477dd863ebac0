// Held-bill printing with the held-bill composer rules.
#include "zavropos/app/common/utils/com/held_print.h"

#include "zavropos/app/common/utils/com/jobs.h"
#include "zavropos/app/common/utils/com/output.h"

namespace zavropos::com {
namespace {

// The settings are fetched anew on each call, and the flag is set on this call's own copy, so
// receipts composed elsewhere keep their rules.
ReceiptEnv heldEnv() {
  ReceiptEnv env = CurrentReceiptInputs().second;
  env.heldBill = true;
  return env;
}

}  // namespace

Lines SalePrintImpl::PrintAtOnceSaleRow(const model::SaleFlow& line, const std::string& prevCounter,
                                        const std::string& prevSaleMan, bool printNow,
                                        bool severalSaleMen, int rowNo) {
  const ReceiptEnv env = heldEnv();
  MemberFacts none;
  // The null driver keeps composition away from the shared DriverLines, so no DeviceLock is needed
  // until PrintOut. The composer holds references, so `env` and `none` must outlive it.
  Composer c(env, *CurrentReceiptInputs().first, none, nullptr);
  Lines lines = c.PrintAtOnceSaleRow(line, prevCounter, prevSaleMan, severalSaleMen, rowNo);
  if (printNow) PrintOut(lines);
  return lines;
}

// Lines without a salesperson break the comparison: "01", "", "02" gives false, while "01", "02"
// gives true. An empty or one-line bill gives false.
bool SalePrintImpl::DiffSaleItem(const model::SaleData& bill) {
  for (size_t i = 1; i < bill.SaleList.size(); ++i) {
    const auto& a = bill.SaleList[i - 1].SaleMan;
    const auto& b = bill.SaleList[i].SaleMan;
    if (!a.empty() && !b.empty() && a != b) return true;
  }
  return false;
}

Lines SalePrintImpl::HeaderLines(const model::SaleData& bill, const model::PayData& pay) {
  const ReceiptEnv env = heldEnv();
  MemberFacts none;
  Composer c(env, *CurrentReceiptInputs().first, none, nullptr);
  return c.PrintHeader(bill, pay);
}

bool SalePrintImpl::PrintHeader(bool, const model::SaleData& bill, const model::PayData& pay) {
  PrintOut(HeaderLines(bill, pay));
  return true;
}

void SalePrintImpl::PrintOut(const Lines& lines) {
  // The shared pointer keeps this settings snapshot alive through the print, even if the till's
  // settings are replaced meanwhile.
  auto s = CurrentReceiptInputs().second.print;
  std::lock_guard lock(DeviceLock);
  PrintImpl().PrintOut(lines, *s);
}

}  // namespace zavropos::com
