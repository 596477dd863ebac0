// The login of a cloud till on its login page: the merchant number, the cashier and the password
// with the agreement ticked; and the way on to the sale screen past the shift list a new shift
// may show.
import assert from 'node:assert/strict';
import { limits } from './harness.mjs';

/** Fills the cloud login of `till` (started by startCloudTill) and presses Enter. */
export async function fillCloudLogin(page, till, merchant, account, password) {
  await page.goto(till.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  const field = page.locator('.merchant-field');
  await field.waitFor({ timeout: limits.action });
  await field.fill(merchant);
  await page.locator('.account-field').fill(account);
  await page.locator('.password-field').fill(password);
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('Enter');
}

/** After a login: waits for the sale screen, taking the first shift when the shift list comes. */
export async function reachSales(page) {
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
    page.locator('.shift-chooser').waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
  ]);
  if (reached === 'shift') {
    if (!(await page.locator('.shift-entry.selected').count())) await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  } else {
    assert.equal(reached, 'sales', 'the login reached neither the sale screen nor the shift list');
  }
}
