// The start-up guard: the update check and the start-up, each asked once and kept; the table of
// their answers; failed calls that are not kept and a failed first navigation that is retried.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { createMemoryHistory, START_LOCATION } from 'vue-router';
import { createAppRouter } from '@/router/index.js';
import { installStartupGuard, INIT_ERROR } from '@/router/guard.js';
import { useBaseStore } from '@/stores/base.js';
import { installFakeBridge } from './helpers.js';

const ok = { code: 200, msg: 'success', data: [] };

function setup(methods) {
  setActivePinia(createPinia());
  const bridge = installFakeBridge(methods);
  const base = useBaseStore();
  const router = createAppRouter(createMemoryHistory());
  const notice = vi.fn();
  installStartupGuard(router, base, { notice, retryDelay: 3000 });
  return { bridge, base, router, notice };
}

describe('start-up guard', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    {
      name: 'both answers 200: the target is shown',
      update: ok,
      init: ok,
      target: '/login',
      lands: '/login',
      notices: [],
    },
    {
      name: 'AppInit 300 on /login: the connection page, with the message',
      update: ok,
      init: { code: 300, msg: '未设置后台服务地址!', data: [] },
      target: '/login',
      lands: '/appInit',
      notices: ['未设置后台服务地址!'],
    },
    {
      name: 'AppInit 300 without a message: the connection page, no notice',
      update: ok,
      init: { code: 300, msg: '', data: [] },
      target: '/login',
      lands: '/appInit',
      notices: [],
    },
    {
      name: 'AppInit 300 on another page: goes on',
      update: ok,
      init: { code: 300, msg: '门店编码或POS机号未设置!', data: [] },
      target: '/sales',
      lands: '/sales',
      notices: [],
    },
    {
      name: 'AppInit 400: notice and goes on',
      update: ok,
      init: { code: 400, msg: '数据库打开失败', data: [] },
      target: '/login',
      lands: '/login',
      notices: ['数据库打开失败'],
    },
    {
      name: 'update 300: the update screen',
      update: { code: 300, msg: '', data: { ExecCode: '1' } },
      init: ok,
      target: '/login',
      lands: '/downloadUpdate',
      notices: [],
    },
  ])('$name', async ({ update, init, target, lands, notices }) => {
    const { bridge, router, notice } = setup({
      'initialize.App.CheckUpdate': () => update,
      'initialize.App.AppInit': () => init,
    });
    await router.push(target);
    expect(router.currentRoute.value.path).toBe(lands);
    expect(notice.mock.calls.map((c) => c[0])).toEqual(notices);
    expect(bridge.callsOf('initialize.App.CheckUpdate')).toHaveLength(1);
  });

  it('acts on the update answer once; later navigations go on and ask nothing again', async () => {
    const { bridge, router, base } = setup({
      'initialize.App.CheckUpdate': () => ({ code: 300, msg: '', data: {} }),
      'initialize.App.AppInit': () => ok,
    });
    await router.push('/login');
    expect(router.currentRoute.value.path).toBe('/downloadUpdate');
    await router.push('/login');
    expect(router.currentRoute.value.path).toBe('/login');
    await router.push('/sales');
    expect(router.currentRoute.value.path).toBe('/sales');
    expect(bridge.callsOf('initialize.App.CheckUpdate')).toHaveLength(1);
    expect(bridge.callsOf('initialize.App.AppInit')).toHaveLength(1);
    expect(base.currentRouteName).toBe('sales');
  });

  it('keeps the 300 start-up answer: later /login goes to /appInit without asking again', async () => {
    const { bridge, router } = setup({
      'initialize.App.CheckUpdate': () => ok,
      'initialize.App.AppInit': () => ({ code: 300, msg: '未设置后台服务地址!', data: [] }),
    });
    await router.push('/login');
    await router.push('/help');
    await router.push('/login');
    expect(router.currentRoute.value.path).toBe('/appInit');
    expect(bridge.callsOf('initialize.App.AppInit')).toHaveLength(1);
  });

  it.each([
    ['CheckUpdate rejected', 'initialize.App.CheckUpdate'],
    ['AppInit rejected', 'initialize.App.AppInit'],
  ])('%s: "初始化错误", nothing kept, the first navigation is retried', async (_n, failing) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let fail = true;
    const answer = (m) => () => {
      if (m === failing && fail) throw new Error('transport failure');
      return ok;
    };
    const { bridge, router, notice, base } = setup({
      'initialize.App.CheckUpdate': answer('initialize.App.CheckUpdate'),
      'initialize.App.AppInit': answer('initialize.App.AppInit'),
    });
    await router.push('/login');
    expect(router.currentRoute.value).toBe(START_LOCATION);
    expect(notice).toHaveBeenCalledWith(INIT_ERROR);
    expect(failing === 'initialize.App.CheckUpdate' ? base.checkUpdateInfo : base.appInitInfo).toBeNull();

    // Still failing: the retry fails again and schedules another.
    await vi.advanceTimersByTimeAsync(3000);
    expect(router.currentRoute.value).toBe(START_LOCATION);
    expect(bridge.callsOf(failing)).toHaveLength(2);

    fail = false;
    await vi.advanceTimersByTimeAsync(3000);
    expect(router.currentRoute.value.path).toBe('/login');
    expect(bridge.callsOf(failing)).toHaveLength(3);

    // Now kept: no further calls.
    await router.push('/sales');
    expect(bridge.callsOf(failing)).toHaveLength(3);
  });

  it('an answer that is not a record counts as no answer', async () => {
    const { router, notice, base } = setup({
      'initialize.App.CheckUpdate': () => ok,
      'initialize.App.AppInit': () => null,
    });
    await router.push('/login');
    expect(router.currentRoute.value).toBe(START_LOCATION);
    expect(notice).toHaveBeenCalledWith(INIT_ERROR);
    expect(base.appInitInfo).toBeNull();
  });

  it('a failure after the first page keeps the cashier where he is, without a retry', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let init = () => ok;
    const { bridge, router, notice, base } = setup({
      'initialize.App.CheckUpdate': () => ok,
      'initialize.App.AppInit': () => init(),
    });
    await router.push('/login');
    // The connection page forgets the kept answer after saving; the next call fails.
    base.appInitInfo = null;
    init = () => {
      throw new Error('down');
    };
    await router.push('/sales');
    expect(router.currentRoute.value.path).toBe('/login');
    expect(notice).toHaveBeenCalledWith(INIT_ERROR);
    await vi.advanceTimersByTimeAsync(10000);
    expect(bridge.callsOf('initialize.App.AppInit')).toHaveLength(2);
  });
});

beforeEach(() => {
  localStorage.clear();
});

describe('routes', () => {
  it('"/" goes to "/login" without the start-up token', async () => {
    const { router } = setup({
      'initialize.App.CheckUpdate': () => ok,
      'initialize.App.AppInit': () => ok,
    });
    await router.push('/?token=secret');
    expect(router.currentRoute.value.fullPath).toBe('/login');
  });

  it('every page has its title and lazy chunk; the kept ones are kept', async () => {
    const { pageRoutes } = await import('@/router/routes.js');
    expect(pageRoutes).toHaveLength(41);
    expect(pageRoutes.filter((r) => r.keepAlive).map((r) => r.path)).toEqual([
      '/sales', '/pay', '/template', '/search', '/member', '/integralexchange', '/recharge',
    ]);
    expect(pageRoutes.find((r) => r.path === '/downloadUpdate').title).toBe('主程序升级下载');
    for (const r of pageRoutes) {
      expect(typeof r.component).toBe('function');
      expect(r.title).not.toBe('');
    }
  });
});
