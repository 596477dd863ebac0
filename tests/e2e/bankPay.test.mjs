// The bank key on a till of the sample store whose stored bank merchant account is the bank QR
// gateway fake's: the key opens the bank scan dialog, the code typed there is paid through the
// bank gateway (its buyers pay at once), and the bill is finished with one CRD row whose memo
// keeps the wallet's letter.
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
  gate = await startPaygate(context().binary, ['--buyer', 'atonce']);
  const pos = { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', ...gate.posParams };
  till.program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos }) }, gate.settings);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (gate) await gate.stop();
});

pageTest('the bank key pays the code of its scan dialog through the bank gateway under the CRD row', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [22]))) return;
  await scan(page, '6900000000001', 1); // 2.00
  await toPayment(page);
  // A digital-yuan code goes to the bank channel once the merchant account is loaded.
  const paying = payKey(page, 'bank', '');
  const field = page.locator('.custom-field');
  await field.waitFor({ timeout: limits.navigation });
  await field.fill('01234567890123456789');
  await page.keyboard.press('Enter');
  const answer = await paying;
  assert.equal(Number(answer.code), 200, answer.msg);
  const rows = await until('the bill in sale.db', async () => {
    const r = saleDbQuery(till.program.workdir, 'select pay_way, pay_amount, memo from t_rm_payflow');
    return r.length ? r : null;
  });
  t.diagnostic(JSON.stringify(rows));
  assert.equal(rows.length, 1);
  assert.equal(rows[0].pay_way, 'CRD');
  assert.equal(Number(rows[0].pay_amount), 2);
  assert.match(rows[0].memo, /^[0-9A-Z]+\/.+\/W$/);
  // The aggregated gateway took nothing.
  assert.deepEqual(await gate.ledger(), { charged: 0, refunded: 0, trades: 0 });
});
