// Test doubles of the pages' tests: a fake bridge transport standing in for the program, and a
// mounted shell (router on memory history, stores, the root layout) driven through it.
import { createPinia, setActivePinia } from 'pinia';
import { createMemoryHistory } from 'vue-router';
import { mount, flushPromises } from '@vue/test-utils';
import { vi } from 'vitest';
import { h } from 'vue';
import { RouterView } from 'vue-router';
import ElementPlus from 'element-plus';
import { setTransport } from '@bridge';
import { createAppRouter } from '@/router/index.js';
import { persistPlugin } from '@/stores/persist.js';
import { useBaseStore } from '@/stores/base.js';

/**
 * Installs a fake transport. `methods` maps "pkg.Type.Method" to a function of the call's
 * arguments (its value is the result; a throw rejects). Window commands use "win.<cmd>".
 */
export function installFakeBridge(methods = {}) {
  const calls = [];
  const emits = [];
  const windowCmds = [];
  let onEvent = () => {};
  setTransport({
    call(method, args) {
      calls.push({ method, args });
      const h = methods[method];
      if (!h) return Promise.reject(new Error(`unknown method ${method}`));
      return Promise.resolve().then(() => h(...args));
    },
    emit(name, data) {
      emits.push({ name, data });
      return Promise.resolve();
    },
    window(cmd, args) {
      windowCmds.push({ cmd, args });
      const h = methods[`win.${cmd}`];
      return Promise.resolve().then(() => (h ? h(...args) : undefined));
    },
    subscribe(cb) {
      onEvent = cb;
    },
  });
  return {
    methods,
    calls,
    emits,
    windowCmds,
    /** Sends event `name` from the program with the arguments `data`. */
    fire(name, ...data) {
      onEvent(name, data);
    },
    /** The answers emitted on `name` (each the {Code, Msg, Data} record). */
    answers(name) {
      return emits.filter((e) => e.name === name).map((e) => e.data[0]);
    },
    callsOf(method) {
      return calls.filter((c) => c.method === method);
    },
  };
}

/** The methods a configured till answers at start. */
export function readyTill(extra = {}) {
  return {
    'initialize.App.CheckUpdate': () => ({ code: 200, msg: 'success', data: [] }),
    'initialize.App.AppInit': () => ({ code: 200, msg: 'success', data: [] }),
    'initialize.App.GetPosParams': () => ({
      code: 200,
      msg: 'success',
      data: [{ SysVarId: 'pos_theme_mode', SysVarValue: '2' }],
    }),
    'initialize.App.GetCommonParams': () => ({
      code: 200,
      msg: 'success',
      data: { lock_no: 'LK1001', version: '1.0.0', product_type: '1', product_id: '1', branch_no: '01', pos_id: '1001' },
    }),
    // The login page's start: the password page, QR login not offered.
    'initialize.App.BeginInit': () => null,
    'initialize.App.SetStatus': () => null,
    'initialize.App.SetReadStatus': () => null,
    'initialize.App.QrImage': () => ({ code: 400, msg: '此功能不支持', data: null }),
    'initialize.App.LockQrImage': () => ({ code: 400, msg: '此功能不支持', data: null }),
    ...extra,
  };
}

/** Mounts the shell at `path`: router, stores and root layout, with the guard off. */
export async function mountShell(path = '/login') {
  const pinia = createPinia();
  pinia.use(persistPlugin);
  setActivePinia(pinia);
  const router = createAppRouter(createMemoryHistory());
  router.push(path);
  await router.isReady();
  const wrapper = mount({ render: () => h(RouterView) }, {
    global: { plugins: [pinia, router, ElementPlus] },
    attachTo: document.body,
  });
  await flushPromises();
  return { wrapper, router, pinia };
}

/**
 * Opens the page at `to` (a path, or a route with a query) as the sale core's waiting call `rec`
 * opens it: the shell mounted on an idle page, the call handed over in the base store, then the
 * route taken. Resolves with the shell.
 */
export async function openForCall(to, rec) {
  const shell = await mountShell('/help');
  useBaseStore().routeCall = { path: typeof to === 'string' ? to : to.path, ...rec };
  await shell.router.push(to);
  await flushPromises();
  return shell;
}

/**
 * A stand-in for the sale screen as the sale core's calls see it: shown, no dialog open, and a
 * mock for each of `mocks`; `overrides` replaces any of them.
 */
export function screenDouble(mocks, overrides = {}) {
  const double = { isShown: () => true, dialogOpen: () => false };
  for (const name of mocks) double[name] = vi.fn();
  return { ...double, ...overrides };
}

/** Presses `key` on the window, as the cashier's keyboard does. */
export function pressKey(key) {
  window.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
}

/** A waiting call record as the program sends it. */
export function waitingCall(FuncId, Data, CallBackName = `CallBack${Math.floor(Math.random() * 1e15)}`) {
  return { FuncId, CallBackName, Data };
}

export { flushPromises };
