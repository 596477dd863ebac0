// The login and screen-lock page with a fake program: the start, the field checks, refusals and
// their count, the shift list, the lock, the exit, the first-use panel and the login events.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useBaseStore } from '@/stores/base.js';
import { useThemeStore } from '@/stores/theme.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';

let bridge;
let shell;

const LOGIN_OK = {
  code: 200,
  msg: '',
  data: { operId: '1001', operName: '张三', shiftCtrl: false, shiftList: [], shiftDate: '', shiftManual: false },
};

async function start(extra = {}, { before } = {}) {
  bridge = installFakeBridge(readyTill(extra));
  shell = await mountShell('/appInit');
  if (before) before(useBaseStore());
  await shell.router.push('/login');
  await flushPromises();
  return shell;
}

async function wait(ms) {
  await new Promise((r) => setTimeout(r, ms));
  await flushPromises();
}

function field(cls) {
  return document.querySelector(`.login-page .${cls}`);
}

async function type(cls, value) {
  const el = field(cls);
  el.value = value;
  el.dispatchEvent(new Event('input'));
  await flushPromises();
}

async function key(k) {
  pressKey(k);
  await flushPromises();
  // A route change loads its page chunk, which takes more than the promise queue.
  await wait(20);
}

const notices = () => [...document.querySelectorAll('.el-notification__content')].map((n) => n.textContent.trim());
const lastNotice = () => notices().at(-1);
const path = () => shell.router.currentRoute.value.path;

// The route after a navigation the page started (its page chunk may take a while to load).
async function routeAfter() {
  for (let i = 0; i < 500 && shell.router.currentRoute.value.path === '/login'; i++) await wait(20);
  return path();
}
const pageDialog = () => document.querySelector('.common-dialog');

async function showAccountForm(agreement = '1') {
  bridge.fire('ChangeStatus', '0', agreement);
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
  it('reads the identity, starts the program side, asks for a QR picture and follows ChangeStatus', async () => {
    await start();
    const order = bridge.calls.map((c) => c.method);
    const at = (m) => order.indexOf(m);
    expect(at('initialize.App.GetCommonParams')).toBeGreaterThanOrEqual(0);
    expect(at('initialize.App.BeginInit')).toBeGreaterThan(at('initialize.App.GetCommonParams'));
    expect(at('initialize.App.QrImage')).toBeGreaterThan(at('initialize.App.BeginInit'));
    expect(useBaseStore().lockInfo.info.lock_no).toBe('LK1001');

    bridge.fire('ChangeStatus', '1', '0');
    await flushPromises();
    expect(document.querySelector('.qr-message').textContent).toBe('此功能不支持');
    expect(field('account-field')).toBeNull();
    expect(bridge.callsOf('initialize.App.SetStatus').at(-1).args).toEqual([true]);

    await key('F2');
    expect(field('account-field')).not.toBeNull();
    expect(bridge.callsOf('initialize.App.SetStatus').at(-1).args).toEqual([false]);
    expect(field('agreement-box').checked).toBe(false);
    await key('F3');
    expect(field('agreement-box').checked).toBe(true);
  });

  it.each([
    ['F3', () => key('F3')],
    ['a click', async () => {
      const box = field('agreement-box');
      box.checked = true;
      box.dispatchEvent(new Event('change'));
      await flushPromises();
    }],
  ])('the box ticked with %s before the status event arrives stays ticked', async (_, tick) => {
    await start();
    await tick();
    expect(field('agreement-box').checked).toBe(true);
    bridge.fire('ChangeStatus', '0', '0');
    await flushPromises();
    expect(field('agreement-box').checked).toBe(true);
    // The status event still switches the form.
    expect(field('account-field')).not.toBeNull();
  });

  it.each([
    ['both unset', {}, 0],
    ['only the user agreement set', { user_agreement_url: 'http://agreements.test/user.html' }, 1],
    ['both set', { user_agreement_url: 'http://agreements.test/user.html', privacy_policy_url: 'http://agreements.test/privacy.html' }, 2],
  ])('the agreement is linked only where its address is set (%s)', async (_, urls, links) => {
    await start({
      'initialize.App.GetCommonParams': () => ({
        code: 200,
        msg: 'success',
        data: { lock_no: 'LK1001', version: '1.0.0', product_type: '1', product_id: '1', branch_no: '01', pos_id: '1001', ...urls },
      }),
    });
    await showAccountForm();
    const agreement = document.querySelector('.login-page .agreement');
    expect(agreement.textContent).toContain('《用户协议》');
    expect(agreement.textContent).toContain('《隐私政策》');
    const found = [...agreement.querySelectorAll('a')];
    expect(found).toHaveLength(links);
    // Each link opens its own address.
    for (const a of found) {
      a.click();
      await flushPromises();
      const opened = bridge.windowCmds.at(-1);
      expect(opened.cmd).toBe('openURL');
      expect(opened.args).toEqual([a.textContent === '《用户协议》' ? urls.user_agreement_url : urls.privacy_policy_url]);
    }
  });

  it('an account handed over by the settings page is filled in once', async () => {
    await start({}, { before: () => localStorage.setItem('setting_user', JSON.stringify('1002')) });
    await showAccountForm();
    expect(field('account-field').value).toBe('1002');
    expect(localStorage.getItem('setting_user')).toBeNull();
  });

  it('after an exit from the sale screen the last operator is filled in', async () => {
    await start({}, { before: (b) => { b.isExit = true; b.loginInfo = { operId: '1003', operName: '李四' }; } });
    await showAccountForm();
    expect(field('account-field').value).toBe('1003');
  });
});

describe('the login step', () => {
  it.each([
    // [account, password, agreement, notice]
    ['', '', '1', '请先输入账号'],
    ['1001', '', '1', '请先输入密码'],
    ['1001', '123', '0', '请先勾选协议政策！'],
  ])('account %j password %j agreement %s: %s, nothing sent', async (account, password, agreement, text) => {
    await start({ 'initialize.App.LoginProcess': () => LOGIN_OK });
    await showAccountForm(agreement);
    await type('account-field', account);
    await type('password-field', password);
    await key('Enter');
    expect(lastNotice()).toBe(text);
    expect(bridge.callsOf('initialize.App.LoginProcess')).toEqual([]);
  });

  it('Enter in the account field moves on to the password and shows nothing', async () => {
    await start({ 'initialize.App.LoginProcess': () => LOGIN_OK });
    await showAccountForm();
    await type('account-field', '1001');
    field('account-field').focus();
    field('account-field').dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await wait(20);
    expect(document.activeElement).toBe(field('password-field'));
    expect(notices()).toEqual([]);
    expect(bridge.callsOf('initialize.App.LoginProcess')).toEqual([]);
  });

  it('a kept start-up answer of 300 goes to the connection page instead of logging in', async () => {
    await start({ 'initialize.App.LoginProcess': () => LOGIN_OK }, {
      before: (b) => { b.appInitInfo = { code: 300, msg: '未设置后台服务地址!', data: null }; },
    });
    await showAccountForm();
    await type('account-field', '1001');
    await type('password-field', '123');
    await key('Enter');
    expect(await routeAfter()).toBe('/appInit');
    expect(bridge.callsOf('initialize.App.LoginProcess')).toEqual([]);
  });

  it('a right login without shifts sends the record, keeps the answer and opens the sale screen', async () => {
    await start({ 'initialize.App.LoginProcess': () => LOGIN_OK, 'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }) });
    await showAccountForm();
    await type('account-field', '1001');
    await type('password-field', '123');
    await key('Enter');
    expect(bridge.callsOf('initialize.App.SetReadStatus').at(-1).args).toEqual([true]);
    expect(bridge.callsOf('initialize.App.LoginProcess')[0].args).toEqual([
      { wxOpenId: '', loginMode: 0, account: '1001', password: '123', LockNo: 'LK1001', privacyTag: 1 },
    ]);
    expect(useBaseStore().loginInfo.operId).toBe('1001');
    expect(await routeAfter()).toBe('/sales');
  });

  it('a refusal naming the password clears it; three counted failures make the fourth try close the program', async () => {
    await start({
      'initialize.App.LoginProcess': () => ({ code: 400, msg: '密码错误，请重新输入密码!', data: null }),
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    await showAccountForm();
    await type('account-field', '1001');
    for (let i = 0; i < 3; i++) {
      await type('password-field', 'bad');
      await key('Enter');
      expect(lastNotice()).toBe('密码错误，请重新输入密码!');
      expect(field('password-field').value).toBe('');
    }
    await type('password-field', 'bad');
    await key('Enter');
    expect(bridge.callsOf('initialize.App.LoginProcess')).toHaveLength(3);
    expect(document.querySelector('.dialog-line').textContent).toBe('试图以非法口令登录3次以上，系统将关闭！');
    await key('Enter');
    expect(bridge.windowCmds.map((c) => c.cmd)).toContain('quit');
  });

  it('a refusal with a line break shows two lines of text, no markup', async () => {
    await start({
      'initialize.App.LoginProcess': () => ({ code: 400, msg: '密码输入错误！<br>注意：请输入收银员密码，不是后台登录密码。', data: null }),
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    await showAccountForm();
    await type('account-field', '1001');
    await type('password-field', 'bad');
    await key('Enter');
    const lines = [...document.querySelectorAll('.el-notification__content .notice-line')].map((l) => l.textContent);
    expect(lines).toEqual(['密码输入错误！', '注意：请输入收银员密码，不是后台登录密码。']);
    expect(lastNotice()).not.toContain('<br>');
  });

  it('failures without the agreement ticked are not counted (F1 logs in with mode 3 and opens the settings)', async () => {
    let answer = { code: 400, msg: '编号无效，重输收银员编号!', data: null };
    await start({
      'initialize.App.LoginProcess': () => answer,
      'initialize.App.OpenSetting': () => ({ code: 200, msg: '', data: null }),
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    await showAccountForm('0');
    await type('account-field', '9');
    for (let i = 0; i < 4; i++) {
      await type('password-field', 'x');
      await key('F1');
    }
    expect(pageDialog()).toBeNull();
    expect(bridge.callsOf('initialize.App.LoginProcess')).toHaveLength(4);
    expect(bridge.callsOf('initialize.App.LoginProcess')[0].args[0].loginMode).toBe(3);
    answer = LOGIN_OK;
    await type('password-field', 'x');
    await key('F1');
    expect(await routeAfter()).toBe('/setting');
  });
});

describe('the shift list', () => {
  const shifts = (manual) => ({
    code: 200,
    msg: '',
    data: {
      operId: '1001',
      operName: '张三',
      shiftCtrl: true,
      shiftManual: manual,
      shiftDate: '20240318',
      shiftList: [
        { shiftNo: '1', shiftText: '早班', startTime: '08:00:001', endTime: '14:00:001', isCheck: false },
        { shiftNo: '3', shiftText: '晚班', startTime: '22:00:001', endTime: '06:00:002', isCheck: true },
      ],
    },
  });

  async function loginWith(manual) {
    await start({
      'initialize.App.LoginProcess': () => shifts(manual),
      'initialize.App.SaveShiftNo': () => ({ code: 200, msg: 'success', data: [] }),
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    await showAccountForm();
    await type('account-field', '1001');
    await type('password-field', '123');
    await key('Enter');
  }

  const chosen = () => document.querySelector('.shift-entry.selected')?.dataset.shift;

  it('shows the proposed shift; digits choose when the branch allows it; Enter saves and opens the sale screen', async () => {
    await loginWith(true);
    expect(chosen()).toBe('3');
    await key('1');
    expect(chosen()).toBe('1');
    await key('2'); // not in the list
    expect(chosen()).toBe('1');
    await key('Enter');
    expect(bridge.callsOf('initialize.App.SaveShiftNo')[0].args).toEqual(['20240318', '1']);
    expect(await routeAfter()).toBe('/sales');
  });

  it('without manual choice the digits do not change the proposed shift; Esc closes the list', async () => {
    await loginWith(false);
    await key('1');
    expect(chosen()).toBe('3');
    await key('Escape');
    expect(document.querySelector('.shift-chooser')).toBeNull();
    expect(path()).toBe('/login');
    expect(bridge.callsOf('initialize.App.ExitApp')).toEqual([]);
  });
});

describe('the QR code', () => {
  it.each([
    ['on the QR page the new code is polled again', '1', [true]],
    ['on the password page nothing is polled', '0', []],
  ])('F5 fetches a new code after the shown one expired; %s', async (_, mode, polled) => {
    await start({ 'initialize.App.QrImage': () => ({ code: 200, msg: '', data: 'cGljdHVyZQ==' }) });
    bridge.fire('ChangeStatus', mode, '1');
    await flushPromises();
    bridge.fire('CoverQrImage', true);
    await flushPromises();
    const before = bridge.callsOf('initialize.App.SetStatus').length;
    const images = bridge.callsOf('initialize.App.QrImage').length;
    await key('F5');
    expect(bridge.callsOf('initialize.App.QrImage')).toHaveLength(images + 1);
    expect(bridge.callsOf('initialize.App.SetStatus').slice(before).map((c) => c.args[0])).toEqual(polled);
    if (mode === '1') expect(document.querySelector('.qr-expired')).toBeNull();
  });
});

describe('the screen lock', () => {
  it('asks only the password of the operator who locked; the third failure refuses; the right one unlocks', async () => {
    let answer = { code: 400, msg: '密码输入错误，请重新输入!', data: null };
    await start(
      { 'initialize.App.LockLoginProcess': () => answer, 'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }) },
      { before: (b) => { b.isLock = true; b.loginInfo = { operId: '1001', operName: '张三' }; } },
    );
    await showAccountForm();
    expect(bridge.callsOf('initialize.App.LockQrImage')).toHaveLength(1);
    expect(field('account-field')).toBeNull();
    expect(document.querySelector('.lock-oper-id').textContent).toBe('1001');
    for (let i = 0; i < 3; i++) {
      await type('password-field', 'bad');
      await key('Enter');
    }
    expect(document.querySelector('.dialog-line').textContent).toBe('试图以非法口令登录3次以上，系统拒绝进入！');
    await key('Enter');
    expect(pageDialog()).toBeNull();
    expect(bridge.windowCmds.map((c) => c.cmd)).not.toContain('quit');
    expect(bridge.callsOf('initialize.App.LockLoginProcess')[0].args).toEqual([
      { account: '1001', password: 'bad', loginMode: 0 },
    ]);
    answer = { code: 200, msg: '', data: null };
    await type('password-field', 'good');
    await key('Enter');
    expect(useBaseStore().isLock).toBe(false);
    expect(useBaseStore().loginInfo.operId).toBe('1001');
    expect(await routeAfter()).toBe('/sales');
  });

  it('LockLoginSuccess 200 unlocks; another code only shows its message', async () => {
    await start({}, { before: (b) => { b.isLock = true; b.loginInfo = { operId: '1001' }; } });
    bridge.fire('LockLoginSuccess', { code: 400, msg: '密码输入错误，请重新输入!', data: null });
    await flushPromises();
    expect(path()).toBe('/login');
    bridge.fire('LockAccountBind', '请使用绑定了该操作员[1001]的微信进行扫码\n');
    await flushPromises();
    expect(lastNotice()).toContain('请使用绑定了该操作员[1001]的微信进行扫码');
    bridge.fire('LockLoginSuccess', { code: 200, msg: '', data: null });
    await flushPromises();
    expect(useBaseStore().isLock).toBe(false);
    expect(await routeAfter()).toBe('/sales');
  });
});

describe('events, exit and first use', () => {
  it('LoginSuccess 200 keeps the login and opens the sale screen; AccountBind asks to bind first', async () => {
    await start({
      'initialize.App.LoginProcess': () => LOGIN_OK,
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    bridge.fire('ChangeStatus', '1', '1');
    await flushPromises();
    bridge.fire('AccountBind', { wxOpenId: 'wx-1', loginMode: 1 });
    await flushPromises();
    expect(lastNotice()).toBe('请先绑定');
    await wait(2100);
    expect(field('account-field')).not.toBeNull();
    await type('account-field', '1001');
    await type('password-field', '123');
    await key('Enter');
    expect(bridge.callsOf('initialize.App.LoginProcess')[0].args[0]).toMatchObject({ wxOpenId: 'wx-1', loginMode: 1 });

    await shell.router.push('/login');
    await flushPromises();
    bridge.fire('LoginSuccess', LOGIN_OK);
    await flushPromises();
    expect(await routeAfter()).toBe('/sales');
  });

  it('Esc exits when the program allows it and stays otherwise', async () => {
    let answer = { code: 300, msg: '', data: null };
    await start({ 'initialize.App.ExitApp': () => answer }, { before: (b) => { b.loginInfo = { operId: '1' }; } });
    await key('Escape');
    expect(bridge.windowCmds.map((c) => c.cmd)).not.toContain('quit');
    answer = { code: 200, msg: '', data: null };
    await key('Escape');
    expect(bridge.windowCmds.map((c) => c.cmd)).toContain('quit');
    expect(useBaseStore().loginInfo).toBeNull();
  });

  it('the first-use panel takes the keys and stores theme and touch mode first', async () => {
    await start({
      'initialize.App.GetPosParams': () => ({ code: 200, msg: 'success', data: [] }),
      'initialize.App.SavePosParam': () => ({ code: 200, msg: '', data: null }),
      'initialize.App.ExitApp': () => ({ code: 300, msg: '', data: null }),
    });
    expect(document.querySelector('.first-use-panel')).not.toBeNull();
    bridge.fire('ChangeStatus', '0', '1');
    await flushPromises();
    await key('Escape'); // goes to the panel, not to the exit
    expect(bridge.callsOf('initialize.App.ExitApp')).toEqual([]);
    await key('ArrowRight'); // dark theme
    await key('ArrowDown');
    await key('ArrowRight'); // touch mode on
    await key('Enter');
    expect(bridge.callsOf('initialize.App.SavePosParam')[0].args).toEqual([
      [
        { SysVarId: 'pos_theme_mode', SysVarValue: '1' },
        { SysVarId: 'touchmode', SysVarValue: '1' },
      ],
    ]);
    expect(document.querySelector('.first-use-panel')).toBeNull();
    expect(useThemeStore().scheme).toBe('dark');
  });
});

describe('from the sale screen', () => {
  it.each([
    ['lock', 'isLock'],
    ['esc', 'isExit'],
  ])('"%s" marks %s and opens the login page', async (funcId, mark) => {
    const { initSaleAnswer, saleFuncs } = await import('./saleFixtures.js');
    bridge = installFakeBridge(
      readyTill({
        'sale.Sale.InitSale': () => initSaleAnswer(),
        'sale.Sale.CallKeyFunc': () => ({ code: 200, msg: '', data: 0 }),
        'initialize.App.LoadHotKey': () => ({ code: 200, msg: '', data: { SaleFuncList: saleFuncs(), PayFuncList: [] } }),
      }),
    );
    shell = await mountShell('/sales');
    await flushPromises();
    bridge.fire('CallFunc', { FuncId: funcId, CallBackName: '', Data: '' });
    await flushPromises();
    for (let i = 0; i < 500 && shell.router.currentRoute.value.path !== '/login'; i++) await wait(20);
    expect(path()).toBe('/login');
    expect(useBaseStore()[mark]).toBe(true);
  });
});

describe('the download a cloud login waits for', () => {
  const step = (ItemCode, Msg, ExecCode, Current, MsgType = '0') => ({
    FuncId: 'Trans',
    CallBackName: '',
    Data: { TransType: '1', ExecCode, Count: 15, Current, ItemCode, MsgType, Msg, TransResult: 2, CanClose: false },
  });

  it('shows its steps over the login page while the login waits, then the sale screen opens and stays', async () => {
    let answer;
    await start({
      'initialize.App.LoginProcess': () => new Promise((resolve) => { answer = resolve; }),
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    await showAccountForm();
    await type('account-field', '1001');
    await type('password-field', '123');
    await key('Enter');
    expect(document.querySelector('.login-download')).toBeNull();
    // Several records between two renders all count.
    bridge.fire('CallCommonFunc', step('SYS', '下载系统参数数据 开始', '3', 0));
    bridge.fire('CallCommonFunc', step('SYS', '下载系统参数数据 完成', '5', 1));
    bridge.fire('CallCommonFunc', step('PaymentInfo', '下载支付方式数据 出错', '5', 3, '1'));
    await flushPromises();
    const dialog = document.querySelector('.login-download');
    expect(dialog).not.toBeNull();
    const lines = [...dialog.querySelectorAll('.download-lines li')].map((l) => l.textContent.replace(/\s+/g, ''));
    expect(lines).toEqual(['下载系统参数数据完成', '下载支付方式数据出错']);
    expect(dialog.querySelector('.line-error').textContent).toContain('下载支付方式数据');
    expect(dialog.textContent).toContain('20%');
    expect(path()).toBe('/login');

    answer(LOGIN_OK);
    expect(await routeAfter()).toBe('/sales');
    await wait(100);
    expect(path()).toBe('/sales');
    expect(document.querySelector('.login-download')).toBeNull();
    // A record after the login opens nothing on the sale screen.
    bridge.fire('CallCommonFunc', step('Attach', '合并数据 完成', '5', 15));
    await wait(50);
    expect(path()).toBe('/sales');
    expect(document.querySelector('.login-download')).toBeNull();
  });

  it('a refused login closes the dialog and stays at the login', async () => {
    let answer;
    await start({
      'initialize.App.LoginProcess': () => new Promise((resolve) => { answer = resolve; }),
      'initialize.App.AppInit': () => ({ code: 200, msg: '', data: [] }),
    });
    await showAccountForm();
    await type('account-field', '1001');
    await type('password-field', '123');
    await key('Enter');
    bridge.fire('CallCommonFunc', step('SYS', '下载系统参数数据 开始', '3', 0));
    await flushPromises();
    expect(document.querySelector('.login-download')).not.toBeNull();
    answer({ code: 400, msg: '必要的基础数据更新失败,请重新登录!', data: null });
    await wait(50);
    expect(document.querySelector('.login-download')).toBeNull();
    expect(lastNotice()).toBe('必要的基础数据更新失败,请重新登录!');
    expect(path()).toBe('/login');
  });
});

describe('the download a scan login waits for', () => {
  const record = (TransType, ItemCode, Msg, Current) => ({
    FuncId: 'Trans',
    CallBackName: '',
    Data: { TransType, ExecCode: '5', Count: 15, Current, ItemCode, MsgType: '0', Msg, TransResult: 2, CanClose: false },
  });

  it.each([
    ['a download on the QR page shows its steps until the last one', '1', '1', true],
    ['an upload on the QR page shows nothing', '1', '2', false],
    ['a download on the password page with no login waiting shows nothing', '0', '1', false],
  ])('%s', async (_, mode, transType, shown) => {
    await start({ 'initialize.App.QrImage': () => ({ code: 200, msg: '', data: 'cGljdHVyZQ==' }) });
    bridge.fire('ChangeStatus', mode, '1');
    await flushPromises();
    bridge.fire('CallCommonFunc', record(transType, 'SYS', '下载系统参数数据 完成', 1));
    bridge.fire('CallCommonFunc', record(transType, 'Operator', '下载操作员数据 完成', 2));
    await flushPromises();
    const dialog = document.querySelector('.login-download');
    expect(dialog !== null).toBe(shown);
    if (shown) {
      const lines = [...dialog.querySelectorAll('.download-lines li')].map((l) => l.textContent.replace(/\s+/g, ''));
      expect(lines).toEqual(['下载系统参数数据完成', '下载操作员数据完成']);
    }
    bridge.fire('CallCommonFunc', record(transType, 'Attach', '合并数据 完成', 15));
    await flushPromises();
    expect(document.querySelector('.login-download')).toBeNull();
    expect(path()).toBe('/login');
  });
});
