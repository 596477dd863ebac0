// Held bills: the key "gdj", the hold with its number and voucher, the listing for the recall
// dialog, the recall, the deletion and the counts pushed to the sale screen.
//
// A hold writes head and lines in one transaction before it answers, so a bill is never on
// screen and lost at once. A recall takes the stored bill (checked and marked under one lock)
// before the lines reach the bill, so two recalls of one held bill give one bill; the stored
// rows go only with the recalled bill's save, its next hold or its void, so a bill on screen is
// never lost with the till either.
#include "zavropos/app/sale/hung_bill.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/com/output.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/salesperson.h"
#include "zavropos/app/sale/stock.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/member_coupons.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/sale.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Set for the whole of one hold, its write included, so a second hold never draws the number
// the first is about to write.
std::atomic<bool> HungBillBusy{false};

// Code 400 makes FunKeyGDJ hand the answer back at once, without new totals or a redraw. An empty
// message is used where the cashier has already been shown the reason.
ResultData refuse(std::string msg) { return ResultData{400, std::move(msg), nullptr}; }

std::string errorText(const Status& st) { return st.message(); }

bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }

// A whole number of a stored text; anything else counts 0.
int64_t wholeNumber(const std::string& text) {
  auto [n, st] = gfunc::ToInt64(gfunc::Loose(Trim(text)));
  return st.ok() ? n : 0;
}

// A setting of the column widths: its number, or the default when missing or no number.
int width(const std::string& value, int fallback) {
  // A blank setting is tested on its own, so it takes the fallback whatever the number conversion
  // says about empty text.
  auto [n, st] = gfunc::ToInt64(gfunc::Loose(Trim(value)));
  return st.ok() && !Trim(value).empty() ? static_cast<int>(n) : fallback;
}

// Turns a bill line into its stored row; lineOf is the way back. The row takes the new hold number
// instead of the line's own FlowNo, so a recalled bill held again does not keep its old one. The
// second to fifth member prices are not stored; GetHungBillSaleRow reads them from the item data
// again.
model::TRmHungflow hungRow(const SaleFlow& line, const std::string& number) {
  model::TRmHungflow r;
  r.FlowId = static_cast<int32_t>(line.FlowId);
  r.FlowNo = number;
  r.BranchNo = line.BranchNo;
  r.ItemNo = line.ItemNo;
  r.SourcePrice = line.SourcePrice;
  r.SalePrice = line.SalePrice;
  r.SaleQnty = line.SaleQnty;
  r.SaleMoney = line.SaleMoney;
  r.SellWay = line.SellWay;
  r.OperId = line.OperId;
  r.SaleMan = line.SaleMan;
  r.CounterNo = line.CounterNo;
  r.OperDate = line.OperDate;
  r.ShiftNo = line.ShiftNo;
  r.SpecFlag = line.SpecFlag;
  r.PrefAmt = line.PrefAmt;
  r.InPrice = line.InPrice;
  r.Posid = line.PosId;
  r.ItemName = line.ItemName;
  r.ItemSubname = line.ItemSubName;
  r.ItemFlag = line.ItemFlag;
  r.MeasureFlag = line.MeasureType;
  r.CombineSta = line.CombineSta;
  r.ItemSubno = line.ItemSubNo;
  r.ItemClsno = line.ItemClsNo;
  r.ItemBrand = line.ItemBrand;
  r.ItemStatus = line.ItemStatus;
  r.ItemStock = line.ItemStock;
  r.VipPrice = line.VipPrice;
  r.Allowdisscount = line.AllowDiscount;
  r.Allowchgprice = line.AllowChgPrice;
  r.ProFlag = line.ProFlag;
  r.Specpriceflowno = static_cast<float>(line.ProId);
  r.DecAcc = line.DecAcc;
  r.StockType = line.StockType;
  // Lines of stock type B leave barcode and dates at the row's defaults; other types carry all
  // three.
  if (line.StockType != "B") {
    r.ItemBarcode = line.ItemBarcode;
    r.ProduceDate = line.ProduceDate;
    r.ValidDate = line.ValidDate;
  }
  // Of the plan only its number and rule are stored. lineOf rebuilds the rest it needs from these
  // two and the row's sale price.
  r.PlanNo = line.CurPlan.PlanModel.PlanNo;
  r.EnGift = line.IsGive;
  r.Barcodetype = std::to_string(line.BarcodeType);
  r.ItemSn = line.ItemSn;
  r.RuleNo = line.CurPlan.PlanModel.RuleNo;
  // "0" says the amounts stand in the plain columns. lineOf reads prices, quantity and money only
  // from rows whose flag is not "1".
  r.AesFlag = "0";
  r.PrintFlag = "1";
  return r;
}

// Rebuilds a bill line from its stored row. The member card is passed in because it is kept on the
// head, not on the lines.
SaleFlow lineOf(const model::TRmHungflow& r, const std::string& cardId) {
  SaleFlow l;
  l.FlowId = static_cast<float>(r.FlowId);
  l.FlowNo = r.FlowNo;
  l.BranchNo = r.BranchNo;
  l.ItemNo = r.ItemNo;
  if (r.AesFlag != "1") {
    l.SourcePrice = r.SourcePrice;
    l.SalePrice = r.SalePrice;
    l.SaleQnty = r.SaleQnty;
    l.SaleMoney = r.SaleMoney;
    l.PrefAmt = r.PrefAmt;
    l.InPrice = r.InPrice;
    l.VipPrice = r.VipPrice;
  }
  l.SellWay = r.SellWay;
  l.OperId = r.OperId;
  l.SaleMan = r.SaleMan;
  l.CounterNo = r.CounterNo;
  l.ShiftNo = r.ShiftNo;
  l.SpecFlag = r.SpecFlag;
  l.PosId = r.Posid;
  l.ItemName = r.ItemName;
  l.ItemSubName = r.ItemSubname;
  l.ItemFlag = r.ItemFlag;
  l.MeasureType = r.MeasureFlag;
  l.CombineSta = r.CombineSta;
  l.ItemSubNo = r.ItemSubno;
  l.ItemClsNo = r.ItemClsno;
  l.ItemBrand = r.ItemBrand;
  l.ItemStatus = r.ItemStatus;
  l.ItemStock = r.ItemStock;
  l.AllowDiscount = r.Allowdisscount;
  l.AllowChgPrice = r.Allowchgprice;
  l.ProFlag = r.ProFlag;
  l.DecAcc = r.DecAcc;
  l.StockType = r.StockType;
  l.ItemBarcode = r.ItemBarcode;
  // The dates come back only for stock type P, while the barcode above is taken for every type.
  if (r.StockType == "P") {
    l.ProduceDate = r.ProduceDate;
    l.ValidDate = r.ValidDate;
  }
  l.IsGive = r.EnGift;
  l.BarcodeType =
      Trim(r.Barcodetype).empty() ? 0 : static_cast<int32_t>(wholeNumber(r.Barcodetype));
  l.ItemSn = r.ItemSn;
  // This flag has no field in the stored row, so it is derived from a filled ItemSn.
  if (!r.ItemSn.empty()) l.ItemSnFlag = "1";
  l.CardId = cardId;
  if (!r.PlanNo.empty()) {
    l.CurPlan.PlanModel.PlanNo = r.PlanNo;
    l.CurPlan.PlanModel.RuleNo = r.RuleNo;
    l.CurPlan.HasSpePrice = r.SalePrice;
  }
  return l;
}

// The lines of a voucher or header on the configured printer; failures are the output's to
// report.
void printLines(const com::Lines& lines) {
  auto p = gfunc::CurPrintParams.Load();
  // Held until the last line is handed over, so another printout that takes DeviceLock cannot land
  // in the middle of this one.
  std::lock_guard lock(com::DeviceLock);
  if (p->select_win_print) {
    std::vector<model::TPosPrinterOut> chunk;
    for (const auto& text : lines) {
      model::TPosPrinterOut out;
      out.Text = text;
      chunk.push_back(out);
      // The Windows printer gets at most 50 lines per call: 120 lines go out as 50, 50 and 20.
      if (chunk.size() == 50) {
        com::WinPrintImpl().PrintOut(chunk, *p);
        chunk.clear();
      }
    }
    // Sends the remainder; with exactly 100 lines nothing is left over and no empty call is made.
    if (!chunk.empty()) com::WinPrintImpl().PrintOut(chunk, *p);
    return;
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  (void)com::PrintPOS(text, *p);
}

std::mutex TakenMu;
// Numbers of held bills that were recalled while their rows are still stored. The set lives in
// memory only, so after a restart such rows are listed and can be recalled again.
std::set<std::string> Taken;  // guarded by TakenMu

// Gives the highest stored number plus one: rows 0003 and 0007 give 8, no rows give 1. Gaps below
// the highest are not filled. Callers pass the rows of taken holds too, so the number of a
// recalled bill is not drawn again while its rows exist.
int64_t nextNumberAfter(const std::vector<db::Row>& rows) {
  int64_t max = 0;
  for (const auto& row : rows) {
    auto it = row.find("flow_no");
    // Compared as numbers, because as text "10000" would sort below "9999".
    if (it != row.end()) max = std::max(max, wholeNumber(db::ValueText(it->second)));
  }
  return max + 1;
}

std::string numberText(int64_t n) { return gfunc::StrPad(std::to_string(n), 4, "0", "0"); }

}  // namespace

// ---- Package functions ----

bool TakeHold(const std::string& holdNo) {
  // Test and mark happen in one step under the lock: of two callers with the same number only the
  // first gets true. Whoever gets true must see that the number ends up on the bill or is
  // released.
  std::lock_guard lock(TakenMu);
  return Taken.insert(holdNo).second;
}

void ReleaseHold(const std::string& holdNo) {
  // If the rows are still stored, the bill shows up in the list and the count again. Releasing a
  // number that is not taken changes nothing.
  std::lock_guard lock(TakenMu);
  Taken.erase(holdNo);
}

void ForgetTakenHolds() {
  // Drops all marks at once; held bills whose rows remain can then be listed and recalled as if
  // never taken.
  std::lock_guard lock(TakenMu);
  Taken.clear();
}

bool HoldTaken(const std::string& holdNo) {
  // The answer may be outdated as soon as the lock is gone. It serves for filtering lists; to
  // claim a bill use TakeHold, which checks and marks together.
  std::lock_guard lock(TakenMu);
  return Taken.count(holdNo) > 0;
}

Status DeleteHeldRows(db::Conn& conn, const std::string& holdNo) {
  // Works on the caller's connection and opens no transaction itself. Callers run it inside one,
  // so an error returned after the first delete undoes that delete as well. A number without rows
  // is no error.
  if (auto r = conn.Exec("delete from t_rm_hungflow where flow_no=?", {holdNo}); !r.ok())
    return Status::Error("删除挂单明细出错：" + errorText(r.status()));
  if (auto r = conn.Exec("delete from t_rm_hungbill where flow_no=?", {holdNo}); !r.ok())
    return Status::Error("删除挂单主表出错：" + errorText(r.status()));
  return Status();
}

void DropTakenHold(const std::string& holdNo) {
  // An empty number means the bill did not come from a recall, so there is nothing to delete.
  if (holdNo.empty()) return;
  auto db = SaleDbHandle();
  Status st = db.ok() ? (*db)->Transaction([&](db::Conn& c) { return DeleteHeldRows(c, holdNo); })
                      : db.status();
  if (!st.ok()) {
    // Kept taken: the rows come back in the list at the next start, not twice in this run.
    logger::Error("删除已取挂单[%s]出错:%+v", holdNo, WithStack(st));
    return;
  }
  // Released only after the rows are gone. The other way round, the bill would be back in the list
  // for a moment and could be recalled a second time.
  ReleaseHold(holdNo);
}

Result<int> GetBillNum() {
  auto db = SaleDbHandle();
  if (!db.ok()) return db.status();
  auto rows = (*db)->Query("select flow_no from t_rm_hungbill");
  if (!rows.ok()) return rows.status();
  int n = 0;
  for (const auto& row : *rows) {
    auto it = row.find("flow_no");
    // The marks are not in the database, so the filter runs here and not in the query: five stored
    // heads with one of them recalled count as 4.
    if (it == row.end() || !HoldTaken(db::ValueText(it->second))) ++n;
  }
  return n;
}

Result<std::vector<model::TRmHungbill>> GetHungInfos() {
  auto db = SaleDbHandle();
  if (!db.ok()) return db.status();
  auto rows = (*db)->Select<model::TRmHungbill>(
      "select flow_no,counter_no,sale_man,vip_mode,vip_cardid,vip_saleway,vip_discount,iskz,"
      "food_cardno,initTicket,returnSrcFlowNo,oper_date from t_rm_hungbill where 1=1 "
      "order by oper_date DESC");
  if (!rows.ok()) {
    logger::Error("查询挂单主表数据出错：%s", rows.status().message());
    return rows;
  }
  // The same filter as in GetBillNum, so the list and the count shown beside it follow one rule.
  std::erase_if(*rows, [](const model::TRmHungbill& h) { return HoldTaken(h.FlowNo); });
  return rows;
}

// Only a look at the next number: nothing is reserved, and SetHungBillInfo draws its own number
// inside its transaction. On a read error the answer is "0000", which no real hold gets because
// numbering starts at 1.
std::string GetNewHungBillNo() {
  auto db = SaleDbHandle();
  Result<std::vector<db::Row>> rows = db.ok() ? (*db)->Query("select flow_no from t_rm_hungbill")
                                              : Result<std::vector<db::Row>>(db.status());
  if (!rows.ok()) {
    logger::Error("查询最大挂单号出错!%+v", WithStack(rows.status()));
    return "0000";
  }
  return numberText(nextNumberAfter(*rows));
}

Result<model::TBdItemInfo> GetItemInfo(const std::string& branchNo, const std::string& itemNo) {
  auto db = ItemDbHandle();
  if (!db.ok()) return db.status();
  // Each price is chosen by itself: the branch price if there is one, else the item's own. With an
  // item price of 10 and a branch price of 9 the result is 9; with no branch row, or a null in
  // that column, it is 10. A missing branch row also counts as sale_flag '0' and so passes the
  // filter.
  auto rows = (*db)->Select<model::TBdItemInfo>(
      "select ifnull(p.sale_price, a.sale_price) as sale_price, "
      "ifnull(p.vip_price, a.vip_price) as vip_price, "
      "ifnull(p.vip_price2, a.vip_price2) as vip_price2, "
      "ifnull(p.vip_price3, a.vip_price3) as vip_price3, "
      "ifnull(p.vip_price4, a.vip_price4) as vip_price4, "
      "ifnull(p.vip_price5, a.vip_price5) as vip_price5, "
      "a.en_dis, a.change_price, a.en_gift, a.PkId, a.allow_pro, a.vip_dis "
      "from t_bd_item_info a left join t_pc_branch_price p "
      "on p.item_no = a.item_no and p.branch_no = :branch_no "
      "where a.item_no = :itemNo and ifnull(p.sale_flag, '0') in ('0', '2', '3') limit 1",
      {db::Named("branch_no", branchNo), db::Named("itemNo", itemNo)});
  if (!rows.ok()) {
    logger::Error("查询商品数据出错：%s", rows.status().message());
    return rows.status();
  }
  // An item that is unknown or filtered out by its sale_flag is an ok result with a default item,
  // not an error.
  return rows->empty() ? model::TBdItemInfo{} : rows->front();
}

Result<std::vector<SaleFlow>> GetHungBillSaleRow(const std::string& flowNo,
                                                 const std::string& cardId) {
  auto db = SaleDbHandle();
  if (!db.ok()) return db.status();
  // Ordered by rowid to bring the lines back in the sequence in which the hold inserted them.
  auto rows = (*db)->Select<model::TRmHungflow>(
      "select flow_id, flow_no, branch_no, item_no, source_price, sale_price, sale_qnty, "
      "sale_money, sell_way, oper_id, sale_man, counter_no, shift_no, spec_flag, pref_amt, "
      "in_price, posid, item_name, item_subname, item_flag, measure_type, combine_sta, "
      "item_subno, item_clsno, item_brand, item_status, item_stock, vip_price, allowdiscount, "
      "allowchgprice, pro_flag, dec_acc, stock_type, item_barcode, produce_date, valid_date, "
      "plan_no, en_gift, barcodetype, item_sn, rule_no, aes_flag, aes_source_price, "
      "aes_sale_price, aes_sale_qnty, aes_sale_money, aes_pref_amt, aes_in_price, aes_vip_price "
      "from t_rm_hungflow where flow_no = ? order by rowid",
      {flowNo});
  if (!rows.ok()) {
    logger::Error("查询挂单明细数据出错：%+v", WithStack(rows.status()));
    return rows.status();
  }
  std::vector<SaleFlow> lines;
  const std::string branchNo = gvar::CurBranchNo.Get();
  for (const auto& r : *rows) {
    SaleFlow l = lineOf(r, cardId);
    auto item = GetItemInfo(branchNo, l.ItemNo);
    // Member prices and the permission flags are taken as they are today, while sale price and
    // quantity stay as held. If the lookup fails, the line keeps its stored values and the recall
    // goes on.
    if (item.ok()) {
      l.VipPrice = item->VipPrice;
      l.VipPrice2 = item->VipPrice2;
      l.VipPrice3 = item->VipPrice3;
      l.VipPrice4 = item->VipPrice4;
      l.VipPrice5 = item->VipPrice5;
      l.IsGive = item->EnGift;
      l.AllowDiscount = item->EnDis;
      l.AllowChgPrice = item->ChangePrice;
      l.AllowVipDiscount = l.AllowDiscount;
      // SourceMoney is not stored with the hold, so it is worked out from the current price: 3
      // pieces at 2.50 give 7.50.
      if (l.SourceMoney == 0) l.SourceMoney = Times(l.SaleQnty, item->SalePrice);
      // In this flavour the member discount has a switch of its own, which replaces the copy of
      // AllowDiscount made above. Only "0" switches either setting off; an empty value counts as
      // on.
      if (cloudFlavour()) {
        l.PromoteFlag = Trim(item->AllowPro) == "0" ? "N" : "Y";
        l.AllowVipDiscount = Trim(item->VipDis) == "0" ? "0" : "1";
        l.ItemPkId = item->PkId;
      }
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

std::string GetCashierName(const std::string& operId) {
  return com::DbLookups().CashierName(operId);
}

Result<int> GetWxOrderNum() {
  // Without a connection no request is sent and 0 is a valid answer, so the held-bill count still
  // reaches the screen.
  if (!gvar::IsOnline) return 0;
  auto reply = http::Post(gvar::CurServiceUrl.Get() + "api/POS/CheckNewWOrder?branchNo=" +
                              UrlEscape(gvar::CurBranchNo.Get()),
                          "");
  if (!reply.ok()) return reply.status();
  // Any answer other than a decimal whole number counts as no new orders, not as a failure: the
  // badge shows 0 and the held-bill count beside it is still refreshed.
  return gfunc::ToInt(*reply);
}

// Pushes both counts together. If either cannot be read, nothing is sent and the page keeps the
// numbers it has. Runs after each hold, deletion and recall attempt and on the ticker's thread; it
// makes a service request, so do not call it with BillLock held.
void RefreshGDNumbers() {
  auto n = GetBillNum();
  if (!n.ok()) {
    logger::Error("获取挂单数出错,%s", n.status().message());
    return;
  }
  auto w = GetWxOrderNum();
  if (!w.ok()) {
    logger::Error("获取微订单数出错,%s", w.status().message());
    return;
  }
  model::OrderNumbers counts;
  counts.BillNum = *n;
  counts.WxOrderNum = *w;
  PageAnswer a = Pages->CallUIFunc("RefreshOrderNumbers", "CallFunc", model::ToJson(counts), false);
  if (a.Code != 200) logger::Error("刷新挂单、微订单、聚合外卖订单数量出错:%+v", a.Msg);
}

// Only builds the text; printing is left to printLines. The item rows come from the callback, so
// this function needs to know nothing about how a line is composed.
com::Lines HoldVoucher(const HoldVoucherInput& in, const gfunc::PrintSettings& p,
                       const std::function<com::Lines(const SaleFlow&, int)>& row) {
  com::Lines out;
  // The default columns of 18, 8, 6 and 8 add up to exactly the default paper width of 40.
  const int len = width(p.xp_prt_len, 40);
  const int item = width(p.xp_item_len, 18), prc = width(p.xp_prc_len, 8),
            qty = width(p.xp_qty_len, 6), cnt = width(p.xp_cnt_len, 8);
  out.push_back(gfunc::PrintStrAlign("===挂单凭证===", len, "Center"));
  // The number is shown without its leading zeros here, 0007 as 7, and in full on the next line.
  out.push_back(Format("第%d笔挂单 时间：%s", wholeNumber(in.number), in.time));
  std::string numberLine = "挂单单号：" + in.number;
  if (p.print_sale_man_name == "1" || p.print_sale_man_no == "1")
    numberLine += " 营业员：" + in.saleMan;
  out.push_back(numberLine);
  out.push_back(Format("金额：%0.2f  收银台号：%s", in.total, in.posId));
  if (in.showFoodCard) out.push_back("桌号:" + in.foodCardNo);
  if (p.pos_prn_gd_detail == "1") {
    const std::string rule = gfunc::StrPad("", len, "-", "1");
    out.push_back(rule);
    std::string caption = "品名";
    const std::string& v = p.pos_prn_itemname;
    // Anything but one of the listed single characters keeps the plain item name as caption.
    if (v.size() == 1) {
      if (v == "2" || v == "4" || v == "6") caption = "货号/品名";
      if (v == "3") caption = "货号";
      if (v == "5") caption = "货号/品名/单位";
      if (v == "7") caption = "英文名称";
    }
    caption = gfunc::PrintStrAlign(caption, item, "Left");
    std::string heading;
    // When the columns do not fit side by side, the caption gets a line of its own. At width 40
    // the default columns just fit on one line; at 32 the caption is put above the three amount
    // columns, which need 22.
    if (len < item + prc + qty + cnt) {
      out.push_back(caption);
    } else {
      heading = caption;
    }
    heading += gfunc::PrintStrAlign("单价", prc, "Right") +
               gfunc::PrintStrAlign("数量", qty, "Right") +
               gfunc::PrintStrAlign("小计", cnt, "Right");
    out.push_back(heading);
    int n = 0;
    for (const auto& line : in.lines) {
      // Row numbers start at 1, and one line may yield several printed rows.
      com::Lines rows = row(line, ++n);
      out.insert(out.end(), rows.begin(), rows.end());
    }
    out.push_back(rule);
  }
  return out;
}

// ---- The role ----

bool SaleHungBillImpl::CheckHungBill() {
  // The state is copied under the lock and judged outside it, so BillLock is not held while a
  // message is shown or the permission is checked.
  bool saleState = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    saleState = gvar::CurSaleData->CurSaleWay == "A" && gvar::CurSaleData->PosState == "PLU";
  }
  if (!saleState) {
    Pages->ShowMessage("当前状态，此功能键无效!");
    return false;
  }
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 8);
  // The reason for a refusal is shown here, which is why FunKeyGDJ answers a false with an empty
  // message.
  Pages->ShowMessage(g.granted ? "" : g.msg);
  return g.granted;
}

int SaleHungBillImpl::CheckOperIdHungFlow(const std::string& operId, const std::string&) {
  // The qualifier is needed: inside the class the bare name would find this two-argument member
  // instead of the package function.
  return sale::CheckOperIdHungFlow(operId);
}

ResultData SaleHungBillImpl::SetHungBillInfo() {
  // exchange returns the earlier value, so a second hold is turned away at once and does not wait
  // for the first.
  if (HungBillBusy.exchange(true)) return refuse("挂单处理中");
  // Placed after the test on purpose: a refused call must not clear the flag that belongs to the
  // hold still running. From here on each return resets it.
  struct Clear {
    ~Clear() { HungBillBusy = false; }
  } clear;
  SharedFuncs->WatchFunc("挂单");
  auto n = GetBillNum();
  if (!n.ok()) return refuse(Format("读取挂单数错误，%s", errorText(n.status())));
  // The till's own setting goes before the system-wide one.
  std::string limitText = gfunc::FindPosParam("gd_maxnumber")
                              .value_or(gfunc::FindSysParam("gd_maxnumber").value_or(""));
  // A limit that is missing, 0 or not a number means no limit. With 5, a hold goes through while 4
  // bills are held and is refused at 5. Recalled bills do not count, as GetBillNum leaves them
  // out.
  const int64_t limit = wholeNumber(limitText);
  if (limit > 0 && *n >= limit) return refuse("已经达到最大挂单数量限制，不能再挂单。");

  BillPtr held;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    // A copy, so that storing and printing work on one fixed state without keeping BillLock during
    // database and printer work.
    held = std::make_shared<SaleData>(*gvar::CurSaleData);
  }
  if (held->SaleList.empty()) return refuse("挂单数据为空");

  auto db = SaleDbHandle();
  if (!db.ok()) return refuse(Format("读取挂单数错误，%s", errorText(db.status())));
  std::string number;
  int64_t total = 0;  // cents
  Status saved = (*db)->Transaction([&](db::Conn& c) -> Status {
    auto rows = c.Query("select flow_no from t_rm_hungbill");
    if (!rows.ok()) return rows.status();
    // Drawn in the same transaction that writes the head, so the number is read and used as one
    // step.
    number = numberText(nextNumberAfter(*rows));
    logger::Trace("挂单号%s", number);
    logger::Info("单号[%s]保存挂单流水到sale.db开始", number);
    // Number and total are set anew inside the body, so running it again could not add the amounts
    // twice.
    total = 0;
    for (const auto& line : held->SaleList) {
      model::TRmHungflow row = hungRow(line, number);
      // Summed in whole cents to keep float errors out of the total: 0.10 and 0.20 become 30 and
      // print as 0.30.
      total += gfunc::Cents(line.SaleMoney);
      if (Status st = c.Insert(row); !st.ok()) return st;
    }
    logger::Info("单号[%s]保存挂单流水到sale.db结束", number);
    model::TRmHungbill head;
    head.FlowNo = number;
    // front() relies on the refusal of an empty bill above.
    head.CounterNo = held->SaleList.front().CounterNo;
    head.SaleMan = held->SaleMan;
    head.VipMode = held->VipSaleState ? "1" : "0";
    head.VipCardid = held->CurVipData.CardNo;
    head.VipSaleway = head.VipMode;
    head.VipDiscount = held->CurVipData.Discount;
    head.Iskz = "0";
    head.FoodCardno = held->FoodCardNo;
    head.ReturnSrcFlowNo = held->ReturnSrcFlowNo;
    head.OperDate = gfunc::CurrentTime();
    logger::Info("单号[%s]保存挂单主表到sale.db开始", number);
    if (Status st = c.Insert(head); !st.ok()) return st;
    logger::Info("单号[%s]保存挂单主表到sale.db结束", number);
    // A recalled bill held again is stored once: under its new number only.
    if (!held->TakenHoldNo.empty()) return DeleteHeldRows(c, held->TakenHoldNo);
    return Status();
  });
  // On failure the sale is not restarted, so the bill stays on screen; a recalled bill also keeps
  // its number and its mark.
  if (!saved.ok()) {
    logger::Error("保存挂单出错:%+v", WithStack(saved));
    RefreshGDNumbers();
    return refuse("保存挂单出错:" + errorText(saved));
  }
  if (!held->TakenHoldNo.empty()) {
    {
      // The work above ran on a copy, so the live bill is compared before it is changed. It must
      // no longer name a hold whose rows have just been deleted.
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurSaleData && gvar::CurSaleData->TakenHoldNo == held->TakenHoldNo)
        gvar::CurSaleData->TakenHoldNo.clear();
    }
    // The old number can be drawn again once its rows are gone. If the mark stayed, a later hold
    // under that number would be missing from list and count.
    ReleaseHold(held->TakenHoldNo);
  }
  // Checked only at the very end, so a failed count holds up neither the restart of the sale nor
  // the voucher.
  auto m = GetBillNum();
  iSaleCommon->restartSale(false);
  RefreshGDNumbers();
  auto p = gfunc::CurPrintParams.Load();
  if (p->pos_prn_gd == "1") {
    if (!com::PrinterConfigured(*p)) {
      Pages->ShowMessage("请先在设置-打印/钱箱-打印设置中选择设备型号/端口/打印驱动后再打印");
    } else {
      // Filled from the copy and not from the current bill, because restartSale has already run by
      // now.
      HoldVoucherInput in;
      in.number = number;
      in.time = gfunc::CurrentTime();
      in.saleMan = held->SaleMan;
      in.total = gfunc::FromCents(total);
      in.posId = held->SaleList.front().PosId;
      in.showFoodCard = gfunc::CurSaleParams.Load()->is_open_foodsale &&
                        gfunc::FindPosParam("is_print_foodsalecardno").value_or("") == "1";
      in.foodCardNo = held->FoodCardNo;
      in.lines = held->SaleList;
      com::ReceiptEnv env = com::CurrentReceiptEnv();
      com::MemberFacts facts;
      com::Composer composer(env, com::DbLookups(), facts, nullptr);
      printLines(HoldVoucher(in, *p, [&](const SaleFlow& line, int rowNo) {
        return composer.PrintAtOnceSaleRow(line, "", line.SaleMan, false, rowNo);
      }));
    }
  }
  if (!m.ok()) return refuse(errorText(m.status()));
  return gfunc::ApiFormat(Json(*m), "");
}

ResultData SaleHungBillImpl::DelHungBill(const std::string& flowNo) {
  // Pushes the counts on each way out, refusals included.
  struct Refresh {
    ~Refresh() { RefreshGDNumbers(); }
  } refresh;
  GrantResult g = SharedFuncs->PosCheckGrant(CurrentOperId(), 35);
  if (!g.granted) return refuse(g.msg);
  logger::Info("删除挂单%s", flowNo);
  auto n = GetBillNum();
  if (!n.ok()) {
    std::string text = "查询挂单数量出错：" + errorText(n.status());
    logger::Error("%+v", WithStack(Status::Error(text)));
    return refuse(text);
  }
  // Recalled bills are not counted, so with nothing else stored this refuses even though their
  // rows exist.
  if (*n <= 0) {
    logger::Error("%s", "当前无挂单数据");
    return refuse("当前无挂单数据");
  }
  auto db = SaleDbHandle();
  if (!db.ok()) return refuse(errorText(db.status()));
  // Carries the exact text out of the transaction. It stays empty when the error arises outside
  // the two deletes, and the status text is used instead. A number that matches no row deletes
  // nothing and is still answered with the count.
  std::string failure;
  Status st = (*db)->Transaction([&](db::Conn& c) -> Status {
    if (auto r = c.Exec("delete from t_rm_hungflow where flow_no=?", {flowNo}); !r.ok()) {
      failure = "删除挂单明细出错1：" + errorText(r.status());
      logger::Error("%s", failure);
      return Status::Error(failure);
    }
    if (auto r = c.Exec("delete from t_rm_hungbill where flow_no=?", {flowNo}); !r.ok()) {
      failure = "删除挂单主表出错1：" + errorText(r.status());
      logger::Error("%s", failure);
      return Status::Error(failure);
    }
    return Status();
  });
  if (!st.ok()) {
    logger::Error("删除挂单出错:%+v", WithStack(st));
    return refuse(failure.empty() ? errorText(st) : failure);
  }
  auto m = GetBillNum();
  if (!m.ok()) return refuse(errorText(m.status()));
  return ResultData{200, "", Json(*m)};
}

std::tuple<std::vector<model::GetHungBillRet>, int, bool> SaleHungBillImpl::GetHungBillInfo() {
  // Builds two things from the stored rows: the rounded list for the dialog, and the unrounded
  // heads and lines left in the bill's HungInfoList. SelectHungBillInfo picks only from the
  // latter, so a listing has to come before a recall. A false in the third place means the cashier
  // has already been told why.
  auto n = GetBillNum();
  if (!n.ok()) {
    Pages->ShowMessage("查询挂单数量出错：" + errorText(n.status()));
    return {{}, 0, false};
  }
  if (*n <= 0) {
    Pages->ShowMessage("当前无挂单数据");
    return {{}, *n, false};
  }
  auto heads = GetHungInfos();
  if (!heads.ok()) {
    Pages->ShowMessage("查询挂单主表数据出错：" + errorText(heads.status()));
    return {{}, *n, false};
  }
  auto s = gfunc::CurSaleParams.Load();
  const int amountDec = s->AmountDecimals, qtyDec = s->QtyDecimals;
  std::vector<model::GetHungBillRet> list;
  std::vector<model::HungInfo> kept;
  for (const auto& head : *heads) {
    std::string saleName = GetSalerName(head.SaleMan).second;
    auto lines = GetHungBillSaleRow(head.FlowNo, head.VipCardid);
    // One unreadable bill ends the whole listing; the list kept from an earlier call is then left
    // as it was.
    if (!lines.ok()) {
      Pages->ShowMessage("查询挂单明细数据出错：" + errorText(lines.status()));
      return {{}, *n, false};
    }
    model::GetHungBillRet ret;
    ret.Master.FlowNo = head.FlowNo;
    ret.Master.SaleMan = head.SaleMan;
    ret.Master.OperDate = head.OperDate;
    ret.Master.SaleName = saleName;
    // The head has no cashier, so the one of the first line stands for the whole bill.
    ret.Master.OperId = lines->empty() ? "" : lines->front().OperId;
    ret.Master.OperName = GetCashierName(ret.Master.OperId);
    for (const auto& l : *lines) {
      model::HungBillDetail d;
      d.FlowNo = l.FlowNo;
      d.ItemNo = l.ItemNo;
      d.ItemName = l.ItemName;
      d.PosSaleNumPoint = LineQtyDecimals(l.MeasureType, qtyDec);
      d.SaleQnty = gfunc::Round(l.SaleQnty, d.PosSaleNumPoint);
      d.SalePrice = gfunc::Round(l.SalePrice, kPriceDecimals);
      d.SourcePrice = gfunc::Round(l.SourcePrice, kPriceDecimals);
      // Worked out from the rounded quantity and price, so the amount agrees with the figures
      // shown beside it.
      d.SaleMoney = gfunc::Round(Times(d.SaleQnty, d.SalePrice), amountDec);
      // Keeps a source price of 0 out of the division and leaves the discount of a free line
      // unset.
      if (d.SourcePrice != 0 && d.SalePrice != 0) {
        // The discount is in tenths of the source price: 8.00 against 10.00 gives 8. Rounding
        // comes before the test, so with two decimals 99.99 against 100.00 turns from 9.999 into
        // 10 and is shown as 0, no discount.
        float dd = gfunc::Round(static_cast<float>(model::FloatAsDecimal(d.SalePrice) /
                                                   model::FloatAsDecimal(d.SourcePrice) * 10),
                                amountDec);
        d.Discount = dd >= 10 ? 0 : dd;
      }
      float pref = gfunc::Round(Times(static_cast<float>(model::FloatAsDecimal(d.SourcePrice) -
                                                         model::FloatAsDecimal(d.SalePrice)),
                                      d.SaleQnty),
                                amountDec);
      // A price raised above the source price would give a negative saving and counts as 0. For 3
      // pieces at 8 instead of 10 the saving is 6.
      d.PrefAmt = pref < 0 ? 0 : pref;
      // The totals add the rounded line amounts and are rounded after each step, so they match the
      // lines and float errors do not build up.
      ret.Master.PrefAmt = gfunc::Round(ret.Master.PrefAmt + d.PrefAmt, amountDec);
      ret.Master.SaleMoney = gfunc::Round(ret.Master.SaleMoney + d.SaleMoney, amountDec);
      ret.DetailList.push_back(d);
    }
    list.push_back(ret);
    model::HungInfo info;
    info.Hungbill = head;
    info.HungflowList = *lines;
    kept.push_back(std::move(info));
  }
  {
    // The lock is taken only for the swap; the database reads above run without it.
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    gvar::CurSaleData->HungInfoList = std::move(kept);
  }
  return {list, *n, true};
}

ResultData SaleHungBillImpl::SelectHungBillInfo(const std::string& flowNo) {
  SharedFuncs->WatchFunc("取单");
  // Declared before any lock guard, so on an early return BillLock is released first and the
  // refresh runs without it.
  struct Refresh {
    ~Refresh() { RefreshGDNumbers(); }
  } refresh;
  std::optional<model::HungInfo> picked;
  std::string billSaleMan;
  bool hadMember = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    if (bill.HungInfoList.empty()) return refuse("查询挂单信息出错");
    for (const auto& info : bill.HungInfoList) {
      if (info.Hungbill.FlowNo == flowNo) {
        // Copied, because the list may be replaced as soon as the lock is released.
        picked = info;
        break;
      }
    }
    billSaleMan = bill.SaleMan;
    hadMember = bill.VipSaleState;
  }
  if (!picked || picked->HungflowList.empty()) return refuse("查询挂单明细信息出错");
  std::vector<SaleFlow> lines = picked->HungflowList;
  const model::TRmHungbill& head = picked->Hungbill;
  auto s = gfunc::CurSaleParams.Load();

  // Stock: one check per item with its whole quantity, in the order the items first appear.
  std::vector<std::string> order;
  // The map sorts by item number, hence the separate vector that remembers the first appearance.
  std::map<std::string, SaleFlow> groups;
  for (const auto& l : lines) {
    auto it = groups.find(l.ItemNo);
    if (it == groups.end()) {
      order.push_back(l.ItemNo);
      groups.emplace(l.ItemNo, l);
    } else {
      // Two lines of 3 and 4 are checked as 7; with a stock of 5 each alone would have passed.
      it->second.SaleQnty += l.SaleQnty;
    }
  }
  for (const auto& item : order) {
    const SaleFlow& g = groups.at(item);
    // The check is the left operand and so runs for each item even when selling without stock is
    // allowed; the setting only decides whether a failure refuses the recall.
    if (!checkItemStockQtyKeyNum(g.SaleQnty, g, 0) && !s->pos_non_stock_sale)
      return refuse("库存校验失败");
  }

  // Salesperson: decided now, applied after the stored bill is taken.
  const std::string heldSaleMan = lines.front().SaleMan;
  bool keepCurrent = false;
  // Asked only when the setting is on and the two differ. Otherwise the salesperson of the held
  // bill applies.
  if (SysFlag("sale_man_diff") && billSaleMan != heldSaleMan) {
    keepCurrent =
        Pages->MsgBox(
            Format("挂单小票的营业员是[%s]，当前营业员是[%s]，\n请确认是否用当前营业员替换？",
                   heldSaleMan, billSaleMan),
            "Yes|No", "Yes") == "Yes";
  }
  if (keepCurrent) {
    for (auto& l : lines) l.SaleMan = billSaleMan;
  }

  // The lines carry the member's prices: while the member cannot be read the bill stays held;
  // a member the service no longer knows leaves the bill without them.
  std::optional<model::TRmVipInfo> member;
  bool memberGone = false;
  if (!head.VipCardid.empty()) {
    VipLookup found = Membership->GetVipInfo(head.VipCardid);
    if (found.Code == 200) {
      member = found.Member;
      // The discount of the time of the hold wins over the one the service reports now.
      member->Discount = head.VipDiscount;
    } else if (found.Unreached) {
      return refuse("会员信息读取失败,请稍后取单");
    } else {
      memberGone = true;
    }
  }
  if (s->pos_chk_stock_qty) {
    for (auto& l : lines) {
      auto [ok, comb] = iSaleCommon->getCombsplitInfo(l.ItemNo, "4");
      if (!ok.ok) continue;
      float stock = Queries->getItemStockQty(SharedFuncs->StockBranchNo(), comb.CombItemNo);
      // When the stock is kept under another item, it is converted by that item's quantity: a
      // stock of 2 with ItemQty 12 shows as 24. Items without such a relation were skipped above.
      l.StockNum = comb.CombItemNo != l.ItemNo ? stock * comb.ItemQty : stock;
    }
  }

  // The stored bill is taken, once, before its lines reach the bill; its rows stay stored.
  auto db = SaleDbHandle();
  if (!db.ok()) return refuse(errorText(db.status()));
  auto exists = (*db)->QueryValue("select count(1) from t_rm_hungbill where flow_no=?", {flowNo});
  if (!exists.ok()) {
    logger::Error("%s%+v", "查询挂单明细信息出错", WithStack(exists.status()));
    return refuse("查询挂单明细信息出错");
  }
  // The count comes first, so a bill deleted since the listing is never marked as taken. After
  // TakeHold succeeds there must be no return before TakenHoldNo is set below, or the number would
  // stay taken with no bill to show for it.
  if (wholeNumber(db::ValueText(*exists)) == 0 || !TakeHold(flowNo)) {
    logger::Error("%s%+v", "查询挂单明细信息出错",
                  WithStack(Status::Error("held bill " + flowNo + " is gone or taken")));
    return refuse("查询挂单明细信息出错");
  }
  logger::Info("取单[%s],挂单数据保留到本单保存、重新挂单或取消", flowNo);

  if (hadMember) Pages->CallUIFunc("EmptyVip", "CallCommonFunc", Json(""), false);
  {
    std::lock_guard lock(gvar::BillLock);
    auto& bill = *gvar::CurSaleData;
    if (hadMember) {
      // Without this reset, a held bill without a member would inherit the one of the bill before
      // it.
      bill.CurVipData = model::TRmVipInfo{};
      bill.VipSaleState = false;
    }
    if (!keepCurrent) bill.SaleMan = heldSaleMan;
    bill.FoodCardNo = head.FoodCardno;
    bill.ReturnSrcFlowNo = head.ReturnSrcFlowNo;
    if (member) {
      bill.CurVipData = *member;
      bill.VipSaleState = true;
    }
    bill.SaleList = lines;
    // One listing serves one recall; the next one needs a fresh list.
    bill.HungInfoList.clear();
    // A bill emptied after an earlier recall lets that held bill go back to the list.
    if (!bill.TakenHoldNo.empty() && bill.TakenHoldNo != flowNo) ReleaseHold(bill.TakenHoldNo);
    // Ties the stored rows to the bill on screen: SetHungBillInfo reads this number to delete the
    // old rows together with its next write.
    bill.TakenHoldNo = flowNo;
  }
  if (!keepCurrent) iSaleCommon->setSaleMan();
  if (memberGone) {
    iSaleCommon->VipPriceShow(SaleFlow{}, false);
    Pages->ShowMessage(Format("会员[%s]已不存在,本单按非会员价格取单", head.VipCardid));
  }
  if (member) {
    Membership->InputVip(*member);
    // The member's coupons are read again; the page is told once they are known.
    Spawn([card = member->CardNo] {
      // Runs apart from the recall, so it captures the card number by value; the local member may
      // be gone by then. The page is told again only if KeepMemberCoupons hands back a member.
      auto coupons = Membership->GetVipCouponList(card);
      if (auto kept = KeepMemberCoupons(&gvar::CurSaleData, card, coupons))
        Membership->InputVip(*kept);
    });
  }
  auto p = gfunc::CurPrintParams.Load();
  if (p->pos_prn_atonce == "1" && p->pos_prn_gd == "1") {
    // Bill and payment are copied first, so the printer is not waited for under BillLock.
    BillPtr bill = CopyCurrentBill();
    model::PayData pay;
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurPayData) pay = *gvar::CurPayData;
    }
    com::ReceiptEnv env = com::CurrentReceiptEnv();
    com::MemberFacts facts;
    com::Composer composer(env, com::DbLookups(), facts, nullptr);
    com::Lines out = composer.PrintHeader(*bill, pay);
    int n = 0;
    for (const auto& l : bill->SaleList) {
      com::Lines rows = composer.PrintAtOnceSaleRow(l, "", l.SaleMan, false, ++n);
      out.insert(out.end(), rows.begin(), rows.end());
    }
    printLines(out);
  }
  auto m = GetBillNum();
  if (!m.ok()) return refuse(errorText(m.status()));
  return gfunc::ApiFormat(Json(*m), "");
}

// ---- The key and the count ticker ----

ResultData SaleCommonImpl::FunKeyGDJ() {
  // One key with two uses: a bill with lines is held, an empty one opens the list of held bills
  // for a recall.
  bool hasLines = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    if (gvar::PayPayData && !gvar::PayPayData->PayFinished)
      return refuse("上一单正在扣款，此功能键无效!");
  }
  iSaleCommon->CloseOther();
  if (!iSaleHungBill->CheckHungBill()) return refuse("");
  {
    // Locked anew, because CloseOther and the permission check ran without the lock and the lines
    // are judged as they are now.
    std::lock_guard lock(gvar::BillLock);
    hasLines = !gvar::CurSaleData->SaleList.empty();
  }
  ResultData result;
  if (hasLines) {
    result = iSaleHungBill->SetHungBillInfo();
  } else {
    auto [list, count, ok] = iSaleHungBill->GetHungBillInfo();
    if (!ok) return refuse("");
    model::HungInfoRet payload;
    payload.HungInfoList = list;
    payload.BillNum = count;
    PageAnswer a = Pages->CallUIFunc("gdj", "CallFunc", model::ToJson(payload), true);
    if (a.Code != 200) {
      logger::Error("调用取单界面出错!%+v", WithStack(Status::Error("调用取单界面出错")));
      return refuse("");
    }
    auto answer = DecodeAnswer<model::SelectHungBillReq>(a.Data);
    if (answer.DialogResult != "OK") {
      Pages->ShowMessage("取消取单!");
      return refuse("");
    }
    result = iSaleHungBill->SelectHungBillInfo(answer.HungInfoFlow);
  }
  // Hold and recall both change the bill, so both end in new totals followed by a redraw. If
  // either step fails, the answer still carries the count.
  if (result.Code != 200) return result;
  if (Outcome t = setTotalAmt(); !t.ok) return ResultData{400, t.msg, result.Data};
  if (Outcome r = refreshSaleData(); !r.ok) return ResultData{400, r.msg, result.Data};
  return ResultData{200, "", result.Data};
}

namespace {

// The count ticker: one thread for the run, stopped by StopOrderTicker or at program end.
class OrderTicker {
 public:
  void Start() {
    // Only the first call starts the thread, so a stopped ticker cannot be started again. If Stop
    // came first, the thread finds stop_ set and ends without a refresh.
    std::call_once(started_, [this] {
      ++starts_;
      // Under the lock Stop joins with: a stop on another thread sees the thread or none.
      std::lock_guard join(joinMu_);
      thread_ = std::thread([this] { run(); });
    });
  }
  void Stop() {
    {
      // Set under the mutex of the wait, so the change cannot fall between the thread's test and
      // its going to sleep, where the notification would be lost.
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    // Joined after mu_ is released, since the thread needs it to finish; a refresh under way is
    // waited for. The joinable test lets Stop run twice, once by call and once from the
    // destructor.
    std::lock_guard join(joinMu_);
    if (thread_.joinable()) thread_.join();
  }
  int Starts() const { return starts_; }
  ~OrderTicker() { Stop(); }

 private:
  void run() {
    std::unique_lock lock(mu_);
    // wait_for gives the value of the predicate: false after 30 seconds without a stop, which
    // leads to a refresh, true as soon as stop_ is set. The first refresh therefore comes 30
    // seconds after the start.
    while (!cv_.wait_for(lock, std::chrono::seconds(30), [this] { return stop_; })) {
      // Released during the refresh, so Stop can set its flag while database and service are being
      // read.
      lock.unlock();
      if (SharedFuncs) SharedFuncs->CatchPanic(0, [] { RefreshGDNumbers(); });
      lock.lock();
    }
  }
  std::once_flag started_;
  std::atomic<int> starts_{0};
  // mu_ guards stop_, joinMu_ guards thread_.
  std::mutex mu_, joinMu_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread thread_;
};

OrderTicker& ticker() {
  // Built on first use and destroyed at program end, where the destructor joins the thread;
  // destroying a std::thread that is still joinable would end the program abruptly.
  static OrderTicker t;
  return t;
}

}  // namespace

void SaleCommonImpl::RefreshOrderNumbers() { ticker().Start(); }

void StopOrderTicker() { ticker().Stop(); }

// Gives 0 or 1, as the thread is started at most once; asking does not start it.
int OrderTickerStarts() { return ticker().Starts(); }

}  // namespace zavropos::sale
