// The sale screen's scale on a till of its own that downloaded the sample store: the program's
// test reader weighs the number written to the working folder's "e2e-scale-weight" (the probe's
// stand-in for a scale), the sale screen shows each weight, and the weighed item entered by its
// number goes through the weight confirmation, whose confirmed weight the new line takes.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { after, before } from 'node:test';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { join, startStoreTill } from './fakes.mjs';
import { enterSaleScreen, idle } from './saleScreen.mjs';

const browser = () => context().browser;
const SCALE_ITEM = '20001'; // 散装苹果, 12.80 a kilogram
let program;
const till = () => program;
const weigh = (kg) => writeFileSync(join(program.workdir, 'e2e-scale-weight'), `${kg}\n`);

before(async () => {
  program = await startStoreTill(context().binary, {
    'pos.json': JSON.stringify({
      pos: {
        pos_theme_mode: '2',
        touchmode: '0',
        login_qr_status: '0',
        // A pricing scale is configured; each weighed item opens the weight confirmation.
        weight_com_machine: 'ACS15',
        weight_com_port: 'COM1',
        pos_is_showwgt: '1',
      },
    }),
    'e2e-scale-weight': '1.250\n',
  });
});
after(async () => {
  if (program) await program.stop();
});

pageTest('the sale screen shows the weight; a weighed item takes the confirmed weight', browser, async (page, t) => {
  const missing = await enterSaleScreen(page, till(), []);
  if (missing) {
    t.skip(missing);
    return;
  }
  await page.locator('.scale-weight', { hasText: '1.250' }).waitFor({ timeout: limits.action });
  weigh('0.750');
  await page.locator('.scale-weight', { hasText: '0.750' }).waitFor({ timeout: limits.action });
  await page.locator('.scale-stable').waitFor({ timeout: limits.action });

  await idle(page);
  await page.locator('.sale-input').fill(SCALE_ITEM);
  await page.locator('.sale-input').press('Enter');
  await page.waitForURL(/\/weighConfirm$/, { timeout: limits.navigation });
  await page.locator('.weigh-weight', { hasText: '0.750' }).waitFor({ timeout: limits.action });
  await page.locator('.weigh-stable').waitFor({ timeout: limits.action });
  assert.equal((await page.locator('.weigh-money').textContent()).trim(), '9.60');
  await page.keyboard.press('Enter');

  await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  const line = page.locator('.bill-line').nth(0);
  await line.waitFor({ timeout: limits.action });
  assert.equal((await line.locator('.qty-value').textContent()).trim(), '0.750');
  assert.equal((await line.locator('.col-money').textContent()).trim(), '9.60');
});
