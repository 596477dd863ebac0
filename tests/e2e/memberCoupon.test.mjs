// A member's mall coupon on the stored-value payment ("/memberPay"), on a till of the sample store
// whose shop is at the mall's fake and whose members are at the member service's fake: the page
// shows the member's coupon with its amount, and again after a reload of the pages; choosing it
// lowers the amount to pay from the card, and Enter pays that amount, which with the coupon
// finishes the bill.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMembers, startStoreTill } from './fakes.mjs';
import { startMall } from './mall.mjs';
import { memberOnBill, money, payKey, saleScreenFor, scan, themeShots, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let mall = null;
let members = null;

before(async () => {
  mall = await startMall(context().binary);
  members = await startMembers(context().binary);
  till.program = await startStoreTill(context().binary, {}, { ...mall.settings, ...members.settings }, ['--mall']);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (members) await members.stop();
  if (mall) await mall.stop();
});

const ledger = async () => (await fetch(`${members.url}fake/ledger?card=8800000001`)).json();

pageTest('a member coupon chosen on the stored-value payment lowers what the card pays', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  await scan(page, '100030', 1);
  await memberOnBill(page, '13800000001');
  await toPayment(page);
  const due = money(await page.locator('.pay-remain').textContent());
  assert.ok(due > 5, `a bill above the coupon's 5.00: ${due}`);

  // The member's coupons are read in the background: the page opens again until they are known.
  let tender = null;
  await until('the member coupon on the stored-value payment', async () => {
    tender = payKey(page, 'hyf', '');
    tender.catch(() => {}); // the page may close on a failure before the tender is answered
    await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
    if ((await page.locator('.member-pay-coupons .coupon').count()) > 0) return true;
    await page.keyboard.press('Escape');
    await tender;
    await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
    return null;
  });
  // A reload of the pages brings the page back with its member, figures and coupons from the
  // program's payment, which still waits for the card (the key's call went with the old page).
  const shown = async () => ({
    member: await page.locator('.member-pay-name').textContent(),
    figures: await page.locator('.member-pay-figures').textContent(),
    coupons: await page.locator('.member-pay-coupons .coupon').allTextContents(),
    amount: await page.locator('.member-pay-amount').inputValue(),
  });
  const before = await shown();
  assert.match(before.member, /\S/);
  await page.reload();
  // The page comes back once the program has given up the old page's call: its stream is found
  // closed at the next heartbeat (10 s) and the grace for its return (3 s) has passed.
  await page.locator('.member-pay-coupons .coupon').first().waitFor({ timeout: 2 * limits.navigation });
  assert.deepEqual(await shown(), before);
  await themeShots(page, 'member-pay-reloaded');

  // The member's coupons with their amounts: the mall's 5.00 coupon among them.
  const mallCoupon = page.locator('.member-pay-coupons .coupon', { hasText: '满0减5元' });
  assert.equal(await mallCoupon.count(), 1);
  await mallCoupon.click();
  await until('the amount lowered by the coupon', async () =>
    money(await page.locator('.member-pay-amount').inputValue()) === money(due - 5) ? true : null);
  const card = await ledger();
  await page.locator('.member-pay-amount').focus();
  await page.keyboard.press('Enter');
  // The coupon and the card together cover the bill: it is finished.
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const after = await ledger();
  assert.equal(after.balanceFen, card.balanceFen - Math.round((due - 5) * 100));
  assert.equal(after.ledger.length, card.ledger.length + 1);
});
