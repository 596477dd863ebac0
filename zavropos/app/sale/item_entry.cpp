// Item entry: one typed, scanned or chosen code through the fixed pipeline of checks, look-ups,
// prices and dialogs to a line of the current bill; the sale flags, the append, renumbering and
// merging of lines, the promotion passes and the key "qt".
#include <mutex>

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

}  // namespace

ResultData SaleGoodImpl::plu(const std::string& input) {
  std::string code = input;
  if (!code.empty())
    logger::Info("PLU:%s", LooksLikePaymentOrMemberCode(code) ? MaskCode(code) : code);
  EndLog endLog;
  ResultData res{400, "", 0};
  auto refuse = [&](std::string msg) {
    res.Code = 400;
    res.Msg = std::move(msg);
    res.Data = 0;
    return res;
  };
  auto s = gfunc::CurSaleParams.Load();

  // 2, 3: state checks and the stop of a micro-order paid online.
  if (Outcome st = iSaleGood->checkSaleStatus(code); !st.ok) return refuse(st.msg);
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    if (gvar::CurSaleData->IsWNew && gvar::CurPayData->IsWPayed && s->pos_w_ChangeAmt)
      return refuse("");
  }

  // 4: branch prices must have been downloaded.
  const std::string branchNo = gvar::CurBranchNo.Get();
  if (Outcome bp = iSaleCommon->branchPriceExistsData(branchNo); !bp.ok) return refuse(bp.msg);

  // 5, 6: parse, confirm a scale code, look the item up; the searches for an unknown code.
  BarCodeResult parsed;
  SaleFlow line;
  std::string failure;
  enum class Look { Found, NotFound, Failed };
  auto look = [&](const std::string& c, const std::string& round) {
    auto [po, pr] = iSaleCommon->parseBarcode(c);
    if (!po.ok) {
      failure = round.empty() ? "电子秤条码输入有误,请重新输入!" : "生鲜条码解析出错" + round + "!";
      return Look::Failed;
    }
    parsed = pr;
    if (parsed.IsFreshCode && !iSaleCommon->checkBarCodeResult(parsed).ok) {
      failure = "检查生鲜条码解析结果出错" + round + "!";
      return Look::Failed;
    }
    auto [lo, found] =
        iSaleCommon->getSaleflowByItemNo(branchNo, parsed.IsFreshCode ? parsed.ItemNo : c);
    if (!lo.ok) {
      failure = "查找商品信息出错" + round + "!";
      return Look::Failed;
    }
    line = std::move(found);
    return line.ItemNo.empty() ? Look::NotFound : Look::Found;
  };
  auto unknownItem = [&](const std::string& c) {
    endLog.on = false;
    res.Code = 200;
    res.Msg = "";
    if (s->isscan_fail_voice) Display->PlayPay("商品不存在", 0);
    auto [created, msg] = iSaleGood->itemNotExistTips(c);
    if (created) return iSaleGood->plu(c);
    res.Msg = msg;
    return res;
  };

  Look found = look(code, "");
  if (found == Look::Failed) return refuse(failure);
  if (found == Look::NotFound) {
    if (s->pos_query_item) return unknownItem(code);
    auto [fo, matches] = iSaleCommon->getItemNoLikeCode(branchNo, code, 2);
    if (!fo.ok) return refuse("模糊查询商品信息出错!");
    if (!matches.empty()) {
      if (characters(code) == 1) return refuse("请输入两位及两位以上编码进行检索!");
      if (matches.size() == 1) {
        if (matches[0] == code) return refuse("商品无效，请重新输入!");
        code = matches[0];
        found = look(code, "2");
      } else {
        res.Code = 200;
        res.Msg = "";
        iSaleCommon->ItemQuery(code);
        return res;
      }
    } else if (!s->pos_zjm_input) {
      return unknownItem(code);
    } else {
      auto [zo, items] = iSaleCommon->getItemByZJM(code, 20);
      if (!zo.ok) return refuse(zo.msg);
      if (items.empty()) return unknownItem(code);
      if (items.size() == 1) {
        code = Trim(items[0].ItemNo);
      } else if (characters(code) == 1) {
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
        code = chosen.ItemNo;
      }
      found = look(code, "3");
    }
    if (found == Look::Failed) return refuse(failure);
    if (found == Look::NotFound) return unknownItem(code);
  }

  // 8: sale flag.
  if (!iSaleGood->checkItemSaleFlag(line)) return refuse("");

  // 9: the line's entry fields.
  BillView bill = viewBill();
  line.SaleQnty = parsed.ItemQnty;
  line.IsFreshItem = parsed.IsFreshCode;
  line.BarcodeStr = parsed.Input;
  if (parsed.IsFreshCode && parsed.Input.size() == 18) line.BarcodeType = parsed.BarcodeType;
  line.SellWay = bill.way;
  line.OperId = CurrentOperId();
  line.OperDate =
      gfunc::DateTimeText(s->pos_open_defdatetime ? gfunc::GetDefDateTime() : os::Now());
  line.PosId = gvar::CurPosNo.Get();
  if (bill.way == "B") line.Memo = bill.returnMemo;

  // 10: a pending deposit entry makes this line a deposit line, or refuses it.
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& b = *gvar::CurSaleData;
    if (b.IsJCItemNo) {
      const bool ok = line.CombineSta == "0";
      b.IsJCItemNo = false;
      b.NotJcItemMsg = ok ? "" : "此商品不能寄存";
      if (!ok) return refuse("");
      line.IsJC = true;
    }
  }

  // 11: a return of a member's prepaid project items.
  float projectPrice = 0;
  if (bill.way == "B" && bill.tendReturn) {
    auto it = std::find_if(bill.tendList.begin(), bill.tendList.end(),
                           [&](const auto& t) { return t.ItemNo == line.ItemNo; });
    if (it == bill.tendList.end()) return refuse("该商品不是会员的项目储值商品");
    projectPrice = it->SalePrice;
  }

  // 12: quantity (and price) of a scale code.
  if (parsed.IsFreshCode || code.size() == 18) {
    Outcome f = iSaleGood->checkFreshData(line, parsed);
    res.Msg = f.msg;
    if (!f.ok) return refuse(f.msg);
  }

  // 13: a decoded price far from the item's price is confirmed.
  if (parsed.IsFreshCode && PosFlag("cbbarcodeprice")) {
    const float n = gfunc::ToFloat32(gfunc::FindPosParam("numbarcode").value_or("0"));
    if (n > 0) {
      const double price = model::FloatAsDecimal(line.SalePrice);
      const double source = model::FloatAsDecimal(line.SourcePrice);
      const double low = source / (1 + n), high = (1 + n) * source;
      auto atPrice = [](double v) { return std::llround(v * 10000.0); };
      if (atPrice(price) <= atPrice(low) || atPrice(price) >= atPrice(high)) {
        logger::Info("商品：%s, 条码为：%s, 解析出来的价格为%.2f", line.ItemNo, code,
                     line.SalePrice);
        if (Pages->MsgBox(Format("商品[%s]解析的价格为%.2f与原价%.2f相差过大,是否继续？",
                                 line.ItemNo, line.SalePrice, line.SourcePrice),
                          "Yes|No", "No") == "No") {
          return refuse("");
        }
      }
    }
  }

  // 14: the member's last price.
  if (!parsed.IsFreshCode && s->get_last_vipprice && s->sum_item && gvar::IsOnline &&
      bill.posState == "PLU" && bill.way == "A" && !bill.cardId.empty()) {
    Outcome lp = iSaleGood->checkLastVipPrice(line, bill.cardId);
    res.Msg = lp.msg;
    if (!lp.ok) return refuse(lp.msg);
  }

  // 15: the stock shown on the line.
  if (s->display_stockqty &&
      (!s->pos_chk_stock_qty || (!s->pos_non_stock_alert && s->pos_non_stock_sale))) {
    auto [co, parent] = iSaleCommon->getCombsplitInfo(line.ItemNo, "4");
    if (!co.ok) return refuse(co.msg);
    float stock = Queries->getItemStockQty(SharedFuncs->StockBranchNo(), parent.CombItemNo);
    if (parent.CombItemNo != line.ItemNo) stock = Times(stock, parent.ItemQty);
    line.StockNum = stock;
  }

  // 16, 17: the weight of a weighed item entered by code, or the quantity dialog.
  const bool saleOrReturn = bill.way == "A" || bill.way == "B";
  if (!parsed.IsFreshCode && line.MeasureType == "1" && saleOrReturn) {
    if (Outcome w = iSaleGood->setWeightData(line); !w.ok) return refuse(w.msg);
  } else if (s->pos_show_num_notweight && line.MeasureType == "0" && saleOrReturn) {
    GoodsDetailResp req = DetailPayload(line, "plu", false);
    req.MeasureType = "";
    req.Price = gfunc::RoundToDecimalPlace(line.SalePrice, s->QtyDecimals);
    req.Amount = gfunc::RoundToDecimalPlace(Times(line.SalePrice, line.SaleQnty), s->QtyDecimals);
    req.PosSaleNumPoint = s->pos_no_input_dec ? 0 : s->QtyDecimals;
    PageAnswer a = Pages->CallUIFunc("num", "CallFunc", model::ToJson(req), true);
    if (a.Code != 200) {
      logger::Error("打开数量输入界面出错:%+v", a.Msg);
      return refuse(a.Msg);
    }
    auto answer = DecodeAnswer<SaveDetailReq>(a.Data);
    if (answer.DialogResult != "OK") return refuse("");
    const float maxQty = static_cast<float>(s->pos_max_sale_qty);
    if (answer.Number < 0.001f || answer.Number >= maxQty)
      return refuse(Format("请正确输入数量值(0.001 - %.3f)", maxQty));
    line.SaleQnty = answer.Number;
  }

  // 18 - 24: combination, return by bill, zero price, salesperson, catering, stock, serial.
  if (!iSaleGood->checkCombineSta(line)) return refuse("");
  if (bill.way == "B" && bill.bySheet) {
    if (Outcome r = iSaleGood->checkReturnBySheet(line); !r.ok) return refuse(r.msg);
  }
  if (Outcome z = iSaleGood->checkZeroSalePrice(line); !z.ok) return refuse(z.msg);
  if (Outcome m = iSaleGood->checkSaleMan(line); !m.ok) return refuse(m.msg);
  if (s->is_open_foodsale && !s->foodsalestyle && !(bill.way == "B" && bill.bySheet) &&
      !viewBill().hasLines) {
    if (Outcome f = iSaleGood->checkFoodSale(line); !f.ok) return refuse(f.msg);
  }
  if (Outcome st = iSaleGood->checkStockQty(line); !st.ok) return refuse(st.msg);
  if (Outcome sn = iSaleGood->checkItemSnNo(line); !sn.ok) return refuse(sn.msg);

  // 25: amounts, the append and the per-line promotions.
  line.SaleMoney = iSaleCommon->saleMoneyHandel(Times(line.SalePrice, line.SaleQnty));
  line.SourceMoney = gfunc::Round(Times(line.SourcePrice, line.SaleQnty), 2);
  line.PrefAmt = SavingOf(line.SourceMoney, line.SaleMoney);
  const bool code18 = parsed.IsFreshCode && parsed.BarcodeType == 3;
  const bool barcodePrice = s->pos_plu18_apply_barcode_price && code18;
  if (barcodePrice) {
    line.Plu18Price = true;
    line.SourcePrice = line.SalePrice;
    line.PrefAmt = 0;
    line.SourceMoney = line.SaleMoney;
  }
  iSaleGood->appendToSaleList(line);
  res.Data = projectPrice;
  if (!barcodePrice) {
    if (code18 && line.SalePrice > line.SourcePrice && line.SourcePrice > 0) {
      line.SalePrice = line.SourcePrice;
      line.SaleMoney = line.SourceMoney;
    }
    BillPtr current;
    {
      std::lock_guard lock(gvar::BillLock);
      current = gvar::CurSaleData;
    }
    BillPtr after = iSaleGood->execPromotion(line, current);
    {
      std::lock_guard lock(gvar::BillLock);
      // A bill replaced meanwhile (a payment finished on its own task) keeps its place.
      if (gvar::CurSaleData == current && after) gvar::CurSaleData = after;
    }
  }

  // 26, 27: merge and refresh.
  iSaleGood->combineSaleFlow(line, parsed);
  Outcome r = Refresh();
  res.Code = r.ok ? 200 : 400;
  res.Msg = r.msg;

  // 28: the AI recognition learns which item was sold.
  if (Ai->Enabled() && Ai->Initialised() && bill.way == "A" && !Ai->LastRecognition().empty()) {
    ResultData mark = Ai->AiMark(4, line.ItemNo, line.ItemName, line.MeasureType != "1");
    if (mark.Code != 200) Pages->ShowMessage("学习失败:" + mark.Msg);
  }
  res.Data = projectPrice;
  return res;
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
                  [common](float amount) { return common->saleMoneyHandel(amount); });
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
  model::PromCalculateParam param;
  {
    std::lock_guard lock(gvar::BillLock);
    param = promotionParam(*bill);
  }
  param.CurFlow = line;
  param = Promotions->PromCalculateSale(std::move(param));
  {
    std::lock_guard lock(gvar::BillLock);
    bill->SaleList = std::move(param.FlowList);
  }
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
