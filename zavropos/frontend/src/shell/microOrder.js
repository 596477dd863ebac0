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

// The key of each row action, shown on its button and pressed on the selected order.
const actionKeys = { 核销订单: 'F2', 已拣货: 'F2', 打印: 'F3', 配送: 'F4', 退单: 'F5' };

// The key that presses the row action `caption` ("" for an action without one).
export function actionKey(caption) {
  return actionKeys[caption] || '';
}

// The action of `buttons` (an order's ButtonList) that the key `key` presses, or "".
export function actionOfKey(buttons, key) {
  if (!key || !Array.isArray(buttons)) return '';
  return buttons.find((b) => actionKey(b) === key) || '';
}

// The row `step` rows on from `index` among `count` rows, wrapping at either end (-1 when empty).
export function movedRow(index, step, count) {
  if (!(count > 0)) return -1;
  const from = index >= 0 && index < count ? index : step > 0 ? -1 : count;
  return (((from + step) % count) + count) % count;
}
