// A till killed (SIGKILL) while a bill was part paid in cash, on a till of the sample store: after
// the restart and the login the payment screen shows that bill again with what was paid; the
// rest in cash finishes it, sale.db holds it once with both cash rows, the journal is empty, and
// the next bill takes the next flow number.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { billInPayment, billNumbers, logIn, openLogin, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

const journal = (workdir) => {
  const dir = join(workdir, 'pending');
  return existsSync(dir) ? readdirSync(dir) : [];
};

const counter = (flowNo) => Number(flowNo.replace(/\D+$/, '').slice(-5));

pageTest('a bill part paid when the till was killed is paid to its end after the restart', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  await scan(page, '6900000000001', 1); // 2.00
  await scan(page, '100002', 2); // 2.50
  await toPayment(page);
  const part = await payKey(page, 'rmb', '2');
  assert.equal(Number(part.code), 200, part.msg);
  const kept = journal(till.program.workdir);
  assert.equal(kept.length, 1, 'the cash row is in the bill\'s record');
  const flowNo = kept[0].replace(/\.json$/, '');

  await till.program.killAndRestart();
  await openLogin(page, till.program);
  await logIn(page);
  // The bill comes back in payment by itself; a tour for the cashier may show first.
  const tour = page.locator('.guide-tour');
  const first = await Promise.race([
    page.locator('.pay-screen').waitFor({ timeout: limits.navigation }).then(() => 'pay'),
    tour.waitFor({ timeout: limits.navigation }).then(() => 'tour'),
  ]);
  if (first === 'tour') {
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
  }
  const bill = await billInPayment(page);
  assert.equal(bill.SaleList.length, 2, "the bill with both its lines");
  const rest = await payKey(page, 'rmb', '5');
  assert.equal(Number(rest.code), 200, rest.msg);
  const rows = await until('the bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, `select pay_way, pay_amount from t_rm_payflow where flow_no = '${flowNo}'`);
    return r.length ? r : null;
  });
  assert.ok(rows.length >= 2, 'the cash row from before the kill and the rest');
  assert.equal(saleDbQuery(till.program.workdir, `select count(*) as n from t_rm_saleflow where flow_no = '${flowNo}'`)[0].n, 2);
  await until('an empty journal', async () => journal(till.program.workdir).length === 0);

  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await scan(page, '100002', 1);
  await toPayment(page);
  const next = await payKey(page, 'rmb', '3');
  assert.equal(Number(next.code), 200, next.msg);
  const numbers = await billNumbers(till.program.workdir, 2, 'the second bill in sale.db');
  assert.equal(numbers[0], flowNo);
  assert.equal(counter(numbers[1]), counter(flowNo) + 1);
});
