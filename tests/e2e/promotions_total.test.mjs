// The sample store's full-amount plan at the total key: fresh goods (class 03) worth more than
// 100.00 take 10.00 off, spread over their lines, and the payment core receives the reduced bill.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { billInPayment, ean13, idle, money, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

pageTest('fresh goods worth more than 100 take 10 off at the total', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  // Two scale codes of the weighed item (class 03): 60.00 and 50.00.
  await scan(page, ean13(`2220001${'06000'}`), 1);
  await scan(page, ean13(`2220001${'05000'}`), 2);
  await idle(page);
  // The scale codes' weights are kept to their decimals, so the lines come to about 110.00.
  const before = Number((await page.locator('.total-amt').textContent()).replace(/[^0-9.]/g, ''));
  assert.ok(before > 100);
  await page.keyboard.press('+');
  const bill = await billInPayment(page);
  const lines = bill.SaleList.map((l) => [l.item_no, l.spec_flag, l.plan_no]);
  assert.deepEqual(lines, [
    ['20001', '^fr', 'FR0001'],
    ['20001', '^fr', 'FR0001'],
  ]);
  const sum = bill.SaleList.reduce((a, l) => a + Number(l.sale_money), 0);
  assert.equal(money(sum), money(before - 10));
  assert.equal(money(bill.TotalAmt), money(before - 10));
});
