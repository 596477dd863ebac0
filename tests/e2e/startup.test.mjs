// The pages start inside the program: the address it prints opens them, the start-up guard runs,
// and the start-up page shows its title and the till's identity footer.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';

const browser = () => context().browser;

pageTest('the start-up guard runs and a start-up page shows the identity footer', browser, async (page) => {
  const { program } = context();
  await page.goto(program.url);
  // "/" goes to "/login"; the guard may send an unconfigured till on to "/appInit".
  await page.waitForURL(/\/(login|appInit)(\?.*)?$/, { timeout: limits.navigation });
  const title = await page.locator('.page-title').textContent();
  assert.ok(['登录', '初始化'].includes(title.trim()), `unexpected page title ${title}`);
  const footer = page.locator('.startup-footer');
  await footer.waitFor();
  assert.match(await footer.locator('.footer-id').textContent(), /^ID：/);
  assert.match(await footer.locator('.footer-version').textContent(), /^版本：/);
});

pageTest('a route of the pages is served for a reload (history mode)', browser, async (page) => {
  const { program } = context();
  await page.goto(program.url);
  await page.waitForURL(/\/(login|appInit)(\?.*)?$/);
  await page.reload();
  await page.locator('.page-title').waitFor();
  assert.match(new URL(page.url()).pathname, /^\/(login|appInit)$/);
});
