// The shift settlement on a cloud till as the run command starts it: a bill paid in cash, "caa"
// and "交班并退出" write the settlement row and leave for the login page; logged in again, the
// data-exchange key's upload sends the row to the platform by "bill/upposaccont" once, and the
// row is marked sent, so a second exchange sends nothing more.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { cloudLogIn, exchange, platformOpened, settleAndLeave } from './cloudTill.mjs';
import { bridgeCall, goodsStored, idle, openLogin, payKey, saleDbQuery, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

const uploads = async () => (await platformOpened(till)).filter((r) => r.action === 'bill/upposaccont');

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
