// The connection page with a fake program: the address, the branch and till lists with their
// keys, the confirmation that stores the till, and the exit question.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useBaseStore } from '@/stores/base.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';

let bridge;
let shell;

const ROWS = [
  { BranchNo: '0001', BranchName: '总店', PosId: '1002', PosDesc: '二号机', Status: '1' },
  { BranchNo: '0001', BranchName: '总店', PosId: '1001', PosDesc: '一号机', Status: '0' },
  { BranchNo: '0002', BranchName: '东门店', PosId: '2001', PosDesc: 'B台', Status: '2' },
  { BranchNo: '0002', BranchName: '东门店', PosId: '2002', PosDesc: 'A机', Status: '0' },
];

async function wait(ms) {
  await new Promise((r) => setTimeout(r, ms));
  await flushPromises();
}

async function start(extra = {}) {
  bridge = installFakeBridge(readyTill(extra));
  shell = await mountShell('/appInit');
}

async function key(k) {
  pressKey(k);
  await flushPromises();
}

async function typeAddress(text) {
  const el = document.querySelector('.address-input');
  el.value = text;
  el.dispatchEvent(new Event('input'));
  await flushPromises();
}

const notices = () => [...document.querySelectorAll('.el-notification__content')].map((n) => n.textContent.trim());
const branches = () => [...document.querySelectorAll('.branch-entry')].map((b) => b.querySelector('.branch-name').textContent);
const selectedBranch = () => document.querySelector('.branch-entry.selected .branch-name')?.textContent;
const tills = () => [...document.querySelectorAll('.till-entry')].map((t) => `${t.querySelector('.till-id').textContent}|${t.querySelector('.till-status').textContent}`);
const selectedTill = () => document.querySelector('.till-entry.selected .till-id')?.textContent;

beforeEach(() => localStorage.clear());
afterEach(() => {
  shell?.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('connection page', () => {
  it('an empty address asks for one and sends nothing', async () => {
    await start({ 'initialize.App.AppConnect': () => ({ code: 200, msg: '', data: ROWS }) });
    await key('F4');
    expect(notices()).toEqual(['请先输入网址']);
    expect(bridge.callsOf('initialize.App.AppConnect')).toEqual([]);
  });

  it.each([
    [{ code: 200, msg: 'success', data: [] }, '未获取到数据'],
    [{ code: 200, msg: 'success', data: null }, '未获取到数据'],
    [{ code: 400, msg: '获取门店POS列表出错', data: null }, '获取门店POS列表出错'],
  ])('answer %j shows %s', async (answer, text) => {
    await start({ 'initialize.App.AppConnect': () => answer });
    await typeAddress('127.0.0.1:9');
    await key('F4');
    expect(notices()).toEqual([text]);
    expect(branches()).toEqual([]);
  });

  it('lists each branch once, its tills with their status, moves by keys and sorts', async () => {
    await start({ 'initialize.App.AppConnect': () => ({ code: 200, msg: 'success', data: ROWS }) });
    await typeAddress(' 127.0.0.1:8080 ');
    await key('F4');
    expect(bridge.callsOf('initialize.App.AppConnect')[0].args).toEqual(['127.0.0.1:8080']);
    expect(branches()).toEqual(['总店', '东门店']);
    expect(selectedBranch()).toBe('总店');
    expect(tills()).toEqual(['1002|正在使用', '1001|正常']);
    await key('F5');
    expect(tills()).toEqual(['1001|正常', '1002|正在使用']);
    await key('F2');
    await key('ArrowRight');
    expect(selectedBranch()).toBe('东门店');
    expect(tills()).toEqual(['2001|停用', '2002|正常']);
    await key('ArrowDown'); // three to a row: no row below
    expect(selectedBranch()).toBe('东门店');
    await key('F3');
    expect(selectedTill()).toBe('2001');
    await key('Enter'); // disabled till: no confirmation
    expect(document.querySelector('.common-dialog')).toBeNull();
    await key('ArrowDown');
    expect(selectedTill()).toBe('2002');
    await key('F6');
    expect(tills()).toEqual(['2002|正常', '2001|停用']);
  });

  it('confirming a usable till stores it, forgets the start-up answer and goes to the login', async () => {
    await start({
      'initialize.App.AppConnect': () => ({ code: 200, msg: 'success', data: ROWS }),
      'initialize.App.SaveConnection': () => ({ code: 200, msg: '', data: null }),
    });
    useBaseStore().appInitInfo = { code: 300, msg: '未设置后台服务地址!', data: null };
    await typeAddress('127.0.0.1:8080');
    await key('F4');
    await key('F3');
    await key('ArrowDown');
    expect(selectedTill()).toBe('1001');
    await key('Enter');
    const highlighted = document.querySelector('.common-dialog .shell-button.highlighted');
    expect(highlighted.dataset.name).toBe('OK');
    await key('Escape'); // Cancel closes it
    expect(bridge.callsOf('initialize.App.SaveConnection')).toEqual([]);
    await key('Enter');
    await key('Enter');
    expect(bridge.callsOf('initialize.App.SaveConnection')[0].args).toEqual([
      '127.0.0.1:8080',
      { BranchNo: '0001', BranchName: '总店', PosId: '1001' },
    ]);
    for (let i = 0; i < 500 && shell.router.currentRoute.value.path !== '/login'; i++) await wait(20);
    expect(shell.router.currentRoute.value.path).toBe('/login');
    expect(useBaseStore().appInitInfo).toBeNull();
    expect(notices()).toContain('保存成功');
  });

  it('a refused save shows its message and stays', async () => {
    await start({
      'initialize.App.AppConnect': () => ({ code: 200, msg: 'success', data: ROWS }),
      'initialize.App.SaveConnection': () => ({ code: 400, msg: '写入配置文件失败', data: null }),
    });
    await typeAddress('h');
    await key('F4');
    document.querySelectorAll('.till-entry')[1].click();
    await flushPromises();
    document.querySelector('.common-dialog [data-name="OK"]').click();
    await wait(20);
    expect(notices()).toContain('写入配置文件失败');
    expect(shell.router.currentRoute.value.path).toBe('/appInit');
  });

  it('Esc asks whether to quit, No preselected', async () => {
    await start();
    await key('Escape');
    expect(document.querySelector('.dialog-line').textContent).toBe('是否退出程序？');
    await key('Enter');
    expect(bridge.windowCmds.map((c) => c.cmd)).not.toContain('quit');
    await key('Escape');
    await key('y');
    expect(bridge.windowCmds.map((c) => c.cmd)).toContain('quit');
  });
});
