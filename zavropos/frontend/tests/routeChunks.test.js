// The router loads the chunk of a page as soon as its navigation starts, while the start-up checks
// still wait for the program; the page is shown only once they have answered.
import { describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { createMemoryHistory, START_LOCATION } from 'vue-router';
import { createAppRouter } from '@/router/index.js';
import { installStartupGuard } from '@/router/guard.js';
import { useBaseStore } from '@/stores/base.js';

describe('page chunks', () => {
  it.each(['/login', '/appInit', '/sales'])('%s is loaded while the update check is unanswered', async (path) => {
    setActivePinia(createPinia());
    let answer;
    const invoke = vi.fn(() => new Promise((resolve) => { answer = resolve; }));
    const router = createAppRouter(createMemoryHistory());
    installStartupGuard(router, useBaseStore(), { invoke, notice: vi.fn() });
    const page = () => router.resolve(path).matched.at(-1).components.default;
    expect(typeof page()).toBe('function');

    const navigation = router.push(path);
    await vi.waitFor(() => expect(typeof page()).toBe('object'));
    expect(router.currentRoute.value).toBe(START_LOCATION);
    expect(invoke).toHaveBeenCalledTimes(1);

    answer({ code: 200, msg: '', data: [] }); // the update check
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledTimes(2));
    answer({ code: 200, msg: '', data: [] }); // the start-up
    await navigation;
    expect(router.currentRoute.value.path).toBe(path);
  });
});
