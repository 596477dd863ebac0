// Held bills on a till of its own that downloaded the sample store: hold a bill, enter and hold a
// second, open the held-bill list on the empty bill, void the second with 作废 F4 and recall the
// first with 取单 Enter: the first bill's line is the current bill's again and nothing is held.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleScreenFor, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

async function linesOnBill(page, n) {
  await page.waitForFunction((count) => document.querySelectorAll('.bill-line').length === count, n, {
    timeout: limits.action,
  });
}

pageTest('held bills: hold two, void one on the list and recall the other', browser, async (page, t) => {
  // Holding (8) and voiding a held bill (35).
  if (!(await saleScreenFor(page, t, till.program, [8, 35]))) return;

  await scan(page, '6900000000001', 1); // item 100001, 2.00
  await idle(page);
  await page.keyboard.press('p');
  await linesOnBill(page, 0);

  await scan(page, '100002', 1); // 2.50
  await scan(page, '100002', 2);
  await idle(page);
  await page.keyboard.press('p');
  await linesOnBill(page, 0);

  // On the empty bill the same key lists the held bills.
  await idle(page);
  await page.keyboard.press('p');
  await page.waitForFunction(() => document.querySelectorAll('.held-bill').length === 2, null, {
    timeout: limits.action,
  });
  await page.locator('.held-bill[data-flow="0002"]').click();
  await page.keyboard.press('F4');
  await page.waitForFunction(() => document.querySelectorAll('.held-bill').length === 1, null, {
    timeout: limits.action,
  });
  await page.locator('.held-bill[data-flow="0001"]').click();
  await page.keyboard.press('Enter');

  // The recalled bill is the current bill again, and the held-bill count is back to none.
  await page.locator('.sale-screen').waitFor({ timeout: limits.action });
  await linesOnBill(page, 1);
  assert.equal((await page.locator('.bill-line').nth(0).textContent()).includes('100001'), true);
  assert.equal((await page.locator('.total-amt').textContent()).trim(), '¥2.00');
  await idle(page);
  const again = await page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('sale.Sale.DelHungBill', { hungInfoFlow: '0002' });
  });
  assert.equal(again.msg, '当前无挂单数据');
});
