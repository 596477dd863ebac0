// The small service pages with a fake program: the update progress, the key help, the password
// change, the minimised tile and the test page; and the rules the start-up pages share.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useSalesStore } from '@/stores/sales.js';
import { wholePercent } from '@/shell/progress.js';
import {
  branchesOf,
  checkLoginFields,
  firstEmptyField,
  moveIndex,
  refusalFocus,
  shiftOfKey,
  sortTills,
  tillStatusText,
} from '@/shell/loginRules.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill, waitingCall } from './helpers.js';

let bridge;
let shell;

async function wait(ms) {
  await new Promise((r) => setTimeout(r, ms));
  await flushPromises();
}

async function start(path, extra = {}) {
  bridge = installFakeBridge(readyTill(extra));
  shell = await mountShell('/test');
  await shell.router.push(path);
  await wait(20);
}

async function settle(from) {
  for (let i = 0; i < 500 && shell.router.currentRoute.value.fullPath === from; i++) await wait(20);
  return shell.router.currentRoute.value.path;
}

const notices = () => [...document.querySelectorAll('.el-notification__content')].map((n) => n.textContent.trim());

beforeEach(() => localStorage.clear());
afterEach(() => {
  shell?.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('update download', () => {
  it('shows the progress of "Upgrade" records, 0 % for a zero total, and goes to the login at the end', async () => {
    await start('/downloadUpdate');
    const percent = () => document.querySelector('.el-progress__text').textContent.trim();
    bridge.fire('CallUpgradeFunc', { FuncId: 'Upgrade', CallBackName: '', Data: { ExecCode: 3, Current: 0, Total: 0 } });
    await flushPromises();
    expect(percent()).toBe('0%');
    bridge.fire('CallUpgradeFunc', { FuncId: 'Upgrade', CallBackName: '', Data: { ExecCode: 3, Current: 3, Total: 8, Msg: '下载中' } });
    await flushPromises();
    expect(percent()).toBe('37%');
    expect(document.querySelector('.update-msg').textContent).toBe('下载中');
    bridge.fire('CallUpgradeFunc', { FuncId: 'Upgrade', CallBackName: '', Data: { ExecCode: 2 } });
    expect(await settle('/downloadUpdate')).toBe('/login');
  });

  it('shows a failed update and goes on to the login; a finished one stays for the restart', async () => {
    await start('/downloadUpdate');
    bridge.fire('CallUpgradeFunc', { FuncId: 'Upgrade', CallBackName: '', Data: { ExecCode: '4', Msg: '升级完成' } });
    await flushPromises();
    expect(document.querySelector('.update-msg').textContent).toBe('升级完成');
    expect(document.querySelector('.update-failed')).toBeNull();
    bridge.fire('CallUpgradeFunc', { FuncId: 'Upgrade', CallBackName: '', Data: { ExecCode: '4', Msg: '升级失败' } });
    await flushPromises();
    expect(document.querySelector('.update-failed').textContent).toBe('升级失败');
    await wait(1600);
    expect(await settle('/downloadUpdate')).toBe('/login');
  });
});

describe('key help', () => {
  const keys = {
    SaleFuncList: [
      { FuncId: 'exit', FuncName: '退出', HotKey: 'Escape', IsVisible: '1', Location: '2', FuncIndex: 2 },
      { FuncId: 'tot', FuncName: '结算', HotKey: '+', IsVisible: '1', Location: '2', FuncIndex: 1 },
      { FuncId: 'lock', FuncName: '锁屏', HotKey: 'F11', IsVisible: '1', Location: '9', FuncIndex: 3 },
      { FuncId: 'hid', FuncName: '隐藏', HotKey: 'F12', IsVisible: '0', Location: '1', FuncIndex: 4 },
    ],
    PayFuncList: [
      { FuncId: 'rmb', FuncName: '现金', HotKey: 'F1', FuncGroup: '1' },
      { FuncId: 'zfb', FuncName: '支付宝', HotKey: 'F2', FuncGroup: '2' },
      { FuncId: 'vip', FuncName: '会员', HotKey: 'F3', FuncGroup: '3' },
    ],
  };
  const groups = () =>
    [...document.querySelectorAll('.help-group')].map((g) => [
      g.querySelector('.help-title').textContent,
      ...[...g.querySelectorAll('.help-row')].map((r) => `${r.querySelector('.help-name').textContent}=${r.querySelector('.help-key').textContent}`),
    ]);

  it('the sale screen: top menu and the other shown keys, Escape written Esc', async () => {
    await start('/help', { 'initialize.App.LoadHotKey': () => ({ code: 200, msg: '', data: keys }) });
    expect(groups()).toEqual([
      ['销售快捷键', '结算=+', '退出=Esc'],
      ['功能快捷键', '锁屏=F11'],
    ]);
    pressKey('Enter');
    // Without a previous entry (the test's memory history keeps none) it goes to the sale screen.
    expect(await settle('/help')).toBe('/sales');
  });

  it('leaves with Esc as with Enter', async () => {
    await start('/help', { 'initialize.App.LoadHotKey': () => ({ code: 200, msg: '', data: keys }) });
    expect(document.querySelector('.help-back').textContent).toContain('Esc');
    pressKey('Escape');
    expect(await settle('/help')).toBe('/sales');
  });

  it('the payment screen: the payment keys of groups 1 and 2', async () => {
    await start('/help?from=pay', { 'initialize.App.LoadHotKey': () => ({ code: 200, msg: '', data: keys }) });
    expect(groups()).toEqual([['付款快捷键', '现金=F1', '支付宝=F2']]);
  });
});

describe('password change', () => {
  async function fill(oldPwd, newPwd, confirm) {
    const set = (cls, v) => {
      const el = document.querySelector(`.${cls}`);
      el.value = v;
      el.dispatchEvent(new Event('input'));
    };
    set('old-field', oldPwd);
    set('new-field', newPwd);
    set('confirm-field', confirm);
    await flushPromises();
  }

  it.each([
    ['', 'a', 'a', '请先输入旧密码'],
    ['o', '', 'a', '请先输入新密码'],
    ['o', 'a', '', '请先输入确认密码'],
    ['o', 'a', 'b', '新密码与确认密码不一致'],
  ])('old %j new %j confirm %j: %s', async (o, n, c, text) => {
    await start('/changePassword', { 'sale.Sale.ChangePwd': () => ({ code: 200, msg: '', data: null }) });
    await fill(o, n, c);
    pressKey('Enter');
    await flushPromises();
    expect(notices()).toEqual([text]);
    expect(bridge.callsOf('sale.Sale.ChangePwd')).toEqual([]);
  });

  it('the cashier through Sale, a member through Vip; success goes back with the message', async () => {
    await start('/changePassword', { 'sale.Sale.ChangePwd': () => ({ code: 200, msg: '', data: null }) });
    await fill('o', 'n', 'n');
    pressKey('Enter');
    expect(await settle('/changePassword')).toBe('/sales');
    expect(bridge.callsOf('sale.Sale.ChangePwd')[0].args).toEqual(['o', 'n']);
    expect(notices()).toContain('修改成功');
    shell.wrapper.unmount();
    document.body.innerHTML = '';

    await start('/changePassword?cardNo=V001', { 'vip.Vip.UpdateVipPwd': () => ({ code: 400, msg: '旧密码错误', data: null }) });
    await fill('o', 'n', 'n');
    pressKey('Enter');
    await wait(20);
    expect(bridge.callsOf('vip.Vip.UpdateVipPwd')[0].args).toEqual(['V001', 'n', 'o']);
    expect(notices()).toContain('旧密码错误');
    expect(shell.router.currentRoute.value.path).toBe('/changePassword');
  });
});

describe('minimised tile and test page', () => {
  it('keys and a click go to the function keys; the program\'s "min" restores full screen and the sale screen', async () => {
    await start('/windowMinimise', { 'sale.Sale.CallKeyFunc': () => ({ code: 200, msg: '', data: null }) });
    useSalesStore().saleFuncList = [{ FuncId: 'min', HotKey: 'F3' }];
    pressKey('F3');
    await flushPromises();
    const tile = document.querySelector('.window-minimise');
    tile.dispatchEvent(new MouseEvent('mousedown', { button: 0, screenX: 10, screenY: 10, bubbles: true }));
    window.dispatchEvent(new MouseEvent('mouseup', { screenX: 11, screenY: 10 }));
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.CallKeyFunc').map((c) => [c.args[0].FuncId, c.args[0].LastKey])).toEqual([
      ['min', 'f3'],
      ['min', ''],
    ]);
    bridge.fire('CallFunc', waitingCall('min', '', ''));
    expect(await settle('/windowMinimise')).toBe('/sales');
    expect(bridge.windowCmds.map((c) => c.cmd)).toEqual(expect.arrayContaining(['setAlwaysOnTop', 'fullscreen']));
  });

  it('a drag moves the window and is no click', async () => {
    await start('/windowMinimise', { 'sale.Sale.CallKeyFunc': () => ({ code: 200, msg: '', data: null }) });
    const tile = document.querySelector('.window-minimise');
    tile.dispatchEvent(new MouseEvent('mousedown', { button: 0, screenX: 10, screenY: 10, bubbles: true }));
    window.dispatchEvent(new MouseEvent('mousemove', { screenX: 60, screenY: 30 }));
    window.dispatchEvent(new MouseEvent('mouseup', { screenX: 60, screenY: 30 }));
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.CallKeyFunc')).toEqual([]);
    const moves = bridge.windowCmds.filter((c) => c.cmd === 'setPosition');
    expect(moves.at(-1).args).toEqual([window.screenX + 50, window.screenY + 20]);
  });

  it('the test page lists thirty lines', async () => {
    await start('/test');
    const lines = [...document.querySelectorAll('.test-line')].map((l) => l.textContent);
    expect(lines).toHaveLength(30);
    expect(new Set(lines)).toEqual(new Set(['滑动点击']));
    expect(bridge.calls.filter((c) => !c.method.startsWith('initialize.App.GetPosParams'))).toEqual([]);
  });
});

describe('rules of the start-up pages', () => {
  it('progress in whole percent, never dividing by zero', () => {
    expect([wholePercent(0, 0), wholePercent(5, 0), wholePercent(1, 3), wholePercent(3, 3), wholePercent(4, 3), wholePercent('2', '4'), wholePercent(1, 'x')])
      .toEqual([0, 0, 33, 100, 100, 50, 0]);
  });

  it('till rows: status texts, branches once in order, sorting, arrow moves', () => {
    expect(['0', '1', '2', '', undefined].map(tillStatusText)).toEqual(['正常', '正在使用', '停用', '正常', '正常']);
    expect(branchesOf([{ BranchNo: 'b', BranchName: 'B' }, { BranchNo: 'a', BranchName: 'A' }, { BranchNo: 'b' }, null]))
      .toEqual([{ BranchNo: 'b', BranchName: 'B' }, { BranchNo: 'a', BranchName: 'A' }]);
    expect(sortTills([{ PosId: '10' }, { PosId: '9' }, { PosId: '100' }], 'PosId').map((t) => t.PosId)).toEqual(['9', '10', '100']);
    // [index, count, key, perRow, expected]
    for (const [i, n, k, per, want] of [
      [-1, 5, 'ArrowDown', 3, 0],
      [0, 5, 'ArrowDown', 3, 3],
      [3, 5, 'ArrowDown', 3, 3],
      [4, 5, 'ArrowUp', 3, 1],
      [4, 5, 'ArrowRight', 3, 4],
      [2, 0, 'ArrowLeft', 3, -1],
    ]) expect(moveIndex(i, n, k, per)).toBe(want);
  });

  it('login fields in order, the refusal\'s field, the first empty field and the shift digits', () => {
    expect(checkLoginFields({ productType: '3', merchantId: '', account: '', password: '' })).toEqual({ msg: '请先输入商户ID', field: 'merchant' });
    expect(checkLoginFields({ productType: '1', merchantId: '', account: ' ', password: '' })).toEqual({ msg: '请先输入账号', field: 'account' });
    expect(checkLoginFields({ productType: '1', account: '', password: '', locked: true })).toEqual({ msg: '请先输入密码', field: 'password' });
    expect(checkLoginFields({ productType: '1', account: '1', password: '2' })).toBeNull();
    expect(refusalFocus('请正确输入4位收银员编码!', '1')).toEqual({ field: 'account', clearPassword: false });
    expect(refusalFocus('密码错误，请重新输入密码!', '1')).toEqual({ field: 'password', clearPassword: true });
    expect(refusalFocus('商户不存在', '3')).toEqual({ field: 'merchant', clearPassword: false });
    expect(refusalFocus('商户不存在', '1')).toEqual({ field: 'password', clearPassword: false });
    expect(firstEmptyField({ productType: '3', merchantId: '', account: 'a' })).toBe('merchant');
    expect(firstEmptyField({ productType: '1', account: 'a', password: '' })).toBe('password');
    expect([{ key: '1' }, { key: '1', code: 'Numpad4' }, { key: '5' }, 'x'].map(shiftOfKey)).toEqual(['1', '4', undefined, undefined]);
  });
});
