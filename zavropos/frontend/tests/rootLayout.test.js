// The root layout with a fake program: the common dialog and its keys, the refusal of waiting
// calls nobody handles, and the other common calls.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useBaseStore } from '@/stores/base.js';
import { useSalesStore } from '@/stores/sales.js';
import { useMemberStore } from '@/stores/member.js';
import { useThemeStore } from '@/stores/theme.js';
import { listenCalls } from '@/shell/calls.js';
import { todayText } from '@/shell/commonCalls.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill, waitingCall } from './helpers.js';

let bridge;
let shell;

async function start(extra = {}, path = '/login') {
  bridge = installFakeBridge(readyTill(extra));
  shell = await mountShell(path);
  return shell;
}

async function send(event, rec) {
  bridge.fire(event, rec);
  await flushPromises();
}

const dialog = () => document.querySelector('.common-dialog');
const buttonLabels = () => [...document.querySelectorAll('.common-dialog .shell-button')].map((b) => b.textContent.trim());
const highlighted = () => document.querySelector('.common-dialog .shell-button.highlighted')?.textContent.trim();

beforeEach(() => {
  localStorage.clear();
});
afterEach(() => {
  shell?.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('common dialog', () => {
  it.each([
    // [buttons, default, shown labels, highlighted, keys pressed, answer or null]
    ['Yes|No', 'No', ['是 Y', '否 N'], '否 N', ['Escape'], 'No'],
    ['Yes|No', 'No', ['是 Y', '否 N'], '否 N', ['y'], 'Yes'],
    ['Yes|No', 'Yes', ['是 Y', '否 N'], '是 Y', ['ArrowRight', 'Enter'], 'No'],
    ['OK|Panic', 'OK', ['确定 Y'], '确定 Y', ['Escape'], null],
    ['OK|Panic', 'OK', ['确定 Y'], '确定 Y', ['Escape', 'y'], 'OK'],
    ['OK', 'OK', ['确定 Y'], '确定 Y', ['Enter'], 'OK'],
    ['Yes|No|Cancel', 'Yes', ['是 Y', '否 N', '取消 C'], '是 Y', ['Escape'], 'Cancel'],
  ])('%s default %s: keys %j', async (buttons, def, labels, high, keys, answer) => {
    await start();
    const rec = waitingCall('ShowDialog', { Msg: '是否继续？', Buttons: buttons, Default: def });
    await send('CallCommonFunc', rec);
    expect(buttonLabels()).toEqual(labels);
    expect(highlighted()).toBe(high);
    for (const k of keys) {
      pressKey(k);
      await flushPromises();
    }
    if (answer === null) {
      expect(bridge.answers(rec.CallBackName)).toEqual([]);
      expect(dialog()).not.toBeNull();
    } else {
      expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '确定', Data: answer }]);
      expect(dialog()).toBeNull();
    }
  });

  it('a click answers the button; message lines are text, never markup', async () => {
    await start();
    const rec = waitingCall('ShowDialog', { Msg: '<b>粗体</b>\n\n第二行', Buttons: 'OK|Cancel', Default: 'Cancel' });
    await send('CallCommonFunc', rec);
    const lines = [...document.querySelectorAll('.dialog-line')].map((p) => p.textContent);
    expect(lines).toEqual(['<b>粗体</b>', '第二行']);
    expect(document.querySelector('.dialog-body b')).toBeNull();
    document.querySelector('.common-dialog [data-name="OK"]').click();
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '确定', Data: 'OK' }]);
  });

  it('dialogs opened together are shown in turn and each answered once', async () => {
    await start();
    const first = waitingCall('ShowDialog', { Msg: '一', Buttons: 'OK', Default: 'OK' });
    const second = waitingCall('ShowDialog', { Msg: '二', Buttons: 'Yes|No', Default: 'Yes' });
    await send('CallCommonFunc', first);
    await send('CallCommonFunc', second);
    expect(document.querySelector('.dialog-line').textContent).toBe('一');
    pressKey('Enter');
    await flushPromises();
    expect(document.querySelector('.dialog-line').textContent).toBe('二');
    pressKey('n');
    await flushPromises();
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(first.CallBackName)).toEqual([{ Code: 200, Msg: '确定', Data: 'OK' }]);
    expect(bridge.answers(second.CallBackName)).toEqual([{ Code: 200, Msg: '确定', Data: 'No' }]);
    expect(dialog()).toBeNull();
  });

  it('no key reaches the page while it is open', async () => {
    await start();
    const seen = [];
    const pageKeys = (e) => seen.push(e.key);
    window.addEventListener('keydown', pageKeys);
    await send('CallCommonFunc', waitingCall('ShowDialog', { Msg: 'x', Buttons: 'OK', Default: 'OK' }));
    pressKey('F2');
    pressKey('Enter');
    await flushPromises();
    pressKey('F3');
    window.removeEventListener('keydown', pageKeys);
    expect(seen).toEqual(['F3']);
  });

  it('the root layout going away answers its open dialogs with the cancel form, once', async () => {
    await start();
    const shown = waitingCall('ShowDialog', { Msg: '一', Buttons: 'OK', Default: 'OK' });
    const queued = waitingCall('ShowDialog', { Msg: '二', Buttons: 'OK', Default: 'OK' });
    await send('CallCommonFunc', shown);
    await send('CallCommonFunc', queued);
    shell.wrapper.unmount();
    shell = null;
    await flushPromises();
    expect(bridge.answers(shown.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: '' }]);
    expect(bridge.answers(queued.CallBackName)).toEqual([{ Code: 400, Msg: '取消', Data: '' }]);
  });
});

describe('waiting calls nobody handles', () => {
  it.each([
    ['CallCommonFunc', 'NoSuchFunc'],
    ['CallFunc', 'ZJMSelectItem'],
    ['CallFunc', 'jc'],
    ['CallFunc', 'pcxg'],
    ['CallFunc', 'food'],
    ['CallFunc', 'amt'],
    ['CallPayFunc', 'WXOrderPay'],
  ])('%s %s is answered 400 "不支持" at once, exactly once', async (event, funcId) => {
    await start();
    const rec = waitingCall(funcId, { Grant: 5, grantName: '退货' });
    await send(event, rec);
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '不支持', Data: null }]);
    expect(shell.router.currentRoute.value.path).toBe('/login');
  });

  it('a call some page handles is left to it; a plain send is never answered', async () => {
    await start();
    const stop = listenCalls('CallFunc', { num: () => {} });
    const rec = waitingCall('num', {});
    await send('CallFunc', rec);
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    stop();
    const again = waitingCall('num', {});
    await send('CallFunc', again);
    expect(bridge.answers(again.CallBackName)).toEqual([{ Code: 400, Msg: '不支持', Data: null }]);
    await send('CallFunc', { FuncId: 'NoSuchFunc', CallBackName: '', Data: '' });
    expect(bridge.emits).toHaveLength(1);
  });
});

describe('other common calls', () => {
  it('studydate: confirm answers the date, Esc answers 400', async () => {
    await start();
    const rec = waitingCall('studydate', '');
    await send('CallCommonFunc', rec);
    expect(document.querySelector('.train-date-dialog')).not.toBeNull();
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '选择培训日期', Data: todayText() }]);
    expect(document.querySelector('.train-date-dialog')).toBeNull();

    const again = waitingCall('studydate', '');
    await send('CallCommonFunc', again);
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(again.CallBackName)).toEqual([{ Code: 400, Msg: '选择培训日期', Data: '' }]);
  });

  it('ShowMsg shows a plain-text notice; an unknown item also clears the sale input', async () => {
    await start();
    const sales = useSalesStore();
    await send('CallCommonFunc', { FuncId: 'ShowMsg', CallBackName: '', Data: '<i>商品1234不存在!</i>' });
    expect(sales.clearInput).toBe(0);
    await send('CallCommonFunc', { FuncId: 'ShowMsg', CallBackName: '', Data: '商品1234不存在!' });
    expect(sales.clearInput).toBe(1);
    const notices = [...document.querySelectorAll('.el-notification')];
    expect(notices.at(-1).textContent).toContain('商品1234不存在!');
    expect(notices.at(-1).textContent).toContain('提示');
    expect(document.querySelector('.el-notification__content i')).toBeNull();
  });

  it('Trans keeps the progress and opens "/download" when a run begins; ReLogin goes to "/login"', async () => {
    await start({}, '/help');
    const base = useBaseStore();
    await send('CallCommonFunc', { FuncId: 'Trans', CallBackName: '', Data: { ExecCode: '3', Msg: 'a' } });
    expect(shell.router.currentRoute.value.path).toBe('/help');
    await send('CallCommonFunc', { FuncId: 'Trans', CallBackName: '', Data: { ExecCode: '1', Msg: 'b' } });
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/download'));
    expect(base.downloadInfo).toEqual({ ExecCode: '1', Msg: 'b' });
    await send('CallCommonFunc', { FuncId: 'ReLogin', CallBackName: '', Data: '' });
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/login'));
  });

  it('InputVip and EmptyVip set and clear the member; tour requests are kept once', async () => {
    await start();
    const member = useMemberStore();
    const sales = useSalesStore();
    const base = useBaseStore();
    await send('CallCommonFunc', { FuncId: 'InputVip', CallBackName: '', Data: { trmvipInfo: { card_no: 'V01' } } });
    expect(member.memberInfo).toEqual({ card_no: 'V01' });
    expect(sales.hideInput).toBe(true);
    expect(sales.clearInput).toBe(1);
    await send('CallCommonFunc', { FuncId: 'EmptyVip', CallBackName: '', Data: '' });
    expect(member.memberInfo).toBeNull();
    for (const id of ['GuideSale', 'GuidePay', 'GuideSale']) {
      await send('CallCommonFunc', { FuncId: id, CallBackName: '', Data: '' });
    }
    expect(base.newUserInfo.needPage).toEqual(['GuideSale', 'GuidePay']);
  });

  it('DownloadFile opens the popup; closing it while a file is received cancels the download', async () => {
    await start({ 'initialize.App.CancelDownload': () => ({ code: 200, msg: '' }) });
    const rec = (ExecCode, ExecStatus) => ({
      FuncId: 'DownloadFile',
      CallBackName: '',
      Data: { FuncCode: '1', CallerId: 'BalDownload', ExecCode, ExecStatus, Id: 'f1', Name: '秤组件', Msg: 'x.dll 下载中', Total: 2, Current: 1, Unit: 'M' },
    });
    await send('CallCommonFunc', rec('3', '2'));
    expect(document.querySelector('.download-popup')).toBeNull();
    await send('CallCommonFunc', rec('1', '1'));
    await send('CallCommonFunc', rec('3', '2'));
    expect(document.querySelector('.download-popup')).not.toBeNull();
    pressKey('Escape');
    await flushPromises();
    expect(document.querySelector('.download-popup')).toBeNull();
    expect(bridge.callsOf('initialize.App.CancelDownload')).toEqual([
      { method: 'initialize.App.CancelDownload', args: ['BalDownload'] },
    ]);
  });

  it('MobilePay: paying opens the popup, paid closes it into the success hint', async () => {
    await start({}, '/pay');
    const pay = (PayStatus) => ({
      FuncId: 'MobilePay',
      CallBackName: '',
      Data: { PayWay: 'ZVPWX', PayStatus, PayUIStatus: 1, CancelTime: 30, CanChangeUI: true, ErrMsg: '' },
    });
    await send('CallCommonFunc', pay(1));
    expect(document.querySelector('.mobile-pay-popup .pay-status').textContent).toBe('支付中');
    await send('CallCommonFunc', pay(3));
    expect(document.querySelector('.mobile-pay-popup')).toBeNull();
    expect(document.querySelector('.mobile-pay-hint .hint-text').textContent).toBe('支付成功');
  });

  it("MobilePay on a return's refund tells a refund, also once the return has ended", async () => {
    await start({}, '/pay');
    const sales = useSalesStore();
    sales.saleData = { ...sales.saleData, CurSaleWay: 'B' };
    const refund = (PayStatus) => ({
      FuncId: 'MobilePay',
      CallBackName: '',
      Data: { PayWay: 'ZVPWX', PayStatus, PayUIStatus: 1, CancelTime: 30, CanChangeUI: true, ErrMsg: '' },
    });
    await send('CallCommonFunc', refund(1));
    expect(document.querySelector('.mobile-pay-popup .pay-status').textContent).toBe('退款中');
    await send('CallCommonFunc', refund(3));
    sales.saleData = { ...sales.saleData, CurSaleWay: 'A' };
    await flushPromises();
    expect(document.querySelector('.mobile-pay-hint .hint-text').textContent).toBe('退款成功');
  });
});

describe('start of the root layout', () => {
  it.each([
    ['1', 'dark', false],
    ['2', 'default', false],
    [undefined, 'default', true],
  ])('pos_theme_mode %s: scheme %s, first use %s', async (mode, scheme, firstUse) => {
    const rows = mode === undefined ? [{ SysVarId: 'touchmode', SysVarValue: '1' }] : [{ SysVarId: 'pos_theme_mode', SysVarValue: mode }];
    await start({ 'initialize.App.GetPosParams': () => ({ code: 200, msg: 'success', data: rows }) });
    expect(useThemeStore().scheme).toBe(scheme);
    expect(JSON.parse(localStorage.getItem('theme') ?? '"default"')).toBe(scheme);
    expect(useBaseStore().firstUseInfo.firstUse).toBe(firstUse);
    if (firstUse) expect(useBaseStore().firstUseInfo).toMatchObject({ pos_theme_mode: '2', touchmode: '1' });
    expect(bridge.callsOf('initialize.App.GetPosParams')[0].args).toEqual([['pos_theme_mode', 'touchmode']]);
  });

  it('removes the page data left from the last run and keeps the persisted settings', async () => {
    for (const k of ['tempPageData', 'pendingOrder_deleteOrderFlowNo', 'setting_user', 'salesToPendingOrder']) {
      localStorage.setItem(k, '"x"');
    }
    localStorage.setItem('loginInfo', JSON.stringify({ operId: '1001' }));
    await start();
    for (const k of ['tempPageData', 'pendingOrder_deleteOrderFlowNo', 'setting_user', 'salesToPendingOrder']) {
      expect(localStorage.getItem(k)).toBeNull();
    }
    expect(useBaseStore().loginInfo).toEqual({ operId: '1001' });
  });

  it('the start-up footer shows the till identity', async () => {
    await start();
    expect(document.querySelector('.page-title').textContent).toBe('登录');
    expect(document.querySelector('.footer-id').textContent).toBe('ID：LK1001');
    expect(document.querySelector('.footer-version').textContent).toBe('版本：1.0.0');
  });
});

describe('kept pages', () => {
  it('a kept page keeps its instance across visits; another page is built anew', async () => {
    await start({}, '/sales');
    const shown = (p) => (p === '/sales' ? '.sale-screen' : '.page-title');
    const go = async (p) => {
      await shell.router.push(p);
      await vi.waitFor(() => expect(document.querySelector(shown(p))).not.toBeNull());
      await flushPromises();
    };
    const sales1 = shell.wrapper.findComponent({ name: 'Sales' }).vm.$.uid;
    await go('/help');
    const help1 = shell.wrapper.findComponent({ name: 'Help' }).vm.$.uid;
    await go('/sales');
    expect(shell.wrapper.findComponent({ name: 'Sales' }).vm.$.uid).toBe(sales1);
    await go('/help');
    expect(shell.wrapper.findComponent({ name: 'Help' }).vm.$.uid).not.toBe(help1);
    expect(document.querySelector('.page-title').textContent).toBe('帮助');
  });
});

describe('page dialog', () => {
  it.each([
    ['Cancel|Apply', 'Apply', 'Escape', 'Cancel', ['取消', '应用']],
    ['Back|Apply', 'Apply', 'Enter', 'Apply', ['返回', '应用']],
    ['Yes|No', 'Yes', 'n', 'No', ['是 Y', '否 N']],
  ])('%s: key %s answers the page with its choice', async (buttons, def, key, chosen, labels) => {
    await start();
    const { openPageDialog } = await import('@/shell/commonDialog.js');
    const answer = openPageDialog(useSalesStore(), { Msg: '是否保存修改？', Buttons: buttons, Default: def });
    await flushPromises();
    expect(buttonLabels()).toEqual(labels);
    pressKey(key);
    await expect(answer).resolves.toBe(chosen);
    await flushPromises();
    expect(dialog()).toBeNull();
    expect(bridge.emits).toEqual([]);
  });
});

describe('online-payment popup keys', () => {
  const pay = (PayStatus, extra = {}) => ({
    FuncId: 'MobilePay',
    CallBackName: '',
    Data: { PayWay: 'WX', PayStatus, PayUIStatus: 1, CancelTime: 0, CanChangeUI: true, ErrMsg: '', ...extra },
  });

  it('Esc with the cancel button shown asks the program to cancel with the pay way', async () => {
    await start({ 'pay.Pay.CancelMobilePay': () => ({ code: 200, msg: '' }) }, '/pay');
    await send('CallCommonFunc', pay(2));
    expect(document.querySelector('.pay-cancel-question').textContent).toBe('是否取消支付？ ');
    pressKey('Escape');
    await flushPromises();
    expect(bridge.callsOf('pay.Pay.CancelMobilePay')).toEqual([{ method: 'pay.Pay.CancelMobilePay', args: ['WX'] }]);
  });

  it('while no gateway has answered the popup shows the network state and keeps counting', async () => {
    await start({ 'pay.Pay.CancelMobilePay': () => ({ code: 200, msg: '' }) }, '/pay');
    await send('CallCommonFunc', pay(1, { ErrMsg: '网络通讯出错!' }));
    expect(document.querySelector('.mobile-pay-popup .pay-status').textContent).toBe('网络通讯出错!');
    expect(document.querySelector('.mobile-pay-popup .pay-seconds')).not.toBeNull();
    expect(document.querySelector('.mobile-pay-popup .pay-failure')).toBeNull();
    // Still a wait: the cancel stays the way out.
    pressKey('Escape');
    await flushPromises();
    expect(bridge.callsOf('pay.Pay.CancelMobilePay')).toEqual([{ method: 'pay.Pay.CancelMobilePay', args: ['WX'] }]);
    await send('CallCommonFunc', pay(2));
    expect(document.querySelector('.mobile-pay-popup .pay-status').textContent).toBe('正在输入密码');
  });

  it('before the cancel time is up Esc does nothing', async () => {
    await start({ 'pay.Pay.CancelMobilePay': () => ({ code: 200, msg: '' }) }, '/pay');
    await send('CallCommonFunc', pay(1, { CancelTime: 30 }));
    expect(document.querySelector('.pay-cancel-question')).toBeNull();
    pressKey('Escape');
    await flushPromises();
    expect(bridge.callsOf('pay.Pay.CancelMobilePay')).toEqual([]);
  });

  it('Enter after a failure closes the popup and clears the payment input', async () => {
    await start({}, '/pay');
    const sales = useSalesStore();
    sales.salesTotPrice = { Status: 1 };
    await send('CallCommonFunc', pay(0, { ErrMsg: '余额不足' }));
    expect(document.querySelector('.pay-failure').textContent).toBe('上一单支付失败，请重新支付！ ');
    expect(document.querySelector('.pay-error').textContent).toBe('余额不足');
    expect(sales.mobilePayInfo.errorBorder).toBe(1);
    pressKey('Enter');
    await flushPromises();
    expect(document.querySelector('.mobile-pay-popup')).toBeNull();
    expect(sales.mobilePayInfo.clearPayInput).toBe(1);
  });

  it('on the sale screen a click moves the popup into the hint, where later states stay', async () => {
    await start({}, '/sales');
    await send('CallCommonFunc', pay(1));
    document.querySelector('.mobile-pay-popup').click();
    await flushPromises();
    expect(document.querySelector('.mobile-pay-popup')).toBeNull();
    expect(document.querySelector('.mobile-pay-hint .hint-text').textContent).toBe('支付中');
    await send('CallCommonFunc', pay(2));
    expect(document.querySelector('.mobile-pay-popup')).toBeNull();
    expect(document.querySelector('.mobile-pay-hint .hint-text').textContent).toBe('正在输入密码');
  });
});
