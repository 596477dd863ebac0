// The start-up checks before every navigation: the update check and the start-up of the program,
// each asked once and then kept. An answer is kept only when the call itself succeeded, so a
// failed call is asked again; a failed first navigation is retried, since nothing else would
// ever show a page.
import { START_LOCATION } from 'vue-router';
import { call } from '@bridge';
import { notice as defaultNotice } from '@/shell/notice.js';

export const INIT_ERROR = '初始化错误';

function isAnswer(v) {
  return !!v && typeof v === 'object';
}

/**
 * Installs the guard on `router`. `base` is the base store. `retryDelay` is the pause before a
 * failed first navigation is tried again (milliseconds). Returns the guard function.
 */
export function installStartupGuard(router, base, { notice = defaultNotice, invoke = call, retryDelay = 3000 } = {}) {
  let retryTimer = null;

  async function answerOf(field, method) {
    if (isAnswer(base[field])) return base[field];
    try {
      const r = await invoke(method);
      if (!isAnswer(r)) return null;
      base[field] = r;
      return r;
    } catch (err) {
      console.error(`${method} failed`, err);
      return null;
    }
  }

  function failed(to, from) {
    notice(INIT_ERROR);
    // Only the first navigation leaves the pages blank when it fails.
    if (from === START_LOCATION && !retryTimer) {
      retryTimer = setTimeout(() => {
        retryTimer = null;
        if (router.currentRoute.value === START_LOCATION) router.replace(to.fullPath).catch(() => {});
      }, retryDelay);
    }
    return false;
  }

  async function guard(to, from) {
    const update = await answerOf('checkUpdateInfo', 'initialize.App.CheckUpdate');
    if (!update) return failed(to, from);
    base.currentRouteName = typeof to.name === 'string' ? to.name : String(to.name || '');

    if (Number(update.code) === 300 && !base.checkUpdateActed) {
      base.checkUpdateActed = true;
      if (to.path !== '/downloadUpdate') return { path: '/downloadUpdate' };
    }

    const init = await answerOf('appInitInfo', 'initialize.App.AppInit');
    if (!init) return failed(to, from);
    const code = Number(init.code);
    if (code === 300 && to.path === '/login') {
      if (init.msg) notice(init.msg);
      return { path: '/appInit' };
    }
    if (code === 400 && init.msg) notice(init.msg);
    return true;
  }

  router.beforeEach(guard);
  return guard;
}
