// The bill history on a cloud till as the run command starts it: the transaction query ("lok")
// searched for a bill number the till does not hold lists the platform's bill of today (asked by
// "bill/query"), opens it with its line and
// payment ("bill/returnquery"), two units returnable; one unit returned with 确定退货 F6 is
// refunded in cash and saved as the till's return bill.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startCloudTill } from './fakes.mjs';
import { cloudLogIn, platformSaw } from './cloudTill.mjs';
import { bridgeCall, goodsStored, idle, openLogin, payKey, saleDbQuery, until } from './saleScreen.mjs';

const browser = () => context().browser;
// The platform's sample bill of today: one line of 2 units of 10.00, paid in cash.
const BILL = 'CY000110019001';
let till;

before(async () => {
  till = await startCloudTill(context().binary);
});
after(async () => {
  if (till) await till.stop();
});

pageTest("the platform's bill is found by its number, opened, and one unit of it returned and refunded in cash", browser, async (page) => {
  await openLogin(page, till);
  await cloudLogIn(page);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  await tour.waitFor({ timeout: limits.action });
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached' });
  for (const right of [12]) {
    const r = await bridgeCall(page, 'sale.Sale.PosCheckGrant', right);
    assert.equal(Number(r.code), 200, `right ${right}: ${r.msg}`);
  }

  // "lok" (v): the bill's number, which the till's own bills do not hold, searched today (F8).
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.locator('.inquiry-key input').fill(BILL);
  await page.keyboard.press('F8');
  const bill = page.locator(`.inquiry-bill[data-flow="${BILL}"]`);
  await bill.waitFor({ timeout: limits.action });
  await platformSaw(till, 'bill/query');
  await bill.click();
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  await page.locator('.inquiry-payment', { hasText: '20.00' }).waitFor({ timeout: limits.action });
  await platformSaw(till, 'bill/returnquery');
  const returnable = async () =>
    (await page.locator('.inquiry-line .line-returnable').allTextContents()).reduce((s, v) => s + Number(v), 0);
  assert.equal(await returnable(), 2);

  // 确定退货 F6 with one unit: the return line on the sale screen, its refund paid in cash.
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab'); // the number input takes its value when it loses the focus
  await page.keyboard.press('F6');
  // The return by bill totals at once and refunds the source bill's one cash payment by itself;
  // should the payment screen stay open, the cashier refunds in cash.
  const returned = () => saleDbQuery(till.workdir, "select pay_way, pay_amount from t_rm_payflow where sell_way = 'B'");
  await until('the refund under way', async () => returned().length || (await page.locator('.pay-screen').isVisible()));
  if (!returned().length) {
    const refunded = await until('the refund taken', async () => {
      if (returned().length) return { code: 200 };
      const r = await payKey(page, 'rmb', '10');
      return r && r.msg !== '功能正在执行中!' ? r : null;
    });
    assert.equal(Number(refunded.code), 200, JSON.stringify(refunded));
  }
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await until('the return bill in sale.db', () => returned().length);
  assert.deepEqual(returned().map((r) => [r.pay_way, Number(r.pay_amount)]), [['RMB', 10]]);
  const lines = saleDbQuery(till.workdir, "select item_no, sale_qnty, sale_money from t_rm_saleflow where sell_way = 'B'");
  assert.deepEqual(lines.map((l) => [l.item_no, Number(l.sale_qnty), Number(l.sale_money)]), [['100001', 1, 10]]);
});
