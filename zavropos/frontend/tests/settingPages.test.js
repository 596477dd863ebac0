// The settings pages with a fake program: the preset keys' rules on "/goodsPreset", the picture
// limits of "/addPic", the settings page's saves and tests, and the sale screen's calls that open
// the settings and the side bar.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useSalesStore } from '@/stores/sales.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';
import { initSaleAnswer, saleFuncs } from './saleFixtures.js';

let bridge;
let shell;

const ok = (data = null, msg = '') => ({ code: 200, msg, data });
const $ = (sel) => document.querySelector(sel);
const $$ = (sel) => [...document.querySelectorAll(sel)];
const notices = () => $$('.el-notification__content').map((e) => e.textContent.trim());

async function start(path, methods = {}) {
  bridge = installFakeBridge(
    readyTill({
      'initialize.App.LoadHotKey': () => ok({ SaleFuncList: saleFuncs(), PayFuncList: [] }),
      'initialize.App.GetPLUKey': () =>
        ok([
          { item_no: '100001', item_name: '可乐', item_type: '1', item_sort: 1, plu_key: 'q', memo: '' },
          { item_no: '100002', item_name: '雪碧', item_type: '1', item_sort: 2, plu_key: '', memo: '' },
        ]),
      'initialize.App.SavePLUKey': () => ok(null, '保存成功!'),
      'initialize.App.SavePosParam': () => ok(),
      'initialize.App.SaveHotKey': () => ok(),
      'initialize.App.LoadPosParam': () => ok([{ SysVarId: 'random_num', SysVarValue: '0' }]),
      'initialize.App.LoadPrinterParam': () =>
        ok({ PrinterList: [], PortList: ['COM1'], GetWinPrinters: [], Params: [{ SysVarId: 'drawer_ord', SysVarValue: '27,112,0,50,50' }] }),
      'initialize.App.TestCashBox': () => ok(),
      'sale.Sale.InitSale': () => initSaleAnswer(),
      'sale.Sale.CallKeyFunc': () => ok(0),
      ...methods,
    }),
  );
  shell = await mountShell(path);
  await flushPromises();
}

function keyOn(el, key) {
  el.focus();
  el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  vi.useRealTimers();
  if (shell) shell.wrapper.unmount();
  shell = null;
  document.body.innerHTML = '';
});

describe('/goodsPreset', () => {
  it('a sale function key given to a good is refused and cleared after 300 ms', async () => {
    await start('/goodsPreset');
    const key = $$('.preset-key')[1];
    vi.useFakeTimers();
    keyOn(key, '+');
    await flushPromises();
    expect(notices()).toContain('快捷键不能重复输入');
    expect(key.value).toBe('+');
    vi.advanceTimersByTime(299);
    await flushPromises();
    expect(key.value).toBe('+');
    vi.advanceTimersByTime(1);
    await flushPromises();
    expect(key.value).toBe('');
  });

  it.each([
    ['a key that is not allowed', 1, '5', '快捷键不符合规范,请重新输入', ['q', '']],
    ['a row that has a key', 0, 'e', '已存在快捷键', ['q', '']],
    ['the key of another row', 1, 'q', '快捷键不能重复输入', ['q', 'q']],
    ['an allowed key', 1, 'e', '', ['q', 'e']],
  ])('%s', async (_, row, k, msg, keys) => {
    await start('/goodsPreset');
    keyOn($$('.preset-key')[row], k);
    await flushPromises();
    if (msg) expect(notices()).toContain(msg);
    else expect(notices()).toEqual([]);
    expect($$('.preset-key').map((e) => e.value)).toEqual(keys);
  });

  it('an item found by its code is appended and the list is saved in order', async () => {
    await start('/goodsPreset', {
      'initialize.App.SearchItemInfo': (c) => ok({ item_no: '100003', item_subno: c, item_name: '芬达' }),
    });
    const search = $('.preset-search');
    search.value = '6900000000003';
    search.dispatchEvent(new Event('input'));
    pressKey('F5');
    await flushPromises();
    expect(bridge.callsOf('initialize.App.SearchItemInfo')[0].args).toEqual(['6900000000003']);
    keyOn($$('.preset-key')[2], 'e');
    pressKey('F1');
    await flushPromises();
    pressKey('Enter');
    await flushPromises();
    const saved = bridge.callsOf('initialize.App.SavePLUKey')[0].args[0];
    expect(saved.map((r) => [r.item_no, r.plu_key, r.item_sort])).toEqual([
      ['100001', 'q', 1],
      ['100003', 'e', 2],
      ['100002', '', 3],
    ]);
    expect(useSalesStore().toUpdateYusheGoods).toBe(true);
  });
});

describe('/addPic', () => {
  const twenty = Array.from({ length: 20 }, (_, i) => `\\resource\\p${i}.jpg`).join(',');

  it.each([
    ['a twenty-first carousel picture', 'advert_pic', '销售轮播广告图最多只能添加20张图片', 20],
    ['a second logo', 'logo', '最多只能添加1张图片', 1],
  ])('%s is refused', async (_, kind, msg, count) => {
    await start('/addPic', {
      'initialize.App.GetPosParams': () =>
        ok([
          { SysVarId: 'advert_pic', SysVarValue: twenty },
          { SysVarId: 'fullpage_advert_pic', SysVarValue: '' },
          { SysVarId: 'logo', SysVarValue: '\\resource\\logo.png' },
          { SysVarId: 'qr_code', SysVarValue: '' },
        ]),
      'initialize.App.OpenFileDialog': () => ok(['\\resource\\new.jpg']),
    });
    $(`[data-kind="${kind}"] .kind-add`).click();
    await flushPromises();
    expect(notices()).toContain(msg);
    expect($$(`[data-kind="${kind}"] .pic`)).toHaveLength(count);
  });
});

describe('/setting', () => {
  it('saved function keys make the sale screen reload its keys once', async () => {
    await start('/sales');
    const loads = () => bridge.callsOf('initialize.App.LoadHotKey').length;
    await shell.router.push('/setting?current=hotkey');
    await flushPromises();
    const before = loads();
    const input = $('.hotkey-row[data-func="min"] .hotkey-input');
    keyOn(input, 'F4');
    expect(shell.router.currentRoute.value.path).toBe('/setting');
    keyOn(input, 'F7');
    $('.action-save').click();
    await flushPromises();
    expect(bridge.callsOf('initialize.App.SaveHotKey')[0].args[0].map((f) => [f.FuncId, f.HotKey])).toEqual([['min', 'F7']]);
    expect(localStorage.getItem('hotkeyIsupdate')).toBe('true');
    await shell.router.push('/sales');
    await flushPromises();
    expect(loads()).toBe(before + 1);
    await shell.router.push('/test');
    await shell.router.push('/sales');
    await flushPromises();
    expect(loads()).toBe(before + 1);
    expect(localStorage.getItem('hotkeyIsupdate')).toBeNull();
  });

  it('a POS switch is saved as "1" and the drawer test sends the edited command', async () => {
    await start('/setting');
    $('[data-field="random_num"] .el-switch').click();
    await flushPromises();
    $('.action-save').click();
    await flushPromises();
    const rows = bridge.callsOf('initialize.App.SavePosParam')[0].args[0];
    expect(rows.find((r) => r.SysVarId === 'random_num')).toEqual({ SysVarId: 'random_num', SysVarValue: '1', IsChanged: true });

    $('[data-section="print"]').click();
    await flushPromises();
    $('[data-tab="drawer"]').click();
    await flushPromises();
    const ord = $('[data-field="drawer_ord"] input');
    expect(ord.value).toBe('27,112,0,50,50');
    ord.value = '27,112,0,60,60';
    ord.dispatchEvent(new Event('input'));
    $('.action-drawer').click();
    await flushPromises();
    const req = bridge.callsOf('initialize.App.TestCashBox')[0].args[0];
    expect(req.setting.find((r) => r.SysVarId === 'drawer_ord').SysVarValue).toBe('27,112,0,60,60');
  });
});

describe('/setting resets and downloads', () => {
  it('the drawer reset puts the standard command back', async () => {
    await start('/setting?current=print&TabCurrentId=drawer');
    const ord = $('[data-field="drawer_ord"] input');
    expect(ord.value).toBe('27,112,0,50,50');
    $('.action-reset').click();
    await flushPromises();
    expect($('[data-field="drawer_ord"] input').value).toBe('27,112,0,128,128');
  });

  it('a downloaded QR picture is shown by its path', async () => {
    let qr = '';
    await start('/setting?current=device', {
      'initialize.App.DownloadQr': () => {
        qr = '\\resource\\0_5123.jpg';
        return ok(null, '下载二维码成功');
      },
      'initialize.App.GetPosParams': (ids) =>
        ok(ids.map((id) => ({ SysVarId: id, SysVarValue: id === 'qr_code' ? qr : '2' }))),
    });
    $('.qr-download').click();
    await flushPromises();
    expect(notices()).toContain('下载二维码成功');
    expect($('[data-field="qr_code"] .field-text').textContent).toBe('\\resource\\0_5123.jpg');
  });
});

describe('/setting scale driver', () => {
  it('"下载秤组件" asks for the driver of the PC scale as edited, present or not', async () => {
    await start('/setting?current=scale&TabCurrentId=pcscale', {
      'initialize.App.LoadScaleParam': () =>
        ok({ PCList: ['NONE', '耐克斯ADS-A', '辉宏HR31、HR33系列PC秤'], ScaleList: [], PortList: [], Params: [{ SysVarId: 'pc_scalestype', SysVarValue: '耐克斯ADS-A' }] }),
      'initialize.App.BalDownloadDll': () => ok(),
    });
    const model = $('[data-field="pc_scalestype"] select');
    expect(model.value).toBe('耐克斯ADS-A');
    model.value = '辉宏HR31、HR33系列PC秤';
    model.dispatchEvent(new Event('change'));
    await flushPromises();
    $('.action-download').click();
    await flushPromises();
    expect(bridge.callsOf('initialize.App.BalDownloadDll').map((c) => c.args)).toEqual([['辉宏HR31、HR33系列PC秤', '1']]);
  });
});

describe('/settingmore', () => {
  it('shows each stored value under its id whatever its case, and "未设置" where the till holds none', async () => {
    await start('/settingmore', {
      'initialize.App.LoadPosParam': () => ok([{ SysVarId: 'GD_MaxNumber', SysVarValue: '5' }, { SysVarId: 'ttsspeed', SysVarValue: '' }]),
    });
    const input = (id) => $(`[data-field="${id}"] .more-input`);
    expect(input('gd_maxnumber').value).toBe('5');
    for (const id of ['ttsspeed', 'goods_account', 'allpayway']) {
      expect(input(id).value).toBe('');
      expect(input(id).placeholder).toBe('未设置');
    }
  });

  it('"重置" takes the back office defaults and shows them', async () => {
    let value = '0';
    await start('/settingmore', {
      'initialize.App.LoadPosParam': () => ok([{ SysVarId: 'sum_item', SysVarValue: value }]),
      'initialize.App.DefaultPosParam': () => {
        value = '1';
        return ok([{ SysVarId: 'sum_item', SysVarValue: '1' }]);
      },
    });
    expect($('[data-field="sum_item"] .el-switch').classList.contains('is-checked')).toBe(false);
    $('.more-reset').click();
    await flushPromises();
    expect(notices()).toContain('重置成功');
    expect($('[data-field="sum_item"] .el-switch').classList.contains('is-checked')).toBe(true);
  });
});

describe('the sale screen', () => {
  it('"opensetting" opens the settings, which go back to the sale screen', async () => {
    await start('/sales');
    bridge.fire('CallFunc', { FuncId: 'opensetting', CallBackName: '', Data: '' });
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/setting'));
    pressKey('Escape');
    await flushPromises();
    expect(shell.router.currentRoute.value.path).toBe('/sales');
  });

  it('"navigation" shows the side bar and keeps the choice', async () => {
    await start('/sales');
    const shown = useSalesStore().showLeftbar;
    bridge.fire('CallFunc', { FuncId: 'navigation', CallBackName: '', Data: '' });
    await flushPromises();
    expect(useSalesStore().showLeftbar).toBe(!shown);
    expect(bridge.callsOf('initialize.App.SavePosParam')[0].args[0]).toEqual([
      { SysVarId: 'navigation', SysVarValue: shown ? '0' : '1', IsChanged: true },
    ]);
  });

  it('"openhelp" opens the key help', async () => {
    await start('/sales');
    bridge.fire('CallFunc', { FuncId: 'openhelp', CallBackName: '', Data: '' });
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/help'));
  });
});
