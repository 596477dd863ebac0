// Rules of the payment screen and its dialogs, free of the pages: the figures as shown, the key
// timing of the payment-code field, the coupon captions, the whole-bill dialog's answer and the
// tender keys of the payment-key list.

import { decimalFixed } from './values.js';

/** A number as shown with `n` decimals, rounded on its decimal value (zero for what is no
 *  number). */
export function money(v, n = 2) {
  return decimalFixed(v, n);
}

/** The figures of a payment record ("ShowPayUI", "RefreshAmt", "ClosePayUI"). */
export function payFigures(rec) {
  const r = rec && typeof rec === 'object' ? rec : {};
  return {
    total: Number(r.TotalRemainAmt) || 0,
    remain: Number(r.RemainAmt) || 0,
    paid: Number(r.PaedAmt) || 0,
    change: Number(r.ChgAmt) || 0,
    discount: Number(r.DctAmt) || 0,
    qty: Number(r.Qty) || 0,
    previousBill: Number(r.Status) === 1,
    otherScan: r.OtherScan === true,
    member: r.trmvipInfo && typeof r.trmvipInfo === 'object' ? r.trmvipInfo : null,
  };
}

/** The prompt of the payment-code field. */
export function payPrompt(recharge) {
  return recharge ? '请扫付款码' : '请扫付款码/电子会员/电子券';
}

/**
 * The key timing of the payment-code field: the time between the press and the release of each
 * key, kept as its distinct values each followed by ","; read with the next tender call and
 * cleared after it (it tells a scanner from a person typing).
 */
export function createInputSpace(now = () => Date.now()) {
  const down = new Map();
  let values = [];
  return {
    press(key) {
      if (!down.has(key)) down.set(key, now());
    },
    release(key) {
      if (!down.has(key)) return;
      const ms = Math.max(0, Math.round(now() - down.get(key)));
      down.delete(key);
      if (!values.includes(ms)) values.push(ms);
    },
    text() {
      return values.map((v) => `${v},`).join('');
    },
    take() {
      const t = this.text();
      values = [];
      down.clear();
      return t;
    },
  };
}

/** The caption of a coupon: its value and kind, its limits and its end date. */
export function couponCaption(c) {
  const d = c && typeof c === 'object' ? c : {};
  const rawType = d.type ?? d.Type;
  const type = rawType === null || rawType === undefined || rawType === '' ? NaN : Number(rawType);
  // The amounts as the coupon record names them (fullmoney, discountmoney), in their short form.
  const amount = (...vs) => {
    const v = vs.find((x) => x !== undefined && x !== null && x !== '');
    const n = Number(v);
    return Number.isFinite(n) ? String(Math.round(n * 100) / 100) : '';
  };
  const full = amount(d.fullmoney, d.Fullmoney, d.full_amount, d.FullAmount);
  const value = amount(d.discountmoney, d.Discountmoney, d.discount_amount, d.discount, d.Discount);
  let kind;
  if (type === 0) kind = `${value}折商品`;
  else if (type === 1) kind = `满${full}减${value}元`;
  // A certificate names its kind in text: its value, and the spending it needs when it has one.
  else if (typeof rawType === 'string' && Number.isNaN(type) && rawType.trim())
    kind = `${rawType.trim()}${value}元${Number(full) > 0 ? `，满${full}元可用` : ''}`;
  else kind = '可换购指定商品';
  const limits = [];
  if (d.limit_branch || d.LimitBranch) limits.push('限门店,');
  if (d.limit_brand || d.LimitBrand) limits.push('限品牌,');
  if (d.limit_item || d.LimitItem) limits.push('限商品,');
  if ((d.limit_cls || d.LimitCls) && Number(d.item_select ?? d.ItemSelect) === 1) limits.push('限类别');
  const end = String(d.endtime ?? d.Endtime ?? d.end_time ?? d.EndTime ?? '').slice(0, 10);
  return { kind, limits: limits.join(''), end: end ? `有效期至${end}` : '' };
}

/** The heading of a coupon list offered for choice. */
export function couponHeading(chosen) {
  return chosen > 0 ? `已帮您自动使用${chosen}张优惠券` : '请选择优惠券';
}

/**
 * The whole-bill dialog's value: the field typed last wins when both hold text. `last` is
 * "discount" or "amount".
 */
export function prcDctValue({ discount, amount, last }) {
  const d = String(discount ?? '').trim();
  const a = String(amount ?? '').trim();
  if (d && a) return Number(last === 'discount' ? d : a);
  return Number(d || a || 0);
}

/** The dialog's confirm request and the answers of confirming and of closing. */
export function prcDctRequest(funcId, value) {
  return { func_id: funcId, value: Number(value) || 0, dialog_result: 'OK' };
}
export function prcDctConfirm(funcId, value) {
  return { Code: 200, Msg: '确定', Data: prcDctRequest(funcId, value) };
}
export const prcDctClose = Object.freeze({
  Code: 200,
  Msg: '取消',
  Data: { func_id: '', value: 0, dialog_result: 'Cancel' },
});

/** The dialog's title by its key. */
export function prcDctTitle(funcId) {
  return funcId === 'dct' || funcId === 'dct_pay' ? '整单折扣' : '整单议价';
}

/**
 * "CallPayFunc" ids that are keys of the payment core in the page's own words: the screen sends
 * them back as the key of that name.
 */
export const PAGE_KEYS = Object.freeze({ HYF: 'hyf', HXQ: 'hxq' });

/** "CallPayFunc" ids that close the payment screen. */
export function closesPayScreen(funcId) {
  return funcId === 'ClosePayUI' || funcId === 'WRDSheet';
}

/**
 * The tender keys of the payment-key list: the visible keys placed on the screen (location "1")
 * of groups "1" and "2", and the "more" menu (the pay ways of group "2" placed elsewhere).
 */
export function tenderKeys(list) {
  const keys = Array.isArray(list) ? list.filter((f) => f && f.IsVisible !== false) : [];
  const placed = (f) => String(f.Location ?? '') === '1';
  const inGroup = (f, g) => String(f.FuncGroup ?? '') === g;
  return {
    first: keys.filter((f) => placed(f) && inGroup(f, '1')),
    second: keys.filter((f) => placed(f) && inGroup(f, '2')),
    more: keys.filter((f) => !placed(f) && inGroup(f, '2')),
  };
}

/** The title of the payment write-off by its channel. */
export function hxTitle(payWay) {
  switch (String(payWay || '').toUpperCase()) {
    case 'WX':
      return '微信核销';
    case 'ZFB':
      return '支付宝核销';
    case 'CRD':
      return '其他扫码付核销';
    default:
      return '澜岳Pay核销';
  }
}

/** The pay way of an "OtherPay" call: its func_id looked up in payment_info_no_list ignoring case. */
export function otherPayWay(data) {
  const d = data && typeof data === 'object' ? data : {};
  const list = Array.isArray(d.payment_info_no_list) ? d.payment_info_no_list : [];
  const id = String(d.func_id ?? '').toLowerCase();
  return list.find((w) => String(w.pay_way ?? w.PayWay ?? '').toLowerCase() === id) || null;
}

/**
 * The payment field's text is a scanned or typed code, not an amount: six or more letters and
 * digits without a point (an amount of the till has at most five whole digits).
 */
export function isCodeText(text) {
  return /^[0-9A-Za-z]{6,}$/.test(String(text ?? '').trim());
}

/**
 * What a pay way is offered for the yuan due: the due itself at a rate of 1 (or none), otherwise
 * the due in the way's currency (due ÷ rate, rounded up to its cents, so the tender covers the
 * bill), as text with two decimals. The rate is held to four decimals, as the till stores it.
 */
export function foreignDue(due, way) {
  const rate = way ? Number(way.rate ?? way.Rate) : NaN;
  const r = Math.round(rate * 10000);
  const cents = Math.round(Number(due) * 100);
  if (!Number.isFinite(cents)) return String(due ?? '');
  if (!Number.isFinite(r) || r <= 0 || r === 10000) return String(due ?? '');
  const sign = cents < 0 ? -1 : 1;
  const foreign = Math.ceil((Math.abs(cents) * 10000) / r);
  return ((sign * foreign) / 100).toFixed(2);
}

/**
 * The last bill's payment as the sale screen shows it after the bill was paid ("ClosePayUI" with
 * PayFinished): its amount, what was received and the change; null for anything else.
 */
export function lastPayment(rec) {
  if (!rec || typeof rec !== 'object' || !rec.PayFinished) return null;
  const f = payFigures(rec);
  return { due: f.total, paid: f.paid, change: f.change };
}
