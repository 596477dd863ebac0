// The transaction query ("/salesInquiry") and the reconciliation ("/cashierRecord") as their
// pages read the program's answers: the periods, the bills and their lines, the returns built
// from the entered quantities, and the reconciliation period of the call record.

import { hideMobileNum } from './masking.js';
import { qtyText } from './saleScreen.js';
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

/** The sale lines of a bill as the program answers them (`bill_sale_flow`). */
function linesOf(list) {
  return (Array.isArray(list) ? list : [])
    .filter((l) => l && typeof l === 'object')
    .map((l) => ({
      itemNo: text(l.item_no),
      itemName: text(l.item_name),
      flowId: num(l.flow_id),
      saleQnty: num(l.sale_qnty),
      saleQntyText: qtyText(l.sale_qnty, l.posSaleNumPoint),
      saleMoney: num(l.sale_money),
      originQnty: num(l.returnable_qty),
      originQntyText: qtyText(l.returnable_qty, l.posSaleNumPoint),
    }));
}

/** The payment lines of a bill (`pay_info`): pay way, its name and the amount. */
function paymentsOf(list) {
  return (Array.isArray(list) ? list : [])
    .filter((p) => p && typeof p === 'object')
    .map((p) => ({ payWay: text(p.pay_way), payName: text(p.pay_name) || text(p.pay_way), amount: num(p.pay_amount) }));
}

/** One bill of a GetBillPager or GetBillDetails answer; null for a row without a flow number. */
export function billOf(b) {
  if (!b || typeof b !== 'object' || text(b.flow_no) === '') return null;
  return {
    flowNo: text(b.flow_no),
    rdmNo: text(b.rdm_no) || text(b.flow_no),
    label: text(b.flow_label),
    amount: num(b.sale_amount),
    operDate: text(b.oper_date_string) || text(b.oper_date),
    cashier: text(b.oper_name) || text(b.oper_id),
    lines: linesOf(b.bill_sale_flow),
    payments: paymentsOf(b.pay_info),
    // The program masks the member by the lengths its slips print in full (a short card number
    // stays whole); a screen masks every number, which leaves an already masked one as it is.
    recharge: {
      vipName: text(b.vip_name),
      cardNo: hideMobileNum(b.card_no),
      mobile: hideMobileNum(b.mobile),
      realAmt: num(b.real_amt),
      giveAmt: num(b.give_amt),
      remainAmt: num(b.remain_amt),
    },
  };
}

/** How many bills one page of the query lists. */
export const BILL_PAGE_SIZE = 20;

/** The bills of a GetBillPager answer; rows without a flow number are dropped. */
export function billsOf(data) {
  return rowsOf(data).map(billOf).filter((b) => b !== null);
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
  // A bill with nothing left still tells the cashier why a quantity cannot go back.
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

/** The request of "/cashierRecordDetail" from the record the reconciliation hands it. */
export function detailRequestOf(data) {
  const d = data && typeof data === 'object' ? data : {};
  return { dtFrom: text(d.dtFrom), dtTo: text(d.dtTo), saleMoney: num(d.saleMoney), detailType: text(d.detailType) };
}

/** The reconciliation period of a "caa" call record (`QueryPeriodRet`). */
export function periodOf(data) {
  const d = data && typeof data === 'object' ? data : {};
  return { dtFrom: text(d.dtFrom), dtTo: text(d.dtTo), hasData: d.hasData === true, posType: text(d.PosType) };
}
