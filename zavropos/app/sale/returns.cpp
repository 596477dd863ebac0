// Returns: the key "ret" (a free return or one against an earlier bill), the lines given back from
// the transaction query page, the check of every item scanned into a return by bill, the check of
// the returned quantities at the total, and the goods of a bill still deposited with the store.
//
// An earlier line's SaleQnty is what it can still give back (the bill query has taken off what
// earlier returns took), its SourceQnty what it sold; the checks weigh the bill against SaleQnty.
#include "zavropos/app/sale/returns.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/money.h"
#include "zavropos/app/common/gfunc/numbers.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/amounts.h"
#include "zavropos/app/sale/backoffice_query.h"
#include "zavropos/app/sale/bill_query.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

constexpr const char* kTraining = "培训状态，退货功能无效";
constexpr const char* kTooMany = "退货数量不能大于原单销售数量!";
constexpr const char* kTooManyDeposited = "退货数量不能大于原单已销售且未被寄存的数量!";
constexpr const char* kNoLines = "当前无退货商品或退货数量为0";

ResultData refuse(std::string msg) { return ResultData{400, std::move(msg), nullptr}; }

bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }

// Quantities in thousandths, the finest step a quantity or weight is entered in: quantities that
// show the same compare equal.
template <class Q>
int64_t units(Q qty) {
  return std::llround(model::FloatAsDecimal(qty) * 1000.0);
}
double fromUnits(int64_t u) { return static_cast<double>(u) / 1000.0; }

// The earlier price at the price decimals, written out and read back; nullopt (logged) when the
// text does not read back as a number.
std::optional<double> earlierPrice(double price) {
  const int decimals = gfunc::CurSaleParams.Load()->PriceDecimals;
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.*f", decimals, model::FloatAsDecimal(price));
  errno = 0;
  char* end = nullptr;
  const double v = n > 0 && n < static_cast<int>(sizeof text) ? std::strtod(text, &end) : 0;
  if (end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(v)) {
    logger::Error("商品价格处理失败:%+v",
                  WithStack(Status::Error(Format("价格[%s]无法读回", text))));
    return std::nullopt;
  }
  return v;
}

// The new line takes the price, amount, card, salesperson and special flag of the earlier line
// it is returned against (at `price`, the earlier price unless the last unit takes the rest);
// the bill takes the salesperson too. False when the price cannot be read back.
bool takeEarlier(SaleFlow& line, const SaleFlow& earlier, double price) {
  auto p = earlierPrice(price);
  if (!p) return false;
  line.SalePrice = *p;
  line.SaleMoney = iSaleCommon->saleMoneyHandel(Times(line.SaleQnty, *p));
  line.CardId = earlier.CardId;
  line.CardNo = earlier.CardNo;
  line.SaleMan = earlier.SaleMan;
  line.SpecFlag = earlier.SpecFlag;
  line.SpecSheetNo = earlier.SpecSheetNo;
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  gvar::CurSaleData->SaleMan = earlier.SaleMan;
  return true;
}

// What the checks read of the bill, copied at one moment.
struct ReturnView {
  std::string flowNo;               // ReturnSrcFlowNo
  std::vector<SaleFlow> source;     // ReturnSrcSaleList
  std::vector<SaleFlow> billLines;  // SaleList
};

ReturnView viewReturn() {
  std::lock_guard lock(gvar::BillLock);
  EnsureBillLocked();
  const auto& b = *gvar::CurSaleData;
  return {b.ReturnSrcFlowNo, b.ReturnSrcSaleList, b.SaleList};
}

// The earlier line a scanned item is returned against and the price it is returned at.
struct SourceChoice {
  std::optional<SaleFlow> line;
  double price = 0;
};

SourceChoice chooseSource(const ReturnView& v, const std::string& itemNo) {
  std::vector<const SaleFlow*> earlier;
  for (const auto& l : v.source)
    if (l.FlowNo == v.flowNo && l.ItemNo == itemNo) earlier.push_back(&l);
  SourceChoice out;
  if (earlier.empty()) return out;
  if (v.billLines.empty()) {
    out.line = *earlier.front();
    out.price = earlier.front()->SalePrice;
    return out;
  }
  // Each bill line of the item uses up the first earlier line at its price with units left.
  struct Left {
    const SaleFlow* line;
    int64_t units;
    int64_t paidCents = 0;  // what the bill lines taken from it return
  };
  std::vector<Left> left;
  for (const SaleFlow* l : earlier) left.push_back({l, units(l->SaleQnty)});
  for (const auto& b : v.billLines) {
    if (b.ItemNo != itemNo) continue;
    for (auto& c : left) {
      if (c.units > 0 && SamePrice(c.line->SalePrice, b.SalePrice)) {
        c.units -= units(b.SaleQnty);
        c.paidCents += gfunc::Cents(gfunc::Round(Times(b.SaleQnty, b.SalePrice), 2));
        break;
      }
    }
  }
  const Left* open = nullptr;
  int openCount = 0;
  for (const auto& c : left) {
    if (c.units <= 0) continue;
    if (++openCount == 1) open = &c;
  }
  // Every earlier line used up: the quantity check names the reason.
  if (open == nullptr) open = &left.front();
  out.line = *open->line;
  out.price = open->line->SalePrice;
  // The last unit of an earlier line that nothing was returned from before gives back what is
  // left of that line's amount, so the units together return exactly what was paid.
  if (openCount == 1 && open->units == 1000 &&
      units(open->line->SaleQnty) == units(open->line->SourceQnty)) {
    const int64_t rest = gfunc::Cents(open->line->SaleMoney) - open->paidCents;
    if (rest > 0) out.price = gfunc::FromCents(rest);
  }
  return out;
}

// Puts `snapshot` back as the bill `bill` when that is still the current bill.
void restoreBill(const BillPtr& bill, const model::SaleData& snapshot) {
  std::lock_guard lock(gvar::BillLock);
  if (gvar::CurSaleData == bill) *bill = snapshot;
}

// The key of a group of lines at the total: item, price (in price steps), batch, salesperson,
// serial number. With `anyPrice` (pos_promotion_goods) the lines of every price add up, so that
// an item sold at two prices on the earlier bill can be given back whole.
using GroupKey = std::tuple<std::string, int64_t, std::string, std::string, std::string>;

std::map<GroupKey, int64_t> groupLines(const std::vector<SaleFlow>& lines, bool anyPrice) {
  std::map<GroupKey, int64_t> groups;
  for (const auto& l : lines) {
    GroupKey key{l.ItemNo,
                 anyPrice ? 0 : std::llround(model::FloatAsDecimal(l.SalePrice) * 10000.0),
                 l.ItemBarcode, l.SaleMan, l.ItemSn};
    groups[key] += units(l.SaleQnty);
  }
  return groups;
}

}  // namespace

// ---- The key "ret" ----

ResultData SaleCommonImpl::funcKeyRet() {
  if (gfunc::CurSaleParams.Load()->studydisplay) return refuse(kTraining);
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    if (!gvar::CurSaleData->SaleList.empty()) return refuse("销售列表已存在销售商品,此功能无效!");
  }
  GrantResult grant = SharedFuncs->PosCheckGrant(CurrentOperId(), 1);
  if (!grant.granted) {
    Pages->ShowMessage(grant.msg);
    return refuse("");
  }
  Membership->SelectFlavour(gvar::CurProductType.Get());
  Membership->VipCancel(false);

  const std::string answer = Pages->MsgBox("是否按单退货?", "Yes|No|Cancel", "Yes");
  if (answer == "Yes") {
    if (!gvar::IsOnline) return refuse("断网状态，操作取消！");
    PageAnswer a = Pages->CallUIFunc("lok", "CallFunc", Json(""), false);
    if (a.Code != 200) logger::Error("发送提示信息出错:%+v", a.Msg);
    return refuse("");
  }
  if (answer != "No") return refuse("");
  SharedFuncs->WatchFunc("不按单退货");
  {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "B";
  }
  Outcome r = iSaleCommon->refreshSaleData();
  if (!r.ok) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->CurSaleWay = "A";
    return refuse(r.msg);
  }
  return ResultData{200, r.msg, nullptr};
}

// ---- Lines given back from the transaction query page ----

ResultData RetBySheet(const OrderReturn& request) {
  SharedFuncs->WatchFunc("按单退货");
  std::vector<SaleFlow> source;
  std::vector<model::TRmPayflow> payRows;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    source = gvar::CurSaleData->ReturnSrcSaleList;
    payRows = gvar::CurPayData->ReturnSrcPayList;
  }
  if (cloudFlavour() && source.empty())
    return refuse("请确认网络是否连接？如已联网请重新打开交易查询重试！");

  std::vector<SaleFlow> lines;
  if (request.Source == "all") {
    for (const auto& l : source)
      if (units(l.SaleQnty) > 0) lines.push_back(l);
  } else {
    // What each earlier line gives back over all entries: never more than it can.
    std::vector<int64_t> taken(source.size(), 0);
    for (const auto& g : request.GoodsList) {
      if (units(g.Num) <= 0) return refuse(kNoLines);
      for (size_t i = 0; i < source.size(); ++i) {
        const auto& l = source[i];
        if (l.ItemNo != g.ItemNo || units(l.FlowId) != units(g.FlowId)) continue;
        taken[i] += units(g.Num);
        if (taken[i] > units(l.SaleQnty)) return refuse(kTooMany);
        SaleFlow copy = l;
        copy.SaleQnty = g.Num;
        lines.push_back(std::move(copy));
      }
    }
  }
  if (lines.empty()) return refuse(kNoLines);
  // Weighed again against every return saved since the bill was opened.
  std::vector<SaleFlow> given = lines;
  for (auto& l : given) l.OldFlowId = l.FlowId;
  if (std::string over = OverReturned(request.FlowNo, given); !over.empty()) return refuse(over);

  const std::shared_ptr<model::SaleData> before = CopyCurrentBill();
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    gvar::CurSaleData->ReturnSrcFlowNo = request.FlowNo;
    if (!payRows.empty()) gvar::CurSaleData->SaleMan = payRows.front().SaleMan;
  }
  return retBySheetPlu(lines, before.get());
}

ResultData retBySheetPlu(const std::vector<SaleFlow>& lines, const model::SaleData* restoreTo) {
  BillPtr bill;
  model::SaleData snapshot;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    bill = gvar::CurSaleData;
    snapshot = restoreTo ? *restoreTo : *bill;
  }
  auto fail = [&](std::string msg) {
    restoreBill(bill, snapshot);
    return refuse(std::move(msg));
  };
  if (gfunc::CurSaleParams.Load()->studydisplay) return fail(kTraining);

  {
    std::lock_guard lock(gvar::BillLock);
    auto& earlier = bill->ReturnSrcSaleList;
    for (auto& e : earlier) {
      for (const auto& g : lines) {
        if (units(g.FlowId) == units(e.FlowId) && g.ItemNo == e.ItemNo &&
            units(g.SaleQnty) == units(e.SaleQnty)) {
          e.IsReturnAll = true;
          break;
        }
      }
    }
    bill->IsReturnBySheet = true;
    bill->ReturnALL = !earlier.empty() && std::all_of(earlier.begin(), earlier.end(),
                                                      [](const auto& e) { return e.IsReturnAll; });
    if (cloudFlavour() && !earlier.empty() && earlier.front().IsCyReturn) bill->ReturnALL = false;
  }

  const std::string branchNo = gvar::CurBranchNo.Get();
  for (const auto& given : lines) {
    auto [found, line] = iSaleCommon->getSaleflowByItemNo(branchNo, given.ItemNo);
    if (!found.ok) return fail(found.msg);
    if (line.ItemNo.empty()) return fail(Format("商品[%s]不存在!", given.ItemNo));
    if (Outcome sn = iSaleGood->checkItemSnNo(line); !sn.ok) return fail(sn.msg);
    line.FlowId = given.FlowId;
    line.OldFlowId = given.FlowId;
    line.CyLineId = given.CyLineId;
    line.SalePrice = given.SalePrice;
    line.SourcePrice = given.SourcePrice;
    line.SaleQnty = given.SaleQnty;
    line.SaleMan = given.SaleMan;
    line.SellWay = "B";
    line.SaleMoney = iSaleCommon->saleMoneyHandel(Times(line.SalePrice, line.SaleQnty));
    line.SourceMoney = gfunc::Round(Times(line.SourcePrice, line.SaleQnty), 2);
    line.PrefAmt = SavingOf(line.SourceMoney, line.SaleMoney);
    {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurSaleData != bill) return fail("交易已变更,请重新退货!");
      bill->SaleMan = given.SaleMan;
    }
    if (Outcome a = iSaleGood->appendToSaleList(line); !a.ok) return fail(a.msg);
  }

  {
    std::lock_guard lock(gvar::BillLock);
    bill->CurSaleWay = "B";
  }
  Display->SendSellDataToViceOrEndSell();
  CallFuncParam call;
  call.FuncId = "tot";
  Outcome total = iSaleGood->tot(call);
  if (!total.ok) {
    // The return stays on the bill for another total; the sale screen shows it.
    Refresh();
    return refuse(total.msg);
  }
  return ResultData{200, total.msg, nullptr};
}

// ---- Deposits ----

std::pair<Outcome, std::vector<TRmTendLuggageInfo>> getYJCGoods(const std::string& flowNo) {
  if (cloudFlavour() || !gvar::IsOnline) return {Outcome::Ok(), {}};
  auto body = BackOfficeQuery("api/ZavroPos/GetYJCGoods", {{"flowNo", flowNo}});
  if (!body.ok()) {
    logger::Error("获取已寄存的商品数据出错:%+v", WithStack(body.status()));
    return {Outcome::Fail("获取已寄存的商品数据出错!"), {}};
  }
  auto unreadable = [&](const std::string& why) {
    logger::Error("json反系列化出错:%s %s", why, base::Excerpt(*body));
    return std::pair{Outcome::Fail("json反系列化出错!"), std::vector<TRmTendLuggageInfo>{}};
  };
  if (body->empty()) return unreadable("回复为空");
  Json list = base::ParseJson<Json>(ReplyText(*body));
  if (list.is_discarded() || !list.is_array()) return unreadable("回复不是列表");
  std::vector<TRmTendLuggageInfo> rows;
  for (const auto& element : list) {
    TRmTendLuggageInfo row;
    if (!element.is_object()) return unreadable("寄存记录不是对象");
    // A quantity that does not read is no deposit of 0: the whole answer is refused.
    if (Status st = model::FromJson(element, row); !st.ok()) return unreadable(st.message());
    rows.push_back(std::move(row));
  }
  return {Outcome::Ok(), std::move(rows)};
}

// ---- An item scanned into a return by bill ----

Outcome SaleGoodImpl::checkReturnBySheet(SaleFlow& line) {
  auto s = gfunc::CurSaleParams.Load();
  const ReturnView v = viewReturn();
  if (!s->pos_ret_only) {
    for (const auto& l : v.source) {
      if (l.FlowNo != v.flowNo || l.ItemNo != line.ItemNo) continue;
      if (!takeEarlier(line, l, l.SalePrice)) return Outcome::Fail("");
      break;
    }
    return Outcome::Ok();
  }
  if (v.source.empty()) {
    Pages->ShowMessage(Format("未读取到原销售单[%s]的商品数据!", v.flowNo));
    return Outcome::Fail("");
  }
  SourceChoice choice = chooseSource(v, line.ItemNo);
  if (!choice.line) {
    Pages->ShowMessage(Format("输入的商品不属于[%s]销售单，请重新输入!", v.flowNo));
    return Outcome::Fail("");
  }
  int64_t sold = 0;
  for (const auto& l : v.source)
    if (l.ItemNo == line.ItemNo) sold += units(l.SaleQnty);

  auto [asked, deposits] = getYJCGoods(choice.line->FlowNo);
  if (!asked.ok) return asked;
  int64_t deposited = 0;
  for (const auto& d : deposits) {
    if (Trim(d.ItemNo) != line.ItemNo) continue;
    deposited = units(d.LimitQty) - units(d.RealQty);
    if (sold <= deposited) {
      Pages->ShowMessage(Format("商品[%s]已被寄存无法退货!", d.ItemNo));
      return Outcome::Fail("");
    }
  }

  int64_t onBill = units(line.SaleQnty);
  for (const auto& b : v.billLines)
    if (b.ItemNo == line.ItemNo) onBill += units(b.SaleQnty);
  if (onBill > sold - deposited) {
    Pages->ShowMessage(deposited != 0 ? kTooManyDeposited : kTooMany);
    return Outcome::Fail("");
  }
  if (!takeEarlier(line, *choice.line, choice.price)) return Outcome::Fail("");
  return Outcome::Ok();
}

// ---- The returned quantities at the total ----

Outcome SaleGoodImpl::checkReturnNumber() {
  auto s = gfunc::CurSaleParams.Load();
  const ReturnView v = viewReturn();
  if (v.source.empty()) return Outcome::Fail(Format("未读取到原销售单[%s]的商品数据!", v.flowNo));

  std::vector<SaleFlow> allowed = v.source;
  if (gvar::IsOnline) {
    // A failed request counts as no deposit.
    auto [asked, deposits] = getYJCGoods(v.flowNo);
    if (asked.ok && !deposits.empty()) {
      bool batches = false;
      for (auto& l : allowed) {
        if (!Trim(l.ItemBarcode).empty()) batches = true;
        const TRmTendLuggageInfo* match = nullptr;
        for (const auto& d : deposits) {
          if (Trim(d.ItemNo) == l.ItemNo && SamePrice(d.SalePrice, l.SalePrice) &&
              (!batches || d.ItemBarcode == l.ItemBarcode))
            match = &d;
        }
        // A line wholly in deposit allows nothing; it stays so that its goods are refused
        // rather than passing as goods of no earlier line.
        if (match != nullptr) {
          const int64_t rest = units(l.SaleQnty) - (units(match->LimitQty) - units(match->RealQty));
          l.SaleQnty = fromUnits(std::max<int64_t>(rest, 0));
        }
      }
    }
  }

  const auto billGroups = groupLines(v.billLines, s->pos_promotion_goods);
  const auto allowedGroups = groupLines(allowed, s->pos_promotion_goods);
  for (const auto& [bk, bq] : billGroups) {
    for (const auto& [ak, aq] : allowedGroups) {
      if (std::get<0>(bk) != std::get<0>(ak) || std::get<2>(bk) != std::get<2>(ak) ||
          std::get<4>(bk) != std::get<4>(ak))
        continue;
      if (!s->pos_promotion_goods && std::get<1>(bk) != std::get<1>(ak)) continue;
      if (s->pos_saleman_more && std::get<3>(bk) != std::get<3>(ak)) continue;
      if (bq > aq) return Outcome::Fail(kTooManyDeposited);
    }
  }
  return Outcome::Ok();
}

}  // namespace zavropos::sale
