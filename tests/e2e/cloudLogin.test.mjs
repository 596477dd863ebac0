// A cloud till as the run command starts it, against the cloud platform's fake program: the login
// page asks for the merchant number, a cashier logs in with it and the password and reaches the
// sale screen while the platform checks the cashier again in the background; a wrong password is
// refused with the hint that the cashier's own password is meant; another merchant number asks
// first whether the till's data may be emptied, and No keeps it. The till starts without item.db:
// its first login downloads the store from the platform.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { fillCloudLogin, onSaleScreen } from './cloudTill.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

async function noticeText(page, text) {
  await page.locator('.el-notification__content', { hasText: text }).first().waitFor({ timeout: limits.action });
}

async function opened() {
  const r = await fetch(`${till.platformUrl}fake/opened`);
  return r.json();
}

pageTest('a wrong password is refused with the hint and the till stays at the login', browser, async (page) => {
  await fillCloudLogin(page, till, '860001', '1001', '9999');
  await noticeText(page, '注意：请输入收银员密码');
  // The hint's line break is a break, not text.
  const lines = await page.locator('.el-notification__content .notice-line').allTextContents();
  assert.deepEqual(lines, ['用户不存在或密码错误 ！', '注意：请输入收银员密码，不是后台登录密码。']);
  assert.match(page.url(), /\/login$/);
});

pageTest('another merchant number asks before emptying the till, and No keeps it as it was', browser, async (page) => {
  await fillCloudLogin(page, till, '860002', '1001', '1234');
  const dialog = page.locator('.common-dialog', { hasText: '更改商户号需要清空本地所有销售数据' });
  await dialog.waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter'); // No is preselected
  await dialog.waitFor({ state: 'detached', timeout: limits.action });
  assert.match(page.url(), /\/login$/);
  // Nothing was asked of the platform for the other merchant.
  assert.ok(!(await opened()).some((r) => r.merchantId === '860002'));
});

pageTest('the merchant number, cashier and password reach the sale screen and the platform checks the cashier', browser, async (page) => {
  await fillCloudLogin(page, till, '860001', '1001', '1234');
  await onSaleScreen(page);
  // The background re-check: handshake for the merchant, the cashier's login, the token.
  const deadline = Date.now() + limits.action;
  let seen = [];
  while (Date.now() < deadline) {
    seen = await opened();
    if (seen.some((r) => r.action === 'token')) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  const actions = seen.map((r) => r.action);
  assert.ok(actions.includes('shakehands'), `the platform saw ${actions}`);
  assert.equal(seen.find((r) => r.action === 'shakehands').merchantId, '860001');
  assert.equal(seen.find((r) => r.action === 'login').operatorCode, '1001');
  assert.ok(actions.includes('token'), `the platform saw ${actions}`);
  // The new till's first login downloaded the store.
  assert.ok(actions.includes('item/infos'), `the platform saw ${actions}`);
  assert.ok(actions.includes('item/operatorinfos'), `the platform saw ${actions}`);
});
