// Every waiting call a dialog takes on is answered exactly once, whichever way the dialog is
// left: its own answer, a change of route, being deactivated or unmounted.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, KeepAlive } from 'vue';
import { createPinia, setActivePinia } from 'pinia';
import { createMemoryHistory, createRouter, RouterView } from 'vue-router';
import { mount } from '@vue/test-utils';
import { answerOnce, cancelFormFor, useWaitingCall } from '@/shell/answers.js';
import { createCommonCalls } from '@/shell/commonCalls.js';
import { useBaseStore } from '@/stores/base.js';
import { useSalesStore } from '@/stores/sales.js';
import { useMemberStore } from '@/stores/member.js';
import { flushPromises, installFakeBridge, waitingCall } from './helpers.js';

let bridge;
let handle;
const Dialog = defineComponent({
  props: { rec: { type: Object, required: true } },
  setup(props) {
    handle = useWaitingCall(() => props.rec);
    return () => h('div', { class: 'dialog-page' }, 'dialog');
  },
});
const Other = defineComponent({ render: () => h('div', 'other') });

async function mountDialog(rec, { keepAlive = false } = {}) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/dialog', component: Dialog, props: () => ({ rec }) },
      { path: '/other', component: Other },
    ],
  });
  router.push('/dialog');
  await router.isReady();
  const root = keepAlive
    ? { render: () => h(RouterView, null, { default: ({ Component }) => h(KeepAlive, null, [Component && h(Component)]) }) }
    : { render: () => h(RouterView) };
  const wrapper = mount(root, { global: { plugins: [router] } });
  await flushPromises();
  return { wrapper, router };
}

beforeEach(() => {
  bridge = installFakeBridge({});
});
afterEach(() => {
  handle = null;
});

describe('answers of waiting dialogs', () => {
  it('a dialog unmounted without an answer answers its cancel form exactly once', async () => {
    const rec = waitingCall('hxq', '');
    const { wrapper } = await mountDialog(rec);
    wrapper.unmount();
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([cancelFormFor('hxq')]);
    expect(cancelFormFor('hxq')).toEqual({ Code: 200, Msg: '券核销', Data: { DialogResult: 'Cancel', DvrList: [] } });
  });

  it('an answered dialog sends only its answer, whatever follows', async () => {
    const rec = waitingCall('MobilePayHX', { PayWay: 'WX', Orders: [] });
    const { wrapper, router } = await mountDialog(rec);
    handle.answer({ Code: 200, Msg: '支付核销', Data: 'T0001' });
    handle.answer({ Code: 200, Msg: '支付核销', Data: 'T0002' });
    await router.push('/other');
    wrapper.unmount();
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([{ Code: 200, Msg: '支付核销', Data: 'T0001' }]);
  });

  it.each([false, true])('leaving the route answers the cancel form once (kept alive: %s)', async (keepAlive) => {
    const rec = waitingCall('Grant', { Grant: 5, grantName: '退货' });
    const { wrapper, router } = await mountDialog(rec, { keepAlive });
    await router.push('/other');
    await router.push('/dialog');
    await router.push('/other');
    wrapper.unmount();
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 400, Msg: '收银员授权', Data: { OperId: '', DialogResult: 'Cancel' } },
    ]);
  });

  it('a name answered once is never answered again; an empty name is never sent', async () => {
    expect(answerOnce('CallBack1', { Code: 200, Msg: '确定', Data: 'OK' })).toBe(true);
    expect(answerOnce('CallBack1', { Code: 400, Msg: '取消', Data: '' })).toBe(false);
    expect(answerOnce('', { Code: 200, Msg: '', Data: '' })).toBe(false);
    await flushPromises();
    expect(bridge.emits).toEqual([{ name: 'CallBack1', data: [{ Code: 200, Msg: '确定', Data: 'OK' }] }]);
  });
});

describe('dialog pages opened by common calls', () => {
  it('Grant opens the authorisation page; leaving it without an answer answers the cancel form', async () => {
    setActivePinia(createPinia());
    const router = createRouter({
      history: createMemoryHistory(),
      routes: [
        { path: '/login', component: Other },
        { path: '/salesmanAuth', component: Other },
        { path: '/sales', component: Other },
      ],
    });
    router.push('/login');
    await router.isReady();
    const base = useBaseStore();
    const calls = createCommonCalls({
      router,
      base,
      sales: useSalesStore(),
      member: useMemberStore(),
      notice: vi.fn(),
      isBuilt: () => true,
    });
    const rec = waitingCall('Grant', { Grant: 5, grantName: '退货' });
    calls.Grant(rec);
    await flushPromises();
    expect(router.currentRoute.value.fullPath).toBe('/salesmanAuth?grant=5&grantName=%E9%80%80%E8%B4%A7');
    expect(base.routeCall).toMatchObject({ path: '/salesmanAuth', FuncId: 'Grant', CallBackName: rec.CallBackName });
    expect(bridge.answers(rec.CallBackName)).toEqual([]);
    await router.push('/sales');
    await flushPromises();
    await router.push('/login');
    await flushPromises();
    expect(bridge.answers(rec.CallBackName)).toEqual([
      { Code: 400, Msg: '收银员授权', Data: { OperId: '', DialogResult: 'Cancel' } },
    ]);
  });
});

describe('before any page listens', () => {
  it('a waiting call arriving during start-up is refused once, a plain send is dropped', async () => {
    const { ensureCallRefusal } = await import('@/shell/calls.js');
    ensureCallRefusal();
    ensureCallRefusal();
    const rec = waitingCall('ShowDialog', { Msg: '启动中', Buttons: 'OK', Default: 'OK' });
    bridge.fire('CallCommonFunc', rec);
    bridge.fire('CallFunc', { FuncId: 'RefreshSaleData', CallBackName: '', Data: {} });
    await flushPromises();
    expect(bridge.emits).toEqual([{ name: rec.CallBackName, data: [{ Code: 400, Msg: '不支持', Data: null }] }]);
  });
});
