// Mall coupons on a cloud till whose shop is at the mall's fake (the shop, key and vector as the
// platform's login names them, the address from config.json, as the run command sets it up): a
// coupon code typed on the payment screen is written off once at the mall under the bill's flow
// number and pays its value, the rest is paid in cash, the bill keeps its "SHP" row with the
// write-off id and the platform receives the coupon's pay line under its coupon pay way
// ("QJVYHQ"). The coupon page of a cloud till knows no gift certificates: a certificate's code
// finds nothing, and a mall code the mall refuses shows the mall's reason.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startCloudTill } from './fakes.mjs';
import { cloudSaleScreen, platformOpened } from './cloudTill.mjs';
import { startMall } from './mall.mjs';
import { money, payKey, saleDbQuery, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
let mall = null;
let till = null;

before(async () => {
  mall = await startMall(context().binary);
  // As the run command sets a cloud till up: the platform's login names the sample store's shop,
  // and the mall fake's address is the shop's host in config.json.
  till = await startCloudTill(context().binary, {}, mall.settings);
});
after(async () => {
  if (till) await till.stop();
  if (mall) await mall.stop();
});

const uses = async (code) => (await mall.ledger()).filter((e) => e.op === 'use' && e.coupon_code === code);

// A bill of one snack of the sample store (16.50 at 80 %) on the payment screen; its total.
async function billAbove(page, least) {
  await scan(page, '6900000000030', 1);
  await toPayment(page);
  const total = money(await page.locator('.pay-total').textContent());
  assert.ok(total > least, `a bill above ${least}: ${total}`);
  return total;
}

async function typeOnPayScreen(page, text) {
  await page.locator('.pay-input').fill(text);
  await page.locator('.pay-input').press('Enter');
}

pageTest('a cloud till writes a typed mall coupon off once and the bill keeps its coupon row', browser, async (page) => {
  await cloudSaleScreen(page, till);
  const total = await billAbove(page, 10);

  await typeOnPayScreen(page, '512345678901');
  await page.locator('.pay-paid', { hasText: '10.00' }).waitFor({ timeout: limits.navigation });
  const written = await uses('512345678901');
  assert.equal(written.length, 1);

  await typeOnPayScreen(page, String(money(total - 10)));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const rows = await until('the bill with its coupon row', async () => {
    const r = saleDbQuery(till.workdir, "select flow_no, pay_amount, memo from t_rm_payflow where pay_way = 'SHP'");
    return r.length ? r : null;
  });
  assert.equal(rows.length, 1);
  assert.equal(Number(rows[0].pay_amount), 10);
  assert.equal(rows[0].memo, `线上优惠券|${written[0].id}`);
  assert.equal(written[0].order_no, rows[0].flow_no, 'written off under the bill in payment');

  // The platform receives the bill with the coupon's pay line under its own coupon pay way.
  const bills = await until('the bill at the platform', async () => {
    const sent = (await platformOpened(till))
      .filter((r) => r.action === 'bill/commit')
      .flatMap((r) => r.body?.BillList ?? [])
      .filter((b) => b.BillNo === rows[0].flow_no);
    return sent.length ? sent : null;
  });
  const coupon = bills[0].PayFlows.filter((p) => p.PaymentCode === 'QJVYHQ');
  assert.equal(coupon.length, 1, JSON.stringify(bills[0].PayFlows));
  assert.equal(Number(coupon[0].PayAmt), 10);
  assert.equal((await mall.ledger()).filter((e) => e.op === 'refund').length, 0);
});

pageTest('the coupon page of a cloud till finds no certificate and shows the mall\'s refusal', browser, async (page) => {
  await cloudSaleScreen(page, till);
  await billAbove(page, 0);
  const couponKey = payKey(page, 'hxq', '');
  await page.locator('.voucher-page').waitFor({ timeout: limits.navigation });
  const cases = [
    // A certificate's code: the cloud till asks nobody for certificates.
    { code: 'GC0001', notice: '未找到优惠券，请确认优惠券在有效期内！' },
    // A mall code used already (the first test wrote it off): the mall's reason, no fallback.
    { code: '512345678901', notice: '此优惠券已被使用！' },
  ];
  for (const c of cases) {
    await page.locator('.voucher-code').fill(c.code);
    await page.locator('.voucher-code').press('Enter');
    await page.locator('.el-notification__content', { hasText: c.notice }).first().waitFor({ timeout: limits.action });
  }
  await page.locator('.page-title').click();
  await page.keyboard.press('Escape');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  await couponKey;
  assert.equal((await uses('512345678901')).length, 1, 'nothing more written off');
});
