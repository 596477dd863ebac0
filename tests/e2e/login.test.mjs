// A new till against the back-office fake: the fresh working folder starts at the connection
// page with the start-up's message, the connection page lists the fake's tills and stores the
// chosen one, and the pages go on to the login.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { backofficeBinary, startBackoffice } from './fakes.mjs';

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
