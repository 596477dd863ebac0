// The sale screen's scale on tills of their own that downloaded the sample store. First the
// program's test reader weighs the number written to the working folder's "e2e-scale-weight" (the
// probe's stand-in for a scale): the sale screen shows each weight, and the weighed item entered
// by its number goes through the weight confirmation, whose confirmed weight the new line takes.
// Then a 耐克斯ADS-A PC scale on a pseudo-terminal mapped as COM2 (the scale fake program): the sale
// screen shows its weight and the zero key of the weight confirmation sends the scale's zero
// command.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, resolve } from 'node:path';
import { context } from './context.mjs';
import { limits, pageTest } from './harness.mjs';
import { join, startFake, startStoreTill, storeTillForFile } from './fakes.mjs';
import { idle, saleScreenFor } from './saleScreen.mjs';

const browser = () => context().browser;
const SCALE_ITEM = '20001'; // 散装苹果, 12.80 a kilogram
const store = storeTillForFile({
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
const till = () => store.program;
const weigh = (kg) => writeFileSync(join(till().workdir, 'e2e-scale-weight'), `${kg}\n`);

pageTest('the sale screen shows the weight; a weighed item takes the confirmed weight', browser, async (page, t) => {
  if (!(await saleScreenFor(page, t, till(), []))) return;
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

/** Starts the scale fake as a 耐克斯ADS-A weighing `kg`; resolves with {device, received(), stop()}. */
function startAdsaScale(programBinary, kg) {
  const binary = resolve(dirname(programBinary), '..', 'tests', 'fakes', 'scale_server');
  const dir = mkdtempSync(join(tmpdir(), 'zavro-scale-'));
  writeFileSync(join(dir, 'weight'), `${kg}\n`);
  const receivedFile = join(dir, 'received');
  const args = ['--model', 'ADSA', '--weight-file', join(dir, 'weight'), '--received', receivedFile];
  const received = () => (existsSync(receivedFile) ? readFileSync(receivedFile, 'utf8') : '');
  const removeDir = () => rmSync(dir, { recursive: true, force: true });
  return startFake(binary, args, /scale: (\S+)\n/, { name: 'scale fake', names: 'device' }).then(
    (fake) => ({ device: fake.match[1], received, stop: () => fake.stop().then(removeDir) }),
    (err) => {
      removeDir();
      throw err;
    },
  );
}

pageTest('a 耐克斯ADS-A on COM2: the sale screen shows its weight and the zero key zeroes it', browser, async (page, t) => {
  const scale = await startAdsaScale(context().binary, 1.5);
  let adsaTill;
  try {
    adsaTill = await startStoreTill(
      context().binary,
      {
        'pos.json': JSON.stringify({
          pos: { pos_theme_mode: '2', touchmode: '0', login_qr_status: '0', pc_scalestype: '耐克斯ADS-A', pos_is_showwgt: '1' },
        }),
      },
      { SerialPorts: { COM2: scale.device } },
    );
    if (!(await saleScreenFor(page, t, adsaTill, []))) return;
    await page.locator('.scale-weight', { hasText: '1.500' }).waitFor({ timeout: limits.action });
    await idle(page);
    await page.locator('.sale-input').fill(SCALE_ITEM);
    await page.locator('.sale-input').press('Enter');
    await page.waitForURL(/\/weighConfirm$/, { timeout: limits.navigation });
    await page.locator('.weigh-weight', { hasText: '1.500' }).waitFor({ timeout: limits.action });
    await page.keyboard.press('F1');
    await page.getByText('按键清零成功!').first().waitFor({ timeout: limits.action });
    const zero = '7E 00 E4 9A 7F';
    const deadline = Date.now() + limits.action;
    while (!scale.received().includes(zero) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.ok(scale.received().includes(zero), `the scale received ${scale.received()}`);
    await page.keyboard.press('Escape');
    await page.waitForURL(/\/sales$/, { timeout: limits.navigation });
  } finally {
    if (adsaTill) await adsaTill.stop();
    await scale.stop();
  }
});
