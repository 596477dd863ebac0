// What a cashier of the sample store meets in a day on the pages around the sale screen, in
// Chromium: the account fields that move on with Enter, a weighed line in the bill query, the
// cashier named alike on every bill, the reconciliation's period after its bills, the payment
// screen's other-scan key, the member payment's amount, the paying member's details and the
// member page with many coupons, and the key help's Esc.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMembers, startPaygate, startStoreTill } from './fakes.mjs';
import {
  ean13,
  goodsStored,
  idle,
  logIn,
  memberOnBill,
  openBillQuery,
  openLogin,
  payInCash,
  payKey,
  scan,
  toPayment,
} from './saleScreen.mjs';

const browser = () => context().browser;
// A till of the sample store with its member service and its bank merchant account at the bank
// QR gateway's fake (which gives the payment screen its other-scan key).
const till = { program: null };
let members = null;
let gate = null;

before(async () => {
  members = await startMembers(context().binary);
  gate = await startPaygate(context().binary, []);
  const pos = { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', ...gate.posParams };
  till.program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos }) }, { ...members.settings, ...gate.settings });
});
after(async () => {
  if (till.program) await till.program.stop();
  if (gate) await gate.stop();
  if (members) await members.stop();
});

/** The texts of the notices shown now. */
const notices = (page) => page.locator('.el-notification').allTextContents();

/** Opens `path` as the router does on the browser's back and forward. */
async function openRoute(page, path) {
  await page.evaluate((p) => {
    history.pushState(history.state, '', p);
    dispatchEvent(new PopStateEvent('popstate', { state: history.state }));
  }, path);
  await page.waitForURL((u) => u.pathname === path, { timeout: limits.navigation });
}

/** Sets `fields` of the pages' store `id`. */
function setStore(page, id, fields) {
  return page.evaluate(
    ([storeId, values]) => {
      const pinia = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia;
      Object.assign(pinia._s.get(storeId), values);
    },
    [id, fields],
  );
}

/** The login from its account field, then the authorisation's and the key help's keys. */
async function accountFieldsAndHelp(page) {
  await openLogin(page, till.program);
  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.account-field').fill('1001');
  await page.locator('.account-field').press('Enter');
  // The old page showed its notice before it put the cursor into the password field.
  await page.locator('.password-field:focus').waitFor({ timeout: limits.action });
  assert.deepEqual(await notices(page), [], 'the login shows nothing');
  await page.locator('.password-field').fill('1234');
  await logIn(page);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  await tour.waitFor({ timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached', timeout: limits.action });

  await openRoute(page, '/salesmanAuth');
  await page.locator('.auth-account').fill('1001');
  await page.locator('.auth-account').press('Enter');
  await page.locator('.auth-password:focus').waitFor({ timeout: limits.action });
  assert.deepEqual(await notices(page), [], 'the authorisation shows nothing');

  // The key help leaves on Esc too.
  await openRoute(page, '/help');
  await page.locator('.help-row').first().waitFor({ timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.waitForURL((u) => u.pathname !== '/help', { timeout: limits.navigation });
  await openRoute(page, '/sales');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
}

/** Two bills, one of them weighed, in the bill query and the reconciliation. */
async function billQueryAndReconciliation(page) {
  await scan(page, '6900000000001', 1);
  await toPayment(page);
  await payInCash(page);
  // 16.00 of 散装苹果 at 12.80 a kilogram: 1.250 kg.
  await scan(page, ean13('222000101600'), 1);
  await toPayment(page);
  await payInCash(page);

  await openBillQuery(page);
  const line = page.locator('.inquiry-line', { hasText: '散装苹果' });
  await line.waitFor({ timeout: limits.action });
  assert.equal((await line.locator('.line-qty').textContent()).trim(), '1.250');
  assert.equal((await line.locator('.line-returnable').textContent()).trim(), '1.250');
  await page.locator('.inquiry-bill').nth(1).waitFor({ timeout: limits.action });
  const cashiers = (await page.locator('.bill-cashier').allTextContents()).map((s) => s.trim());
  assert.deepEqual([...new Set(cashiers)], ['张三'], `the cashier of every bill: ${cashiers}`);
  // Opening the other bill names the cashier as its row did.
  await page.locator('.inquiry-bill').nth(1).click();
  await page.locator('.inquiry-line', { hasText: '样例商品1' }).waitFor({ timeout: limits.action });
  const again = (await page.locator('.bill-cashier').allTextContents()).map((s) => s.trim());
  assert.deepEqual([...new Set(again)], ['张三'], `the cashier of every bill, one opened: ${again}`);
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });

  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.detail-link').first().waitFor({ timeout: limits.action });
  const period = (await page.locator('.record-period').textContent()).trim();
  assert.match(period, /\d{2}:\d{2}.*—.*\d/, 'the period of the reconciliation');
  await page.locator('.detail-link').first().click();
  await page.waitForURL(/\/cashierRecordDetail$/, { timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.detail-link').first().waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.record-period').textContent()).trim(), period);
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
}

/** The payment screen's other-scan key, the member payment and the paying member's details. */
async function paymentScreen(page) {
  await scan(page, '6900000000001', 1);
  await memberOnBill(page, '13800000001');
  await toPayment(page);

  const otherScan = page.locator('.pay-key[data-func="otherscan"]');
  await otherScan.waitFor({ timeout: limits.action });
  const was = await otherScan.getAttribute('aria-pressed');
  assert.ok(was === 'true' || was === 'false', `the key tells its state: ${was}`);
  const flipped = was === 'true' ? 'false' : 'true';
  await page.keyboard.press('k');
  await page.locator(`.pay-key[data-func="otherscan"][aria-pressed="${flipped}"]`).waitFor({ timeout: limits.action });
  await page.keyboard.press('k');
  await page.locator(`.pay-key[data-func="otherscan"][aria-pressed="${was}"]`).waitFor({ timeout: limits.action });

  // The amount the member payment fills in is replaced by what the cashier types.
  const paying = payKey(page, 'hyf', '').catch((e) => e);
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  const amount = page.locator('.member-pay-amount');
  await page.locator('.member-pay-amount:focus').waitFor({ timeout: limits.action });
  assert.match(await amount.inputValue(), /^\d+\.\d{2}$/, 'the amount filled in');
  await page.keyboard.type('1');
  assert.equal(await amount.inputValue(), '1');
  await page.keyboard.press('Escape');
  await paying;
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });

  // The paying member's details: the card stands masked in the search field, and a new member
  // is not offered it as the mobile.
  payKey(page, 'vipxq', '').catch(() => {});
  await page.locator('.member-details').waitFor({ timeout: limits.action });
  const field = page.locator('.member-input input');
  assert.equal(await field.inputValue(), '88***');
  assert.doesNotMatch(await page.locator('.member-query').innerText(), /8800000001/);
  await page.keyboard.press('F6');
  await page.locator('.add-member').waitFor({ timeout: limits.navigation });
  assert.equal(await page.locator('.member-mobile-input input').inputValue(), '');
  await page.keyboard.press('Escape');
  await page.locator('.member-query').waitFor({ timeout: limits.navigation });
  await page.keyboard.press('Escape');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
}

/** The member page of a member with many coupons. */
async function longCouponList(page) {
  const coupons = Array.from({ length: 14 }, (_, i) => ({
    coupon_code: `C${String(i + 1).padStart(4, '0')}`,
    vouchername: `满${(i + 1) * 10}减5`,
    fullmoney: (i + 1) * 10,
    discountmoney: 5,
    endtime: '2099-12-31 23:59:59',
  }));
  const member = {
    card_no: '8800000001',
    vip_name: '王小明',
    mobile: '13800000001',
    card_status: '1',
    card_type_name: '金卡会员',
    residual_amt: 500,
    now_acc_num: 1200,
    vipCouponList: coupons,
  };
  // The member page as the sale core opens it for a bill with this member.
  await setStore(page, 'base', { routeCall: { path: '/member', FuncId: 'vip', CallBackName: '', Data: { trmvipInfo: member } } });
  await openRoute(page, '/member');
  await page.locator('.member-coupon').first().waitFor({ timeout: limits.navigation });
  const layout = await page.evaluate(() => {
    const details = document.querySelector('.member-details').closest('.page-panel');
    const list = document.querySelector('.member-coupons').parentElement;
    const panel = list.closest('.page-panel');
    return {
      detailsCut: details.scrollHeight - details.clientHeight,
      panelBottom: panel.getBoundingClientRect().bottom,
      listScrolls: list.scrollHeight > list.clientHeight,
      screen: innerHeight,
    };
  });
  assert.ok(layout.detailsCut <= 1, `the details fit their card (${layout.detailsCut} px cut)`);
  assert.ok(layout.panelBottom <= layout.screen + 0.5, `the coupon card ends on the screen (${layout.panelBottom})`);
  assert.ok(layout.listScrolls, 'the coupon list scrolls');
  const last = page.locator('.member-coupon').last();
  await last.scrollIntoViewIfNeeded();
  const box = await last.boundingBox();
  assert.ok(box && box.y + box.height <= layout.screen + 0.5, 'the last coupon can be brought onto the screen');
}

pageTest('a cashier\'s day on the pages around the sale screen', browser, async (page) => {
  await accountFieldsAndHelp(page);
  await billQueryAndReconciliation(page);
  await paymentScreen(page);
  await longCouponList(page);
});
