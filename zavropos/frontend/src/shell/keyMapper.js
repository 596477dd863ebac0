// Keys and buttons of the sale screen, the payment screen, the menu and the minimised tile become
// function-key calls of the sale or payment object. One call runs at a time: a key pressed while
// one is running only says so.
import { text } from './values.js';
import { computed, ref } from 'vue';
import { useRouter } from 'vue-router';
import { call } from '@bridge';
import { useSalesStore } from '@/stores/sales.js';
import { notice as defaultNotice } from './notice.js';

export const BUSY_TEXT = '程序处理中，请稍后';

/**
 * Makes the key handler. `sales` is the sales store; `onPayScreen()` tells whether the payment
 * screen is shown. Returns runKey(key, opts) resolving with the call's result (undefined when
 * nothing was called). opts: {FuncId, Code, Input, InputSpace, type}; a button passes
 * {FuncId, type: "click", Code}. `busy` tells, reactively, whether a call runs.
 */
export function createKeyMapper({ sales, onPayScreen, notice = defaultNotice, invoke = call }) {
  const running = ref(false);

  async function runKey(key, opts = {}) {
    if (running.value) {
      notice(BUSY_TEXT, { type: 'warning' });
      return undefined;
    }
    const rawKey = text(key);
    const name = rawKey.length > 1 ? rawKey.toLowerCase() : rawKey;
    const pay = !!onPayScreen();
    const list = (pay ? sales.payFuncList : sales.saleFuncList) || [];

    let funcId = text(opts.FuncId);
    let code = text(opts.Code);
    let input = text(opts.Input);
    if (!funcId && name) {
      const f = list.find((fn) => fn && text(fn.HotKey).toLowerCase() === name);
      if (f) {
        funcId = text(f.FuncId);
        code = text(f.Code);
      } else {
        const item = (sales.goodsList || []).find((g) => g && text(g.PluKey) !== '' && text(g.PluKey) === name);
        if (item) {
          funcId = 'plu';
          input = text(item.ItemNo);
        }
      }
    }
    if (!funcId) return undefined;

    if (funcId === 'tot' && !sales.mobilePayInfo.isShow) sales.totKey.isToPay = true;
    if (funcId === 'giv' || funcId === 'can') sales.lineOperation = funcId;

    const param = { FuncId: funcId, Input: input, Code: code, LastKey: opts.type === 'click' ? '' : name };
    if (pay) param.InputSpace = text(opts.InputSpace);

    running.value = true;
    try {
      const result = await invoke(pay ? 'pay.Pay.CallKeyFunc' : 'sale.Sale.CallKeyFunc', param);
      if (result && Number(result.code) !== 200 && result.msg) notice(result.msg);
      return result;
    } catch (err) {
      notice(err && err.message ? err.message : String(err));
      return undefined;
    } finally {
      running.value = false;
    }
  }

  return { runKey, isBusy: () => running.value, busy: computed(() => running.value) };
}

let shared = null;
let sharedStore = null;

/**
 * For pages (in setup): the one key handler of the pages, so that the busy rule holds across the
 * sale screen, the payment screen, the menu and the minimised tile. One handler per store: a new
 * application (a test's) gets its own.
 */
export function useKeyMapper() {
  const sales = useSalesStore();
  if (!shared || sharedStore !== sales) {
    const router = useRouter();
    sharedStore = sales;
    shared = createKeyMapper({ sales, onPayScreen: () => router.currentRoute.value.path === '/pay' });
  }
  return shared;
}
