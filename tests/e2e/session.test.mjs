// A cashier's session on a till of its own against the back office with the sample store: the
// till downloads the store, a wrong password is refused and counted, the right one picks a shift
// and reaches the sale screen, the lock key locks and only the locked cashier unlocks, and the
// exit asks while bills are unsent. The last test ends this till.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { context } from './context.mjs';
import { limits, loginStatusTaken, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { saleDbQuery } from './saleScreen.mjs';

const browser = () => context().browser;
const cashier = { id: '1001', name: '张三', password: '1234' };
const otherCashier = { id: '1002', password: '5678' };
const till = storeTillForFile();

async function notice(page, text) {
  await page.locator('.el-notification__content', { hasText: text }).first().waitFor({ timeout: limits.action });
}

async function openLogin(page) {
  const statusTaken = loginStatusTaken(page);
  await page.goto(till.program.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await statusTaken;
  await page.locator('.password-field').waitFor();
  if (!(await page.locator('.agreement-box').isChecked())) await page.locator('.agreement-box').click();
}

async function logIn(page, account, password) {
  await page.locator('.account-field').fill(account);
  await page.locator('.password-field').fill(password);
  await page.keyboard.press('Enter');
}

function callProgram(page, method, ...args) {
  return page.evaluate(
    async ([m, a]) => {
      const bridge = await import('/webshell/bridge.js');
      return bridge.call(m, ...a);
    },
    [method, args],
  );
}

pageTest('a wrong password is refused; the right one picks a shift and reaches the sale screen', browser, async (page, t) => {
  await openLogin(page);
  await logIn(page, cashier.id, 'wrong');
  await notice(page, '密码错误，请重新输入密码!');
  assert.equal(await page.locator('.password-field').inputValue(), '', 'the password is cleared');

  await logIn(page, cashier.id, cashier.password);
  const chooser = page.locator('.shift-chooser');
  await chooser.waitFor();
  assert.deepEqual(await chooser.locator('.shift-text').allTextContents(), ['早班', '中班', '晚班']);
  assert.match(await chooser.locator('.shift-date').textContent(), /\d{8}$/);
  await page.keyboard.press('2'); // the branch lets the cashier choose
  assert.equal(await chooser.locator('.shift-entry.selected .shift-no').textContent(), '2');
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const pos = JSON.parse(readFileSync(join(till.program.workdir, 'pos.json'), 'utf8')).pos;
  assert.equal(pos.login_account, cashier.id);
  assert.equal(pos.down_data, '1');
});

pageTest('the lock key locks; another cashier cannot unlock, the locked cashier can', browser, async (page) => {
  await openLogin(page);
  await logIn(page, cashier.id, cashier.password);
  await page.locator('.shift-chooser').waitFor();
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  // The screen knows its keys once the sale core has started: a cashier presses the lock key
  // when it is shown, whether or not the tour for new cashiers is shown over the screen.
  await page.locator('.func-key[data-func="lock"]').first().waitFor();

  await page.keyboard.press('F11');
  const answer = await Promise.race([
    page.waitForURL(/\/login$/, { timeout: limits.navigation }).then(() => 'locked'),
    page.locator('.el-notification__content', { hasText: '[lock]功能尚未提供' }).first().waitFor().then(() => 'not built'),
  ]);
  assert.equal(answer, 'locked', 'the lock key answered with its stand-in instead of locking the screen');
  assert.equal(await page.locator('.page-title').textContent(), '锁屏');
  assert.equal(await page.locator('.lock-oper-id').textContent(), cashier.id);
  assert.equal(await page.locator('.account-field').count(), 0, 'the account is fixed');

  // Another cashier's password, and another cashier's account sent directly, are refused.
  // The lock page is ready once it has read the till's details and put the cursor in the password.
  await page.waitForFunction(() => document.activeElement?.classList.contains('password-field'), null, {
    timeout: limits.navigation,
  });
  await page.locator('.password-field').fill(otherCashier.password);
  await page.keyboard.press('Enter');
  await notice(page, '密码输入错误，请重新输入!');
  assert.equal(await page.locator('.page-title').textContent(), '锁屏');
  const other = await callProgram(page, 'initialize.App.LockLoginProcess', {
    account: otherCashier.id,
    password: otherCashier.password,
    loginMode: 0,
  });
  assert.equal(other.code, 400);

  await page.locator('.password-field').fill(cashier.password);
  await page.keyboard.press('Enter');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
});

pageTest('the exit asks while bills are unsent; "No" keeps the till running', browser, async (page) => {
  await openLogin(page);
  saleDbQuery(
    till.program.workdir,
    "insert into t_rm_payflow (flow_no, flow_id, branch_no, oper_id, com_flag) values ('E2E0001', 1, '0001', '1001', '0')",
  );
  await page.keyboard.press('Escape');
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor();
  const lines = (await dialog.locator('.dialog-line').allTextContents()).join('\n');
  assert.match(lines, /为确保数据能成功同步至服务器/);
  assert.match(lines, /确定要退出前台吗？/);
  assert.equal(await dialog.locator('button').count(), 3);
  await dialog.locator('button[data-name="No"]').click();
  await dialog.waitFor({ state: 'detached' });
  assert.equal(till.program.child.exitCode, null, 'the till still runs');
  await page.locator('.password-field').waitFor();
});

pageTest('three counted failures: the program refuses the next login; the page closes the till', browser, async (page, t) => {
  await openLogin(page);
  for (let i = 0; i < 3; i++) {
    await logIn(page, cashier.id, `wrong${i}`);
    await notice(page, '密码错误，请重新输入密码!');
    await page.locator('.el-notification').first().waitFor({ state: 'detached', timeout: limits.action }).catch(() => {});
  }
  // The program counts for itself: even the right password is refused now.
  await callProgram(page, 'initialize.App.SetReadStatus', true);
  const refused = await callProgram(page, 'initialize.App.LoginProcess', {
    account: cashier.id,
    password: cashier.password,
    loginMode: 0,
    privacyTag: 1,
  });
  assert.equal(refused.code, 400);
  assert.match(refused.msg, /^密码错误次数过多，请\d+秒后再试!$/);

  await logIn(page, cashier.id, cashier.password);
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /试图以非法口令登录3次以上，系统将关闭！/);
  await page.keyboard.press('Enter');
  const ended = await new Promise((r) => {
    if (till.program.child.exitCode !== null) return r(till.program.child.exitCode);
    till.program.child.once('exit', (code) => r(code));
  });
  assert.equal(ended, 0);
});
