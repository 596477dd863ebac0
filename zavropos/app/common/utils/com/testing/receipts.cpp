// Sample bills and settings of the printing tests.
#include "zavropos/app/common/utils/com/testing/receipts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/testing/members.h"

#ifndef GOLDEN_DIR
#define GOLDEN_DIR "."
#endif

namespace zavropos::com::testing {
namespace {

std::shared_ptr<const gfunc::PrintSettings> loaderDefaults() {
  static std::once_flag once;
  static std::shared_ptr<const gfunc::PrintSettings> defaults;
  std::call_once(once, [] {
    std::lock_guard lock(gfunc::PrintParamsLock);
    gfunc::LoadPrintParams();
    defaults = gfunc::CurPrintParams.Load();
  });
  return defaults;
}

model::SaleFlow line(const std::string& no, const std::string& name, float qty, float price,
                     float source) {
  model::SaleFlow l;
  l.ItemNo = no;
  l.ItemName = name;
  l.ItemSubName = name;
  l.UnitNo = "个";
  l.SaleQnty = qty;
  l.SalePrice = price;
  l.SourcePrice = source;
  l.SaleMoney = qty * price;
  l.SellWay = "A";
  l.CounterNo = "9999";
  l.SaleMan = "9999";
  l.BranchNo = "0001";
  return l;
}

model::TRmPayflow payRow(const std::string& way, float amount, float change) {
  model::TRmPayflow r;
  r.FlowNo = "00011001261219001";
  r.BranchNo = "0001";
  r.OperDate = "2026-12-19 10:20:30";
  r.OperId = "1001";
  r.SaleMan = "9999";
  r.SellWay = "A";
  r.PayWay = way;
  r.CoinNo = "RMB";
  r.CoinRate = 1;
  r.PayAmount = amount;
  r.SaleAmount = amount;
  r.ChgAmt = change;
  return r;
}

}  // namespace

ReceiptEnv DefaultEnv(const std::string& paper, const std::string& port) {
  gfunc::PrintSettings s = *loaderDefaults();
  s.ReceiptDefaultTitle = "澜岳便利店";
  s.xp_prt_len = paper;
  s.PrinterName = "POS80";
  s.PrinterPort = port;
  ReceiptEnv env;
  env.print = std::make_shared<gfunc::PrintSettings>(std::move(s));
  env.productType = "1";
  env.branchNo = "0001";
  env.branchName = "样例门店";
  env.saleMan = "9999";
  env.defaultSaleMan = "9999";
  env.operId = "1001";
  env.nextFlowNo = "00011001261219002";
  env.businessTime = "2026-12-19 10:00:00";
  return env;
}

MapLookups SampleLookups() {
  MapLookups m;
  m.cashiers["1001"] = "张三";
  m.branches["0001"] = "样例门店";
  m.salers["01"] = "李四";
  m.measure["20001"] = "1";
  return m;
}

SampleBill CashSale() {
  SampleBill b;
  b.bill.CurSaleWay = "A";
  b.bill.SaleList = {line("100001", "可口可乐", 2, 3.5f, 3.5f),
                     line("100002", "精品红富士果", 1, 12.8f, 12.8f),
                     line("100003", "纸巾×3", 3, 5, 5), line("100004", "矿泉水", 1, 1.8f, 2)};
  float total = 0, pre = 0;
  for (const auto& l : b.bill.SaleList) {
    total += l.SaleMoney;
    pre += (l.SourcePrice - l.SalePrice) * l.SaleQnty;
  }
  b.bill.TotalAmt = gfunc::Widen(total);
  b.bill.TotalPreAmt = gfunc::Widen(pre);
  b.pay.PayList = {payRow("RMB", total, 100 - total)};
  b.pay.BalancePayAmt = 100;
  return b;
}

SampleBill ReturnBill() {
  SampleBill b = CashSale();
  b.bill.CurSaleWay = "B";
  for (auto& l : b.bill.SaleList) l.SellWay = "B";
  b.bill.TotalPreAmt = 0;
  b.pay.PayList = {payRow("RMB", -b.bill.TotalAmt, 0)};
  b.pay.PayList[0].SellWay = "B";
  b.pay.BalancePayAmt = b.bill.TotalAmt;
  return b;
}

SampleBill MemberSale() {
  SampleBill b = CashSale();
  b.bill.VipSaleState = true;
  auto& m = b.bill.CurVipData;
  m.CardId = "V000123";
  m.CardNo = "13800138000";
  m.VipName = "王小明";
  m.Mobile = "13800138000";
  m.ResidualAmt = 70;
  m.NowAccNum = 120;
  m.UseNum = 5;
  m.VipEndDate = "2027-12-31";
  for (auto& l : b.bill.SaleList) l.CardId = m.CardId;
  b.pay.PayList = {payRow("SAV", 30, 0), payRow("RMB", b.bill.TotalAmt - 30, 0)};
  b.pay.PayList[0].PayName = "储值卡";
  b.pay.BalancePayAmt = b.bill.TotalAmt;
  return b;
}

model::BillPayFlowItem Recharge() {
  model::BillPayFlowItem r;
  r.FlowNo = "R0001";
  r.BranchNo = "0001";
  r.CardNo = "13800138000";
  r.VipName = "王小明";
  r.Mobile = "13800138000";
  r.OperDate = "2026-12-19 10:30:00";
  r.SaleAmount = 100;
  r.RealAmt = 100;
  r.GiveAmt = 10;
  r.AccNum = 0;
  r.RemainAmt = 180;
  r.SaleMan = "01";
  model::TRmPayflow cash;
  cash.PayWay = "RMB";
  cash.PayAmount = 100;
  r.PayInfo = {cash};
  return r;
}

MemberFacts GoldenMemberFacts() {
  MemberFacts f;
  f.completeCode = 1000;
  f.complete.ConsumAmt = 1234.5;
  f.complete.AccNum = 300;
  f.complete.NowAccNum = 130;
  model::TRmVipInfo card;
  card.CardId = "V000123";
  card.ConsumAmt = 1250;
  card.UseNum = 5;
  card.VipAdd = "中山路1号";
  f.cards = {card};
  return f;
}

std::string SerialText(const Lines& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out + "\n";
}

std::string Golden(const std::string& name, const std::string& actual) {
  const std::string path = std::string(GOLDEN_DIR) + "/" + name + ".txt";
  if (std::getenv("ZAVRO_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(path, std::ios::binary) << actual;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace zavropos::com::testing
