// The sale screen's own rules, free of the page: the bill that the sale core pushes
// ("RefreshSaleData") as the screen shows it, the number texts of lines and totals, the line
// editor's state and the record it answers, the item choice, and which keys the screen takes.

import { decimalFixed, text } from './values.js';

/** Line quantities without their own decimals are shown with two. */
export const DEFAULT_QTY_POINT = 2;
/** The page size of the goods panel. */
export const GOODS_PAGE_SIZE = 100;

function num(v) {
  const n = typeof v === 'number' ? v : Number.parseFloat(text(v));
  return Number.isFinite(n) ? n : 0;
}

function whole(v, fallback) {
  const n = Number(v);
  return Number.isInteger(n) ? n : fallback;
}

function isRecord(v) {
  return !!v && typeof v === 'object' && !Array.isArray(v);
}

/** `v` with `d` decimals (0 to 6); never "-0.00". */
export function fixed(v, d = 2) {
  const places = Math.min(Math.max(whole(d, 2), 0), 6);
  return decimalFixed(num(v), places);
}

/** A line's quantity with the decimals the program gives the line (`posSaleNumPoint`, 2 when
 *  absent), as the sale screen shows it: a weighed 1 kg is "1.000". */
export function qtyText(qty, point) {
  const p = whole(point, DEFAULT_QTY_POINT);
  return fixed(qty, p >= 0 && p <= 6 ? p : DEFAULT_QTY_POINT);
}

/** A unit price: two decimals, more (up to four) only when the price has them. */
export function priceText(v) {
  const n = num(v);
  for (const d of [2, 3, 4]) {
    if (Math.abs(Number(n.toFixed(d)) - n) < 1e-7) return fixed(n, d);
  }
  return fixed(n, 4);
}

/** A line discount (a fraction of the price, 0 for none) as a percentage; empty for none. */
export function discountText(v) {
  const n = num(v);
  if (n <= 0 || n >= 1) return '';
  return `${Number((n * 100).toFixed(2))}%`;
}

function saleRow(r) {
  const point = whole(r.posSaleNumPoint, DEFAULT_QTY_POINT);
  return {
    flowId: num(r.flowId),
    itemNo: text(r.itemNo),
    itemName: text(r.itemName),
    saleQnty: num(r.saleQnty),
    sourcePrice: num(r.sourcePrice),
    salePrice: num(r.salePrice),
    saleMoney: num(r.saleMoney),
    prefAmt: num(r.prefAmt),
    discount: num(r.discount),
    sellWay: text(r.sellWay),
    posSaleNumPoint: point >= 0 && point <= 6 ? point : DEFAULT_QTY_POINT,
    posSaleAmtPoint: whole(r.posSaleAmtPoint, 0),
  };
}

/** The empty bill of a new sale. */
export function emptyBill() {
  return { SaleList: [], RowIndex: -1, TotalAmt: 0, TotalQty: 0, CurSaleWay: 'A' };
}

/**
 * The bill of a "RefreshSaleData" payload (`SaleUIData`), every field read defensively and
 * entries of the list that are no records dropped; null when the payload is no record at all.
 */
export function billOf(data) {
  if (!isRecord(data)) return null;
  const rows = Array.isArray(data.SaleList) ? data.SaleList.filter(isRecord).map(saleRow) : [];
  return {
    SaleList: rows,
    RowIndex: whole(data.RowIndex, -1),
    TotalAmt: num(data.TotalAmt),
    TotalQty: num(data.TotalQty),
    CurSaleWay: data.CurSaleWay === undefined || data.CurSaleWay === null ? 'A' : text(data.CurSaleWay),
  };
}

/** True when the bill is in return mode: a sale way other than "A". */
export function isReturnBill(bill) {
  return !!bill && bill.CurSaleWay !== 'A';
}

/** The label beside the bill: "退货" in return mode, else "培训模式" in training, else nothing. */
export function modeLabel(bill, training) {
  if (isReturnBill(bill)) return '退货';
  return training ? '培训模式' : '';
}

/** Decimals of the bill's total quantity: the most any of its lines uses (two for no line). */
export function billQtyPoint(bill) {
  const rows = (bill && bill.SaleList) || [];
  if (rows.length === 0) return DEFAULT_QTY_POINT;
  return Math.max(...rows.map((r) => r.posSaleNumPoint));
}

/** True when `i` is the index of one of the bill's lines. */
export function isLineIndex(bill, i) {
  return !!bill && Number.isInteger(i) && i >= 0 && i < bill.SaleList.length;
}

/**
 * The line to scroll to after a refresh: the current line when its quantity is above 1 (an item
 * entered again and merged), else the last line; -1 for an empty bill.
 */
export function scrollTarget(bill) {
  if (!bill || bill.SaleList.length === 0) return -1;
  if (isLineIndex(bill, bill.RowIndex) && bill.SaleList[bill.RowIndex].saleQnty > 1) return bill.RowIndex;
  return bill.SaleList.length - 1;
}

/** The line index after Up ("ArrowUp") or Down from `current`, kept inside the bill. */
export function movedIndex(bill, current, key) {
  const n = bill ? bill.SaleList.length : 0;
  if (n === 0) return -1;
  const from = isLineIndex(bill, current) ? current : key === 'ArrowUp' ? n : -1;
  const to = key === 'ArrowUp' ? from - 1 : from + 1;
  return Math.min(Math.max(to, 0), n - 1);
}

// ---- keys ----------------------------------------------------------------------------------

/** A key's name as the function keys are matched: lower-cased when longer than one character. */
export function keyName(key) {
  const k = text(key);
  return k.length > 1 ? k.toLowerCase() : k;
}

/** True when a hot key text (as stored in a function row) is the key `key`. */
export function isHotKey(hotKey, key) {
  const name = keyName(key);
  return name !== '' && text(hotKey).toLowerCase() === name;
}

/**
 * True when the key handling has something to call for `key`: a sale function with that hot
 * key, or a preset good with that PLU key.
 */
export function keyHasFunction(key, funcList, goodsList) {
  const name = keyName(key);
  if (name === '') return false;
  if ((funcList || []).some((f) => f && isHotKey(f.HotKey, key))) return true;
  return (goodsList || []).some((g) => g && text(g.PluKey) !== '' && text(g.PluKey) === name);
}

/** True for the keys that move the focus into the input: a digit or a letter A to Z. */
export function isTypingKey(key) {
  return typeof key === 'string' && /^[0-9A-Za-z]$/.test(key);
}

// ---- line editor ---------------------------------------------------------------------------

/** The editor field each dialog function focuses first. */
const FIRST_FIELD = { num: 'number', prc: 'price', dct: 'discount', amt: 'amount' };

/** The dialog functions the editor opens for. */
export const EDITOR_FUNCS = Object.keys(FIRST_FIELD);

/** The hot-key fields of the dialog payload and the editor field each key focuses. */
const FIELD_KEYS = [
  ['number_key', 'number'],
  ['price_key', 'price'],
  ['amount_key', 'amount'],
  ['discount_key', 'discount'],
  ['sale_man_key', 'sale_man'],
];

function qtyInputKind(point) {
  if (point <= 0) return 'number';
  if (point >= 3) return 'decimal_3';
  return 'decimal_2';
}

/**
 * The editor's state for a dialog call (`GoodsDetailResp` in `rec.Data`) of function
 * `rec.FuncId` ("num", "prc", "dct" or "amt"); the price field holds the amount for "amt".
 */
export function openEditor(rec) {
  const d = isRecord(rec.Data) ? rec.Data : {};
  const point = Math.min(Math.max(whole(d.posSaleNumPoint, DEFAULT_QTY_POINT), 0), 6);
  const values = {
    number: String(num(d.number)),
    price: String(num(d.price)),
    amount: String(num(d.amount)),
    discount: String(num(d.discount)),
    sale_man: text(d.sale_man),
  };
  const keys = {};
  for (const [k, field] of FIELD_KEYS) if (text(d[k]) !== '') keys[field] = text(d[k]);
  return {
    funcId: rec.FuncId,
    callBackName: rec.CallBackName,
    source: text(d.source),
    itemNo: text(d.item_no),
    itemName: text(d.item_name),
    unitNo: text(d.unit_no),
    qtyKind: qtyInputKind(point),
    priceType: rec.FuncId === 'amt' ? 1 : 0,
    values,
    initial: { ...values },
    keys,
    saleManList: (Array.isArray(d.sale_man_list) ? d.sale_man_list : [])
      .filter(isRecord)
      .map((s) => ({ sale_man: text(s.sale_man), sale_name: text(s.sale_name) })),
    focus: FIRST_FIELD[rec.FuncId] || 'number',
  };
}

/** The name of the editor field the price box shows: "amount" for an amount entry. */
export function priceField(state) {
  return state.priceType === 1 ? 'amount' : 'price';
}

/** The field focused by `key` in the editor (its hot keys from the payload), or ''. */
export function editorKeyField(state, key) {
  for (const [field, hot] of Object.entries(state.keys)) if (isHotKey(hot, key)) return field;
  return '';
}

/** The line-edit record the editor answers (`SaveDetailReq`). */
export function editorRecord(state) {
  return {
    number: num(state.values.number),
    price: num(state.values[priceField(state)]),
    discount: num(state.values.discount),
    sale_man: text(state.values.sale_man),
    number_type: 0,
    price_type: state.priceType,
    dialog_result: 'OK',
  };
}

function changed(state, field) {
  const a = state.values[field];
  const b = state.initial[field];
  if (field === 'sale_man') return text(a) !== text(b);
  return num(a) !== num(b);
}

/** True when the cashier changed any field. */
export function editorChanged(state) {
  return ['number', 'price', 'amount', 'discount', 'sale_man'].some((f) => changed(state, f));
}

/**
 * The program's checks of the changed fields, in their order: quantity, price (or amount),
 * discount; none for a new line from item entry (source "plu").
 */
export function editorChecks(state) {
  if (state.source === 'plu') return [];
  const checks = [];
  if (changed(state, 'number')) checks.push({ field: 'number', method: 'sale.Sale.CheckModifyParams' });
  const pf = priceField(state);
  if (changed(state, pf)) checks.push({ field: pf, method: 'sale.Sale.CheckInputPriceParams' });
  if (changed(state, 'discount')) checks.push({ field: 'discount', method: 'sale.Sale.CheckDiscountParams' });
  return checks;
}

/** The editor's answer when the cashier confirmed. */
export function editorAnswer(state) {
  return { Code: 200, Msg: '确定', Data: editorRecord(state) };
}

// ---- item choice ---------------------------------------------------------------------------

/** The items offered by an item-choice call (`SelectItemParam`), each with the shown fields. */
export function choiceItems(data) {
  const items = isRecord(data) && Array.isArray(data.Items) ? data.Items : [];
  return items
    .filter(isRecord)
    .map((it) => ({
      itemNo: text(it.item_no),
      itemName: text(it.item_name),
      itemSize: text(it.item_size),
      unitNo: text(it.unit_no),
      salePrice: num(it.sale_price),
    }))
    .filter((it) => it.itemNo.trim() !== '');
}

/** The answer choosing item `itemNo` (`SelectItemResult`). */
export function choiceAnswer(itemNo) {
  return { Code: 200, Msg: '确定', Data: { ItemNo: text(itemNo), DialogResult: 'OK' } };
}

/** The answer of an item choice left without a choice: the sender then says "取消输入!". */
export function choiceCancel() {
  return { Code: 200, Msg: '取消', Data: { ItemNo: '', DialogResult: 'Cancel' } };
}

// ---- till parameters and goods -------------------------------------------------------------

/** The till parameters the sale screen reads when it is entered. */
export const SALE_PARAM_IDS = [
  'stylechg',
  'pos_item_fontsize',
  'touchmode',
  'pos_item_col',
  'pos_item_showpicture',
  'pos_item_picture_mode',
  'studydisplay',
  'navigation',
  'bottom_lager_item',
  'pos_not_show_itemno',
  'goods_menus',
];

/** The `GetPosParams` rows as {id: value} (ids lower-cased); anything malformed is left out. */
export function paramMap(rows) {
  const out = {};
  for (const r of Array.isArray(rows) ? rows : []) {
    if (!isRecord(r) || typeof r.SysVarId !== 'string') continue;
    out[r.SysVarId.toLowerCase()] = text(r.SysVarValue);
  }
  return out;
}

/** The goods columns of touch mode: "pos_item_col" when it is a positive whole number, else 5. */
export function touchColumns(value) {
  const n = Number(value);
  return Number.isInteger(n) && n > 0 && n <= 12 ? n : 5;
}

/** A class list of a call or answer: its records with a class number. */
export function classList(list) {
  return (Array.isArray(list) ? list : [])
    .filter(isRecord)
    .map((c) => ({ item_clsno: text(c.item_clsno), item_clsname: text(c.item_clsname) }))
    .filter((c) => c.item_clsno !== '');
}

/** Goods buttons of a call or answer (`ItemBtn` or `PluKeyBtn`): records with an item number. */
export function goodsList(list) {
  return (Array.isArray(list) ? list : [])
    .filter((g) => isRecord(g) && text(g.ItemNo).trim() !== '')
    .map((g) => ({
      ItemNo: text(g.ItemNo),
      ItemName: text(g.ItemName),
      UnitNo: text(g.UnitNo),
      SalePrice: num(g.SalePrice),
      PluKey: text(g.PluKey),
    }));
}

/** The pseudo class of the preset keys. */
export const PRESET_CLASS = 'yushe';
