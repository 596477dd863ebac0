import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  chosenAnswer,
  memberDetails,
  memberPanelText,
  memberRows,
  refusedCard,
  refusedMobile,
  SEARCH_TIMEOUT_MSG,
  shownMember,
  withSearchLimit,
} from '@/shell/member.js';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { useMemberStore } from '@/stores/member.js';
import { flushPromises, installFakeBridge, openForCall, pressKey, readyTill, screenDouble, waitingCall } from './helpers.js';

const found = {
  card_no: '8800000001',
  vip_name: '王小明',
  mobile: '13800000001',
  card_status: '1',
  CardStatusName: '正常',
  now_acc_num: 1200,
  residual_amt: 500,
};

describe('what the member screens show', () => {
  it.each([
    ['a balance below zero', { residual_amt: -500, now_acc_num: 10 }, '未知', '10'],
    ['a cent below zero', { residual_amt: -0.01, now_acc_num: 10 }, '未知', '10'],
    ['points of -1e+308', { residual_amt: 5, now_acc_num: -1e308 }, '5.00', '未知'],
    ['figures the till read as unknown (null)', { residual_amt: null, now_acc_num: null }, '未知', '未知'],
    ['figures that are no numbers', { residual_amt: 'NaN', now_acc_num: {} }, '未知', '未知'],
    ['real figures', { residual_amt: 500, now_acc_num: 1200 }, '500.00', '1200'],
  ])('shows %s as balance %j and points %j', (_, figures, balance, points) => {
    const m = { ...found, ...figures };
    expect(shownMember(m)).toMatchObject({ balance, points });
    const d = Object.fromEntries(memberDetails(m));
    expect([d['余额'], d['当前积分']]).toEqual([balance, points]);
  });

  it('shows the bill member masked on the sale screen and nothing without a card', () => {
    expect(memberPanelText(found)).toBe('王**明 88***');
    expect(memberPanelText({ vip_name: 'x' })).toBe('');
    expect(memberPanelText(null)).toBe('');
  });

  it('lists only member records of an answer', () => {
    expect(memberRows([found, null, 'x', { card_no: '' }])).toEqual([found]);
    expect(memberRows({})).toEqual([]);
  });

  it('refuses a card that is not valid with its status name or "会员卡无效"', () => {
    expect(refusedCard(found)).toBe('');
    expect(refusedCard({ ...found, card_status: '2', CardStatusName: '挂失' })).toBe('挂失');
    expect(refusedCard({ ...found, card_status: '4', CardStatusName: '' })).toBe('会员卡无效');
  });

  it('answers the dialog with the chosen member', () => {
    expect(chosenAnswer(found)).toEqual({ Code: 200, Msg: '确定', Data: { dialogResult: 'OK', trmvipInfo: found, viptype: 'posvip' } });
  });
});

describe('the new member', () => {
  it.each([
    ['', '请先填写手机号！'],
    ['12800000001', '请输入正确的手机号！'],
    ['1380000000', '请输入正确的手机号！'],
    ['138000000012', '请输入正确的手机号！'],
    ['13800000001', ''],
    ['19900000001', ''],
  ])('checks the mobile %j', (m, refusal) => expect(refusedMobile(m)).toBe(refusal));
});

describe('the member search limit', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('tells the cashier after 30 seconds without an answer and drops the late answer', async () => {
    let answer;
    const late = vi.fn();
    const result = withSearchLimit(new Promise((r) => (answer = r)), late);
    vi.advanceTimersByTime(29999);
    expect(late).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(late).toHaveBeenCalledWith(SEARCH_TIMEOUT_MSG);
    answer({ code: 200 });
    expect(await result).toBeNull();
  });

  it('gives the answer that came in time', async () => {
    const late = vi.fn();
    const result = withSearchLimit(Promise.resolve({ code: 200, data: [] }), late);
    expect(await result).toEqual({ code: 200, data: [] });
    vi.advanceTimersByTime(30000);
    expect(late).not.toHaveBeenCalled();
  });
});

describe('the member key on the sale screen', () => {
  it('opens the member query for the key and takes the member the sale core confirms', () => {
    const screen = screenDouble(['openMember', 'setMember']);
    const calls = createSaleCalls(screen);
    const rec = waitingCall('vip', { viptype: 'posvip' });
    calls.vip(rec);
    expect(screen.openMember).toHaveBeenCalledWith(rec);
    calls.OKVip({ FuncId: 'OKVip', CallBackName: '', Data: { trmvipInfo: found } });
    expect(screen.setMember).toHaveBeenCalledWith(found);
    calls.OKVip({ FuncId: 'OKVip', CallBackName: '', Data: { trmvipInfo: {} } });
    expect(screen.setMember).toHaveBeenLastCalledWith(null);
  });
});

describe('the member query page', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  // From the sale screen one found member is taken at once while the screen shows no member; with
  // one shown, the found member is shown masked and the cashier's Enter takes it.
  it.each([
    ['no member shown: taken by the search itself', null, 0],
    ['a member shown: shown first, taken by Enter', { card_no: '8800000009', vip_name: '赵六' }, 1],
  ])('searches the mobile with %s', async (_, onSale, enters) => {
    const bridge = installFakeBridge(
      readyTill({ 'vip.Vip.GetVipList': () => ({ code: 200, msg: '', data: [found] }) }),
    );
    const rec = waitingCall('vip', { viptype: 'posvip' });
    const { wrapper } = await openForCall('/member', rec);
    useMemberStore().memberInfo = onSale;
    await wrapper.find('.member-input input').setValue('13800000001');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.GetVipList')[0].args).toEqual(['13800000001']);
    if (enters > 0) {
      expect(bridge.answers(rec.CallBackName)).toEqual([]);
      const current = wrapper.find('.member-current');
      expect(current.text()).toContain('王**明');
      expect(current.text()).toContain('138****0001');
      expect(current.text()).not.toContain('13800000001');
      pressKey('Enter');
      await flushPromises();
    }
    expect(bridge.answers(rec.CallBackName)).toEqual([chosenAnswer(found)]);
    expect(useMemberStore().memberInfo.card_no).toBe('8800000001');
    expect(bridge.callsOf('vip.Vip.GetVipList')).toHaveLength(1);
    wrapper.unmount();
  });

  it('refuses an invalid card for 3 seconds and answers nothing', async () => {
    const lost = { ...found, card_status: '2', CardStatusName: '挂失' };
    const bridge = installFakeBridge(readyTill({ 'vip.Vip.GetVipList': () => ({ code: 200, msg: '', data: [lost] }) }));
    const rec = waitingCall('vip', {});
    const { wrapper } = await openForCall('/member', rec);
    await wrapper.find('.member-input input').setValue('8800000001');
    pressKey('Enter');
    await flushPromises();
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(document.body.textContent).toContain('挂失');
    wrapper.unmount();
  });
});

describe('the points exchange sample', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  it('shows its sample gifts and asks for the gift list once, changing nothing', async () => {
    const bridge = installFakeBridge(readyTill({ 'vip.Vip.GetVipIntegralList': () => ({ code: 200, msg: '', data: [] }) }));
    const { wrapper } = await openForCall('/integralexchange', {});
    expect(wrapper.findAll('.gift-row')).toHaveLength(2);
    expect(wrapper.text()).toContain('礼品列表');
    expect(bridge.callsOf('vip.Vip.GetVipIntegralList').map((c) => c.args)).toEqual([['0000']]);
    expect(bridge.calls.filter((c) => c.method.startsWith('vip.') && c.method !== 'vip.Vip.GetVipIntegralList')).toEqual([]);
    wrapper.unmount();
  });
});
