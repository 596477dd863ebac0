// A bill paid in cash on a till whose receipt printer and drawer are a pseudo-terminal (the run
// command's printer program, named COM2): the receipt with the bill's items, then the drawer's
// kick, arrive on the terminal; after the print switch key ("printchg") nothing arrives for a
// paid bill, and after the switch once more the next bill prints again.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startStoreTill } from './fakes.mjs';
import { startPrinter } from './printer.mjs';
import { idle, payKey, saleScreenFor, scan, toPayment } from './saleScreen.mjs';

const browser = () => context().browser;
let program;
let printer;
const printed = () => printer.printed();

before(async () => {
  printer = await startPrinter(context().binary);
  const pos = { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', ...printer.pos };
  program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos }) }, { SerialPorts: printer.serialPorts });
});
after(async () => {
  if (program) await program.stop();
  if (printer) await printer.stop();
});

async function until(what, fn) {
  const end = Date.now() + limits.action * 2;
  for (;;) {
    if (fn()) return;
    if (Date.now() > end) throw new Error(`waited in vain for ${what}: ${JSON.stringify(printed().slice(-400))}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function payInCash(page, amount) {
  await toPayment(page);
  const paid = await payKey(page, 'rmb', amount);
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  // The next bill has started once the screen shows its empty total.
  await page.locator('.total-amt', { hasText: '¥0.00' }).waitFor({ timeout: limits.action });
}

const count = (text, part) => text.split(part).length - 1;
const printSwitch = (page) =>
  page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('sale.Sale.CallKeyFunc', { FuncId: 'printchg', Input: '', InputSpace: '', LastKey: '', Code: '', TData: '' });
  });

pageTest('a cash sale prints its receipt and kicks the drawer; the print switch stops the receipt', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, program, [9, 22]))) return;
  await scan(page, '6900000000001', 1); // 样例商品1, 2.00
  await payInCash(page, '2');
  await until('the receipt and the drawer kick', () => printed().includes('样例商品1') && printed().includes('\x1bp'));
  const first = printed();
  assert.ok(first.indexOf('样例商品1') < first.lastIndexOf('\x1bp'), 'the drawer opens after the receipt');

  // The switch answers like a refusal (nothing to refresh); its call has ended once it answers.
  await idle(page);
  await printSwitch(page);
  await scan(page, '6900000000001', 1);
  await payInCash(page, '2');
  // Switched on again, the next bill prints: once its receipt and kick are in, whatever the bill
  // paid while printing was off would have printed is in before them.
  await idle(page);
  await printSwitch(page);
  await scan(page, '100002', 1); // 样例商品2, 2.50
  await payInCash(page, '2.5');
  const kicks = count(first, '\x1bp');
  await until('the next bill\'s receipt and drawer kick', () => printed().includes('样例商品2') && count(printed(), '\x1bp') >= 2 * kicks);
  const all = printed();
  // Nothing arrived for the bill paid after the switch: no receipt and no kick.
  assert.equal(count(all, '样例商品1'), count(first, '样例商品1'), 'a receipt for the bill paid with printing off');
  assert.equal(count(all, '\x1bp'), 2 * kicks, 'a drawer kick for the bill paid with printing off');
  assert.ok(all.indexOf('样例商品2') > first.length - 1, 'the next bill printed after the first');
});
