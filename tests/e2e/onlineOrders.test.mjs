// The online-mall orders on a till of its own that downloaded the sample store: the key wrd opens
// "/microOrder" on the taken orders; the back office's orders of every state fall into their tabs,
// each tab counting its orders, and each order offers the actions its state allows. An order paid
// at the till is written off: its bill goes through the payment screen in cash, is stored with the
// order as its voucher, and the back office then lists the order as completed.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, payKey, saleDbQuery, saleKey, saleScreenFor, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

const countOf = async (page, tab) =>
  (await page.locator(`.order-tab[data-tab="${tab}"] .order-count`).textContent()).trim();

pageTest('wrd lists the online orders by tab; one paid at the till is written off and listed completed', browser, async (page, t) => {
  // The online orders (48).
  if (!(await saleScreenFor(page, t, till.program, [48]))) return;
  await idle(page);
  const opened = await saleKey(page, 'wrd');
  assert.equal(Number(opened.code), 200, opened.msg);
  await page.waitForURL(/\/microOrder/, { timeout: limits.navigation });

  await page.locator('.order-row[data-order="WD1001"]').waitFor({ timeout: limits.action });
  assert.equal(await page.locator('.order-tab.active').getAttribute('data-tab'), 'ReceivingOrders');
  const cases = [
    ['all', '(6)'],
    ['ReceivingOrders', '(2)'],
    ['InProgressOrders', '(1)'],
    ['CompletedOrders', '(3)'],
    ['RefundRequestOrders', '(0)'],
    ['AbnormalOrders', '(0)'],
  ];
  for (const [tab, count] of cases) assert.equal(await countOf(page, tab), count, tab);

  // Taken orders: picked (delivered) or written off at the till, either way printable and returnable.
  const actions = async (order) =>
    page.locator(`.order-row[data-order="${order}"] .order-action`).evaluateAll((bs) => bs.map((b) => b.dataset.action));
  assert.deepEqual(await actions('WD1001'), ['打印', '核销订单', '退单']);
  assert.deepEqual(await actions('WD1002'), ['打印', '已拣货', '退单']);

  // In progress: a delivered order waiting for its dispatch.
  await page.locator('.order-tab[data-tab="InProgressOrders"]').click();
  await page.locator('.order-row[data-order="WD1003"]').waitFor({ timeout: limits.action });
  assert.deepEqual(await actions('WD1003'), ['打印', '配送', '退单']);
  assert.equal(await page.locator('.order-row').count(), 1);

  // An order paid at the till is written off through the payment screen, by the key its button
  // shows on the selected order: Up and Down move the selection, wrapping at either end.
  await page.locator('.order-tab[data-tab="ReceivingOrders"]').click();
  const selected = (order) =>
    page.locator(`.order-row[aria-selected="true"][data-order="${order}"]`).waitFor({ timeout: limits.action });
  await selected('WD1001');
  const keyOf = async (order, action) =>
    (await page.locator(`.order-row[data-order="${order}"] .order-action[data-action="${action}"] kbd`).textContent()).trim();
  assert.deepEqual(
    [await keyOf('WD1001', '打印'), await keyOf('WD1001', '核销订单'), await keyOf('WD1001', '退单'), await keyOf('WD1002', '已拣货')],
    ['F3', 'F2', 'F5', 'F2'],
  );
  await page.keyboard.press('ArrowUp');
  await selected('WD1002');
  await page.keyboard.press('ArrowDown');
  await selected('WD1001');
  await page.keyboard.press('F2');

  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await page.locator('.pay-total', { hasText: '10.00' }).waitFor({ timeout: limits.action });
  const paid = await payKey(page, 'rmb', '10');
  assert.equal(Number(paid.code), 200, paid.msg);
  const rows = await until('the order\'s bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, "select flow_no, pay_amount from t_rm_payflow where voucher_no = 'WD1001'");
    return r.length ? r : null;
  });
  assert.equal(Number(rows[0].pay_amount), 10);

  await page.waitForURL(/\/(sales|microOrder)/, { timeout: limits.navigation });
  if (!/microOrder/.test(page.url())) {
    await idle(page);
    const again = await saleKey(page, 'wrd');
    assert.equal(Number(again.code), 200, again.msg);
    await page.waitForURL(/\/microOrder/, { timeout: limits.navigation });
  }
  await page.locator('.order-tab[data-tab="CompletedOrders"]').click();
  await page.locator('.order-row[data-order="WD1001"]').waitFor({ timeout: limits.action });
  assert.equal(await countOf(page, 'ReceivingOrders'), '(1)');
  assert.equal(await countOf(page, 'CompletedOrders'), '(4)');
});
