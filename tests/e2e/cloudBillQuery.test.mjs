// The bill history on a cloud till as the run command starts it: the transaction query ("lok")
// searched for a bill number the till does not hold lists the platform's bill of today (asked by
// "bill/query") and opens it with its line and payment ("bill/returnquery"), both units of its
// line returnable; one unit returned with 确定退货 F6 goes to the payment screen the sale core
// opens, is refunded in cash, saved as the till's return bill and committed to the platform
// ("bill/commitreturnpay") once, against the platform's exact line id. A bill the till sold today
// and uploaded opens from the platform's copy and is returned by bill in part, then the rest; a
// third return of it is refused, since nothing of it is left.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { cloudLogIn, cloudSaleScreen, exchange, platformSaw } from './cloudTill.mjs';
import { bridgeCall, goodsStored, idle, openLogin, payKey, saleDbQuery, scan, toPayment, until } from './saleScreen.mjs';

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
  assert.deepEqual(await openBill(page, BILL), [2]);
  const queried = await platformSaw(till, 'bill/query');
  assert.equal(queried[queried.length - 1].body.Query, BILL);
  await page.locator('.inquiry-payment', { hasText: '20.00' }).waitFor({ timeout: limits.action });
  const opened = await platformSaw(till, 'bill/returnquery');
  assert.equal(opened[opened.length - 1].body.BillNo, BILL);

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

// From the sale screen: the transaction query searched for `flowNo`, the bill opened; resolves
// with the returnable quantity of each of its lines.
async function openBill(page, flowNo) {
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.locator('.inquiry-key input').fill(flowNo);
  await page.keyboard.press('F8');
  const bill = page.locator(`.inquiry-bill[data-flow="${flowNo}"]`);
  await bill.waitFor({ timeout: limits.action });
  await bill.click();
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  return (await page.locator('.inquiry-line .line-returnable').allTextContents()).map(Number);
}

const returnsOf = (flowNo) => async () => (await platformSaw(till, 'bill/commitreturnpay')).filter((r) => r.body.SourceBillNo === flowNo);

pageTest("a bill sold today is returned by bill in part, then the rest, and a third return of it is refused", browser, async (page) => {
  await cloudSaleScreen(page, till);
  await scan(page, '100001', 1);
  await scan(page, '100002', 2);
  await toPayment(page);
  const before = new Set(saleDbQuery(till.workdir, "select flow_no from t_rm_payflow").map((r) => r.flow_no));
  const total = (await page.locator('.pay-remain').textContent()).trim();
  const paid = await payKey(page, 'rmb', total);
  assert.equal(Number(paid.code), 200, paid.msg);
  const flowNo = await until('the sale in sale.db', () =>
    saleDbQuery(till.workdir, "select flow_no from t_rm_payflow where sell_way = 'A'").map((r) => r.flow_no).find((n) => !before.has(n)));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  // The upload hands the bill to the platform, which answers for it from then on.
  await exchange(page);
  await until('the bill uploaded', async () =>
    (await platformSaw(till, 'bill/commit')).some((r) => (r.body.BillList || []).some((b) => b.BillNo === flowNo)));

  // One line returned.
  assert.deepEqual(await openBill(page, flowNo), [1, 1]);
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab');
  await page.keyboard.press('F6');
  await until('the first return committed', async () => (await returnsOf(flowNo)()).length === 1);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });

  // The rest: the platform's copy gives back only the line not yet returned.
  assert.deepEqual(await openBill(page, flowNo), [0, 1]);
  await page.keyboard.press('F7');
  await until('the second return committed', async () => (await returnsOf(flowNo)()).length === 2);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
  const second = (await returnsOf(flowNo)())[1].body;
  assert.deepEqual(second.Saleflows.map((l) => Number(l.Qty)), [1]);

  // Nothing is left to return: the cashier is told and no third return goes out.
  assert.deepEqual(await openBill(page, flowNo), [0, 0]);
  // The platform names the lines of the bill it took.
  await page.locator('.inquiry-line', { hasText: '样例商品1' }).first().waitFor({ timeout: limits.action });
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab');
  await page.keyboard.press('F6');
  await page.getByText('的退货数量不能大于原数量【0】').waitFor({ timeout: limits.action });
  assert.equal((await returnsOf(flowNo)()).length, 2);
  const returned = saleDbQuery(till.workdir, "select count(distinct flow_no) as n from t_rm_payflow where sell_way = 'B'");
  assert.equal(Number(returned[0].n), 3); // the platform's sample bill's return and these two
});
