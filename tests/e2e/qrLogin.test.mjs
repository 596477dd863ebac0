// The login by QR code in both flavours, as the run command sets them up. A cloud till shows the
// platform's scan-login code: a code left unscanned past its minutes is covered and F5 fetches a
// new one, which the cashier's scan confirms after two polls and logs in; the screen then locked
// with F11 stays locked at another cashier's scan and opens at the same cashier's. A back-office
// till shows the maker's WeChat code: a WeChat identity bound to a cashier logs that cashier in; an
// identity bound to nobody is asked to bind, the cashier's password login binds it, and a scan by
// it then unlocks the screen that cashier locked with F11.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { context } from './context.mjs';
import { limits, loginStatusTaken, pageTest } from './harness.mjs';
import { startCloudTill, startMaker, startStoreTill } from './fakes.mjs';
import { agree, cloudLogIn, onSaleScreen, platformSaw, scanLogin, shownPicture, toQr } from './cloudTill.mjs';
import { goodsStored, openLogin, sqliteQuery, until } from './saleScreen.mjs';

const browser = () => context().browser;

async function noticeText(page, text) {
  await page.locator('.el-notification__content', { hasText: text }).first().waitFor({ timeout: limits.action });
}

/** Quits the tour the sale screen shows a cashier new to the till, if it shows one. */
async function quitTour(page) {
  const tour = page.locator('.guide-tour');
  await tour.waitFor({ timeout: 3000 }).catch(() => {});
  if (await tour.isVisible()) {
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
  }
}

/** Locks the sale screen with F11; resolves on the locked login page. */
async function lock(page) {
  await goodsStored(page);
  await page.locator('.sale-screen[aria-busy="false"]').waitFor({ timeout: limits.action });
  await quitTour(page);
  const statusTaken = loginStatusTaken(page);
  await page.keyboard.press('F11');
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  // The page's own status event sets its mode: only after it does F2 switch it.
  await statusTaken;
}

describe('a cloud till', () => {
  let till;
  before(async () => {
    till = await startCloudTill(context().binary);
  });
  after(async () => {
    if (till) await till.stop();
  });

  pageTest('an expired code is covered and F5 brings a new one; a scan confirmed at the second poll logs the cashier in, and F11 locks until that cashier scans', browser, async (page) => {
    // The till's first login, by password, downloads the store (its cashiers among it); the
    // cashier then leaves (Esc) for the login page.
    await openLogin(page, till);
    await cloudLogIn(page);
    await goodsStored(page);
    await quitTour(page);
    const statusTaken = loginStatusTaken(page);
    await page.keyboard.press('Escape');
    await page.locator('.common-dialog', { hasText: '请确认是否退出' }).waitFor({ timeout: limits.action });
    await page.keyboard.press('y');
    await page.waitForURL(/\/login$/, { timeout: limits.navigation });
    await statusTaken;
    await agree(page);
    // Codes of three seconds: the one F5 fetches is covered once they have passed.
    await scanLogin(till, { expiration: 0.05 });
    await toQr(page);
    await page.keyboard.press('F5');
    await page.locator('.qr-expired', { hasText: '二维码已过期，请按F5刷新' }).waitFor({ timeout: limits.action });
    const expired = await shownPicture(page);
    await scanLogin(till, { expiration: 5 });
    await page.keyboard.press('F5');
    await page.locator('.qr-expired').waitFor({ state: 'detached', timeout: limits.action });
    const fresh = await shownPicture(page);
    assert.notEqual(fresh, expired);

    const codes = await scanLogin(till, { operator: '1001', polls: 2 });
    const shown = codes[codes.length - 1];
    await onSaleScreen(page);
    const polled = (await scanLogin(till)).find((c) => c.fingerPrint === shown.fingerPrint);
    assert.ok(polled.polls >= 2, `the code was polled ${polled.polls} times`);
    const logins = await platformSaw(till, 'login');
    assert.equal(logins[logins.length - 1].operatorCode, '1001');

    // F11: another cashier's scan leaves the screen locked, the same cashier's opens it.
    await lock(page);
    await toQr(page);
    await shownPicture(page);
    await scanLogin(till, { operator: '1002', polls: 1 });
    await noticeText(page, '请使用绑定了该操作员[1001]的微信进行扫码');
    assert.match(page.url(), /\/login$/);
    await shownPicture(page);
    await scanLogin(till, { operator: '1001', polls: 1 });
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  });
});

describe('a back-office till', () => {
  let maker;
  before(async () => {
    maker = await startMaker(context().binary);
  });
  after(async () => {
    if (maker) await maker.stop();
  });

  const wx = () => maker.settings.WxQrServiceUrl;
  async function wxScan(what = {}) {
    const r = await fetch(`${wx()}WxApi/fake/scan`, { method: 'POST', body: JSON.stringify(what) });
    assert.equal(r.status, 200);
    return (await r.json()).codes;
  }
  const itemDb = (till, sql) => sqliteQuery(join(till.workdir, 'item.db'), sql);
  // The cashier's bound identity, null while the till has no such cashier (sqlite3 would make
  // an empty item.db where there is none).
  const wxidOf = (till, oper) => {
    if (!existsSync(join(till.workdir, 'item.db'))) return null;
    try {
      const rows = itemDb(till, `select oper_wxid from t_sys_operator where oper_id = '${oper}'`);
      return rows.length ? rows[0].oper_wxid : null;
    } catch {
      return null;
    }
  };
  const qrSettings = () => ({ WxQrServiceUrl: maker.settings.WxQrServiceUrl, WxQrAesKey: maker.settings.WxQrAesKey });

  pageTest('a WeChat identity bound to a cashier logs that cashier in by the code shown', browser, async (page) => {
    const till = await startStoreTill(context().binary, {}, qrSettings());
    try {
      await openLogin(page, till);
      // Bound at an earlier login: cashier 1002 to the identity wx-bound.
      await until('the cashiers in item.db', () => wxidOf(till, '1002') !== null);
      itemDb(till, "update t_sys_operator set oper_wxid = 'wx-bound' where oper_id = '1002'");
      await agree(page);
      await toQr(page);
      const picture = await shownPicture(page);
      const codes = await wxScan({ openId: 'wx-bound', polls: 2 });
      const shown = codes[codes.length - 1];
      assert.ok(picture.endsWith(`picture-of-${shown.id}`), `the page shows ${picture}`);
      await onSaleScreen(page);
      const polled = (await wxScan()).find((c) => c.id === shown.id);
      assert.ok(polled.polls >= 2, `the code was polled ${polled.polls} times`);
      // The cashier logged in is the one bound: the locked screen names 1002.
      await lock(page);
      if (await page.locator('.qr-area').isVisible()) await page.keyboard.press('F2');
      assert.equal((await page.locator('.lock-oper-id').textContent()).trim(), '1002');
    } finally {
      await till.stop();
    }
  });

  pageTest('an identity bound to nobody is asked to bind; the password login binds it and its scan unlocks the screen', browser, async (page) => {
    const till = await startStoreTill(context().binary, {}, qrSettings());
    try {
      await openLogin(page, till);
      await agree(page);
      await toQr(page);
      await shownPicture(page);
      await wxScan({ openId: 'wx-new', polls: 2 });
      await noticeText(page, '请先绑定');
      // The page goes back to the password login by itself.
      await page.locator('.account-field').waitFor({ timeout: limits.action });
      await page.locator('.account-field').fill('1001');
      await page.locator('.password-field').fill('1234');
      await page.keyboard.press('Enter');
      const ask = page.locator('.common-dialog', { hasText: '是否绑定该操作员[1001]' });
      await ask.waitFor({ timeout: limits.action });
      await page.keyboard.press('Enter'); // Yes is preselected
      await onSaleScreen(page);
      assert.equal(wxidOf(till, '1001'), 'wx-new');

      await lock(page);
      await toQr(page);
      await shownPicture(page);
      await wxScan({ openId: 'wx-new', polls: 1 });
      await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
    } finally {
      await till.stop();
    }
  });
});
