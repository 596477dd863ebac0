// Keys and buttons to function-key calls: the busy rule, the lookup of the function by hot key
// or PLU key, the marks of "tot", "giv" and "can", and the call record sent.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { useSalesStore } from '@/stores/sales.js';
import { BUSY_TEXT, createKeyMapper } from '@/shell/keyMapper.js';

const saleKeys = [
  { FuncId: 'tot', HotKey: 'Enter', Code: '' },
  { FuncId: 'num', HotKey: 'F2', Code: 'n1' },
  { FuncId: 'can', HotKey: 'Delete', Code: '' },
  { FuncId: 'giv', HotKey: 'F9', Code: '' },
  { FuncId: 'upper', HotKey: 'A', Code: '' },
];
const payKeys = [{ FuncId: 'RMB', HotKey: 'Enter', Code: '01' }];

function setup({ pay = false, result = { code: 200, msg: 'success', data: [] } } = {}) {
  setActivePinia(createPinia());
  const sales = useSalesStore();
  sales.saleFuncList = saleKeys;
  sales.payFuncList = payKeys;
  sales.goodsList = [{ ItemNo: '690001', PluKey: '1' }, { ItemNo: '690002', PluKey: '' }];
  const notice = vi.fn();
  const invoke = vi.fn(async () => result);
  const mapper = createKeyMapper({ sales, onPayScreen: () => pay, notice, invoke });
  return { sales, notice, invoke, mapper };
}

describe('key mapper', () => {
  beforeEach(() => localStorage.clear());

  it.each([
    // [key, opts, pay screen, method, expected record]
    ['F2', {}, false, 'sale.Sale.CallKeyFunc', { FuncId: 'num', Input: '', Code: 'n1', LastKey: 'f2' }],
    ['Enter', { Input: '12' }, false, 'sale.Sale.CallKeyFunc', { FuncId: 'tot', Input: '12', Code: '', LastKey: 'enter' }],
    ['1', {}, false, 'sale.Sale.CallKeyFunc', { FuncId: 'plu', Input: '690001', Code: '', LastKey: '1' }],
    ['Enter', { Input: '50', InputSpace: '50' }, true, 'pay.Pay.CallKeyFunc',
      { FuncId: 'RMB', Input: '50', Code: '01', LastKey: 'enter', InputSpace: '50' }],
    ['', { FuncId: 'vip', type: 'click', Code: 'c9' }, false, 'sale.Sale.CallKeyFunc',
      { FuncId: 'vip', Input: '', Code: 'c9', LastKey: '' }],
    ['F5', { FuncId: 'itq', Input: '苹果' }, false, 'sale.Sale.CallKeyFunc',
      { FuncId: 'itq', Input: '苹果', Code: '', LastKey: 'f5' }],
  ])('key %j %j (pay %s) calls %s', async (key, opts, pay, method, record) => {
    const { invoke, mapper } = setup({ pay });
    await mapper.runKey(key, opts);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith(method, record);
  });

  it.each([
    ['a key of one letter keeps its case: "A" is not the hot key "A" lower-cased', 'A'],
    ['a key bound to nothing', 'F12'],
    ['a PLU key that is empty matches nothing', ''],
  ])('%s', async (_n, key) => {
    const { invoke, mapper } = setup();
    expect(await mapper.runKey(key)).toBeUndefined();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('a second key while a call runs shows "程序处理中，请稍后" and calls nothing', async () => {
    const { sales, notice } = setup();
    let release;
    const invoke = vi.fn(() => new Promise((r) => (release = r)));
    const mapper = createKeyMapper({ sales, onPayScreen: () => false, notice, invoke });
    expect(mapper.busy.value).toBe(false);
    const first = mapper.runKey('F2');
    expect(mapper.busy.value).toBe(true);
    expect(await mapper.runKey('F2')).toBeUndefined();
    expect(notice).toHaveBeenCalledWith(BUSY_TEXT, expect.anything());
    expect(invoke).toHaveBeenCalledTimes(1);
    release({ code: 200, msg: 'success' });
    await first;
    expect(mapper.busy.value).toBe(false);
    const third = mapper.runKey('F2');
    expect(invoke).toHaveBeenCalledTimes(2);
    release({ code: 200, msg: 'success' });
    await third;
  });

  it('a one-letter key matches a hot key written in capitals', async () => {
    const { invoke, mapper } = setup();
    await mapper.runKey('a');
    expect(invoke).toHaveBeenCalledWith('sale.Sale.CallKeyFunc', { FuncId: 'upper', Input: '', Code: '', LastKey: 'a' });
  });

  it('a failed call frees the keys again', async () => {
    const { sales, notice } = setup();
    const invoke = vi.fn(async () => {
      throw new Error('unknown method');
    });
    const mapper = createKeyMapper({ sales, onPayScreen: () => false, notice, invoke });
    await mapper.runKey('F2');
    expect(notice).toHaveBeenCalledWith('unknown method');
    expect(mapper.isBusy()).toBe(false);
  });

  it.each([
    [{ code: 400, msg: '商品不存在!' }, ['商品不存在!']],
    [{ code: 400, msg: '' }, []],
    [{ code: 200, msg: 'success' }, []],
  ])('result %j shows %j', async (result, shown) => {
    const { notice, mapper } = setup({ result });
    expect(await mapper.runKey('F2')).toEqual(result);
    expect(notice.mock.calls.map((c) => c[0])).toEqual(shown);
  });

  it('"tot" goes on to payment unless an online payment is shown; "giv" and "can" mark the line', async () => {
    const { sales, mapper } = setup();
    sales.mobilePayInfo.isShow = true;
    await mapper.runKey('Enter');
    expect(sales.totKey.isToPay).toBe(false);
    sales.mobilePayInfo.isShow = false;
    await mapper.runKey('Enter');
    expect(sales.totKey.isToPay).toBe(true);
    await mapper.runKey('F9');
    expect(sales.lineOperation).toBe('giv');
    await mapper.runKey('Delete');
    expect(sales.lineOperation).toBe('can');
  });
});
