// Screen fitting: the root font size that scales the layout designed for 1366 pixels, and the
// start-up loop that brings the window (created minimised) to maximised and then full screen.

/** The root font size in pixels for a window `width`: 136.6 × width/1366, factor at most 2,
 *  rounded to two decimals. */
export function rootFontSize(width) {
  const w = Number(width) > 0 ? Number(width) : 0;
  const factor = Math.min(w / 1366, 2);
  return Math.round(136.6 * factor * 100) / 100;
}

/** Sets the root element's font size from the window's width. */
export function applyFontSize(doc = document, view = window) {
  doc.documentElement.style.fontSize = `${rootFontSize(view.innerWidth)}px`;
}

/** Keeps the font size in step with the window; returns the function that stops it. */
export function followResize(doc = document, view = window) {
  const handler = () => applyFontSize(doc, view);
  handler();
  view.addEventListener('resize', handler);
  return () => view.removeEventListener('resize', handler);
}

/**
 * Every `interval` ms: maximise the window if it is not, else make it full screen if it is not,
 * else call `done` and stop; at most `maxChecks` checks. A failing window command counts as a
 * check. Returns the function that stops the loop early.
 */
export function fitWindow(win, { done = () => {}, interval = 100, maxChecks = 1000 } = {}) {
  let checks = 0;
  let timer = null;
  let stopped = false;

  async function check() {
    timer = null;
    if (stopped) return;
    checks += 1;
    try {
      if (!(await win.isMaximised())) {
        await win.maximise();
      } else if (!(await win.isFullscreen())) {
        await win.fullscreen();
      } else {
        stopped = true;
        done();
        return;
      }
    } catch (err) {
      console.error('window command failed', err);
    }
    if (!stopped && checks < maxChecks) timer = setTimeout(check, interval);
  }

  timer = setTimeout(check, interval);
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
  };
}
