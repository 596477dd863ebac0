// Bound methods as the pages call them: a result whose code is not 200 shows its message as an
// error notice titled "提示" (pages that handle it themselves pass {quiet: true}).
import { call } from '@bridge';
import { notice as defaultNotice } from './notice.js';

/**
 * Calls `method` with `args`; resolves with its ResultData, or null when the call itself failed
 * (the failure shown). opts: {quiet, notice}.
 */
export async function callShown(method, args = [], { quiet = false, notice = defaultNotice, invoke = call } = {}) {
  let r;
  try {
    r = await invoke(method, ...args);
  } catch (err) {
    if (!quiet) notice(err && err.message ? err.message : String(err));
    return null;
  }
  if (!quiet && r && Number(r.code) !== 200 && r.msg) notice(r.msg);
  return r;
}
