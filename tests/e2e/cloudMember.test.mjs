// A cloud till of the sample store against the cloud platform's fake: the member key finds the
// platform's member M0001 by mobile, the payment screen's member key takes part of the bill from
// the card on "/memberPay" and the rest is paid in cash, and the platform takes the stored value
// once when the bill is committed; the member's recharge with the platform's offer (100.00,
// 20.00 more) is paid in cash, "充值成功" shows and the platform credits it once. The member found
// by mobile shows the platform's balance, and a member bill leaves no points failure in the log.
// M0002, whose card has a payment password, is asked for it on "/memberPay", refused with a
// wrong one and pays 10.00 with the right one.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { cloudTillForFile } from './fakes.mjs';
import { cloudSaleScreen, platformOpened } from './cloudTill.mjs';
import { bridgeCall, memberOnBill, payKey, saleDbQuery, scan, toPayment, until } from './saleScreen.mjs';

const browser = () => context().browser;
const till = cloudTillForFile();

const ofAction = async (action) => (await platformOpened(till)).filter((r) => r.action === action);

// Logs cashier 1001 in with the merchant number and reaches the sale screen; the platform's
// sample cashier holds each of `rights`, and the test fails where it does not.
async function cloudSaleScreenWith(page, rights) {
  await cloudSaleScreen(page, till);
  for (const code of rights) {
    const right = await bridgeCall(page, 'sale.Sale.PosCheckGrant', code);
    assert.equal(Number(right.code), 200, `cashier 1001 does not hold right ${code}: ${right.msg}`);
  }
}

pageTest('a platform member pays part of the bill from the card and the platform takes it once', browser, async (page) => {
  await cloudSaleScreenWith(page, []);
  await scan(page, '6900000000001', 1);
  await memberOnBill(page, '13800000001', { keepPage: true });
  // Found by mobile, the member shows the balance the platform holds.
  await page.locator('.member-current .member-balance', { hasText: '500.00' }).waitFor({ timeout: limits.action });
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await toPayment(page);
  const tender = payKey(page, 'hyf', '');
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  await page.locator('.member-pay-amount').fill('1');
  await page.keyboard.press('Enter');
  const answer = await tender;
  assert.equal(Number(answer.code), 200, JSON.stringify(answer));
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  // The tender was checked with the platform, which took nothing yet.
  assert.equal((await ofAction('member/memberpaycheck')).length, 1);
  assert.equal((await ofAction('bill/commitpay')).length, 0);
  const remain = (await page.locator('.pay-remain').textContent()).trim();
  const rest = await payKey(page, 'rmb', remain);
  assert.equal(Number(rest.code), 200, JSON.stringify(rest));
  const commits = await until('the bill committed with its card line', async () => {
    const c = await ofAction('bill/commitpay');
    return c.length ? c : null;
  });
  const sav = commits.flatMap((c) => c.body.Payflows.filter((p) => p.PaymentCode === 'SAV'));
  assert.equal(sav.length, 1, JSON.stringify(commits.map((c) => c.body)));
  assert.equal(Number(sav[0].Amount), 1);
  assert.equal(sav[0].MemberId, 900001);
  // Sent once: the upload pass has confirmed the bill's arrival (marked "2"), and nothing sent it again.
  const billNo = commits[0].body.BillNo;
  await until('the arrival check marking the bill 2', async () => {
    const flags = saleDbQuery(till.workdir, `select distinct com_flag from t_rm_payflow where flow_no = '${billNo}'`);
    return flags.length === 1 && flags[0].com_flag === '2';
  });
  assert.equal(new Set((await ofAction('bill/commitpay')).map((c) => c.body.BillNo)).size, 1);
  // The platform counts the member's points itself: the till neither posts nor misses any.
  const logs = join(till.workdir, 'Log');
  const logged = readdirSync(logs).map((f) => readFileSync(join(logs, f), 'utf8')).join('\n');
  assert.doesNotMatch(logged, /积分保存出错|请手动积分|查询不到会员卡号/);
});

pageTest('a member with a payment password is asked for it, refused with a wrong one and pays with the right one', browser, async (page) => {
  await cloudSaleScreenWith(page, []);
  await scan(page, '100030', 1);
  await memberOnBill(page, '88000002');
  await toPayment(page);
  const tender = payKey(page, 'hyf', '');
  await page.locator('.member-pay').waitFor({ timeout: limits.navigation });
  const password = page.locator('.member-pay-password');
  await password.waitFor({ timeout: limits.action });
  await page.locator('.member-pay-amount').fill('10');
  await password.fill('12345678');
  await page.keyboard.press('Enter');
  // The platform's refusal, in the program's message box, then on the page.
  const box = page.locator('.common-dialog', { hasText: '会员支付密码错误' });
  await box.waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter');
  await box.waitFor({ state: 'detached', timeout: limits.action });
  // The refused payment has ended once the page takes Enter again: an Enter pressed while it is
  // still on its way is not a second payment.
  await page.locator('.member-pay-ok:not([disabled])').waitFor({ timeout: limits.action });
  assert.equal((await ofAction('member/memberpaycheck')).filter((r) => r.body.HexMemberId === (900002).toString(16)).length, 1);
  await password.fill('97531864');
  await page.keyboard.press('Enter');
  const answer = await tender;
  assert.equal(Number(answer.code), 200, JSON.stringify(answer));
  await page.locator('.pay-screen').waitFor({ timeout: limits.navigation });
  const remain = (await page.locator('.pay-remain').textContent()).trim();
  const rest = await payKey(page, 'rmb', remain);
  assert.equal(Number(rest.code), 200, JSON.stringify(rest));
  const commits = await until("M0002's bill committed", async () => {
    const c = (await ofAction('bill/commitpay')).filter((r) => r.body.MemberId === 900002);
    return c.length ? c : null;
  });
  const sav = commits.flatMap((c) => c.body.Payflows.filter((p) => p.PaymentCode === 'SAV'));
  assert.deepEqual(sav.map((p) => Number(p.Amount)), [10]);
});

pageTest('a platform member is recharged with the offer, paid in cash, and credited once', browser, async (page) => {
  await cloudSaleScreenWith(page, [25]);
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
  const credits = await ofAction('member/membersaving');
  assert.equal(credits.length, 1);
  assert.match(credits[0].body.BillNo, /^SV1001\d{17}$/);
  assert.equal(credits[0].body.MemberTopUpGiftId, 801);
  // Credited once: the recharge's completion has ended with its bill saved, and nothing credited it again.
  await until('the recharge bill in sale.db', async () =>
    saleDbQuery(till.workdir, `select 1 from t_rm_payflow where flow_no = '${credits[0].body.BillNo}'`).length > 0,
  );
  assert.equal((await ofAction('member/membersaving')).length, 1);
});
