// The member query opened from the payment screen (choosing the member who pays, showing the
// paying member's details) and its password and recharge keys, with a fake program.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { memberCoupons, memberDetails, memberPageMode, offeredMobile, rechargeTarget, takesSingleAtOnce } from '@/shell/member.js';
import { useBaseStore } from '@/stores/base.js';
import { useMemberStore } from '@/stores/member.js';
import { flushPromises, installFakeBridge, mountShell, openForCall, pressKey, readyTill, waitingCall } from './helpers.js';
import { initSaleAnswer, saleFuncs } from './saleFixtures.js';

const ok = (data = null) => ({ code: 200, msg: '', data });
const payer = {
  card_no: '8800000002',
  vip_name: '李四海',
  mobile: '13900000002',
  card_status: '1',
  card_type_name: '金卡',
  residual_amt: 88.5,
  petty_balance: 1.2,
  now_acc_num: 30,
  acc_num: 50,
  dec_num: 20,
  vip_end_date: '2099-01-24T00:00:00Z',
  branch_name: '一店',
  vipCouponList: [{ coupon_code: 'C-77', vouchername: '满100减10', fullmoney: 100, discountmoney: 10, endtime: '2026-12-31 23:59:59' }],
};

let shell;
let bridge;

async function until(path) {
  for (let i = 0; i < 500 && shell.router.currentRoute.value.path !== path; i++) {
    await new Promise((r) => setTimeout(r, 10));
    await flushPromises();
  }
  await flushPromises();
}

/** The payment screen shown with `methods` answered by the fake program. */
async function onPayScreen(methods = {}) {
  bridge = installFakeBridge(
    readyTill({
      'sale.Sale.InitSale': () => initSaleAnswer(),
      'initialize.App.LoadHotKey': () => ok({ SaleFuncList: saleFuncs(), PayFuncList: [] }),
      'vip.Vip.GetSelectedCouponList': () => ok([]),
      ...methods,
    }),
  );
  shell = await mountShell('/sales');
  bridge.fire('CallFunc', waitingCall('ShowPayUI', { TotalRemainAmt: 10, RemainAmt: 10, Status: 0 }));
  await flushPromises();
  await until('/pay');
}

/** The payment screen's call to choose the member who pays, answered by a search for `text`
 *  on the member query; gives the call. */
async function searchForPayer(text) {
  const rec = waitingCall('SavInput', { trmvipInfo: { card_no: '' }, viptype: 'payvip', ispay: true });
  bridge.fire('CallPayFunc', rec);
  await until('/member');
  await shell.wrapper.find('.member-input input').setValue(text);
  pressKey('Enter');
  await flushPromises();
  return rec;
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  if (shell) shell.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('the member query rules', () => {
  it('knows what it was opened for', () => {
    const cases = [
      [{ FuncId: 'vip' }, 'sale'],
      [{ FuncId: 'SavInput' }, 'pay'],
      [{ FuncId: 'vipxq' }, 'detail'],
      [null, 'sale'],
      [{}, 'sale'],
    ];
    for (const [call, mode] of cases) expect(memberPageMode(call)).toBe(mode);
  });

  it('takes one found member at once for the payer and on a sale screen showing no member', () => {
    const cases = [
      ['pay', null, true],
      ['pay', payer, true],
      ['sale', null, true],
      ['sale', {}, true],
      ['sale', { card_no: '' }, true],
      ['sale', payer, false],
      ['detail', null, false],
      ['detail', payer, false],
    ];
    for (const [mode, shown, atOnce] of cases) expect([mode, shown, takesSingleAtOnce(mode, shown)]).toEqual([mode, shown, atOnce]);
  });

  it('recharges the card unless in training, and nothing without a member', () => {
    expect(rechargeTarget(payer, false)).toEqual({ path: '/recharge', query: { cardNo: '8800000002' } });
    expect(rechargeTarget(payer, true)).toEqual({ notice: '培训模式下无法充值' });
    expect(rechargeTarget(null, false)).toBeNull();
    expect(rechargeTarget({ card_no: '' }, false)).toBeNull();
  });

  it('shows the details masked and lists the coupons', () => {
    const d = Object.fromEntries(memberDetails(payer));
    expect(d['会员姓名']).toBe('李**海');
    expect(d['手机号']).toBe('139****0002');
    expect(d['会员卡号']).not.toContain('00000');
    expect(d['余额']).toBe('88.50');
    expect(d['已用积分']).toBe('20');
    expect(d['卡状态']).toBe('有效');
    expect(d['有效期']).toBe('2099-01-24');
    expect(Object.fromEntries(memberDetails({ card_status: '2', card_status_name: '挂失' }))['卡状态']).toBe('挂失');
    expect(memberCoupons(payer)).toEqual([{ id: 'C-77', name: '满100减10', full: 100, amount: 10, end: '2026-12-31' }]);
    expect(memberCoupons({ vipCouponList: [null, 'x', []] })).toEqual([]);
    expect(memberCoupons({})).toEqual([]);
  });
});

describe('the member query from the payment screen', () => {
  it('chooses the member who pays: one found member is taken at once and the screen returns', async () => {
    await onPayScreen({ 'vip.Vip.GetVipList': () => ok([payer]) });
    const rec = await searchForPayer('13900000002');
    await until('/pay');
    const [answer] = bridge.answers(rec.CallBackName);
    expect(answer.Code).toBe(200);
    expect(answer.Data.dialogResult).toBe('OK');
    expect(answer.Data.viptype).toBe('payvip');
    expect(answer.Data.trmvipInfo.card_no).toBe('8800000002');
    expect(useMemberStore().payMemberInfo.card_no).toBe('8800000002');
    expect(useMemberStore().memberInfo).toBeNull();
  });

  it('reads a member picked from several found by its card number, as one found alone, and takes that reading', async () => {
    // The list rows of a search that found several carry no balance or coupons.
    const listed = (card, name) => ({ card_no: card, vip_name: name, mobile: '139000000' + card.slice(-2), card_status: '1' });
    const rows = [listed('8800000001', '王小明'), listed('8800000002', '李四海')];
    await onPayScreen({ 'vip.Vip.GetVipList': (key) => ok(key === '8800000002' ? [payer] : rows) });
    const rec = await searchForPayer('1390000000');
    expect(shell.wrapper.findAll('.member-row')).toHaveLength(2);
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    await shell.wrapper.find('.member-row[data-card="8800000002"]').trigger('click');
    await flushPromises();
    await until('/pay');
    expect(bridge.callsOf('vip.Vip.GetVipList').map((c) => c.args)).toEqual([['1390000000'], ['8800000002']]);
    const [answer] = bridge.answers(rec.CallBackName);
    expect(answer.Data.trmvipInfo.residual_amt).toBe(88.5);
    expect(answer.Data.trmvipInfo.vipCouponList).toHaveLength(1);
    expect(useMemberStore().payMemberInfo).toEqual(payer);
  });

  it('leaves the member query unopened when the bill already has the member who pays', async () => {
    await onPayScreen();
    bridge.fire('CallPayFunc', waitingCall('SavInput', { trmvipInfo: { card_no: '8800000002' } }, ''));
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/pay');
  });

  it('answers Esc on the member who pays with the dialog cancelled', async () => {
    await onPayScreen();
    const rec = waitingCall('SavInput', { trmvipInfo: {} });
    bridge.fire('CallPayFunc', rec);
    await until('/member');
    pressKey('Escape');
    await until('/pay');
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: { dialogResult: 'Cancel' } }]);
  });

  it('shows the paying member\'s details with the coupons, answering nothing', async () => {
    await onPayScreen({ 'vip.Vip.GetVipList': () => ok([payer]) });
    useMemberStore().payMemberInfo = payer;
    bridge.fire('CallPayFunc', { FuncId: 'vipxq', CallBackName: '', Data: null });
    await until('/member');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.GetVipList').map((c) => c.args)).toEqual([['8800000002']]);
    const details = shell.wrapper.find('.member-details').text();
    expect(details).toContain('李**海');
    expect(details).toContain('88.50');
    expect(details).not.toContain('13900000002');
    expect(shell.wrapper.findAll('.member-coupon')).toHaveLength(1);
    expect(shell.wrapper.find('.member-coupon').text()).toContain('C-77');
    pressKey('Enter');
    await until('/pay');
    expect(shell.router.currentRoute.value.path).toBe('/pay');
  });
});

describe('a search of an earlier opening of the member query', () => {
  it('answered after the page was left and opened again, does not replace the member shown', async () => {
    const other = { ...payer, card_no: '8800000003', vip_name: '赵六', vipCouponList: [] };
    let answerFirst;
    const first = new Promise((r) => {
      answerFirst = r;
    });
    await onPayScreen({
      'vip.Vip.GetVipList': (key) => (key === '8800000002' ? first : ok([other])),
    });
    // The paying member's details are asked for and left with Esc before the search answers.
    useMemberStore().payMemberInfo = payer;
    bridge.fire('CallPayFunc', { FuncId: 'vipxq', CallBackName: '', Data: null });
    await until('/member');
    pressKey('Escape');
    await until('/pay');
    // Opened again for another paying member, whose search answers at once.
    useMemberStore().payMemberInfo = other;
    bridge.fire('CallPayFunc', { FuncId: 'vipxq', CallBackName: '', Data: null });
    await until('/member');
    await flushPromises();
    expect(shell.wrapper.find('.member-details').text()).toContain('赵*');
    answerFirst(ok([payer]));
    await flushPromises();
    expect(shell.wrapper.find('.member-details').text()).toContain('赵*');
    expect(shell.wrapper.find('.member-details').text()).not.toContain('李**海');
    expect(shell.wrapper.findAll('.member-coupon')).toHaveLength(0);
  });
});

describe('the paying member\'s card in the search field', () => {
  it.each([
    ['13900000002', null, '13900000002'],
    [' 13900000002 ', { card_no: '8800000002' }, '13900000002'],
    ['13900000002', { card_no: '13900000002' }, ''],
    ['8800000002', null, ''],
    ['88***', null, ''],
  ])('offers %j as the new member\'s mobile beside %j: %j', (typed, found, mobile) => {
    expect(offeredMobile(typed, found)).toBe(mobile);
  });

  it('stands masked after the details key and is not offered as the new member\'s mobile', async () => {
    await onPayScreen({ 'vip.Vip.GetVipList': () => ok([payer]) });
    useMemberStore().payMemberInfo = payer;
    bridge.fire('CallPayFunc', { FuncId: 'vipxq', CallBackName: '', Data: null });
    await until('/member');
    await flushPromises();
    expect(bridge.callsOf('vip.Vip.GetVipList').map((c) => c.args)).toEqual([['8800000002']]);
    expect(shell.wrapper.find('.member-input input').element.value).toBe('88***');
    expect(document.body.textContent).not.toContain('8800000002');
    pressKey('F6');
    await until('/addMember');
    expect(shell.router.currentRoute.value.path).toBe('/addMember');
    expect(document.querySelector('.member-mobile-input input').value).toBe('');
  });
});

describe('the password and recharge keys', () => {
  async function memberShown(methods) {
    bridge = installFakeBridge(readyTill({ 'vip.Vip.GetVipList': () => ok([payer]), ...methods }));
    shell = await openForCall('/member', waitingCall('vip', { viptype: 'posvip' }));
    // A member already on the sale screen: the found one stays on the query for the keys.
    useMemberStore().memberInfo = { card_no: '8800000009' };
    await shell.wrapper.find('.member-input input').setValue('13900000002');
    pressKey('Enter');
    await flushPromises();
  }

  it('F7 asks the password right first and opens the member\'s password page when granted', async () => {
    await memberShown({ 'vip.Vip.ChangeVipPw': () => ok() });
    pressKey('F7');
    await flushPromises();
    await until('/changePassword');
    expect(bridge.callsOf('vip.Vip.ChangeVipPw')).toHaveLength(1);
    expect(shell.router.currentRoute.value.query.cardNo).toBe('8800000002');
  });

  it('F7 refused stays on the query with the reason', async () => {
    await memberShown({ 'vip.Vip.ChangeVipPw': () => ({ code: 400, msg: '培训模式下，修改会员密码不可用', data: null }) });
    pressKey('F7');
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/member');
    expect(document.body.textContent).toContain('培训模式下，修改会员密码不可用');
  });

  it('F8 opens the recharge for the card, and in training mode only says it cannot', async () => {
    await memberShown({});
    useBaseStore().studyDisplay = true;
    pressKey('F8');
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/member');
    expect(document.body.textContent).toContain('培训模式下无法充值');
    useBaseStore().studyDisplay = false;
    pressKey('F8');
    await until('/recharge');
    expect(shell.router.currentRoute.value.query.cardNo).toBe('8800000002');
  });
});
