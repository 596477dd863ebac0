// The AI recognition settings on a till of its own that downloaded the sample store: picking the
// SF type while its program is not installed offers the download, and declining it reports the
// missing program; the type picked is kept in the till's parameters.
import assert from 'node:assert/strict';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { storeTillForFile } from './fakes.mjs';
import { openAiSettings } from './aiProgram.mjs';

const browser = () => context().browser;
const till = storeTillForFile();

pageTest('the SF type without its program offers the download and, declined, reports it missing', browser, async (page) => {
  await openAiSettings(page, till.program);
  const type = page.locator('[data-field="ai_balance_type"] select');
  await type.waitFor({ timeout: limits.action });
  await type.selectOption('SF:食方智能识别');
  const dialog = page.locator('.common-dialog');
  await dialog.waitFor({ timeout: limits.action });
  assert.match(await dialog.textContent(), /Ai识别程序不存在，是否下载？/);
  await page.keyboard.press('n');
  await page.locator('.el-notification__content', { hasText: 'Ai识别程序不存在!' }).first().waitFor({ timeout: limits.action });
});
