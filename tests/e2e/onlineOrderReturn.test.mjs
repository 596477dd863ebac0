// An online order paid in the mall, on a till of the sample store whose shop is at the mall's fake
// (the fakes as the run command starts them): "已拣货" settles it from its mall payment without the
// payment screen, the bill is stored with the order as voucher and the back office is told "2";
// "退单" then has the mall refund it (the mall opens the encrypted refund with the key it shares
// with the shop), the back office is told "3" and the return bill of the sale is completed; a
// refund the mall refuses first is shown and changes nothing, and the order is returned again.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMall, startMallTill } from './mall.mjs';
import { idle, saleDbQuery, saleKey, saleScreenFor, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let mall = null;

before(async () => {
  mall = await startMall(context().binary);
  till.program = await startMallTill(context().binary, mall);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (mall) await mall.stop();
});

// The sample back office's orders and the state reports it received from the till.
async function backOffice() {
  const r = await fetch(`${till.program.officeUrl}fake/orders`, { method: 'POST', body: '""' });
  return r.json();
}
const reportsOf = async (order) => (await backOffice()).reports.filter((r) => r.sheet_no === order);
const refunds = async () => (await fetch(`${mall.url}fake/refunds`)).json();

async function openOrders(page) {
  await idle(page);
  const opened = await saleKey(page, 'wrd');
  assert.equal(Number(opened.code), 200, opened.msg);
  await page.waitForURL(/\/microOrder/, { timeout: limits.navigation });
}

async function action(page, tab, order, caption) {
  await page.locator(`.order-tab[data-tab="${tab}"]`).click();
  const button = page.locator(`.order-row[data-order="${order}"] .order-action[data-action="${caption}"]`);
  await button.waitFor({ timeout: limits.action });
  await button.click();
}

pageTest('an order paid in the mall is settled from its payment, then returned after a refused refund: refunded by the mall, reported returned and its return bill completed', browser, async (page, t) => {
  // The online orders (48).
  if (!(await saleScreenFor(page, t, till.program, [48]))) return;
  await openOrders(page);

  // WD1002 (10.00, paid in the mall by WeChat) is picked: settled without the payment screen.
  await action(page, 'ReceivingOrders', 'WD1002', '已拣货');
  const sold = await until('the order\'s bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, "select flow_no, pay_way, pay_amount from t_rm_payflow where voucher_no = 'WD1002'");
    return r.length ? r : null;
  });
  assert.equal(sold.length, 1);
  assert.equal(sold[0].pay_way, 'WZF');
  assert.equal(Number(sold[0].pay_amount), 10);
  const flowNo = sold[0].flow_no;
  const lines = saleDbQuery(till.program.workdir, `select item_no, sale_qnty, sale_money from t_rm_saleflow where flow_no = '${flowNo}'`);
  assert.deepEqual(lines.map((l) => Number(l.sale_money)), [10]);
  assert.deepEqual(await until('the settled state at the back office', () => reportsOf('WD1002').then((r) => (r.length ? r : null))), [
    { sheet_no: 'WD1002', strType: '2', curFlowID: flowNo },
  ]);
  assert.equal(page.url().includes('/microOrder'), true, 'the order page stays open');
  assert.deepEqual(await refunds(), []);

  // The picked order waits for its delivery, and is returned from there. The mall cannot pay
  // back at first: its refusal is shown and nothing changes, the order is still returnable.
  const refusal = '商城暂时无法退款';
  const refuse = await fetch(`${mall.url}fake/refuserefunds?times=1&message=${encodeURIComponent(refusal)}`, { method: 'POST' });
  assert.equal(refuse.status, 200);
  await action(page, 'InProgressOrders', 'WD1002', '退单');
  await page.locator(`text=${refusal}`).first().waitFor({ timeout: limits.action });
  assert.equal((await reportsOf('WD1002')).length, 1);
  assert.deepEqual(await refunds(), []);
  assert.deepEqual(saleDbQuery(till.program.workdir, `select flow_no from t_rm_payflow where flow_no <> '${flowNo}'`), []);

  // Asked again, the mall pays back.
  await action(page, 'InProgressOrders', 'WD1002', '退单');
  await page.locator('text=退单已提交').first().waitFor({ timeout: limits.action });
  const [refund] = await until('the refund at the mall', () => refunds().then((r) => (r.length ? r : null)));
  assert.equal(refund.shopid, '5100001');
  assert.equal(refund.orderno, 'WD1002');
  assert.equal(refund.amt, '10');
  assert.equal(refund.type, 'all');
  assert.match(refund.timestamp, /^\d{13}$/);
  const reports = await until('the returned state at the back office', () => reportsOf('WD1002').then((r) => (r.length === 2 ? r : null)));
  assert.equal(reports[1].strType, '3');

  // The return bill: the sold line back, refunded as the mall's payment.
  const returned = await until('the return bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, `select flow_no, sell_way, pay_way, pay_amount from t_rm_payflow where flow_no <> '${flowNo}'`);
    return r.length ? r : null;
  });
  assert.equal(returned.length, 1);
  assert.equal(returned[0].sell_way, 'B');
  assert.equal(returned[0].pay_way, 'WZF');
  assert.equal(Math.abs(Number(returned[0].pay_amount)), 10);
  const back = saleDbQuery(till.program.workdir, `select item_no, sell_way, sale_money from t_rm_saleflow where flow_no = '${returned[0].flow_no}'`);
  assert.deepEqual(back.map((l) => [l.item_no, l.sell_way, Math.abs(Number(l.sale_money))]), [[lines[0].item_no, 'B', 10]]);

  // Returned, the order is listed completed and can only be printed: no second refund is offered.
  await page.locator('.order-tab[data-tab="CompletedOrders"]').click();
  const row = page.locator('.order-row[data-order="WD1002"]');
  await row.waitFor({ timeout: limits.action });
  assert.deepEqual(await row.locator('.order-action').evaluateAll((bs) => bs.map((b) => b.dataset.action)), ['打印']);
  assert.equal((await refunds()).length, 1);
});
