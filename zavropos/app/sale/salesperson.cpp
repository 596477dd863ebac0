// The bill's salesperson: the default at each bill, the salesperson step of item entry, the key
// "dou" with its search page (the query, the choice and the check of a typed number), the name
// look-ups and the recent salespersons of the line dialogs.
#include <mutex>

#include "zavropos/app/common/gfunc/dialogs.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/salesperson.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/state.h"

namespace zavropos::sale {
namespace {

bool cloudFlavour() { return gvar::CurProductType.Get() == "3"; }
std::string noSaleManId() { return cloudFlavour() ? "" : "9999"; }

// Shows the bill's salesperson on the sale screen; nothing for the stand-in of none.
void refreshSaleMan() {
  const std::string none = noSaleManId();
  model::QueryInputSalerRet shown;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    if (gvar::CurSaleData->SaleMan != none) {
      shown.SaleMan = gvar::CurSaleData->SaleMan;
      shown.SaleName = gvar::CurSaleData->SaleName;
    }
  }
  PageAnswer a = Pages->CallUIFunc("RefreshSaleMan", "CallFunc", model::ToJson(shown), false);
  if (a.Code != 200) logger::Error("刷新整单营业员出错:%+v", a.Msg);
}

// The answer of the salesperson dialog "dou", opened on the sale screen and waited for.
struct DialogAnswer {
  bool answered = false;  // the page answered with 200
  model::InputSalerResult result;
};
DialogAnswer openSaleManDialog() {
  PageAnswer a = Pages->CallUIFunc("dou", "CallFunc", Json(""), true);
  if (a.Code != 200) {
    logger::Error("调用输入营业员界面出错:%+v", a.Msg);
    return {};
  }
  return {true, DecodeAnswer<model::InputSalerResult>(a.Data)};
}

std::string statusText(const std::string& status) {
  if (status == "0") return "正常";
  if (status == "1") return "失效";
  if (status == "2") return "登录";
  return " ";
}

}  // namespace

// sale_name of an active salesperson; (false, "查询营业员姓名出错") on a read failure.
std::pair<Outcome, std::string> GetSalerName(const std::string& saleId) {
  auto db = ItemDbHandle();
  if (!db.ok()) return {Outcome::Fail("查询营业员姓名出错"), ""};
  auto v = (*db)->QueryValue(
      "select sale_name from t_rm_saleman where sale_id = ? and sale_status = '0' limit 1",
      {saleId});
  if (!v.ok()) {
    logger::Error("查询营业员姓名出错:%+v", WithStack(v.status()));
    return {Outcome::Fail("查询营业员姓名出错"), ""};
  }
  return {Outcome::Ok(), db::ValueText(*v)};
}

Outcome SaleCommonImpl::setSaleMan() {
  auto s = gfunc::CurSaleParams.Load();
  const std::string none = noSaleManId();
  std::string saleMan;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& bill = *gvar::CurSaleData;
    if (bill.SaleMan.empty() || bill.SaleMan == none) {
      if (s->saleman_equals_cashier) {
        std::string bound = gvar::CashierBindSaleMan.Get();
        bill.SaleMan = bound.empty() ? none : bound;
      } else if (bill.SaleMan.empty()) {
        bill.SaleMan = gvar::DefaultSaleMan.Get();
      }
    }
    saleMan = bill.SaleMan;
  }
  auto [ok, name] = GetSalerName(saleMan);
  if (ok.ok) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->SaleName = name;
  }
  refreshSaleMan();
  return ok;
}

std::vector<SaleInfo> SaleCommonImpl::getLastSaleManList() {
  std::vector<SaleInfo> out;
  auto db = SaleDbHandle();
  if (!db.ok()) return out;
  // Hops from one salesperson to the next through the index on (sale_man, oper_date) and takes
  // each one's latest line from it, so the cost follows the number of salespersons rather than
  // of stored lines.
  auto rows = (*db)->Query(
      "with recursive man(v) as (select min(sale_man) from t_rm_saleflow union all "
      "select (select min(sale_man) from t_rm_saleflow where sale_man > man.v) from man "
      "where man.v is not null) "
      "select v as sale_man from man where v is not null order by (select max(oper_date) from "
      "t_rm_saleflow where sale_man = man.v) desc limit 3",
      {});
  if (!rows.ok()) {
    logger::Error("查询最近营业员出错:%+v", WithStack(rows.status()));
    return out;
  }
  for (const auto& row : *rows) {
    auto it = row.find("sale_man");
    if (it == row.end()) continue;
    SaleInfo info;
    info.SaleMan = db::ValueText(it->second);
    info.SaleName = GetSalerName(info.SaleMan).second;
    out.push_back(std::move(info));
  }
  return out;
}

Outcome SaleGoodImpl::checkSaleMan(SaleFlow& line) {
  auto s = gfunc::CurSaleParams.Load();
  const std::string none = noSaleManId();
  // The bill fields the step reads, copied at one moment (not the lines themselves).
  struct View {
    std::string saleMan, lastLineSaleMan, cardId, cardNo;
    bool empty = true, member = false, bySheetReturn = false;
  };
  auto view = [&] {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& b = *gvar::CurSaleData;
    View v;
    v.saleMan = b.SaleMan;
    v.empty = b.SaleList.empty();
    if (!v.empty) v.lastLineSaleMan = b.SaleList.back().SaleMan;
    v.member = b.VipSaleState;
    v.cardId = b.CurVipData.CardId;
    v.cardNo = b.CurVipData.CardNo;
    v.bySheetReturn = b.CurSaleWay == "B" && b.IsReturnBySheet;
    return v;
  };
  auto setBillSaleMan = [](const std::string& saleMan) {
    std::lock_guard lock(gvar::BillLock);
    gvar::CurSaleData->SaleMan = saleMan;
  };
  View bill = view();
  auto noSaleMan = [&](const View& v) { return v.saleMan.empty() || v.saleMan == none; };
  Outcome result = Outcome::Ok();
  if (bill.empty && noSaleMan(bill) && s->is_pos_last_sale) {
    auto db = SaleDbHandle();
    Result<db::Value> last =
        db.ok() ? (*db)->QueryValue(
                      "select sale_man from t_rm_saleflow order by com_no desc limit 1", {})
                : Result<db::Value>(db.status());
    if (!last.ok()) {
      logger::Error("查询营业员信息出错!%+v", WithStack(last.status()));
      return Outcome::Fail("查询营业员信息出错!");
    }
    std::string previous = db::ValueText(*last);
    if (!previous.empty()) {
      logger::Info("当前营业员%s,取上一单营业员%s", bill.saleMan, previous);
      setBillSaleMan(previous);
      result = iSaleCommon->setSaleMan();
      bill = view();
    }
  }
  if (noSaleMan(bill) && s->pos_saleman_input && !bill.bySheetReturn) {
    if (bill.empty) {
      DialogAnswer a = openSaleManDialog();
      if (!a.answered) return Outcome::Fail("调用输入营业员界面出错!");
      if (a.result.DialogResult == "OK") {
        {
          std::lock_guard lock(gvar::BillLock);
          gvar::CurSaleData->SaleMan = a.result.SaleMan;
          gvar::CurSaleData->SaleName = a.result.SaleName;
        }
        Pages->ShowMessage(Format("当前营业员:[%s]%s", a.result.SaleMan, a.result.SaleName));
        result = iSaleCommon->setSaleMan();
      } else {
        Pages->ShowMessage("取消输入营业员!");
      }
    } else if (!s->pos_saleman_more && !bill.lastLineSaleMan.empty()) {
      setBillSaleMan(bill.lastLineSaleMan);
      result = iSaleCommon->setSaleMan();
    }
    bill = view();
  }
  if (bill.saleMan.empty()) {
    setBillSaleMan(gvar::DefaultSaleMan.Get());
    result = iSaleCommon->setSaleMan();
    bill = view();
  }
  if (!bill.bySheetReturn) {
    line.SaleMan = bill.saleMan;
    if (bill.member && !bill.cardId.empty()) {
      line.CardId = bill.cardId;
      line.CardNo = bill.cardNo;
    }
  }
  return result;
}

ResultData SaleCommonImpl::FunKeySaleMan() {
  SharedFuncs->WatchFunc("营业员");
  if (!iSaleInputSaler->CheckInputSaler()) return ResultData{400, "", nullptr};
  DialogAnswer a = openSaleManDialog();
  if (!a.answered) return ResultData{400, "调用输入营业员界面出错!", nullptr};
  if (a.result.DialogResult != "OK") return ResultData{400, "取消输入营业员!", nullptr};
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    gvar::CurSaleData->SaleMan = a.result.SaleMan;
    gvar::CurSaleData->SaleName = a.result.SaleName;
  }
  Outcome r = iSaleCommon->setTotalAmt();
  if (r.ok) r = iSaleCommon->refreshSaleData();
  if (!r.ok) return ResultData{400, r.msg, nullptr};
  const std::string msg =
      r.msg.empty() ? Format("当前营业员:[%s]%s", a.result.SaleMan, a.result.SaleName) : r.msg;
  refreshSaleMan();
  return ResultData{200, msg, nullptr};
}

bool SaleInputSalerImpl::CheckInputSaler() {
  auto s = gfunc::CurSaleParams.Load();
  std::string state;
  bool memberSaleMan = false, empty = true;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    const auto& bill = *gvar::CurSaleData;
    state = bill.PosState;
    memberSaleMan = bill.VipSaleState && bill.VipHaveSaleMan;
    empty = bill.SaleList.empty();
  }
  if (state == "PAY") {
    Pages->ShowMessage("当前状态，此功能键无效!");
    return false;
  }
  if (s->pos_vip_saleman && memberSaleMan) {
    Pages->ShowMessage("当前为会员指定默认营业员，暂不支持更改！");
    return false;
  }
  if (s->pos_saleman_more || SysFlag("pos_saleman_after") || empty) return true;
  Pages->ShowMessage("当前单据不允许多营业员操作！");
  return false;
}

ResultData SaleInputSalerImpl::QueryInputSaler(const QueryInputSalerReq& req) {
  std::string sql = "select sale_id, sale_name, sale_status from t_rm_saleman where 1 = 1";
  db::Args args;
  if (!SysFlag("only_saleman_area")) {
    sql += " and (branch_no = ? or branch_no = 'ALL' or coalesce(branch_no, '') = '')";
    args.emplace_back(gvar::CurBranchNo.Get());
  }
  if (!req.Input.empty()) {
    // The input is a LIKE pattern as typed: its "%" and "_" are the cashier's wildcards.
    sql += " and sale_status = '0' and (sale_id like ? or sale_name like ?)";
    args.emplace_back(req.Input);
    args.emplace_back(req.Input);
  }
  sql += " order by sale_id";
  auto db = ItemDbHandle();
  auto rows = db.ok() ? (*db)->Select<model::TRmSaleman>(sql, args)
                      : Result<std::vector<model::TRmSaleman>>(db.status());
  if (!rows.ok()) {
    logger::Error("查询营业员出错!%+v", WithStack(rows.status()));
    return gfunc::ApiFormat(rows.status().message());
  }
  std::vector<model::QueryInputSalerRet> list;
  for (const auto& r : *rows) list.push_back({r.SaleId, r.SaleName, statusText(r.SaleStatus)});
  return gfunc::ApiFormat(list, "");
}

ResultData SaleInputSalerImpl::SelectInputSaler(const SelectInputSalerReq& req) {
  SaveDetailReq check;
  check.SaleMan = req.SaleMan;
  if (ResultData valid = checkParams(check); valid.Code != 200) return valid;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    gvar::CurSaleData->SaleMan = req.SaleMan;
  }
  iSaleCommon->setSaleMan();
  std::string name;
  {
    std::lock_guard lock(gvar::BillLock);
    name = gvar::CurSaleData->SaleName;
  }
  Pages->ShowMessage(Format("当前营业员:[%s]%s", req.SaleMan, name));
  if (!gfunc::CurSaleParams.Load()->pos_saleman_more && SysFlag("pos_saleman_after")) {
    std::lock_guard lock(gvar::BillLock);
    for (auto& line : gvar::CurSaleData->SaleList) line.SaleMan = gvar::CurSaleData->SaleMan;
  }
  return ResultData{200, "", true};
}

ResultData SaleInputSalerImpl::checkParams(const SaveDetailReq& req) {
  auto db = ItemDbHandle();
  auto rows = db.ok() ? (*db)->Select<model::TRmSaleman>(
                            "select sale_id, sale_status from t_rm_saleman where sale_id = ? "
                            "limit 1",
                            {req.SaleMan})
                      : Result<std::vector<model::TRmSaleman>>(db.status());
  if (!rows.ok()) {
    logger::Error("查询营业员出错!%+v", WithStack(rows.status()));
    return ResultData{400, "查询营业员出错!", nullptr};
  }
  if (rows->empty()) return ResultData{400, "输入的营业员数据不存在!", nullptr};
  if (rows->front().SaleStatus != "0") return ResultData{400, "营业员状态异常，无法使用!", nullptr};
  return ResultData{200, "", nullptr};
}

}  // namespace zavropos::sale
