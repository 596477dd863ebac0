import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { memberPayStart } from '@/shell/memberPay.js';
import { flushPromises, installFakeBridge, openForCall, pressKey, readyTill, waitingCall } from './helpers.js';

vi.mock('@/shell/notice.js', () => ({ notice: vi.fn() }));
import { notice } from '@/shell/notice.js';

describe('the stored-value payment amount', () => {
  it.each([
    [{ RemainAmt: 35.5 }, '35.50'],
    [{ RemainAmt: -2 }, '0'],
    [{}, '0'],
  ])('starts at the remaining amount of %j: %s', (figures, start) => {
    expect(memberPayStart(figures)).toBe(start);
  });
});

describe('the stored-value payment page', () => {
  let bridge;
  let shell;
  const tendered = { cardNo: 'V0001', payAmt: 35.5, operOrderNo: '0001100120260101120000' };
  const open = async (pass) => {
    bridge = installFakeBridge(readyTill({
      'vip.Vip.PaySavCard': () => ({ code: 200, msg: '储值卡付款成功！', data: tendered }),
    }));
    const rec = waitingCall('SAV', {
      trmvipInfo: { card_no: 'V0001', vip_name: '陈一', residual_amt: 120, now_acc_num: 8, pass },
      refreshAmtParam: { RemainAmt: 35.5, TotalRemainAmt: 35.5, DctAmt: 0 },
    });
    shell = await openForCall('/memberPay', rec);
    return rec;
  };
  beforeEach(() => notice.mockClear());
  afterEach(() => shell.wrapper.unmount());

  it('asks for the password of a card that has one before paying', async () => {
    const rec = await open('******');
    pressKey('Enter');
    await flushPromises();
    expect(notice).toHaveBeenCalledWith('请先输入密码！');
    expect(bridge.callsOf('vip.Vip.PaySavCard')).toEqual([]);
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    await shell.wrapper.find('.member-pay-password').setValue('246810');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.PaySavCard')[0].args).toEqual(['V0001', 35.5, 35.5, '246810', '', false]);
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '确定', Data: { DialogResult: 'OK', SavTempDTO: tendered } },
    ]);
  });

  it('shows the member masked and pays with the whole card number', async () => {
    await open('');
    expect(shell.wrapper.find('.member-pay-name').text()).toBe('陈** V0***');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.PaySavCard')[0].args[0]).toBe('V0001');
  });

  it('selects the amount it fills in, so the digits typed replace it', async () => {
    await open('');
    await flushPromises();
    const el = shell.wrapper.find('.member-pay-amount').element;
    expect(document.activeElement).toBe(el);
    expect(el.value).toBe('35.50');
    expect([el.selectionStart, el.selectionEnd]).toEqual([0, 5]);
  });

  it('answers a cancel once with Esc and pays nothing', async () => {
    const rec = await open('');
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '确定', Data: { DialogResult: 'Cancel', Data: '' } }]);
    expect(bridge.callsOf('vip.Vip.PaySavCard')).toEqual([]);
  });
});
