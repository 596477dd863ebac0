// The price, amount and discount changes of the selected line: the checks the line dialog calls
// for each field, which leave the approved change in a slot, and the changes the dialog's
// confirmation applies from there.
//
// A prepared change names the line it was made for (its bill, FlowId and ItemNo) and applies only
// while that line is still the selected line of that bill; any refused check and every new line
// dialog empty both slots, so a stale approval never reaches another line.
#include "zavropos/app/sale/line_change.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <optional>

#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/model/value_text.h"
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

// One approved change waiting for the dialog's confirmation. checkParams fills it through prepare,
// and Save takes it out through applyPrepared. The bill is held weakly, so a waiting change does
// not keep a replaced bill alive; once that bill is gone, lock() gives null and matches no current
// bill.
struct Prepared {
  std::weak_ptr<SaleData> bill;
  float flowId = 0;
  std::string itemNo;
  SaleFlow line;
  // prepare leaves this at its default, so both Save methods round with kPriceDecimals.
  int decimals = kPriceDecimals;
  double newPrice = 0;
  // The share of the price still paid, such as 0.85 for a discount entry of 85; 0 for a price or
  // amount change.
  float rate = 0;
  std::optional<int64_t> amountCents;  // the line amount typed, kept as the line's amount
};

// Taken only for short reads and writes of the slots and not held together with BillLock in this
// file: applyPrepared releases it before it locks the bill. Keep them apart so that no lock order
// between the two arises.
std::mutex slotsMu;
std::optional<Prepared> PendingPrcCheck;  // under slotsMu
std::optional<Prepared> PendingDctCheck;  // under slotsMu

// Both checkParams methods leave through here on every refusal. A new rule must do the same; a
// plain 400 would leave an earlier approval ready for Save.
ResultData refuse(std::string msg) {
  ClearLineChecks();
  return ResultData{400, std::move(msg), nullptr};
}
ResultData ok() { return ResultData{200, "", nullptr}; }

// The selected line and its bill, or nothing when the selection is not a line.
std::optional<std::pair<BillPtr, SaleFlow>> selected() {
  // Hands out a copy of the line plus a shared pointer to its bill, so the checks can open dialogs
  // without holding BillLock. The copy may be out of date by the time of Save, which is why
  // applyPrepared looks the line up again.
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  const auto& bill = *gvar::CurSaleData;
  int i = SelectedIndex(bill);
  if (i < 0) return std::nullopt;
  return std::make_pair(gvar::CurSaleData, bill.SaleList[static_cast<size_t>(i)]);
}

// With the discount_by_cuxiao switch on, this lifts the line's own ban on price changes or
// discounts.
bool carriesPlan(const SaleFlow& l) {
  return !l.CurPlan.PlanModel.PlanNo.empty() || !l.SpecSheetNo.empty();
}

// Returns 0 when the database handle or the query fails. Callers compare only when the result is
// above 0, so 0 stands for no minimum.
float minPrice(const std::string& itemNo) {
  auto db = ItemDbHandle();
  if (!db.ok()) return 0;
  auto v =
      (*db)->QueryValue("select sale_min_price from t_bd_item_info where item_no = ?", {itemNo});
  if (!v.ok()) {
    logger::Error("查询商品最低限价出错:%+v", WithStack(v.status()));
    return 0;
  }
  // The value can arrive as a real, an integer or text; each is converted, and any other kind
  // counts as 0.
  if (auto d = std::get_if<double>(&*v)) return static_cast<float>(*d);
  if (auto i = std::get_if<int64_t>(&*v)) return static_cast<float>(*i);
  if (auto t = std::get_if<std::string>(&*v)) return gfunc::ToFloat32(*t);
  return 0;
}

// Whether a supervisor took over: the question, then the supervisor dialog. (false, message) when
// the cashier said no (`cancelText`) or the supervisor refused.
std::pair<bool, std::string> askSupervisor(const std::string& question,
                                           const std::string& cancelText, std::string& approver) {
  if (Pages->MsgBox(question, "Yes|No", "Yes") != "Yes") return {false, cancelText};
  GrantResult g = SharedFuncs->PosCheckGrant("", 3);
  if (!g.granted) return {false, g.msg};
  // Written only once the grant succeeded. The calling loops then start over with this id, so the
  // supervisor's own limits are tested as well.
  approver = g.operId;
  return {true, ""};
}

// Applies a prepared change to its line when it is still the selected line of its bill.
ResultData applyPrepared(std::optional<Prepared>& slot,
                         const std::function<void(SaleFlow&, const Prepared&)>& change) {
  std::optional<Prepared> p;
  {
    std::lock_guard lock(slotsMu);
    // Taking the change out before testing it makes each approval good for one attempt: whether it
    // applies or not, a second Save finds the slot empty.
    p.swap(slot);
  }
  if (!p) return ResultData{400, "无效修改", nullptr};
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& bill = *gvar::CurSaleData;
    int i = SelectedIndex(bill);
    // The bill is compared by identity, so a new bill with an identical line does not pass.
    if (p->bill.lock() != gvar::CurSaleData || i < 0) return ResultData{400, "无效修改", nullptr};
    SaleFlow& line = bill.SaleList[static_cast<size_t>(i)];
    // Both fields are needed: after a deletion a different item can stand at the same FlowId, and
    // one item can have several lines.
    if (line.FlowId != p->flowId || line.ItemNo != p->itemNo)
      return ResultData{400, "无效修改", nullptr};
    // Changes the live line, not the copy kept in the slot, and runs under BillLock.
    change(line, *p);
  }
  // The line already carries the change here; a failing Refresh does not undo it and only turns
  // the answer into Code 0 with its message.
  Outcome r = Refresh();
  return ResultData{r.ok ? 200 : 0, r.msg, nullptr};
}

void prepare(std::optional<Prepared>& slot, const BillPtr& bill, const SaleFlow& line,
             double newPrice, float rate, std::optional<int64_t> amountCents = std::nullopt) {
  Prepared p;
  p.amountCents = amountCents;
  p.bill = bill;
  p.flowId = line.FlowId;
  p.itemNo = line.ItemNo;
  p.line = line;
  p.newPrice = newPrice;
  p.rate = rate;
  std::lock_guard lock(slotsMu);
  // Replaces an earlier approval in the same slot as a whole; the other slot stays as it is.
  slot = p;
}

}  // namespace

void ClearLineChecks() {
  std::lock_guard lock(slotsMu);
  PendingPrcCheck.reset();
  PendingDctCheck.reset();
}

bool LineCheckPending() {
  std::lock_guard lock(slotsMu);
  return PendingPrcCheck.has_value() || PendingDctCheck.has_value();
}

// Tests the request against a copy of the line: first the line's own rules, then the price itself,
// then the approver's limits. Nothing on the bill changes; success only fills PendingPrcCheck.
ResultData SaleInputPriceImpl::checkParams(const SaveDetailReq& req) {
  auto sel = selected();
  if (!sel) return refuse("当前选中商品异常，请切换商品后重新操作！");
  const auto& [bill, line] = *sel;
  auto s = gfunc::CurSaleParams.Load();
  const std::string& no = line.ItemNo;
  if (line.SellWay == "C" && line.SalePrice == 0)
    return refuse(Format("商品[%s]已赠送，不可以改价!", no));
  if (line.GiftType == "1") return refuse("当前商品已使用领用券，不允许改价!");
  // A line already below its original price cannot be changed again unless pos_speprice_single is
  // on: after 10 became 8, a request for 7 stops here.
  if (!SysFlag("pos_speprice_single") && CompareAtPrice(line.SourcePrice, line.SalePrice) > 0)
    return refuse(Format("商品[%s]已优惠，不可以改价!", no));
  if (line.IsSaleprice) return refuse(Format("商品[%s]是定价商品，不允许改价", no));
  if (line.ItemFlag != "3" && line.AllowChgPrice != "1" &&
      !(SysFlag("discount_by_cuxiao") && carriesPlan(line)))
    return refuse(Format("商品[%s]不能改价!", no));
  const int qtyDec = s->QtyDecimals;
  // Holds a unit price for PriceType 0 and a line amount for PriceType 1, until the amount is
  // converted further down. The zero and negative tests therefore apply to whichever was typed.
  double p = req.Price;
  // Caps instead of refusing: 12 typed for an original price of 10 goes on as 10, and a typed
  // amount goes no higher than the line's present amount.
  if (SysFlag("uprice_not_sourcepc")) {
    if (req.PriceType == 0 && CompareAtPrice(p, line.SourcePrice) > 0) p = line.SourcePrice;
    const double amount = gfunc::Round(line.SaleMoney, qtyDec);
    if (req.PriceType == 1 && CompareAtPrice(p, amount) > 0) p = amount;
  }
  if (CompareAtPrice(p, 0) == 0 && !SysFlag("pos_prc_zero_sale"))
    return refuse("修改价格失败!\\r\\n后台[分店销售]->[销售设置]已经设置不允许销售售价为0的商品!");
  if (CompareAtPrice(p, 0) < 0) return refuse(Format("商品[%s]价格不能为负数!", no));
  std::optional<int64_t> typed;
  if (req.PriceType == 1) {
    // An amount has no unit price at quantity 0, so this must come before the conversion.
    if (line.SaleQnty == 0) return refuse("当前选中商品异常，请切换商品后重新操作！");
    // The typed amount stays the line's amount: the unit price keeps the price decimals and what
    // price x quantity misses of the amount goes into the saving when the change is made.
    typed = gfunc::Cents(p);
    // From here on p is a unit price in both cases: 10 typed for 3 units gives 3.3333. The typed
    // cents travel separately so that Save can keep exactly 10.00.
    p = gfunc::LineAmountAsTyped(line.SourcePrice, line.SaleQnty, *typed, kPriceDecimals).SalePrice;
  }
  // Tested outside the loop because a supervisor taking over does not lift the item's minimum.
  const float m = minPrice(no);
  if (m > 0 && CompareAtPrice(p, m) < 0)
    return refuse(Format("商品[%s]价格不能低于最低商品限价", no));

  std::string approver = CurrentOperId();
  // Each pass tests one approver. A takeover continues with the supervisor's id, so all limits run
  // again; the loop ends when a pass finds nothing to object to or a check refuses.
  while (true) {
    const float limit = iSaleCommon->GetCashierMaxDctAmt(approver);
    // The reduction over the whole line: 2 units from 10 to 8 give 4. A limit of 0 means none is
    // set. Going over it refuses at once, without offering a supervisor.
    const double off = Times(line.SaleQnty, line.SourcePrice) - Times(p, line.SaleQnty);
    if (limit > 0 && gfunc::CompareMoney(off, limit) > 0)
      return refuse(Format("商品[%s]价格不能大于单笔议价最高折让金额", no));
    if (!LineRightGranted) {
      GrantResult g = SharedFuncs->PosCheckGrant(approver, 3);
      if (!g.granted) return refuse(g.msg);
    }
    // The lowest unit price this approver's rate allows: 0.9 of 10 is 9, so 8.50 asks for a
    // supervisor. A rate of 0 sets no floor.
    const float r = gfunc::Round(
        static_cast<float>(model::FloatAsDecimal(iSaleCommon->GetCashierDiscountRate(approver)) *
                           model::FloatAsDecimal(line.SourcePrice)),
        2);
    if (r > 0 && CompareAtPrice(p, r) < 0) {
      auto [took, msg] =
          askSupervisor("收银员的折扣度不足,是否选择其他的收银员?", "取消改价", approver);
      if (!took) return refuse(msg);
      continue;
    }
    // Sits inside the loop, so a takeover at the test below asks this question again.
    if (SysFlag("pos_neg_prc_alert") && CompareAtPrice(p, line.InPrice) < 0 &&
        Pages->MsgBox(Format("改价后，商品[%s]价格低于进价！\n是否确定改价?", no), "Yes|No",
                      "No") == "No")
      return refuse("取消改价");
    // The same limit per unit, which matters for quantities below 1: 0.5 from 10 to 7 takes 1.50
    // off the line but 3 off the unit, so a limit of 2 passes above and asks for a supervisor
    // here.
    const double unitOff = Decimal(line.SourcePrice) - Decimal(p);
    if (limit > 0 && gfunc::CompareMoney(limit, unitOff) < 0) {
      auto [took, msg] = askSupervisor(
          Format("商品[%s]价格不能大于单笔议价最高折让金额,是否选择其他的收银员?", no),
          "取消单笔议价", approver);
      if (!took) return refuse(msg);
      continue;
    }
    break;
  }
  if (SysFlag("low_sale_price") && CompareAtPrice(p, line.SourcePrice) > 0)
    return refuse(Format("商品[%s]价格不能价格不能高于原售价%s,请输入新的价格!", no,
                         model::FloatText(gfunc::Round(line.SourcePrice, qtyDec))));
  prepare(PendingPrcCheck, bill, line, p, 0, typed);
  return ok();
}

// Ignores both arguments: only the change approved by checkParams is applied, so a price that was
// not checked has no effect.
ResultData SaleInputPriceImpl::Save(const SaveDetailReq&, const SaleFlow&) {
  return applyPrepared(PendingPrcCheck, [](SaleFlow& line, const Prepared& p) {
    line.SpecFlag = "pc";
    if (p.amountCents) {
      // Worked out again from the live line, because the dialog applies a new quantity before the
      // price. 15 approved at quantity 2 means 7.50 each; if the quantity is now 3, the amount
      // stays 15 and the price becomes 5.
      const gfunc::TypedLineAmount a =
          gfunc::LineAmountAsTyped(line.SourcePrice, line.SaleQnty, *p.amountCents, p.decimals);
      line.SalePrice = a.SalePrice;
      line.SaleMoney = a.SaleMoney;
      line.PrefAmt = a.PrefAmt;
    } else {
      line.SalePrice = gfunc::Round(p.newPrice, p.decimals);
      line.SaleMoney = iSaleCommon->saleMoneyHandel(Times(line.SaleQnty, line.SalePrice));
      const double each = Decimal(line.SourcePrice) - Decimal(line.SalePrice);
      // The saving over the whole line: 2 units from 10 to 8 save 4.
      line.PrefAmt = gfunc::Round(Times(each, line.SaleQnty), kPriceDecimals);
    }
    logger::Info("[%s]PRC单笔议价:由[%v]改为[%v]", line.ItemNo, line.SourcePrice, line.SalePrice);
  });
}

// The entry is the percentage still paid, so 85 leaves 85% of the price. As with prices, only the
// slot is filled and the bill stays untouched.
ResultData SaleDiscountImpl::checkParams(const SaveDetailReq& req) {
  auto sel = selected();
  if (!sel) return refuse("当前选中商品异常，请切换商品后重新操作！");
  const auto& [bill, line] = *sel;
  const std::string& no = line.ItemNo;
  if (line.AllowDiscount != "1" && !(SysFlag("discount_by_cuxiao") && carriesPlan(line)))
    return refuse("当前商品不能折扣!");
  if (line.SellWay == "C" && line.SalePrice == 0)
    return refuse(Format("商品[%s]已赠送，不可以打折!", no));
  if (line.GiftType == "1") return refuse("当前商品已使用领用券，不允许打折!");
  if (!SysFlag("pos_speprice_single") && !SamePrice(line.SalePrice, line.SourcePrice))
    return refuse("当前商品已是特价或已打过折!");
  if (line.IsSaleprice) return refuse(Format("商品[%s]是定价商品，不允许改价", no));
  const double d = model::FloatAsDecimal(req.Discount);
  if (d <= 0 || d > 99) return refuse("折扣值输入错误!值应在1-99之间!");
  const float rate = gfunc::Round(static_cast<float>(0.01 * d), 2);
  std::string approver = CurrentOperId();
  // The approver's rate is the lowest they may grant: at 0.9 an entry of 85 asks for a supervisor,
  // while 95 passes. Both sides are compared as whole hundredths, and the loop repeats until
  // someone's rate is low enough or the takeover fails.
  while (std::llround(model::FloatAsDecimal(iSaleCommon->GetCashierDiscountRate(approver)) * 100) >
         std::llround(model::FloatAsDecimal(rate) * 100)) {
    auto [took, msg] =
        askSupervisor("收银员的折扣度不足,是否选择其他的收银员?", "取消折扣!", approver);
    if (!took) return refuse(msg);
  }
  // The two bases differ only on a line that is already cheaper: for 10 reduced to 8, an entry of
  // 50 gives 5 on the original price and 4 on the current one.
  const double base = SysFlag("pos_dis_on_source") ? line.SourcePrice : line.SalePrice;
  const double c = gfunc::Round(Times(base, rate), kPriceDecimals);
  // Comes after the takeover loop, so no supervisor's rate can bring the price below the item's
  // minimum.
  const float m = minPrice(no);
  if (m > 0 && CompareAtPrice(m, c) > 0)
    return refuse(Format("商品[%s]价格不能低于最低商品限价", no));
  if (SysFlag("pos_neg_prc_alert") && CompareAtPrice(line.InPrice, c) > 0 &&
      Pages->MsgBox(Format("折扣后，商品[%s]价格低于进价！\n是否确定折扣?", no), "Yes|No", "No") ==
          "No")
    return refuse("取消折扣!");
  // Asked for the approver the loop settled on, which is the supervisor after a takeover.
  if (!LineRightGranted) {
    GrantResult g = SharedFuncs->PosCheckGrant(approver, 3);
    if (!g.granted) return refuse(g.msg);
  }
  if (SysFlag("price_customer")) {
    const float a = iSaleCommon->GetCashierMaxDctAmt(approver);
    // The saving over the whole line: 2 x 10 at 85 is 20 - 17 = 3, refused under a limit of 2.
    const double off = Times(line.SourcePrice, line.SaleQnty) - Times(line.SaleQnty, c);
    if (a > 0 && gfunc::CompareMoney(off, a) > 0)
      return refuse(Format("商品[%s]价格不能低于最低折扣价", no));
  }
  prepare(PendingDctCheck, bill, line, c, rate);
  return ok();
}

ResultData SaleDiscountImpl::Save(const SaveDetailReq&, const SaleFlow&) {
  SharedFuncs->WatchFunc("商品折扣");
  return applyPrepared(PendingDctCheck, [](SaleFlow& line, const Prepared& p) {
    // Stored as a fraction, 0.85, while the dialog sends 85; the dialog's change test has to scale
    // one to the other.
    line.Discount = p.rate;
    line.SalePrice = p.newPrice;
    // The price is the approved one but the quantity is the live line's, so a quantity changed in
    // the same dialog is included.
    line.SaleMoney = iSaleCommon->saleMoneyHandel(Times(line.SaleQnty, p.newPrice));
    const double each = Decimal(line.SourcePrice) - Decimal(p.newPrice);
    line.PrefAmt = gfunc::Round(Times(each, line.SaleQnty), p.decimals);
    line.SpecFlag = "pd";
  });
}

}  // namespace zavropos::sale
