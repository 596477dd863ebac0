// The sample store's plans on the sale screen: its special-price item shows 8.50 beside its
// struck-out 10.00, an item of the snack class (02) 80 % of its price, a quantity change keeps
// both, and at the total key the payment core receives those lines with their marks and plans.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { billInPayment, idle, money, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

const cell = async (page, line, col) =>
  (await page.locator('.bill-line').nth(line).locator(col).first().textContent()).trim();

pageTest('the store plans price the entered lines and reach the payment core', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  await scan(page, '100017', 1); // sold at 10.00, special price 10.00 x 0.85
  await scan(page, '100002', 2); // a snack at 2.50
  await page.locator('.bill-line').nth(1).locator('.sale-price', { hasText: '2.00' }).waitFor();
  assert.equal(await cell(page, 0, '.sale-price'), '8.50');
  assert.equal(await cell(page, 0, '.source-price'), '10.00');
  assert.equal(await cell(page, 1, '.source-price'), '2.50');

  await idle(page);
  await page.locator('.bill-line').nth(0).locator('.qty-plus').click();
  await page.locator('.bill-line').nth(0).locator('.qty-value', { hasText: /^2/ }).waitFor();
  await idle(page);
  assert.equal(await cell(page, 0, '.sale-price'), '8.50');
  assert.equal(await cell(page, 1, '.sale-price'), '2.00');

  await page.keyboard.press('+');
  const bill = await billInPayment(page);
  const lines = bill.SaleList.map((l) => [l.item_no, money(l.sale_qnty), money(l.sale_price), money(l.sale_money), l.spec_flag, l.plan_no]);
  assert.deepEqual(lines, [
    ['100017', 2, 8.5, 17, '^ps', 'PS0001'],
    ['100002', 1, 2, 2, '^dd', 'DD0001'],
  ]);
  assert.equal(money(bill.TotalAmt), 19);
});
