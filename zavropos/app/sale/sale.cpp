// The bound object Sale: InitSale, the function-key dispatcher with the code-entry checks of
// scanned codes, the receipt-printing switch, the right checks, the line selection, the
// back-office address and the methods handed to roles.
#include "zavropos/app/sale/sale.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>

#include "platform/base/json.h"
#include "zavropos/app/common/gfunc/params.h"
#include "zavropos/app/common/gfunc/print_params.h"
#include "zavropos/app/common/gfunc/sale_params.h"
#include "zavropos/app/common/gfunc/text.h"
#include "zavropos/app/common/gvar/gvar.h"
#include "zavropos/app/common/utils/http/http.h"
#include "zavropos/app/common/utils/logger/logger.h"
#include "zavropos/app/initialize/config/config.h"
#include "zavropos/app/sale/account.h"
#include "zavropos/app/sale/batches.h"
#include "zavropos/app/sale/bill_query.h"
#include "zavropos/app/sale/cloud_action.h"
#include "zavropos/app/sale/impl.h"
#include "zavropos/app/sale/internal.h"
#include "zavropos/app/sale/lookup.h"
#include "zavropos/app/sale/member_coupons.h"
#include "zavropos/app/sale/neighbours.h"
#include "zavropos/app/sale/query_roles.h"
#include "zavropos/app/sale/scale_keys.h"
#include "zavropos/app/sale/state.h"
#include "zavropos/app/sale/tasks.h"

namespace zavropos::sale {
namespace {

using Handler = std::function<ResultData(CallFuncParam&)>;

// An empty message with code 200 is plain success; handlers that have data to give build their own
// ResultData.
ResultData ok() { return ResultData{200, "", nullptr}; }
// Code 400 also ends keys whose text was already shown through Pages->ShowMessage; those pass an
// empty message, so the answer itself carries no text.
ResultData refuse(std::string msg) { return ResultData{400, std::move(msg), nullptr}; }

// A parameter that is not set reads as 0, so callers cannot tell it from a stored 0.
int intParam(const char* key) {
  auto v = gfunc::FindPosParam(key);
  return v ? gfunc::ToInt(*v) : 0;
}

// The code-entry checks of "plu": payment codes go to the total, member codes to membership,
// everything else to item entry.
ResultData enterCode(CallFuncParam& call) {
  // Copied first because call is rewritten below (TData, FuncId) before it is handed on, while the
  // checks and item entry keep working on the code as it came in.
  const std::string code = call.Input;
  std::string way;
  bool member = false, scanPayNext = false;
  {
    // The bill's state is copied under BillLock and used after the lock is released, so the
    // lookups and role calls below run without holding it.
    std::lock_guard lock(gvar::BillLock);
    // Dereferenced without a null test: dispatch runs EnsureBillLocked before it calls a handler,
    // and this function relies on that.
    const auto& bill = *gvar::CurSaleData;
    if (bill.PosState != "PLU") return refuse("当前状态，此功能键无效!");
    way = bill.CurSaleWay;
    member = bill.VipSaleState;
    scanPayNext = gvar::CurPayData->PayModel == 1 && way == "A" && bill.PayDataFlag == 1;
  }
  auto s = gfunc::CurSaleParams.Load();
  // The conditional yields a temporary string on either branch, and binding it to a const
  // reference keeps it alive to the end of the function. An unset prefix counts as "22".
  const std::string& prefix = s->pos_plu_freshno.empty() ? std::string("22") : s->pos_plu_freshno;
  // Only the length and the leading 1 are tested, so any 11-character code starting with 1 is
  // tried as a member's number before it is tried as an item.
  const bool mobile = code.size() == 11 && code[0] == '1';
  // Keeps long scale labels out of the payment check. With the prefix "22", an 18-character code
  // starting 22 is longer than 15 and would otherwise be a candidate; here it goes to item entry
  // instead.
  const bool scaleCode18 = code.size() == 18 && code.compare(0, prefix.size(), prefix) == 0;
  const bool candidate =
      way == "A" && (code.size() > 15 || mobile) && !s->studydisplay && !scaleCode18;
  // A candidate is settled inside this block on every path: it pays, sets the member, is refused
  // or ends in item entry.
  if (candidate) {
    if (code.size() > 15) {
      // Set before CheckPayWay, which receives the whole call and so sees that the code came from
      // a scan rather than from a pay key.
      call.TData = "sale_scan_qrcode";
      if (PaymentCore->CheckPayWay(call).ok) {
        {
          // A new payment must not start while the one before it is unfinished. The inner scope
          // releases the lock before tot is called.
          std::lock_guard lock(gvar::BillLock);
          if (gvar::PayPayData && !gvar::PayPayData->PayFinished)
            return refuse("上一单正在扣款,本单不能进行结算!");
        }
        // tot is called directly with the changed id, so the dispatcher's own handling of the
        // "tot" key is not passed through again.
        call.FuncId = "rmb";
        return ToResult(iSaleGood->tot(call));
      }
    }
    const bool weChatCard = Membership->JudgeWeiXinCardNo(code);
    // A bill that already has its member skips the lookup, and the code is then treated as an
    // item. The same happens when pos_discern_vip is off.
    if (s->pos_discern_vip && !member && (weChatCard || mobile)) {
      std::string memberCode = code;
      // A card code must first be exchanged for a card number. An answer of 1000 gives the number;
      // any other leaves memberCode empty, which skips the lookup and ends in item entry. A mobile
      // number is looked up as typed.
      if (weChatCard) {
        auto [answer, cardNo] = Membership->GetCodePayInfo(code);
        memberCode = answer == 1000 ? cardNo : "";
      }
      if (!memberCode.empty() && gvar::IsOnline) {
        VipLookup found = Membership->GetVipInfo(memberCode);
        if (found.Code == 200) {
          bool hasLines = false;
          {
            // The member and the flag are set under one lock, so no other holder of BillLock sees
            // one without the other. hasLines is read here because the repricing below runs after
            // the lock is released.
            std::lock_guard lock(gvar::BillLock);
            gvar::CurSaleData->CurVipData = found.Member;
            gvar::CurSaleData->VipSaleState = true;
            hasLines = !gvar::CurSaleData->SaleList.empty();
          }
          // Lines entered before the member was known still carry prices worked out without one;
          // an empty bill has nothing to reprice.
          if (hasLines) iSaleCommon->VipPriceShow(SaleFlow{}, true);
          Membership->InputVip(found.Member);
          // Coupons are fetched in the background so that the key answers without waiting for
          // them. The card number is captured by value because found is gone by the time the task
          // runs.
          Spawn([card = found.Member.CardNo] {
            auto coupons = Membership->GetVipCouponList(card);
            // The member is sent to the page a second time only when KeepMemberCoupons gives one
            // back; otherwise what the page shows stays as it is.
            if (auto kept = KeepMemberCoupons(&gvar::CurSaleData, card, coupons))
              Membership->InputVip(*kept);
          });
          return ok();
        }
      }
    }
    // Reached when the code is no accepted payment and no member was found, the till is offline or
    // the bill has its member already. The code gets its last chance as an item.
    return iSaleGood->plu(code);
  }
  if (!scanPayNext) return iSaleGood->plu(code);
  // The current bill is being paid by scan-to-pay: the code starts the next bill, which gives way
  // to the bill in payment again when the code is refused.
  BillPtr previous, next = NewBill();
  {
    // member is read again from the very bill that is being put aside, since the value copied at
    // the top may be out of date by now.
    std::lock_guard lock(gvar::BillLock);
    previous = gvar::CurSaleData;
    member = previous->VipSaleState;
  }
  // The page still shows the member of the bill in payment, and the next bill starts without one,
  // so the display is emptied before the bills are exchanged.
  if (member) Pages->CallUIFunc("EmptyVip", "CallCommonFunc", Json(""), false);
  {
    std::lock_guard lock(gvar::BillLock);
    // The exchange has to come before plu, which is given only the code and works on the current
    // bill.
    gvar::CurSaleData = next;
  }
  ResultData r = iSaleGood->plu(code);
  if (r.Code != 200) {
    std::lock_guard lock(gvar::BillLock);
    // Put back only if the new bill is still current. If something else replaced it while plu ran,
    // that later bill must not be overwritten.
    if (gvar::CurSaleData == next) gvar::CurSaleData = previous;
  }
  return r;
}

// The exchange returns the former state, so the message tells the opposite of it: wasOn true means
// printing has just been switched off.
ResultData printSwitch(CallFuncParam&) {
  SharedFuncs->WatchFunc("打印切换");
  const bool wasOn = PrintReceipts.exchange(!PrintReceipts.load());
  Pages->ShowMessage(wasOn ? "打印已关闭" : "打印已开启");
  return refuse("");
}

// Built once, on the first call. The handlers capture nothing and reach the roles through the
// global holders at each press, so roles bound again later are used without rebuilding the table.
// The map's order is also what makes FuncIds sorted.
const std::map<std::string, Handler>& keyTable() {
  static const std::map<std::string, Handler> table = {
      {"plu", enterCode},
      {"qt", [](CallFuncParam&) { return iSaleGood->showOther(); }},
      {"zjm", [](CallFuncParam&) { return iSaleCommon->FunKeyZJM(); }},
      {"tot", [](CallFuncParam& c) { return ToResult(iSaleGood->tot(c)); }},
      {"ret", [](CallFuncParam&) { return iSaleCommon->funcKeyRet(); }},
      {"stq", [](CallFuncParam&) { return iSaleCommon->StockQuery(); }},
      {"pcxg", [](CallFuncParam&) { return iSaleCommon->ItemBarCodeModify(); }},
      {"dou", [](CallFuncParam&) { return iSaleCommon->FunKeySaleMan(); }},
      {"num", [](CallFuncParam& c) { return iSaleCommon->FunKeyNum(c.Input); }},
      {"min", [](CallFuncParam&) { return iSaleCommon->FunKeyMin(); }},
      {"prc", [](CallFuncParam&) { return iSaleCommon->FunKeyPRC(); }},
      {"amt", [](CallFuncParam&) { return iSaleCommon->FunKeyAmt(); }},
      {"dct", [](CallFuncParam&) { return iSaleCommon->FunKeyDCT(); }},
      {"giv", [](CallFuncParam&) { return iSaleCommon->funcKeyGIV(); }},
      {"can", [](CallFuncParam&) { return iSaleCommon->FunKeyCAN(); }},
      {"chp", [](CallFuncParam&) { return iSaleCommon->funcKeyPwd(); }},
      {"gdj", [](CallFuncParam&) { return iSaleCommon->FunKeyGDJ(); }},
      {"lok", [](CallFuncParam&) { return iSaleCommon->FunKeyLOK(); }},
      {"jc", [](CallFuncParam&) { return iSaleCommon->FunKeyJC(); }},
      {"opd", [](CallFuncParam&) { return iSaleCommon->FunKeyOPD(); }},
      {"caa", [](CallFuncParam&) { return iSaleCommon->CashAccount(); }},
      {"lock", [](CallFuncParam&) { return iSaleCommon->LockScreen(); }},
      {"exit", [](CallFuncParam&) { return iSaleCommon->FunKeyESC(); }},
      {"netchg", [](CallFuncParam&) { return iSaleCommon->funcKeyNetChg(); }},
      {"system", [](CallFuncParam&) { return iSaleCommon->FunKeySystem(); }},
      {"stylechg", [](CallFuncParam&) { return iSaleCommon->FunKeyStyleChg(); }},
      {"down", [](CallFuncParam&) { return iSaleCommon->FunKeyDown(); }},
      {"printchg", printSwitch},
      {"vip",
       [](CallFuncParam&) {
         // The flavour is chosen at each press, before FunKeyVip, so the key follows the product
         // type in force at that moment.
         Membership->SelectFlavour(gvar::CurProductType.Get());
         return Membership->FunKeyVip();
       }},
      {"vipquery",
       [](CallFuncParam&) {
         Membership->SelectFlavour(gvar::CurProductType.Get());
         return Membership->FunKeyVip();
       }},
      {"wrd", [](CallFuncParam&) { return iSaleCommon->FunKeyWRD(); }},
      {"itq", [](CallFuncParam&) { return iSaleCommon->ItemQuery(""); }},
      {"jhwm", [](CallFuncParam&) { return iSaleCommon->FunKeyJHWM(); }},
      {"help", [](CallFuncParam& c) { return Config->OpenHelp(c.FuncId); }},
      {"navigation", [](CallFuncParam& c) { return Config->OpenHelp(c.FuncId); }},
      {"setting", [](CallFuncParam&) { return Config->OpenSetting(); }},
      {"AiStudy", [](CallFuncParam&) { return Ai->AiStudy(); }},
      {"AiCorrectStudy", [](CallFuncParam&) { return Ai->AiCorrectStudy(); }},
      {"aimatch",
       [](CallFuncParam&) {
         // The key's candidates go to the page as the matching task's do.
         ResultData r = Ai->AiMatching();
         // The page is called only on success, and the outcome of that call is dropped: a page
         // that does not take the candidates does not change the key's answer.
         if (r.Code == 200) (void)Pages->CallUIFunc("AiMatching", "CallFunc", r.Data, false);
         return r;
       }},
      {"chs", [](CallFuncParam&) { return refuse(""); }},
      {"logq", [](CallFuncParam&) { return refuse(""); }},
  };
  return table;
}

// Runs one key in a fixed order: log it, make sure a bill exists, close a finished payment on the
// customer display, reopen an interrupted settlement, block keys during a payment, then call the
// table's handler. Each step may end the key before the later ones.
ResultData dispatch(CallFuncParam& call) {
  // Logged before any check, so keys that are refused below appear in the log too.
  logger::Info("func:%s", KeyCallLogText(call));
  bool paymentEnded = false;
  {
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    // Only noted here; the display calls follow once the lock is released. They come before the
    // FuncId test, so even an empty key clears a finished payment from the display.
    paymentEnded = gvar::PayPayData && gvar::PayPayData->PayFinished;
  }
  if (paymentEnded) {
    Display->EndPay();
    Display->SendSellDataToViceOrEndSell();
  }
  if (call.FuncId.empty()) return refuse("功能键无效!");

  if (call.FuncId == "tot") {
    // Asked before BillLock is taken, so the payment core is not called with the lock held.
    const bool busy = PaymentCore->IsBusy();
    bool reopen = false;
    {
      std::lock_guard lock(gvar::BillLock);
      auto& pay = gvar::PayPayData;
      auto& bill = gvar::PaySaleData;
      // Reopens only a scan payment of a normal sale that is unfinished, whose window is not up
      // and which the core is not working on. In every other case "tot" goes on to the table and
      // settles the current bill.
      reopen = !busy && pay && bill && bill->CurSaleWay == "A" && pay->PayModel == 1 &&
               !pay->PayFinished && pay->PayUIStatus == 0;
      // The cashier has already started another bill while this one waits for its money; the
      // payment is marked so before its window comes back.
      if (reopen && gvar::CurSaleData && gvar::CurSaleData != bill) pay->PayDataFlag = 1;
    }
    if (reopen) {
      logger::Info("%s", "按结算键重试打开结算界面");
      // The amounts are worked out again before the window shows them, and the bill is put into
      // "PAY" before ShowPayUI runs.
      PaymentCore->CalcPayAmt();
      {
        std::lock_guard lock(gvar::BillLock);
        // Tested again because the lock was released in between and the paying bill may have been
        // taken away meanwhile.
        if (gvar::PaySaleData) gvar::PaySaleData->PosState = "PAY";
      }
      PaymentCore->ShowPayUI();
      return ok();
    }
  }

  {
    // "plu" has to stay allowed: scanning a code is how enterCode starts the next bill while this
    // one is being paid.
    static const std::vector<std::string> allowed = {"plu", "qt", "navigation"};
    bool blocked = false;
    {
      std::lock_guard lock(gvar::BillLock);
      // Blocks only while the bill on the screen is the one being paid. Once enterCode has put a
      // next bill in its place, CurSaleData differs from PaySaleData and the other keys work
      // again.
      blocked = gvar::CurPayData->PayModel == 1 &&
                std::find(allowed.begin(), allowed.end(), call.FuncId) == allowed.end() &&
                gvar::PayPayData && !gvar::PayPayData->PayFinished &&
                gvar::CurSaleData == gvar::PaySaleData;
    }
    if (blocked) {
      Pages->ShowMessage("正在扣款中，此操作无效!");
      return refuse("");
    }
  }

  const auto& table = keyTable();
  auto it = table.find(call.FuncId);
  // An unknown id is answered with a message naming it, so a key configured without a handler
  // shows up at once.
  if (it == table.end()) return refuse(Format("功能[%s]不存在!", call.FuncId));
  return it->second(call);
}

// InitSale's background task of the coupon service's access token.
void couponToken() {
  // The settings are loaded after the pause, so the test below uses the values in force then, not
  // those at the time the task was started.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  auto s = gfunc::CurSaleParams.Load();
  // Needs a connection, both secret fields and a shop id of at least three characters; a
  // two-character id skips the request.
  if (gvar::IsOnline && s->wx_shopid.size() > 2 && !s->wxsf_privateSecretKey.empty() &&
      !s->wxsf_privateSecretOffset.empty()) {
    Membership->AccessToken();
  }
}

}  // namespace

namespace {
// Text that goes into JSON as it is: printable ASCII without a quote or a backslash.
bool plainJson(const std::string& text) {
  // Bytes of UTF-8 text fail whether char is signed (below 0x20) or unsigned (above 0x7f), so
  // Chinese text is never copied unescaped by this route. An empty string passes.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}
}  // namespace

std::string KeyCallLogText(const CallFuncParam& call) {
  // Payment and member codes are masked here, once, and both ways of building the text below use
  // this copy.
  const std::string input =
      LooksLikePaymentOrMemberCode(call.Input) ? MaskCode(call.Input) : call.Input;
  const std::string* fields[] = {&call.FuncId,  &input,     &call.InputSpace,
                                 &call.LastKey, &call.Code, &call.TData};
  // Keys are logged at every press, so the usual plain call is put together by hand. One field
  // that needs escaping sends the whole call to the JSON writer instead.
  if (std::all_of(std::begin(fields), std::end(fields),
                  [](const std::string* f) { return plainJson(*f); })) {
    // The names pair with fields by position; the two arrays must be changed together. FuncId "qt"
    // with nothing else gives {"FuncId":"qt","Input":"", and so on to TData.
    static constexpr const char* kKeys[] = {"FuncId",  "Input", "InputSpace",
                                            "LastKey", "Code",  "TData"};
    std::string out = "{";
    for (size_t i = 0; i < std::size(fields); ++i) {
      if (i > 0) out += ',';
      out += '"';
      out += kKeys[i];
      out += "\":\"";
      out += *fields[i];
      out += '"';
    }
    out += '}';
    return out;
  }
  // A copy is masked, so the call that dispatch goes on to handle keeps its real input.
  CallFuncParam shown = call;
  shown.Input = input;
  return model::ToJsonText(shown);
}

std::vector<std::string> Sale::FuncIds() {
  std::vector<std::string> ids;
  // Lists the ids that only refuse as well, such as "chs" and "logq".
  for (const auto& [id, handler] : keyTable()) ids.push_back(id);
  return ids;
}

// Taken by value because handlers rewrite the call while they work, as enterCode does with TData
// and FuncId.
ResultData Sale::CallKeyFunc(CallFuncParam call) {
  // A bill could not be saved to a damaged sale.db once its money is taken.
  if (!gvar::SaleDbFault.Get().empty()) return ResultData{400, gvar::kSaleDbDamaged, nullptr};
  // The preset 400 is what the page gets if dispatch throws, since out is assigned only when it
  // returns.
  ResultData out{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] { out = dispatch(call); });
  return out;
}

ResultData Sale::InitSale(const InitSaleParam& param) {
  if (!gvar::SaleDbFault.Get().empty()) return ResultData{400, gvar::kSaleDbDamaged, nullptr};
  ResultData answer{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    // Installed first, so a change of the item keys reported during the start already reaches
    // iSaleCommon.
    Config->SetPluKeyChanged([] { iSaleCommon->pluKeyDataChanged(); });
    auto s = gfunc::CurSaleParams.Load();
    if (s->studydisplay)
      Pages->MsgBox("你将进入系统[培训状态],该状态将不记录销售数据!", "OK", "OK");
    gfunc::InitSysParams("1");
    Spawn(couponToken);
    StopScaleTasks = false;
    ScaleConfigured = gfunc::CurPrintParams.Load()->is_use_pcscaleapi;
    // Loaded again after InitSysParams; the pointer taken above still refers to the settings from
    // before it.
    s = gfunc::CurSaleParams.Load();
    if (s->pos_auto_get_weight && ScaleConfigured) {
      WeightDisplayTrace = true;
      logger::Info("%s", "DisplayWgt：即将使用SetBalance");
      iSaleCommon->SetBalance();
    }
    // Gathered once, then both kept in Screen and sent in the answer, so the page and the program
    // work with the same values.
    ScreenSettings screen;
    screen.ThemeMode = intParam("pos_theme_mode");
    screen.SaleUIModel = intParam("touchmode");
    screen.TouchModelCol = intParam("pos_item_col");
    screen.TouchPictureMode = intParam("pos_item_picture_mode");
    screen.FontSize = gfunc::FindPosParam("pos_item_fontsize").value_or("");
    screen.ShowPicture = PosFlag("pos_item_showpicture");
    screen.BottomLagerItem = PosFlag("bottom_lager_item");
    Screen.Set(screen);

    // Runs the steps that can fail, stopping at the first. In "return answer.Msg = text, false"
    // the comma stores the message and then returns false, while answer.Code stays 400.
    auto steps = [&]() -> bool {
      auto [saleOk, saleKeys] = Config->LoadSaleFuncList(true);
      if (!saleOk.ok) return answer.Msg = saleOk.msg, false;
      SaleFuncList.Set(saleKeys);
      auto [payOk, payKeys] = Config->LoadPayFuncList(true);
      if (!payOk.ok) return answer.Msg = payOk.msg, false;
      PayFuncList.Set(payKeys);
      {
        // The flags are cleared before the lists are read. A change flagged during the reading
        // stays pending; clearing afterwards would lose it.
        std::lock_guard lock(RefreshFlagsLock);
        ClsRefreshPending = false;
        PluKeyRefreshPending = false;
      }
      auto [clsOk, classes] = iSaleCommon->loadItemClsList();
      if (!clsOk.ok) return answer.Msg = clsOk.msg, false;
      // A shop without item classes is no failure: the page gets an empty list and a count of 0.
      // Otherwise only the first class's items are loaded.
      Json items = Json{{"ItemList", Json::array()}, {"ItemCount", 0}};
      if (!classes.empty()) {
        auto [itemsOk, page] =
            iSaleCommon->loadItemsByClsNo(Trim(classes.front().ItemClsno), param.ItemNum, 0);
        if (!itemsOk.ok) return answer.Msg = itemsOk.msg, false;
        items = page;
      }
      auto [keysOk, pluKeys] = iSaleCommon->getPluKeyData();
      if (!keysOk.ok) return answer.Msg = keysOk.msg, false;
      auto local = config::LocalConfig();
      answer.Data = Json{{"SaleFuncList", model::ToJson(saleKeys)},
                         {"PayFuncList", model::ToJson(payKeys)},
                         {"ClsList", model::ToJson(classes)},
                         {"ItemList", items.value("ItemList", Json::array())},
                         {"ItemCount", items.value("ItemCount", 0)},
                         {"PosThemeMode", screen.ThemeMode},
                         {"SaleUIModel", screen.SaleUIModel},
                         {"TouchModelCol", screen.TouchModelCol},
                         {"TouchPictureMode", screen.TouchPictureMode},
                         {"SaleUIFontSize", screen.FontSize},
                         {"PosItemShowPicture", screen.ShowPicture},
                         {"BottomLagerItem", screen.BottomLagerItem},
                         {"user_name", local ? local->GetString("TenantName") : ""},
                         {"PLUKeyList", pluKeys}};
      // The screen starts again after a reload of the pages too: a bill being entered or paid
      // then stays as it is, and the screen is sent it below.
      bool underWay = false;
      {
        std::lock_guard lock(gvar::BillLock);
        // Either is enough. An empty current bill beside an unfinished payment still counts as
        // under way, so restartSale is not called and the payment is left alone.
        underWay = (gvar::CurSaleData && !gvar::CurSaleData->SaleList.empty()) ||
                   (gvar::PaySaleData && gvar::PayPayData && !gvar::PayPayData->PayFinished);
      }
      if (!underWay) {
        if (Outcome r = iSaleCommon->restartSale(true); !r.ok) return answer.Msg = r.msg, false;
      }
      // The payment core reaches the sale only through these functions. They capture nothing and
      // look up the role at each call.
      PayCallbacks callbacks;
      callbacks.EXitPay = [](const std::string& mode) { return iSaleGood->exitPay(mode); };
      callbacks.CancelOrder = [] { return iSaleGood->cancelOrder(); };
      callbacks.PayFinished = [](int n) { return iSaleGood->payFinished(n); };
      callbacks.RefreshSaleAmt = [] { return iSaleGood->refreshSaleAmt(); };
      callbacks.ExecPromotion = [](const SaleFlow& line, BillPtr bill) {
        return iSaleGood->execPromotion(line, std::move(bill));
      };
      callbacks.ExecPromotionTOT = [] { return iSaleGood->execPromotionTOT(); };
      callbacks.AutoComb = [] { return iSaleGood->AutoComb(); };
      callbacks.WDDReturn = [](const std::string& order, float amount, bool whole,
                               const std::string& text) {
        // The four values travel as one JSON array in this order. Code 200 becomes a success and
        // any other code a failure, both with the query's message.
        ResultData r = Queries->Forward("WDDReturn", Json::array({order, amount, whole, text}));
        return r.Code == 200 ? Outcome::Ok(r.Msg) : Outcome::Fail(r.Msg);
      };
      if (Outcome r = PaymentCore->InitPay(std::move(callbacks)); !r.ok)
        return answer.Msg = r.msg, false;
      // Set only after InitPay has succeeded; the later parts of the start test this code to know
      // whether there is a sale screen to fill.
      answer.Code = 200;
      Membership->InitVipPay([] { return PaymentCore->StartPay(); },
                             [] { return PaymentCore->VipRefreshPayData(); });
      answer.Msg = "";
      Membership->InitVipSale(
          [](const SaleFlow& line, bool member) { iSaleCommon->VipPriceShow(line, member); });
      return true;
    };
    // Data may already be filled when restartSale or InitPay fails; it is dropped so that a failed
    // start does not hand the page half a screen.
    if (!steps()) answer.Data = nullptr;
    // The display is started before the first bill goes to it, which would otherwise find it
    // missing and count a failed connection.
    if (s->double_module) Display->OriaviewAction(true);
    // The bill the screen starts with (sent before the answer, which the screen waits for).
    if (answer.Code == 200) iSaleCommon->refreshSaleData();
    // After a reload of the pages a bill kept with its member shows that member again.
    std::optional<model::TRmVipInfo> kept;
    // The member is copied under the lock and shown after it is released.
    if (answer.Code == 200) {
      std::lock_guard lock(gvar::BillLock);
      if (gvar::CurSaleData && gvar::CurSaleData->VipSaleState &&
          !gvar::CurSaleData->CurVipData.CardNo.empty())
        kept = gvar::CurSaleData->CurVipData;
    }
    if (kept) Membership->InputVip(*kept);

    // From here on the work does not depend on the steps having succeeded, except for the resumed
    // payment at the end.
    Exchange->AutoExchangeData();
    Exchange->AutoUpgrade();
    if (Ai->Enabled() && Ai->Ready())
      Spawn([] { Ai->SyncItemInfo(iSaleCommon->getItemMeasueFlag12()); });
    // One task, because the order counts: the cashier's bound salesman is fetched before
    // setSaleMan runs. Product type "3" skips the fetch.
    Spawn([] {
      if (gvar::CurProductType.Get() != "3") SharedFuncs->GetCashierBindSaleMan();
      iSaleCommon->setSaleMan();
      iSaleCommon->RefreshOrderNumbers();
    });
    Spawn([] { GuideStep("GuideSale", "guide_sale"); });
    // Skipped when nothing is bound, as calling an empty std::function throws, and after a failed
    // start, which has no payment core ready to reopen a bill.
    if (answer.Code == 200 && ResumeUnfinishedBill) Spawn(ResumeUnfinishedBill);
  });
  return answer;
}

ResultData Sale::PosCheckGrant(int right) {
  ResultData out{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    // The program's own check of the logged-in cashier: the stored password is not compared
    // (nobody typed one), so it never has to be decrypted for this.
    const std::string operId = CurrentOperId();
    auto [code, msg] = SharedFuncs->PosCheckGrantBase(operId, right, "", false);
    if (code == 1) {
      out = ok();
    } else {
      // The check's own message wins; the text naming the operator and the right is built only
      // when it gave none.
      out = refuse(msg.empty() ? Format("[%s]没有[%s]操作权限!", operId,
                                        SharedFuncs->GetOperGrantName(right))
                               : msg);
    }
  });
  return out;
}

ResultData Sale::CheckGrantParams(const std::string& operId, int right,
                                  const std::string& password) {
  ResultData out{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    std::string checked = password;
    // For product type "3" the typed password is joined with the salt, hashed with MD5 and put in
    // upper case, in that order. Other types pass it on as typed.
    if (gvar::CurProductType.Get() == "3")
      checked = Upper(gfunc::Md5Utf8(password + Cloud->PasswordSalt()));
    // Unlike PosCheckGrant, the last argument is true here: somebody typed a password and it is to
    // be compared.
    auto [code, msg] = SharedFuncs->PosCheckGrantBase(operId, right, checked, true);
    if (code == 1) {
      out = ok();
    } else {
      out = refuse(msg.empty() ? Format("[%s]没有[%s]操作权限!", operId,
                                        SharedFuncs->GetOperGrantName(right))
                               : msg);
    }
  });
  return out;
}

ResultData Sale::ChangeSelectedIndex(int row) {
  ResultData out{200, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    // Leaves only the lambda; the preset 200 is still answered, even when the bill is empty.
    if (row == -1) return;
    std::lock_guard lock(gvar::BillLock);
    EnsureBillLocked();
    auto& bill = *gvar::CurSaleData;
    if (bill.SaleList.empty()) {
      out = refuse("当前无商品销售，操作取消!");
      return;
    }
    // A row outside the list keeps the old selection and still answers 200. With three lines, rows
    // 0 to 2 are taken, while 3 or -2 change nothing.
    if (row >= 0 && row < static_cast<int>(bill.SaleList.size())) bill.RowIndex = row;
  });
  return out;
}

ResultData Sale::OpenBackground() {
  ResultData out{400, "", nullptr};
  SharedFuncs->CatchPanic(0, [&] {
    // Without a cloud session there is no login host to build an address from, so the request is
    // not sent.
    auto session = Cloud->Session();
    if (!session) {
      logger::Error("%s%+v", "获取打开后台url出错 ", NotBuilt("云平台"));
      out = refuse("获取打开后台url出错 ");
      return;
    }
    // Through the renewing sender: a session the platform has ended is renewed once and the
    // request sent again.
    CloudReply r = PostCloudAction(
        "passport/loginurl",
        [](const CloudSession&) -> Result<Json> {
          return Json{{"SessionVersion", 1}};
        },
        15, true);
    // A request that got no reply is told apart from a refused one only by its log entry and
    // message; both answer 400.
    if (r.kind == CloudReply::Kind::Transport) {
      logger::Error("%s%+v", "获取打开后台url出错 ", WithStack(r.error));
      out = refuse("获取打开后台url出错 ");
      return;
    }
    // A code that is no number is a failure like any other, never a fault.
    if (r.kind != CloudReply::Kind::Accepted) {
      logger::Error("%s%+v", "打开后台url解析出错 " + r.message, r.error);
      out = refuse("打开后台url解析出错 ");
      return;
    }
    // Data that is not a string counts as empty, and the address is then the login host alone.
    std::string data = r.data.is_string() ? r.data.get<std::string>() : "";
    // The back office of the session the link was given under.
    if (auto now = Cloud->Session()) session = now;
    out = ResultData{200, "", session->LoginHost + data};
  });
  return out;
}

void BindSaleRoles(const std::string& productType) {
  // Builds new objects at every call, so nothing kept inside the earlier ones carries over.
  iSaleCommon.Set(std::make_unique<SaleCommonImpl>());
  iSaleGood.Set(std::make_unique<SaleGoodImpl>());
  iSaleDelete.Set(std::make_unique<SaleDeleteImpl>());
  iSaleGoodsModifyQty.Set(std::make_unique<SaleGoodsModifyQtyImpl>());
  iSaleGoodsDetail.Set(std::make_unique<SaleGoodsDetailImpl>());
  iSaveDiscount.Set(std::make_unique<SaleDiscountImpl>());
  iSaveInputPrice.Set(std::make_unique<SaleInputPriceImpl>());
  iSaveDeposit.Set(std::make_unique<SaleDepositImpl>());
  iSaleHungBill.Set(std::make_unique<SaleHungBillImpl>());
  iSaleEscape.Set(std::make_unique<SaleEscapeImpl>());
  iSaleInputSaler.Set(std::make_unique<SaleInputSalerImpl>());
  iSaleItemBarCodeMod.Set(std::make_unique<SaleItemBarCodeModImpl>());
  iSaleAccount.Set(std::make_unique<SaleAccountImpl>());
  iSaleGoodsQuery.Set(NewGoodsQuery());
  // This role and the bill query are fixed to the product type given here, unlike membership,
  // whose flavour is selected at each key press.
  iSaleStockQuery.Set(NewStockQueryFor(productType));
  iSaleWxOrder.Set(NewWxOrders());
  OrderQueries.Set(NewOrderQueries());
  iSaleBillQuery.Set(NewSaleBillQuery(productType));
  BillQueries.Set(NewBillQueries());
}

std::shared_ptr<Sale> NewSale() {
  static std::once_flag once;
  static std::shared_ptr<Sale> sale;
  // Threads that arrive together wait for the first and get the same object. Sale has no fields of
  // its own; its state lives in the global bills, settings and roles.
  std::call_once(once, [] { sale = std::make_shared<Sale>(); });
  return sale;
}

}  // namespace zavropos::sale
