// The salesperson search page's rules, free of the page: the rows of a search answer and the
// answer to the sale core's "dou" call once a salesperson was chosen.

import { text } from './values.js';

/** The salespersons of a QueryInputSaler answer's data; entries that are no records dropped. */
export function salesmanRows(data) {
  if (!Array.isArray(data)) return [];
  return data
    .filter((r) => !!r && typeof r === 'object' && !Array.isArray(r))
    .map((r) => ({ saleMan: text(r.saleMan), saleName: text(r.saleName), saleStatus: text(r.saleStatus) }))
    .filter((r) => r.saleMan !== '');
}

/** The answer naming the chosen salesperson. */
export function chosenAnswer(row) {
  return { Code: 200, Msg: '确定', Data: { DialogResult: 'OK', SaleMan: text(row.saleMan), SaleName: text(row.saleName) } };
}

/** The salesperson shown on the sale screen from a "RefreshSaleMan" payload: "" for none. */
export function shownSalesman(data) {
  if (!data || typeof data !== 'object') return '';
  const man = text(data.saleMan);
  const name = text(data.saleName);
  if (!man) return '';
  return name ? `${name}(${man})` : man;
}
