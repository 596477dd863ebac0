// The sale screen's pure rules: number texts, the bill record, line moves, keys, the line
// editor's checks and record, the item choice and the till parameters.
import { describe, expect, it } from 'vitest';
import {
  billOf,
  billQtyPoint,
  choiceItems,
  discountText,
  editorChecks,
  editorRecord,
  fixed,
  keyHasFunction,
  modeLabel,
  movedIndex,
  openEditor,
  paramMap,
  priceText,
  scrollTarget,
  touchColumns,
} from '@/shell/saleScreen.js';
import { goodsDetail, row, saleUIData } from './saleFixtures.js';

describe('number texts', () => {
  it.each([
    [fixed, [12.5, 2], '12.50'],
    [fixed, [-0.001, 2], '0.00'],
    [fixed, [0.125, 3], '0.125'],
    [fixed, ['abc', 2], '0.00'],
    [fixed, [3, 9], '3.000000'],
    [priceText, [2], '2.00'],
    [priceText, [27.0614], '27.0614'],
    [priceText, [3.125], '3.125'],
    [discountText, [0], ''],
    [discountText, [0.85], '85%'],
    [discountText, [1], ''],
  ])('%o %j is %j', (fn, args, want) => {
    expect(fn(...args)).toBe(want);
  });
});

describe('the bill record', () => {
  it('reads a SaleUIData record, dropping entries that are no records', () => {
    const bill = billOf({ SaleList: [row('1', 'a', 2, 1.5), null, 'x', { itemNo: 7 }], RowIndex: 0, TotalAmt: '3', TotalQty: 2, CurSaleWay: 'A' });
    expect(bill.SaleList).toHaveLength(2);
    expect(bill.SaleList[1]).toMatchObject({ itemNo: '7', saleQnty: 0, posSaleNumPoint: 2 });
    expect(bill.TotalAmt).toBe(3);
  });

  it.each([['text'], [null], [[1, 2]], [42]])('%j is no bill', (data) => {
    expect(billOf(data)).toBeNull();
  });

  it.each([
    // [bill, training, label]
    [{ CurSaleWay: 'A' }, false, ''],
    [{ CurSaleWay: 'A' }, true, '培训模式'],
    [{ CurSaleWay: 'B' }, true, '退货'],
    [{}, false, ''],
  ])('%j in training %s is labelled %j', (data, training, want) => {
    expect(modeLabel(billOf({ SaleList: [], ...data }), training)).toBe(want);
  });

  it('the bill quantity uses the most decimals of its lines', () => {
    expect(billQtyPoint(billOf(saleUIData([row('1', 'a', 1, 1), row('2', 'b', 0.125, 1, { posSaleNumPoint: 3 })])))).toBe(3);
    expect(billQtyPoint(billOf(saleUIData([])))).toBe(2);
  });

  it.each([
    // [quantities, RowIndex, the line scrolled to]
    [[1, 1, 1], 0, 2],
    [[1, 3, 1], 1, 1],
    [[], -1, -1],
  ])('quantities %j at row %i scroll to %i', (qtys, rowIndex, want) => {
    const bill = billOf(saleUIData(qtys.map((q, i) => row(String(i), 'x', q, 1)), { RowIndex: rowIndex }));
    expect(scrollTarget(bill)).toBe(want);
  });

  it.each([
    // [lines, current, key, next]
    [3, 2, 'ArrowUp', 1],
    [3, 0, 'ArrowUp', 0],
    [3, 2, 'ArrowDown', 2],
    [3, -1, 'ArrowDown', 0],
    [3, -1, 'ArrowUp', 2],
    [0, -1, 'ArrowDown', -1],
  ])('%i lines at %i: %s goes to %i', (n, current, key, want) => {
    const bill = billOf(saleUIData(Array.from({ length: n }, (_, i) => row(String(i), 'x', 1, 1))));
    expect(movedIndex(bill, current, key)).toBe(want);
  });
});

describe('keys', () => {
  const funcs = [{ FuncId: 'plu', HotKey: 'Enter' }, { FuncId: 'can', HotKey: 'u' }, { FuncId: 'x', HotKey: '' }];
  const goods = [{ ItemNo: '1', PluKey: '5' }, { ItemNo: '2', PluKey: '' }];
  it.each([
    ['Enter', true],
    ['u', true],
    ['U', false],
    ['5', true],
    ['6', false],
    ['', false],
    ['F9', false],
  ])('%j has a function: %s', (key, want) => {
    expect(keyHasFunction(key, funcs, goods)).toBe(want);
  });
});

describe('line editor', () => {
  const edit = (funcId, data, values = {}) => {
    const st = openEditor({ FuncId: funcId, CallBackName: 'CallBack1', Data: goodsDetail(data) });
    Object.assign(st.values, values);
    return st;
  };

  it.each([
    // [function, payload changes, edited values, checks asked]
    ['num', {}, { number: '3' }, ['number']],
    ['num', {}, { number: '2.00' }, []],
    ['prc', {}, { price: '1.5', discount: '90' }, ['price', 'discount']],
    ['amt', {}, { amount: '5', number: '1' }, ['number', 'amount']],
    ['amt', {}, { price: '9' }, []],
    ['dct', {}, { sale_man: '01' }, []],
    ['num', { source: 'plu' }, { number: '3', price: '4' }, []],
  ])('%s %j with %j asks %j', (funcId, data, values, fields) => {
    expect(editorChecks(edit(funcId, data, values)).map((c) => c.field)).toEqual(fields);
  });

  it('the record carries every field; an amount entry marks price_type 1', () => {
    expect(editorRecord(edit('amt', {}, { amount: '7.5', sale_man: '01' }))).toEqual({
      number: 2, price: 7.5, discount: 0, sale_man: '01', number_type: 0, price_type: 1, dialog_result: 'OK',
    });
    expect(editorRecord(edit('num', {}, { number: '' }))).toMatchObject({ number: 0, price: 2, price_type: 0 });
  });

  it('quantity input follows the allowed decimals', () => {
    expect(edit('num', { posSaleNumPoint: 0 }).qtyKind).toBe('number');
    expect(edit('num', { posSaleNumPoint: 3 }).qtyKind).toBe('decimal_3');
    expect(edit('num', {}).qtyKind).toBe('decimal_2');
  });
});

describe('item choice and parameters', () => {
  it('items without a number are left out', () => {
    expect(choiceItems({ Items: [{ item_no: ' ' }, { item_no: '1', item_name: 'a', sale_price: '2.5' }, 3] })).toEqual([
      { itemNo: '1', itemName: 'a', itemSize: '', unitNo: '', salePrice: 2.5 },
    ]);
    expect(choiceItems('x')).toEqual([]);
  });

  it('parameter rows become a map; the touch columns fall back to 5', () => {
    expect(paramMap([{ SysVarId: 'TouchMode', SysVarValue: 1 }, { SysVarId: 3 }, null])).toEqual({ touchmode: '1' });
    expect([touchColumns('7'), touchColumns(''), touchColumns('0'), touchColumns('x'), touchColumns(undefined)]).toEqual([7, 5, 5, 5, 5]);
  });
});
