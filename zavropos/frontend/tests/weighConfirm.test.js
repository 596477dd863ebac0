import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { balanceOf, scaleKeyNotice, weighAnswer, weighView, weighedItem } from '@/shell/weighConfirm.js';
import { flushPromises, installFakeBridge, mountShell, openForCall, pressKey, readyTill, screenDouble, waitingCall } from './helpers.js';
import { initSaleAnswer } from './saleFixtures.js';

const reading = (weight, stable, extra = {}) => ({
  balanceWd: stable,
  balanceWeight: weight,
  salePrice: 0,
  saleMoney: 0,
  balanceTare: 0,
  ...extra,
});

describe('the scale reading', () => {
  it('reads the payload, anything malformed as nothing on the scale', () => {
    expect(balanceOf(reading(1.23, true, { balanceTare: 0.1 }))).toEqual({ stable: true, weight: 1.23, price: 0, money: 0, tare: 0.1 });
    expect(balanceOf({ balanceWd: 'true', balanceWeight: 'x' })).toEqual({ stable: false, weight: 0, price: 0, money: 0, tare: 0 });
    expect(balanceOf(null).weight).toBe(0);
    expect(balanceOf([1]).weight).toBe(0);
  });

  it('prices the weighed item, not the selected line', () => {
    const item = weighedItem({ item_no: '20001', item_name: '散装苹果', price: 12.8, posSaleNumPoint: 3 });
    const b = balanceOf(reading(0.5, true, { salePrice: 2, saleMoney: 1 }));
    expect(weighView(b, item)).toEqual({ weight: 0.5, tare: 0, price: 12.8, money: 6.4, stable: true });
    expect(weighView(b, weighedItem({})).price).toBe(2);
    expect(weighedItem({ posSaleNumPoint: 'x' }).point).toBe(3);
  });

  it('confirms only a stable weight', () => {
    expect(weighAnswer(balanceOf(reading(0.75, true)))).toEqual({ Code: 200, Msg: '重量确认成功', Data: { number: 0.75, dialog_result: 'OK' } });
    expect(weighAnswer(balanceOf(reading(0.75, false)))).toBeNull();
  });

  it.each([
    [{ code: 200, msg: '按键清零成功!' }, { ok: true, text: '按键清零成功!' }],
    [{ code: 200, msg: '' }, { ok: true, text: '操作成功' }],
    [{ code: 400, msg: '当前秤不支持清零功能!' }, { ok: false, text: '当前秤不支持清零功能!' }],
    [null, { ok: false, text: '操作失败' }],
  ])('the key answer %j gives the notice %j', (r, n) => {
    expect(scaleKeyNotice(r)).toEqual(n);
  });
});

describe('the sale screen takes the scale calls', () => {
  const screen = (overrides) => screenDouble(['showBalance', 'setAiMatches', 'openWeighConfirm'], overrides);

  it('shows each reading and the recognised goods, an empty list clearing them', () => {
    installFakeBridge();
    const s = screen();
    const calls = createSaleCalls(s);
    calls.RefreshBalance(waitingCall('RefreshBalance', reading(1.5, true), ''));
    expect(s.showBalance).toHaveBeenCalledWith({ stable: true, weight: 1.5, price: 0, money: 0, tare: 0 });
    calls.AiMatching(waitingCall('AiMatching', [{ ItemNo: '20001', ItemName: '散装苹果', SalePrice: 12.8 }], ''));
    expect(s.setAiMatches).toHaveBeenLastCalledWith([{ ItemNo: '20001', ItemName: '散装苹果', UnitNo: '', SalePrice: 12.8, PluKey: '' }]);
    calls.AiMatching(waitingCall('AiMatching', [], ''));
    expect(s.setAiMatches).toHaveBeenLastCalledWith([]);
  });

  it('opens the weight confirmation, or cancels it at once while a dialog is open', async () => {
    const bridge = installFakeBridge();
    const s = screen();
    const rec = waitingCall('weight', { item_no: '20001' });
    createSaleCalls(s).weight(rec);
    expect(s.openWeighConfirm).toHaveBeenCalledWith(rec);
    const busy = screen({ dialogOpen: () => true });
    const other = waitingCall('weight', { item_no: '20001' });
    createSaleCalls(busy).weight(other);
    await flushPromises();
    expect(busy.openWeighConfirm).not.toHaveBeenCalled();
    expect(bridge.answers(other.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]);
  });
});

describe('the weight confirmation page', () => {
  let bridge;
  let shell;
  let rec;
  beforeEach(async () => {
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.FunKeyCLE': () => ({ code: 200, msg: '按键清零成功!', data: null }),
        'sale.Sale.FunKeyAQP': () => ({ code: 400, msg: '当前秤不支持按键去皮功能!', data: null }),
      }),
    );
    rec = waitingCall('weight', { item_no: '20001', item_name: '散装苹果', price: 12.8, posSaleNumPoint: 3 });
    shell = await openForCall('/weighConfirm', rec);
  });
  afterEach(() => shell.wrapper.unmount());

  const shown = (cls) => shell.wrapper.find(cls).text();

  it('shows the live reading and confirms it once stable', async () => {
    bridge.fire('CallFunc', { FuncId: 'RefreshBalance', CallBackName: '', Data: reading(0.5, false) });
    await flushPromises();
    expect(shown('.weigh-weight')).toBe('0.500');
    expect(shown('.weigh-money')).toBe('6.40');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(document.body.textContent).toContain('当前状态未稳定！');
    bridge.fire('CallFunc', { FuncId: 'RefreshBalance', CallBackName: '', Data: reading(0.75, true) });
    await flushPromises();
    expect(shell.wrapper.find('.weigh-stable').exists()).toBe(true);
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '重量确认成功', Data: { number: 0.75, dialog_result: 'OK' } }]);
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).not.toBe('/weighConfirm'));
  });

  it('zeroes with F1 and tares with F4', async () => {
    pressKey('F1');
    await flushPromises();
    pressKey('F4');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.FunKeyCLE')).toHaveLength(1);
    expect(bridge.callsOf('sale.Sale.FunKeyAQP')).toHaveLength(1);
    expect(document.body.textContent).toContain('当前秤不支持按键去皮功能!');
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
  });

  it('answers the cancel form when left with Esc', async () => {
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]);
  });
});

describe('the sale screen and the scale', () => {
  let bridge;
  let shell;
  beforeEach(async () => {
    localStorage.clear();
    const ok = (data = null) => ({ code: 200, msg: '', data });
    bridge = installFakeBridge(
      readyTill({
        'initialize.App.GetPosParams': () => ok([{ SysVarId: 'pos_theme_mode', SysVarValue: '2' }]),
        'sale.Sale.InitSale': () => initSaleAnswer(),
        'sale.Sale.CallKeyFunc': () => ok(0),
        'sale.Sale.FunKeyCLE': () => ({ code: 400, msg: '当前秤不支持清零功能!', data: null }),
        'sale.Sale.FunKeyAQP': () => ok(),
      }),
    );
    shell = await mountShell('/sales');
    await flushPromises();
  });
  afterEach(() => shell.wrapper.unmount());

  const text = (sel) => (document.querySelector(sel) ? document.querySelector(sel).textContent.trim() : null);

  it('shows each weight with its stable mark, and its keys zero and tare', async () => {
    expect(text('.scale-weight')).toBeNull();
    bridge.fire('CallFunc', { FuncId: 'RefreshBalance', CallBackName: '', Data: reading(1.25, false) });
    await flushPromises();
    expect(text('.scale-weight')).toBe('1.250');
    expect(text('.scale-stable')).toBeNull();
    bridge.fire('CallFunc', { FuncId: 'RefreshBalance', CallBackName: '', Data: reading(1.25, true) });
    await flushPromises();
    expect(text('.scale-stable')).toBe('稳定');
    document.querySelector('.scale-zero').click();
    await flushPromises();
    document.querySelector('.scale-tare').click();
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.FunKeyCLE')).toHaveLength(1);
    expect(bridge.callsOf('sale.Sale.FunKeyAQP')).toHaveLength(1);
    expect(document.body.textContent).toContain('当前秤不支持清零功能!');
    expect(document.body.textContent).toContain('操作成功');
  });

  it('opens the weight confirmation for the weight call and answers its cancel form when left', async () => {
    const rec = waitingCall('weight', { item_no: '20001', item_name: '散装苹果', price: 12.8, posSaleNumPoint: 3 });
    bridge.fire('CallFunc', rec);
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/weighConfirm');
    expect(text('.weigh-item')).toBe('20001 散装苹果');
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]);
  });
});
