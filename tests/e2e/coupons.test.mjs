// Mall coupons on the payment screen of a till of the sample store whose shop is at the mall's
// fake: a coupon code typed into the payment input is written off once at the mall and pays its
// value, the rest is paid in cash and the bill keeps its "SHP" row with the write-off id; the
// same code on the next bill is refused and written off no more. A gift certificate looked up on
// the coupon page ("/voucherverification") is shown with its value before Enter pays it, and the
// bill keeps its "SHP" row.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMall, startMallTill } from './mall.mjs';
import { money, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
const second = { program: null }; // a till of its own, so that its cashier logs in anew
let mall = null;

before(async () => {
  mall = await startMall(context().binary);
  till.program = await startMallTill(context().binary, mall);
  second.program = await startMallTill(context().binary, mall);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (second.program) await second.program.stop();
  if (mall) await mall.stop();
});

const uses = async (code) => (await mall.ledger()).filter((e) => e.op === 'use' && e.coupon_code === code);

async function typeOnPayScreen(page, text) {
  await page.locator('.pay-input').fill(text);
  await page.locator('.pay-input').press('Enter');
}

pageTest('a typed mall coupon pays its value once and its code is refused on the next bill', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  await scan(page, '100030', 1);
  await toPayment(page);
  const total = money(await page.locator('.pay-total').textContent());
  assert.ok(total > 10, `a bill above the coupon's 10.00: ${total}`);

  await typeOnPayScreen(page, '512345678901');
  await page.locator('.pay-paid', { hasText: '10.00' }).waitFor({ timeout: limits.navigation });
  assert.equal(money(await page.locator('.pay-remain').textContent()), money(total - 10));
  const written = await uses('512345678901');
  assert.equal(written.length, 1);

  await typeOnPayScreen(page, String(money(total - 10)));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const rows = await until('the bill with its coupon row', async () => {
    const r = saleDbQuery(till.program.workdir, "select pay_amount, memo from t_rm_payflow where pay_way = 'SHP'");
    return r.length ? r : null;
  });
  assert.equal(rows.length, 1);
  assert.equal(Number(rows[0].pay_amount), 10);
  assert.equal(rows[0].memo, `线上优惠券|${written[0].id}`);

  // The next bill: the mall answers the code used; nothing is written off.
  await scan(page, '100030', 1);
  await toPayment(page);
  const again = await payKey(page, 'rmb', '512345678901');
  assert.notEqual(Number(again.code), 200, JSON.stringify(again));
  assert.match(again.msg, /已被使用/);
  assert.equal(money(await page.locator('.pay-paid').textContent()), 0);
  // Typed into the payment field, the refused code leaves the field empty for the next amount.
  await typeOnPayScreen(page, '512345678901');
  await until('the refused code cleared', async () => ((await page.locator('.pay-input').inputValue()) === '' ? true : null));
  assert.equal(money(await page.locator('.pay-paid').textContent()), 0);
  assert.equal((await uses('512345678901')).length, 1);
  assert.equal((await mall.ledger()).filter((e) => e.op === 'refund').length, 0);
});

pageTest('a gift certificate found on the coupon page pays its value and the bill keeps its row', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, second.program, []))) return;
  await scan(page, '100030', 1);
  await scan(page, '100029', 2);
  await toPayment(page);
  const total = money(await page.locator('.pay-total').textContent());
  assert.ok(total > 20, `a bill above the certificate's 20.00: ${total}`);

  const couponKey = payKey(page, 'hxq', '');
  await page.locator('.voucher-page').waitFor({ timeout: limits.navigation });
  await page.locator('.voucher-code').fill('GC0001');
  await page.locator('.voucher-code').press('Enter');
  // The one usable certificate is chosen at once and shown with its value; nothing is paid until
  // Enter off the code field confirms it.
  await page.locator('.voucher-taken .coupon-kind', { hasText: '20元' }).waitFor({ timeout: limits.navigation });
  assert.equal(await page.locator('.voucher-code').inputValue(), '');
  await page.locator('.page-title').click();
  await page.keyboard.press('Enter');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  const keyed = await couponKey;
  assert.equal(Number(keyed.code), 200, JSON.stringify(keyed));
  await page.locator('.pay-paid', { hasText: '20.00' }).waitFor({ timeout: limits.navigation });

  await typeOnPayScreen(page, String(money(total - 20)));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const rows = await until('the bill with its certificate row', async () => {
    const r = saleDbQuery(second.program.workdir, "select pay_amount, pay_card from t_rm_payflow where pay_way = 'SHP'");
    return r.length ? r : null;
  });
  assert.equal(rows.length, 1);
  assert.equal(Number(rows[0].pay_amount), 20);
  assert.equal(rows[0].pay_card, 'GC0001');
  assert.equal((await mall.ledger()).filter((e) => e.op === 'use').length, 1, 'nothing more at the mall');
});
