// The payment screen and its dialog pages with a fake program: the screen's rules, the entry by
// "ShowPayUI", the tender keys to CallKeyFunc of Pay with their key timing, the payment core's
// "CallPayFunc" calls, the whole-bill dialog, the coupon captions and the three dialog pages.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useBaseStore } from '@/stores/base.js';
import { useSalesStore } from '@/stores/sales.js';
import {
  couponCaption,
  couponHeading,
  createInputSpace,
  payFigures,
  prcDctValue,
  tenderKeys,
} from '@/shell/payScreen.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill, waitingCall } from './helpers.js';
import { initSaleAnswer, row, saleFuncs, saleUIData } from './saleFixtures.js';

let bridge;
let shell;
const ok = (data = null) => ({ code: 200, msg: '', data });
const $ = (sel) => document.querySelector(sel);
const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
const notices = () => texts('.el-notification__content');
const payCalls = () => bridge.callsOf('pay.Pay.CallKeyFunc').map((c) => c.args[0]);

const payKeys = [
  { FuncId: 'hyf', FuncName: '会员付', HotKey: 'm', IsVisible: true, Location: '1', FuncGroup: '2' },
  { FuncId: 'fkf', FuncName: '更多', HotKey: ',', IsVisible: true, Location: '1', FuncGroup: '1' },
  { FuncId: 'exit', FuncName: '退出', HotKey: 'Escape', IsVisible: true, Location: '0', FuncGroup: '1' },
  { FuncId: 'del', FuncName: '删除', HotKey: 'u', IsVisible: true, Location: '0', FuncGroup: '1' },
  { FuncId: 'dct_pay', FuncName: '整单折扣', HotKey: 'o', IsVisible: true, Location: '', FuncGroup: '1' },
  { FuncId: 'usd', FuncName: '美元', HotKey: '', IsVisible: true, Location: '0', FuncGroup: '2' },
];
const figures = { TotalRemainAmt: 16.8, RemainAmt: 16.8, PaedAmt: 0, ChgAmt: 0, DctAmt: 0, Qty: 3, Status: 0 };

async function start(methods = {}) {
  bridge = installFakeBridge(
    readyTill({
      'sale.Sale.InitSale': () => initSaleAnswer(),
      'sale.Sale.CallKeyFunc': () => ok(),
      'initialize.App.LoadHotKey': () => ok({ SaleFuncList: saleFuncs(), PayFuncList: payKeys }),
      'pay.Pay.CallKeyFunc': () => ok(),
      'pay.Pay.CheckPrcOrDctParams': () => ok(),
      'vip.Vip.GetSelectedCouponList': () => ok([]),
      ...methods,
    }),
  );
  shell = await mountShell('/sales');
  await flushPromises();
}

async function send(rec, event) {
  bridge.fire(event, rec);
  await flushPromises();
}

/** The sale core opens the payment screen. */
async function openPay(data = figures) {
  const rec = waitingCall('ShowPayUI', data);
  await send(rec, 'CallFunc');
  await reach('/pay');
  return rec;
}

/** Waits until the router has reached `path` (a page chunk loads on its first entry). */
async function reach(path) {
  for (let i = 0; i < 500 && shell.router.currentRoute.value.path !== path; i++) {
    await new Promise((r) => setTimeout(r, 10));
    await flushPromises();
  }
  await flushPromises();
}

async function typeInto(el, value) {
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  await flushPromises();
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  if (shell) shell.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('payment screen rules', () => {
  it('keeps each distinct key time once, followed by a comma, until taken', () => {
    let t = 0;
    const space = createInputSpace(() => t);
    for (const [key, down, up] of [['1', 0, 30], ['2', 40, 70], ['3', 80, 95]]) {
      t = down;
      space.press(key);
      t = up;
      space.release(key);
    }
    expect(space.take()).toBe('30,15,');
    expect(space.take()).toBe('');
  });

  it('captions coupons by their kind, limits and end date', () => {
    expect(couponCaption({ type: 0, discount: 8.5, end_time: '2026-12-31 23:59:59' })).toEqual({
      kind: '8.5折商品',
      limits: '',
      end: '有效期至2026-12-31',
    });
    expect(couponCaption({ type: 1, full_amount: 100, discount_amount: 20, limit_branch: 1, limit_cls: 1, item_select: 1 }))
      .toEqual({ kind: '满100减20元', limits: '限门店,限类别', end: '' });
    expect(couponCaption({ type: 2, limit_brand: 1, limit_item: 1, limit_cls: 1, item_select: 0 }).limits).toBe('限品牌,限商品,');
    expect(couponCaption({ type: 5 }).kind).toBe('可换购指定商品');
    // The records as the till hands them over: the mall's and the certificates' own keys.
    expect(couponCaption({ type: '1', fullmoney: 100, discountmoney: 20, endtime: '2026-12-31 23:59:59' }))
      .toEqual({ kind: '满100减20元', limits: '', end: '有效期至2026-12-31' });
    expect(couponCaption({ type: '代金券', fullmoney: 0, discountmoney: 20 }).kind).toBe('代金券20元');
    expect(couponCaption({ type: '代金券', fullmoney: 50, discountmoney: 20.5 }).kind).toBe('代金券20.5元，满50元可用');
    expect(couponHeading(2)).toBe('已帮您自动使用2张优惠券');
    expect(couponHeading(0)).toBe('请选择优惠券');
  });

  it('takes the field typed last when both hold text', () => {
    expect(prcDctValue({ discount: '90', amount: '15', last: 'discount' })).toBe(90);
    expect(prcDctValue({ discount: '90', amount: '15', last: 'amount' })).toBe(15);
    expect(prcDctValue({ discount: '', amount: '15', last: 'discount' })).toBe(15);
  });

  it('places tenders by location and group', () => {
    const k = tenderKeys(payKeys);
    expect(k.first.map((f) => f.FuncId)).toEqual(['fkf']);
    expect(k.second.map((f) => f.FuncId)).toEqual(['hyf']);
    expect(k.more.map((f) => f.FuncId)).toEqual(['usd']);
    expect(payFigures({ Status: 1 }).previousBill).toBe(true);
  });
});

describe('payment screen', () => {
  it('is opened by ShowPayUI and answers it on entry', async () => {
    await start();
    const rec = await openPay();
    expect(shell.router.currentRoute.value.path).toBe('/pay');
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '打开结算页面成功', Data: 'Success' }]);
    expect($('.pay-total').textContent).toBe('16.80');
    expect($('.pay-input').placeholder).toBe('请扫付款码/电子会员/电子券');
  });

  it('refuses a ShowPayUI without data', async () => {
    await start();
    const rec = waitingCall('ShowPayUI', '');
    await send(rec, 'CallFunc');
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '未获取到数据', Data: '' }]);
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });

  it('sends the typed amount as rmb with the key timing and clears the field on 200', async () => {
    await start();
    await openPay();
    const input = $('.pay-input');
    input.dispatchEvent(new KeyboardEvent('keydown', { key: '5', bubbles: true }));
    input.dispatchEvent(new KeyboardEvent('keyup', { key: '5', bubbles: true }));
    await typeInto(input, '5');
    pressKey('Enter');
    await flushPromises();
    const c = payCalls();
    expect(c).toHaveLength(1);
    expect(c[0].FuncId).toBe('rmb');
    expect(c[0].Input).toBe('5');
    expect(c[0].InputSpace).toMatch(/^\d+,$/);
    expect($('.pay-input').value).toBe('');
  });

  it.each([
    ['51234567890130', ''],
    ['99999', '99999'],
    ['12.5', '12.5'],
  ])('a refused %j leaves the field as %j', async (typed, left) => {
    await start({ 'pay.Pay.CallKeyFunc': () => ({ code: 400, msg: '券号不存在', data: null }) });
    await openPay();
    await typeInto($('.pay-input'), typed);
    pressKey('Enter');
    await flushPromises();
    expect(payCalls()[0].Input).toBe(typed);
    expect($('.pay-input').value).toBe(left);
  });

  it('shows on the other-scan key whether it is on, as the payment core says', async () => {
    payKeys.push({ FuncId: 'otherscan', FuncName: '其它扫码付', HotKey: 'k', IsVisible: true, Location: '1', FuncGroup: '2' });
    try {
      await start();
      await openPay();
      const key = () => $('.pay-key[data-func="otherscan"]');
      expect(key().getAttribute('aria-pressed')).toBe('false');
      expect(key().querySelector('.pay-key-state').textContent).toBe('未开启');
      key().click();
      await flushPromises();
      expect(payCalls().at(-1)).toMatchObject({ FuncId: 'otherscan', Input: '1' });
      await send({ FuncId: 'OtherScan', CallBackName: '', Data: true }, 'CallPayFunc');
      expect(key().getAttribute('aria-pressed')).toBe('true');
      expect(key().classList.contains('on')).toBe(true);
      expect(key().querySelector('.pay-key-state').textContent).toBe('已开启');
      await send({ FuncId: 'OtherScan', CallBackName: '', Data: false }, 'CallPayFunc');
      expect(key().querySelector('.pay-key-state').textContent).toBe('未开启');
    } finally {
      payKeys.pop();
    }
  });

  it('replaces the figures on RefreshAmt and goes back on ClosePayUI and WRDSheet', async () => {
    await start();
    for (const id of ['ClosePayUI', 'WRDSheet']) {
      await openPay();
      await send({ FuncId: 'RefreshAmt', CallBackName: '', Data: { ...figures, PaedAmt: 5, RemainAmt: 11.8 } }, 'CallPayFunc');
      expect($('.pay-remain').textContent).toBe('11.80');
      await send({ FuncId: id, CallBackName: '', Data: '' }, 'CallPayFunc');
      await flushPromises();
      expect(shell.router.currentRoute.value.path).toBe('/sales');
    }
  });

  it('after a paid bill the sale screen shows its amount, what was received and the change until the next line', async () => {
    await start();
    await openPay();
    const paid = { ...figures, PaedAmt: 20, RemainAmt: 0, ChgAmt: 3.2, PayFinished: true };
    await send({ FuncId: 'ClosePayUI', CallBackName: '', Data: paid }, 'CallPayFunc');
    await reach('/sales');
    expect(texts('.last-payment b')).toEqual(['16.80', '20.00', '3.20']);
    // The next bill starts empty: still shown; its first line ends it.
    await send({ FuncId: 'RefreshSaleData', CallBackName: '', Data: saleUIData([]) }, 'CallFunc');
    expect($('.last-payment')).not.toBeNull();
    await send({ FuncId: 'RefreshSaleData', CallBackName: '', Data: saleUIData([row('1', '甲', 1, 2)]) }, 'CallFunc');
    expect($('.last-payment')).toBeNull();
  });

  it('a payment left unfinished shows no last payment', async () => {
    await start();
    await openPay();
    await send({ FuncId: 'ClosePayUI', CallBackName: '', Data: { ...figures, PayFinished: false } }, 'CallPayFunc');
    await reach('/sales');
    expect($('.last-payment')).toBeNull();
  });

  it('sends HYF and HXQ back as the keys hyf and hxq', async () => {
    await start();
    await openPay();
    await send({ FuncId: 'HYF', CallBackName: '', Data: '' }, 'CallPayFunc');
    await send({ FuncId: 'HXQ', CallBackName: '', Data: '' }, 'CallPayFunc');
    expect(payCalls().map((c) => c.FuncId)).toEqual(['hyf', 'hxq']);
  });

  it('closes the discount dialog on a second call, answering the first with 取消', async () => {
    await start();
    await openPay();
    const first = waitingCall('dct_pay', { total_discount: 0, total_num: 3, goods_list: [] });
    await send(first, 'CallPayFunc');
    expect($('.prcdct-dialog')).not.toBeNull();
    const second = waitingCall('dct_pay', {});
    await send(second, 'CallPayFunc');
    expect($('.prcdct-dialog')).toBeNull();
    expect(bridge.answers(first.CallBackName)[0].Msg).toBe('取消');
  });

  it('confirms the value typed last after the check', async () => {
    await start();
    await openPay();
    const rec = waitingCall('dct_pay', { goods_list: [] });
    await send(rec, 'CallPayFunc');
    await typeInto($('.prcdct-amount'), '15');
    await typeInto($('.prcdct-discount'), '90');
    $('.prcdct-ok').click();
    await flushPromises();
    expect(bridge.callsOf('pay.Pay.CheckPrcOrDctParams')[0].args[0]).toEqual({ func_id: 'dct_pay', value: 90, dialog_result: 'OK' });
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '确定', Data: { func_id: 'dct_pay', value: 90, dialog_result: 'OK' } },
    ]);
  });

  it('empties the field and shows the refusal of the check', async () => {
    await start({ 'pay.Pay.CheckPrcOrDctParams': () => ({ code: 400, msg: '折扣值输入错误!值应在1-99之间!', data: null }) });
    await openPay();
    const rec = waitingCall('dct_pay', { goods_list: [] });
    await send(rec, 'CallPayFunc');
    await typeInto($('.prcdct-discount'), '100');
    $('.prcdct-ok').click();
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect($('.prcdct-discount').value).toBe('');
    expect(notices()).toContain('折扣值输入错误!值应在1-99之间!');
  });
});

describe('a reload of the pages', () => {
  async function reloadAt(path, methods) {
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.InitSale': () => initSaleAnswer(),
        'initialize.App.LoadHotKey': () => ok({ SaleFuncList: saleFuncs(), PayFuncList: payKeys }),
        'vip.Vip.GetSelectedCouponList': () => ok([]),
        'pay.Pay.CallKeyFunc': () => ok(),
        ...methods,
      }),
    );
    shell = await mountShell(path);
    await reach('/pay');
    await flushPromises();
  }

  it.each([
    ['the payment screen', '/pay'],
    ['the sale screen', '/sales'],
  ])('on %s during a payment shows the payment with its figures from the payment core', async (_, path) => {
    await reloadAt(path, { 'pay.Pay.GetPayUIData': () => ok(figures) });
    expect(shell.router.currentRoute.value.path).toBe('/pay');
    expect($('.pay-total').textContent).toBe('16.80');
    expect($('.pay-remain').textContent).toBe('16.80');
    // Nothing waits for an answer: the screen was answered before the reload.
    expect(bridge.emits).toEqual([]);
    await typeInto($('.pay-input'), '20');
    pressKey('Enter');
    await flushPromises();
    expect(payCalls().at(-1)).toMatchObject({ FuncId: 'rmb', Input: '20' });
  });

  it('on the stored-value page goes to the payment screen, which takes the page the payment core sends again', async () => {
    await reloadAt('/memberPay', { 'pay.Pay.GetPayUIData': () => ok(figures) });
    expect(shell.router.currentRoute.value.path).toBe('/pay');
    expect(bridge.callsOf('pay.Pay.GetPayUIData').length).toBeGreaterThan(0);
    const rec = waitingCall('SAV', {
      trmvipInfo: { card_no: 'V0001', vip_name: '陈一', residual_amt: 120, now_acc_num: 8 },
      refreshAmtParam: { RemainAmt: 16.8, TotalRemainAmt: 16.8, DctAmt: 0 },
    });
    bridge.fire('CallPayFunc', rec);
    await reach('/memberPay');
    expect($('.member-pay-balance').textContent).toBe('120.00');
    expect(shell.wrapper.find('.member-pay-amount').element.value).toBe('16.80');
  });

  it('on the payment screen without a payment under way goes to the sale screen', async () => {
    await reloadAt('/pay', { 'pay.Pay.GetPayUIData': () => ok(null) });
    await reach('/sales');
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });

  it('on the sale screen without a payment stays there', async () => {
    await reloadAt('/sales', { 'pay.Pay.GetPayUIData': () => ok(null) });
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });
});

describe('payment dialog pages', () => {
  async function openDialog(funcId, data, path) {
    const rec = waitingCall(funcId, data);
    await send(rec, 'CallCommonFunc');
    await reach(path);
    return rec;
  }

  it('voucher: one found certificate is shown with its value and rule before Enter takes it', async () => {
    const cert = { coupon_code: '51234567890130', type: '代金券', discountmoney: 20, fullmoney: 0, vouchername: '二十元代金券', IsAvailable: true };
    await start({ 'vip.Vip.GetPayCouponList': () => ok([cert]) });
    await openPay();
    const rec = await openDialog('hxq', '', '/voucherverification');
    await typeInto($('.voucher-code'), '51234567890130');
    $('.voucher-code').focus();
    $('.voucher-code').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect($('.voucher-taken .coupon-kind').textContent).toBe('代金券20元');
    expect($('.voucher-taken .coupon-name').textContent).toBe('二十元代金券');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '券核销', Data: { DialogResult: 'OK', DvrList: [cert] } }]);
  });

  it('voucher: one unavailable coupon shows its reason and answers nothing', async () => {
    await start({
      'vip.Vip.GetPayCouponList': () => ok([{ CouponCode: 'X', IsAvailable: false, IsAvailableMemo: '券已过期' }]),
    });
    await openPay();
    const rec = await openDialog('hxq', '', '/voucherverification');
    expect(shell.router.currentRoute.value.path).toBe('/voucherverification');
    await typeInto($('.voucher-code'), '512345678901');
    $('.voucher-code').focus();
    $('.voucher-code').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await flushPromises();
    expect(notices()).toContain('券已过期');
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    pressKey('Enter');
    await flushPromises();
    expect(notices()).toContain('请先选择券');
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '券核销', Data: { DialogResult: 'Cancel', DvrList: [] } }]);
  });

  it('payment write-off: an empty list ignores Enter and Esc answers an empty text', async () => {
    await start();
    await openPay();
    const rec = await openDialog('MobilePayHX', { PayWay: 'WX', Orders: [] }, '/mobilePayHX');
    expect($('.page-title').textContent).toBe('微信核销');
    expect($('.hx-empty').textContent).toBe('暂无数据');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '支付核销', Data: '' }]);
  });

  it.each(['2', '12.345', 'abc', ''])('other tender: the amount of the named pay way, sent as typed (%j)', async (typed) => {
    await start();
    await openPay();
    const rec = await openDialog('OtherPay', {
      payment_info_no_list: [{ pay_way: 'USD', pay_name: '美元' }],
      func_id: 'usd',
      amount: 16.8,
    }, '/customPay');
    expect($('.page-title').textContent).toBe('美元');
    await typeInto($('.custom-field'), typed);
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '美元付款', Data: { pay_way: 'USD', amount: typed, dialog_result: 'OK' } },
    ]);
  });

  it.each([
    [10, 0.92, '10.87'],
    [9.2, 0.92, '10.00'],
    [10, 7.1, '1.41'],
    [16.8, 1, '16.8'],
  ])('other tender: %j yuan due at a rate of %j is offered as %j, and Enter pays it', async (due, rate, offered) => {
    await start();
    await openPay();
    const rec = await openDialog('OtherPay', {
      payment_info_no_list: [{ pay_way: 'USD', pay_name: '美元', rate }],
      func_id: 'usd',
      amount: due,
    }, '/customPay');
    expect($('.custom-field').value).toBe(offered);
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '美元付款', Data: { pay_way: 'USD', amount: offered, dialog_result: 'OK' } },
    ]);
  });

  it('stored value: the member\'s coupons are shown with their amounts and a chosen one lowers the amount', async () => {
    const tendered = { cardNo: '8800000001', payAmt: 6.8, operOrderNo: '00011001202601011200001234' };
    const coupon = { coupon_code: 'C1', type: '1', fullmoney: 15, discountmoney: 10, Form: '线上券', endtime: '2026-12-31' };
    await start({
      'vip.Vip.RefreshSAVPayData': () => ok({ RemainAmt: 6.8, TotalRemainAmt: 16.8, DctAmt: 10 }),
      'vip.Vip.PaySavCard': () => ok(tendered),
    });
    await openPay();
    const rec = waitingCall('SAV', {
      trmvipInfo: { card_no: '8800000001', vip_name: '王**明', residual_amt: 500, pass: '', vipCouponList: [coupon] },
      refreshAmtParam: { RemainAmt: 16.8, TotalRemainAmt: 16.8, DctAmt: 0 },
    });
    await send(rec, 'CallPayFunc');
    await reach('/memberPay');
    expect($('.member-pay-coupons .coupon-kind').textContent).toBe('满15减10元');
    expect($('.member-pay-coupons .coupon-end').textContent).toBe('有效期至2026-12-31');
    $('.member-pay-coupons .coupon').click();
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.RefreshSAVPayData')[0].args).toEqual([true, coupon]);
    expect($('.member-pay-amount').value).toBe('6.80');
    expect($('.member-pay-dct').textContent).toBe('10.00');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.PaySavCard')[0].args).toEqual(['8800000001', 6.8, 6.8, '', '', false]);
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '确定', Data: { DialogResult: 'OK', SavTempDTO: tendered } },
    ]);
  });

  it('stored value: "SAV" opens the member payment for the member of the bill and answers its tender', async () => {
    const tendered = { cardNo: '8800000001', payAmt: 5, operOrderNo: '00011001202601011200001234' };
    await start({ 'vip.Vip.PaySavCard': () => ok(tendered) });
    await openPay();
    const rec = waitingCall('SAV', {
      trmvipInfo: { card_no: '8800000001', vip_name: '王**明', residual_amt: 500, pass: '' },
      refreshAmtParam: { RemainAmt: 16.8, TotalRemainAmt: 16.8, DctAmt: 0 },
    });
    await send(rec, 'CallPayFunc');
    await reach('/memberPay');
    expect($('.member-pay-amount').value).toBe('16.80');
    await typeInto($('.member-pay-amount'), '5');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.PaySavCard')[0].args).toEqual(['8800000001', 5, 16.8, '', '', false]);
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '确定', Data: { DialogResult: 'OK', SavTempDTO: tendered } },
    ]);
    await reach('/pay');
    expect(shell.router.currentRoute.value.path).toBe('/pay');
  });
});
