// The salesperson search: its rules, the sale screen handing "dou" to it and showing the
// salesperson, and the page with a fake program.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { chosenAnswer, salesmanRows, shownSalesman } from '@/shell/searchSalesman.js';
import { flushPromises, installFakeBridge, openForCall, pressKey, readyTill, screenDouble, waitingCall } from './helpers.js';

const cancelled = { Code: 200, Msg: '确定', Data: { DialogResult: 'Cancel', SaleMan: '', SaleName: '' } };

describe('the salesperson rules', () => {
  it('keeps only salespersons with a number', () => {
    expect(
      salesmanRows([{ saleMan: '0101', saleName: '王五', saleStatus: '正常' }, { saleMan: '' }, 'x', null, { saleMan: 7 }]),
    ).toEqual([
      { saleMan: '0101', saleName: '王五', saleStatus: '正常' },
      { saleMan: '7', saleName: '', saleStatus: '' },
    ]);
    expect(salesmanRows({})).toEqual([]);
  });

  it('answers the chosen salesperson', () => {
    expect(chosenAnswer({ saleMan: '0101', saleName: '王五' })).toEqual({
      Code: 200,
      Msg: '确定',
      Data: { DialogResult: 'OK', SaleMan: '0101', SaleName: '王五' },
    });
  });

  it.each([
    [{ saleMan: '0101', saleName: '王五', saleStatus: '' }, '王五(0101)'],
    [{ saleMan: '0101', saleName: '' }, '0101'],
    [{ saleMan: '', saleName: '' }, ''],
    [null, ''],
  ])('shows %j as %s', (data, shown) => {
    expect(shownSalesman(data)).toBe(shown);
  });
});

describe('the sale screen and the salesperson', () => {
  const screen = (overrides) => screenDouble(['openSalesman', 'setSalesman'], overrides);

  it('opens the search for "dou" while the screen is free', () => {
    installFakeBridge();
    const s = screen();
    const rec = waitingCall('dou', '');
    createSaleCalls(s).dou(rec);
    expect(s.openSalesman).toHaveBeenCalledWith(rec);
  });

  it('answers the cancel form at once while a dialog is open', async () => {
    const bridge = installFakeBridge();
    const s = screen({ dialogOpen: () => true });
    const rec = waitingCall('dou', '');
    createSaleCalls(s).dou(rec);
    await flushPromises();
    expect(s.openSalesman).not.toHaveBeenCalled();
    expect(bridge.answers(rec.CallBackName)).toEqual([cancelled]);
  });

  it('shows the salesperson the sale core names', () => {
    installFakeBridge();
    const s = screen();
    createSaleCalls(s).RefreshSaleMan(waitingCall('RefreshSaleMan', { saleMan: '0101', saleName: '王五' }, ''));
    expect(s.setSalesman).toHaveBeenCalledWith('王五(0101)');
  });
});

describe('the salesperson page', () => {
  let bridge;
  let shell;
  let rec;
  const people = [
    { saleMan: '0101', saleName: '王五', saleStatus: '正常' },
    { saleMan: '0102', saleName: '赵六', saleStatus: '失效' },
  ];
  beforeEach(async () => {
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.QueryInputSaler': (arg) => ({
          code: 200,
          msg: 'success',
          data: arg.input === '' ? people : people.filter((p) => p.saleMan === arg.input && p.saleStatus === '正常'),
        }),
        'sale.Sale.SelectInputSaler': (arg) =>
          arg.saleMan === '0101' ? { code: 200, msg: '', data: true } : { code: 400, msg: '营业员状态异常，无法使用!', data: null },
      }),
    );
    rec = waitingCall('dou', '');
    shell = await openForCall('/searchSalesman', rec);
  });
  afterEach(() => shell.wrapper.unmount());

  const typed = async (text) => {
    await shell.wrapper.find('.salesman-input input').setValue(text);
  };

  it('lists every salesperson and chooses the first found with Enter', async () => {
    expect(shell.wrapper.findAll('.salesman-row').map((r) => r.attributes('data-saleman'))).toEqual(['0101', '0102']);
    await typed('0101');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.QueryInputSaler').map((c) => c.args[0])).toEqual([{ input: '' }, { input: '0101' }]);
    expect(bridge.callsOf('sale.Sale.SelectInputSaler').map((c) => c.args[0])).toEqual([{ saleMan: '0101' }]);
    expect(bridge.answers(rec.CallBackName)).toEqual([chosenAnswer(people[0])]);
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).not.toBe('/searchSalesman'));
  });

  it('answers nothing while nobody is found or the choice is refused', async () => {
    await shell.wrapper.find('.salesman-row[data-saleman="0102"]').trigger('click');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.SelectInputSaler').map((c) => c.args[0])).toEqual([{ saleMan: '0102' }]);
    await typed('9999');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.SelectInputSaler')).toHaveLength(1);
    expect(shell.wrapper.findAll('.salesman-row')).toHaveLength(0);
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(shell.router.currentRoute.value.path).toBe('/searchSalesman');
  });

  it('answers the cancel form when left with Esc', async () => {
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([cancelled]);
  });
});
