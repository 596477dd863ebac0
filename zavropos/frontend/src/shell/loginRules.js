// Rules of the start-up pages kept apart from their components: the connection page's branch and
// till lists, and the login page's field checks, the field a refusal points at and the failure
// count. Pure functions; the pages only render and call.

import { text } from './values.js';

/** The status text of a till row: "停用" for "2", "正在使用" for "1", "正常" otherwise. */
export function tillStatusText(status) {
  const s = String(status ?? '');
  if (s === '2') return '停用';
  if (s === '1') return '正在使用';
  return '正常';
}

/** True when a till may be chosen (status "0"). */
export function tillSelectable(row) {
  return !!row && String(row.Status ?? '') === '0';
}

/** Each branch of the rows once, in the order received: [{BranchNo, BranchName}]. */
export function branchesOf(rows) {
  const seen = new Set();
  const out = [];
  for (const r of Array.isArray(rows) ? rows : []) {
    if (!r || typeof r !== 'object') continue;
    const no = text(r.BranchNo);
    if (seen.has(no)) continue;
    seen.add(no);
    out.push({ BranchNo: no, BranchName: text(r.BranchName) });
  }
  return out;
}

/** The tills of one branch, in the order received. */
export function tillsOf(rows, branchNo) {
  return (Array.isArray(rows) ? rows : []).filter((r) => r && typeof r === 'object' && text(r.BranchNo) === text(branchNo));
}

const sortKeys = { F5: 'PosId', F6: 'PosDesc', F7: 'Status' };

/** The sort field of a key (F5 till number, F6 description, F7 status), or undefined. */
export function sortFieldOfKey(key) {
  return sortKeys[key];
}

/** The tills sorted by `field` (stable; numbers compare as numbers, other texts as texts). */
export function sortTills(list, field) {
  const cmp = (a, b) => {
    const x = text(a[field]);
    const y = text(b[field]);
    const nx = Number(x);
    const ny = Number(y);
    if (x !== '' && y !== '' && Number.isFinite(nx) && Number.isFinite(ny)) return nx - ny;
    return x.localeCompare(y, 'zh-CN');
  };
  return [...list].sort(cmp);
}

/**
 * The index after an arrow key in a list of `count` entries shown `perRow` to a row: Left and
 * Right move by one, Up and Down by a row; never past the ends. -1 (nothing chosen) goes to 0.
 */
export function moveIndex(index, count, key, perRow = 1) {
  if (count <= 0) return -1;
  if (index < 0) return 0;
  const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -perRow, ArrowDown: perRow }[key];
  if (step === undefined) return index;
  const next = index + step;
  return next < 0 || next >= count ? index : next;
}

/**
 * The first failed check of the login fields, or null: the merchant id for product type "3"
 * ("请先输入商户ID"), the account ("请先输入账号"), the password ("请先输入密码"); when locked
 * only the password. Returns {msg, field}.
 */
export function checkLoginFields({ productType, merchantId, account, password, locked }) {
  const empty = (v) => text(v).trim() === '';
  if (!locked) {
    if (String(productType) === '3' && empty(merchantId)) return { msg: '请先输入商户ID', field: 'merchant' };
    if (empty(account)) return { msg: '请先输入账号', field: 'account' };
  }
  if (empty(password)) return { msg: '请先输入密码', field: 'password' };
  return null;
}

/** The agreement refusal. */
export const AGREEMENT_TEXT = '请先勾选协议政策！';

/**
 * The field a refused login points at: the merchant id (product type "3") when the message holds
 * "商户", the account when it holds "编码", else the password. `clearPassword` when it holds "密码".
 */
export function refusalFocus(msg, productType) {
  const m = text(msg);
  let field = 'password';
  if (String(productType) === '3' && m.includes('商户')) field = 'merchant';
  else if (m.includes('编码')) field = 'account';
  return { field, clearPassword: m.includes('密码') };
}

export const TOO_MANY_CLOSE = '试图以非法口令登录3次以上，系统将关闭！';
export const TOO_MANY_LOCKED = '试图以非法口令登录3次以上，系统拒绝进入！';

/** The first empty field to focus on entry: the merchant id first for product type "3". */
export function firstEmptyField({ productType, merchantId, account, password }) {
  if (String(productType) === '3' && text(merchantId) === '') return 'merchant';
  if (text(account) === '') return 'account';
  if (text(password) === '') return 'password';
  return String(productType) === '3' ? 'merchant' : 'account';
}

/** The shift chosen by a digit key ("1" to "4", also from the number pad), or undefined. */
export function shiftOfKey(e) {
  const k = e && typeof e === 'object' ? e : { key: e };
  if (/^Numpad[1-4]$/.test(String(k.code || ''))) return String(k.code).slice(-1);
  return ['1', '2', '3', '4'].includes(k.key) ? k.key : undefined;
}
