// The online-mall orders on a till of its own that downloaded the sample store: the key wrd opens
// "/microOrder" on the taken orders; the back office's orders of every state fall into their tabs,
// each tab counting its orders, and each order offers the actions its state allows.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleKey, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

const countOf = async (page, tab) =>
  (await page.locator(`.order-tab[data-tab="${tab}"] .order-count`).textContent()).trim();

pageTest('wrd lists the online orders by tab with their counts and actions', browser, async (page, t) => {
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

  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
});
