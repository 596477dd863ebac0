// The methods of "sale.Sale" as the pages call them, and the table of the methods that hand
// their argument to a role.
#include <mutex>
#include <set>

#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/panels.h"
#include "zavropos/app/sale/returns.h"
#include "zavropos/app/sale/sale.h"

namespace zavropos::sale {
namespace {

using webshell::ArgType;

// The counted use of a method that hands its argument to a query role.
const std::map<std::string, std::string>& countedQueries() {
  // Forward looks here only after it has found the name in queryMethods(), so an entry for a name
  // outside that set would not be counted. The value is the text handed to WatchFunc.
  static const std::map<std::string, std::string> m = {{"GetStockPager", "库存查询"},
                                                       {"GetGoodsPager", "商品查询"},
                                                       {"GetBillPager", "交易查询"},
                                                       {"BillPrint", "重打印"}};
  return m;
}

// Query, settlement and online-order methods of the bill-history subsystem.
const std::set<std::string>& queryMethods() {
  // This set does two jobs: Forward sends its names to the query role, and BoundMethods binds
  // them. A name added here therefore becomes callable with one argument of any type, unless it is
  // also in noArgument() or is bound again by hand below the loop.
  static const std::set<std::string> s = {
      "GetStockPager",      "GetGoodsPager",      "GetBillPager",
      "GetBillDetails",     "BillPrint",          "AccountQuery",
      "PrintAccount",       "DoubleClickHistory", "AccountDetailQuery",
      "AccountDetailPrint", "BatchAccount",       "GetWOrderByWhere",
      "WxOrderPrint",       "GetDadaQueryPrice",  "DadaOrderSend",
      "GetExpressCompany",  "GetDeliveryStaff",   "UpdateOrderDeliver",
      "PushCandaoOrder",    "ReturnWddOrder",     "OrderWx",
      "ItemQueryToBuy"};
  return s;
}

// Methods taking no argument.
const std::set<std::string>& noArgument() {
  // These names are bound with an empty argument list, and Forward then receives a null argument
  // for them. OrderWx takes none either but is not listed, because BoundMethods binds it
  // separately.
  static const std::set<std::string> s = {"BillPrint",         "InsertAccountRecord", "SetBalance",
                                          "FunKeyCLE",         "FunKeyAQP",           "SetSaleMan",
                                          "GetExpressCompany", "GetDeliveryStaff"};
  return s;
}

// The methods that change the bill, refused while the screen is locked.
const std::set<std::string>& billMethods() {
  // The names must match keys of the table built in BoundMethods, since the guard is applied by
  // walking that table. The same names are also refused when SellingRefused gives a reason.
  // InitSale is left out because it must pass the first check but not the lock check.
  static const std::set<std::string> s = {
      "CallKeyFunc",      "ChangeSelectedIndex", "FunKeyCLE",    "FunKeyAQP",
      "SetSaleMan",       "DelHungBill",         "ChangePwd",    "RetBySheet",
      "SelectInputSaler", "ItemQueryToBuy",      "BatchAccount", "ReturnWddOrder"};
  return s;
}

// Guards the two functions below. It is held only while one of them is copied or replaced, not
// while it runs.
std::mutex lockCheckMu;
std::function<bool()> lockCheck;
std::function<void()> screenLocker;

// A null, a list or any other argument that is not an object gives a value-initialised record, so
// the method receiving it still runs and has to judge the empty fields itself.
template <class R>
R decode(const Json& j) {
  R r{};
  if (j.is_object()) (void)model::FromJson(j, r);
  return r;
}

}  // namespace

// A later call replaces the earlier check, and an empty function brings back the state in which
// ScreenLocked answers false.
void SetScreenLockedCheck(std::function<bool()> locked) {
  std::lock_guard lock(lockCheckMu);
  lockCheck = std::move(locked);
}

void SetScreenLocker(std::function<void()> lock) {
  std::lock_guard guard(lockCheckMu);
  screenLocker = std::move(lock);
}

// Hands out a copy, so the caller runs it after the mutex is released. The copy is empty until
// SetScreenLocker has been called, so it has to be tested before use.
std::function<void()> ScreenLocker() {
  std::lock_guard guard(lockCheckMu);
  return screenLocker;
}

bool ScreenLocked() {
  std::function<bool()> check;
  {
    std::lock_guard lock(lockCheckMu);
    // The check is copied here and called after the block, because a check that itself came back
    // to a function taking this non-recursive mutex would otherwise deadlock.
    check = lockCheck;
  }
  return check && check();
}

bool CashierLoggedIn() { return !gvar::CurOperId.Get().empty(); }

// An empty string means selling is allowed; any other text is the message for the page. The
// database fault is tested first, so it is the one reported when no cashier is logged in either.
std::string SellingRefused() {
  if (!gvar::SaleDbFault.Get().empty()) return gvar::kSaleDbDamaged;
  if (!CashierLoggedIn()) return NoCashierMsg;
  return "";
}

ResultData Sale::Forward(const std::string& method, const Json& arg) {
  // The answer starts as a refusal, so a method name that matches no branch below comes back as
  // 400 with the NotBuilt text.
  ResultData out{400, NotBuilt(method), nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    if (queryMethods().count(method)) {
      if (auto it = countedQueries().find(method); it != countedQueries().end())
        SharedFuncs->WatchFunc(it->second);
      // The argument is passed on undecoded, as an object, a list or null, just as the binding
      // supplied it.
      out = Queries->Forward(method, arg);
    } else if (method == "CheckModifyParams") {
      // This check has a result type of its own, so just the code and message are carried over and
      // the data is null.
      CheckModifyResult r = iSaleGoodsModifyQty->checkParams(decode<SaveDetailReq>(arg));
      out = ResultData{r.Code, r.Msg, nullptr};
    } else if (method == "CheckDiscountParams") {
      out = iSaveDiscount->checkParams(decode<SaveDetailReq>(arg));
    } else if (method == "CheckInputPriceParams") {
      SharedFuncs->WatchFunc("商品改价");
      out = iSaveInputPrice->checkParams(decode<SaveDetailReq>(arg));
    } else if (method == "CheckDepositParams") {
      ResultData r = iSaveDeposit->checkParams(decode<SaveDepositReq>(arg));
      out = ResultData{r.Code, r.Msg, nullptr};
    } else if (method == "InsertAccountRecord") {
      if (gfunc::CurSaleParams.Load()->studydisplay) {
        out = ResultData{400, "培训状态下,交班功能无效", nullptr};
        // Leaves the lambda, not Forward; the refusal reaches the page through the return at the
        // end.
        return;
      }
      out = Queries->Forward(method, arg);
      // On success the answer of FunKeyESC replaces that of the record, so the page sees the code
      // of the second step. With any other code the second step is skipped.
      if (out.Code == 200) out = iSaleCommon->FunKeyESC();
    } else if (method == "DelHungBill") {
      SharedFuncs->WatchFunc("删除挂单");
      // A missing field, a field that is not text, or an argument that is not an object all end as
      // an empty flow number. For example, {"hungInfoFlow": 12} passes "".
      const Json flow = arg.is_object() ? arg.value("hungInfoFlow", Json()) : Json();
      out = iSaleHungBill->DelHungBill(flow.is_string() ? flow.get<std::string>() : "");
    } else if (method == "SetBalance") {
      iSaleCommon->SetBalance();
      out = ResultData{200, "", nullptr};
    } else if (method == "ItemBarCodeModQuery") {
      out = iSaleItemBarCodeMod->ItemBarCodeModQuery(decode<ItemBarCodeModQueryReq>(arg));
    } else if (method == "FunKeyCLE") {
      out = iSaleGood->FunKeyCLE();
    } else if (method == "FunKeyAQP") {
      out = iSaleGood->FunKeyAQP();
    } else if (method == "RetBySheet") {
      out = RetBySheet(decode<OrderReturn>(arg));
    } else if (method == "GetItemsByRem") {
      out = GetItemsByRemAnswer(decode<SaleLoadItemsParam>(arg));
    } else if (method == "GetItemsByClsNo") {
      out = GetItemsByClsNoAnswer(decode<SaleLoadItemsParam>(arg));
    } else if (method == "GetPluKeyData") {
      out = GetPluKeyDataAnswer(decode<SaleLoadItemsParam>(arg));
    } else if (method == "CheckSaleManParams") {
      ResultData r = iSaleInputSaler->checkParams(decode<SaveDetailReq>(arg));
      out = ResultData{r.Code, r.Msg, nullptr};
    } else if (method == "QueryInputSaler") {
      out = iSaleInputSaler->QueryInputSaler(decode<QueryInputSalerReq>(arg));
    } else if (method == "SelectInputSaler") {
      out = iSaleInputSaler->SelectInputSaler(decode<SelectInputSalerReq>(arg));
    } else if (method == "SetSaleMan") {
      // The cashier's bound salesman is fetched before setSaleMan runs; product type "3" skips the
      // fetch and goes straight to setSaleMan.
      if (gvar::CurProductType.Get() != "3") SharedFuncs->GetCashierBindSaleMan();
      iSaleCommon->setSaleMan();
      out = ResultData{200, "", nullptr};
    }
  });
  return out;
}

// Builds the table in three steps: methods with typed arguments, methods passed to Forward by
// name, and last the guards around entries already present. The lambdas share ownership of the
// Sale, so it lives as long as the table does.
webshell::Methods BoundMethods(std::shared_ptr<Sale> sale) {
  webshell::Methods m;
  auto result = [](const ResultData& r) { return Json(r.ToJson()); };
  m["InitSale"] = webshell::Method{{ArgType::Object}, [sale, result](const Json& args) {
                                     // The bodies index args without testing its length, so the
                                     // caller must supply as many values as the type list names.
                                     return result(sale->InitSale(decode<InitSaleParam>(args[0])));
                                   }};
  m["CallKeyFunc"] =
      webshell::Method{{ArgType::Object}, [sale, result](const Json& args) {
                         return result(sale->CallKeyFunc(decode<CallFuncParam>(args[0])));
                       }};
  m["PosCheckGrant"] = webshell::Method{
      {ArgType::Int32}, [sale, result](const Json& args) {
        return result(sale->PosCheckGrant(args[0].is_number() ? args[0].get<int>() : 0));
      }};
  m["CheckGrantParams"] = webshell::Method{
      {ArgType::String, ArgType::Int32, ArgType::String}, [sale, result](const Json& args) {
        // Turns a value that is not text into an empty string, as the numeric arguments turn into
        // 0. It refers to args and is used only during this call.
        auto text = [&](size_t i) {
          return args[i].is_string() ? args[i].get<std::string>() : std::string();
        };
        return result(
            sale->CheckGrantParams(text(0), args[1].is_number() ? args[1].get<int>() : 0, text(2)));
      }};
  m["ChangeSelectedIndex"] = webshell::Method{
      {ArgType::Int32}, [sale, result](const Json& args) {
        return result(sale->ChangeSelectedIndex(args[0].is_number() ? args[0].get<int>() : 0));
      }};
  m["ChangePwd"] =
      webshell::Method{{ArgType::String, ArgType::String}, [sale, result](const Json& args) {
                         auto text = [&](size_t i) {
                           return args[i].is_string() ? args[i].get<std::string>() : std::string();
                         };
                         return result(sale->ChangePwd(text(0), text(1)));
                       }};
  m["OpenBackground"] =
      webshell::Method{{}, [sale, result](const Json&) { return result(sale->OpenBackground()); }};
  // A copy, because inserting into the shared set would make Forward send the names below to the
  // query role.
  std::set<std::string> forwarded = queryMethods();
  // Each of these names has its own branch in Forward. One added here without such a branch would
  // be callable but answer 400.
  for (const char* name :
       {"CheckModifyParams", "CheckDiscountParams", "CheckInputPriceParams", "CheckDepositParams",
        "InsertAccountRecord", "SetBalance", "FunKeyCLE", "FunKeyAQP", "SetSaleMan", "DelHungBill",
        "RetBySheet", "GetItemsByRem", "GetItemsByClsNo", "GetPluKeyData", "CheckSaleManParams",
        "QueryInputSaler", "SelectInputSaler", "ItemBarCodeModQuery"})
    forwarded.insert(name);
  for (const auto& name : forwarded) {
    if (noArgument().count(name)) {
      // The name is captured by value because the set it comes from is gone once this function
      // returns.
      m[name] = webshell::Method{
          {}, [sale, result, name](const Json&) { return result(sale->Forward(name, nullptr)); }};
    } else {
      m[name] = webshell::Method{{ArgType::Any}, [sale, result, name](const Json& args) {
                                   return result(sale->Forward(name, args[0]));
                                 }};
    }
  }
  // The dispatch methods taking more than one argument hand them on as a list.
  m["GetDadaQueryPrice"] =
      webshell::Method{{ArgType::String, ArgType::Number}, [sale, result](const Json& args) {
                         // Replaces the one-argument entry made by the loop, so it has to stay
                         // after it. The whole list is passed on, not just args[0].
                         return result(sale->Forward("GetDadaQueryPrice", args));
                       }};
  m["DadaOrderSend"] = webshell::Method{
      {ArgType::String, ArgType::Number, ArgType::Object},
      [sale, result](const Json& args) { return result(sale->Forward("DadaOrderSend", args)); }};
  // The loop gave this name one argument, since it is not in noArgument(); this entry replaces
  // that with none.
  m["OrderWx"] = webshell::Method{
      {}, [sale, result](const Json&) { return result(sale->Forward("OrderWx", nullptr)); }};
  // Has to come last: an entry assigned after this loop would lose its guard.
  for (auto& [name, method] : m) {
    const bool opensTheSale = name == "InitSale";
    if (!billMethods().count(name) && !opensTheSale) continue;
    // The old body is moved into the capture before the new one is assigned, so the wrapper calls
    // the original and not itself. The checks run at each call, not when the table is built.
    method.run = [inner = std::move(method.run), result, opensTheSale](const Json& args) {
      if (std::string why = SellingRefused(); !why.empty())
        return result(ResultData{400, std::move(why), nullptr});
      // Tested after SellingRefused, so with no cashier and a locked screen the page gets the
      // cashier message.
      if (!opensTheSale && ScreenLocked()) {
        return result(ResultData{400, ScreenLockedMsg, nullptr});
      }
      return inner(args);
    };
  }
  return m;
}

}  // namespace zavropos::sale
