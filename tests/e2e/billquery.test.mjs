// The bill history on a till of the sample store whose receipt printer is a pseudo-terminal: a
// bill sold and paid in cash is listed by the transaction query ("lok") and opened with its line
// and payment; 打印 P reprints it on the terminal; 确定退货 F6 with one unit puts the return line on
// the sale screen, whose refund is paid in cash; opened again the bill has one unit less to
// return; from the reconciliation ("caa") the sales figure's bills list it and 打印 Enter prints it.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { backofficeBinary, startFake, startStoreTill } from './fakes.mjs';
import { idle, payKey, saleDbQuery, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
let program;
let printer;
let dir;
const output = () => join(dir, 'printer-output.txt');
const printed = () => (existsSync(output()) ? readFileSync(output(), 'utf8') : '');

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'zavro-bills-'));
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

async function pay(page, amount) {
  await toPayment(page);
  const paid = await payKey(page, 'rmb', amount);
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
}

// "lok" (v): today's bills, the newest opened.
async function openQuery(page) {
  await idle(page);
  await page.keyboard.press('v');
  await page.waitForURL(/\/salesInquiry$/, { timeout: limits.navigation });
  await page.keyboard.press('F8');
}

pageTest('a bill is found, opened, reprinted and returned against; the reconciliation lists and prints it', browser, async (page, t) => {
  // Transaction query (12), reprint (24), reconciliation (7).
  if (!(await saleScreenFor(page, t, program, [12, 24, 7]))) return;
  await scan(page, '6900000000001', 1); // 样例商品1, 2.00
  await scan(page, '6900000000001', 1);
  await pay(page, '4');
  const flows = await until('the bill in sale.db', () => {
    const r = saleDbQuery(program.workdir, 'select distinct flow_no from t_rm_payflow');
    return r.length === 1 ? r : null;
  });
  const flow = flows[0].flow_no;

  await openQuery(page);
  const bill = page.locator(`.inquiry-bill[data-flow="${flow}"]`);
  await bill.waitFor({ timeout: limits.action });
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  await page.locator('.inquiry-payment', { hasText: '4.00' }).waitFor({ timeout: limits.action });
  const returnable = async () =>
    (await page.locator('.inquiry-line .line-returnable').allTextContents()).reduce((s, v) => s + Number(v), 0);
  assert.equal(await returnable(), 2);

  // 打印 P: the reprint on the terminal.
  const before = printed().length;
  await page.locator('.inquiry-key input').blur();
  await page.keyboard.press('p');
  await until('the reprint', () => printed().slice(before).includes(flow.slice(-4)));

  // 确定退货 F6 with one unit of the first line: the return goes to its refund, paid in cash.
  await page.locator('.inquiry-line').first().locator('input').fill('1');
  await page.keyboard.press('Tab'); // the number input takes its value when it loses the focus
  await page.keyboard.press('F6');
  // The return by bill totals at once and its payment refunds the source bill's one cash payment
  // by itself; should the payment screen stay open, the cashier refunds in cash.
  const returnSaved = () =>
    saleDbQuery(program.workdir, "select count(distinct flow_no) as n from t_rm_payflow where sell_way = 'B'")[0].n === 1;
  await until('the refund under way', async () => returnSaved() || (await page.locator('.pay-screen').isVisible()));
  if (!returnSaved()) {
    // The payment screen takes keys once the start of the payment has ended.
    const refunded = await until('the refund taken', async () => {
      if (returnSaved()) return { code: 200 };
      const r = await payKey(page, 'rmb', '2');
      return r && r.msg !== '功能正在执行中!' ? r : null;
    });
    assert.equal(Number(refunded.code), 200, JSON.stringify(refunded));
  }
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
  await until('the return bill in sale.db', returnSaved);
  const refund = saleDbQuery(program.workdir, "select pay_way, pay_amount from t_rm_payflow where sell_way = 'B'");
  assert.deepEqual(refund.map((r) => [r.pay_way, Number(r.pay_amount)]), [['RMB', 2]]);

  // Opened again, one unit less to return.
  await openQuery(page);
  await page.locator(`.inquiry-bill[data-flow="${flow}"]`).click();
  await page.locator('.inquiry-line').first().waitFor({ timeout: limits.action });
  await until('the returnable quantity', async () => (await returnable()) === 1);
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });

  // "caa" (F8): the sales figure's bills list the bill; Enter prints it.
  await idle(page);
  await page.keyboard.press('F8');
  await page.waitForURL(/\/cashierRecord$/, { timeout: limits.navigation });
  await page.locator('.detail-link').first().click();
  await page.waitForURL(/\/cashierRecordDetail$/, { timeout: limits.navigation });
  await page.locator(`.detail-bill[data-flow="${flow}"]`).waitFor({ timeout: limits.action });
  const beforeDetail = printed().length;
  await page.locator(`.detail-bill[data-flow="${flow}"]`).click();
  await page.keyboard.press('Enter');
  await until('the bill printed from the list', () => printed().slice(beforeDetail).includes(flow.slice(-4)));
});
