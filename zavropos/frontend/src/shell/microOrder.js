// The online-order page's tabs and how an order's clock reading is shown (as the back office
// sent it, never shifted to another zone).

export const orderTabs = [
  { key: 'all', name: '全部' },
  { key: 'ReceivingOrders', name: '已接单' },
  { key: 'InProgressOrders', name: '进行中' },
  { key: 'CompletedOrders', name: '已完成' },
  { key: 'RefundRequestOrders', name: '退款申请' },
  { key: 'AbnormalOrders', name: '异常订单' },
];

const listed = ['ReceivingOrders', 'InProgressOrders', 'CompletedOrders', 'RefundRequestOrders', 'AbnormalOrders'];

// The orders of a tab ("all": every list in tab order).
export function ordersOfTab(data, key) {
  const d = data && typeof data === 'object' ? data : {};
  const list = (k) => (Array.isArray(d[k]) ? d[k] : []);
  return key === 'all' ? listed.flatMap(list) : list(key);
}

// "2024-05-01T10:20:30" as "2024-05-01 10:20:30"; the zero time as "".
export function shownTime(t) {
  if (typeof t !== 'string' || t.startsWith('0001-')) return '';
  return t.replace('T', ' ').replace(/Z$/, '');
}

// The local date `days` from today as "yyyy-mm-dd".
export function today(days, now = new Date()) {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  const p = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
}
