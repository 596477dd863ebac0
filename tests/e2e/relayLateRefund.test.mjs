// A return by bill through the WeChat Pay relay whose refund answer comes late: the relay has
// refunded, the cashier stops waiting (the popup's cancel) before the answer is read. The return
// bill then takes no cash and cannot be left; the relay's key gives it its row from the refund
// already done, and the relay refunded once.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { relayOf, startPaygate, startStoreTill } from './fakes.mjs';
import { bridgeCall, idle, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let gate = null;

const kBound = '线上退款已发出,款项可能已退回或仍在退回,请用原支付方式重新退款!';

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

pageTest('a WeChat return whose refund answer comes after the cancel completes once with its channel row and no cash', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [12]))) return;
  await scan(page, '6900000000001', 1); // 2.00
  await scan(page, '6900000000001', 1);
  await toPayment(page);
  const paying = payKey(page, 'rmb', '134567890123456789');
  await until('the relay asked about the trade', async () => ((await relay.ledger()).trades === 1 ? true : null));
  assert.equal(await relay.confirm(), 1);
  assert.equal(Number((await paying).code), 200);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const sold = await until('the bill in sale.db', () => {
    const r = rowsOf('A');
    return r.length ? r : null;
  });
  const flow = sold[0].flow_no;

  // The refund's answer is held back long enough for the cashier to give up on it.
  await relay.late('/api/V2Refund', 4000);
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.keyboard.press('F8');
  await page.locator(`.inquiry-bill[data-flow="${flow}"]`).waitFor({ timeout: limits.action });
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab');
  await page.keyboard.press('F6');

  // The refund goes out by itself or on the relay's key; the relay refunds at once.
  let pending = null;
  await until('the refund at the relay', async () => {
    if ((await relay.ledger()).refunded === 200) return true;
    if (!pending && (await page.locator('.pay-screen').isVisible())) {
      pending = payKey(page, 'wxf', '').then((r) => {
        if (r && r.msg === '功能正在执行中!') pending = null;
        return r;
      });
    }
    return null;
  });
  const cancelled = await bridgeCall(page, 'pay.Pay.CancelMobilePay', 'WX');
  assert.equal(cancelled.msg || '', '', JSON.stringify(cancelled));
  if (pending) {
    const r = await pending;
    t.diagnostic(JSON.stringify(r));
    assert.doesNotMatch(String(r.msg), /如已付款将原路退款/);
  }
  await page.locator('.pay-screen').waitFor({ timeout: limits.action });

  // Cash would pay the returned unit twice; leaving would forget the refund.
  const cash = await payKey(page, 'rmb', '2');
  assert.notEqual(Number(cash.code), 200);
  assert.equal(cash.msg, kBound);
  const left = await payKey(page, 'exit', '');
  assert.notEqual(Number(left.code), 200);
  assert.equal(left.msg, kBound);

  // The relay's key takes the row from the refund done, once its late answer has been read.
  const refunded = await until('the return completed on the relay key', async () => {
    if (rowsOf('B').length) return { code: 200 };
    const r = await payKey(page, 'wxf', '');
    return r && Number(r.code) === 200 ? r : null;
  });
  assert.equal(Number(refunded.code), 200, JSON.stringify(refunded));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const returned = await until('the return bill in sale.db', () => {
    const r = rowsOf('B');
    return r.length ? r : null;
  });
  t.diagnostic(JSON.stringify(returned));
  assert.deepEqual(returned.map((r) => [r.pay_way, Number(r.pay_amount)]), [['WXF', 2]]);
  assert.deepEqual(await relay.ledger(), { charged: 400, refunded: 200, trades: 1 });
});
