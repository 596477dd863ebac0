// The display's page rules and its layout driven by "CallFunc" events through a fake bridge.
import { describe, expect, it, beforeEach } from 'vitest';
import { mount, flushPromises } from '@vue/test-utils';
import ElementPlus from 'element-plus';
import { setTransport } from '@bridge';
import App from '@/App.vue';
import {
  applyEvent, initialState, maskName, maskNumber, pictureList, pictureSeconds, settingsFromRows,
  advertItems, advertSpeed, billRows, builtInLogo,
} from '@/display.js';

const rows = (obj) => Object.entries(obj).map(([SysVarId, SysVarValue]) => ({ SysVarId, SysVarValue, IsChanged: false }));
const bill = (lines, extra = {}) => ({
  SellList: lines.map(([ItemNo, ItemName, ItemQty = '1.00', ItemAmt = '1.00']) => ({
    ItemNo, ItemName, ItemQty, ItemPrice: '1.00', VipPrice: '0.00', ItemAmt, ItemPicPath: '',
  })),
  VipSaleState: false, RowIndex: lines.length, TotalAmt: '2.00', VipAmt: '2.00', VipPreAmt: '0.00',
  ShowVipAmt: false, ...extra,
});

describe('page state', () => {
  it('ignores "pay" before any settings and with show_item_list off', () => {
    let s = applyEvent(initialState(), 'pay', { RecAmt: '1' });
    expect(s.pay).toBeNull();
    expect(s.view).toBe('sale');
    s = applyEvent(s, 'initparam', rows({ show_item_list: '0' }));
    s = applyEvent(s, 'pay', { RecAmt: '1' });
    expect(s.view).toBe('sale');
    s = applyEvent(s, 'initparam', rows({ show_item_list: '1' }));
    s = applyEvent(s, 'pay', { RecAmt: '1' });
    expect(s.view).toBe('pay');
  });

  it('keeps the bill at "endpay" and clears bill and member only at "endsell"', () => {
    let s = applyEvent(initialState(), 'initparam', rows({ show_item_list: '1' }));
    s = applyEvent(s, 'sale', bill([['1', '苹果']]));
    s = applyEvent(s, 'vip', { VipId: '1', VipName: '甲', VipAcc: '1' });
    s = applyEvent(s, 'pay', { RecAmt: '1' });
    s = applyEvent(s, 'endpay', '');
    expect(s.view).toBe('sale');
    expect(s.bill.SellList).toHaveLength(1);
    expect(s.vip).not.toBeNull();
    s = applyEvent(s, 'endsell', '');
    expect(s.bill).toBeNull();
    expect(s.vip).toBeNull();
  });

  it('sets the full-page flag at "fullscreen" and clears it at any other event', () => {
    let s = applyEvent(initialState(), 'fullscreen', '');
    expect(s.fullPage).toBe(true);
    s = applyEvent(s, 'vip', { VipId: '' });
    expect(s.fullPage).toBe(false);
  });

  it('takes each setting from the first row that has a value, so pos.json wins over start values', () => {
    const list = [
      { SysVarId: 'user_name', SysVarValue: '' },
      { SysVarId: 'user_name', SysVarValue: '文件商户' },
      { SysVarId: 'lock_no', SysVarValue: '' },
      { SysVarId: 'user_name', SysVarValue: '起始商户' },
    ];
    const s = settingsFromRows(list);
    expect(s.user_name).toBe('文件商户');
    expect(s.lock_no).toBe('');
    expect(Object.keys(s)).toHaveLength(19);
    expect(applyEvent(initialState(), 'initparam', []).settings).toBeNull();
  });

  it('keys rows by position, so one item on two lines gives two rows', () => {
    const r = billRows(bill([['100001', '苹果'], ['100001', '苹果']]));
    expect(r.map((x) => x.key)).toEqual([1, 2]);
    expect(billRows(null)).toEqual([]);
  });
});

describe('texts and speeds', () => {
  it.each([
    ['王小明', '王*明'], ['王明', '王*'], ['王', '王'], ['欧阳小明', '欧**明'], ['小明😀', '小明😀'], ['', ''],
  ])('masks the name %s as %s', (name, shown) => expect(maskName(name)).toBe(shown));

  it.each([
    ['13800001111', '138****1111'], ['1380000111', '1380000111'], ['138000011112', '138000011112'],
  ])('masks the number %s as %s', (n, shown) => expect(maskNumber(n)).toBe(shown));

  it('falls back to 3 and 30 seconds for speeds that are not positive numbers', () => {
    expect(pictureSeconds('abc', 3)).toBe(3);
    expect(pictureSeconds('0', 3)).toBe(3);
    expect(pictureSeconds('', 3)).toBe(3);
    expect(pictureSeconds('5', 3)).toBe(5);
    expect(pictureSeconds('0', 30)).toBe(30);
  });

  it('scrolls two advert lines side by side at the slower speed', () => {
    const items = advertItems('欢迎光临\n今日特价');
    expect(items).toEqual(['欢迎光临', '今日特价']);
    expect(advertSpeed(items)).toBe(30);
    expect(advertSpeed(advertItems('欢迎光临'))).toBe(80);
  });

  it('reads stored pictures with forward slashes from the root and keeps web addresses', () => {
    expect(pictureList('\\resource\\a.png,http://x/b.jpg, ,resource/c.png')).toEqual([
      '/resource/a.png', 'http://x/b.jpg', '/resource/c.png',
    ]);
    expect(builtInLogo({ product_type: '3', product_id: '40' })).toBe('cloud');
    expect(builtInLogo({ product_type: '1', product_id: '40' })).toBe('maker');
  });
});

describe('layout', () => {
  let fire;
  beforeEach(() => {
    setTransport({
      call: () => Promise.reject(new Error('no calls')),
      emit: () => Promise.resolve(),
      window: () => Promise.resolve(),
      subscribe(cb) {
        fire = (funcId, data) => cb('CallFunc', [{ FuncId: funcId, CallBackName: '', Data: data }]);
      },
    });
  });

  async function mounted() {
    const w = mount(App, { global: { plugins: [ElementPlus] }, attachTo: document.body });
    await flushPromises();
    return w;
  }

  it('shows the header, then the bill, "暂无数据" for an empty one, and the payment figures', async () => {
    const w = await mounted();
    expect(w.find('[data-test=header]').exists()).toBe(true);
    expect(w.find('[data-test=sales]').exists()).toBe(false);
    fire('initparam', rows({ show_item_list: '1', user_name: '商户', lock_no: 'L1' }));
    await flushPromises();
    expect(w.find('[data-test=header]').text()).toContain('ID:L1');
    fire('sale', bill([]));
    await flushPromises();
    expect(w.text()).toContain('暂无数据');
    expect(w.find('[data-test=totals]').exists()).toBe(false);
    fire('sale', bill([['100001', '苹果'], ['100001', '苹果']], { TotalAmt: '10.00' }));
    await flushPromises();
    expect(w.findAll('[data-test=row]')).toHaveLength(2);
    expect(w.find('[data-test=totals]').text()).toContain('合计：￥10.00');
    expect(w.find('.row.current').text()).toContain('2');
    fire('pay', { TotalAmt: '10.00', RecAmt: '10.00', PreAmt: '0.00', RealAmt: '10.00', OddAmt: '0.00' });
    await flushPromises();
    expect(w.find('[data-test=pay]').text()).toContain('应收：￥10.00');
    fire('endpay', '');
    await flushPromises();
    expect(w.findAll('[data-test=row]')).toHaveLength(2);
    w.unmount();
  });

  it('keeps the member box to the member, or to the picture for registering without one', async () => {
    const w = await mounted();
    fire('initparam', rows({ show_item_list: '1', show_vip: '1', qr_code: 'resource/qr.png' }));
    fire('sale', bill([['100001', '苹果']], { TotalAmt: '5.00' }));
    await flushPromises();
    const box = () => w.find('[data-test=member]');
    expect(box().text()).not.toContain('姓名');
    expect(box().find('[data-test=member-qr]').exists()).toBe(true);
    fire('vip', { VipId: '13800001111', VipName: '王小明', VipAcc: '12.00' });
    await flushPromises();
    expect(box().text()).toContain('积分：12.00');
    expect(box().find('[data-test=member-qr]').exists()).toBe(false);
    fire('initparam', rows({ show_item_list: '1', show_vip: '1', qr_code: '' }));
    fire('vip', { VipId: '', VipName: '', VipAcc: '' });
    await flushPromises();
    expect(box().exists()).toBe(false);
    w.unmount();
  });

  it('shows full-page pictures only when there are some', async () => {
    const w = await mounted();
    fire('initparam', rows({ show_item_list: '1', fullpage_advert_pic: '' }));
    fire('fullscreen', '');
    await flushPromises();
    expect(w.find('[data-test=fullpage]').exists()).toBe(false);
    fire('initparam', rows({ show_item_list: '1', fullpage_advert_pic: 'resource/a.png' }));
    fire('fullscreen', '');
    await flushPromises();
    expect(w.find('[data-test=fullpage]').exists()).toBe(true);
    w.unmount();
  });
});
