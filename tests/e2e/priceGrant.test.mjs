// A supervisor's approval on "/salesmanAuth": the sample store's second cashier (no granted
// rights) raises a line's price with the price key; the first cashier approves it with the
// account and password, and the line takes the new price.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { goodsStored, idle, logIn, openLogin, scan } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

async function logInAs(page, account, password) {
  await logIn(page, account, password);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  await tour.waitFor();
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached' });
}

pageTest('the second cashier raises a price that the first approves on /salesmanAuth', browser, async (page) => {
  await openLogin(page, till.program);
  await logInAs(page, '1002', '5678');
  await scan(page, '6900000000001', 1); // item 100001, 2.00
  await idle(page);
  await page.keyboard.press('w');
  // The till asks whether another cashier should approve: 是.
  const question = page.locator('.common-dialog', { hasText: '是否选择其他的收银员' });
  await question.waitFor({ timeout: limits.action });
  await question.locator('.dialog-buttons button').first().click();
  await page.waitForURL(/\/salesmanAuth/, { timeout: limits.navigation });
  await page.locator('.auth-account').fill('1001');
  await page.locator('.auth-password').fill('1234');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const editor = page.locator('.line-editor');
  await editor.waitFor({ timeout: limits.action });
  const price = editor.locator('.editor-field').nth(1).locator('.field-input');
  await price.fill('3');
  await page.keyboard.press('Enter');
  await editor.waitFor({ state: 'detached', timeout: limits.action });
  await page.locator('.bill-line').nth(0).locator('.col-money', { hasText: '3.00' }).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.total-amt').textContent()).trim(), '¥3.00');
});
