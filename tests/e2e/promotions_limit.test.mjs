// The sample store's limited special price: item 100015 (9.00) sells its first two pieces at
// 8.00, and only at the total key: the sale screen keeps 9.00 for five pieces, and the payment
// core receives two lines, two pieces at 8.00 and three at 9.00.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { billInPayment, idle, money, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

pageTest('a limited special price applies at the total and not at entry', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  await scan(page, '100015', 1);
  // Up to five pieces by the line's plus button; a click that lands while the screen redraws
  // (the start-up download ends meanwhile) is made again.
  for (let n = 2; n <= 5; n++) {
    const shown = page.locator('.bill-line').nth(0).locator('.qty-value', { hasText: new RegExp(`^${n}`) });
    for (let attempt = 0; attempt < 3 && !(await shown.count()); attempt++) {
      await idle(page);
      await page.locator('.bill-line').nth(0).locator('.qty-plus').click();
      await shown.waitFor({ timeout: 3000 }).catch(() => {});
    }
    await shown.waitFor();
  }
  await idle(page);
  assert.equal((await page.locator('.bill-line').nth(0).locator('.sale-price').textContent()).trim(), '9.00');
  await page.keyboard.press('+');
  const bill = await billInPayment(page);
  const lines = bill.SaleList.map((l) => [l.item_no, money(l.sale_qnty), money(l.sale_price), money(l.sale_money), l.spec_flag, l.plan_no]);
  assert.deepEqual(lines, [
    ['100015', 2, 8, 16, '^ps', 'PS0002'],
    ['100015', 3, 9, 27, '', ''],
  ]);
  assert.equal(money(bill.TotalAmt), 43);
});
