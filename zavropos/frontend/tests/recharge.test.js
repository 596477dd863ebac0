import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { moveInGrid, offerGifts, typedAmount } from '@/shell/recharge.js';
import { useMemberStore } from '@/stores/member.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';

vi.mock('@/shell/notice.js', () => ({ notice: vi.fn() }));
import { notice } from '@/shell/notice.js';

describe('the recharge offers', () => {
  it.each([
    ['an amount bonus', { start_amt: 100, send_type: '0', send_amt: 20, acc_type: '0', send_acc: 5 }, { amount: 20, points: 5, coupons: 0 }],
    ['a bonus by rate', { start_amt: 200, send_type: '1', cert_amt: 0.1, acc_type: '1', Send_cert_perqty: 2 }, { amount: 20, points: 20, coupons: 2 }],
  ])('give what %s gives', (_, offer, gifts) => {
    expect(offerGifts(offer)).toEqual(gifts);
  });

  it.each([
    [-1, 'ArrowRight', 5, 0],
    [0, 'ArrowRight', 5, 1],
    [1, 'ArrowDown', 5, 4],
    [4, 'ArrowUp', 5, 1],
    [2, 'ArrowDown', 5, 2],
    [0, 'ArrowLeft', 5, 0],
    [0, 'ArrowDown', 0, -1],
  ])('from %i, %s in a grid of %i goes to %i', (from, key, count, to) => {
    expect(moveInGrid(from, key, count)).toBe(to);
  });

  it.each([['', null], ['  ', null], ['abc', null], ['1.234', null], ['100', 100], ['0.5', 0.5], ['-20', -20]])(
    'read the amount %j as %j',
    (text, value) => {
      expect(typedAmount(text)).toBe(value);
    },
  );
});

describe('the recharge page', () => {
  let bridge;
  let shell;
  const offers = [
    { flow_id: '11', start_amt: 100, send_type: '0', send_amt: 20 },
    { flow_id: '12', start_amt: 200, send_type: '0', send_amt: 50 },
  ];
  const open = async () => {
    bridge = installFakeBridge(readyTill({
      'vip.Vip.GetVipList': () => ({ code: 200, msg: '', data: [{ card_no: 'V0001', vip_name: '陈一', residual_amt: 50, now_acc_num: 8 }] }),
      'vip.Vip.GetSaveDiscountList': () => ({ code: 200, msg: '', data: offers }),
      'vip.Vip.SaveCardAmt': () => ({ code: 200, msg: '', data: null }),
      'vip.Vip.PrintRechargeOrder': () => ({ code: 200, msg: '', data: null }),
    }));
    shell = await mountShell('/help');
    useMemberStore().rechargeCard = 'V0001';
    await shell.router.push('/recharge');
    await flushPromises();
  };
  beforeEach(() => notice.mockClear());
  afterEach(() => shell.wrapper.unmount());

  it('loads the card and its offers and does nothing without an amount', async () => {
    await open();
    expect(bridge.callsOf('vip.Vip.GetVipList')[0].args).toEqual(['V0001']);
    expect(bridge.callsOf('vip.Vip.GetSaveDiscountList')[0].args).toEqual(['V0001']);
    expect(shell.wrapper.findAll('.recharge-offer')).toHaveLength(2);
    await shell.wrapper.find('.recharge-go').trigger('click');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.SaveCardAmt')).toEqual([]);
  });

  it('recharges the chosen offer with its amount typed twice', async () => {
    await open();
    pressKey('ArrowRight');
    pressKey('ArrowRight');
    await flushPromises();
    expect(shell.wrapper.find('.recharge-amount').element.value).toBe('200');
    pressKey('Enter');
    await flushPromises();
    const [args] = bridge.callsOf('vip.Vip.SaveCardAmt').map((c) => c.args);
    expect(args.slice(0, 4)).toEqual(['V0001', 200, 200, '']);
    expect(args[4]).toMatchObject({ flow_id: '12', start_amt: 200, PkId: 2 });
  });

  it('keeps the id of an offer the platform numbers', async () => {
    offers.push({ PkId: 801, flow_id: '801', start_amt: 300, send_type: '0', send_amt: 60 });
    try {
      await open();
      pressKey('ArrowRight');
      pressKey('ArrowRight');
      pressKey('ArrowRight');
      await flushPromises();
      expect(shell.wrapper.find('.recharge-amount').element.value).toBe('300');
      pressKey('Enter');
      await flushPromises();
      const [args] = bridge.callsOf('vip.Vip.SaveCardAmt').map((c) => c.args);
      expect(args[4]).toMatchObject({ flow_id: '801', PkId: 801 });
    } finally {
      offers.pop();
    }
  });

  it('recharges a typed amount without an offer', async () => {
    await open();
    await shell.wrapper.find('.recharge-amount').setValue('88.5');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.SaveCardAmt')[0].args).toEqual(['V0001', 88.5, 88.5, '', {}]);
  });

  it('shows the paid recharge and prints its slip in the copies chosen', async () => {
    await open();
    bridge.fire('CallRechargeFunc', { FuncId: 'Recharge', CallBackName: '', Data: 'PR000110016677889900' });
    await flushPromises();
    expect(shell.wrapper.find('.recharge-done-title').text()).toBe('充值成功');
    expect(bridge.callsOf('vip.Vip.GetVipList')).toHaveLength(2);
    pressKey('ArrowUp');
    pressKey('ArrowUp');
    pressKey('ArrowDown');
    await flushPromises();
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.PrintRechargeOrder')[0].args).toEqual(['PR000110016677889900', 2]);
  });

  it('closes the success panel after three seconds', async () => {
    vi.useFakeTimers();
    try {
      await open();
      bridge.fire('CallRechargeFunc', { FuncId: 'Recharge', CallBackName: '', Data: 'PR1' });
      await flushPromises();
      expect(shell.wrapper.find('.recharge-done').exists()).toBe(true);
      vi.advanceTimersByTime(2000);
      await flushPromises();
      expect(shell.wrapper.find('.recharge-countdown').text()).toBe('1秒后关闭');
      vi.advanceTimersByTime(1000);
      await flushPromises();
      expect(shell.wrapper.find('.recharge-done').exists()).toBe(false);
    } finally {
      vi.useRealTimers();
    }

  });
});
