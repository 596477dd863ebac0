// A new cloud till as the run command starts it, without item.db, whose first login is a scan:
// the platform confirms cashier 1001's scan of the code shown, the login page shows the download
// that brings the store (the till knew no cashier before it), and the sale screen opens for the
// scanned cashier after one platform login.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { agree, onSaleScreen, platformOpened, scanLogin, shownPicture, toQr } from './cloudTill.mjs';
import { openLogin } from './saleScreen.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

pageTest("a new till's first scan downloads the store and logs the scanned cashier in", browser, async (page) => {
  await openLogin(page, till);
  // How often the login page showed the download dialog, and its most lines.
  await page.evaluate(() => {
    window.__seen = { dialog: 0, lines: 0 };
    new MutationObserver(() => {
      const d = document.querySelector('.login-download');
      if (!d) return;
      window.__seen.dialog += 1;
      window.__seen.lines = Math.max(window.__seen.lines, d.querySelectorAll('.download-lines li').length);
    }).observe(document.body, { childList: true, subtree: true });
  });
  await agree(page);
  await toQr(page);
  await shownPicture(page);
  await scanLogin(till, { operator: '1001', polls: 1 });
  await onSaleScreen(page);

  const seen = await page.evaluate(() => window.__seen);
  assert.ok(seen.dialog > 0 && seen.lines > 0, JSON.stringify(seen));
  assert.equal(await page.locator('.login-download').count(), 0);
  const opened = await platformOpened(till);
  const logins = opened.filter((r) => r.action === 'login');
  assert.equal(logins.length, 1, JSON.stringify(logins.map((l) => l.body)));
  assert.equal(logins[0].body.LoginType, 1);
  assert.equal(logins[0].operatorCode, '1001');
  // One download brought the store: the operators were asked once.
  assert.equal(opened.filter((r) => r.action === 'item/operatorinfos').length, 1);
});
