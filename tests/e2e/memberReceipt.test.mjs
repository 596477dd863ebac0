// A member's bill paid in cash on a till of the sample store whose receipt printer is a
// pseudo-terminal, against the cloud member service's fake: the member key puts 13800000001 on
// the bill, the sample item earns 0.19 points on its member price of 1.90, and the receipt on the
// terminal shows the points the bill earned.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { backofficeBinary, startFake, startMembers, startStoreTill } from './fakes.mjs';
import { memberOnBill, payKey, saleScreenFor, scan, toPayment } from './saleScreen.mjs';

const browser = () => context().browser;
let program;
let printer;
let members;
let dir;
const output = () => join(dir, 'printer-output.txt');
const printed = () => (existsSync(output()) ? readFileSync(output(), 'utf8') : '');

before(async () => {
  dir = mkdtempSync(join(tmpdir(), 'zavro-member-receipt-'));
  const fake = await startFake(resolve(dirname(backofficeBinary(context().binary)), 'printer_server'), ['--output', output()],
    /^printer: (\S+)/m, { name: 'printer fake', names: 'device' });
  printer = { device: fake.match[1], stop: fake.stop };
  members = await startMembers(context().binary);
  const pos = {
    pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', PrinterName: 'POS58', PrinterPort: 'COM2',
    pos_print_jf_bc: '1',
  };
  program = await startStoreTill(context().binary, { 'pos.json': JSON.stringify({ pos }) },
    { ...members.settings, SerialPorts: { COM2: printer.device } });
});
after(async () => {
  if (program) await program.stop();
  if (members) await members.stop();
  if (printer) printer.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

pageTest("a member's cash bill prints the points it earned on the receipt", browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, program, [9]))) return;
  await scan(page, '6900000000001', 1); // 2.00, member price 1.90
  await memberOnBill(page, '13800000001');
  await toPayment(page);
  const paid = await payKey(page, 'rmb', '1.9');
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const end = Date.now() + limits.action * 2;
  while (!printed().includes('本次积分') && Date.now() < end) await new Promise((r) => setTimeout(r, 100));
  assert.match(printed(), /本次积分:\s*\+0\.19/, JSON.stringify(printed().slice(-600)));
});
