// Smaller parts of the shell: persisted settings, input filters, the guided tour, the placement of
// function keys, item pictures, logos and the till's identity.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, nextTick } from 'vue';
import { createPinia, setActivePinia } from 'pinia';
import { mount } from '@vue/test-utils';
import { persistPlugin, readStored } from '@/stores/persist.js';
import { useBaseStore } from '@/stores/base.js';
import { useSalesStore } from '@/stores/sales.js';
import { useThemeStore } from '@/stores/theme.js';
import { useSoftwareStore } from '@/stores/software.js';
import { filterInput } from '@/shell/inputFilter.js';
import { createGuide, FINISH, NEXT, QUIT } from '@/shell/guide.js';
import { keyPictures, payKeyAreas, saleKeyAreas } from '@/shell/funcKeys.js';
import { applyTheme } from '@/shell/theme.js';
import { isSecondBrand, lockWord, shownValue } from '@/shell/identity.js';
import ItemPicture from '@/components/ItemPicture.vue';
import AppLogo from '@/components/AppLogo.vue';

function freshPinia() {
  const pinia = createPinia();
  pinia.use(persistPlugin);
  // Plugins reach the stores of a Pinia installed in an app.
  createApp({}).use(pinia);
  setActivePinia(pinia);
  return pinia;
}

beforeEach(() => localStorage.clear());

describe('persisted settings', () => {
  it('keeps loginInfo, theme, styleType and softwareType under their keys', async () => {
    freshPinia();
    const base = useBaseStore();
    const theme = useThemeStore();
    const software = useSoftwareStore();
    base.loginInfo = { operId: '1001', operName: '张三' };
    theme.scheme = 'dark';
    theme.styleType = 'large';
    software.softwareType = 1;
    base.isLock = true;
    await nextTick();
    expect(readStored('loginInfo')).toEqual({ operId: '1001', operName: '张三' });
    expect(readStored('theme')).toBe('dark');
    expect(readStored('styleType')).toBe('large');
    expect(readStored('softwareType')).toBe(1);
    expect(Object.keys(localStorage).sort()).toEqual(['loginInfo', 'softwareType', 'styleType', 'theme']);

    freshPinia();
    expect(useBaseStore().loginInfo).toEqual({ operId: '1001', operName: '张三' });
    expect(useBaseStore().isLock).toBe(false);
    expect(useThemeStore().scheme).toBe('dark');
    expect(useSoftwareStore().isTouch).toBe(true);
  });

  it('takes hand-written entries as text and defaults the rest', () => {
    localStorage.setItem('theme', 'dark');
    localStorage.setItem('softwareType', '1');
    freshPinia();
    expect(useThemeStore().scheme).toBe('dark');
    expect(useThemeStore().styleType).toBe('default');
    expect(useSoftwareStore().softwareType).toBe(1);
  });

  it('applies the scheme and size as classes of the root element', () => {
    applyTheme('dark', 'large');
    expect([...document.documentElement.classList]).toEqual(expect.arrayContaining(['dark', 'size-large']));
    applyTheme('default', 'default');
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(document.documentElement.classList.contains('default')).toBe(true);
  });
});

describe('input filters', () => {
  it.each([
    ['number', '12a3.4-', '1234'],
    ['time', '12:30', '1230'],
    ['decimal', '1.2.3x4', '1.234'],
    ['decimal_2', '12.345', '12.34'],
    ['decimal_2_pay', '-0.129', '0.12'],
    ['decimal_3', '1.23456', '1.234'],
    ['decimal_2_negative', '-12.345', '-12.34'],
    ['decimal_2_negative', '1-2', '12'],
    ['forbidChinese', 'ab中文12，x', 'ab12x'],
    ['unknown', '任意', '任意'],
  ])('%s: %s becomes %s', (kind, value, out) => {
    expect(filterInput(kind, value)).toBe(out);
  });

  it('customize keeps what the field pattern allows', () => {
    expect(filterInput('customize', 'AB-12_c', /[A-Z0-9]/g)).toBe('AB12');
    expect(filterInput('customize', 'AB-12')).toBe('AB-12');
  });
});

describe('guided tour', () => {
  function tour(needPage) {
    freshPinia();
    const base = useBaseStore();
    const sales = useSalesStore();
    base.newUserInfo.needPage = [...needPage];
    return { base, sales, guide: createGuide(base, sales) };
  }

  it.each([
    [['GuidePay', 'GuideCRD'], 3, [NEXT, QUIT], '点击查看整单议价、整单折扣'],
    [['GuidePay'], 2, [NEXT, QUIT], '点击查看整单议价、整单折扣'],
    [['GuideCRD'], 1, [QUIT], '其它支付接口扫码（如银行接口）'],
  ])('payment screen with %j: %d steps', (needPage, count, buttons, first) => {
    const { base, guide } = tour(needPage);
    expect(guide.start('pay')).toBe(true);
    expect(guide.steps()).toHaveLength(count);
    expect(base.newUserInfo.buttons).toEqual(buttons);
    expect(guide.text()).toBe(first);
  });

  it('the sale screen tour opens and closes the side bar, shows a sample total, then restores it', () => {
    const { base, sales, guide } = tour(['GuideSale', 'GuidePay']);
    const finished = vi.fn();
    sales.totalNum = 2;
    sales.totalPrice = 9.5;
    expect(guide.start('sales', { onFinish: finished })).toBe(true);
    guide.key('Enter');
    expect(sales.showLeftbar).toBe(true);
    guide.key('Enter');
    expect(sales.showLeftbar).toBe(false);
    expect([sales.showInitCalc, sales.totalNum, sales.totalPrice]).toEqual([true, 8, 88.8]);
    expect(base.newUserInfo.buttons).toEqual([FINISH, QUIT]);
    expect(`${base.newUserInfo.step + 1} / ${guide.steps().length}`).toBe('3 / 3');
    guide.key('Enter');
    expect(base.newUserInfo.show).toBe(false);
    expect(base.newUserInfo.needPage).toEqual(['GuidePay']);
    expect([sales.showInitCalc, sales.totalNum, sales.totalPrice]).toEqual([false, 2, 9.5]);
    expect(finished).toHaveBeenCalledTimes(1);
  });

  it('a code typed or scanned under the tour keeps its Enter; Enter on an empty input steps on', () => {
    const { base, guide } = tour(['GuideSale']);
    guide.start('sales');
    for (const digit of '6900000000001') expect(guide.key(digit, '')).toBe(false);
    expect(guide.key('Enter', '6900000000001')).toBe(false);
    expect(guide.key('NumpadEnter', '1')).toBe(false);
    expect(base.newUserInfo.step).toBe(0);
    expect(guide.key('Enter', '')).toBe(true);
    expect(base.newUserInfo.step).toBe(1);
  });

  it('Right then Enter quits; Esc quits; a page without pending ids shows nothing', () => {
    const { base, guide } = tour(['GuideOther', 'GuidePay', 'GuideCRD']);
    guide.start('menus');
    guide.key('ArrowRight');
    guide.key('ArrowRight');
    expect(base.newUserInfo.defaultBtn).toBe(1);
    guide.key('Enter');
    expect(base.newUserInfo.show).toBe(false);
    expect(base.newUserInfo.needPage).toEqual(['GuidePay', 'GuideCRD']);
    guide.start('pay');
    guide.key('Escape');
    expect(base.newUserInfo.needPage).toEqual([]);
    expect(guide.start('sales')).toBe(false);
  });
});

describe('function-key placement', () => {
  const keys = [
    { FuncId: 'tot', Location: '3', FuncIndex: 1, IsVisible: true, FuncGroup: '' },
    { FuncId: 'tot2', Location: '3', FuncIndex: 2, IsVisible: true, FuncGroup: '' },
    { FuncId: 'qt', Location: '1', FuncIndex: 9, IsVisible: true, FuncGroup: 'g1' },
    { FuncId: 'num', Location: '1|4', FuncIndex: 3, IsVisible: true, FuncGroup: 'g1' },
    { FuncId: 'hidden', Location: '1', FuncIndex: 1, IsVisible: false, FuncGroup: 'g1' },
    { FuncId: 'grp', Location: '7', FuncIndex: 5, IsVisible: false, FuncGroup: 'g1' },
    { FuncId: 'prc', Location: '4', FuncIndex: 2, IsVisible: true, FuncGroup: 'g1' },
    { FuncId: 'vip', Location: '6', FuncIndex: 1, IsVisible: true, FuncGroup: '' },
  ];
  it('groups the shown keys by area, ordered by FuncIndex', () => {
    const a = saleKeyAreas(keys);
    expect(a.bottomBar.map((k) => k.FuncId)).toEqual(['num', 'qt']);
    expect(a.menuList.map((k) => k.FuncId)).toEqual(['prc', 'num']);
    expect(a.totalKey.FuncId).toBe('tot');
    expect(a.memberKey.FuncId).toBe('vip');
    expect(a.middleGroups.map((g) => [g.head.FuncId, g.keys.map((k) => k.FuncId)])).toEqual([['grp', ['prc', 'num']]]);
  });
  it('places payment keys and splits tender pictures', () => {
    const a = payKeyAreas([
      { FuncId: 'RMB', Location: '1', FuncIndex: 1, IsVisible: true, PicCode: 'cash|coin' },
      { FuncId: 'CRD', Location: '0', FuncIndex: 1, IsVisible: true, PicCode: '' },
    ]);
    expect(a.fixed.map((k) => k.FuncId)).toEqual(['RMB']);
    expect(a.further.map((k) => k.FuncId)).toEqual(['CRD']);
    expect(keyPictures(a.fixed[0])).toEqual(['cash', 'coin']);
  });
});

describe('item pictures, logos and identity', () => {
  it('asks for the three picture files of an item at once, its number encoded', () => {
    const asked = [];
    vi.stubGlobal('Image', class {
      set src(v) {
        asked.push(v);
      }
    });
    vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
    mount(ItemPicture, { props: { itemNo: '../69 01' } });
    expect(asked).toEqual([
      '/ItemImage/..%2F69%2001.jpg?t=1700000000000',
      '/ItemImage/..%2F69%2001.jpeg?t=1700000000000',
      '/ItemImage/..%2F69%2001.png?t=1700000000000',
    ]);
    vi.unstubAllGlobals();
  });

  it('shows embedded picture data as it is', () => {
    const data = 'data:image/png;base64,iVBORw0KGgo=';
    const w = mount(ItemPicture, { props: { itemNo: '1', src: data } });
    expect(w.find('img').attributes('src')).toBe(data);
  });

  it.each([
    [{ product_type: '3', product_id: '40' }, false, 'default', 187, 44],
    [{ product_type: '3', product_id: '40' }, true, 'dark', 136, 32],
    [{ product_type: '3', product_id: '41' }, false, 'dark', 250, 40],
    [null, false, 'default', 250, 40],
  ])('logo for %j (side %s, %s): %d by %d', (info, side, scheme, width, height) => {
    const pinia = freshPinia();
    useBaseStore().lockInfo.info = info;
    useThemeStore().scheme = scheme;
    const w = mount(AppLogo, { props: { side }, global: { plugins: [pinia] } });
    expect([Number(w.find('img').attributes('width')), Number(w.find('img').attributes('height'))]).toEqual([width, height]);
  });

  it('names the lock number and fills missing values with "--"', () => {
    expect(isSecondBrand({ product_type: 3, product_id: 40 })).toBe(true);
    expect(lockWord({ product_type: '3', product_id: '40' })).toBe('商户ID');
    expect(lockWord({ product_type: '1', product_id: '40' })).toBe('锁号');
    expect([shownValue(''), shownValue(undefined), shownValue(0), shownValue('A1')]).toEqual(['--', '--', '0', 'A1']);
  });
});

describe('till identity panel', () => {
  it.each([
    [{ lock_no: 'LK9', branch_no: '01', version: '2.0', pos_id: '', product_type: '1', product_id: '1' },
      '扫码获取锁号', ['锁号：LK9', '门店号：01', '版本：2.0', 'POS机：--']],
    [{ lock_no: 'M40', product_type: '3', product_id: '40' },
      '扫码获取商户ID', ['商户ID：M40', '门店号：--', '版本：--', 'POS机：--']],
  ])('%j', async (info, caption, lines) => {
    vi.doMock('qrcode', () => ({ default: { toDataURL: async (t) => `data:image/png;base64,${t}` } }));
    const { default: TillIdentity } = await import('@/components/TillIdentity.vue');
    const pinia = freshPinia();
    useBaseStore().lockInfo.info = info;
    const w = mount(TillIdentity, { global: { plugins: [pinia] } });
    await vi.waitFor(() => expect(w.find('.identity-qr').exists()).toBe(true));
    expect(w.find('.identity-qr').attributes('src')).toBe(`data:image/png;base64,${info.lock_no}`);
    expect(w.find('.identity-caption').text()).toBe(caption);
    expect(w.findAll('.identity-line').map((l) => l.text())).toEqual(lines);
  });
});

describe('bound methods as the pages call them', () => {
  it.each([
    [async () => ({ code: 200, msg: 'success', data: 1 }), false, { code: 200, msg: 'success', data: 1 }, []],
    [async () => ({ code: 400, msg: '库存校验失败', data: [] }), false, { code: 400, msg: '库存校验失败', data: [] }, ['库存校验失败']],
    [async () => ({ code: 400, msg: '库存校验失败', data: [] }), true, { code: 400, msg: '库存校验失败', data: [] }, []],
    [async () => { throw new Error('unknown method'); }, false, null, ['unknown method']],
  ])('%#', async (impl, quiet, result, shown) => {
    const { callShown } = await import('@/shell/api.js');
    const notice = vi.fn();
    const invoke = vi.fn(impl);
    expect(await callShown('sale.Sale.InitSale', [], { quiet, notice, invoke })).toEqual(result);
    expect(notice.mock.calls.map((c) => c[0])).toEqual(shown);
  });
});

describe('input filter directive', () => {
  it('cuts what is typed into a field down to its kind, and v-model sees the result', async () => {
    const { inputFilterDirective } = await import('@/shell/inputFilter.js');
    const w = mount(
      {
        data: () => ({ amount: '' }),
        template: `<input v-input-filter="'decimal_2'" v-model="amount" />`,
      },
      { global: { directives: { 'input-filter': inputFilterDirective } } },
    );
    await w.find('input').setValue('12.3456abc');
    expect(w.find('input').element.value).toBe('12.34');
    expect(w.vm.amount).toBe('12.34');
  });
});
