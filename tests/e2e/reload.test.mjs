// A reload of the pages (a cashier's F5, a restarted web view) loses nothing, on a till of the
// sample store: the bill being entered comes back with its lines; a reload on the payment screen,
// or on the sale screen while a bill is paid, shows the payment with its amounts, and a cash
// payment then finishes the bill once; the sale screen then shows the paid bill's change until the
// next line.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { mkdirSync } from 'node:fs';
import { limits, pageTest, screenshotDir } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { billNumbers, idle, saleDbQuery, saleScreenFor, scan, toPayment } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

const text = (page, sel) => page.locator(sel).first().textContent();

/** Reloads the page as F5 does and waits for the screen at `path`. */
async function reload(page, path, screen) {
  await page.reload();
  await page.waitForURL(new RegExp(`${path}$`), { timeout: limits.navigation });
  await page.locator(screen).waitFor({ timeout: limits.navigation });
}

/** Pays `amount` in cash on the payment screen as the cashier types it. */
async function payCash(page, amount) {
  await page.locator('.pay-input').fill(amount);
  await page.locator('.pay-input').press('Enter');
}

pageTest('a reload keeps the bill being entered, and one on the payment screen lets cash finish it once', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  const before = saleDbQuery(till.program.workdir, 'select count(distinct flow_no) as n from t_rm_payflow')[0].n;
  await scan(page, '6900000000001', 1); // 2.00
  await scan(page, '100002', 2); // 2.50
  await idle(page);

  await reload(page, '/sales', '.sale-screen');
  await page.locator('.bill-line').nth(1).waitFor();
  assert.equal(await page.locator('.bill-line').count(), 2);
  const total = (await text(page, '.total-amt')).replace('¥', '');
  assert.equal(total, '4.00'); // the snack at 80 %

  await toPayment(page);
  await page.locator('.pay-total', { hasText: total }).waitFor();
  await reload(page, '/pay', '.pay-screen');
  await page.locator('.pay-total', { hasText: total }).waitFor();
  assert.equal(await text(page, '.pay-remain'), total);
  if (process.env.ZAVRO_E2E_SHOTS) {
    mkdirSync(screenshotDir, { recursive: true });
    await page.screenshot({ path: `${screenshotDir}/pay-screen.png` });
  }

  await payCash(page, '2');
  await page.locator('.pay-remain', { hasText: '2.00' }).waitFor();
  await payCash(page, '5');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const numbers = await billNumbers(till.program.workdir, before + 1, 'the paid bill in sale.db');
  const flowNo = numbers.at(-1);
  const rows = saleDbQuery(till.program.workdir, `select pay_amount from t_rm_payflow where flow_no = '${flowNo}'`);
  assert.equal(Math.round(rows.reduce((s, r) => s + Number(r.pay_amount), 0) * 100), 400);
  assert.equal(saleDbQuery(till.program.workdir, `select count(*) as n from t_rm_saleflow where flow_no = '${flowNo}'`)[0].n, 2);

  // The change stays on the sale screen until the next bill has a line.
  await page.locator('.last-payment').waitFor();
  assert.equal(await text(page, '.last-due'), '4.00');
  assert.equal(await text(page, '.last-change'), '3.00');
  if (process.env.ZAVRO_E2E_SHOTS) await page.screenshot({ path: `${screenshotDir}/last-payment.png` });
  await scan(page, '100002', 1);
  await page.locator('.last-payment').waitFor({ state: 'detached' });

  // The web view restarts on the sale screen's address while the next bill is paid.
  await toPayment(page);
  const due = await text(page, '.pay-total');
  await page.goto(new URL('/sales', till.program.origin).href);
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await page.locator('.pay-total', { hasText: due }).waitFor();
  await payCash(page, due);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const next = await billNumbers(till.program.workdir, before + 2, 'the second paid bill in sale.db');
  assert.equal(saleDbQuery(till.program.workdir, `select count(*) as n from t_rm_saleflow where flow_no = '${next.at(-1)}'`)[0].n, 1);
  // And the till goes on: the next bill is entered and totalled.
  await scan(page, '100002', 1);
  await toPayment(page);
});
