// A member's bill paid in part from the card on "/memberPay" on a till of the sample store against
// the cloud member service's fake: the payment screen's member key opens the page, the typed
// amount takes 1.00 from the card once, the rest is paid in cash and the bill keeps
// its "SAV" row. With a member on the bill the member key opens on that member. A member picked
// from several found is read as one found alone, so the page shows the card's balance.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMembers, startStoreTill } from './fakes.mjs';
import { bridgeCall, memberOnBill, money, payKey, saleDbQuery, saleScreenFor, scan, themeShots, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
const second = { program: null }; // a till of its own, so that its cashier logs in anew
const third = { program: null };
let members = null;

before(async () => {
  members = await startMembers(context().binary);
  till.program = await startStoreTill(context().binary, {}, members.settings);
  second.program = await startStoreTill(context().binary, {}, members.settings);
  // Its member search also finds members by part of their mobile, so one search may find several.
  third.program = await startStoreTill(context().binary, {}, members.settings, ['--like']);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (second.program) await second.program.stop();
  if (third.program) await third.program.stop();
  if (members) await members.stop();
});

const ledger = async () => (await fetch(`${members.url}fake/ledger?card=8800000001`)).json();

pageTest('a member pays part of the bill from the card on the member payment page', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  const before = await ledger();
  await scan(page, '6900000000001', 1); // 2.00, member price 1.90
  bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill('13800000001');
  await page.keyboard.press('Enter'); // the one member found is taken at once
  await page.locator('.member-info').waitFor({ timeout: limits.action });
  await toPayment(page);
  const tender = payKey(page, 'hyf', '');
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  await page.locator('.member-pay-amount').fill('1');
  // The store asks for no payment password ("pos_vip_pay_password" is not "1").
  assert.equal(await page.locator('.member-pay-password').count(), 0);
  await page.keyboard.press('Enter');
  const answer = await tender;
  assert.equal(Number(answer.code), 200, JSON.stringify(answer));
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  const after = await ledger();
  assert.equal(after.ledger.length, before.ledger.length + 1);
  assert.equal(after.ledger[after.ledger.length - 1].amount, 100);
  assert.equal(after.balanceFen, before.balanceFen - 100);
  const rest = await payKey(page, 'rmb', '0.9');
  assert.equal(Number(rest.code), 200, JSON.stringify(rest));
  const rows = await until('the bill with its card row', async () => {
    const r = saleDbQuery(till.program.workdir, "select pay_way, pay_amount from t_rm_payflow where pay_way = 'SAV'");
    return r.length ? r : null;
  });
  assert.equal(Number(rows[0].pay_amount), 1);
  assert.equal((await ledger()).ledger.length, before.ledger.length + 1);
});

pageTest('the member key with a member on the bill shows that member first, Enter keeps it and a reload shows it again', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, second.program, []))) return;
  await scan(page, '6900000000001', 1);
  await memberOnBill(page, '13800000001');

  // The key again: the query page opens on the bill's member, without a search.
  const key = bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query .member-current[data-card="8800000001"]').waitFor({ timeout: limits.action });
  assert.equal(await page.locator('.member-input input').inputValue(), '');
  await page.keyboard.press('Enter');
  await page.locator('.member-info').waitFor({ timeout: limits.action });
  const answered = await key;
  assert.equal(Number(answered.code), 200, JSON.stringify(answered));
  assert.match(await page.locator('.member-info').textContent(), /8800|\*/);
  // A reload of the pages keeps the bill, and the sale screen shows its member again.
  await page.reload();
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.sale-screen').waitFor({ timeout: limits.navigation });
  await page.locator('.member-info').waitFor({ timeout: limits.navigation });
  // The bill is paid in cash and leaves no member behind for the next test.
  await toPayment(page);
  const paid = await payKey(page, 'rmb', '1.9');
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
});

pageTest('a member picked from several found pays with the balance and points the member service holds', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, third.program, []))) return;
  const card = await ledger();
  await scan(page, '6900000000001', 1);
  await toPayment(page);
  const tender = payKey(page, 'hyf', '');
  tender.catch(() => {}); // answered once the page is left with Esc below
  await page.locator('.member-query').waitFor({ timeout: limits.navigation });
  await page.locator('.member-input input').fill('1380000000');
  await page.keyboard.press('Enter');
  await page.locator('.member-row[data-card="8800000002"]').waitFor({ timeout: limits.action });
  assert.ok((await page.locator('.member-row').count()) > 1);
  await page.locator('.member-row[data-card="8800000001"]').click();
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  const figure = async (sel) => Number((await page.locator(sel).textContent()).replace(/[^\d.-]/g, ''));
  assert.equal(money(await figure('.member-pay-balance')), card.balanceFen / 100);
  assert.ok((await figure('.member-pay-points')) > 0);
  await themeShots(page, 'member-pay-picked');
  // Left without paying; the bill is paid in cash and keeps nothing of the card.
  await page.keyboard.press('Escape');
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  const paid = await payKey(page, 'rmb', '1.9');
  assert.equal(Number(paid.code), 200, JSON.stringify(paid));
  assert.equal((await ledger()).ledger.length, card.ledger.length);
});
