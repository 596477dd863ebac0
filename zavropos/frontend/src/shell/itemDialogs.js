// The serial-number page ("/serialnumber") and the batch dialog of the batch key ("pcxg") as the
// sale core asks for them: their answers, their cancel answers and the batches of a search.

import { text } from './values.js';

/** The item the serial number is asked for, from the "SetItemSn" payload. */
export function serialItem(data) {
  const d = data && typeof data === 'object' ? data : {};
  return { itemNo: text(d.ItemNo), itemName: text(d.ItemName) };
}

/** The answer of a serial number entered; null when nothing but blanks was typed. */
export function serialAnswer(typed) {
  const sn = text(typed).trim();
  if (!sn) return null;
  return { Code: 200, Msg: '序列号', Data: { DialogResult: 'OK', ItemSn: sn } };
}

/** The answer of a serial-number page left without a number: a cancel, not a failure. */
export function serialCancel() {
  return { Code: 200, Msg: '序列号', Data: { DialogResult: 'Cancel', ItemSn: '' } };
}

/** The batches of an ItemBarCodeModQuery answer's data; anything malformed is dropped. */
export function batchRows(data) {
  const list = Array.isArray(data) ? data : [];
  const out = [];
  for (const b of list) {
    if (!b || typeof b !== 'object') continue;
    const no = text(b.item_barcode);
    if (!no) continue;
    const qty = Number(b.stock_qty);
    out.push({
      itemBarcode: no,
      produceDate: text(b.produce_date),
      validDate: text(b.valid_date),
      stockQty: Number.isFinite(qty) ? qty : 0,
    });
  }
  return out;
}

/** The answer choosing a batch: its number and dates as listed. */
export function batchAnswer(row) {
  return {
    Code: 200,
    Msg: '批次修改',
    Data: { DialogResult: 'OK', item_barcode: row.itemBarcode, produce_date: row.produceDate, valid_date: row.validDate },
  };
}

/** The answer of a batch dialog left without a choice. */
export function batchCancel() {
  return { Code: 200, Msg: '批次修改', Data: { DialogResult: 'Cancel', item_barcode: '', produce_date: '', valid_date: '' } };
}

/** The batch page's search request for a typed batch number. */
export function batchQuery(typed) {
  return { itemBarCode: text(typed).trim(), chkEmpty: false, chkValid: false };
}
