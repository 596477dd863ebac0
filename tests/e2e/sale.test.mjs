// One sale on a till of its own that downloaded the sample store: log in, scan a barcode,
// an item number and a scale barcode, raise a line's quantity, delete a line and press the total
// key; the payment screen shows the bill's due and pieces. Then the payment itself: part in
// cash, the deletion of that payment line, the whole-bill discount dialog, leaving the payment
// (the same bill on the sale screen), dropping the bill, and a bill paid whole, after which the
// next bill starts.
// The till is set up before (connection, theme, password page) against this test's own back
// office: the shared till is connected by another test to a back office that is gone by now.
//
// The scale barcode names the sample store's weighed item, whose number fits the default
// scale-code layout ("22" + five digits of the item + five of the amount + the check digit).
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { ean13, idle, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const SCALE_ITEM = '20001';
const store = storeTillForFile();
const till = () => store.program;

/** Waits until no key call of the payment screen runs. */
async function payIdle(page) {
  await page.locator('.pay-screen[aria-busy="false"]').waitFor({ timeout: limits.action });
}

pageTest('a sale: three scans, a quantity, a deletion, the total and its payment', browser, async (page, t) => {
  // Deleting a line and the total need the rights 10 and 22 of the logged-in cashier.
  if (!(await saleScreenFor(page, t, till(), [10, 22]))) return;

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
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await page.locator('.pay-total', { hasText: '16.80' }).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.pay-qty').textContent()).trim(), '3');
  assert.equal((await page.locator('.pay-remain').textContent()).trim(), '16.80');

  // Part in cash: the remainder drops; deleting the payment line restores it.
  await payIdle(page);
  await page.locator('.pay-input').fill('5');
  await page.locator('.pay-input').press('Enter');
  await page.locator('.pay-remain', { hasText: '11.80' }).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.pay-paid').textContent()).trim(), '5.00');
  await payIdle(page);
  await page.keyboard.press('u');
  await page.locator('.pay-remain', { hasText: '16.80' }).waitFor({ timeout: limits.action });

  // The whole-bill discount dialog takes 90.
  await payIdle(page);
  await page.keyboard.press('o');
  await page.locator('.prcdct-dialog').waitFor({ timeout: limits.action });
  await page.locator('.prcdct-discount').fill('90');
  await page.locator('.prcdct-ok').click();
  // A cashier without the right to the whole-bill discount is asked to hand over: declined, the
  // dialog stays open until Esc and the bill keeps its due.
  const outcome = await Promise.race([
    page.locator('.prcdct-dialog').waitFor({ state: 'detached', timeout: limits.action }).then(() => 'applied'),
    page.locator('.common-dialog').waitFor({ timeout: limits.action }).then(() => 'asked'),
  ]);
  if (outcome === 'asked') {
    await page.locator('.common-dialog .shell-button', { hasText: '否' }).click();
    await page.locator('.common-dialog').waitFor({ state: 'detached', timeout: limits.action });
    await page.keyboard.press('Escape');
    await page.locator('.prcdct-dialog').waitFor({ state: 'detached', timeout: limits.action });
    await page.locator('.pay-total', { hasText: '16.80' }).waitFor({ timeout: limits.action });
  } else {
    await page.locator('.pay-total', { hasText: '15.12' }).waitFor({ timeout: limits.action });
  }
  await payIdle(page);

  // Leaving the payment: the same bill on the sale screen.
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 2, null, {
    timeout: limits.action,
  });
  const lines = await page.locator('.bill-line .col-money').allTextContents();
  assert.equal(lines.length, 2);

  // Dropping the bill: the next bill is empty.
  await idle(page);
  await page.keyboard.press('+');
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await payIdle(page);
  await page.keyboard.press('n');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 0, null, {
    timeout: limits.action,
  });

  // A bill paid whole is finished: the next bill starts, empty.
  await scan(page, '6900000000001', 1);
  await idle(page);
  await page.keyboard.press('+');
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await page.locator('.pay-total', { hasText: '2.00' }).waitFor({ timeout: limits.action });
  await payIdle(page);
  await page.locator('.pay-input').fill('2');
  await page.locator('.pay-input').press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 0, null, {
    timeout: limits.action,
  });
});
