// A scanned payment code on a till of the sample store, paid through the aggregated pay
// gateway's fake: the popup follows the payment while the buyer has to confirm, the bill is
// finished with one QWX row, and the gateway took the money once.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startPaygate, startStoreTill } from './fakes.mjs';
import { payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let gate = null;

before(async () => {
  gate = await startPaygate(context().binary);
  till.program = await startStoreTill(context().binary, {}, gate.settings);
});
after(async () => {
  if (till.program) await till.program.stop();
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
