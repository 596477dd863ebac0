// A scanned payment code on a till of the sample store, paid through the aggregated pay
// gateway's fake: the popup follows the payment while the buyer has to confirm, the bill is
// finished with one QWX row, and the gateway took the money once. A payment the cashier cancels
// and the buyer confirms afterwards is given back once, with the notice, and cash takes the bill.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startPaygate, startStoreTill } from './fakes.mjs';
import { bridgeCall, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
const second = { program: null }; // a till of its own, so that its cashier logs in anew
let gate = null;

before(async () => {
  gate = await startPaygate(context().binary);
  till.program = await startStoreTill(context().binary, {}, gate.settings);
  second.program = await startStoreTill(context().binary, {}, gate.settings);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (second.program) await second.program.stop();
  if (gate) await gate.stop();
});

pageTest('a scanned WeChat code is paid through the gateway, the popup follows it and the bill completes once', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  await scan(page, '6900000000001', 1); // 2.00
  await toPayment(page);
  const paying = payKey(page, 'rmb', '134567890123456789');
  const popup = page.locator('.mobile-pay-popup .pay-status');
  await popup.waitFor({ timeout: limits.action });
  assert.match(await popup.innerText(), /支付中|正在输入密码/);
  // The buyer has not confirmed: nothing is recorded yet.
  assert.equal(saleDbQuery(till.program.workdir, 'select count(*) as n from t_rm_payflow')[0].n, 0);
  await until('the gateway asked about the trade', async () => ((await gate.ledger()).trades === 1 ? true : null));
  assert.equal(await gate.confirm(), 1);
  const answer = await paying;
  assert.equal(Number(answer.code), 200, answer.msg);
  await page.locator('.mobile-pay-hint .hint-text', { hasText: '支付成功' }).waitFor({ timeout: limits.action });
  const rows = await until('the bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, 'select flow_no, pay_way, pay_amount, memo from t_rm_payflow');
    return r.length ? r : null;
  });
  t.diagnostic(JSON.stringify(rows));
  assert.equal(rows.length, 1);
  assert.equal(rows[0].pay_way, 'QWX');
  assert.equal(Number(rows[0].pay_amount), 2);
  const ledger = await gate.ledger();
  assert.deepEqual(ledger, { charged: 200, refunded: 0, trades: 1 });
});

pageTest('a payment cancelled before the buyer confirms is refunded once and cash takes the bill', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, second.program, [22]))) return;
  const before = await gate.ledger();
  await scan(page, '6900000000001', 1); // 2.00
  await toPayment(page);
  const paying = payKey(page, 'rmb', '134567890123456789');
  const popup = page.locator('.mobile-pay-popup .pay-status');
  await popup.waitFor({ timeout: limits.action });
  await until('the gateway asked about the trade', async () =>
    (await gate.ledger()).trades === before.trades + 1 ? true : null);
  // The popup's cancel (its button shows once the cancel time is up) calls the bound method
  // with the dialog code it was shown with.
  const cancelled = await bridgeCall(page, 'pay.Pay.CancelMobilePay', 'ZVP_WX');
  assert.equal(cancelled.msg || '', '', JSON.stringify(cancelled));
  const answer = await paying;
  assert.notEqual(Number(answer.code), 200);
  assert.equal(answer.msg, '支付已取消,如已付款将原路退款!');
  const rowsBefore = saleDbQuery(second.program.workdir, 'select count(*) as n from t_rm_payflow')[0].n;
  // The buyer confirms after all: the till gives the money back by itself and says so.
  const notice = page.locator('.el-notification', { hasText: '线上支付[2.00]已到账,已原路退款!' });
  const shown = notice.waitFor({ timeout: limits.navigation });
  assert.equal(await gate.confirm(), 1);
  await shown;
  const ledger = await until('the refund at the gateway', async () => {
    const l = await gate.ledger();
    return l.refunded === before.refunded + 200 ? l : null;
  });
  assert.equal(ledger.charged, before.charged + 200);
  // Cash then finishes the bill: one RMB row, no channel row.
  const cash = await payKey(page, 'rmb', '2');
  assert.equal(Number(cash.code), 200, cash.msg);
  const rows = await until('the bill in sale.db', async () => {
    const r = saleDbQuery(second.program.workdir, 'select pay_way from t_rm_payflow order by flow_id');
    return r.length > rowsBefore ? r.slice(rowsBefore) : null;
  });
  t.diagnostic(JSON.stringify(rows));
  assert.deepEqual(rows.map((r) => r.pay_way), ['RMB']);
  assert.equal((await gate.ledger()).refunded, before.refunded + 200);
});
