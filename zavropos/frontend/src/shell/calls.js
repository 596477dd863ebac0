// The program's calls into the pages arrive as events carrying {FuncId, CallBackName, Data}.
// Pages take them through listenCalls, which also records which function ids some page handles
// at the moment, so that a waiting call nobody handles is refused at once instead of blocking
// the program's caller for good.
import { on } from '@bridge';
import { answerOnce, unsupportedAnswer } from './answers.js';

/** The events of the program's call bridge. */
export const callEvents = [
  'CallCommonFunc',
  'CallFunc',
  'CallPayFunc',
  'CallRechargeFunc',
  'CallUpgradeFunc',
];

const handled = new Map(); // event -> Map(funcId -> number of listeners handling it)

function count(event, funcId, delta) {
  if (!handled.has(event)) handled.set(event, new Map());
  const ids = handled.get(event);
  const n = (ids.get(funcId) || 0) + delta;
  if (n > 0) ids.set(funcId, n);
  else ids.delete(funcId);
}

/** True when a listener currently handles `funcId` on `event`. */
export function isHandled(event, funcId) {
  const ids = handled.get(event);
  return !!ids && ids.has(funcId);
}

/** A call record as the pages use it; anything malformed becomes an empty record. */
export function callRecord(msg) {
  const m = msg && typeof msg === 'object' ? msg : {};
  return {
    FuncId: typeof m.FuncId === 'string' ? m.FuncId : '',
    CallBackName: typeof m.CallBackName === 'string' ? m.CallBackName : '',
    Data: m.Data === undefined ? null : m.Data,
  };
}

/**
 * Listens to `event` and runs handlers[FuncId](record) for the ids listed; returns the function
 * that stops listening. A failing handler refuses its call when the call waits.
 */
export function listenCalls(event, handlers) {
  const ids = Object.keys(handlers);
  for (const id of ids) count(event, id, +1);
  const stop = on(event, (msg) => {
    const rec = callRecord(msg);
    const h = Object.prototype.hasOwnProperty.call(handlers, rec.FuncId) ? handlers[rec.FuncId] : null;
    if (!h) return;
    try {
      const r = h(rec);
      if (r && typeof r.catch === 'function') {
        r.catch((err) => {
          console.error(`${event} ${rec.FuncId} failed`, err);
          answerOnce(rec.CallBackName, { Code: 400, Msg: String(err && err.message ? err.message : err), Data: null });
        });
      }
    } catch (err) {
      console.error(`${event} ${rec.FuncId} failed`, err);
      answerOnce(rec.CallBackName, { Code: 400, Msg: String(err && err.message ? err.message : err), Data: null });
    }
  });
  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    stop();
    for (const id of ids) count(event, id, -1);
  };
}

/**
 * Refuses, with 400 "不支持", every waiting call on the bridge's events whose function id no
 * listener handles; returns the function that stops it.
 */
export function refuseUnhandledCalls() {
  const stops = callEvents.map((event) =>
    on(event, (msg) => {
      const rec = callRecord(msg);
      if (rec.CallBackName && !isHandled(event, rec.FuncId)) {
        answerOnce(rec.CallBackName, unsupportedAnswer);
      }
    }),
  );
  return () => stops.forEach((s) => s());
}

let refusing = false;

/**
 * Installs refuseUnhandledCalls once for the whole run; the pages call it at start, before any
 * page listens, so that a waiting call arriving during start-up is refused rather than lost.
 */
export function ensureCallRefusal() {
  if (refusing) return;
  refusing = true;
  refuseUnhandledCalls();
}
