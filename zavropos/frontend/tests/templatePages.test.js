// The settings-template pages with a fake program: the list, its search and actions, and naming.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';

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

const list = (isChange, names) => () => ({
  code: 200,
  msg: '',
  data: { isChange, programmeList: names.map((n, i) => ({ PkId: i + 1, CfgName: n, LastDate: `2024-03-0${i + 1}` })) },
});
const ok = (msg) => () => ({ code: 200, msg, data: null });
const names = () => [...document.querySelectorAll('.template-name')].map((n) => n.textContent);

beforeEach(() => localStorage.clear());
afterEach(() => {
  shell?.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('settings templates', () => {
  it('lists the merchant\'s templates with their actions, or says there are none', async () => {
    await start('/template', { 'initialize.App.GetProgrammes': list('1', ['全店', '收银台']) });
    expect(names()).toEqual(['全店', '收银台']);
    expect(bridge.callsOf('initialize.App.GetProgrammes')[0].args).toEqual([{ pkId: -1, cfgName: '' }]);
    expect(document.querySelectorAll('.template-upload')).toHaveLength(2);
    shell.wrapper.unmount();
    await start('/template', { 'initialize.App.GetProgrammes': list('1', []) });
    expect(document.querySelector('.template-empty').textContent).toBe('你还没有设置模板');
  });

  it('a search by name lists without saving over or renaming; F2 searches', async () => {
    await start('/template', { 'initialize.App.GetProgrammes': list('0', ['全店']) });
    const input = document.querySelector('.template-search-input input');
    input.value = '全';
    input.dispatchEvent(new Event('input'));
    pressKey('F2');
    await wait(20);
    expect(bridge.callsOf('initialize.App.GetProgrammes').at(-1).args).toEqual([{ pkId: -1, cfgName: '全' }]);
    expect(document.querySelectorAll('.template-upload')).toHaveLength(0);
    expect(document.querySelectorAll('.template-apply')).toHaveLength(1);
  });

  it('Down then Enter applies the second template; saving over sends its name', async () => {
    await start('/template', {
      'initialize.App.GetProgrammes': list('1', ['A', 'B']),
      'initialize.App.GetSettings': ok('下载POS设置信息成功，部分功能需重启系统后生效。'),
      'initialize.App.UpSettings': ok('上传POS设置信息成功'),
    });
    pressKey('ArrowDown');
    pressKey('Enter');
    await wait(20);
    expect(bridge.callsOf('initialize.App.GetSettings')[0].args).toEqual([{ pkId: 2, cfgName: 'B' }]);
    document.querySelectorAll('.template-upload')[0].click();
    await wait(20);
    expect(bridge.callsOf('initialize.App.UpSettings')[0].args).toEqual([{ pkId: 1, cfgName: 'A' }]);
  });

  it('names a new template or renames a listed one, refusing an empty name', async () => {
    await start('/templateAdd', { 'initialize.App.UpSettings': ok('上传POS设置信息成功') });
    expect(document.querySelector('.page-title').textContent).toBe('新增模板');
    document.querySelector('.template-add-save').click();
    await wait(20);
    expect(bridge.callsOf('initialize.App.UpSettings')).toHaveLength(0);
    const input = document.querySelector('.template-add-name input');
    input.value = '新模板';
    input.dispatchEvent(new Event('input'));
    document.querySelector('.template-add-save').click();
    await wait(20);
    expect(bridge.callsOf('initialize.App.UpSettings')[0].args).toEqual([{ pkId: -1, cfgName: '新模板' }]);

    shell.wrapper.unmount();
    bridge = installFakeBridge(readyTill({ 'initialize.App.UpdateName': ok('更改模板名称成功') }));
    shell = await mountShell('/test');
    await shell.router.push({ path: '/templateAdd', query: { pkId: '4', name: '旧名' } });
    await wait(20);
    expect(document.querySelector('.page-title').textContent).toBe('编辑模板');
    document.querySelector('.template-add-save').click();
    await wait(20);
    expect(bridge.callsOf('initialize.App.UpdateName')[0].args).toEqual([{ pkId: 4, cfgName: '旧名' }]);
  });
});
