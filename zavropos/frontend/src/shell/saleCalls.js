// The sale screen's handling of the sale core's calls ("CallFunc"): the bill and its totals,
// the class and preset-key lists, the line editor and the item choice it waits for, the
// quick-code search, the function menu and minimising. Every call that waits is answered once:
// by the dialog it opens, or at once when the screen cannot show that dialog now (another one
// is open, or the screen is not shown), so the sale core is never left waiting for nothing.
import { answerOnce, cancelFormFor } from './answers.js';
import { EDITOR_FUNCS, billOf, choiceCancel, choiceItems, classList, goodsList } from './saleScreen.js';
import { shownSalesman } from './searchSalesman.js';
import { balanceOf } from './weighConfirm.js';

/**
 * The handlers of "CallFunc", by function id, for listenCalls. `screen` is the page's side:
 *   isShown()          the sale screen is the current page;
 *   whenShown(fn)      queues fn when the screen is about to be shown again (true), else false;
 *   dialogOpen()       its line editor or item choice is open;
 *   touch()            touch mode is on;
 *   showBill(bill)     shows a bill (the record of billOf);
 *   setClasses(list), setPresets(list)   replace the class bar and the preset goods;
 *   openEditor(rec), openChoice(rec, items)   open the dialogs (they answer the call);
 *   openQuickSearch(), openMenus(), minimise();
 *   toggleSystemMenu() shows or hides the system menu;
 *   toLogin(mark)      goes to the login page marked "exit" (the cashier left) or "lock";
 *   openSetting(), openHelp()   go to the settings (the right was checked) or the key help;
 *   toggleSideBar()    shows or hides the side bar and keeps the choice;
 *   openPay(rec)       keeps the payment record with its answer name and goes to "/pay", whose
 *                      entry answers the call;
 *   fail(text)         shows a failure;
 *   setOrderNumbers(counts)   the held-bill and online-order counts of the key badges;
 *   openPendingOrder(rec)     opens the held-bill list for the recall call (it answers it);
 *   openSerialNumber(rec), openBatch(rec)   the serial-number page and the batch dialog (they
 *                      answer the call);
 *   openStock(ownBranchOnly)   the stock query, limited to the till's branch when the cashier
 *                      lacks the cross-branch right;
 *   openSearch(text)   the goods query ("/search"), its keyword starting as `text`;
 *   setOnline(flag)    the network switch's new state;
 *   openPassword()     the cashier's password change ("/changePassword");
 *   toggleStyle()      switches the screen style (the quick-code search shown or not);
 *   openSalesman(rec)  opens the salesperson search for the call (it answers it);
 *   openMember(rec)    opens the member query ("/member") for the member key's call (it answers
 *                      it);
 *   setMember(m)       the member the sale core put on the bill (null when none);
 *   setSalesman(text)  the salesperson shown ("" for none);
 *   openBillQuery()    the transaction query ("/salesInquiry");
 *   openCashierRecord(rec)    the cashier's reconciliation ("/cashierRecord") with its period;
 *   openAddGood(rec)   the new-item dialog ("/addGood") for the proposal (it answers the call);
 *   showBalance(b)     the scale reading (the record of balanceOf);
 *   setAiMatches(list) the goods the AI recognition found (the class "aimatch");
 *   openAiLearn(goods) the AI learning page ("/AiLearn") for the bill's goods;
 *   openAiRectify()    the AI correction page ("/AiRectify");
 *   openWeighConfirm(rec)     opens the weight confirmation for the "weight" call (it answers it).
 */
export function createSaleCalls(screen) {
  // A call that waits although its function has no answer of its own is still released.
  const release = (rec) => answerOnce(rec.CallBackName, { Code: 200, Msg: '', Data: '' });

  // Dialog calls and the screen changes after them are ignored while a dialog is open; one
  // that waits is answered with its cancel form then.
  // One that arrives while a dialog page goes back to the screen waits until it is shown.
  const guarded = (cancel, h) => {
    const run = (rec) => {
      if (!screen.dialogOpen() && !screen.isShown() && screen.whenShown && screen.whenShown(() => run(rec))) return;
      if (screen.dialogOpen() || !screen.isShown()) {
        answerOnce(rec.CallBackName, cancel(rec));
        return;
      }
      h(rec);
    };
    return run;
  };
  const released = (h) => (rec) => {
    h(rec);
    release(rec);
  };

  const handlers = {
    RefreshSaleData: released((rec) => {
      const bill = billOf(rec.Data);
      if (!bill) {
        console.error('RefreshSaleData without a bill record', rec.Data);
        return;
      }
      screen.showBill(bill);
    }),
    ClsChanged: released((rec) => {
      if (screen.touch() && Array.isArray(rec.Data)) screen.setClasses(classList(rec.Data));
    }),
    PLUKeyChanged: released((rec) => {
      if (Array.isArray(rec.Data)) screen.setPresets(goodsList(rec.Data));
    }),
    ShowPayUI: (rec) => {
      if (!rec.Data || typeof rec.Data !== 'object' || Array.isArray(rec.Data)) {
        answerOnce(rec.CallBackName, { Code: 400, Msg: '未获取到数据', Data: '' });
        if (screen.fail) screen.fail('未获取到数据');
        return;
      }
      screen.openPay(rec);
    },
    RefreshOrderNumbers: released((rec) => {
      const d = rec.Data && typeof rec.Data === 'object' ? rec.Data : {};
      const n = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
      screen.setOrderNumbers({ BillNum: n(d.BillNum), WxOrderNum: n(d.WxOrderNum), WmOrderNum: n(d.WmOrderNum) });
    }),
    gdj: guarded(
      () => cancelFormFor('gdj'),
      (rec) => screen.openPendingOrder(rec),
    ),
    dou: guarded(
      () => cancelFormFor('dou'),
      (rec) => screen.openSalesman(rec),
    ),
    vip: guarded(
      () => cancelFormFor('vip'),
      (rec) => screen.openMember(rec),
    ),
    OKVip: released((rec) => {
      const m = rec.Data && typeof rec.Data === 'object' ? rec.Data.trmvipInfo : null;
      screen.setMember(m && typeof m === 'object' && m.card_no ? m : null);
    }),
    RefreshSaleMan: released((rec) => screen.setSalesman(shownSalesman(rec.Data))),
    SetItemSn: guarded(
      () => cancelFormFor('SetItemSn'),
      (rec) => screen.openSerialNumber(rec),
    ),
    pcxg: guarded(
      () => cancelFormFor('pcxg'),
      (rec) => screen.openBatch(rec),
    ),
    stq: released((rec) => screen.openStock(rec.Data === true || rec.Data === 'true')),
    itq: released((rec) => screen.openSearch(typeof rec.Data === 'string' ? rec.Data : '')),
    wrd: released(() => screen.openMicroOrder('wrd')),
    jhwm: released(() => screen.openMicroOrder('jhwm')),
    RefreshBalance: released((rec) => screen.showBalance(balanceOf(rec.Data))),
    AiMatching: released((rec) => screen.setAiMatches(goodsList(rec.Data))),
    AiStudy: released((rec) => screen.openAiLearn(goodsList(rec.Data))),
    AiCorrectStudy: released(() => screen.openAiRectify()),
    weight: guarded(
      () => cancelFormFor('weight'),
      (rec) => screen.openWeighConfirm(rec),
    ),
    changeNet: released((rec) => screen.setOnline(rec.Data === true || rec.Data === 'true')),
    chp: guarded(
      () => ({ Code: 200, Msg: '', Data: '' }),
      released(() => screen.openPassword()),
    ),
    stylechg: released(() => screen.toggleStyle()),
    lok: guarded(
      () => ({ Code: 200, Msg: '', Data: '' }),
      released(() => screen.openBillQuery()),
    ),
    InputFlowNo: guarded(
      () => ({ Code: 200, Msg: '', Data: '' }),
      released(() => screen.openBillQuery()),
    ),
    AddGoods: guarded(
      () => cancelFormFor('AddGoods'),
      (rec) => screen.openAddGood(rec),
    ),
    caa: guarded(
      () => ({ Code: 200, Msg: '', Data: '' }),
      released((rec) => screen.openCashierRecord(rec)),
    ),
    system: released(() => screen.toggleSystemMenu()),
    min: released(() => screen.minimise()),
    opensetting: released(() => screen.openSetting()),
    openhelp: released(() => screen.openHelp()),
    navigation: released(() => screen.toggleSideBar()),
    esc: released(() => screen.toLogin('exit')),
    lock: released(() => screen.toLogin('lock')),
    ZJMSelectItem: guarded(choiceCancel, (rec) => {
      const items = choiceItems(rec.Data);
      if (items.length === 0) {
        answerOnce(rec.CallBackName, choiceCancel());
        return;
      }
      screen.openChoice(rec, items);
    }),
    zjm: guarded(
      () => ({ Code: 200, Msg: '', Data: '' }),
      released(() => screen.openQuickSearch()),
    ),
    qt: guarded(
      () => ({ Code: 200, Msg: '', Data: '' }),
      released(() => screen.openMenus()),
    ),
  };
  for (const id of EDITOR_FUNCS) {
    handlers[id] = guarded(
      () => cancelFormFor(id),
      (rec) => {
        // Without the line's record there is nothing to edit.
        if (!rec.Data || typeof rec.Data !== 'object' || Array.isArray(rec.Data)) {
          answerOnce(rec.CallBackName, cancelFormFor(id));
          return;
        }
        screen.openEditor(rec);
      },
    );
  }
  return handlers;
}
