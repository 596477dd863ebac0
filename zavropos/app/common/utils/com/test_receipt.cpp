// The test receipt of the receipt-style settings page.
#include "zavropos/app/common/utils/com/test_receipt.h"

#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/layout_text.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/com/pictures.h"
#include "zavropos/app/common/utils/logger/logger.h"

namespace zavropos::com {
namespace {

using namespace layout;

std::string* layoutSetting(gfunc::PrintSettings& s, const std::string& key) {
  if (key == "xp_prt_len") return &s.xp_prt_len;
  if (key == "pos_prn_branchname") return &s.pos_prn_branchname;
  if (key == "pos_serialno") return &s.pos_serialno;
  if (key == "pos_prn_itemname") return &s.pos_prn_itemname;
  if (key == "pos_prn_zbm") return &s.pos_prn_zbm;
  if (key == "pos_prn_source") return &s.pos_prn_source;
  if (key == "pos_prn_dis_amt") return &s.pos_prn_dis_amt;
  if (key == "pos_prn_sheetno_code") return &s.pos_prn_sheetno_code;
  if (key == "emptyline") return &s.emptyline;
  if (key == "pos_prn_num") return &s.pos_prn_num;
  return nullptr;
}

}  // namespace

gfunc::PrintSettings TestPrintSettings(const gfunc::PrintSettings& base,
                                       const std::vector<model::TestPrintSet>& rows) {
  gfunc::PrintSettings s = base;
  if (auto v = gfunc::FindPosParam("printername")) s.PrinterName = *v;
  if (auto v = gfunc::FindPosParam("printerport")) s.PrinterPort = *v;
  s.select_win_print = gfunc::FindPosParam("select_win_print").value_or("") == "1";
  if (s.select_win_print) {
    if (auto v = gfunc::FindPosParam("win_printer")) s.PrinterName = *v;
  }
  s.print_fontname = gfunc::FindPosParam("print_fontname").value_or("宋体");
  s.xp_prt_len = "40";
  s.pos_prn_branchname = "0";
  s.pos_serialno = "0";
  s.pos_prn_itemname = "1";
  s.pos_prn_zbm = "0";
  s.pos_prn_source = "0";
  s.pos_prn_dis_amt = "0";
  s.pos_prn_sheetno_code = "0";
  s.emptyline = "6";
  s.pos_prn_num = "1";
  for (const auto& row : rows) {
    if (row.SysVarId == "pos_prn_footer1") {
      s.pos_prn_footer1 = row.SysVarValue;
      if (s.pos_prn_footer1.find('\n') != std::string::npos) {
        size_t start = 0, i = 0;
        for (; i < s.ReceiptFooterLines.size(); ++i) {
          const size_t at = s.pos_prn_footer1.find('\n', start);
          s.ReceiptFooterLines[i] = s.pos_prn_footer1.substr(
              start, at == std::string::npos ? std::string::npos : at - start);
          if (at == std::string::npos) break;
          start = at + 1;
        }
        s.pos_prn_footer1 = s.ReceiptFooterLines[0];
      }
      s.ReceiptFooterLines[0] = s.pos_prn_footer1;
    } else if (std::string* v = layoutSetting(s, row.SysVarId)) {
      *v = row.SysVarValue;
    }
  }
  if (s.xp_prt_len == "32") {
    s.xp_item_len = "14", s.xp_qty_len = "6", s.xp_prc_len = "6", s.xp_cnt_len = "6";
  } else {
    s.xp_item_len = "18", s.xp_qty_len = "6", s.xp_prc_len = "8", s.xp_cnt_len = "8";
  }
  s.pos_prn_title_big = "1";
  return s;
}

Lines ComposeTestReceipt(const gfunc::PrintSettings& s, const model::TestPrintData& data,
                         bool cloud, bool bigTitle) {
  ReceiptEnv env;
  env.print = std::make_shared<gfunc::PrintSettings>(s);
  MemberFacts none;
  Composer c(env, DbLookups(), none, nullptr);
  const int cols = c.GetPaperCharLen();
  const bool standard = c.is32Or40Paper();
  const Widths w = standard ? c.DynamicLen(true) : Widths{Num(s.xp_item_len), Num(s.xp_prc_len), 0,
                                                          Num(s.xp_qty_len),  Num(s.xp_cnt_len), 0};
  Lines lines;
  if (!s.ReceiptDefaultTitle.empty() && !bigTitle)
    lines.push_back(Center(s.ReceiptDefaultTitle, cols));
  if (!s.SysReceiptTitle.empty()) lines.push_back(Center(s.SysReceiptTitle, cols));
  lines.push_back("   ");
  lines.push_back(data.FlowNo);
  lines.push_back(data.OperDate);
  if (s.pos_prn_branchname == "1") lines.push_back(Left(data.BranchName, cols));
  std::string saleText =
      "营业员:" +
      (data.SalesmanName.empty() ? std::string(cloud ? " " : "默认营业员 ") : data.SalesmanName);
  c.PrintHeaderDetail(lines, saleText, "收银员:" + data.OperName);
  lines.push_back(std::string(static_cast<size_t>(std::max(cols, 0)), '_'));
  std::string caption = Left("品名", w.name);
  if (standard && s.pos_prn_source == "1" && w.source > 0) {
    caption += Right("单价", w.price) + Right("原价", w.source);
  } else {
    caption += Right("单价", w.price);
  }
  lines.push_back(caption + Right("数量", w.qty) + Right("小计", w.amount));
  int n = 0;
  for (const auto& g : data.GoodsList) {
    ++n;
    std::string name = Left(g.Name, w.name);
    if (W(name) > cols) name = gfunc::Substring(name, 0, cols);
    if (s.pos_serialno == "1") {
      const std::string prefix = std::to_string(n) + " ";
      name = prefix + gfunc::Substring(name, 0, cols - W(prefix));
    }
    const std::string code = Left(s.pos_prn_zbm == "1" ? g.SubNo + "        " : g.Code, w.name);
    const std::string nums =
        Right(g.SalePrice, w.price) + Right(g.SaleQty, w.qty) + Right(g.SaleMoney, w.amount);
    model::SaleFlow line;
    line.SourcePrice = gfunc::ToFloat32(gfunc::Loose(g.OriginPrice));
    line.SalePrice = gfunc::ToFloat32(gfunc::Loose(g.SalePrice));
    const bool showSource = s.pos_prn_source == "1" && line.SalePrice != line.SourcePrice;
    const std::string source = "原价：" + g.OriginPrice;
    lines = standard ? c.Paper32Or40SalePrint(name, code, nums, source, showSource, lines)
                     : c.CustomSizePaperSalePrint(name, Left(g.Name, w.name), nums, source,
                                                  showSource, line, lines);
  }
  lines.push_back(std::string(static_cast<size_t>(std::max(cols, 0)), '-'));
  const std::string qty = "数量:" + data.TotalQty, total = "合计:" + data.TotalMoney;
  lines.push_back(Left(qty + Blanks(cols - W(qty) - W(total)) + total, cols));
  const int l = standard ? cols - w.amount : 0;
  if (s.pos_prn_dis_amt == "1") {
    lines.push_back(Left("已优惠:", l) + Right(data.DiscountMoney, w.amount));
  }
  lines.push_back(Left("微信支付:", l) + Right(data.WxMoney, w.amount));
  lines.push_back(std::string(static_cast<size_t>(std::max(cols, 0)), '-'));
  return lines;
}

model::ResultData TestSalePrint(const model::TestPrintReQ& request) {
  logger::Info("测试打印开始...");
  const gfunc::PrintSettings s = TestPrintSettings(*gfunc::CurPrintParams.Load(), request.Setting);
  if (s.PrinterName.empty()) {
    ShowNotice("请先在设置-打印/钱箱-打印设置中选择设备型号/端口/打印驱动后再测试打印");
    return model::ResultData{0, "", nullptr};
  }
  const bool cloud = gvar::CurProductType.Get() == "3";
  Lines lines = ComposeTestReceipt(s, request.Data, cloud, s.select_win_print);
  ReceiptEnv env;
  env.print = std::make_shared<gfunc::PrintSettings>(s);
  MemberFacts none;
  const int cols = Composer(env, DbLookups(), none, nullptr).GetPaperCharLen();
  std::lock_guard lock(DeviceLock);
  if (s.select_win_print) {
    std::vector<model::TPosPrinterOut> job;
    if (!s.ReceiptDefaultTitle.empty())
      job.push_back({Center(s.ReceiptDefaultTitle, cols), true, ""});
    for (const auto& l : lines) job.push_back({l, false, ""});
    if (s.pos_prn_sheetno_code == "2" || s.pos_prn_sheetno_code == "1") {
      auto pic = s.pos_prn_sheetno_code == "2" ? BuildPrintPic(request.Data.FlowNo)
                                               : BuildPrintPic2(request.Data.FlowNo);
      job.push_back({"", false, pic.ok() ? *pic : ""});
    }
    job.push_back({"", false, ""});
    for (const auto& f : s.ReceiptFooterLines) {
      if (!f.empty()) job.push_back({Left(f, cols), false, ""});
    }
    WinPrintImpl().PrintOut(job, s);
  } else {
    for (const auto& f : s.ReceiptFooterLines) {
      if (!f.empty()) lines.push_back(Left(f, cols));
    }
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    (void)PrintPOS(text, s);
  }
  logger::Info("测试打印完成");
  return model::ResultData{0, "", nullptr};
}

}  // namespace zavropos::com
