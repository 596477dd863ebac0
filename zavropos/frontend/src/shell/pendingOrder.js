// The held-bill list ("/pendingOrder") as the recall dialog shows it: the bills of the sale
// core's payload, the selection, the answer that recalls one and the list after a deletion.

import { qtyText } from './saleScreen.js';
import { num, text } from './values.js';

/** The held bills of a "gdj" payload ({hungInfoList, billNum}); anything malformed is dropped. */
export function heldBills(data) {
  const list = data && typeof data === 'object' && Array.isArray(data.hungInfoList) ? data.hungInfoList : [];
  const out = [];
  for (const entry of list) {
    if (!entry || typeof entry !== 'object' || !entry.master || typeof entry.master !== 'object') continue;
    const m = entry.master;
    const flowNo = text(m.flowNo);
    if (!flowNo) continue;
    const details = Array.isArray(entry.detailList) ? entry.detailList : [];
    out.push({
      flowNo,
      saleMan: text(m.saleMan),
      saleName: text(m.saleName),
      operId: text(m.operId),
      operName: text(m.operName),
      operDate: text(m.operDate),
      saleMoney: num(m.saleMoney),
      prefAmt: num(m.prefAmt),
      details: details
        .filter((d) => d && typeof d === 'object')
        .map((d) => ({
          itemNo: text(d.itemNo),
          itemName: text(d.itemName),
          saleQnty: num(d.saleQnty),
          saleQntyText: qtyText(d.saleQnty, d.posSaleNumPoint),
          sourcePrice: num(d.sourcePrice),
          salePrice: num(d.salePrice),
          saleMoney: num(d.saleMoney),
          discount: num(d.discount),
          prefAmt: num(d.prefAmt),
        })),
    });
  }
  return out;
}

/** The answer that recalls the held bill `flowNo`. */
export function recallAnswer(flowNo) {
  return { Code: 200, Msg: '', Data: { dialogResult: 'OK', hungInfoFlow: String(flowNo) } };
}

/** The selection moved by `step` within `count` bills (kept inside the list; -1 when empty). */
export function movedSelection(index, step, count) {
  if (count <= 0) return -1;
  const next = index + step;
  if (next < 0) return 0;
  if (next >= count) return count - 1;
  return next;
}

/** The list and selection after the bill `flowNo` was deleted. */
export function afterDeletion(bills, index, flowNo) {
  const left = bills.filter((b) => b.flowNo !== flowNo);
  if (left.length === 0) return { bills: left, index: -1 };
  return { bills: left, index: Math.min(Math.max(index, 0), left.length - 1) };
}

/** Money as the list shows it. */
export function money(v) {
  return num(v).toFixed(2);
}
