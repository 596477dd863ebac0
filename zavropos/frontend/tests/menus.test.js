import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ALREADY_ON_BAR, addedToBar, keyOfPress, menuLayout, movedTile, removedFromBar, reordered, shownHotKey } from '@/shell/menus.js';
import { PERIODS, billsOf, partReturn, periodOf, wholeReturn } from '@/shell/billQuery.js';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { useSalesStore } from '@/stores/sales.js';
import { flushPromises, installFakeBridge, mountShell, openForCall, pressKey, readyTill, waitingCall } from './helpers.js';
import { saleFuncs } from './saleFixtures.js';

const ids = (list) => list.map((f) => f.FuncId);

describe('the function menu arrangement', () => {
  // Three areas of 2, 0 and 3 tiles (the empty one is passed over).
  it.each([
    [null, 'ArrowRight', { area: 0, index: 0 }],
    [null, 'ArrowUp', { area: 0, index: 0 }],
    [{ area: 0, index: 0 }, 'ArrowRight', { area: 0, index: 1 }],
    [{ area: 0, index: 1 }, 'ArrowRight', { area: 2, index: 0 }],
    [{ area: 2, index: 2 }, 'ArrowRight', { area: 0, index: 0 }],
    [{ area: 0, index: 0 }, 'ArrowLeft', { area: 2, index: 2 }],
    [{ area: 2, index: 0 }, 'ArrowLeft', { area: 0, index: 1 }],
    [{ area: 0, index: 1 }, 'ArrowDown', { area: 2, index: 1 }],
    [{ area: 2, index: 2 }, 'ArrowDown', { area: 0, index: 1 }],
    [{ area: 0, index: 0 }, 'ArrowUp', { area: 2, index: 0 }],
    [{ area: 1, index: 0 }, 'ArrowRight', { area: 0, index: 0 }],
  ])('moves the marked tile from %o with %s to %o', (at, key, to) => {
    expect(movedTile([2, 0, 3], at, key)).toEqual(to);
  });

  it('keeps the marked tile for another key and on a menu without tiles', () => {
    const at = { area: 0, index: 1 };
    expect(movedTile([2, 3], at, 'Enter')).toBe(at);
    expect(movedTile([0, 0], null, 'ArrowRight')).toBe(null);
  });

  it.each([
    [{ HotKey: 'F5' }, 'F5'],
    [{ HotKey: 'Escape' }, 'Esc'],
    [{ HotKey: '' }, ''],
    [{}, ''],
  ])('shows the hot key of %o as "%s"', (f, shown) => {
    expect(shownHotKey(f)).toBe(shown);
  });

  it('groups the keys under the middle-menu heads and keeps the bottom bar', () => {
    const { groups, bar } = menuLayout(saleFuncs());
    expect(groups.map((g) => g.head.FuncId)).toEqual(['yewu', 'xiaoshou', 'xitong', 'chaxun']);
    expect(ids(groups.find((g) => g.head.FuncId === 'xitong').keys)).toEqual(['opd', 'netchg', 'down']);
    expect(ids(groups.find((g) => g.head.FuncId === 'xiaoshou').keys)).not.toContain('qt');
    expect(ids(bar)).toEqual(['can', 'num', 'prc', 'dct', 'gdj', 'qt']);
  });

  it.each([
    [0, 2, ['netchg', 'down', 'opd'], ['netchg', 'down', 'opd']],
    [2, 0, ['down', 'opd', 'netchg'], ['down', 'opd', 'netchg']],
    [1, 1, ['opd', 'netchg', 'down'], []],
    [0, 5, ['opd', 'netchg', 'down'], []],
  ])('moves key %i to %i', (from, to, order, changed) => {
    const keys = menuLayout(saleFuncs()).groups.find((g) => g.head.FuncId === 'xitong').keys;
    const r = reordered(keys, from, to);
    expect(ids(r.keys)).toEqual(order);
    expect(r.keys.map((f) => f.FuncIndex)).toEqual(changed.length ? [0, 1, 2] : keys.map((f) => f.FuncIndex));
    // Only the rows whose position moved are saved, each with its new position.
    for (const row of r.changed) expect(row.FuncIndex).toBe(r.keys.indexOf(r.keys.find((f) => f.FuncId === row.FuncId)));
    expect(r.changed.every((f) => f.IsChanged)).toBe(true);
  });

  it.each([
    ['5', '5|1'],
    ['', '1'],
    ['5|9', '5|9|1'],
  ])('puts a key at %j on the bar as %j', (loc, next) => {
    expect(addedToBar({ FuncId: 'opd', Location: loc }).row.Location).toBe(next);
  });

  it.each(['1', '1|5', '5|1'])('refuses a key already on the bar (%j)', (loc) => {
    expect(addedToBar({ FuncId: 'gdj', Location: loc })).toEqual({ error: ALREADY_ON_BAR });
  });

  it.each([
    ['1|5', '5'],
    ['5|1', '5'],
    ['1', ''],
    ['2|4|9', '2|4|9'],
  ])('takes a key at %j off the bar as %j', (loc, next) => {
    expect(removedFromBar({ FuncId: 'x', Location: loc }).Location).toBe(next);
  });

  it('finds a key by its hot key without regard to case for named keys', () => {
    const list = saleFuncs();
    expect(keyOfPress(list, 'F8').FuncId).toBe('caa');
    expect(keyOfPress(list, 'f8').FuncId).toBe('caa');
    expect(keyOfPress(list, 'v').FuncId).toBe('lok');
    expect(keyOfPress(list, 'V')).toBe(null);
    expect(keyOfPress(list, '')).toBe(null);
  });
});

describe('the transaction query and reconciliation records', () => {
  const bill = billsOf([
    {
      flow_no: '0001001',
      flow_label: '',
      bill_sale_flow: [
        { item_no: '100001', item_name: '矿泉水', flow_id: 1, sale_qnty: 2, returnable_qty: 2 },
        { item_no: '100002', item_name: '薯片', flow_id: 2, sale_qnty: 1, returnable_qty: 0, posSaleNumPoint: 3 },
      ],
      pay_info: [{ pay_way: 'RMB', pay_name: '人民币', pay_amount: 3 }, { pay_way: 'ZFB', pay_amount: 1 }],
    },
    { flow_label: 'return' },
  ])[0];

  it('reads the bills of a list answer and drops rows without a number', () => {
    expect(billsOf({ list: [{ flow_no: 'a' }, null, {}] }).map((b) => b.flowNo)).toEqual(['a']);
    expect(billsOf(null)).toEqual([]);
    expect(bill.payments).toEqual([
      { payWay: 'RMB', payName: '人民币', amount: 3 },
      { payWay: 'ZFB', payName: 'ZFB', amount: 1 },
    ]);
    expect(PERIODS.map((p) => p.code)).toEqual(['today', 'yesterday', 'week', 'month', 'lastMonth']);
    // Quantities with the line's decimals, as the sale screen shows them (2 when none is given).
    expect(bill.lines.map((l) => l.saleQntyText)).toEqual(['2.00', '1.000']);
    expect(bill.lines.map((l) => l.originQntyText)).toEqual(['2.00', '0.000']);
  });

  it('returns the whole bill with the lines that still have a quantity', () => {
    expect(wholeReturn(bill)).toEqual({ source: 'all', flow_no: '0001001', goods_list: [{ item_no: '100001', flow_id: 1, num: 2 }] });
    expect(wholeReturn({ ...bill, label: 'return' })).toBe(null);
  });

  it.each([
    [[3, 0], { error: '商品【矿泉水】的退货数量不能大于原数量【2】' }],
    [[0, 0], null],
    [[1, 0], { source: 'part', flow_no: '0001001', goods_list: [{ item_no: '100001', flow_id: 1, num: 1 }] }],
  ])('returns the quantities %j', (q, want) => {
    expect(partReturn(bill, q)).toEqual(want);
  });

  it('refuses a quantity of a bill returned whole, naming what is left', () => {
    const done = { ...bill, lines: bill.lines.map((l) => ({ ...l, originQnty: 0 })) };
    expect(partReturn(done, [1, 0])).toEqual({ error: '商品【矿泉水】的退货数量不能大于原数量【0】' });
    expect(partReturn(done, [0, 0])).toBe(null);
  });

  it('reads the reconciliation period of the call record', () => {
    expect(periodOf({ dtFrom: 'a', dtTo: 'b', hasData: true, PosType: 'R' })).toEqual({ dtFrom: 'a', dtTo: 'b', hasData: true, posType: 'R' });
    expect(periodOf(null).hasData).toBe(false);
  });
});

describe('the sale calls of the two query keys', () => {
  it('opens the transaction query (by either of its keys) and the reconciliation with its record', () => {
    const opened = [];
    const calls = createSaleCalls({
      isShown: () => true,
      dialogOpen: () => false,
      openBillQuery: () => opened.push('query'),
      openCashierRecord: (rec) => opened.push(['caa', rec.Data.dtFrom]),
    });
    calls.lok({ FuncId: 'lok', CallBackName: '', Data: '' });
    calls.InputFlowNo({ FuncId: 'InputFlowNo', CallBackName: '', Data: '' });
    calls.caa({ FuncId: 'caa', CallBackName: '', Data: { dtFrom: 'x' } });
    expect(opened).toEqual(['query', 'query', ['caa', 'x']]);
  });
});

describe('the function menu page', () => {
  let bridge;
  let shell;
  beforeEach(async () => {
    bridge = installFakeBridge(
      readyTill({
        'initialize.App.SaveHotKey': () => ({ code: 200, msg: '', data: null }),
        'sale.Sale.CallKeyFunc': () => ({ code: 200, msg: '', data: null }),
        'sale.Sale.InitSale': () => ({ code: 200, msg: '', data: {} }),
        'initialize.App.LoadHotKey': () => ({ code: 200, msg: '', data: { SaleFuncList: saleFuncs(), PayFuncList: [] } }),
      }),
    );
    shell = await mountShell('/help');
    useSalesStore().saleFuncList = saleFuncs();
    await shell.router.push('/menus');
    await flushPromises();
  });
  afterEach(() => {
    shell.wrapper.unmount();
    window.localStorage.clear();
  });

  it('shows the groups and runs a clicked key on the sale screen', async () => {
    expect(shell.wrapper.findAll('.menus-group').length).toBe(4);
    await shell.wrapper.find('.menu-key[data-func="opd"]').trigger('click');
    await vi.waitFor(() => expect(bridge.callsOf('sale.Sale.CallKeyFunc').map((c) => c.args[0].FuncId)).toContain('opd'));
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });

  it('saves a new order within a group in the edit mode and marks the keys changed', async () => {
    await shell.wrapper.find('.menus-edit').trigger('click');
    await shell.wrapper.find('.menu-key[data-func="down"]').trigger('dragstart');
    await shell.wrapper.find('.menu-key[data-func="opd"]').trigger('drop');
    await flushPromises();
    const saved = bridge.callsOf('initialize.App.SaveHotKey')[0].args[0];
    // opd and netchg keep their positions 1 and 2; only the moved key is saved.
    expect(saved.map((f) => [f.FuncId, f.FuncIndex])).toEqual([['down', 0]]);
    expect(window.localStorage.getItem('hotkeyIsupdate')).toBe('true');
    expect(shell.wrapper.findAll('.menus-group')[2].findAll('.menu-key').map((k) => k.attributes('data-func'))).toEqual(['down', 'opd', 'netchg']);
  });

  it('puts a key on the bottom bar and refuses one already there', async () => {
    await shell.wrapper.find('.menus-edit').trigger('click');
    await shell.wrapper.find('.menu-key[data-func="opd"]').trigger('dragstart');
    await shell.wrapper.find('.menus-bar').trigger('drop');
    await flushPromises();
    expect(bridge.callsOf('initialize.App.SaveHotKey')[0].args[0].map((f) => [f.FuncId, f.Location])).toEqual([['opd', '5|1']]);
    expect(shell.wrapper.findAll('.bar-key').map((k) => k.attributes('data-func'))).toContain('opd');
    await shell.wrapper.find('.menu-key[data-func="can"]').trigger('dragstart');
    await shell.wrapper.find('.menus-bar').trigger('drop');
    await flushPromises();
    expect(bridge.callsOf('initialize.App.SaveHotKey').length).toBe(1);
  });

  it('shows every hot key, on the bottom bar too, and none on a key without one', () => {
    for (const sel of ['.menu-key', '.bar-key']) {
      for (const k of shell.wrapper.findAll(sel)) {
        const f = useSalesStore().saleFuncList.find((x) => x.FuncId === k.attributes('data-func'));
        const badge = k.find('.func-hotkey');
        expect(badge.exists() ? badge.text() : '').toBe(shownHotKey(f));
      }
    }
    expect(shell.wrapper.findAll('.bar-key .func-hotkey').length).toBeGreaterThan(0);
  });

  it('reaches a key without a hot key by the arrow keys and runs it with Enter', async () => {
    const tiles = shell.wrapper.findAll('.menu-key');
    const at = tiles.findIndex((k) => !k.find('.func-hotkey').exists());
    expect(at).toBeGreaterThanOrEqual(0);
    const funcId = tiles[at].attributes('data-func');
    for (let i = 0; i <= at; i++) pressKey('ArrowRight');
    await flushPromises();
    expect(shell.wrapper.findAll('.current').map((k) => k.attributes('data-func'))).toEqual([funcId]);
    pressKey('Enter');
    await vi.waitFor(() => expect(bridge.callsOf('sale.Sale.CallKeyFunc').map((c) => c.args[0].FuncId)).toEqual([funcId]));
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });

  it('does not run keys while editing and leaves with Esc', async () => {
    await shell.wrapper.find('.menus-edit').trigger('click');
    await shell.wrapper.find('.menu-key[data-func="opd"]').trigger('click');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.CallKeyFunc')).toEqual([]);
    pressKey('Escape');
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/menus');
    pressKey('Escape');
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).not.toBe('/menus'));
  });
});

describe('the transaction query page', () => {
  let bridge;
  let shell;
  beforeEach(async () => {
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.GetBillPager': () => ({
          code: 200,
          msg: '',
          data: [{ flow_no: 'B1', flow_label: 'sale', bill_sale_flow: [], pay_info: [] }],
        }),
        'sale.Sale.GetBillDetails': () => ({
          code: 200,
          msg: '',
          data: {
            flow_no: 'B1',
            flow_label: 'sale',
            bill_sale_flow: [{ item_no: '100001', item_name: '矿泉水', flow_id: 1, sale_qnty: 2, returnable_qty: 2 }],
            pay_info: [{ pay_way: 'RMB', pay_name: '人民币', pay_amount: 4 }],
          },
        }),
        'sale.Sale.RetBySheet': () => ({ code: 400, msg: '退货被拒', data: null }),
      }),
    );
    shell = await mountShell('/help');
    await shell.router.push('/salesInquiry');
    await flushPromises();
  });
  afterEach(() => shell.wrapper.unmount());

  it('lists the period when it opens, searches it again and returns the whole bill', async () => {
    expect(bridge.callsOf('sale.Sale.GetBillPager')[0].args[0]).toEqual({
      keyQuery: '',
      dateRange: 'today',
      pageIndex: 1,
      pageSize: 20,
    });
    pressKey('F8');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.GetBillPager')).toHaveLength(2);
    expect(bridge.callsOf('sale.Sale.GetBillDetails')[0].args[0]).toEqual({ flowNo: 'B1' });
    expect(shell.wrapper.findAll('.inquiry-line').length).toBe(1);
    expect(shell.wrapper.find('.inquiry-payment').text()).toContain('人民币');
    pressKey('F7');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.RetBySheet')[0].args[0]).toEqual({
      source: 'all',
      flow_no: 'B1',
      goods_list: [{ item_no: '100001', flow_id: 1, num: 2 }],
    });
    expect(shell.router.currentRoute.value.path).toBe('/salesInquiry');
  });
});

describe('the transaction query over many bills', () => {
  let bridge;
  let shell;
  // 25 bills of the day: twenty on the first page, five on the second.
  const bill = (n) => ({
    flow_no: `B${String(n).padStart(2, '0')}`,
    flow_label: 'sale',
    sale_amount: n,
    oper_date_string: `2026-12-28 10:${String(n).padStart(2, '0')}:00`,
    oper_id: '1001',
    oper_name: '张三',
    bill_sale_flow: [],
    pay_info: [],
  });
  beforeEach(async () => {
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.GetBillPager': ({ pageIndex, pageSize }) => {
          const all = Array.from({ length: 25 }, (_, i) => bill(i + 1));
          return { code: 200, msg: '', data: all.slice((pageIndex - 1) * pageSize, pageIndex * pageSize) };
        },
        'sale.Sale.GetBillDetails': () => ({ code: 200, msg: '', data: null }),
      }),
    );
    shell = await mountShell('/help');
    await shell.router.push('/salesInquiry');
    await flushPromises();
  });
  afterEach(() => shell.wrapper.unmount());

  it('shows them over two pages, each with its time, amount and cashier', async () => {
    const rows = () => shell.wrapper.findAll('.inquiry-bill');
    expect(rows()).toHaveLength(20);
    expect(rows()[0].find('.bill-time').text()).toBe('2026-12-28 10:01:00');
    expect(rows()[0].find('.bill-amount').text()).toContain('1.00');
    expect(rows()[0].find('.bill-cashier').text()).toBe('张三');
    pressKey('PageDown');
    await flushPromises();
    expect(rows()).toHaveLength(5);
    expect(rows()[4].attributes('data-flow')).toBe('B25');
    pressKey('PageDown');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.GetBillPager')).toHaveLength(2);
    pressKey('PageUp');
    await flushPromises();
    expect(rows()).toHaveLength(20);
    expect(bridge.callsOf('sale.Sale.GetBillPager')[2].args[0].pageIndex).toBe(1);
  });
});

describe('the reconciliation page', () => {
  const statement = {
    printList: ['收银对帐单', ' 人民币:2笔 30.00元'],
    printTitle: [' 机构： 样例门店'],
    saleMoney: 30,
    saleRmb: 30,
    saleRmbCount: 2,
    itemQty: 2,
    itemAmt: 30,
    cashierNo: '[1001] 张三',
  };
  const rec = () =>
    waitingCall('caa', { dtFrom: '2026-01-01T00:00:00Z', dtTo: '2026-01-02T00:00:00Z', hasData: true, PosType: 'G' }, '');

  it('reads the statement at once, shows its figures and switches to its lines with F2', async () => {
    const bridge = installFakeBridge(readyTill({ 'sale.Sale.AccountQuery': () => ({ code: 200, msg: 'success', data: statement }) }));
    const shell = await openForCall('/cashierRecord', rec());
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.AccountQuery')[0].args[0]).toEqual({ Qtype: '0', ChkAccountQuery: false });
    expect(shell.wrapper.find('.record-picture').attributes('data-pos-type')).toBe('G');
    expect(shell.wrapper.find('.record-cash').text()).toBe('30.00');
    pressKey('F2');
    await flushPromises();
    expect(shell.wrapper.find('.record-statement').text()).toBe('收银对帐单\n 人民币:2笔 30.00元');
    pressKey('F1');
    await flushPromises();
    expect(shell.wrapper.find('.record-statement').exists()).toBe(false);
    shell.wrapper.unmount();
  });

  it('prints the lines with the drawer switch and shows a refused settlement', async () => {
    const bridge = installFakeBridge(
      readyTill({
        'sale.Sale.AccountQuery': () => ({ code: 200, msg: 'success', data: statement }),
        'sale.Sale.PrintAccount': () => ({ code: 200, msg: 'success', data: true }),
        'sale.Sale.InsertAccountRecord': () => ({ code: 400, msg: '自上次对账(截止:2026-01-02 00:00:00)后无收银数据！', data: null }),
      }),
    );
    const shell = await openForCall('/cashierRecord', rec());
    await flushPromises();
    pressKey('F5');
    pressKey('p');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.PrintAccount')[0].args[0]).toEqual({ isOpen: true, listStr: statement.printList });
    pressKey('Enter');
    await flushPromises();
    expect(document.body.textContent).toContain('自上次对账(截止:2026-01-02 00:00:00)后无收银数据！');
    expect(shell.router.currentRoute.value.path).toBe('/cashierRecord');
    shell.wrapper.unmount();
  });
  it('shows its period again after the bills of a figure and back', async () => {
    installFakeBridge(
      readyTill({
        'sale.Sale.AccountQuery': () => ({ code: 200, msg: 'success', data: statement }),
        'sale.Sale.AccountDetailQuery': () => ({ code: 200, msg: 'success', data: { billPayFlowItemList: [], saleMoney: 0 } }),
      }),
    );
    const shell = await openForCall('/cashierRecord', rec());
    await flushPromises();
    const period = shell.wrapper.find('.record-period').text();
    expect(period).toMatch(/\d/);
    await shell.wrapper.find('.detail-link').trigger('click');
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/cashierRecordDetail'));
    await flushPromises();
    pressKey('Escape');
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/cashierRecord'));
    await vi.waitFor(() => expect(shell.wrapper.find('.record-period').exists()).toBe(true));
    expect(shell.wrapper.find('.record-period').text()).toBe(period);
    expect(shell.wrapper.find('.record-picture').attributes('data-pos-type')).toBe('G');
    await shell.wrapper.find('.detail-link').trigger('click');
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/cashierRecordDetail'));
    pressKey('Escape');
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/cashierRecord'));
    await vi.waitFor(() => expect(shell.wrapper.find('.record-period').text()).toBe(period));
    shell.wrapper.unmount();
  });

  it('opens the bills behind the sales figure and prints the one chosen with Enter', async () => {
    const bridge = installFakeBridge(
      readyTill({
        'sale.Sale.AccountQuery': () => ({ code: 200, msg: 'success', data: statement }),
        'sale.Sale.AccountDetailQuery': () => ({
          code: 200,
          msg: 'success',
          data: {
            billPayFlowItemList: [
              { flow_no: 'F2', rdm_no: 'F2', flow_label: 'sale', sale_amount: 20, bill_sale_flow: [{ item_no: '100001', item_name: '矿泉水', sale_qnty: 2, sale_money: 20 }], pay_info: [] },
              { flow_no: 'F1', rdm_no: 'F1', flow_label: 'sale', sale_amount: 10, bill_sale_flow: [], pay_info: [] },
            ],
            saleMoney: 30,
          },
        }),
        'sale.Sale.AccountDetailPrint': () => ({ code: 200, msg: '', data: null }),
      }),
    );
    const shell = await openForCall('/cashierRecord', rec());
    await flushPromises();
    await shell.wrapper.find('.detail-link').trigger('click');
    await vi.waitFor(() => expect(bridge.callsOf('sale.Sale.AccountDetailQuery').length).toBe(1));
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/cashierRecordDetail');
    expect(bridge.callsOf('sale.Sale.AccountDetailQuery')[0].args[0]).toEqual({
      dtFrom: '2026-01-01T00:00:00Z',
      dtTo: '2026-01-02T00:00:00Z',
      saleMoney: 30,
      detailType: '1',
    });
    expect(shell.wrapper.findAll('.detail-bill').map((b) => b.attributes('data-flow'))).toEqual(['F2', 'F1']);
    expect(shell.wrapper.find('.detail-sum').text()).toContain('30.00');
    expect(shell.wrapper.find('.detail-line').text()).toContain('矿泉水');
    pressKey('ArrowDown');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.AccountDetailPrint')[0].args[0]).toEqual({ flowNo: 'F1' });
    shell.wrapper.unmount();
  });
});
