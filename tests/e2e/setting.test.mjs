// The settings on a till of its own that downloaded the sample store: F1 at the login opens
// them for a cashier who holds the settings right, a POS switch survives leaving and coming
// back and lands in pos.json, the drawer test opens the program's test drawer (which posts the
// drawer settings it saw to the address in "e2e-drawer-url") with the command being edited, the
// preset goods take an item found by its code with a key, a cashier without the right is
// refused, and "下载秤组件" fetches the edited PC scale's driver from the maker's service.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { startMaker, startStoreTill } from './fakes.mjs';
import { logIn, openLogin } from './saleScreen.mjs';

const browser = () => context().browser;
let drawer;
let program;

/** A loopback HTTP server that keeps every drawer opening posted to it. */
function startDrawer() {
  const openings = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      try {
        openings.push(JSON.parse(body));
      } catch {
        openings.push({ unreadable: body });
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end('{"code":200}');
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/drawer`,
        openings,
        stop: () => new Promise((r) => server.close(() => r())),
      });
    });
  });
}

before(async () => {
  drawer = await startDrawer();
  program = await startStoreTill(context().binary, { 'e2e-drawer-url': drawer.url });
});
after(async () => {
  if (program) await program.stop();
  if (drawer) await drawer.stop();
});

async function noticeText(page, text) {
  await page.locator('.el-notification__content', { hasText: text }).first().waitFor({ timeout: limits.action });
}

/** The login page with the account fields shown and filled. */
async function fillLogin(page, account, password, till = program) {
  await openLogin(page, till);
  if (!(await page.locator('.account-field').isVisible())) await page.keyboard.press('F2');
  await page.locator('.account-field').fill(account);
  await page.locator('.password-field').fill(password);
  const box = page.locator('.agreement-box');
  if (!(await box.isChecked())) await box.check();
}

async function openSettings(page, till = program) {
  await fillLogin(page, '1001', '1234', till);
  await page.keyboard.press('F1');
  await page.waitForURL(/\/setting$/, { timeout: limits.navigation });
}

const posJson = () => JSON.parse(readFileSync(join(program.workdir, 'pos.json'), 'utf8'));

pageTest('a POS switch saved in the settings is there when they open again, and in pos.json', browser, async (page) => {
  await openSettings(page);
  const field = page.locator('[data-field="random_num"] .el-switch');
  await field.waitFor();
  const wasOn = (await field.getAttribute('class')).includes('is-checked');
  await field.click();
  await page.locator('.action-save').click();
  await noticeText(page, '保存成功');
  const want = wasOn ? '0' : '1';
  assert.equal(posJson().pos.random_num, want);

  await page.keyboard.press('Escape');
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  await fillLogin(page, '1001', '1234');
  await page.keyboard.press('F1');
  await page.waitForURL(/\/setting$/, { timeout: limits.navigation });
  const again = page.locator('[data-field="random_num"] .el-switch');
  await page.waitForFunction(
    (on) => {
      const el = document.querySelector('[data-field="random_num"] .el-switch');
      return !!el && el.classList.contains('is-checked') === on;
    },
    want === '1',
    { timeout: limits.action },
  );
  assert.equal((await again.getAttribute('class')).includes('is-checked'), want === '1');
});

pageTest('the drawer test opens the drawer with the command being edited', browser, async (page) => {
  await openSettings(page);
  await page.locator('[data-section="print"]').click();
  await page.locator('[data-tab="drawer"]').click();
  const ord = page.locator('[data-field="drawer_ord"] input');
  await ord.waitFor();
  await ord.fill('27,112,0,25,250');
  const before = drawer.openings.length;
  await page.locator('.action-drawer').click();
  const deadline = Date.now() + limits.action;
  while (drawer.openings.length === before && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(drawer.openings.length, before + 1, 'the test drawer was not opened');
  assert.equal(drawer.openings.at(-1).drawer_ord, '27,112,0,25,250');
  // Nothing was saved: the edited command is only tested.
  assert.notEqual(posJson().pos.drawer_ord, '27,112,0,25,250');
});

pageTest('the preset goods take an item found by its code with a key', browser, async (page) => {
  await openSettings(page);
  await page.locator('.setting-link', { hasText: '预设商品' }).click();
  await page.waitForURL(/\/goodsPreset$/, { timeout: limits.navigation });
  await page.locator('.preset-search').fill('100002');
  await page.keyboard.press('F5');
  const row = page.locator('tr[data-item="100002"]');
  await row.waitFor();
  await row.locator('.preset-key').focus();
  await page.keyboard.press('[');
  assert.equal(await row.locator('.preset-key').inputValue(), '[');
  await page.locator('.preset-save').click();
  await noticeText(page, '保存成功');

  await page.reload();
  await page.locator('tr[data-item="100002"] .preset-key').waitFor();
  assert.equal(await page.locator('tr[data-item="100002"] .preset-key').inputValue(), '[');
});

pageTest('a cashier without the settings right is refused', browser, async (page) => {
  await fillLogin(page, '1002', '5678');
  await page.keyboard.press('F1');
  // Asked whether another cashier shall authorise: no.
  const dialog = page.locator('.common-dialog');
  const asked = await dialog.waitFor({ timeout: limits.action }).then(() => true, () => false);
  if (asked) await page.keyboard.press('n');
  await noticeText(page, '前台设置');
  assert.match(page.url(), /\/login$/);
});

pageTest("the shell's drawer test opens the same drawer", browser, async (page) => {
  await page.goto(program.url);
  await page.waitForURL(/\/login$/, { timeout: limits.navigation });
  const before = drawer.openings.length;
  await page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('main.App.OpenCashBoxTest');
  });
  const deadline = Date.now() + limits.action;
  while (drawer.openings.length === before && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  assert.equal(drawer.openings.length, before + 1, 'the test drawer was not opened');
});

pageTest('the sale screen opens the settings with its key, and leaving them returns to it', browser, async (page) => {
  await openLogin(page, program);
  await logIn(page);
  await page.locator('.func-key[data-func="setting"]').first().waitFor();
  // A cashier new to this till is shown the sale screen's tour first: Esc quits it.
  const tour = page.locator('.guide-tour');
  if (await tour.waitFor({ timeout: 3000 }).then(() => true, () => false)) {
    await page.keyboard.press('Escape');
    await tour.waitFor({ state: 'detached' });
  }
  await page.locator('.sale-screen[aria-busy="false"]').waitFor();
  await page.keyboard.press('F10');
  await page.waitForURL(/\/setting$/, { timeout: limits.navigation });
  await page.locator('[data-field="random_num"]').waitFor();
  await page.keyboard.press('Escape');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
});

pageTest("下载秤组件 installs the edited PC scale's driver under the name the scale binder loads", browser, async (page) => {
  // The maker lists the FreshWay driver under another letter case than the binder loads it.
  const dir = mkdtempSync(join(tmpdir(), 'zavro-driver-'));
  const listed = join(dir, 'Pos_ad_dll.dll');
  writeFileSync(listed, 'freshway driver bytes');
  const maker = await startMaker(context().binary, ['--scale-driver', listed]);
  let till;
  try {
    till = await startStoreTill(context().binary, {}, maker.settings);
    await openSettings(page, till);
    await page.locator('[data-section="scale"]').click();
    await page.locator('[data-tab="pcscale"]').click();
    const model = page.locator('[data-field="pc_scalestype"] select');
    await model.waitFor();
    await model.selectOption('辉宏HR31、HR33系列PC秤');
    await page.locator('.action-download').click();
    const dialog = page.locator('.common-dialog');
    await dialog.waitFor({ timeout: limits.action });
    assert.match(await dialog.textContent(), /\[辉宏HR31、HR33系列PC秤\]秤组件不存在，是否下载？/);
    await page.keyboard.press('y');
    const popup = page.locator('.download-popup');
    await popup.waitFor({ timeout: limits.action });
    await popup.locator('.download-msg', { hasText: '下载秤组件结束' }).waitFor({ timeout: limits.navigation });
    const installed = join(till.workdir, 'Posdll', 'pos_ad_dll.dll');
    assert.ok(existsSync(installed), 'the driver was not installed');
    assert.equal(readFileSync(installed, 'utf8'), 'freshway driver bytes');
    assert.ok(!existsSync(join(till.workdir, 'Posdll', 'Pos_ad_dll.dll')));
    await page.keyboard.press('Escape');
    await popup.waitFor({ state: 'detached', timeout: limits.action });
  } finally {
    if (till) await till.stop();
    await maker.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});
