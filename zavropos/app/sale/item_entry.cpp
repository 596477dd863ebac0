// Item entry: one typed, scanned or chosen code through the fixed pipeline of checks, look-ups,
// prices and dialogs to a line of the current bill; the sale flags, the append, renumbering and
// merging of lines, the promotion passes and the key "qt".
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "zavropos/app/common/gfunc/dates.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/bill_logic.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

// Characters of a UTF-8 text.
size_t characters(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Writes "PLU END" when the pipeline leaves, unless told not to.
struct EndLog {
  bool on = true;
  ~EndLog() {
    if (on) logger::Info("%s", "PLU END");
  }
};

// The bill fields the pipeline reads, copied at one moment.
struct BillView {
  std::string way, posState, returnMemo, cardId;
  bool bySheet = false, tendReturn = false, hasLines = false;
  std::vector<model::TRmTendVipInfo> tendList;
};

BillView viewBill() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  const auto& b = *gvar::CurSaleData;
  return {b.CurSaleWay,      b.PosState,          b.ReturnMemo,        b.CurVipData.CardId,
          b.IsReturnBySheet, b.IsTendReturnState, !b.SaleList.empty(), b.VipSaleTendList};
}

// One code on its way to a line of the bill: the stages of item entry and what they share. A
// stage that ends the entry gives its answer; the others leave it to the next.
class Entry {
 public:
  explicit Entry(std::string code) : code_(std::move(code)), s_(gfunc::CurSaleParams.Load()) {}
  ResultData Run();

 private:
  using Stop = std::optional<ResultData>;
  enum class Look { Found, NotFound, Failed };

  ResultData refuse(std::string msg) {
    res_.Code = 400;
    res_.Msg = std::move(msg);
    res_.Data = 0;
    return res_;
  }
  // Parses `c`, confirms a scale code and looks its item up; `round` names the search in the
  // failure texts.
  Look look(const std::string& c, const std::string& round);
  // A code no search found: the notice (or the offer to create the item, and its entry).
  ResultData unknownItem(const std::string& c);

  // The state checks, the stop of a micro-order paid online and the downloaded branch prices.
  Stop checkState();
  // The item of the code: looked up, else found by the fuzzy or the mnemonic search.
  Stop findItem();
  // The sale flag, the line's entry fields, a deposit entry and a member's project items.
  Stop takeEntryFields();
  // The quantity and price of a scale code, the member's last price, the stock shown and the
  // weight or quantity asked for.
  Stop priceAndQuantity();
  // The checks of the finished line before it joins the bill.
  Stop checkLine();
  // The amounts, the append with the per-line promotions, the merge and the refresh.
  void appendLine();
  // The AI recognition learns which item was sold.
  void learn();

  std::string code_;
  decltype(gfunc::CurSaleParams.Load()) s_;
  std::string branchNo_;
  EndLog endLog_;
  ResultData res_{400, "", 0};
  BarCodeResult parsed_;
  SaleFlow line_;
  std::string failure_;
  BillView bill_;
  float projectPrice_ = 0;
};

Entry::Look Entry::look(const std::string& c, const std::string& round) {
  auto [po, pr] = iSaleCommon->parseBarcode(c);
  if (!po.ok) {
    failure_ = round.empty() ? "电子秤条码输入有误,请重新输入!" : "生鲜条码解析出错" + round + "!";
    return Look::Failed;
  }
  parsed_ = pr;
  if (parsed_.IsFreshCode && !iSaleCommon->checkBarCodeResult(parsed_).ok) {
    failure_ = "检查生鲜条码解析结果出错" + round + "!";
    return Look::Failed;
  }
  auto [lo, found] =
      iSaleCommon->getSaleflowByItemNo(branchNo_, parsed_.IsFreshCode ? parsed_.ItemNo : c);
  if (!lo.ok) {
    failure_ = "查找商品信息出错" + round + "!";
    return Look::Failed;
  }
  line_ = std::move(found);
  return line_.ItemNo.empty() ? Look::NotFound : Look::Found;
}

ResultData Entry::unknownItem(const std::string& c) {
  endLog_.on = false;
  res_.Code = 200;
  res_.Msg = "";
  if (s_->isscan_fail_voice) Display->PlayPay("商品不存在", 0);
  auto [created, msg] = iSaleGood->itemNotExistTips(c);
  if (created) return iSaleGood->plu(c);
  res_.Msg = msg;
  return res_;
}

Entry::Stop Entry::checkState() {
  // State checks and the stop of a micro-order paid online.
  if (Outcome st = iSaleGood->checkSaleStatus(code_); !st.ok) return refuse(st.msg);
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    if (gvar::CurSaleData->IsWNew && gvar::CurPayData->IsWPayed && s_->pos_w_ChangeAmt)
      return refuse("");
  }

  // Branch prices must have been downloaded.
  branchNo_ = gvar::CurBranchNo.Get();
  if (Outcome bp = iSaleCommon->branchPriceExistsData(branchNo_); !bp.ok) return refuse(bp.msg);
  return std::nullopt;
}

Entry::Stop Entry::findItem() {
  Look found = look(code_, "");
  if (found == Look::Failed) return refuse(failure_);
  if (found == Look::NotFound) {
    if (s_->pos_query_item) return unknownItem(code_);
    auto [fo, matches] = iSaleCommon->getItemNoLikeCode(branchNo_, code_, 2);
    if (!fo.ok) return refuse("模糊查询商品信息出错!");
    if (!matches.empty()) {
      if (characters(code_) == 1) return refuse("请输入两位及两位以上编码进行检索!");
      if (matches.size() == 1) {
        if (matches[0] == code_) return refuse("商品无效，请重新输入!");
        code_ = matches[0];
        found = look(code_, "2");
      } else {
        res_.Code = 200;
        res_.Msg = "";
        iSaleCommon->ItemQuery(code_);
        return res_;
      }
    } else if (!s_->pos_zjm_input) {
      return unknownItem(code_);
    } else {
      auto [zo, items] = iSaleCommon->getItemByZJM(code_, 20);
      if (!zo.ok) return refuse(zo.msg);
      if (items.empty()) return unknownItem(code_);
      if (items.size() == 1) {
        code_ = Trim(items[0].ItemNo);
      } else if (characters(code_) == 1) {
        return refuse("请输入两位及两位以上编码进行检索!");
      } else {
        SelectItemParam choice{items};
        PageAnswer a = Pages->CallUIFunc("ZJMSelectItem", "CallFunc", model::ToJson(choice), true);
        if (a.Code != 200) {
          logger::Error("调用商品选择界面出错:%+v", a.Msg);
          return refuse("调用商品选择界面出错!");
        }
        auto chosen = DecodeAnswer<SelectItemResult>(a.Data);
        if (chosen.DialogResult != "OK" || chosen.ItemNo.empty()) return refuse("取消输入!");
        code_ = chosen.ItemNo;
      }
      found = look(code_, "3");
    }
    if (found == Look::Failed) return refuse(failure_);
    if (found == Look::NotFound) return unknownItem(code_);
  }
  return std::nullopt;
}

Entry::Stop Entry::takeEntryFields() {
  // The sale flag.
  if (!iSaleGood->checkItemSaleFlag(line_)) return refuse("");

  // The line's entry fields.
  bill_ = viewBill();
  line_.SaleQnty = parsed_.ItemQnty;
  line_.IsFreshItem = parsed_.IsFreshCode;
  line_.BarcodeStr = parsed_.Input;
  if (parsed_.IsFreshCode && parsed_.Input.size() == 18) line_.BarcodeType = parsed_.BarcodeType;
  line_.SellWay = bill_.way;
  line_.OperId = CurrentOperId();
  line_.OperDate =
      gfunc::DateTimeText(s_->pos_open_defdatetime ? gfunc::GetDefDateTime() : os::Now());
  line_.PosId = gvar::CurPosNo.Get();
  if (bill_.way == "B") line_.Memo = bill_.returnMemo;

  // A pending deposit entry makes this line a deposit line, or refuses it.
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& b = *gvar::CurSaleData;
    if (b.IsJCItemNo) {
      const bool ok = line_.CombineSta == "0";
      b.IsJCItemNo = false;
      b.NotJcItemMsg = ok ? "" : "此商品不能寄存";
      if (!ok) return refuse("");
      line_.IsJC = true;
    }
  }

  // A return of a member's prepaid project items.
  if (bill_.way == "B" && bill_.tendReturn) {
    auto it = std::find_if(bill_.tendList.begin(), bill_.tendList.end(),
                           [&](const auto& t) { return t.ItemNo == line_.ItemNo; });
    if (it == bill_.tendList.end()) return refuse("该商品不是会员的项目储值商品");
    projectPrice_ = it->SalePrice;
  }
  return std::nullopt;
}

Entry::Stop Entry::priceAndQuantity() {
  // Quantity (and price) of a scale code.
  if (parsed_.IsFreshCode || code_.size() == 18) {
    Outcome f = iSaleGood->checkFreshData(line_, parsed_);
    res_.Msg = f.msg;
    if (!f.ok) return refuse(f.msg);
  }

  // A decoded price far from the item's price is confirmed.
  if (parsed_.IsFreshCode && PosFlag("cbbarcodeprice")) {
    const float n = gfunc::ToFloat32(gfunc::FindPosParam("numbarcode").value_or("0"));
    if (n > 0) {
      const double price = model::FloatAsDecimal(line_.SalePrice);
      const double source = model::FloatAsDecimal(line_.SourcePrice);
      const double low = source / (1 + n), high = (1 + n) * source;
      auto atPrice = [](double v) { return std::llround(v * 10000.0); };
      if (atPrice(price) <= atPrice(low) || atPrice(price) >= atPrice(high)) {
        logger::Info("商品：%s, 条码为：%s, 解析出来的价格为%.2f", line_.ItemNo, code_,
                     line_.SalePrice);
        if (Pages->MsgBox(Format("商品[%s]解析的价格为%.2f与原价%.2f相差过大,是否继续？",
                                 line_.ItemNo, line_.SalePrice, line_.SourcePrice),
                          "Yes|No", "No") == "No") {
          return refuse("");
        }
      }
    }
  }

  // The member's last price.
  if (!parsed_.IsFreshCode && s_->get_last_vipprice && s_->sum_item && gvar::IsOnline &&
      bill_.posState == "PLU" && bill_.way == "A" && !bill_.cardId.empty()) {
    Outcome lp = iSaleGood->checkLastVipPrice(line_, bill_.cardId);
    res_.Msg = lp.msg;
    if (!lp.ok) return refuse(lp.msg);
  }

  // The stock shown on the line.
  if (s_->display_stockqty &&
      (!s_->pos_chk_stock_qty || (!s_->pos_non_stock_alert && s_->pos_non_stock_sale))) {
    auto [co, parent] = iSaleCommon->getCombsplitInfo(line_.ItemNo, "4");
    if (!co.ok) return refuse(co.msg);
    float stock = Queries->getItemStockQty(SharedFuncs->StockBranchNo(), parent.CombItemNo);
    if (parent.CombItemNo != line_.ItemNo) stock = Times(stock, parent.ItemQty);
    line_.StockNum = stock;
  }

  // The weight of a weighed item entered by code, or the quantity dialog.
  const bool saleOrReturn = bill_.way == "A" || bill_.way == "B";
  if (!parsed_.IsFreshCode && line_.MeasureType == "1" && saleOrReturn) {
    if (Outcome w = iSaleGood->setWeightData(line_); !w.ok) return refuse(w.msg);
  } else if (s_->pos_show_num_notweight && line_.MeasureType == "0" && saleOrReturn) {
    GoodsDetailResp req = DetailPayload(line_, "plu", false);
    req.MeasureType = "";
    req.Price = gfunc::RoundToDecimalPlace(line_.SalePrice, s_->QtyDecimals);
    req.Amount =
        gfunc::RoundToDecimalPlace(Times(line_.SalePrice, line_.SaleQnty), s_->QtyDecimals);
    req.PosSaleNumPoint = s_->pos_no_input_dec ? 0 : s_->QtyDecimals;
    PageAnswer a = Pages->CallUIFunc("num", "CallFunc", model::ToJson(req), true);
    if (a.Code != 200) {
      logger::Error("打开数量输入界面出错:%+v", a.Msg);
      return refuse(a.Msg);
    }
    auto answer = DecodeAnswer<SaveDetailReq>(a.Data);
    if (answer.DialogResult != "OK") return refuse("");
    const float maxQty = static_cast<float>(s_->pos_max_sale_qty);
    if (answer.Number < 0.001f || answer.Number >= maxQty)
      return refuse(Format("请正确输入数量值(0.001 - %.3f)", maxQty));
    line_.SaleQnty = answer.Number;
  }
  return std::nullopt;
}

Entry::Stop Entry::checkLine() {
  // Combination, return by bill, zero price, salesperson, catering, stock, serial.
  if (!iSaleGood->checkCombineSta(line_)) return refuse("");
  if (bill_.way == "B" && bill_.bySheet) {
    if (Outcome r = iSaleGood->checkReturnBySheet(line_); !r.ok) return refuse(r.msg);
  }
  if (Outcome z = iSaleGood->checkZeroSalePrice(line_); !z.ok) return refuse(z.msg);
  if (Outcome m = iSaleGood->checkSaleMan(line_); !m.ok) return refuse(m.msg);
  if (s_->is_open_foodsale && !s_->foodsalestyle && !(bill_.way == "B" && bill_.bySheet) &&
      !viewBill().hasLines) {
    if (Outcome f = iSaleGood->checkFoodSale(line_); !f.ok) return refuse(f.msg);
  }
  if (Outcome st = iSaleGood->checkStockQty(line_); !st.ok) return refuse(st.msg);
  if (Outcome sn = iSaleGood->checkItemSnNo(line_); !sn.ok) return refuse(sn.msg);
  return std::nullopt;
}

void Entry::appendLine() {
  // Amounts, the append and the per-line promotions.
  // An amount typed in the zero-price dialog is the line's amount, not price x quantity again.
  line_.SaleMoney = line_.TypedMoney != 0
                        ? line_.TypedMoney
                        : iSaleCommon->saleMoneyHandel(Times(line_.SalePrice, line_.SaleQnty));
  line_.SourceMoney = line_.TypedMoney != 0
                          ? line_.TypedMoney
                          : gfunc::Round(Times(line_.SourcePrice, line_.SaleQnty), 2);
  line_.TypedMoney = 0;  // used once: later changes of the line price it again
  line_.PrefAmt = SavingOf(line_.SourceMoney, line_.SaleMoney);
  const bool code18 = parsed_.IsFreshCode && parsed_.BarcodeType == 3;
  const bool barcodePrice = s_->pos_plu18_apply_barcode_price && code18;
  if (barcodePrice) {
    line_.Plu18Price = true;
    line_.SourcePrice = line_.SalePrice;
    line_.PrefAmt = 0;
    line_.SourceMoney = line_.SaleMoney;
  }
  iSaleGood->appendToSaleList(line_);
  res_.Data = projectPrice_;
  if (!barcodePrice) {
    if (code18 && line_.SalePrice > line_.SourcePrice && line_.SourcePrice > 0) {
      line_.SalePrice = line_.SourcePrice;
      line_.SaleMoney = line_.SourceMoney;
    }
    BillPtr current;
    {
      std::lock_guard lock(gvar::BillLock);
      current = gvar::CurSaleData;
    }
    BillPtr after = iSaleGood->execPromotion(line_, current);
    {
      std::lock_guard lock(gvar::BillLock);
      // A bill replaced meanwhile (a payment finished on its own task) keeps its place.
      if (gvar::CurSaleData == current && after) gvar::CurSaleData = after;
    }
  }

  // Merge and refresh.
  iSaleGood->combineSaleFlow(line_, parsed_);
  Outcome r = Refresh();
  res_.Code = r.ok ? 200 : 400;
  res_.Msg = r.msg;
}

void Entry::learn() {
  // The AI recognition learns which item was sold.
  // On a task of its own: a silent recognition program must not hold the scan's answer up, and
  // its answer only feeds the failure message.
  if (Ai->Enabled() && Ai->Initialised() && bill_.way == "A" && !Ai->LastRecognition().empty()) {
    Spawn([no = line_.ItemNo, name = line_.ItemName, weighed = line_.MeasureType != "1"] {
      ResultData mark = Ai->AiMark(4, no, name, weighed);
      if (mark.Code != 200) Pages->ShowMessage("学习失败:" + mark.Msg);
    });
  }
}

ResultData Entry::Run() {
  if (Stop r = checkState()) return *r;
  if (Stop r = findItem()) return *r;
  if (Stop r = takeEntryFields()) return *r;
  if (Stop r = priceAndQuantity()) return *r;
  if (Stop r = checkLine()) return *r;
  appendLine();
  learn();
  res_.Data = projectPrice_;
  return res_;
}

}  // namespace

ResultData SaleGoodImpl::plu(const std::string& input) {
  if (!input.empty())
    logger::Info("PLU:%s", LooksLikePaymentOrMemberCode(input) ? MaskCode(input) : input);
  return Entry(input).Run();
}

Outcome SaleGoodImpl::checkSaleStatus(std::string& code) {
  if (code.empty()) return Outcome::Fail("输入内容不能为空");
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  if (gvar::CurSaleData->PosState != "PLU") return Outcome::Fail("当前状态，此功能键无效");
  if (code == gvar::CurSaleData->TempVipCode) return Outcome::Fail("输入内容是电子会员码");
  return Outcome::Ok();
}

bool SaleGoodImpl::checkItemSaleFlag(const SaleFlow& line) {
  std::string way;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    way = gvar::CurSaleData->CurSaleWay;
  }
  if (way.size() != 1) return true;
  if (way == "A") {
    if (line.ItemSaleFlag == "1") {
      Pages->MsgBox(Format("商品[%s]已设定为不允许销售!", line.ItemNo), "OK", "OK");
      return false;
    }
    if (line.ItemSaleFlag == "2") {
      Pages->MsgBox(Format("商品[%s]已淘汰，不允许销售!", line.ItemNo), "OK", "OK");
      return false;
    }
    return true;
  }
  if (way == "B" && line.ItemSaleFlag == "2" && !gfunc::CurSaleParams.Load()->pos_rtn_wash) {
    Pages->ShowMessage(
        Format("商品[%s]为淘汰商品,不能退货!\r\n注:后台的销售设置可关闭本选项!", line.ItemName));
    return false;
  }
  return true;
}

Outcome SaleGoodImpl::combineSaleFlow(const SaleFlow&, const BarCodeResult&) {
  auto s = gfunc::CurSaleParams.Load();
  if (!s->sum_item) return Outcome::Ok();
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  auto& bill = *gvar::CurSaleData;
  if (bill.IsReturnBySheet || bill.SaleList.size() <= 1) return Outcome::Ok();
  ISaleCommon* common = iSaleCommon.Get();
  MergeEqualLines(bill, s->pos_no_add_weight,
                  [common](double amount) { return common->saleMoneyHandel(amount); });
  return Outcome::Ok();
}

Outcome SaleGoodImpl::appendToSaleList(const SaleFlow& line) {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  AppendLine(*gvar::CurSaleData, line);
  return Outcome::Ok();
}

void SaleGoodImpl::resetSaleFlowId() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  RenumberLines(gvar::CurSaleData->SaleList);
}

namespace {

// The record of a pass over `bill`, its lines, sale way, member and return-by-bill flag; the
// caller holds BillLock.
model::PromCalculateParam promotionParam(const model::SaleData& bill) {
  model::PromCalculateParam p;
  p.CalcMode = "1";
  p.CurSaleWay = bill.CurSaleWay;
  p.VipSaleState = bill.VipSaleState;
  p.CurVipData = bill.CurVipData;
  p.IsReturnBySheet = bill.IsReturnBySheet;
  // Room for the lines entered next, so their append does not move the whole bill.
  p.FlowList.reserve(bill.SaleList.size() + 16);
  p.FlowList = bill.SaleList;
  return p;
}

}  // namespace

BillPtr SaleGoodImpl::execPromotion(const SaleFlow& line, BillPtr bill) {
  if (!bill) return bill;
  bill = iSaleGood->SetVipPrice(line, true, bill);
  // The pass takes the bill's own lines and gives them back, all under BillLock: a scan copies
  // no line of a long bill, and no other task sees the bill while its lines are away. The pass
  // waits for nothing (no page, no device), so the lock is held only for its computation.
  std::lock_guard lock(gvar::BillLock);
  model::PromCalculateParam param;
  param.CalcMode = "1";
  param.CurSaleWay = bill->CurSaleWay;
  param.VipSaleState = bill->VipSaleState;
  param.CurVipData = bill->CurVipData;
  param.IsReturnBySheet = bill->IsReturnBySheet;
  param.FlowList = std::move(bill->SaleList);
  param.CurFlow = line;
  param = Promotions->PromCalculateSale(std::move(param));
  bill->SaleList = std::move(param.FlowList);
  return bill;
}

Outcome SaleGoodImpl::execPromotionTOT() {
  BillPtr bill;
  std::vector<SaleFlow> fresh;
  model::PromCalculateParam param;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    bill = gvar::CurSaleData;
    fresh = bill->BackupSaleList;
    param = promotionParam(*bill);
  }
  param = Promotions->PromCalculateTot(std::move(param));
  {
    std::lock_guard lock(gvar::BillLock);
    bill->SaleList = std::move(param.FlowList);
    bill->BackupSaleList = std::move(fresh);
  }
  return Outcome::Ok();
}

ResultData SaleGoodImpl::showOther() {
  PageAnswer a = Pages->CallUIFunc("qt", "CallFunc", Json(""), false);
  ResultData res{200, "", nullptr};
  if (a.Code != 200) {
    logger::Error("打开其他界面出错:%+v", a.Msg);
    res = ResultData{400, a.Msg, nullptr};
  }
  Spawn([] { GuideStep("GuideOther", "guide_other"); });
  return res;
}

}  // namespace zavropos::sale
