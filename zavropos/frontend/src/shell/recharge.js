// The rules of the member recharge page that need no page: what an offer gives, the moves through
// the offer grid, and the recharge that was paid while the page was not shown.

/** The gift amount, gift points and coupons of an offer row of GetSaveDiscountList. */
export function offerGifts(o) {
  const n = (v) => (Number.isFinite(Number(v)) ? Number(v) : 0);
  const start = n(o.start_amt);
  return {
    amount: String(o.send_type ?? '0') === '0' ? n(o.send_amt) : n(o.cert_amt) * start,
    points: String(o.acc_type ?? '0') === '0' ? n(o.send_acc) : n(o.cert_amt) * start,
    coupons: n(o.Send_cert_perqty),
  };
}

/** The offer chosen after a key in a grid three wide of `count` offers (-1 for none chosen). */
export function moveInGrid(index, key, count) {
  if (count <= 0) return -1;
  const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -3, ArrowDown: 3 }[key];
  if (!step) return index;
  if (index < 0) return 0;
  const next = index + step;
  return next < 0 || next >= count ? index : next;
}

/** The amount typed as a number of yuan, or null when it is none. */
export function typedAmount(text) {
  const t = String(text ?? '').trim();
  if (t === '' || !/^-?\d+(\.\d{1,2})?$/.test(t)) return null;
  const v = Number(t);
  return Number.isFinite(v) ? v : null;
}

// The number of the recharge the program said was paid, kept until the page takes it: the
// payment screen is shown when the credit arrives.
let paidNumber = '';
export function notePaid(no) {
  paidNumber = typeof no === 'string' ? no : String(no ?? '');
}
export function takePaid() {
  const n = paidNumber;
  paidNumber = '';
  return n;
}
