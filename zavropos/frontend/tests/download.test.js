// The "/download" page with a fake program sending "Trans" records: the percentage and caption,
// one line per step code, the end of the exchange, and the Esc rule.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyTrans, emptyProgress, progressPercent, splitMessage } from '@/shell/transProgress.js';
import { flushPromises, installFakeBridge, mountShell, pressKey, readyTill } from './helpers.js';

describe('progress records', () => {
  it.each([
    [{ Count: 24, Current: 0 }, 0],
    [{ Count: 24, Current: 6 }, 25],
    [{ Count: 3, Current: 2 }, 66],
    [{ Count: 24, Current: 24 }, 100],
    [{ Count: 0, Current: 0 }, 0],
    [{ Count: 5, Current: 9 }, 100],
    [{}, 0],
  ])('%j is %i per cent', (rec, want) => {
    expect(progressPercent(rec)).toBe(want);
  });

  it.each([
    ['下载商品档案信息 完成', { name: '下载商品档案信息', status: '完成' }],
    ['下载商品档案信息 失败 网络错误', { name: '下载商品档案信息', status: '失败 网络错误' }],
    ['开始', { name: '开始', status: '' }],
  ])('message %s splits at its first blank', (msg, want) => {
    expect(splitMessage(msg)).toEqual(want);
  });

  it('a line per item code, replaced by later records of the code; a start record begins anew', () => {
    let s = emptyProgress();
    const recs = [
      { TransType: '1', ExecCode: '1', Count: 0, Current: 0, ItemCode: '', Msg: '', CanClose: true },
      { TransType: '1', ExecCode: '3', Count: 24, Current: 0, ItemCode: 'GetZipCashierInfo', Msg: '下载收银员 开始' },
      { TransType: '1', ExecCode: '3', Count: 24, Current: 0, ItemCode: 'GetZipSysParam', Msg: '下载设置 开始' },
      { TransType: '1', ExecCode: '5', Count: 24, Current: 1, ItemCode: 'GetZipCashierInfo', Msg: '下载收银员 完成' },
      { TransType: '1', ExecCode: '5', Count: 24, Current: 2, ItemCode: 'GetZipSysParam', Msg: '下载设置 失败', MsgType: '1' },
    ];
    for (const r of recs) s = applyTrans(s, r);
    expect(s.percent).toBe(8);
    expect(s.caption).toBe('数据下载中');
    expect(s.lines.map((l) => [l.name, l.status, l.error])).toEqual([
      ['下载收银员', '完成', false],
      ['下载设置', '失败', true],
    ]);
    expect(s.canClose).toBe(false);
    s = applyTrans(s, { TransType: '2', ExecCode: '1', Count: 3, Current: 0, Msg: '' });
    expect(s.lines).toEqual([]);
    expect(s.caption).toBe('数据上传中');
  });
});

describe('the page', () => {
  let bridge;
  let shell;

  beforeEach(() => {
    localStorage.clear();
  });
  afterEach(() => {
    shell?.wrapper.unmount();
    shell = null;
    document.body.innerHTML = '';
  });

  async function trans(Data) {
    bridge.fire('CallCommonFunc', { FuncId: 'Trans', CallBackName: '', Data });
    await flushPromises();
  }
  const path = () => shell.router.currentRoute.value.path;
  const lines = () =>
    [...document.querySelectorAll('.download-lines li')].map((li) => [
      li.querySelector('.line-name').textContent,
      li.querySelector('.line-status').textContent,
    ]);

  async function startExchange(canClose) {
    bridge = installFakeBridge(readyTill());
    shell = await mountShell('/help');
    await trans({ TransType: '1', ExecCode: '1', Count: 0, Current: 0, Msg: '', CanClose: canClose });
    await vi.waitFor(() => expect(path()).toBe('/download'));
    await flushPromises();
  }

  it('shows the steps as they come and goes back when the exchange ends', async () => {
    await startExchange(true);
    expect(document.querySelector('.download-caption').textContent).toBe('数据下载中');
    // The start record counts no steps: 0 %, not a division by zero.
    expect(document.querySelector('.el-progress__text').textContent.trim()).toBe('0%');
    await trans({ TransType: '1', ExecCode: '3', Count: 4, Current: 0, ItemCode: 'A', Msg: '下载机构信息 开始' });
    await trans({ TransType: '1', ExecCode: '5', Count: 4, Current: 1, ItemCode: 'A', Msg: '下载机构信息 完成' });
    await trans({ TransType: '1', ExecCode: '5', Count: 4, Current: 2, ItemCode: 'B', Msg: '下载付款方式 完成' });
    expect(lines()).toEqual([
      ['下载机构信息', '完成'],
      ['下载付款方式', '完成'],
    ]);
    expect(document.querySelector('.el-progress__text').textContent.trim()).toBe('50%');
    await trans({ TransType: '1', ExecCode: '2', Count: 4, Current: 4, Msg: '', CanClose: true });
    await vi.waitFor(() => expect(path()).toBe('/help'));
  });

  it('Esc goes back only while the record allows closing', async () => {
    await startExchange(false);
    await trans({ TransType: '1', ExecCode: '3', Count: 4, Current: 0, ItemCode: 'A', Msg: 'x 开始', CanClose: false });
    pressKey('Escape');
    await flushPromises();
    expect(path()).toBe('/download');
    await trans({ TransType: '1', ExecCode: '3', Count: 4, Current: 1, ItemCode: 'A', Msg: 'x 完成', CanClose: true });
    pressKey('Escape');
    await vi.waitFor(() => expect(path()).toBe('/help'));
  });

  it('records arriving together are each counted', async () => {
    await startExchange(true);
    for (const code of ['A', 'B', 'C']) {
      bridge.fire('CallCommonFunc', {
        FuncId: 'Trans', CallBackName: '', Data: { TransType: '1', ExecCode: '5', Count: 3, Current: 1, ItemCode: code, Msg: `${code} 完成` },
      });
    }
    await flushPromises();
    expect(lines().map((l) => l[0])).toEqual(['A', 'B', 'C']);
  });
});
