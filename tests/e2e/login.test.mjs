// A new till against the back-office fake: the fresh working folder starts at the connection
// page with the start-up's message, the connection page lists the fake's tills and stores the
// chosen one, and the pages go on to the login. On a till set up before, the agreement key
// pressed before the program's status event keeps the box ticked.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, loginStatusTaken, pageTest } from './harness.mjs';
import { backofficeBinary, startBackoffice, storeTillForFile } from './fakes.mjs';

const browser = () => context().browser;
let office;

before(async () => {
  office = await startBackoffice(backofficeBinary(context().binary));
});
after(async () => {
  if (office) await office.stop();
});

async function noticeText(page, text) {
  await page.locator('.el-notification__content', { hasText: text }).first().waitFor({ timeout: limits.action });
}

pageTest('a fresh till asks for its back office, stores the chosen till and reaches the login', browser, async (page) => {
  const { program } = context();
  await page.goto(program.url);
  await page.waitForURL(/\/appInit$/, { timeout: limits.navigation });
  await noticeText(page, '未设置后台服务地址!');

  await page.keyboard.press('F1');
  await page.locator('.address-input').fill(office.url.replace(/^http:\/\//, '').replace(/\/$/, ''));
  await page.keyboard.press('F4');
  await page.locator('.branch-entry', { hasText: '样例门店' }).waitFor();
  await page.keyboard.press('F3');
  assert.equal(await page.locator('.till-entry.selected .till-id').textContent(), '1001');
  await page.keyboard.press('Enter');
  await page.locator('.common-dialog').waitFor();
  await page.keyboard.press('Enter'); // OK is preselected
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await noticeText(page, '保存成功');

  const saved = JSON.parse(readFileSync(join(program.workdir, 'config.json'), 'utf8'));
  const lower = Object.fromEntries(Object.entries(saved).map(([k, v]) => [k.toLowerCase(), v]));
  assert.equal(lower.serviceurl, office.url);
  assert.equal(lower.branchno, '0001');
  assert.equal(lower.posid, '1001');
  assert.equal(lower.branchname, '样例门店');
});

// The agreement key on a till set up before, whose stored agreement state is "not read": the
// program's status event would untick the box, but a cashier's F3 before it is kept.
const storeTill = storeTillForFile();

/** Holds the page's start-up call BeginInit (which sends the status event) until release(). */
async function holdBeginInit(page) {
  let release;
  const released = new Promise((r) => (release = r));
  let held;
  const reached = new Promise((r) => (held = r));
  await page.route('**/bridge/call', async (route) => {
    if ((route.request().postData() || '').includes('"initialize.App.BeginInit"')) {
      held();
      await released;
    }
    await route.continue();
  });
  return { reached, release };
}

pageTest('F3 pressed as soon as the login shows ticks the box, and the status event leaves it ticked', browser, async (page) => {
  const box = page.locator('.agreement-box');
  const hold = await holdBeginInit(page);
  const statusTaken = loginStatusTaken(page);
  await page.goto(storeTill.program.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await page.keyboard.press('F3');
  assert.equal(await box.isChecked(), true, 'F3 before the status event ticks the box');

  await hold.reached;
  hold.release();
  await statusTaken;
  assert.equal(await box.isChecked(), true, 'the status event keeps the box the cashier ticked');

  // The tick is the one the login takes: no agreement notice, the login goes on.
  await page.locator('.account-field').fill('1001');
  await page.locator('.password-field').fill('1234');
  await page.keyboard.press('Enter');
  const reached = await Promise.race([
    page.waitForURL(/\/sales$/, { timeout: limits.navigation }).then(() => true, () => false),
    page.locator('.shift-chooser').waitFor({ timeout: limits.navigation }).then(() => true, () => false),
  ]);
  assert.ok(reached, 'the login with the ticked box reached neither the sale screen nor the shift list');
});
