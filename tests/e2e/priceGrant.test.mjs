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

// A lower price on a line the cashier selected: the second cashier's discount rate lets no price
// below the item's own without an approval; the first cashier (rate 0) approves it. A line that
// a promotion already prices (the snacks, at 80 %) takes no other price, and the till says so.
const lowerTill = storeTillForFile();

async function approvedByFirst(page, asked) {
  const question = page.locator('.common-dialog', { hasText: asked }).filter({ hasText: '是否选择其他的收银员' });
  await question.waitFor({ timeout: limits.action });
  await question.locator('.dialog-buttons button').first().click();
  await page.waitForURL(/\/salesmanAuth/, { timeout: limits.navigation });
  await page.locator('.auth-account').fill('1001');
  await page.locator('.auth-password').fill('1234');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
}

pageTest('the second cashier lowers the price of a selected line, approved by the first', browser, async (page) => {
  await openLogin(page, lowerTill.program);
  await logInAs(page, '1002', '5678');
  await scan(page, '6900000000002', 1); // item 100002, a snack at 80 %: 2.00
  await idle(page);
  await page.keyboard.press('w');
  await page.getByText('商品[100002]已优惠，不可以改价!').waitFor({ timeout: limits.action });
  await scan(page, '6900000000001', 2); // item 100001, 2.00
  await scan(page, '6900000000003', 3); // item 100003, 3.00
  await idle(page);
  await page.locator('.bill-line[data-index="1"] .col-name').click();
  await page.locator('.bill-line.current[data-index="1"]').waitFor({ timeout: limits.action });
  // The price key is a right the second cashier lacks, and the lower price is below the second
  // cashier's discount rate: the till asks for another cashier for each, and the first approves.
  await page.keyboard.press('w');
  await approvedByFirst(page, '您没有');
  const editor = page.locator('.line-editor');
  await editor.waitFor({ timeout: limits.action });
  const price = editor.locator('.editor-field').nth(1).locator('.field-input');
  await price.fill('1.5');
  await page.keyboard.press('Enter');
  await approvedByFirst(page, '收银员的折扣度不足');
  await editor.waitFor({ state: 'detached', timeout: limits.action });
  const line = page.locator('.bill-line[data-index="1"]');
  await line.locator('.sale-price', { hasText: '1.50' }).waitFor({ timeout: limits.action });
  // The line's amount, and below it what the approved price takes off the item's own.
  assert.equal((await line.locator('.col-money').textContent()).replace(/\s+/g, ' ').trim(), '1.50 -0.50');
  assert.equal((await page.locator('.bill-line[data-index="2"] .col-money').textContent()).trim(), '3.00');
  assert.equal((await page.locator('.total-amt').textContent()).trim(), '¥6.50');
});
