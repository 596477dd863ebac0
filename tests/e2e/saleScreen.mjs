// The sale screen as the end-to-end tests drive it: the bill handed to the payment core, the
// login, scanning, waiting for a key call to end, the keys sent as the buttons send them, the
// till's sale.db, and the checks they share.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { limits, loginStatusTaken, screenshotDir } from './harness.mjs';

/** The bill the payment screen holds, as the payment core received it: read through the test
 *  probe once the payment screen shows. */
export async function billInPayment(page) {
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  return page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('e2e.Probe.BillInPayment');
  });
}

/** The EAN-13 check digit of twelve digits. */
export function ean13(twelve) {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(twelve[i]) * (i % 2 ? 3 : 1);
  return twelve + String((10 - (sum % 10)) % 10);
}

/** Whether the program binds the named method: a call without arguments is refused by its count. */
export async function bound(page, method) {
  return page.evaluate(async (m) => {
    const bridge = await import('/webshell/bridge.js');
    try {
      await bridge.call(m);
      return true;
    } catch (err) {
      return !/unknown method/.test(String(err && err.message ? err.message : err));
    }
  }, method);
}

export async function openLogin(page, till) {
  const statusTaken = loginStatusTaken(page);
  await page.goto(till.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await statusTaken;
}

export async function logIn(page, account = '1001', password = '1234') {
  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.account-field').fill(account);
  await page.locator('.password-field').fill(password);
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('Enter');
  // A login that asks for a shift shows the shift list first: the shift offered is confirmed.
  const shift = page.locator('.shift-chooser');
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
    shift.waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
  ]);
  assert.ok(reached, 'the login reached neither the sale screen nor the shift list');
  if (reached === 'shift') {
    if (!(await page.locator('.shift-entry.selected').count())) await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  }
}

/** Runs `look(scheme)` on the page in the light and then the dark theme, set as the settings
 *  page sets it: through the pages' own theme store. */
export async function inEachTheme(page, look) {
  for (const scheme of ['default', 'dark']) {
    await page.evaluate((s) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      pinia._s.get('theme').scheme = s;
    }, scheme);
    await page.locator(`html.${scheme}`).waitFor({ state: 'attached', timeout: limits.action });
    // The kit's fields and keys fade into the theme's colours: look once they have arrived.
    await page.evaluate(() =>
      Promise.all(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished.catch(() => {}))),
    );
    await look(scheme);
  }
}

/** Waits until no key call of the sale screen runs: a key pressed meanwhile is refused (and a
 *  scanned code stays in the input), although the bill on screen may already show the change. */
export async function idle(page) {
  await page.locator('.sale-screen[aria-busy="false"]').waitFor({ timeout: limits.action });
}

/** Waits for the base-data download that goes on after a login: a fresh till's goods are stored
 *  by its second phase. */
export async function goodsStored(page) {
  await page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('e2e.Probe.DownloadIdle');
  });
}

export async function scan(page, code, lines) {
  await idle(page);
  await page.locator('.sale-input').fill(code);
  await page.locator('.sale-input').press('Enter');
  await page.locator('.bill-line').nth(lines - 1).waitFor();
}

export const money = (v) => Math.round(Number(v) * 100) / 100;

/** Opens the till, logs in as cashier 1001, quits the tour of a cashier new to the till and
 *  checks that the cashier holds the rights the test needs. Each of these holds in every build:
 *  a login the program does not bind, or a right the sample cashier lacks, fails the test. */
export async function enterSaleScreen(page, till, rights) {
  await openLogin(page, till);
  assert.ok(await bound(page, 'initialize.App.LoginProcess'), 'the program binds no initialize.App.LoginProcess');
  await logIn(page);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  await tour.waitFor();
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached' });
  for (const code of rights) {
    const right = await page.evaluate(async (c) => {
      const bridge = await import('/webshell/bridge.js');
      return bridge.call('sale.Sale.PosCheckGrant', c);
    }, code);
    assert.equal(Number(right.code), 200, `cashier 1001 does not hold right ${code}: ${right.msg}`);
  }
}

/** enterSaleScreen for the test `t`: resolves with true once the sale screen is ready, and fails
 *  the test where it is not. */
export async function saleScreenFor(page, t, till, rights) {
  await enterSaleScreen(page, till, rights);
  return true;
}

/** Calls a method of the program through the page's bridge; resolves with its answer. */
export function bridgeCall(page, method, ...args) {
  return page.evaluate(
    async ([m, a]) => {
      const bridge = await import('/webshell/bridge.js');
      return bridge.call(m, ...a);
    },
    [method, args],
  );
}

/** Sends a key of the sale screen as its buttons do; resolves with the key's answer. */
export const saleKey = (page, funcId) => bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: funcId, Input: '' });

/** Sends a key of the payment screen with its input as its buttons do. */
export const payKey = (page, funcId, input) =>
  bridgeCall(page, 'pay.Pay.CallKeyFunc', { FuncId: funcId, Input: input, InputSpace: '', LastKey: '', Code: '', TData: '' });

/** The rows `sql` gives on the SQLite file `file` (none for a change), through the sqlite3 shell.
 *  The running till holds its databases and writes them at any moment: the shell waits up to
 *  10 s for the till's lock, where without a busy time-out it fails at once with "database is
 *  locked". Every test that reads or changes a till's database goes through here. */
export function sqliteQuery(file, sql) {
  const out = execFileSync('sqlite3', ['-cmd', '.timeout 10000', '-json', file, sql], { encoding: 'utf8' });
  return out.trim() ? JSON.parse(out) : [];
}

/** The rows of a query of the till's sale.db in `workdir`. */
export function saleDbQuery(workdir, sql) {
  return sqliteQuery(join(workdir, 'sale.db'), sql);
}

/** Asks `fn` again until it gives a truthy value, which it resolves with; fails after the action limit. */
export async function until(what, fn) {
  const end = Date.now() + limits.action;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`waited in vain for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Takes the bill to the payment screen with the total key once the last key call has ended. */
export async function toPayment(page) {
  await idle(page);
  await page.keyboard.press('+');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
}

/** Pays what the payment screen shows as due in cash and waits for the sale screen. */
export async function payInCash(page) {
  const paid = await payKey(page, 'rmb', (await page.locator('.pay-total').textContent()).trim());
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
}

/** Opens the bill query from the sale screen (v) and lists the day's bills (F8). */
export async function openBillQuery(page) {
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.keyboard.press('F8');
}

/** The numbers of the bills in the till's sale.db in `workdir`, in order, once there are `count`. */
export function billNumbers(workdir, count, what) {
  return until(what, async () => {
    const r = saleDbQuery(workdir, 'select distinct flow_no from t_rm_payflow order by flow_no');
    return r.length === count ? r.map((x) => x.flow_no) : null;
  });
}

/**
 * Puts the member found by `query` on the bill from the sale screen's member key: with no member
 * on the bill the one found is taken at once. `keepPage`: searches once more, so that the member
 * page stays open showing the member (`.member-current`) for its own keys (recharge F8 and the
 * like).
 */
export async function memberOnBill(page, query, { keepPage = false } = {}) {
  await idle(page);
  const key = bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill(query);
  await page.keyboard.press('Enter');
  const taken = await key;
  assert.equal(Number(taken.code), 200, taken.msg);
  await page.locator('.member-info').waitFor({ timeout: limits.action });
  if (!keepPage) return;
  bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill(query);
  await page.keyboard.press('Enter');
  await page.locator('.member-current').waitFor({ timeout: limits.action });
}

/** With ZAVRO_E2E_SHOTS set: screenshots of the page as it is now in the light and the dark theme
 *  (`<name>-default.png`, `<name>-dark.png`). */
export async function themeShots(page, name) {
  if (!process.env.ZAVRO_E2E_SHOTS) return;
  mkdirSync(screenshotDir, { recursive: true });
  await inEachTheme(page, (scheme) => page.screenshot({ path: `${screenshotDir}/${name}-${scheme}.png` }));
}
