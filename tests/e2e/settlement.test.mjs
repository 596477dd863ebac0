// The shift settlement of the sample store's cashier on a till whose receipt printer and drawer
// are a pseudo-terminal: two bills paid in cash, the reconciliation key shows the statement, the
// print with the drawer switch puts its lines and then the drawer's kick on the terminal, the
// settle-and-exit key writes the settlement row and, confirmed, leaves for the login page; logged
// in again, the settlement finds nothing new since the last one, and the exchange sends the row to
// the back office.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { backofficeBinary, startFake, startStoreTill } from './fakes.mjs';
import { idle, logIn, payKey, saleDbQuery, saleKey, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
let program;
let printer;
let dir;
const output = () => join(dir, 'printer-output.txt');
const printed = () => (existsSync(output()) ? readFileSync(output(), 'utf8') : '');

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'zavro-settle-'));
  const fake = await startFake(resolve(dirname(backofficeBinary(context().binary)), 'printer_server'), ['--output', output()],
    /^printer: (\S+)/m, { name: 'printer fake', names: 'device' });
  printer = { device: fake.match[1], stop: fake.stop };
  const pos = { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', PrinterName: 'POS58', PrinterPort: 'COM2', drawer: 'COM2' };
  program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos }) }, { SerialPorts: { COM2: printer.device } });
});
after(async () => {
  if (program) await program.stop();
  if (printer) printer.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function notified(page, text) {
  await page.waitForFunction(
    (t) => [...document.querySelectorAll('.el-notification')].some((n) => n.textContent.includes(t)),
    text,
    { timeout: limits.action },
  );
}

async function payInCash(page) {
  await scan(page, '6900000000001', 1); // 样例商品1, 2.00
  await toPayment(page);
  const paid = await payKey(page, 'rmb', '2');
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
}

pageTest('the cashier prints the statement, settles and leaves; the next settlement finds nothing new', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, program, [7]))) return;
  await payInCash(page);
  await payInCash(page);
  await until('both bills in sale.db', () => saleDbQuery(program.workdir, 'select distinct flow_no from t_rm_payflow').length === 2);

  // "caa" (F8): the statement of the two bills.
  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.record-cash', { hasText: '4.00' }).waitFor({ timeout: limits.action });

  // F5 and P: the statement's lines, then the drawer's kick.
  const before = printed().length;
  await page.keyboard.press('F5');
  await page.keyboard.press('p');
  await until('the statement and the drawer kick', () => printed().slice(before).includes('\x1bp'));
  const text = printed().slice(before);
  assert.ok(text.includes('人民币:2笔 4.00元'), JSON.stringify(text.slice(0, 400)));
  assert.ok(text.indexOf('收银对帐单') < text.lastIndexOf('\x1bp'), 'the drawer opens after the lines');

  // Enter settles; Yes leaves the sale screen for the login.
  await page.keyboard.press('Enter');
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor({ timeout: limits.action });
  await page.keyboard.press('y');
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  const rows = saleDbQuery(program.workdir, 'select cashier_id, sale_amt, com_flag from t_rm_pos_account');
  assert.equal(rows.length, 1);
  assert.equal(rows[0].cashier_id, '1001');
  assert.equal(Number(rows[0].sale_amt), 4);

  // Logged in again: nothing since the last settlement.
  await logIn(page);
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.record-statement').waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter');
  await notified(page, '自上次对账(截止:');
  assert.equal(saleDbQuery(program.workdir, 'select count(*) as n from t_rm_pos_account')[0].n, 1);

  // The exchange sends the row to the back office, whose answer marks it sent.
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await idle(page);
  assert.equal(Number((await saleKey(page, 'down')).code), 200);
  await until('the settlement row uploaded', () =>
    saleDbQuery(program.workdir, 'select com_flag from t_rm_pos_account').every((r) => r.com_flag === '1'));
  // The back office holds the row once, also after another exchange pass.
  const received = async () => (await fetch(`${program.officeUrl}fake/posaccounts`)).json();
  const rowsOf = (uploads) => uploads.flatMap((u) => (Array.isArray(u) ? u : [u]));
  assert.equal(rowsOf(await received()).length, 1);
  assert.equal(Number((await saleKey(page, 'down')).code), 200);
  await idle(page);
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(rowsOf(await received()).length, 1);
});
