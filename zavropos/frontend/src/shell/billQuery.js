// The transaction query ("/salesInquiry") and the reconciliation ("/cashierRecord") as their
// pages read the program's answers: the periods, the bills and their lines, the returns built
// from the entered quantities, and the reconciliation period of the call record.

import { num, text } from './values.js';

export const PERIODS = [
  { code: 'today', label: '今天' },
  { code: 'yesterday', label: '昨天' },
  { code: 'week', label: '本周' },
  { code: 'month', label: '本月' },
  { code: 'lastMonth', label: '上月' },
];

/** The rows of a list answer: the data itself when a list, else its "list", "rows" or "data". */
export function rowsOf(data) {
  if (Array.isArray(data)) return data;
  if (data && typeof data === 'object') {
    for (const k of ['list', 'rows', 'data']) if (Array.isArray(data[k])) return data[k];
  }
  return [];
}

/** The bills of a GetBillPager answer; rows without a flow number are dropped. */
export function billsOf(data) {
  return rowsOf(data)
    .filter((b) => b && typeof b === 'object' && text(b.flow_no) !== '')
    .map((b) => ({
      flowNo: text(b.flow_no),
      label: text(b.flow_label),
      lines: (Array.isArray(b.bill_sale_flow) ? b.bill_sale_flow : [])
        .filter((l) => l && typeof l === 'object')
        .map((l) => ({
          itemNo: text(l.itemNo),
          itemName: text(l.itemName),
          flowId: num(l.flowId),
          saleQnty: num(l.saleQnty),
          originQnty: num(l.saleOriginQnty),
        })),
      payments: Array.isArray(b.pay_info) ? b.pay_info : [],
    }));
}

/** The return of the whole bill, or null when nothing can be returned (a return bill, no line left). */
export function wholeReturn(bill) {
  if (!bill || bill.label === 'return') return null;
  const lines = bill.lines.filter((l) => l.originQnty > 0);
  if (lines.length === 0) return null;
  return {
    source: 'all',
    flow_no: bill.flowNo,
    goods_list: lines.map((l) => ({ item_no: l.itemNo, flow_id: l.flowId, num: l.originQnty })),
  };
}

/**
 * The return of the entered quantities (`quantities[i]` for line i): {error} naming the first
 * line whose quantity is above its original, null when nothing is returned, else the record.
 */
export function partReturn(bill, quantities) {
  if (!bill || bill.label === 'return') return null;
  if (!bill.lines.some((l) => l.originQnty > 0)) return null;
  const goods = [];
  for (let i = 0; i < bill.lines.length; i++) {
    const l = bill.lines[i];
    const q = num(quantities[i]);
    if (q > l.originQnty) return { error: `商品【${l.itemName}】的退货数量不能大于原数量【${l.originQnty}】` };
    if (q > 0) goods.push({ item_no: l.itemNo, flow_id: l.flowId, num: q });
  }
  if (goods.length === 0) return null;
  return { source: 'part', flow_no: bill.flowNo, goods_list: goods };
}

/** The reconciliation period of a "caa" call record (`QueryPeriodRet`). */
export function periodOf(data) {
  const d = data && typeof data === 'object' ? data : {};
  return { dtFrom: text(d.dtFrom), dtTo: text(d.dtTo), hasData: d.hasData === true, posType: text(d.PosType) };
}
