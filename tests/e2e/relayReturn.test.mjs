// A return by bill through the WeChat Pay relay on a till of a store without the aggregated
// channel's shop number: a scanned WeChat code pays the bill through the relay's fake (one WXF
// row, charged once); the bill is found by the transaction query ("lok") and one unit returned
// against it; the return refunds that unit through the relay once, and the return bill holds one
// WXF row of the refunded amount naming the source trade.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { relayOf, startPaygate, startStoreTill } from './fakes.mjs';
import { idle, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let gate = null;

let relay = null;

before(async () => {
  gate = await startPaygate(context().binary);
  relay = relayOf(gate);
  till.program = await startStoreTill(context().binary, {}, gate.settings, ['--relays']);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (gate) await gate.stop();
});

const rowsOf = (sellWay) =>
  saleDbQuery(till.program.workdir,
    `select flow_no, pay_way, pay_amount, memo from t_rm_payflow where sell_way = '${sellWay}' order by flow_id`);

pageTest('a bill paid through the WeChat relay is returned against by bill and refunded through it once', browser, async (page, t) => {
  // Transaction query (12).
  if (!(await saleScreenFor(page, t, till.program, [12]))) return;
  await scan(page, '6900000000001', 1); // 样例商品1, 2.00
  await scan(page, '6900000000001', 1);
  await toPayment(page);
  const paying = payKey(page, 'rmb', '134567890123456789');
  await until('the relay asked about the trade', async () => ((await relay.ledger()).trades === 1 ? true : null));
  assert.equal(await relay.confirm(), 1);
  const paid = await paying;
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const sold = await until('the bill in sale.db', () => {
    const r = rowsOf('A');
    return r.length ? r : null;
  });
  t.diagnostic(JSON.stringify(sold));
  assert.deepEqual(sold.map((r) => [r.pay_way, Number(r.pay_amount)]), [['WXF', 4]]);
  assert.deepEqual(await relay.ledger(), { charged: 400, refunded: 0, trades: 1 });
  const flow = sold[0].flow_no;
  const tradeNo = sold[0].memo.split('/')[0];
  assert.ok(tradeNo.length > 0, sold[0].memo);

  // "lok" (v): today's bills, the newest opened; one unit of its line returned (确定退货 F6).
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.keyboard.press('F8');
  await page.locator(`.inquiry-bill[data-flow="${flow}"]`).waitFor({ timeout: limits.action });
  await page.locator('.inquiry-payment', { hasText: '4.00' }).waitFor({ timeout: limits.action });
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab'); // the number input takes its value when it loses the focus
  await page.keyboard.press('F6');

  // The return totals at once; its payment refunds through the source bill's channel, by itself
  // or, should the payment screen stay open, on the relay's key.
  const returnSaved = () => rowsOf('B').length > 0;
  await until('the refund under way', async () => returnSaved() || (await page.locator('.pay-screen').isVisible()));
  if (!returnSaved()) {
    const refunded = await until('the refund taken', async () => {
      if (returnSaved()) return { code: 200 };
      const r = await payKey(page, 'wxf', '');
      return r && r.msg !== '功能正在执行中!' ? r : null;
    });
    assert.equal(Number(refunded.code), 200, JSON.stringify(refunded));
  }
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
  const returned = await until('the return bill in sale.db', () => {
    const r = rowsOf('B');
    return r.length ? r : null;
  });
  t.diagnostic(JSON.stringify(returned));
  assert.deepEqual(returned.map((r) => [r.pay_way, Number(r.pay_amount)]), [['WXF', 2]]);
  assert.notEqual(returned[0].flow_no, flow);
  assert.ok(returned[0].memo.startsWith(tradeNo), returned[0].memo);
  // One refund of the one unit at the relay, charged once; nothing more follows.
  assert.deepEqual(await relay.ledger(), { charged: 400, refunded: 200, trades: 1 });
  await new Promise((r) => setTimeout(r, 3000));
  assert.deepEqual(await relay.ledger(), { charged: 400, refunded: 200, trades: 1 });
  assert.equal(rowsOf('B').length, 1);
  assert.equal(rowsOf('A').length, 1);
});
