// The member key on a till of the sample store against the cloud member service's fake: the
// sample member is found by mobile on the member page and, the bill having no member, taken at
// once, shown masked on the sale screen and the line takes its member price; with a member shown
// the found one waits on the page for Enter; F5 takes the member off and the price comes back; F6 registers a
// new member at the service. On the payment screen the member key chooses the member who pays on
// the member page (one member found is taken at once) and the details key shows that member, whose
// password F7 changes.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMembers, startStoreTill } from './fakes.mjs';
import { bridgeCall, payKey, saleScreenFor, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = { program: null };
let members = null;

before(async () => {
  members = await startMembers(context().binary);
  till.program = await startStoreTill(context().binary, {}, members.settings);
});
after(async () => {
  if (till.program) await till.program.stop();
  if (members) await members.stop();
});

const linePrice = (page) => page.locator('.bill-line').first().innerText();

pageTest('the member key finds the sample member by mobile, shows it masked and reprices the line', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  await scan(page, '6900000000001', 1); // 2.00, member price 1.90
  assert.match(await linePrice(page), /2\.00/);
  // With no member on the bill, the one member the query finds is taken at once.
  const key = bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill('13800000001');
  await page.keyboard.press('Enter');
  const answer = await key;
  assert.equal(Number(answer.code), 200, answer.msg);
  await page.locator('.member-info').waitFor({ timeout: limits.action });
  assert.match(await page.locator('.member-info').innerText(), /王\*\*明 88\*\*\*/);
  assert.doesNotMatch(await page.locator('.member-info').innerText(), /13800000001/);
  await until('the member price on the line', async () => (/1\.90/.test(await linePrice(page)) ? true : null));

  // With a member shown, the one found is shown masked first and Enter takes it.
  const again = bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  // The page opens on the bill's member; what is typed before it has opened would be cleared.
  await page.locator('.member-current').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill('13800000001');
  await page.keyboard.press('Enter');
  const current = page.locator('.member-current');
  await current.waitFor({ timeout: limits.action });
  const shown = await current.innerText();
  assert.match(shown, /王\*\*明/);
  assert.match(shown, /138\*\*\*\*0001/);
  assert.doesNotMatch(shown, /13800000001/);
  assert.equal(await page.locator('.member-query').count(), 1);
  await page.keyboard.press('Enter');
  const taken = await again;
  assert.equal(Number(taken.code), 200, taken.msg);
  await page.locator('.sale-screen').waitFor({ timeout: limits.action });
  assert.match(await page.locator('.member-info').innerText(), /王\*\*明 88\*\*\*/);

  // F5 on the member page takes the member off; the line is back at its price.
  bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.keyboard.press('F5');
  await until('the member taken off', async () =>
    Number((await bridgeCall(page, 'vip.Vip.GetVipInfo', '')).code) === 400 ? true : null);
  await page.keyboard.press('Escape');
  await until('the price restored', async () => (/2\.00/.test(await linePrice(page)) ? true : null));

  // F6 registers a new member with the typed number.
  bridgeCall(page, 'sale.Sale.CallKeyFunc', { FuncId: 'vip', Input: '' });
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill('13900000077');
  await page.keyboard.press('F6');
  await page.locator('.add-member').waitFor({ timeout: limits.action });
  assert.equal(await page.locator('.member-mobile-input input').inputValue(), '13900000077');
  await page.locator('.member-name-input input').fill('新会员');
  await page.locator('.add-member .confirm-button').click();
  // The program tells the outcome in its message box, which the cashier confirms.
  const box = page.getByRole('button', { name: '确定 Y' });
  await box.waitFor({ timeout: limits.action });
  assert.match(await page.locator('body').innerText(), /恭喜您成为尊贵的会员！/);
  await box.click();
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  const made = await bridgeCall(page, 'vip.Vip.GetVipList', '13900000077');
  assert.equal(Number(made.code), 200, made.msg);
  assert.equal(made.data[0].card_no, '13900000077');

  // The payment screen's member key: the member who pays is chosen on the member page.
  await page.keyboard.press('Escape');
  await page.locator('.sale-screen').waitFor({ timeout: limits.action });
  await toPayment(page);
  const paying = payKey(page, 'hyf', '');
  await page.locator('.member-query').waitFor({ timeout: limits.action });
  await page.locator('.member-input input').fill('13800000001');
  await page.keyboard.press('Enter');
  await page.locator('.member-pay').waitFor({ timeout: limits.action });
  await page.keyboard.press('Escape');
  await paying;
  await page.locator('.pay-screen').waitFor({ timeout: limits.action });
  const held = await bridgeCall(page, 'vip.Vip.GetVipInfo', '');
  assert.equal(Number(held.code), 200, held.msg);
  assert.equal(held.data.card_no, '8800000001');

  // The details key shows the paying member, masked, and Enter goes back.
  payKey(page, 'vipxq', '');
  const details = page.locator('.member-details');
  await details.waitFor({ timeout: limits.action });
  await until('the member\'s details', async () => (/王\*\*明/.test(await details.innerText()) ? true : null));
  assert.doesNotMatch(await details.innerText(), /13800000001/);

  // F7 there changes the member's password at the service (right 64).
  const right = await bridgeCall(page, 'sale.Sale.PosCheckGrant', 64);
  assert.equal(Number(right.code), 200, right.msg);
  await page.keyboard.press('F7');
  await page.locator('.change-password').waitFor({ timeout: limits.action });
  await page.locator('.old-field').fill('123456');
  await page.locator('.new-field').fill('654321');
  await page.locator('.confirm-field').fill('654321');
  await page.keyboard.press('Enter');
  await page.locator('.member-details').waitFor({ timeout: limits.action });
  // The service holds the new password: changing it back from there is accepted.
  const back = await bridgeCall(page, 'vip.Vip.UpdateVipPwd', '8800000001', '123456', '654321');
  assert.equal(Number(back.code), 200, back.msg);
  await page.keyboard.press('Enter');
  await page.locator('.pay-screen').waitFor({ timeout: limits.action });
});
