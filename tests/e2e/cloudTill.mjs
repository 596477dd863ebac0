// The cloud till as the end-to-end tests drive it: the platform fake's record of the actions it
// opened, its scan-login service told who scans the shown code, and the login with the merchant
// number, cashier and password up to the sale screen.
import assert from 'node:assert/strict';
import { limits } from './harness.mjs';
import { goodsStored, idle, saleKey, until } from './saleScreen.mjs';

/** The actions the platform fake opened so far: [{action, merchantId, operatorCode, body}]. */
export async function platformOpened(till) {
  const r = await fetch(`${till.platformUrl}fake/opened`);
  return r.json();
}

/** Waits until the platform fake has opened the action; resolves with its requests. */
export function platformSaw(till, action) {
  return until(`the platform's ${action}`, async () => {
    const seen = (await platformOpened(till)).filter((r) => r.action === action);
    return seen.length ? seen : null;
  });
}

/**
 * Tells the platform's scan-login service: {operator, polls} scans the newest code, confirmed at
 * that poll; {expiration} the minutes the codes made from now on last. Resolves with the codes
 * handed out so far ([{fingerPrint, polls}]).
 */
export async function scanLogin(till, what = {}) {
  const r = await fetch(`${till.platformUrl}scan/fake/scan`, { method: 'POST', body: JSON.stringify(what) });
  assert.equal(r.status, 200);
  return (await r.json()).codes;
}

// The cloud login's fields: the merchant number, the cashier and the password, the agreement
// ticked, then Enter.
async function submitCloudLogin(page, merchant, account, password) {
  await page.locator('.merchant-field').fill(merchant);
  await page.locator('.account-field').fill(account);
  await page.locator('.password-field').fill(password);
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('Enter');
}

/** From the login page: the merchant number, the cashier and the password, on to the sale screen
 *  (a shift offered is confirmed). */
export async function cloudLogIn(page, merchant = '860001', account = '1001', password = '1234') {
  if (!(await page.locator('.merchant-field').isVisible())) await page.keyboard.press('F2');
  await submitCloudLogin(page, merchant, account, password);
  await onSaleScreen(page);
}

/** Opens the login page of `till` (started by startCloudTill) and submits the cloud login there;
 *  what follows is the caller's to wait for. */
export async function fillCloudLogin(page, till, merchant, account, password) {
  await page.goto(till.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await page.locator('.merchant-field').waitFor({ timeout: limits.action });
  await submitCloudLogin(page, merchant, account, password);
}

/** Waits for the sale screen after a login; a shift offered is confirmed. */
export async function onSaleScreen(page) {
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
    page.locator('.shift-chooser').waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
  ]);
  assert.ok(reached, 'the login reached neither the sale screen nor the shift list');
  if (reached === 'shift') {
    if (!(await page.locator('.shift-entry.selected').count())) await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  }
}

/**
 * From a fresh page: the cloud login of cashier 1001 up to the sale screen, the download behind it
 * waited for and the tour of a cashier new to the till quit.
 */
export async function cloudSaleScreen(page, till) {
  await fillCloudLogin(page, till, '860001', '1001', '1234');
  await onSaleScreen(page);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  if (await tour.waitFor({ timeout: 3000 }).then(() => true, () => false)) {
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
  }
}

/** The picture the login page shows (its data address), once there is one. */
export async function shownPicture(page) {
  const img = page.locator('.qr-area .qr-picture');
  await img.waitFor({ timeout: limits.action });
  return img.getAttribute('src');
}

/** Switches the login page to its QR code (F2) unless it shows it already. */
export async function toQr(page) {
  if (!(await page.locator('.qr-area').isVisible())) await page.keyboard.press('F2');
  await page.locator('.qr-area').waitFor({ timeout: limits.action });
}

/** Ticks the agreement box, which a login by scan needs as much as one by password. */
export async function agree(page) {
  if (await page.locator('.qr-area').isVisible()) await page.keyboard.press('F2');
  const box = page.locator('.agreement-box');
  await box.waitFor({ timeout: limits.action });
  if (!(await box.isChecked())) await box.check();
}

/**
 * From the sale screen: "caa" (F8) opens the reconciliation, "交班并退出" (Enter) settles the
 * shift and Yes leaves for the login page.
 */
export async function settleAndLeave(page) {
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.record-figures, .record-statement').first().waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter');
  await page.locator('.common-dialog').waitFor({ timeout: limits.action });
  await page.keyboard.press('y');
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
}

// The data-exchange key from the sale screen; resolves when an exchange it started has ended. A
// key pressed while the till's own exchange runs (or before it is back online) is put off with a
// message: it is pressed again.
export async function exchange(page) {
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.evaluate(async () => {
    if (window.__exchange) return;
    window.__exchange = { ended: 0, putOff: 0 };
    const bridge = await import('/webshell/bridge.js');
    bridge.on('CallCommonFunc', (rec) => {
      if (rec?.FuncId === 'Trans' && String(rec.Data?.ExecCode) === '2') window.__exchange.ended += 1;
      if (rec?.FuncId === 'ShowMsg' && ['数据正在交换中，请稍候...', '断网状态，操作取消!'].includes(rec.Data))
        window.__exchange.putOff += 1;
    });
  });
  for (let tries = 0; tries < 20; tries += 1) {
    await idle(page);
    const before = await page.evaluate(() => ({ ...window.__exchange }));
    const down = await saleKey(page, 'down');
    assert.equal(Number(down.code), 200, down.msg);
    const outcome = await until('the exchange to end or be put off', () =>
      page.evaluate((b) => {
        if (window.__exchange.ended > b.ended) return 'ended';
        return window.__exchange.putOff > b.putOff ? 'put off' : null;
      }, before),
    );
    if (outcome === 'ended') return;
    await new Promise((r) => setTimeout(r, 500));
  }
  assert.fail('the data-exchange key was put off every time');
}
