// The touch panels and the salesperson on a touch-mode till of its own that downloaded the sample
// store: the salesperson key opens the salesperson search, the one found there is the bill's and
// shows on the sale screen, an inactive one is refused; then a tap on a class lists its goods, a
// tap on a good sells one, and the preset goods saved in the settings join the class bar at once.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { idle, saleKey, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const till = storeTillForFile({
  'pos.json': JSON.stringify({ pos: { pos_theme_mode: '2', touchmode: '1', login_qr_status: '0' } }),
});

pageTest('a salesperson from the search page shows; a class tap lists goods and a tap sells one', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till.program, []))) return;
  await idle(page);
  const answered = saleKey(page, 'dou');
  await page.waitForURL(/\/searchSalesman$/, { timeout: limits.navigation });
  // Every salesperson of the branch is listed, the inactive one too.
  await page.locator('.salesman-row[data-saleman="0102"]').waitFor({ timeout: limits.action });
  await page.locator('.salesman-input input').fill('0101');
  await page.keyboard.press('Enter');
  const r = await answered;
  assert.equal(Number(r.code), 200, JSON.stringify(r));
  assert.equal(r.msg, '当前营业员:[0101]王五');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  await page.locator('.salesman-info', { hasText: '王五(0101)' }).waitFor({ timeout: limits.action });

  // The inactive salesperson is refused on the page and the bill keeps the one it has.
  await idle(page);
  const again = saleKey(page, 'dou');
  await page.waitForURL(/\/searchSalesman$/, { timeout: limits.navigation });
  await page.locator('.salesman-row[data-saleman="0102"]').click();
  await page.locator('.el-notification', { hasText: '营业员状态异常，无法使用!' }).first().waitFor({ timeout: limits.action });
  await page.keyboard.press('Escape');
  const cancelled = await again;
  assert.equal(cancelled.msg, '取消输入营业员!');
  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  assert.equal((await page.locator('.salesman-info').textContent()).trim(), '营业员 王五(0101)');

  // Preset goods saved in the settings lead the class bar at once, and the save reloads the
  // classes too: a fresh till's first sale screen may have opened before the login's download
  // stored them.
  const saved = await page.evaluate(async () => {
    const bridge = await import('/webshell/bridge.js');
    return bridge.call('initialize.App.SavePLUKey', [
      { item_no: '100003', item_name: '样例商品3', plu_key: 'q', item_sort: 1 },
    ]);
  });
  assert.equal(Number(saved.code), 200, JSON.stringify(saved));
  await page.locator('.class-tab[data-cls="yushe"]').waitFor({ timeout: limits.action });

  // A class tap lists its goods and a good tap sells one.
  await page.locator('.class-tab[data-cls="02"]').waitFor({ timeout: limits.action });
  await page.locator('.class-tab[data-cls="02"]').click();
  await page.locator('.class-tab.current[data-cls="02"]').waitFor({ timeout: limits.action });
  const good = page.locator('.good[data-item="100002"]');
  await good.waitFor({ timeout: limits.action });
  // The class lists its own goods only.
  assert.equal(await page.locator('.good[data-item="100001"]').count(), 0);
  await idle(page);
  await good.click();
  await page.locator('.bill-line').nth(0).waitFor({ timeout: limits.action });
  assert.ok((await page.locator('.bill-line').nth(0).textContent()).includes('100002'));

  // The preset goods are a class of their own.
  await page.locator('.class-tab[data-cls="yushe"]').click();
  await page.locator('.good[data-item="100003"]').waitFor({ timeout: limits.action });
});
