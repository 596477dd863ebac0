// The sale screen with a fake program: entry, placement of the function keys, keys and buttons
// to CallKeyFunc, the sale core's "CallFunc" calls and the dialogs it waits for.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSalesStore } from '@/stores/sales.js';
import { useSoftwareStore } from '@/stores/software.js';
import { useBaseStore } from '@/stores/base.js';
import { BUSY_TEXT } from '@/shell/keyMapper.js';
import { goBack } from '@/shell/navigation.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill, waitingCall } from './helpers.js';
import { classes, goodsDetail, initSaleAnswer, presets, row, saleFuncs, saleUIData } from './saleFixtures.js';

let bridge;
let shell;

const ok = (data = null) => ({ code: 200, msg: '', data });
const goodsMenu = [{ SysVarId: 'goods_menus', SysVarValue: '1' }];

async function start({ methods = {}, path = '/sales', init = initSaleAnswer(), params = [] } = {}) {
  bridge = installFakeBridge(
    readyTill({
      'initialize.App.GetPosParams': () => ok([{ SysVarId: 'pos_theme_mode', SysVarValue: '2' }, ...params]),
      'sale.Sale.InitSale': () => init,
      'sale.Sale.CallKeyFunc': () => ok(0),
      'sale.Sale.ChangeSelectedIndex': () => ok(),
      'initialize.App.LoadHotKey': () => ok({ SaleFuncList: saleFuncs(), PayFuncList: [] }),
      ...methods,
    }),
  );
  shell = await mountShell(path);
  await flushPromises();
  return shell;
}

async function send(rec, event = 'CallFunc') {
  bridge.fire(event, rec);
  await flushPromises();
}

const plain = (FuncId, Data = '') => ({ FuncId, CallBackName: '', Data });
const keyCalls = () => bridge.callsOf('sale.Sale.CallKeyFunc').map((c) => c.args[0]);
const funcsIn = (sel) => [...document.querySelectorAll(`${sel} .func-key`)].map((b) => b.dataset.func);
const $ = (sel) => document.querySelector(sel);
const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent.trim());
const saleInput = () => $('.sale-input');
const notices = () => texts('.el-notification__content');

async function press(...keys) {
  for (const k of keys) {
    pressKey(k);
    await flushPromises();
  }
}

async function typeInto(el, value) {
  el.value = value;
  el.dispatchEvent(new Event('input', { bubbles: true }));
  await flushPromises();
}

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  shell?.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('entry', () => {
  it('reads the till parameters, starts the sale core with a page size of 100 and shows its goods', async () => {
    await start({ params: goodsMenu });
    const params = bridge.callsOf('initialize.App.GetPosParams').map((c) => c.args[0]);
    expect(params).toContainEqual([
      'stylechg', 'pos_item_fontsize', 'touchmode', 'pos_item_col', 'pos_item_showpicture',
      'pos_item_picture_mode', 'studydisplay', 'navigation', 'bottom_lager_item', 'pos_not_show_itemno',
      'goods_menus',
    ]);
    expect(bridge.callsOf('sale.Sale.InitSale').map((c) => c.args)).toEqual([[{ ItemNum: 100 }]]);
    expect($('.user-button').textContent.trim()).toBe('张三');
    // The first class is the presets: their goods are shown, and their keys sell them.
    expect(texts('.class-tab')).toEqual(['预设', '饮料', '零食']);
    expect([...document.querySelectorAll('.good')].map((g) => g.dataset.item)).toEqual(['6901000000017', '6901000000024']);
    expect(useSalesStore().goodsList.map((g) => g.PluKey)).toEqual(['1', '2']);
  });

  it('a class other than the presets first shows its items and says when all are loaded', async () => {
    const items = [{ ItemNo: '1001', ItemName: '橙汁', UnitNo: '瓶', SalePrice: 6.5 }];
    await start({
      init: initSaleAnswer({ cls: classes.slice(1), items, count: 1 }),
      params: [{ SysVarId: 'goods_menus', SysVarValue: '1' }],
    });
    expect([...document.querySelectorAll('.good')].map((g) => g.dataset.item)).toEqual(['1001']);
    expect($('.goods-note').textContent).toBe('没有更多数据了');
  });

  it.each([
    // [parameters, what the screen shows]
    [[{ SysVarId: 'touchmode', SysVarValue: '1' }, { SysVarId: 'pos_item_col', SysVarValue: '7' }],
      { touch: true, cols: 7, caption: true }],
    [[{ SysVarId: 'touchmode', SysVarValue: '1' }], { touch: true, cols: 5, caption: true }],
    [[{ SysVarId: 'touchmode', SysVarValue: '0' }, { SysVarId: 'goods_menus', SysVarValue: '1' }],
      { touch: false, cols: 3, caption: false }],
  ])('touch mode and goods columns from %j', async (params, want) => {
    await start({ params, init: initSaleAnswer({ touch: want.touch }) });
    expect(useSoftwareStore().softwareType).toBe(want.touch ? 1 : 0);
    if (want.touch) expect(localStorage.getItem('softwareType')).toBe('1');
    expect($('.goods-grid').style.gridTemplateColumns).toBe(`repeat(${want.cols}, 1fr)`);
    expect(!!$('.class-caption')).toBe(want.caption);
  });

  it('a failed start shows its message and still loads the function keys', async () => {
    await start({ init: { code: 400, msg: '支付方式加载出错!', data: null } });
    expect(notices()).toContain('支付方式加载出错!');
    expect(bridge.callsOf('initialize.App.LoadHotKey')).toHaveLength(1);
    expect(funcsIn('.bottom-bar')).toContain('num');
  });

  it('the keys are loaded again when the settings changed them, and the sale core is not restarted', async () => {
    await start({ path: '/test' });
    await shell.router.push('/sales');
    await flushPromises();
    localStorage.setItem('hotkeyIsupdate', '1');
    await shell.router.push('/test');
    await shell.router.push('/sales');
    await flushPromises();
    expect(bridge.callsOf('initialize.App.LoadHotKey')).toHaveLength(1);
    expect(localStorage.getItem('hotkeyIsupdate')).toBeNull();
    expect(bridge.callsOf('sale.Sale.InitSale')).toHaveLength(1);
    // A new login prepares the screen again.
    useBaseStore().loginInfo = { operId: '1002' };
    await shell.router.push('/test');
    await shell.router.push('/sales');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.InitSale')).toHaveLength(2);
  });
});

describe('function keys', () => {
  it.each([
    // [area, the FuncIds shown there, in order]
    ['.top-menu', ['help', 'navigation', 'min', 'vipquery', 'itq', 'stq', 'caa', 'printchg', 'setting', 'lock', 'system']],
    ['.bottom-bar', ['can', 'num', 'prc', 'dct', 'gdj', 'qt']],
    ['.sale-footer', ['can', 'num', 'prc', 'dct', 'gdj', 'qt']],
  ])('%s holds %j', async (sel, ids) => {
    await start();
    expect(funcsIn(sel)).toEqual(ids);
  });

  it('the total, member, menu, operation and side-bar keys have their places', async () => {
    await start();
    expect($('.total-key').dataset.func).toBe('tot');
    expect($('.member-key').dataset.func).toBe('vip');
    $('.menu-button').click();
    await flushPromises();
    expect(funcsIn('.system-menu')).toEqual(['help', 'navigation', 'stylechg', 'min', 'caa', 'setting', 'lock', 'exit']);
    $('.user-button').click();
    await flushPromises();
    expect(funcsIn('.oper-menu')).toEqual(['chp', 'exit']);
    $('.logo-button').click();
    await flushPromises();
    // The side bar: its own keys, then the menu groups (a header at "7" with its group's keys).
    expect(texts('.side-bar .group-head')).toEqual(['业务', '销售', '系统', '查询']);
    expect(funcsIn('.side-bar .menu-group:nth-of-type(1)')).toEqual(['help', 'wrd', 'jhwm']);
  });

  it.each([
    ['a hidden key is not shown', { num: { IsVisible: false } }, ['can', 'prc', 'dct', 'gdj', 'qt']],
    ['FuncIndex orders the keys', { qt: { FuncIndex: -1 }, can: { FuncIndex: 5 } }, ['qt', 'num', 'prc', 'dct', 'gdj', 'can']],
    ['a key moved to the bottom bar', { ret: { Location: '1|5' } }, ['can', 'num', 'prc', 'dct', 'gdj', 'ret', 'qt']],
    ['a hidden key placed at "7" is still shown', { can: { IsVisible: false, Location: '1|7' } }, ['can', 'num', 'prc', 'dct', 'gdj', 'qt']],
  ])('%s', async (_name, edit, ids) => {
    await start({ init: initSaleAnswer({ funcs: saleFuncs(edit) }) });
    expect(funcsIn('.bottom-bar')).toEqual(ids);
  });

  it('the order keys show their counters', async () => {
    await start({ init: initSaleAnswer({ funcs: saleFuncs({ gdj: { Location: '1' } }) }) });
    useSalesStore().orderNumber = { BillNum: 3, WxOrderNum: 0, WmOrderNum: 0 };
    await flushPromises();
    expect($('.bottom-bar [data-func="gdj"] .func-counter').textContent).toBe('3');
    expect($('.bottom-bar [data-func="num"] .func-counter')).toBeNull();
  });

  it('a button sends its FuncId as a click', async () => {
    await start();
    $('.bottom-bar [data-func="gdj"]').click();
    await flushPromises();
    $('.total-key').click();
    await flushPromises();
    expect(keyCalls()).toEqual([
      { FuncId: 'gdj', Input: '', Code: '', LastKey: '' },
      { FuncId: 'tot', Input: '', Code: '', LastKey: '' },
    ]);
  });
});

describe('keys', () => {
  it('a scanned code and Enter sell it ("plu") and clear the input', async () => {
    await start();
    await typeInto(saleInput(), '6901234567892');
    await press('Enter');
    expect(keyCalls()).toEqual([{ FuncId: 'plu', Input: '6901234567892', Code: '', LastKey: 'enter' }]);
    expect(saleInput().value).toBe('');
  });

  it.each([
    // [typed, key, the record sent]
    ['3', '*', { FuncId: 'num', Input: '3', Code: '', LastKey: '*' }],
    ['', 'F5', { FuncId: 'itq', Input: '', Code: '', LastKey: 'f5' }],
    ['', 'Escape', { FuncId: 'exit', Input: '', Code: '', LastKey: 'escape' }],
    ['', '+', { FuncId: 'tot', Input: '', Code: '', LastKey: '+' }],
    ['', 'u', { FuncId: 'can', Input: '', Code: '', LastKey: 'u' }],
    // A preset's PLU key sells its item.
    ['', '2', { FuncId: 'plu', Input: '6901000000024', Code: '', LastKey: '2' }],
  ])('typed %j and the key %j', async (typed, key, record) => {
    await start();
    await typeInto(saleInput(), typed);
    await press(key);
    expect(keyCalls()).toEqual([record]);
  });

  it('a digit or letter without a function goes to the input; keys with a modifier are left alone', async () => {
    await start({ init: initSaleAnswer({ plu: [] }) });
    saleInput().blur();
    await press('7', 'x');
    expect(document.activeElement).toBe(saleInput());
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'u', ctrlKey: true, bubbles: true, cancelable: true }));
    await flushPromises();
    expect(keyCalls()).toEqual([]);
  });

  it('a second key while a call runs shows "程序处理中，请稍后"; a plain digit does not', async () => {
    let release;
    await start({ methods: { 'sale.Sale.CallKeyFunc': () => new Promise((r) => (release = r)) } });
    await typeInto(saleInput(), '123');
    await press('Enter');
    await press('5');
    expect(notices()).toEqual([]);
    await press('F5');
    expect(notices()).toEqual([BUSY_TEXT]);
    // A code scanned meanwhile is refused the same way and stays in the input.
    await typeInto(saleInput(), '6902');
    await press('Enter');
    expect(saleInput().value).toBe('6902');
    expect(keyCalls()).toHaveLength(1);
    release(ok(0));
    await flushPromises();
    await press('F5');
    expect(keyCalls()).toHaveLength(2);
  });

  it('until the sale core has prepared the screen it is busy: a code scanned then stays and says so', async () => {
    let answer;
    await start({ methods: { 'sale.Sale.InitSale': () => new Promise((r) => (answer = r)) } });
    expect($('.sale-screen').getAttribute('aria-busy')).toBe('true');
    await typeInto(saleInput(), '6901234567892');
    await press('Enter');
    expect(keyCalls()).toEqual([]);
    expect(saleInput().value).toBe('6901234567892');
    expect(notices()).toEqual([BUSY_TEXT]);
    answer(initSaleAnswer());
    await flushPromises();
    expect($('.sale-screen').getAttribute('aria-busy')).toBe('false');
    await typeInto(saleInput(), '6901234567892');
    await press('Enter');
    expect(keyCalls()).toEqual([{ FuncId: 'plu', Input: '6901234567892', Code: '', LastKey: 'enter' }]);
  });

  it('a refused key shows the sale core\'s message', async () => {
    await start({ methods: { 'sale.Sale.CallKeyFunc': () => ({ code: 400, msg: '功能[xyz]不存在!', data: null }) } });
    await press('F5');
    expect(notices()).toEqual(['功能[xyz]不存在!']);
  });

  it('Up and Down move the current line through ChangeSelectedIndex; its refusal on an empty bill is not shown', async () => {
    await start();
    await send(plain('RefreshSaleData', saleUIData([row('1', '甲', 1, 1), row('2', '乙', 1, 2), row('3', '丙', 1, 3)], { RowIndex: 2 })));
    await press('ArrowUp');
    await press('ArrowUp');
    await press('ArrowUp');
    await press('ArrowDown');
    expect(bridge.callsOf('sale.Sale.ChangeSelectedIndex').map((c) => c.args)).toEqual([[1], [0], [1]]);
    expect($('.bill-line.current').dataset.index).toBe('1');

    bridge.methods['sale.Sale.ChangeSelectedIndex'] = () => ({ code: 400, msg: '当前无商品销售，操作取消!', data: null });
    await press('ArrowDown');
    expect(notices()).toEqual([]);
  });

  it('plus and minus on a line select it and send "num" with "add" or "minus"', async () => {
    await start();
    await send(plain('RefreshSaleData', saleUIData([row('1', '甲', 1, 1), row('2', '乙', 1, 2)], { RowIndex: 1 })));
    document.querySelector('.bill-line[data-index="0"] .qty-plus').click();
    await flushPromises();
    document.querySelector('.bill-line[data-index="0"] .qty-plus').click();
    await flushPromises();
    document.querySelector('.bill-line[data-index="0"] .qty-minus').click();
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.ChangeSelectedIndex').map((c) => c.args)).toEqual([[0]]);
    // The second plus within half a second is dropped.
    expect(keyCalls()).toEqual([
      { FuncId: 'num', Input: 'add', Code: '', LastKey: '' },
      { FuncId: 'num', Input: 'minus', Code: '', LastKey: '' },
    ]);
  });

  it('digits typed while the total key goes on to payment are kept for the payment screen', async () => {
    let release;
    await start({ methods: { 'sale.Sale.CallKeyFunc': () => new Promise((r) => (release = r)) } });
    await press('+');
    const sales = useSalesStore();
    expect(sales.totKey.isToPay).toBe(true);
    await press('5', '0');
    expect(sales.totKey.keyArr).toEqual(['5', '0']);
    expect(saleInput().value).toBe('');
    // Another key refused meanwhile does not end the collection.
    await press('F5');
    await press('7');
    expect(sales.totKey).toEqual({ keyArr: ['5', '0', '7'], isToPay: true });
    // The total was refused and the screen stayed: typing goes to the input again.
    release({ code: 400, msg: '', data: null });
    await flushPromises();
    expect(sales.totKey).toEqual({ keyArr: [], isToPay: false });
  });

  it('a touched good is sold', async () => {
    await start({ params: goodsMenu });
    document.querySelector('.good[data-item="6901000000024"]').click();
    await flushPromises();
    expect(keyCalls()).toEqual([{ FuncId: 'plu', Input: '6901000000024', Code: '', LastKey: '' }]);
  });
});

describe('CallFunc from the sale core', () => {
  const lines = () => [...document.querySelectorAll('.bill-line')].map((l) => [
    l.querySelector('.col-code')?.textContent.trim() ?? null,
    l.querySelector('.col-name').textContent.trim(),
    l.querySelector('.sale-price').textContent.trim(),
    l.querySelector('.qty-value').textContent.trim(),
    l.querySelector('.col-money').textContent.trim(),
  ]);

  it.each([
    {
      name: 'a sale bill',
      data: saleUIData([row('6901', '矿泉水', 2, 2), row('6902', '苹果', 0.125, 12, { posSaleNumPoint: 3, saleMoney: 1.5 })], { TotalQty: 2.125 }),
      lines: [['6901', '矿泉水', '2.00', '2.00', '4.00'], ['6902', '苹果', '12.00', '0.125', '1.50']],
      qty: '2.125',
      amt: '¥5.50',
      label: null,
      current: '1',
    },
    {
      name: 'a return bill',
      data: saleUIData([row('6901', '矿泉水', 1, 3, { sellWay: 'B' })], { CurSaleWay: 'B', TotalAmt: -3, TotalQty: -1 }),
      lines: [['6901', '退 矿泉水', '3.00', '1.00', '3.00']],
      qty: '-1.00',
      amt: '¥-3.00',
      label: '退货',
      current: '0',
    },
    {
      name: 'an empty bill',
      data: saleUIData([]),
      lines: [],
      qty: '0.00',
      amt: '¥0.00',
      label: null,
      current: null,
    },
  ])('RefreshSaleData shows $name with its totals and clears the input', async ({ data, lines: want, qty, amt, label, current }) => {
    await start();
    await typeInto(saleInput(), '690');
    await send(plain('RefreshSaleData', data));
    expect(lines()).toEqual(want);
    expect($('.total-qty').textContent).toBe(qty);
    expect($('.total-amt').textContent).toBe(amt);
    expect($('.mode-label')?.textContent ?? null).toBe(label);
    expect($('.bill-line.current')?.dataset.index ?? null).toBe(current);
    expect(saleInput().value).toBe('');
    expect(useSalesStore().isRefund).toBe(label === '退货');
  });

  it('training mode is labelled "培训模式"; item numbers can be hidden; names are text, never markup', async () => {
    await start({
      params: [{ SysVarId: 'studydisplay', SysVarValue: '1' }, { SysVarId: 'pos_not_show_itemno', SysVarValue: '1' }],
    });
    await send(plain('RefreshSaleData', saleUIData([row('6901', '<img src=x onerror=alert(1)>水', 1, 2)])));
    expect($('.mode-label').textContent).toBe('培训模式');
    expect($('.bill-line .col-code')).toBeNull();
    expect($('.bill-line .col-name').textContent.trim()).toBe('<img src=x onerror=alert(1)>水');
    expect($('.bill-line img')).toBeNull();
  });

  it('a refresh without a bill record keeps the bill shown', async () => {
    await start();
    await send(plain('RefreshSaleData', saleUIData([row('1', '甲', 1, 1)])));
    await send(plain('RefreshSaleData', 'garbage'));
    expect(document.querySelectorAll('.bill-line')).toHaveLength(1);
  });

  it('ClsChanged replaces the class bar in touch mode only; PLUKeyChanged replaces the presets', async () => {
    await start({ params: goodsMenu });
    await send(plain('ClsChanged', [{ item_clsno: '09', item_clsname: '日用' }]));
    expect(texts('.class-tab')).toEqual(['预设', '饮料', '零食']);
    useSoftwareStore().softwareType = 1;
    await send(plain('ClsChanged', [{ item_clsno: '09', item_clsname: '日用' }]));
    expect(texts('.class-tab')).toEqual(['日用']);

    const fresh = [{ ...presets[0], ItemNo: '7001', ItemName: '牛奶', PluKey: '9' }];
    await send(plain('PLUKeyChanged', fresh));
    expect([...document.querySelectorAll('.good')].map((g) => g.dataset.item)).toEqual(['7001']);
    await press('9');
    expect(keyCalls()).toEqual([{ FuncId: 'plu', Input: '7001', Code: '', LastKey: '9' }]);
  });

  it('quick arrow presses go on from the line asked for last', async () => {
    await start();
    await send(plain('RefreshSaleData', saleUIData([row('1', '甲', 1, 1), row('2', '乙', 1, 2), row('3', '丙', 1, 3)], { RowIndex: 2 })));
    pressKey('ArrowUp');
    pressKey('ArrowUp');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.ChangeSelectedIndex').map((c) => c.args)).toEqual([[1], [0]]);
    expect($('.bill-line.current').dataset.index).toBe('0');
  });

  it.each(['RefreshSaleData', 'ClsChanged', 'PLUKeyChanged', 'min', 'zjm', 'qt'])(
    '%s sent as a waiting call is still answered, once',
    async (funcId) => {
      await start();
      const rec = waitingCall(funcId, funcId === 'RefreshSaleData' ? saleUIData([]) : []);
      await send(rec);
      await send(rec);
      expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '', Data: '' }]);
    },
  );

  it('min minimises the window; qt opens the function menu', async () => {
    await start();
    await send(plain('min'));
    expect(bridge.windowCmds.map((c) => c.cmd)).toContain('minimise');
    await send(plain('qt'));
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/menus'));
  });

  it('zjm opens the quick-code search: Enter searches the goods by mnemonic within the class', async () => {
    await start({
      methods: {
        'sale.Sale.GetItemsByRem': () => ok({ ItemList: [{ ItemNo: '8001', ItemName: '苹果', UnitNo: '', SalePrice: 5 }], ItemCount: 1 }),
      },
    });
    await send(plain('zjm'));
    const search = $('.quick-search');
    expect(document.activeElement).toBe(search);
    await typeInto(search, 'pg');
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.GetItemsByRem').map((c) => c.args[0])).toEqual([
      { ClsNo: 'pg#yushe', PageSize: 100, PageIndex: 0 },
    ]);
    expect([...document.querySelectorAll('.good')].map((g) => g.dataset.item)).toEqual(['8001']);
    // Letters typed into the search are not hot keys.
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'u', bubbles: true, cancelable: true }));
    await flushPromises();
    expect(keyCalls()).toEqual([]);
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    await flushPromises();
    expect($('.quick-search')).toBeNull();
  });

  it('choosing a class loads its goods; a failed load empties the panel and shows the message', async () => {
    await start({
      params: goodsMenu,
      methods: {
        'sale.Sale.GetItemsByClsNo': ({ ClsNo }) =>
          ClsNo === '01'
            ? ok({ ItemList: [{ ItemNo: '1001', ItemName: '橙汁', UnitNo: '', SalePrice: 6 }], ItemCount: 250 })
            : { code: 400, msg: '查询指定类别的商品信息出错!', data: null },
      },
    });
    document.querySelector('.class-tab[data-cls="01"]').click();
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.GetItemsByClsNo').map((c) => c.args[0])).toEqual([
      { ClsNo: '01', PageSize: 100, PageIndex: 0 },
    ]);
    expect(document.querySelectorAll('.good')).toHaveLength(1);
    expect($('.goods-note')).toBeNull();
    document.querySelector('.class-tab[data-cls="02"]').click();
    await flushPromises();
    expect(document.querySelectorAll('.good')).toHaveLength(0);
    expect(notices()).toEqual(['查询指定类别的商品信息出错!']);
  });
});

describe('the screen and the shell', () => {
  it('the sale guide asked for while the screen is shown runs over it and opens the side bar', async () => {
    await start();
    expect($('.side-bar')).toBeNull();
    await send({ FuncId: 'GuideSale', CallBackName: '', Data: '' }, 'CallCommonFunc');
    expect($('.guide-tour .guide-text').textContent).toBe('点击Logo展开侧导航');
    await press('Enter');
    expect($('.side-bar')).not.toBeNull();
    // The tour took the key: nothing went to the sale core.
    expect(keyCalls()).toEqual([]);
  });

  it('under the tour the function keys still work; leaving the screen ends its tour', async () => {
    await start();
    await send({ FuncId: 'GuideSale', CallBackName: '', Data: '' }, 'CallCommonFunc');
    await press('F11');
    expect(keyCalls()).toEqual([{ FuncId: 'lock', Input: '', Code: '', LastKey: 'f11' }]);
    await shell.router.push('/help');
    await flushPromises();
    expect($('.guide-tour')).toBeNull();
    expect(useBaseStore().newUserInfo.needPage).toEqual([]);
  });

  it('an unknown item reported by the sale core clears the input; the input is cleared when the screen is left', async () => {
    await start();
    await typeInto(saleInput(), '123');
    await send({ FuncId: 'ShowMsg', CallBackName: '', Data: '商品123不存在!' }, 'CallCommonFunc');
    expect(saleInput().value).toBe('');
    await typeInto(saleInput(), '456');
    await shell.router.push('/help');
    await shell.router.push('/sales');
    await flushPromises();
    expect(saleInput().value).toBe('');
  });
});

describe('the line-edit page of touch mode', () => {
  const field = (name) => $(`.change-info .line-editor [data-field="${name}"]`);

  async function reach(path) {
    for (let i = 0; i < 500 && shell.router.currentRoute.value.path !== path; i++) {
      await new Promise((r) => setTimeout(r, 10));
      await flushPromises();
    }
    await flushPromises();
  }

  async function openFor(funcId, methods = {}) {
    await start({
      init: initSaleAnswer({ touch: true }),
      methods: { 'sale.Sale.CheckModifyParams': () => ok(), 'sale.Sale.CheckDiscountParams': () => ok(), ...methods },
    });
    const rec = waitingCall(funcId, goodsDetail());
    await send(rec);
    await reach('/changeInfo');
    for (let i = 0; i < 500 && !field('number'); i++) await new Promise((r) => setTimeout(r, 10));
    await flushPromises();
    return rec;
  }

  it('opens for a line edit with the field of the key focused, checks the change, answers once and goes back', async () => {
    const rec = await openFor('dct');
    expect(document.activeElement).toBe(field('discount'));
    await typeInto(field('discount'), '85');
    await press('Enter');
    await reach('/sales');
    expect(bridge.calls.filter((c) => /Check/.test(c.method)).map((c) => c.method)).toEqual(['sale.Sale.CheckDiscountParams']);
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '确定', Data: { number: 2, price: 2, discount: 85, sale_man: '', number_type: 0, price_type: 0, dialog_result: 'OK' } },
    ]);
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });

  it('a refused check restores and focuses the field and the page stays', async () => {
    const rec = await openFor('num', { 'sale.Sale.CheckModifyParams': () => ({ code: 400, msg: '数量错误', data: null }) });
    await typeInto(field('number'), '1000');
    await press('Enter');
    expect(notices()).toEqual(['数量错误']);
    expect(field('number').value).toBe('2');
    expect(document.activeElement).toBe(field('number'));
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(shell.router.currentRoute.value.path).toBe('/changeInfo');
  });

  it.each([
    ['Esc without a change', async () => press('Escape'), [{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]],
    ['Esc with a change, then Apply', async () => {
      await typeInto(field('number'), '5');
      await press('Escape');
      expect($('.common-dialog .dialog-line').textContent).toBe('商品信息已修改，是否应用？');
      document.querySelector('.common-dialog [data-name="Apply"]').click();
      await flushPromises();
    }, [{ Code: 200, Msg: '确定', Data: expect.objectContaining({ number: 5, dialog_result: 'OK' }) }]],
  ])('%s: answered exactly once and back on the sale screen', async (_name, act, answers) => {
    const rec = await openFor('num');
    await act();
    await reach('/sales');
    expect(bridge.answers(rec.CallBackName)).toEqual(answers);
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });
});

describe('line editor', () => {
  const field = (name) => $(`.line-editor [data-field="${name}"]`);
  const checks = () => bridge.calls.filter((c) => /^sale\.Sale\.Check/.test(c.method)).map((c) => [c.method, c.args[0]]);

  async function openFor(funcId, data = goodsDetail(), methods = {}) {
    await start({
      methods: {
        'sale.Sale.CheckModifyParams': () => ok(),
        'sale.Sale.CheckInputPriceParams': () => ok(),
        'sale.Sale.CheckDiscountParams': () => ok(),
        ...methods,
      },
    });
    const rec = waitingCall(funcId, data);
    await send(rec);
    return rec;
  }

  it.each([
    ['num', 'number'],
    ['prc', 'price'],
    ['dct', 'discount'],
    ['amt', 'amount'],
  ])('%s opens it with the %s field focused', async (funcId, name) => {
    await openFor(funcId);
    expect($('.line-editor .dialog-title').textContent).toBe('矿泉水');
    expect(document.activeElement).toBe(field(name));
  });

  it('a changed quantity is checked and then answered once with the line-edit record', async () => {
    const rec = await openFor('num');
    await typeInto(field('number'), '3');
    await press('Enter');
    expect(checks()).toEqual([
      ['sale.Sale.CheckModifyParams', { number: 3, price: 2, discount: 0, sale_man: '', number_type: 0, price_type: 0, dialog_result: 'OK' }],
    ]);
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '确定', Data: { number: 3, price: 2, discount: 0, sale_man: '', number_type: 0, price_type: 0, dialog_result: 'OK' } },
    ]);
    expect($('.line-editor')).toBeNull();
    await press('Enter');
    expect(bridge.answers(rec.CallBackName)).toHaveLength(1);
  });

  it('only the discount changed: only CheckDiscountParams; the answer carries every field', async () => {
    const rec = await openFor('dct');
    await typeInto(field('discount'), '85');
    await press('Enter');
    expect(checks().map((c) => c[0])).toEqual(['sale.Sale.CheckDiscountParams']);
    expect(bridge.answers(rec.CallBackName)[0].Data).toEqual({
      number: 2, price: 2, discount: 85, sale_man: '', number_type: 0, price_type: 0, dialog_result: 'OK',
    });
  });

  it('an amount is answered with price_type 1 and the amount as the price', async () => {
    const rec = await openFor('amt');
    await typeInto(field('amount'), '3.5');
    await press('Enter');
    expect(checks().map((c) => c[0])).toEqual(['sale.Sale.CheckInputPriceParams']);
    expect(bridge.answers(rec.CallBackName)[0].Data).toMatchObject({ price: 3.5, price_type: 1 });
  });

  it('a refused check shows its message, restores and focuses the field, and keeps the editor open', async () => {
    const rec = await openFor('num', goodsDetail(), {
      'sale.Sale.CheckModifyParams': () => ({ code: 400, msg: '请正确输入数量值(0.001 - 999.999)', data: null }),
    });
    await typeInto(field('discount'), '90');
    await typeInto(field('number'), '1000');
    await press('Enter');
    expect(notices()).toEqual(['请正确输入数量值(0.001 - 999.999)']);
    expect(field('number').value).toBe('2');
    expect(document.activeElement).toBe(field('number'));
    // The check after the refused one is not asked.
    expect(checks().map((c) => c[0])).toEqual(['sale.Sale.CheckModifyParams']);
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect($('.line-editor')).not.toBeNull();
  });

  it('a price check that sends the cashier to the supervisor and back answers the editor with the approved price', async () => {
    let approve;
    const rec = await openFor('prc', goodsDetail(), {
      'sale.Sale.CheckInputPriceParams': () => new Promise((resolve) => (approve = resolve)),
    });
    await typeInto(field('price'), '1.5');
    await press('Enter');
    // The check asks for a supervisor on the page of its own while it runs.
    await shell.router.push('/salesmanAuth');
    await flushPromises();
    await shell.router.push('/sales');
    await flushPromises();
    approve(ok());
    await vi.waitFor(() => expect(bridge.answers(rec.CallBackName)).toHaveLength(1));
    expect(bridge.answers(rec.CallBackName)[0]).toMatchObject({ Code: 200, Data: { price: 1.5, price_type: 0, dialog_result: 'OK' } });
    expect($('.line-editor')).toBeNull();
  });

  it('a new line from item entry is answered without checks', async () => {
    const rec = await openFor('num', goodsDetail({ source: 'plu', number: 1 }));
    await typeInto(field('number'), '4');
    await press('Enter');
    expect(checks()).toEqual([]);
    expect(bridge.answers(rec.CallBackName)[0]).toMatchObject({ Code: 200, Data: { number: 4, dialog_result: 'OK' } });
  });

  it('the payload\'s hot keys move between the fields', async () => {
    await openFor('num');
    await press('o');
    expect(document.activeElement).toBe(field('discount'));
    await press('w');
    expect(document.activeElement).toBe(field('price'));
    await press('*');
    expect(document.activeElement).toBe(field('number'));
    // Keys of the screen do not reach the sale core meanwhile.
    await press('F5');
    expect(keyCalls()).toEqual([]);
  });

  it.each([
    // [what is done, the answers]
    ['Esc without a change', async () => press('Escape'), [{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]],
    ['Esc with a change, then Cancel', async () => {
      await typeInto(field('number'), '5');
      await press('Escape');
      expect($('.common-dialog .dialog-line').textContent).toBe('商品信息已修改，是否应用？');
      document.querySelector('.common-dialog [data-name="Cancel"]').click();
      await flushPromises();
    }, [{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]],
    ['Esc with a change, then Apply', async () => {
      await typeInto(field('number'), '5');
      await press('Escape');
      document.querySelector('.common-dialog [data-name="Apply"]').click();
      await flushPromises();
    }, [{ Code: 200, Msg: '确定', Data: expect.objectContaining({ number: 5, dialog_result: 'OK' }) }]],
    ['the screen is left', async () => {
      await shell.router.push('/help');
      await flushPromises();
    }, [{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]],
    ['the pages go away', async () => {
      shell.wrapper.unmount();
      shell = null;
      await flushPromises();
    }, [{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]],
  ])('%s: answered exactly once', async (_name, act, answers) => {
    const rec = await openFor('num');
    await act();
    expect(bridge.answers(rec.CallBackName)).toEqual(answers);
    if (shell) expect($('.line-editor')).toBeNull();
  });

  it('a dialog call while the editor is open, or while the screen is not shown, is refused at once', async () => {
    const first = await openFor('num');
    const second = waitingCall('prc', goodsDetail());
    await send(second);
    expect(bridge.answers(second.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]);
    expect(document.activeElement).toBe(field('number'));
    expect(bridge.answers(first.CallBackName)).toEqual([]);
    await shell.router.push('/help');
    await flushPromises();
    const third = waitingCall('dct', goodsDetail());
    await send(third);
    expect(bridge.answers(third.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialog_result: 'Cancel' } }]);
    const choice = waitingCall('ZJMSelectItem', { Items: [{ item_no: '1', item_name: 'x' }] });
    await send(choice);
    expect(bridge.answers(choice.CallBackName)).toEqual([{ Code: 200, Msg: '取消', Data: { ItemNo: '', DialogResult: 'Cancel' } }]);
  });

  it('a dialog call that arrives while a dialog page goes back to the screen opens once it is shown', async () => {
    await start();
    await shell.router.push('/help');
    await flushPromises();
    goBack(shell.router, '/sales');
    const rec = waitingCall('prc', goodsDetail());
    bridge.fire('CallFunc', rec); // before the screen is shown again
    await flushPromises();
    await new Promise((r) => setTimeout(r, 0));
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/sales');
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(document.activeElement).toBe(field('price'));
  });

  it('food is not taken by the screen: it is refused at once', async () => {
    await start();
    const rec = waitingCall('food', '');
    await send(rec);
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '不支持', Data: null }]);
  });
});

describe('item choice', () => {
  const items = [
    { item_no: '1001', item_name: '苹果', item_size: '500g', unit_no: '袋', sale_price: 5 },
    { item_no: '1002', item_name: '苹果汁', item_size: '1L', unit_no: '瓶', sale_price: 9.9 },
  ];

  it.each([
    ['Down and Enter choose the second', ['ArrowDown', 'Enter'], { Code: 200, Msg: '确定', Data: { ItemNo: '1002', DialogResult: 'OK' } }],
    ['Enter chooses the first', ['Enter'], { Code: 200, Msg: '确定', Data: { ItemNo: '1001', DialogResult: 'OK' } }],
    ['Esc leaves without a choice', ['Escape'], { Code: 200, Msg: '取消', Data: { ItemNo: '', DialogResult: 'Cancel' } }],
  ])('%s', async (_name, keys, answer) => {
    await start();
    const rec = waitingCall('ZJMSelectItem', { Items: items });
    await send(rec);
    expect(texts('.chooser-item .col-name')).toEqual(['苹果', '苹果汁']);
    await press(...keys);
    await press('Enter');
    expect(bridge.answers(rec.CallBackName)).toEqual([answer]);
    expect($('.item-chooser')).toBeNull();
  });

  it('a choice without items is answered at once', async () => {
    await start();
    const rec = waitingCall('ZJMSelectItem', { Items: [] });
    await send(rec);
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '取消', Data: { ItemNo: '', DialogResult: 'Cancel' } }]);
  });
});
