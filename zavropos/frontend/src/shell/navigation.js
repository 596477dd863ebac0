// Leaving a page the way it was reached, and what waits for the page gone back to.

// A dialog page answers its call and then goes back; what the sale core asks right after the
// answer can arrive before the page gone back to is shown again. Such calls wait for it here,
// for a short while at most, and then run (and see for themselves whether the page is shown).
const ARRIVAL_LIMIT_MS = 2000;
let arrivingAt = '';
let waiting = [];
let timer = null;

function settle() {
  arrivingAt = '';
  clearTimeout(timer);
  timer = null;
  const queued = waiting;
  waiting = [];
  for (const fn of queued) fn();
}

/** Goes back when the router has a previous entry, else to `fallback`. */
export function goBack(router, fallback) {
  const state = router.options.history.state;
  const target = state && typeof state.back === 'string' && state.back ? state.back : fallback;
  if (waiting.length) settle();
  arrivingAt = String(target).split('?')[0];
  clearTimeout(timer);
  timer = setTimeout(settle, ARRIVAL_LIMIT_MS);
  if (state && state.back) router.back();
  else router.push(fallback);
}

/** Queues `fn` until the page at `path` says it is shown, when a goBack is on its way there;
 *  false (nothing queued) otherwise. */
export function whenArrived(path, fn) {
  if (arrivingAt !== path) return false;
  waiting.push(fn);
  return true;
}

/** The page at `path` is shown: what waited for it runs. */
export function arrived(path) {
  if (arrivingAt === path) settle();
}
