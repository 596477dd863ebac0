// The serial number of a serial-numbered item on a till of its own that downloaded the sample
// store: entering the phone opens "/serialnumber"; Esc there goes back and adds nothing; a
// number typed and confirmed with Enter adds the line.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

const PHONE = '300001'; // the sample store's item sold by serial number

async function enterPhone(page) {
  await idle(page);
  await page.locator('.sale-input').fill(PHONE);
  await page.locator('.sale-input').press('Enter');
  await page.waitForURL(/\/serialnumber$/, { timeout: limits.navigation });
  await page.locator('.serial-item').waitFor({ timeout: limits.action });
  assert.ok((await page.locator('.serial-item').textContent()).includes('序列号手机'));
}

pageTest('serial number: Esc adds nothing, a number adds the line', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;

  await enterPhone(page);
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await idle(page);
  assert.equal(await page.locator('.bill-line').count(), 0);

  await enterPhone(page);
  await page.locator('.serial-field').fill('IMEI-0001');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.bill-line').nth(0).waitFor({ timeout: limits.action });
  await idle(page);
  assert.equal(await page.locator('.bill-line').count(), 1);
  assert.ok((await page.locator('.bill-line').nth(0).textContent()).includes(PHONE));
  assert.equal((await page.locator('.total-amt').textContent()).trim(), '¥99.00');
});
