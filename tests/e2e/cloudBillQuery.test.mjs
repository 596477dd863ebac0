// The bill history on a cloud till as the run command starts it: the transaction query ("lok")
// searched for a bill number the till does not hold lists the platform's bill of today (asked by
// "bill/query") and opens it with its line and payment ("bill/returnquery"), both units of its
// line returnable; one unit returned with 确定退货 F6 goes to the payment screen the sale core
// opens, is refunded in cash, saved as the till's return bill and committed to the platform
// ("bill/commitreturnpay") once, against the platform's exact line id.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { cloudLogIn, platformSaw } from './cloudTill.mjs';
import { bridgeCall, goodsStored, idle, openLogin, saleDbQuery, until } from './saleScreen.mjs';

const browser = () => context().browser;
// The platform's sample bill of today: one line of 2 units of 10.00, paid in cash.
const BILL = 'CY000110019001';
const till = cloudTillForFile();

pageTest("the platform's bill is found by its number, opened, and one unit of it returned, refunded in cash and committed to the platform", browser, async (page) => {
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
  const queried = await platformSaw(till, 'bill/query');
  assert.equal(queried[queried.length - 1].body.Query, BILL);
  await bill.click();
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  await page.locator('.inquiry-payment', { hasText: '20.00' }).waitFor({ timeout: limits.action });
  const opened = await platformSaw(till, 'bill/returnquery');
  assert.equal(opened[opened.length - 1].body.BillNo, BILL);
  const returnable = async () =>
    (await page.locator('.inquiry-line .line-returnable').allTextContents()).reduce((s, v) => s + Number(v), 0);
  assert.equal(await returnable(), 2);

  // 确定退货 F6 with one unit: the sale core totals the return and opens the payment screen, whose
  // start refunds the source bill's one cash payment by itself.
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab'); // the number input takes its value when it loses the focus
  await page.keyboard.press('F6');
  const returned = () => saleDbQuery(till.workdir, "select flow_no, pay_way, pay_amount from t_rm_payflow where sell_way = 'B'");
  await until('the return bill in sale.db', () => returned().length);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
  assert.deepEqual(returned().map((r) => [r.pay_way, Number(r.pay_amount)]), [['RMB', 10]]);
  const lines = saleDbQuery(till.workdir, "select item_no, sale_qnty, sale_money from t_rm_saleflow where sell_way = 'B'");
  assert.deepEqual(lines.map((l) => [l.item_no, Number(l.sale_qnty), Number(l.sale_money)]), [['100001', 1, 10]]);

  // The platform took the return once, against the bill's line by its exact id (0x1000001,
  // which a 32-bit float cannot hold).
  const sent = await platformSaw(till, 'bill/commitreturnpay');
  assert.equal(sent.length, 1);
  const body = sent[0].body;
  assert.equal(body.BillNo, returned()[0].flow_no);
  assert.equal(body.SourceBillNo, BILL);
  assert.equal(body.IsAllReturn, false);
  assert.deepEqual(body.Saleflows.map((l) => [l.Id, Number(l.Qty)]), [[0x1000001, 1]]);
});
