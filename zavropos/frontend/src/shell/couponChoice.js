// Choosing or dropping one coupon of a list offered on a payment page: the payment core judges it
// (RefreshSAVPayData) and answers the payment's new figures.
import { callShown } from './api.js';
import { notice } from './notice.js';

/**
 * Chooses `c` when it is not in `chosen`, else drops it. Resolves with the new list of chosen
 * coupons and the payment core's figures, or null after a refusal (its reason shown, or "选中失败").
 */
export async function toggleCoupon(c, chosen) {
  const taking = !chosen.includes(c);
  const r = await callShown('vip.Vip.RefreshSAVPayData', [taking, c], { quiet: true });
  if (!r || Number(r.code) !== 200) {
    notice(r && r.msg ? r.msg : '选中失败');
    return null;
  }
  return {
    chosen: taking ? [...chosen, c] : chosen.filter((x) => x !== c),
    figures: r.data && typeof r.data === 'object' ? r.data : null,
    msg: r.msg || '',
  };
}
