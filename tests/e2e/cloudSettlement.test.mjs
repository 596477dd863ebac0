// The shift settlement on a cloud till as the run command starts it: a bill paid in cash, "caa"
// and "交班并退出" write the settlement row and leave for the login page; logged in again, the
// data-exchange key's upload sends the row to the platform by "bill/upposaccont" once, and the
// row is marked sent, so a second exchange sends nothing more.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { cloudLogIn, platformOpened, settleAndLeave } from './cloudTill.mjs';
import { bridgeCall, goodsStored, idle, openLogin, payKey, saleDbQuery, saleKey, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

const uploads = async () => (await platformOpened(till)).filter((r) => r.action === 'bill/upposaccont');

// The data-exchange key from the sale screen; resolves when an exchange it started has ended. A
// key pressed while the till's own exchange runs (or before it is back online) is put off with a
// message: it is pressed again.
async function exchange(page) {
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.evaluate(async () => {
    if (window.__exchange) return;
    window.__exchange = { ended: 0, putOff: 0 };
    const bridge = await import('/webshell/bridge.js');
    bridge.on('CallCommonFunc', (rec) => {
      if (rec?.FuncId === 'Trans' && String(rec.Data?.ExecCode) === '2') window.__exchange.ended += 1;
      if (rec?.FuncId === 'ShowMsg' && ['数据正在交换中，请稍候...', '断网状态，操作取消!'].includes(rec.Data))
        window.__exchange.putOff += 1;
    });
  });
  for (let tries = 0; tries < 20; tries += 1) {
    await idle(page);
    const before = await page.evaluate(() => ({ ...window.__exchange }));
    const down = await saleKey(page, 'down');
    assert.equal(Number(down.code), 200, down.msg);
    const outcome = await until('the exchange to end or be put off', () =>
      page.evaluate((b) => {
        if (window.__exchange.ended > b.ended) return 'ended';
        return window.__exchange.putOff > b.putOff ? 'put off' : null;
      }, before),
    );
    if (outcome === 'ended') return;
    await new Promise((r) => setTimeout(r, 500));
  }
  assert.fail('the data-exchange key was put off every time');
}

pageTest("the cloud till's settlement row reaches the platform once", browser, async (page) => {
  await openLogin(page, till);
  await cloudLogIn(page);
  await goodsStored(page);
  const tour = page.locator('.guide-tour');
  if (await tour.isVisible().catch(() => false)) {
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
  }
  const granted = await bridgeCall(page, 'sale.Sale.PosCheckGrant', 7);
  assert.equal(Number(granted.code), 200, `right 7: ${granted.msg}`);

  await scan(page, '100002', 1);
  await toPayment(page);
  const paid = await payKey(page, 'rmb', '100');
  assert.equal(Number(paid.code), 200, paid.msg);
  await until('the bill in sale.db', () => saleDbQuery(till.workdir, 'select flow_no from t_rm_payflow').length > 0);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await idle(page);

  await settleAndLeave(page);
  const rows = saleDbQuery(till.workdir, 'select pos_no, sale_amt, com_flag, BranchPkId from t_rm_pos_account');
  assert.equal(rows.length, 1);
  assert.ok(Number(rows[0].sale_amt) > 0, JSON.stringify(rows));
  // The branch's id at the platform, as its login handed it over.
  assert.ok(Number(rows[0].BranchPkId) > 0, JSON.stringify(rows));

  await cloudLogIn(page);
  await goodsStored(page);
  await exchange(page);
  await until('the settlement row marked sent', () =>
    saleDbQuery(till.workdir, 'select com_flag from t_rm_pos_account').every((r) => r.com_flag === '1'));
  const sent = await uploads();
  assert.equal(sent.length, 1, JSON.stringify(sent.map((r) => r.body)));
  const record = sent[0].body.posAccontModel;
  assert.equal(record.PosCode, rows[0].pos_no);
  assert.equal(Number(record.SaleAmt), Number(rows[0].sale_amt));
  assert.equal(Number(record.BranchId), Number(rows[0].BranchPkId));

  // Another exchange: the row was sent, nothing goes again.
  await exchange(page);
  assert.equal((await uploads()).length, 1);
});
