// The scale reading as the pages show it ("RefreshBalance") and the weight confirmation
// ("/weighConfirm"): the reading, the item being weighed, and the dialog's answer.

import { num } from './values.js';

/** The reading of a "RefreshBalance" payload (`BalanceInfo`); anything malformed reads as 0. */
export function balanceOf(data) {
  const d = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
  return {
    stable: d.balanceWd === true,
    weight: num(d.balanceWeight),
    price: num(d.salePrice),
    money: num(d.saleMoney),
    tare: num(d.balanceTare),
  };
}

/** The item of a "weight" call (`GoodsDetailResp`): number, name, price and the weight's decimals. */
export function weighedItem(data) {
  const d = data && typeof data === 'object' && !Array.isArray(data) ? data : {};
  const point = Number(d.posSaleNumPoint);
  return {
    itemNo: d.item_no === undefined || d.item_no === null ? '' : String(d.item_no),
    itemName: d.item_name === undefined || d.item_name === null ? '' : String(d.item_name),
    price: num(d.price),
    point: Number.isInteger(point) && point >= 0 && point <= 6 ? point : 3,
  };
}

/**
 * What the dialog shows: the weight and tare, and the unit price and total of the item being
 * weighed. The reading's own price is that of the bill's selected line, not of this item; it is
 * shown only when the call named no price.
 */
export function weighView(balance, item) {
  const price = item.price > 0 ? item.price : balance.price;
  const money = item.price > 0 ? Math.round(balance.weight * price * 100) / 100 : balance.money;
  return { weight: balance.weight, tare: balance.tare, price, money, stable: balance.stable };
}

/** The answer that confirms the weight read; null while the reading is not stable. */
export function weighAnswer(balance) {
  if (!balance.stable) return null;
  return { Code: 200, Msg: '重量确认成功', Data: { number: balance.weight, dialog_result: 'OK' } };
}

/** The notice after the zero or tare key: {ok, text}. */
export function scaleKeyNotice(r) {
  const ok = !!r && Number(r.code) === 200;
  const msg = r && r.msg ? String(r.msg) : '';
  return { ok, text: ok ? msg || '操作成功' : msg || '操作失败' };
}
