// A member whose account the member service gives as impossible figures (a balance of -500.00,
// -1e+308 points) is shown on the member page with its balance and points unknown, in the light
// and the dark theme.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest, screenshotDir } from './harness.mjs';
import { startMembers, startStoreTill } from './fakes.mjs';
import { bridgeCall, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let members = null;

before(async () => {
  members = await startMembers(context().binary);
  till.program = await startStoreTill(context().binary, {}, members.settings);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (members) await members.stop();
});

async function find(page, mobile) {
  const key = bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill(mobile);
  await page.keyboard.press('Enter');
  return key;
}

pageTest('a member with a balance below zero and impossible points shows both as unknown', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  // A member on the bill first, so the one found next is shown before it is taken.
  const first = await find(page, '13800000001');
  assert.equal(Number(first.code), 200, first.msg);
  await page.locator('.sale-screen').waitFor({ timeout: limits.action });
  const second = find(page, '13800000009');
  const current = page.locator('.member-current');
  await current.waitFor({ timeout: limits.action });
  // The member key shows the bill's member first: the one found replaces it.
  await page.locator('.member-balance', { hasText: '未知' }).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.member-balance').innerText()).trim(), '未知');
  assert.equal((await page.locator('.member-points').innerText()).trim(), '未知');
  assert.doesNotMatch(await current.innerText(), /-500|e\+308|NaN/);
  mkdirSync(screenshotDir, { recursive: true });
  for (const scheme of ['default', 'dark']) {
    await page.evaluate((s) => {
      const el = document.documentElement;
      el.classList.remove('default', 'dark');
      el.classList.add(s);
    }, scheme);
    await page.screenshot({ path: join(screenshotDir, `member-figures-unknown-${scheme}.png`) });
  }
  await page.keyboard.press('Escape');
  await second;
});
