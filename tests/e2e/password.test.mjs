// The cashier's password change on a till of its own: the key "chp" opens "/changePassword", the
// new password is accepted by the back office, the exit key leaves the sale screen and the next
// login takes the new password (and no longer the old one).
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleKey, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

async function login(page, password) {
  await page.locator('.password-field').fill(password);
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('Enter');
}

pageTest('a password changed with chp is the one the next login takes', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [19]))) return;
  await idle(page);
  const opened = await saleKey(page, 'chp');
  assert.equal(Number(opened.code), 200, opened.msg);
  await page.waitForURL(/\/changePassword$/, { timeout: limits.navigation });
  await page.locator('.old-field').fill('1234');
  await page.locator('.new-field').fill('a+b&9');
  await page.locator('.confirm-field').fill('a+b&9');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });

  // Leave the sale screen: the exit asks, "是" goes to the login.
  await idle(page);
  await page.keyboard.press('Escape');
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor({ timeout: limits.action });
  await dialog.locator('.dialog-buttons button').first().click();
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });

  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.account-field').fill('1001');
  await login(page, '1234');
  await page
    .locator('.el-notification__content', { hasText: '密码错误，请重新输入密码!' })
    .first()
    .waitFor({ timeout: limits.action });
  assert.match(page.url(), /\/login$/, 'the old password no longer logs in');
  await login(page, 'a+b&9');
  const shift = page.locator('.shift-chooser');
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
    shift.waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
  ]);
  assert.ok(reached, 'the new password reached neither the sale screen nor the shift list');
});
