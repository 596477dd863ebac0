// A look-up the cashier may ask for again while one runs (Enter pressed during the opening
// query, say): the request is not dropped but runs once the running one ends, with what is typed
// then; several requests in between make one run.

/**
 * Wraps `task` (an async function given `superseded`, which tells whether another run is already
 * asked for, so that a result about to be replaced need not be announced). The returned function
 * starts the task, or asks for one more run when it is running; it resolves when the runs end.
 * A task that throws ends its run; later requests run as usual.
 */
export function rerunnable(task) {
  let running = false;
  let again = false;
  const superseded = () => again;
  return async function run() {
    if (running) {
      again = true;
      return;
    }
    running = true;
    try {
      do {
        again = false;
        try {
          await task(superseded);
        } catch (e) {
          if (!again) throw e;
        }
      } while (again);
    } finally {
      running = false;
    }
  };
}
