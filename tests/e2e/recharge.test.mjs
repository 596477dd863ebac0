// A member recharge on a till of the sample store against the cloud member service's fake: from
// the member page's F8 the sample member's card takes the store's offer (100.00, 20.00 more),
// the payment screen takes the cash, the recharge page says "充值成功" and the card holds one
// credit of 120.00 at the service. On a till with a receipt printer the done page prints the slip
// in the copies the cashier chose.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMembers, startStoreTill } from './fakes.mjs';
import { startPrinter } from './printer.mjs';
import { memberOnBill, payKey, saleScreenFor, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
const printing = { program: null }; // a till of its own whose receipt printer is a terminal
let members = null;
let printer = null;

before(async () => {
  members = await startMembers(context().binary);
  till.program = await startStoreTill(context().binary, {}, members.settings);
  printer = await startPrinter(context().binary);
  const pos = { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', ...printer.pos };
  printing.program = await startStoreTill(
    context().binary,
    { 'pos.json': JSON.stringify({ pos }) },
    { ...members.settings, SerialPorts: printer.serialPorts },
  );
});
after(async () => {
  if (till.program) await till.program.stop();
  if (printing.program) await printing.program.stop();
  if (printer) await printer.stop();
  if (members) await members.stop();
});

const ledger = async () => (await fetch(`${members.url}fake/ledger?card=8800000001`)).json();

// From the sale screen to the recharge page of the sample member, the offer chosen, paid in cash:
// resolves once the page says "充值成功".
async function rechargeWithTheOffer(page) {
  await memberOnBill(page, '13800000001', { keepPage: true });
  await page.keyboard.press('F8');
  await page.locator('.recharge').waitFor({ timeout: limits.navigation });
  await page.locator('.recharge-offer').first().waitFor({ timeout: limits.action });
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.locator('.recharge-amount').inputValue(), '100');
  await page.keyboard.press('Enter');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  const paid = await payKey(page, 'rmb', '100');
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  await page.locator('.recharge-done-title', { hasText: '充值成功' }).waitFor({ timeout: limits.navigation });
}

pageTest('a recharge from the member page with the offer, paid in cash, is credited once', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, [25]))) return;
  const before = await ledger();
  await rechargeWithTheOffer(page);
  const after = await until('the credit at the service', async () => {
    const l = await ledger();
    return l.ledger.length === before.ledger.length + 1 ? l : null;
  });
  const credit = after.ledger[after.ledger.length - 1];
  assert.equal(credit.amount, 12000);
  assert.equal(credit.rechargeAmount, 10000);
  assert.equal(after.balanceFen, before.balanceFen + 12000);
  // Nothing more arrives.
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal((await ledger()).ledger.length, before.ledger.length + 1);
});

pageTest('the done page prints the recharge slip in the copies chosen', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, printing.program, [25]))) return;
  await rechargeWithTheOffer(page);
  const number = (await page.locator('.recharge-done-no').textContent()).trim();
  assert.ok(number, 'the recharge number is shown');
  const count = (text) => text.split(number).length - 1;
  const before = count(printer.printed());
  await page.keyboard.press('ArrowUp');
  await page.locator('.recharge-copies-count', { hasText: '2' }).waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter');
  await until('two slips of the recharge', async () => (count(printer.printed()) >= before + 2 ? true : null));
  const slips = printer.printed();
  assert.match(slips, /8800000001|\*{4}0001/, 'the slip names the card');
  // Nothing more arrives.
  await new Promise((r) => setTimeout(r, 1000));
  assert.equal(count(printer.printed()), count(slips));
});
