// The online-order page's tabs and shown times, and the wait of an order paid at the till.
import { describe, expect, it } from 'vitest';
import { flushPromises, installFakeBridge, waitingCall } from './helpers.js';
import { actionKey, actionOfKey, movedRow, ordersOfTab, shownTime, today } from '../src/shell/microOrder.js';
import { listenOrderPay, payScreenClosed } from '../src/shell/wxOrderPay.js';

describe('the online-order page', () => {
  const data = {
    ReceivingOrders: [{ SheetId: 'W1' }, { SheetId: 'W2' }],
    InProgressOrders: [],
    CompletedOrders: [{ SheetId: 'W3' }],
    RefundRequestOrders: null,
  };

  it.each([
    ['all', ['W1', 'W2', 'W3']],
    ['ReceivingOrders', ['W1', 'W2']],
    ['CompletedOrders', ['W3']],
    ['RefundRequestOrders', []],
    ['AbnormalOrders', []],
  ])('lists the tab %s', (tab, orders) => {
    expect(ordersOfTab(data, tab).map((o) => o.SheetId)).toEqual(orders);
  });

  it.each([
    ['2024-05-01T10:20:30', '2024-05-01 10:20:30'],
    ['2024-05-01T23:59:59Z', '2024-05-01 23:59:59'],
    ['0001-01-01T00:00:00', ''],
    [null, ''],
  ])('shows the clock reading %s as sent', (t, shown) => {
    expect(shownTime(t)).toBe(shown);
  });

  it.each([
    ['核销订单', 'F2'],
    ['已拣货', 'F2'],
    ['打印', 'F3'],
    ['配送', 'F4'],
    ['退单', 'F5'],
    ['未知', ''],
  ])('presses the row action %s with the key %s', (caption, key) => {
    expect(actionKey(caption)).toBe(key);
    if (key) expect(actionOfKey(['打印', caption, '退单'], key)).toBe(caption);
  });

  it('presses no action the selected order does not offer', () => {
    expect(actionOfKey(['打印', '退单'], 'F2')).toBe('');
    expect(actionOfKey(undefined, 'F3')).toBe('');
    expect(actionOfKey(['打印'], '')).toBe('');
  });

  it.each([
    [0, 1, 3, 1],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [-1, 1, 3, 0],
    [-1, -1, 3, 2],
    [5, 1, 3, 0],
    [0, 1, 0, -1],
  ])('moves from row %i by %i among %i rows to row %i', (from, step, count, to) => {
    expect(movedRow(from, step, count)).toBe(to);
  });

  it('counts the period in local days', () => {
    expect(today(-7, new Date(2024, 2, 3, 12))).toBe('2024-02-25');
    expect(today(0, new Date(2024, 2, 3, 0, 5))).toBe('2024-03-03');
  });
});

describe('an online order paid at the till', () => {
  it('is answered once the payment screen closes, and only once', async () => {
    const bridge = installFakeBridge();
    const stop = listenOrderPay();
    const rec = waitingCall('WXOrderPay', '', 'cb-wx-1');
    bridge.fire('CallPayFunc', rec);
    await flushPromises();
    expect(bridge.answers('cb-wx-1')).toEqual([]);
    payScreenClosed();
    payScreenClosed();
    await flushPromises();
    expect(bridge.answers('cb-wx-1')).toEqual([{ Code: 200, Msg: '', Data: '' }]);
    stop();
  });
});
