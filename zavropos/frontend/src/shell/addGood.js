// The new-item dialog ("/addGood") as it reads the program's proposal and builds its answer.

import { num, text } from './values.js';

export const ADD_GOOD_MSG = '新增商品档案';

/** The classes of the proposal ({no, name, parent}); first-level ones have no parent. */
export function classesOf(list) {
  return (Array.isArray(list) ? list : [])
    .filter((c) => c && typeof c === 'object' && text(c.item_clsno) !== '')
    .map((c) => ({ no: text(c.item_clsno), name: text(c.item_clsname), parent: text(c.cls_parent) }));
}

/** The classes offered: the first-level ones, unless all are asked for; the chosen one always. */
export function shownClasses(classes, all, chosen) {
  if (all) return classes;
  return classes.filter((c) => c.parent === '' || c.parent === '0' || c.no === chosen);
}

/** The form's first values from the proposal (prices only when above 0). */
export function formOf(data) {
  const d = data && typeof data === 'object' ? data : {};
  return {
    ItemNo: text(d.ItemNo),
    ItemName: text(d.ItemName),
    SalePrice: num(d.SalePrice) > 0 ? String(num(d.SalePrice)) : '',
    Price: num(d.Price) > 0 ? String(num(d.Price)) : '',
    ItemClsNo: text(d.ItemClsNo),
  };
}

/** The first missing field's notice and its field, or null when the form is complete. */
export function missingField(form) {
  if (!form.ItemNo.trim()) return { field: 'ItemNo', msg: '请先输入条码' };
  if (!form.ItemName.trim()) return { field: 'ItemName', msg: '请先输入品名' };
  if (form.SalePrice === '' || !Number.isFinite(Number(form.SalePrice))) return { field: 'SalePrice', msg: '请先输入零售价' };
  if (!form.ItemClsNo) return { field: 'ItemClsNo', msg: '请先选择类别！' };
  return null;
}

/** The answer that confirms the form. */
export function confirmAnswer(form) {
  return {
    Code: 200,
    Msg: ADD_GOOD_MSG,
    Data: {
      ItemNo: form.ItemNo.trim(),
      ItemName: form.ItemName.trim(),
      SalePrice: num(form.SalePrice),
      Price: num(form.Price),
      ItemClsNo: form.ItemClsNo,
      DialogResult: 'OK',
    },
  };
}
