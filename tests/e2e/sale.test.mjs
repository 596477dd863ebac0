// One sale on a till of its own that downloaded the sample store: log in, scan a barcode,
// an item number and a scale barcode, raise a line's quantity, delete a line and press the total
// key; the payment core (the program's test payment core, which posts the bill to the address in
// "e2e-payment-url" of the working folder) receives the bill with the right lines and totals.
// The till is set up before (connection, theme, password page) against this test's own back
// office: the shared till is connected by another test to a back office that is gone by now.
//
// The scale barcode names the sample store's weighed item, whose number fits the default
// scale-code layout ("22" + five digits of the item + five of the amount + the check digit).
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, loginStatusTaken, pageTest } from './harness.mjs';
import { startStoreTill } from './fakes.mjs';
import { ean13, enterSaleScreen, idle, money, scan, startPaymentCore } from './saleScreen.mjs';

const browser = () => context().browser;
const SCALE_ITEM = '20001';
let payment;
let program;
const till = () => program;

before(async () => {
  payment = await startPaymentCore();
  program = await startStoreTill(context().binary, { 'e2e-payment-url': payment.url });
});
after(async () => {
  if (program) await program.stop();
  if (payment) await payment.stop();
});

pageTest('a sale: three scans, a quantity, a deletion and the total reach the payment core', browser, async (page, t) => {
  // Deleting a line and the total need the rights 10 and 22 of the logged-in cashier.
  const missing = await enterSaleScreen(page, till(), [10, 22]);
  if (missing) {
    t.skip(missing);
    return;
  }

  await scan(page, '6900000000001', 1); // the barcode of item 100001, 2.00
  await scan(page, '100002', 2); // an item number, 2.50
  await scan(page, ean13(`22${SCALE_ITEM}01280`), 3); // 12.80 of the weighed item
  assert.equal((await page.locator('.bill-line').nth(2).locator('.col-money').textContent()).trim(), '12.80');

  // One more of the first line.
  await idle(page);
  await page.locator('.bill-line').nth(0).locator('.qty-plus').click();
  await page.locator('.bill-line').nth(0).locator('.qty-value', { hasText: /^2/ }).waitFor();

  // Delete the second line.
  await idle(page);
  await page.locator('.bill-line').nth(1).click();
  await page.locator('.bill-line.current[data-index="1"]').waitFor();
  await idle(page);
  await page.keyboard.press('u');
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 2, null, {
    timeout: limits.action,
  });
  assert.equal((await page.locator('.total-amt').textContent()).trim(), '¥16.80');

  await idle(page);
  await page.keyboard.press('+');
  const bill = await payment.firstBill();
  const lines = bill.SaleList.map((l) => [l.item_no, money(l.sale_qnty), money(l.sale_money)]);
  assert.deepEqual(lines, [
    ['100001', 2, 4],
    [SCALE_ITEM, 1, 12.8],
  ]);
  assert.equal(money(bill.TotalAmt), 16.8);
  assert.equal(money(bill.TotalQty), 3);
  assert.equal(payment.bills.length, 1);
});
