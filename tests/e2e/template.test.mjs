// Settings templates between two tills of one merchant through the maker's service fake: till A
// saves its settings as a template on "/templateAdd", till B applies it on "/template" and then
// holds A's shared parameters beside its own till-local ones, its section "pos" exactly the
// applied table.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMaker, startStoreTill } from './fakes.mjs';

const browser = () => context().browser;
let maker;
let tillA;
let tillB;

const posJson = (pos) => JSON.stringify({ pos: { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', ...pos } });

before(async () => {
  maker = await startMaker(context().binary);
  tillA = await startStoreTill(context().binary, { 'pos.json': posJson({ pos_prn_atonce: '1', login_account: 'A' }) }, maker.settings);
  tillB = await startStoreTill(context().binary, { 'pos.json': posJson({ login_account: 'B', pos_b_only: 'x' }) }, maker.settings);
});
after(async () => {
  if (tillB) await tillB.stop();
  if (tillA) await tillA.stop();
  if (maker) await maker.stop();
});

async function open(page, till, path) {
  await page.goto(till.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await page.goto(till.origin + path);
  await page.locator('.page-title').waitFor({ timeout: limits.navigation });
}

pageTest('a template saved on one till applies on another, which keeps its own values', browser, async (page) => {
  await open(page, tillA, '/templateAdd');
  await page.locator('.template-add-name input').fill('全店模板');
  await page.locator('.template-add-save').click();
  await page.locator('.el-notification__content', { hasText: '上传POS设置信息成功' }).waitFor({ timeout: limits.action });

  await open(page, tillB, '/template');
  await page.locator('.template-name', { hasText: '全店模板' }).waitFor({ timeout: limits.action });
  await page.locator('.template-apply').first().click();
  await page.locator('.common-dialog', { hasText: '是否确定下载使用此模板？' }).waitFor({ timeout: limits.action });
  await page.keyboard.press('Enter');
  await page.locator('.el-notification__content', { hasText: '下载POS设置信息成功' }).waitFor({ timeout: limits.action });

  const pos = JSON.parse(readFileSync(join(tillB.workdir, 'pos.json'), 'utf8')).pos;
  assert.equal(pos.pos_prn_atonce, '1', "A's shared parameter");
  assert.equal(pos.login_account, 'B', "B's own login account");
  assert.equal(pos.pos_b_only, undefined, 'the section is exactly the applied table');
});
