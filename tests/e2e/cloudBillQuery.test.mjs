// The bill history on a cloud till as the run command starts it: the transaction query ("lok")
// searched for a bill number the till does not hold lists the platform's bill of today (asked by
// "bill/query") and opens it with its line and payment ("bill/returnquery"), both units of its
// line returnable.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startCloudTill } from './fakes.mjs';
import { cloudLogIn, platformSaw } from './cloudTill.mjs';
import { bridgeCall, goodsStored, idle, openLogin } from './saleScreen.mjs';

const browser = () => context().browser;
// The platform's sample bill of today: one line of 2 units of 10.00, paid in cash.
const BILL = 'CY000110019001';
let till;

before(async () => {
  till = await startCloudTill(context().binary);
});
after(async () => {
  if (till) await till.stop();
});

pageTest("the platform's bill is found by its number and opened with its line, payment and returnable units", browser, async (page) => {
  await openLogin(page, till);
  await cloudLogIn(page);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  await tour.waitFor({ timeout: limits.action });
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached' });
  for (const right of [12]) {
    const r = await bridgeCall(page, 'sale.Sale.PosCheckGrant', right);
    assert.equal(Number(r.code), 200, `right ${right}: ${r.msg}`);
  }

  // "lok" (v): the bill's number, which the till's own bills do not hold, searched today (F8).
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.locator('.inquiry-key input').fill(BILL);
  await page.keyboard.press('F8');
  const bill = page.locator(`.inquiry-bill[data-flow="${BILL}"]`);
  await bill.waitFor({ timeout: limits.action });
  const queried = await platformSaw(till, 'bill/query');
  assert.equal(queried[queried.length - 1].body.Query, BILL);
  await bill.click();
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  await page.locator('.inquiry-payment', { hasText: '20.00' }).waitFor({ timeout: limits.action });
  const opened = await platformSaw(till, 'bill/returnquery');
  assert.equal(opened[opened.length - 1].body.BillNo, BILL);
  const returnable = async () =>
    (await page.locator('.inquiry-line .line-returnable').allTextContents()).reduce((s, v) => s + Number(v), 0);
  assert.equal(await returnable(), 2);
});
