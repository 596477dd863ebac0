// The first visit the README walks a newcomer through, step by step, on a new till of each
// flavour: the first-use panel, the account login, the shift list, the tour, a sale paid in cash,
// F5 as the goods query, a reload that keeps the bill, and Esc, which offers to log out only once
// the bill is empty; the cloud till's merchant field and its first login without a shift list.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, loginStatusTaken, pageTest } from './harness.mjs';
import { cloudTillForFile, startStoreTill } from './fakes.mjs';
import { goodsStored, idle, scan } from './saleScreen.mjs';

const browser = () => context().browser;
// A till never opened before: no till parameters yet, so the first visit shows the first-use panel.
const store = { program: null };
before(async () => {
  store.program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos: {} }) });
});
after(async () => {
  if (store.program) await store.program.stop();
});
const cloud = cloudTillForFile();

async function openLogin(page, url) {
  const statusTaken = loginStatusTaken(page);
  await page.goto(url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await statusTaken;
}

async function quitTour(page) {
  const tour = page.locator('.guide-tour');
  await tour.waitFor({ timeout: limits.navigation });
  assert.match(await tour.innerText(), /1 \/ 3/);
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached', timeout: limits.action });
}

pageTest('the first visit of the README on the back-office till', browser, async (page) => {
  await openLogin(page, store.program.url);
  // 1. The first-use panel: theme and touch mode, Enter.
  await page.getByText('欢迎使用，请先选择界面').waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter');
  await page.getByText('欢迎使用，请先选择界面').waitFor({ state: 'detached', timeout: limits.action });

  // 2. The account login; F3 ticks the agreement, Enter logs in.
  await page.locator('.account-field').waitFor({ timeout: limits.action });
  assert.match(await page.locator('body').innerText(), /F2 切换扫码登录/);
  await page.locator('.account-field').fill('1001');
  await page.locator('.password-field').fill('1234');
  await page.keyboard.press('F3');
  assert.equal(await page.locator('.agreement-box').isChecked(), true);
  await page.keyboard.press('Enter');

  // 3. The shift list, confirmed with Enter.
  const shifts = page.locator('.shift-chooser');
  await shifts.waitFor({ timeout: limits.navigation });
  const offered = await shifts.innerText();
  for (const name of ['请选择班次', '早班', '中班', '晚班']) assert.ok(offered.includes(name), name);
  if (!(await page.locator('.shift-entry.selected').count())) await page.keyboard.press('1');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await goodsStored(page);

  // 4. The tour of a cashier new to the till.
  await quitTour(page);

  // 7. A reload keeps the bill; F5 is the goods query.
  await scan(page, '6900000000001', 1);
  assert.match(await page.locator('.bill-line').first().innerText(), /样例商品1[\s\S]*2\.00/);
  await page.reload();
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.bill-line').first().waitFor({ timeout: limits.navigation });
  await idle(page);
  await page.keyboard.press('F5');
  await page.waitForURL(/\/search/, { timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });

  // 6. Esc with lines on the bill is refused.
  await idle(page);
  await page.keyboard.press('Escape');
  await page.getByText('只能在正常销售状态下且无商品销售时，才退出收银状态！').first().waitFor({ timeout: limits.action });
  assert.match(page.url(), /\/sales$/);

  // 5. The total key, a typed amount and Enter pay cash; the change stays shown.
  await idle(page);
  await page.keyboard.press('+');
  await page.locator('.pay-screen[aria-busy="false"]').waitFor({ timeout: limits.navigation });
  await page.locator('.pay-input').fill('5');
  await page.locator('.pay-input').press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const last = page.locator('.last-payment');
  await last.waitFor({ timeout: limits.action });
  assert.match(await last.innerText(), /3\.00/);

  // 6. Esc on the empty bill asks whether to leave; 是 Y logs out.
  await idle(page);
  await page.keyboard.press('Escape');
  await page.getByText('请确认是否退出？').waitFor({ timeout: limits.action });
  await page.keyboard.press('y');
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
});

pageTest('the first visit of the README on the cloud till', browser, async (page) => {
  await openLogin(page, cloud.url);
  await page.locator('.merchant-field').waitFor({ timeout: limits.action });
  await page.locator('.merchant-field').fill('860001');
  await page.locator('.account-field').fill('1001');
  await page.locator('.password-field').fill('1234');
  if (!(await page.locator('.agreement-box').isChecked())) await page.keyboard.press('F3');
  await page.keyboard.press('Enter');
  // The first login downloads the store and opens the sale screen without a shift list.
  await page.waitForURL(/\/sales$/, { timeout: limits.test / 2 });
  assert.equal(await page.locator('.shift-chooser').count(), 0);
  await quitTour(page);
  await scan(page, '6900000000001', 1);
  assert.match(await page.locator('.bill-line').first().innerText(), /样例商品1[\s\S]*2\.00/);
});
