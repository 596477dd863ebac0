// The goods query and the stock query on a till of its own that downloaded the sample store: the
// key itq opens "/search" with the sales page's input, the keyword finds the item, 查看库存 F6
// lists its stock from the back office, and 购买 F5 puts it on the bill.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleKey, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

pageTest('goods query: find an item, see its stock, buy it', browser, async (page, t) => {
  // The goods query (17) and the stock query (20).
  if (!(await saleScreenFor(page, t, till.program, [17, 20]))) return;
  await idle(page);
  const opened = await saleKey(page, 'itq');
  assert.equal(Number(opened.code), 200, opened.msg);
  await page.waitForURL(/\/search/, { timeout: limits.navigation });

  // The keyword typed and sent at once, while the opening look-up of the empty input (every
  // item) may still run: the list ends with the one item.
  await page.locator('#goods-input').fill('100012');
  await page.locator('#goods-input').press('Enter');
  await page.waitForFunction(
    () => {
      const rows = document.querySelectorAll('.goods-row');
      return rows.length === 1 && rows[0].dataset.item === '100012';
    },
    null,
    { timeout: limits.action },
  );

  await page.keyboard.press('F6');
  await page.waitForURL(/\/stock/, { timeout: limits.navigation });
  const mine = page.locator('.stock-row[data-item="100012"][data-branch="0001"]');
  await mine.waitFor({ timeout: limits.action });
  assert.equal((await mine.locator('.stock-qty').textContent()).trim(), '12');
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/search/, { timeout: limits.navigation });

  await page.locator('.goods-row[data-item="100012"]').waitFor({ timeout: limits.action });
  await page.keyboard.press('F5');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.bill-line').nth(0).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.bill-line').nth(0).textContent()).includes('100012'), true);
});
