// The cashier's keys that open pages of their own, on a till of its own that downloaded the sample
// store: the system key shows and hides the system menu; the "other" key opens the function
// menu, whose edit mode puts a key on the bottom bar (saved, and shown by the sale screen); the
// transaction-query key opens the bill query, which asks the program for the period's bills and
// shows its answer; the reconciliation key opens the reconciliation with the cashier's statement.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

async function notified(page, text) {
  await page.waitForFunction(
    (t) => [...document.querySelectorAll('.el-notification')].some((n) => n.textContent.includes(t)),
    text,
    { timeout: limits.action },
  );
}

pageTest('the system menu shows and hides; the function menu puts a key on the bottom bar; the query keys reach their pages', browser, async (page, t) => {
  // The transaction query (12).
  if (!(await saleScreenFor(page, t, till.program, [12]))) return;

  // "qt" (j) opens the function menu; in its edit mode the drawer key is dragged onto the bar.
  await idle(page);
  assert.equal(await page.locator('.bottom-bar .func-key[data-func="opd"]').count(), 0);
  await page.keyboard.press('j');
  await page.waitForURL(/\/menus$/, { timeout: limits.navigation });
  await page.locator('.menus-edit').click();
  await page.locator('.menu-key[data-func="opd"]').dragTo(page.locator('.menus-bar'));
  await page.locator('.bar-key[data-func="opd"]').waitFor({ timeout: limits.action });
  // Esc leaves the edit mode, the second Esc the menu.
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.bottom-bar .func-key[data-func="opd"]').waitFor({ timeout: limits.action });

  // The saved bar is the program's: the keys it loads again have the drawer key on the bar.
  const keys = await page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('initialize.App.LoadHotKey');
  });
  const opd = keys.data.SaleFuncList.find((f) => f.FuncId === 'opd');
  assert.ok(String(opd.Location).split('|').includes('1'), `opd at ${opd.Location}`);

  // The system key (F12) shows the sale screen's own system menu; a second press hides it.
  await idle(page);
  await page.keyboard.press('F12');
  await page.locator('.system-menu').waitFor({ timeout: limits.action });
  await idle(page);
  await page.keyboard.press('F12');
  await page.locator('.system-menu').waitFor({ state: 'detached', timeout: limits.action });

  // "lok" (v) on the empty bill opens the transaction query; its search goes to the program,
  // which finds no bill of today yet.
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.keyboard.press('F8');
  await notified(page, '未查询到订单');
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });

  // "caa" (F8) on the empty bill opens the reconciliation with the statement of a cashier who
  // took nothing yet; Esc goes back.
  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.record-body', { hasText: '今天无收付款记录' }).waitFor({ timeout: limits.action });
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
});
