// One sale on a till of its own that downloaded the sample store: log in, scan a barcode,
// an item number and a scale barcode, raise a line's quantity, delete a line and press the total
// key; the payment screen shows the bill's due and pieces. Then the payment itself: part in
// cash, the deletion of that payment line, the whole-bill discount dialog, leaving the payment
// (the same bill on the sale screen), dropping the bill, and paying it whole, which the till
// refuses while the completion of a bill is not part of it.
// The till is set up before (connection, theme, password page) against this test's own back
// office: the shared till is connected by another test to a back office that is gone by now.
//
// The scale barcode names the sample store's weighed item, whose number fits the default
// scale-code layout ("22" + five digits of the item + five of the amount + the check digit).
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startStoreTill } from './fakes.mjs';

const browser = () => context().browser;
const SCALE_ITEM = '20001';
let program;
const till = () => program;

/** The EAN-13 check digit of twelve digits. */
function ean13(twelve) {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(twelve[i]) * (i % 2 ? 3 : 1);
  return twelve + String((10 - (sum % 10)) % 10);
}

/** Whether the program binds the named method: a call without arguments is refused by its count. */
async function bound(page, method) {
  return page.evaluate(async (m) => {
    const bridge = await import('/webshell/bridge.js');
    try {
      await bridge.call(m);
      return true;
    } catch (err) {
      return !/unknown method/.test(String(err && err.message ? err.message : err));
    }
  }, method);
}

before(async () => {
  program = await startStoreTill(context().binary);
});
after(async () => {
  if (program) await program.stop();
});

async function openLogin(page) {
  await page.goto(till().url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
}

async function logIn(page) {
  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.account-field').fill('1001');
  await page.locator('.password-field').fill('1234');
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
  await page.keyboard.press('Enter');
  // A login that asks for a shift shows the shift list first: the shift offered is confirmed.
  const shift = page.locator('.shift-chooser');
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => 'sales', () => null),
    shift.waitFor({ timeout: limits.navigation }).then(() => 'shift', () => null),
  ]);
  assert.ok(reached, 'the login reached neither the sale screen nor the shift list');
  if (reached === 'shift') {
    if (!(await page.locator('.shift-entry.selected').count())) await page.keyboard.press('1');
    await page.keyboard.press('Enter');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  }
}

/** Waits until no key call of the sale screen runs: a key pressed meanwhile is refused (and a
 *  scanned code stays in the input), although the bill on screen may already show the change. */
async function idle(page) {
  await page.locator('.sale-screen[aria-busy="false"]').waitFor({ timeout: limits.action });
}

async function scan(page, code, lines) {
  await idle(page);
  await page.locator('.sale-input').fill(code);
  await page.locator('.sale-input').press('Enter');
  await page.locator('.bill-line').nth(lines - 1).waitFor();
}

/** Waits until no key call of the payment screen runs. */
async function payIdle(page) {
  await page.locator('.pay-screen[aria-busy="false"]').waitFor({ timeout: limits.action });
}

pageTest('a sale: three scans, a quantity, a deletion, the total and its payment', browser, async (page, t) => {
  await openLogin(page);
  if (!(await bound(page, 'initialize.App.LoginProcess'))) {
    t.skip('the program binds no LoginProcess yet');
    return;
  }
  await logIn(page);
  // A cashier new to this till is shown the sale screen's tour first: Esc quits it.
  const tour = page.locator('.guide-tour');
  await tour.waitFor();
  await page.keyboard.press('Escape');
  await tour.waitFor({ state: 'detached' });
  // Deleting a line and the total need the rights 10 and 22 of the logged-in cashier.
  for (const code of [10, 22]) {
    const right = await page.evaluate(async (c) => {
      const bridge = await import('/webshell/bridge.js');
      return bridge.call('sale.Sale.PosCheckGrant', c);
    }, code);
    if (Number(right.code) !== 200) {
      t.skip(`the cashier does not hold right ${code} yet: ${right.msg}`);
      return;
    }
  }

  await scan(page, '6900000000001', 1); // the barcode of item 100001, 2.00
  await scan(page, '100002', 2); // an item number, 2.50
  await scan(page, ean13(`22${SCALE_ITEM}01280`), 3); // 12.80 of the weighed item
  assert.equal((await page.locator('.bill-line').nth(2).locator('.col-money').textContent()).trim(), '12.80');

  // One more of the first line.
  await idle(page);
  await page.locator('.bill-line').nth(0).locator('.qty-plus').click();
  await page.locator('.bill-line').nth(0).locator('.qty-value', { hasText: /^2/ }).waitFor();

  // Delete the second line.
  await idle(page);
  await page.locator('.bill-line').nth(1).click();
  await page.locator('.bill-line.current[data-index="1"]').waitFor();
  await idle(page);
  await page.keyboard.press('u');
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 2, null, {
    timeout: limits.action,
  });
  assert.equal((await page.locator('.total-amt').textContent()).trim(), '¥16.80');

  await idle(page);
  await page.keyboard.press('+');
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await page.locator('.pay-total', { hasText: '16.80' }).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.pay-qty').textContent()).trim(), '3');
  assert.equal((await page.locator('.pay-remain').textContent()).trim(), '16.80');

  // Part in cash: the remainder drops; deleting the payment line restores it.
  await payIdle(page);
  await page.locator('.pay-input').fill('5');
  await page.locator('.pay-input').press('Enter');
  await page.locator('.pay-remain', { hasText: '11.80' }).waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.pay-paid').textContent()).trim(), '5.00');
  await payIdle(page);
  await page.keyboard.press('u');
  await page.locator('.pay-remain', { hasText: '16.80' }).waitFor({ timeout: limits.action });

  // The whole-bill discount dialog takes 90.
  await payIdle(page);
  await page.keyboard.press('o');
  await page.locator('.prcdct-dialog').waitFor({ timeout: limits.action });
  await page.locator('.prcdct-discount').fill('90');
  await page.locator('.prcdct-ok').click();
  // A cashier without the right to the whole-bill discount is asked to hand over: declined, the
  // dialog stays open until Esc and the bill keeps its due.
  const outcome = await Promise.race([
    page.locator('.prcdct-dialog').waitFor({ state: 'detached', timeout: limits.action }).then(() => 'applied'),
    page.locator('.common-dialog').waitFor({ timeout: limits.action }).then(() => 'asked'),
  ]);
  if (outcome === 'asked') {
    await page.locator('.common-dialog .shell-button', { hasText: '否' }).click();
    await page.locator('.common-dialog').waitFor({ state: 'detached', timeout: limits.action });
    await page.keyboard.press('Escape');
    await page.locator('.prcdct-dialog').waitFor({ state: 'detached', timeout: limits.action });
    await page.locator('.pay-total', { hasText: '16.80' }).waitFor({ timeout: limits.action });
  } else {
    await page.locator('.pay-total', { hasText: '15.12' }).waitFor({ timeout: limits.action });
  }
  await payIdle(page);

  // Leaving the payment: the same bill on the sale screen.
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 2, null, {
    timeout: limits.action,
  });
  const lines = await page.locator('.bill-line .col-money').allTextContents();
  assert.equal(lines.length, 2);

  // Dropping the bill: the next bill is empty.
  await idle(page);
  await page.keyboard.press('+');
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await payIdle(page);
  await page.keyboard.press('n');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.waitForFunction(() => document.querySelectorAll('.bill-line').length === 0, null, {
    timeout: limits.action,
  });

  // A bill paid whole: the till says it cannot finish bills yet.
  await scan(page, '100002', 1);
  await idle(page);
  await page.keyboard.press('+');
  await page.waitForURL(/\/pay$/, { timeout: limits.navigation });
  await page.locator('.pay-total', { hasText: '2.50' }).waitFor({ timeout: limits.action });
  await payIdle(page);
  await page.locator('.pay-input').fill('2.5');
  await page.locator('.pay-input').press('Enter');
  await page
    .locator('.el-notification__content', { hasText: '[结算]功能尚未提供!' })
    .first()
    .waitFor({ timeout: limits.action });
});
