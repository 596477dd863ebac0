// The stock query of a cloud till as the run command starts it: after the first login the key stq
// opens "/stock", the typed item is asked of the cloud platform's fake ("item/stockqty") and its
// rows of this branch are listed; across stores the second branch's row joins them.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { fillCloudLogin, onSaleScreen } from './cloudTill.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { saleKey, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

async function stockRequests() {
  const r = await fetch(`${till.platformUrl}fake/opened`);
  return (await r.json()).filter((o) => o.action === 'item/stockqty');
}

pageTest('stq on a cloud till lists the platform stock of the typed item', browser, async (page) => {
  await fillCloudLogin(page, till, '860001', '1001', '1234');
  await onSaleScreen(page);
  const opened = await until('the stock key to be taken', async () => {
    const r = await saleKey(page, 'stq');
    return Number(r.code) === 200 ? r : null;
  });
  assert.equal(Number(opened.code), 200, opened.msg);
  await page.waitForURL(/\/stock/, { timeout: limits.navigation });

  await page.locator('#stock-input').fill('100012');
  await page.keyboard.press('Enter');
  const mine = page.locator('.stock-row[data-item="100012"][data-branch="0001"]');
  await mine.waitFor({ timeout: limits.action });
  assert.equal((await mine.locator('.stock-qty').textContent()).trim(), '12');
  assert.equal(await page.locator('.stock-row').count(), 1, 'only this branch');
  const asked = await stockRequests();
  assert.equal(asked.length, 1);
  assert.equal(asked[0].body.ItemCode, '100012');
  assert.equal(asked[0].body.IsFilterBranch, true);

  await page.locator('.stock-cross').click();
  await page.locator('.stock-search-button').click();
  const other = page.locator('.stock-row[data-item="100012"][data-branch="0002"]');
  await other.waitFor({ timeout: limits.action });
  assert.equal((await other.locator('.stock-qty').textContent()).trim(), '5');
  assert.equal((await stockRequests()).at(-1).body.IsFilterBranch, false);
});
