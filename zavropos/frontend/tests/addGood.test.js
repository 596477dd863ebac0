import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { classesOf, confirmAnswer, formOf, missingField, shownClasses } from '@/shell/addGood.js';
import { createSaleCalls } from '@/shell/saleCalls.js';
import { flushPromises, installFakeBridge, openForCall, pressKey, readyTill, waitingCall } from './helpers.js';

const proposal = {
  ItemNo: '6912345678901',
  ItemName: '云端可乐',
  ItemClsNo: '0201',
  SalePrice: 3.5,
  Price: 0,
  ItemCls: [
    { item_clsno: '01', item_clsname: '饮料', cls_parent: '' },
    { item_clsno: '02', item_clsname: '零食', cls_parent: '' },
    { item_clsno: '0201', item_clsname: '薯片', cls_parent: '02' },
    { item_clsno: '0202', item_clsname: '饼干', cls_parent: '02' },
  ],
};

describe('the new-item form', () => {
  it('fills the proposal, prices only above 0', () => {
    expect(formOf(proposal)).toEqual({ ItemNo: '6912345678901', ItemName: '云端可乐', SalePrice: '3.5', Price: '', ItemClsNo: '0201' });
    expect(formOf(null).ItemNo).toBe('');
  });

  it('offers the first-level classes and the chosen one, or all', () => {
    const classes = classesOf(proposal.ItemCls);
    expect(shownClasses(classes, false, '0201').map((c) => c.no)).toEqual(['01', '02', '0201']);
    expect(shownClasses(classes, true, '').map((c) => c.no)).toEqual(['01', '02', '0201', '0202']);
  });

  it.each([
    [{ ItemNo: ' ', ItemName: 'a', SalePrice: '1', Price: '', ItemClsNo: '01' }, '请先输入条码'],
    [{ ItemNo: '1', ItemName: '', SalePrice: '1', Price: '', ItemClsNo: '01' }, '请先输入品名'],
    [{ ItemNo: '1', ItemName: 'a', SalePrice: '', Price: '', ItemClsNo: '01' }, '请先输入零售价'],
    [{ ItemNo: '1', ItemName: 'a', SalePrice: 'x', Price: '', ItemClsNo: '01' }, '请先输入零售价'],
    [{ ItemNo: '1', ItemName: 'a', SalePrice: '0', Price: '', ItemClsNo: '' }, '请先选择类别！'],
  ])('refuses %j with its notice', (form, msg) => {
    expect(missingField(form).msg).toBe(msg);
  });

  it('answers the form with numbers', () => {
    expect(confirmAnswer({ ItemNo: '1', ItemName: ' a ', SalePrice: '2.5', Price: '', ItemClsNo: '01' })).toEqual({
      Code: 200,
      Msg: '新增商品档案',
      Data: { ItemNo: '1', ItemName: 'a', SalePrice: 2.5, Price: 0, ItemClsNo: '01', DialogResult: 'OK' },
    });
  });

  it('is opened by the sale call, and answered with the cancel form while a dialog is open', () => {
    const opened = [];
    let dialog = false;
    const calls = createSaleCalls({ isShown: () => true, dialogOpen: () => dialog, openAddGood: (rec) => opened.push(rec.Data.ItemNo) });
    calls.AddGoods(waitingCall('AddGoods', proposal, 'CallBack1'));
    expect(opened).toEqual(['6912345678901']);
    dialog = true;
    calls.AddGoods(waitingCall('AddGoods', proposal, 'CallBack2'));
    expect(opened.length).toBe(1);
  });
});

describe('the new-item page', () => {
  let bridge;
  let shell;
  let rec;
  beforeEach(async () => {
    bridge = installFakeBridge(readyTill());
    rec = waitingCall('AddGoods', proposal);
    shell = await openForCall('/addGood', rec);
  });
  afterEach(() => shell.wrapper.unmount());

  it('answers the completed form with Enter', async () => {
    await shell.wrapper.find('.good-price input').setValue('2');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 200, Msg: '新增商品档案', Data: { ItemNo: '6912345678901', ItemName: '云端可乐', SalePrice: 3.5, Price: 2, ItemClsNo: '0201', DialogResult: 'OK' } },
    ]);
    await vi.waitFor(() => expect(shell.router.currentRoute.value.path).not.toBe('/addGood'));
  });

  it('stays open on a missing field', async () => {
    await shell.wrapper.find('.good-name input').setValue('');
    pressKey('Enter');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    expect(shell.router.currentRoute.value.path).toBe('/addGood');
  });

  it.each([
    ['F1', '.good-no input'],
    ['F2', '.good-name input'],
    ['F3', '.good-sale-price input'],
    ['F4', '.good-price input'],
  ])('%s goes to its field', async (key, field) => {
    pressKey(key);
    await flushPromises();
    expect(document.activeElement).toBe(shell.wrapper.find(field).element);
  });

  it('starts on the sale price when the proposal names the item, and a missing field takes the focus', async () => {
    expect(document.activeElement).toBe(shell.wrapper.find('.good-sale-price input').element);
    await shell.wrapper.find('.good-name input').setValue('');
    pressKey('Enter');
    await flushPromises();
    expect(document.activeElement).toBe(shell.wrapper.find('.good-name input').element);
  });

  it('answers the cancel form with Esc', async () => {
    pressKey('Escape');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 400, Msg: '新增商品档案', Data: '' }]);
  });
});
