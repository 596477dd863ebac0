// The new item of a cloud till as the run command starts it: a barcode the till does not know is
// offered as a new item, the dialog opens with the name and price the platform's item library
// proposes, Enter makes the item at the platform and the item lands on the bill at the price the
// platform confirmed; the next scan of the barcode finds the stored item without asking again.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startCloudTill } from './fakes.mjs';
import { cloudSaleScreen, platformSaw } from './cloudTill.mjs';
import { idle, sqliteQuery } from './saleScreen.mjs';

const browser = () => context().browser;
// The barcode the platform fake's library knows and no item of the sample store has.
const barcode = '6970000000017';
const libraryName = '云端新品饼干';

let till;
before(async () => {
  till = await startCloudTill(context().binary);
});
after(async () => {
  if (till) await till.stop();
});

const itemDb = (sql) => sqliteQuery(join(till.workdir, 'item.db'), sql);

pageTest('an unknown barcode becomes an item made at the platform and goes on the bill', browser, async (page) => {
  await cloudSaleScreen(page, till);
  await idle(page);
  await page.locator('.sale-input').fill(barcode);
  await page.locator('.sale-input').press('Enter');
  const offer = page.locator('.common-dialog', { hasText: `商品[${barcode}]不存在，是否新增!` });
  await offer.waitFor({ timeout: limits.action });
  await page.keyboard.press('y');

  // The dialog holds the library's proposal; the cashier adds the purchase price and confirms.
  await page.waitForURL(/\/addGood$/, { timeout: limits.navigation });
  assert.equal(await page.locator('.good-no input').inputValue(), barcode);
  assert.equal(await page.locator('.good-name input').inputValue(), libraryName);
  assert.equal(Number(await page.locator('.good-sale-price input').inputValue()), 6.5);
  await page.locator('.good-price input').fill('4.2');
  await page.keyboard.press('Enter');

  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const line = page.locator('.bill-line').nth(0);
  await line.waitFor({ timeout: limits.action });
  const shown = await line.innerText();
  assert.ok(shown.includes(libraryName), shown);
  assert.ok(shown.includes('6.50'), shown);

  // The platform made the item from what the cashier confirmed, once.
  const created = await platformSaw(till, 'item/itemcreate');
  assert.equal(created.length, 1);
  const item = created[0].body.Item;
  assert.equal(item.ItemCode, barcode);
  assert.equal(item.ItemName, libraryName);
  assert.equal(Number(item.SalePrice), 6.5);
  assert.equal(Number(item.PurcPrice), 4.2);
  // The till keeps it under the platform's id, with its branch price.
  const rows = itemDb(`select item_no, item_name, sale_price, PkId from t_bd_item_info where item_no = '${barcode}'`);
  assert.equal(rows.length, 1, JSON.stringify(rows));
  assert.equal(rows[0].item_name, libraryName);
  assert.equal(Number(rows[0].PkId), 880001);
  assert.equal(itemDb(`select count(*) as n from t_pc_branch_price where item_no = '${barcode}'`)[0].n, 1);

  // The same barcode again is the stored item: no second offer, no second creation.
  await idle(page);
  await page.locator('.sale-input').fill(barcode);
  await page.locator('.sale-input').press('Enter');
  await idle(page);
  assert.equal(await page.locator('.common-dialog').count(), 0);
  assert.match(page.url(), /\/sales$/);
  const lines = await page.locator('.bill-line').allInnerTexts();
  assert.ok(lines.every((l) => l.includes(libraryName)), JSON.stringify(lines));
  assert.equal((await platformSaw(till, 'item/itemcreate')).length, 1);
});
