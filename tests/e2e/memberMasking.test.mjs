// The sample member (王小明, card 8800000001, mobile 13800000001) on every screen that shows a
// member, on a till of the sample store with the cloud member service's fake: the sale screen's
// member panel, the member query, the recharge with its payment and its done panel, the payment
// screen, the stored-value payment, and the recharge bill in the bill query and in the
// reconciliation's details. No screen shows the full name, card or mobile, in the light or the
// dark theme; each is saved as a screenshot under build/e2e/masking/ to be looked at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { before } from 'node:test';
import { context } from './context.mjs';
import { limits, outDir, pageTest } from './harness.mjs';
import { memberStoreTillForFile } from './fakes.mjs';
import { idle, inEachTheme, memberOnBill, openBillQuery, payInCash, payKey, saleScreenFor, scan, toPayment } from './saleScreen.mjs';

const browser = () => context().browser;
const shots = join(outDir, 'masking');
const till = memberStoreTillForFile();

before(() => mkdirSync(shots, { recursive: true }));

const WHOLE = ['王小明', '8800000001', '13800000001'];

/** The screen as it is now, in both themes: none of the member's whole texts shown, and a
 *  screenshot of each theme. `shows` is a text the screen must show, so that an empty screen
 *  does not pass. */
async function masked(page, name, shows) {
  await page.getByText(shows, { exact: false }).first().waitFor({ timeout: limits.action });
  await inEachTheme(page, async (scheme) => {
    const shown = await page.locator('body').innerText();
    for (const whole of WHOLE) assert.ok(!shown.includes(whole), `${name} shows ${whole} whole:\n${shown}`);
    await page.screenshot({ path: join(shots, `${name}-${scheme}.png`) });
  });
}

pageTest('no screen shows the whole name, card or mobile of a member', browser, async (page, t) => {
  // The recharge (25), the bill query (12), the reconciliation (7).
  if (!(await saleScreenFor(page, t, till.program, [25, 12, 7]))) return;
  await memberOnBill(page, '13800000001', { keepPage: true });
  await masked(page, 'member', '王**明');

  await page.keyboard.press('F8');
  await page.locator('.recharge-offer').first().waitFor({ timeout: limits.navigation });
  await masked(page, 'recharge', '88***');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('Enter');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  const recharged = await payKey(page, 'rmb', '100');
  assert.equal(Number(recharged.code), 200, JSON.stringify(recharged));
  await page.locator('.recharge-done-title', { hasText: '充值成功' }).waitFor({ timeout: limits.navigation });
  await masked(page, 'rechargeDone', '充值成功');
  await page.locator('.recharge-done').waitFor({ state: 'detached', timeout: limits.navigation });
  if (await page.locator('.member-query').count()) await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
  await masked(page, 'sales', '王**明');

  await scan(page, '6900000000001', 1);
  await toPayment(page);
  const paying = payKey(page, 'hyf', '').catch((e) => e);
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  await masked(page, 'memberPay', '王**明 88***');
  await page.keyboard.press('Escape');
  await paying;
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  await masked(page, 'pay', '王**明 88***');
  await payInCash(page);

  // The recharge bill opened in the bill query and in the reconciliation's recharge details.
  await openBillQuery(page);
  const rechargeBill = page.locator('.inquiry-bill', { hasText: '充值' }).first();
  await rechargeBill.waitFor({ timeout: limits.action });
  await rechargeBill.click();
  await page.locator('.inquiry-recharge').waitFor({ timeout: limits.action });
  await masked(page, 'salesInquiry', '会员：');
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('tr', { hasText: '会员充值' }).locator('.detail-link').click();
  await page.waitForURL(/\/cashierRecordDetail$/, { timeout: limits.navigation });
  await page.locator('.detail-bill').first().click();
  await page.locator('.detail-recharge').waitFor({ timeout: limits.action });
  await masked(page, 'cashierRecordDetail', '会员：');
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
});
