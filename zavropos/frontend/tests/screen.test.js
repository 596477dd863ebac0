// Screen fitting: the root font size and the maximise-then-full-screen loop at start.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fitWindow, rootFontSize } from '@/shell/screen.js';

describe('root font size', () => {
  it.each([
    [1366, 136.6],
    [1920, 192],
    [1024, 102.4],
    [1280, 128],
    [1600, 160],
    [1367, 136.7],
    [2732, 273.2],
    [3840, 273.2],
    [0, 0],
  ])('width %d gives %d px', (width, px) => {
    expect(rootFontSize(width)).toBe(px);
  });
});

function fakeWindow({ maximiseTakes = 1, fullscreenTakes = 1, failFirst = 0 } = {}) {
  const state = { maximised: false, fullscreen: false, maxCalls: 0, fullCalls: 0, failures: failFirst };
  return {
    state,
    async isMaximised() {
      if (state.failures > 0) {
        state.failures -= 1;
        throw new Error('window not ready');
      }
      return state.maximised;
    },
    async maximise() {
      state.maxCalls += 1;
      if (state.maxCalls >= maximiseTakes) state.maximised = true;
    },
    async isFullscreen() {
      return state.fullscreen;
    },
    async fullscreen() {
      state.fullCalls += 1;
      if (state.fullCalls >= fullscreenTakes) state.fullscreen = true;
    },
  };
}

describe('maximise, then full screen', () => {
  afterEach(() => vi.useRealTimers());

  it('maximises first, then goes full screen, then recomputes the font and stops', async () => {
    vi.useFakeTimers();
    const win = fakeWindow({ maximiseTakes: 2 });
    const done = vi.fn();
    fitWindow(win, { done });
    await vi.advanceTimersByTimeAsync(100);
    expect(win.state).toMatchObject({ maxCalls: 1, fullCalls: 0 });
    await vi.advanceTimersByTimeAsync(100);
    expect(win.state).toMatchObject({ maxCalls: 2, fullCalls: 0 });
    await vi.advanceTimersByTimeAsync(100);
    expect(win.state).toMatchObject({ maxCalls: 2, fullCalls: 1 });
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(100);
    expect(done).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10000);
    expect(win.state).toMatchObject({ maxCalls: 2, fullCalls: 1 });
    expect(done).toHaveBeenCalledTimes(1);
  });

  it('gives up after 1000 checks; failing commands count as checks', async () => {
    vi.useFakeTimers();
    const win = fakeWindow({ maximiseTakes: Infinity, failFirst: 3 });
    const done = vi.fn();
    fitWindow(win, { done });
    await vi.advanceTimersByTimeAsync(100 * 1000);
    expect(win.state.maxCalls).toBe(997);
    await vi.advanceTimersByTimeAsync(100 * 100);
    expect(win.state.maxCalls).toBe(997);
    expect(done).not.toHaveBeenCalled();
  });
});
