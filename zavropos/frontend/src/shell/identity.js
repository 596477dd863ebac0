// The till's identity as the pages show it (from GetCommonParams): lock number, branch, version
// and till, with "--" where a value is missing.
import { call } from '@bridge';

/** True for the second brand: product type 3 with product id 40. */
export function isSecondBrand(info) {
  return !!info && String(info.product_type) === '3' && String(info.product_id) === '40';
}

/** The value shown for a field: the text, or "--" when missing. */
export function shownValue(v) {
  return v === undefined || v === null || String(v) === '' ? '--' : String(v);
}

/** The word naming the lock number: "商户ID" for the second brand, else "锁号". */
export function lockWord(info) {
  return isSecondBrand(info) ? '商户ID' : '锁号';
}

/** Reads the till's identity into `base.lockInfo.info` unless it is there; quiet on failure. */
export async function loadIdentity(base, invoke = call) {
  if (base.lockInfo.info) return base.lockInfo.info;
  try {
    const r = await invoke('initialize.App.GetCommonParams');
    if (r && Number(r.code) === 200 && r.data && typeof r.data === 'object') {
      base.lockInfo = { ...base.lockInfo, info: r.data };
    }
  } catch (err) {
    console.error('GetCommonParams failed', err);
  }
  return base.lockInfo.info;
}
