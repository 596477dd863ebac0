// The member pages' rules, free of the pages: the members of a search answer, the masked name,
// card and mobile the screens show, the answer to the member dialog once a member was chosen, the
// new member's checks, and the search's 30-second limit.

import { shownIdentity } from './masking.js';
import { text } from './values.js';

/** The member rows of a GetVipList answer's data; entries that are no member records dropped. */
export function memberRows(data) {
  if (!Array.isArray(data)) return [];
  return data.filter((r) => !!r && typeof r === 'object' && !Array.isArray(r) && text(r.card_no) !== '');
}

/** What a member's balance or points figure shows: '未知' for one the till read as unknown (a
 *  negative or non-finite figure arrives as null) or that is no figure at all; `digits` decimals,
 *  or the number as it is without. A missing figure (no member yet) shows as 0. */
export const UNKNOWN_FIGURE = '未知';
export function memberFigure(v, digits) {
  if (v === undefined || v === '') v = 0;
  const n = v === null || typeof v === 'object' || typeof v === 'boolean' ? NaN : Number(v);
  if (!Number.isFinite(n) || n < 0) return UNKNOWN_FIGURE;
  return digits === undefined ? String(n) : n.toFixed(digits);
}

/** What a row shows: masked name, card and mobile, the member type, points and stored value. */
export function shownMember(m) {
  if (!m || typeof m !== 'object') return null;
  return {
    ...shownIdentity(m),
    type: text(m.CardTypeName || m.card_type),
    points: memberFigure(m.now_acc_num),
    balance: memberFigure(m.residual_amt, 2),
    status: text(m.CardStatusName),
  };
}

/** The sale screen's member panel: masked name and card ('' without a member). */
export function memberPanelText(m) {
  if (!m || typeof m !== 'object' || text(m.card_no) === '') return '';
  const { name, card } = shownIdentity(m);
  return [name, card].filter((v) => v !== '').join(' ');
}

/** Why a member cannot be taken ('' when the card may be used): its status name, or "会员卡无效". */
export function refusedCard(m) {
  if (!m || typeof m !== 'object') return '会员卡无效';
  if (text(m.card_status) === '1') return '';
  return text(m.CardStatusName) || '会员卡无效';
}

/** The answer of the member dialog for the chosen member ("payvip" for the member who pays). */
export function chosenAnswer(m, viptype = 'posvip') {
  return { Code: 200, Msg: '确定', Data: { dialogResult: 'OK', trmvipInfo: m, viptype } };
}

/**
 * What the member query was opened for, from the call that opened it: "pay" to choose the member
 * who pays ("SavInput"), "detail" to show the paying member ("vipxq"), else "sale".
 */
export function memberPageMode(call) {
  const id = call && typeof call === 'object' ? text(call.FuncId) : '';
  if (id === 'SavInput') return 'pay';
  if (id === 'vipxq') return 'detail';
  return 'sale';
}

/** Whether the one member a search finds is taken at once, without the cashier's Enter: so when
 *  choosing the member who pays, and on the sale screen while it shows no member (with one shown,
 *  the found member is shown first so the cashier sees whom the bill changes to). */
export function takesSingleAtOnce(mode, shownOnSale) {
  if (mode === 'pay') return true;
  if (mode !== 'sale') return false;
  return !(shownOnSale && typeof shownOnSale === 'object' && text(shownOnSale.card_no) !== '');
}

/** The recharge key's way: a notice in training mode, else the recharge page for the card;
 *  null without a member. */
export function rechargeTarget(m, training) {
  if (!m || typeof m !== 'object' || text(m.card_no) === '') return null;
  if (training) return { notice: '培训模式下无法充值' };
  return { path: '/recharge', query: { cardNo: text(m.card_no) } };
}

/** The member's details as the query shows them: balances, points, card state, expiry, store. */
export function memberDetails(m) {
  if (!m || typeof m !== 'object') return [];
  const money = (v) => memberFigure(v, 2);
  const points = (v) => memberFigure(v);
  const valid = text(m.card_status) === '1';
  const shown = shownIdentity(m);
  return [
    ['会员卡号', shown.card],
    ['会员姓名', shown.name],
    ['手机号', shown.mobile],
    ['会员类别', text(m.card_type_name || m.CardTypeName || m.card_type)],
    ['余额', money(m.residual_amt)],
    ['零钱余额', money(m.petty_balance)],
    ['当前积分', points(m.now_acc_num)],
    ['累计积分', points(m.acc_num)],
    ['已用积分', points(m.dec_num)],
    ['卡状态', valid ? '有效' : text(m.card_status_name || m.CardStatusName) || '无效'],
    ['有效期', text(m.vip_end_date).slice(0, 10)],
    ['门店', text(m.branch_name || m.branch_no)],
  ];
}

/** The member's coupons as the query lists them: code, name, the amount the bill must reach, the
 *  coupon's value and its end date. Entries that are no coupon records are left out. */
export function memberCoupons(m) {
  const list = m && typeof m === 'object' && Array.isArray(m.vipCouponList) ? m.vipCouponList : [];
  return list
    .filter((c) => !!c && typeof c === 'object' && !Array.isArray(c))
    .map((c) => ({
      id: text(c.coupon_code) || String(c.id ?? ''),
      name: text(c.vouchername),
      full: Number(c.fullmoney) || 0,
      amount: Number(c.discountmoney) || 0,
      end: text(c.endtime).slice(0, 10),
    }));
}

/** The new member's refusal of a mobile number ('' when it may be registered). */
export function refusedMobile(mobile) {
  const m = text(mobile).trim();
  if (m === '') return '请先填写手机号！';
  return /^1[3-9]\d{9}$/.test(m) ? '' : '请输入正确的手机号！';
}

/**
 * The mobile number a new member starts with: what was typed in the search when it is a mobile
 * number and not the card of the member found (a card is never offered as a mobile).
 */
export function offeredMobile(typed, found) {
  const t = text(typed).trim();
  if (refusedMobile(t) !== '') return '';
  if (found && typeof found === 'object' && text(found.card_no) === t) return '';
  return t;
}

/** The member search's limit: the notice shown when no answer came within 30 seconds. */
export const SEARCH_LIMIT_MS = 30000;
export const SEARCH_TIMEOUT_MSG = '连接超时，请重试';

/**
 * Runs the search `call` (a promise of the answer) with its limit: resolves to the answer, or
 * to null after calling `onLate` once the limit passed first.
 */
export function withSearchLimit(call, onLate, setTimer = setTimeout, clearTimer = clearTimeout) {
  return new Promise((resolve) => {
    let done = false;
    const timer = setTimer(() => {
      if (done) return;
      done = true;
      onLate(SEARCH_TIMEOUT_MSG);
      resolve(null);
    }, SEARCH_LIMIT_MS);
    Promise.resolve(call).then(
      (r) => {
        if (done) return;
        done = true;
        clearTimer(timer);
        resolve(r);
      },
      () => {
        if (done) return;
        done = true;
        clearTimer(timer);
        resolve(null);
      },
    );
  });
}
