import { describe, expect, it } from 'vitest';
import { afterDeletion, heldBills, movedSelection, recallAnswer } from '@/shell/pendingOrder.js';

describe('the held-bill list', () => {
  const payload = {
    billNum: 2,
    hungInfoList: [
      {
        master: { flowNo: '0002', saleMan: '9999', operId: '1001', operName: '张三', operDate: '2026-12-19 10:00:00', saleMoney: 5, prefAmt: 0 },
        detailList: [
          { itemNo: '100001', itemName: '矿泉水', saleQnty: 2, salePrice: 2.5, saleMoney: 5, posSaleNumPoint: 0 },
          { itemNo: '20001', itemName: '苹果', saleQnty: 1, salePrice: 12, saleMoney: 12, posSaleNumPoint: 3 },
          { itemNo: '100002', itemName: '面包', saleQnty: 1, salePrice: 8, saleMoney: 8 },
        ],
      },
      { master: { flowNo: '0001', saleMoney: '8.03' }, detailList: null },
      { master: null },
      'junk',
      { master: { flowNo: '' } },
    ],
  };

  it('keeps only well-formed bills, in the order sent', () => {
    const bills = heldBills(payload);
    expect(bills.map((b) => b.flowNo)).toEqual(['0002', '0001']);
    expect(bills[0].details[0]).toMatchObject({ itemName: '矿泉水', saleQnty: 2, saleMoney: 5 });
    // Quantities with the line's decimals, as the sale screen shows them: a weighed 1 kg is 1.000.
    expect(bills[0].details.map((d) => d.saleQntyText)).toEqual(['2', '1.000', '1.00']);
    expect(bills[1].details).toEqual([]);
    expect(bills[1].saleMoney).toBeCloseTo(8.03);
    expect(heldBills(null)).toEqual([]);
    expect(heldBills({ hungInfoList: 'x' })).toEqual([]);
  });

  it('answers a recall with the chosen number', () => {
    expect(recallAnswer('0007')).toEqual({ Code: 200, Msg: '', Data: { dialogResult: 'OK', hungInfoFlow: '0007' } });
  });

  it.each([
    [0, -1, 3, 0],
    [0, 1, 3, 1],
    [2, 1, 3, 2],
    [1, -1, 3, 0],
    [0, 1, 0, -1],
  ])('moves from %i by %i in %i bills to %i', (from, step, count, to) => {
    expect(movedSelection(from, step, count)).toBe(to);
  });

  it.each([
    ['the last one selected', 2, '0003', ['0001', '0002'], 1],
    ['one above the selection', 1, '0001', ['0002', '0003'], 1],
    ['a number not listed', 0, '9999', ['0001', '0002', '0003'], 0],
  ])('after deleting %s', (_name, index, flowNo, left, at) => {
    const bills = ['0001', '0002', '0003'].map((flowNo) => ({ flowNo }));
    const r = afterDeletion(bills, index, flowNo);
    expect(r.bills.map((b) => b.flowNo)).toEqual(left);
    expect(r.index).toBe(at);
  });

  it('has nothing selected once the last bill is gone', () => {
    expect(afterDeletion([{ flowNo: '0001' }], 0, '0001')).toEqual({ bills: [], index: -1 });
  });
});

import { afterEach, beforeEach, vi } from 'vitest';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { flushPromises, installFakeBridge, openForCall, pressKey, readyTill, screenDouble, waitingCall } from './helpers.js';

const twoBills = {
  billNum: 2,
  hungInfoList: [
    { master: { flowNo: '0002', saleMoney: 5 }, detailList: [{ itemNo: '100001', itemName: '矿泉水', saleQnty: 2, saleMoney: 5 }] },
    { master: { flowNo: '0001', saleMoney: 8 }, detailList: [{ itemNo: '100002', itemName: '面包', saleQnty: 1, saleMoney: 8 }] },
  ],
};

describe('the sale screen hands the recall to the held-bill list', () => {
  const screen = (overrides) => screenDouble(['setOrderNumbers', 'openPendingOrder'], overrides);

  it('opens the list for a recall call while the screen is free', () => {
    installFakeBridge();
    const s = screen();
    const rec = waitingCall('gdj', twoBills);
    createSaleCalls(s).gdj(rec);
    expect(s.openPendingOrder).toHaveBeenCalledWith(rec);
  });

  it('answers the cancel form at once while a dialog is open', async () => {
    const bridge = installFakeBridge();
    const s = screen({ dialogOpen: () => true });
    const rec = waitingCall('gdj', twoBills);
    createSaleCalls(s).gdj(rec);
    await flushPromises();
    expect(s.openPendingOrder).not.toHaveBeenCalled();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialogResult: 'Cancel', hungInfoFlow: '' } }]);
  });

  it('keeps the counts of the key badges, numbers only', () => {
    installFakeBridge();
    const s = screen();
    createSaleCalls(s).RefreshOrderNumbers(waitingCall('RefreshOrderNumbers', { BillNum: 3, WxOrderNum: 'x' }, ''));
    expect(s.setOrderNumbers).toHaveBeenCalledWith({ BillNum: 3, WxOrderNum: 0, WmOrderNum: 0 });
  });
});

describe('the held-bill page', () => {
  let bridge;
  let shell;
  let rec;
  beforeEach(async () => {
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.DelHungBill': (arg) => ({ code: 200, msg: '', data: arg.hungInfoFlow === '0002' ? 1 : 2 }),
      }),
    );
    rec = waitingCall('gdj', twoBills);
    shell = await openForCall('/pendingOrder', rec);
  });
  afterEach(() => shell.wrapper.unmount());

  const listed = () => shell.wrapper.findAll('.held-bill').map((r) => r.attributes('data-flow'));

  it('lists the bills and the lines of the selected one', () => {
    expect(listed()).toEqual(['0002', '0001']);
    expect(shell.wrapper.find('.held-line').text()).toContain('矿泉水');
  });

  it('deletes the selected bill with F4 and recalls the next with Enter', async () => {
    pressKey('F4');
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.DelHungBill').map((c) => c.args)).toEqual([[{ hungInfoFlow: '0002' }]]);
    expect(listed()).toEqual(['0001']);
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '', Data: { dialogResult: 'OK', hungInfoFlow: '0001' } }]);
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).not.toBe('/pendingOrder'));
  });

  it('keeps a bill the till refused to delete', async () => {
    bridge.methods['sale.Sale.DelHungBill'] = () => ({ code: 400, msg: '您没有[挂单删除]操作权限!', data: null });
    pressKey('F4');
    await flushPromises();
    expect(listed()).toEqual(['0002', '0001']);
  });

  it('answers the cancel form when left with Esc', async () => {
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialogResult: 'Cancel', hungInfoFlow: '' } }]);
  });
});

describe('the till keys reach the sale screen', () => {
  const screen = () => screenDouble(['setOnline', 'openPassword', 'toggleStyle', 'openMenus', 'toggleSystemMenu']);

  it.each([
    ['changeNet', 'true', (s) => expect(s.setOnline).toHaveBeenCalledWith(true)],
    ['changeNet', 'false', (s) => expect(s.setOnline).toHaveBeenCalledWith(false)],
    ['chp', '', (s) => expect(s.openPassword).toHaveBeenCalled()],
    ['stylechg', '', (s) => expect(s.toggleStyle).toHaveBeenCalled()],
    ['system', '', (s) => expect(s.toggleSystemMenu).toHaveBeenCalled()],
    ['qt', '', (s) => expect(s.openMenus).toHaveBeenCalled()],
  ])('%s %s', (funcId, data, check) => {
    installFakeBridge();
    const s = screen();
    createSaleCalls(s)[funcId](waitingCall(funcId, data, ''));
    check(s);
  });
});
