import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import BatchChooser from '@/components/sale/BatchChooser.vue';
import { batchAnswer, batchCancel, batchQuery, batchRows, serialAnswer, serialCancel, serialItem } from '@/shell/itemDialogs.js';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { flushPromises, installFakeBridge, mountShell, openForCall, pressKey, readyTill, screenDouble, waitingCall } from './helpers.js';

describe('the records of the serial-number page and the batch dialog', () => {
  it('answers a typed serial number trimmed, and nothing for blanks', () => {
    expect(serialAnswer(' A100 ')).toEqual({ Code: 200, Msg: '序列号', Data: { DialogResult: 'OK', ItemSn: 'A100' } });
    expect(serialAnswer('  ')).toBeNull();
    expect(serialCancel().Data).toEqual({ DialogResult: 'Cancel', ItemSn: '' });
    expect(serialItem({ ItemNo: '300001', ItemName: '序列号手机' })).toEqual({ itemNo: '300001', itemName: '序列号手机' });
    expect(serialItem(null)).toEqual({ itemNo: '', itemName: '' });
  });

  it('keeps only batches with a number and answers one with its dates', () => {
    const rows = batchRows([
      { item_barcode: 'B1', produce_date: '2026-01-01', valid_date: '2027-01-01 00:00:00', stock_qty: 5 },
      { item_barcode: '' },
      'junk',
      { item_barcode: 'B&1=2', stock_qty: 'x' },
    ]);
    expect(rows.map((r) => r.itemBarcode)).toEqual(['B1', 'B&1=2']);
    expect(rows[1].stockQty).toBe(0);
    expect(batchRows(null)).toEqual([]);
    expect(batchAnswer(rows[0]).Data).toEqual({
      DialogResult: 'OK',
      item_barcode: 'B1',
      produce_date: '2026-01-01',
      valid_date: '2027-01-01 00:00:00',
    });
    expect(batchCancel().Data.DialogResult).toBe('Cancel');
    expect(batchQuery(' B2 ')).toEqual({ itemBarCode: 'B2', chkEmpty: false, chkValid: false });
  });
});

describe('the sale screen hands the serial number and the batch to their dialogs', () => {
  const screen = (overrides) => screenDouble(['openSerialNumber', 'openBatch'], overrides);

  it.each([
    ['SetItemSn', 'openSerialNumber'],
    ['pcxg', 'openBatch'],
  ])('%s opens its dialog while the screen is free', (funcId, opener) => {
    installFakeBridge();
    const s = screen();
    const rec = waitingCall(funcId, '');
    createSaleCalls(s)[funcId](rec);
    expect(s[opener]).toHaveBeenCalledWith(rec);
  });

  it.each([
    [true, true],
    [false, false],
    ['true', true],
  ])('stq with %s opens the stock query limited to the branch: %s', (data, limited) => {
    installFakeBridge();
    const s = screen({ openStock: vi.fn() });
    createSaleCalls(s).stq(waitingCall('stq', data, ''));
    expect(s.openStock).toHaveBeenCalledWith(limited);
  });

  it.each([
    ['苹果', '苹果'],
    ['', ''],
    [null, ''],
  ])('itq with %s opens the goods query with the keyword %s', (data, keyword) => {
    installFakeBridge();
    const s = screen({ openSearch: vi.fn() });
    createSaleCalls(s).itq(waitingCall('itq', data, ''));
    expect(s.openSearch).toHaveBeenCalledWith(keyword);
  });

  it.each([
    ['SetItemSn', { DialogResult: 'Cancel', ItemSn: '' }],
    ['pcxg', { DialogResult: 'Cancel', item_barcode: '', produce_date: '', valid_date: '' }],
  ])('%s is answered a cancel at once while another dialog is open', async (funcId, data) => {
    const bridge = installFakeBridge();
    const rec = waitingCall(funcId, '');
    createSaleCalls(screen({ dialogOpen: () => true }))[funcId](rec);
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toHaveLength(1);
    expect(bridge.answers(rec.CallBackName)[0]).toMatchObject({ Code: 200, Data: data });
  });
});

describe('the serial-number page', () => {
  let bridge;
  let shell;
  let rec;
  beforeEach(async () => {
    bridge = installFakeBridge(readyTill());
    rec = waitingCall('SetItemSn', { ItemNo: '300001', ItemName: '序列号手机' });
    shell = await openForCall('/serialnumber', rec);
  });
  afterEach(() => shell.wrapper.unmount());

  it('shows the item and answers the number with Enter', async () => {
    expect(shell.wrapper.find('.serial-item').text()).toContain('序列号手机');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    await shell.wrapper.find('.serial-field').setValue('SN-0001');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '序列号', Data: { DialogResult: 'OK', ItemSn: 'SN-0001' } }]);
  });

  it('answers a cancel once with Esc', async () => {
    pressKey('Escape');
    await flushPromises();
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).not.toBe('/serialnumber'));
    expect(bridge.answers(rec.CallBackName)).toEqual([serialCancel()]);
  });
});

describe('the batch dialog', () => {
  let bridge;
  const batches = [
    { item_barcode: 'B1', produce_date: '2026-01-01', valid_date: '2027-01-01', stock_qty: 5 },
    { item_barcode: 'B2', produce_date: '2026-02-01', valid_date: '2027-02-01', stock_qty: 3 },
  ];
  beforeEach(() => {
    bridge = installFakeBridge({
      'sale.Sale.ItemBarCodeModQuery': (req) => ({
        code: 200,
        msg: 'success',
        data: req.itemBarCode ? batches.filter((b) => b.item_barcode === req.itemBarCode) : batches,
      }),
    });
  });

  it('lists the batches, searches a typed number and chooses with Enter', async () => {
    const w = mount(BatchChooser);
    await flushPromises();
    expect(w.findAll('.batch-row').map((r) => r.attributes('data-batch'))).toEqual(['B1', 'B2']);
    w.vm.key({ key: 'ArrowDown' });
    w.vm.key({ key: 'Enter' });
    expect(w.emitted('choose')[0][0].itemBarcode).toBe('B2');
    await w.find('.batch-search').setValue('B1');
    w.vm.key({ key: 'Enter' });
    await flushPromises();
    expect(bridge.callsOf('sale.Sale.ItemBarCodeModQuery').at(-1).args).toEqual([{ itemBarCode: 'B1', chkEmpty: false, chkValid: false }]);
    expect(w.findAll('.batch-row')).toHaveLength(1);
    w.vm.key({ key: 'Enter' });
    expect(w.emitted('choose')[1][0].itemBarcode).toBe('B1');
    w.vm.key({ key: 'Escape' });
    expect(w.emitted('cancel')).toHaveLength(1);
    w.unmount();
  });
});

describe('the sale screen opens them for the sale core', () => {
  let bridge;
  let shell;
  const ok = (data = null) => ({ code: 200, msg: '', data });
  const batches = [
    { item_barcode: 'B1', produce_date: '2026-01-01', valid_date: '2027-01-01', stock_qty: 5 },
    { item_barcode: 'B2', produce_date: '2026-02-01', valid_date: '2027-02-01', stock_qty: 3 },
  ];
  beforeEach(async () => {
    localStorage.clear();
    bridge = installFakeBridge(
      readyTill({
        'initialize.App.GetPosParams': () => ok([]),
        'sale.Sale.InitSale': () => ok({ user_name: '张三', ClsList: [], ItemList: [], SaleFuncList: [] }),
        'sale.Sale.CallKeyFunc': () => ok(0),
        'initialize.App.LoadHotKey': () => ok({ SaleFuncList: [], PayFuncList: [] }),
        'sale.Sale.ItemBarCodeModQuery': () => ok(batches),
      }),
    );
    shell = await mountShell('/sales');
    await flushPromises();
  });
  afterEach(() => {
    shell.wrapper.unmount();
    document.body.innerHTML = '';
  });
  const rows = () => [...document.querySelectorAll('.batch-row')].map((e) => e.dataset.batch);

  it('pcxg: the batch dialog lists the batches and Enter answers the highlighted one', async () => {
    const rec = waitingCall('pcxg', '');
    bridge.fire('CallFunc', rec);
    await flushPromises();
    expect(rows()).toEqual(['B1', 'B2']);
    pressKey('ArrowDown');
    await flushPromises();
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([batchAnswer(batchRows(batches)[1])]);
    expect(document.querySelector('.batch-chooser')).toBeNull();
  });

  it('pcxg: Esc answers a cancel', async () => {
    const rec = waitingCall('pcxg', '');
    bridge.fire('CallFunc', rec);
    await flushPromises();
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([batchCancel()]);
  });

  it('SetItemSn: the serial-number page answers the number and goes back to the screen', async () => {
    const rec = waitingCall('SetItemSn', { ItemNo: '300001', ItemName: '序列号手机' });
    bridge.fire('CallFunc', rec);
    await flushPromises();
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/serialnumber'));
    await flushPromises();
    await shell.wrapper.find('.serial-field').setValue('IMEI-1');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([serialAnswer('IMEI-1')]);
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).toBe('/sales'));
  });
});
